#include <gtest/gtest.h>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>
#include "Runtime/Misc/ServiceReport.h"
#include "Runtime/Utilities/Slot.h"

namespace
{
struct IReportProbe
{
    virtual ~IReportProbe() = default;
};
struct ReportProbe : IReportProbe
{
};

// Named so that they sort next to each other, after every real service.
Slot<IReportProbe> gProbeB("~ReportProbeB");
Slot<IReportProbe> gProbeA("~ReportProbeA");
Slot<void()> gProbeOptional("~ReportProbeOptional", SlotUse::kOptional);

void Nothing() {}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(ServiceReportTest, NamesEachExpectedSlotOnceSortedWithItsState)
{
    ReportProbe probe;
    ScopedSlotInstall<IReportProbe> installed(gProbeB, &probe);
    ScopedSlotInstall<void()> optional(gProbeOptional, &Nothing);
    const std::string report = DescribeExpectedServices();
    EXPECT_NE(report.find("Service ~ReportProbeA: absent\nService ~ReportProbeB: installed\n"), std::string::npos) << report;
    EXPECT_EQ(report.find("~ReportProbeOptional"), std::string::npos) << report;

    std::vector<std::string> names;
    for (const std::string& line : Lines(report))
    {
        const size_t colon = line.rfind(": ");
        ASSERT_TRUE(line.rfind("Service ", 0) == 0 && colon != std::string::npos) << line;
        const std::string state = line.substr(colon + 2);
        EXPECT_TRUE(state == "installed" || state == "absent") << line;
        names.push_back(line.substr(8, colon - 8));
    }
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << report;
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << report;
}

TEST(ServiceReportTest, FollowsAnUninstallAndTheScopedInstallsEnd)
{
    ReportProbe probe;
    ASSERT_TRUE(gProbeA.Install(&probe));
    EXPECT_NE(DescribeExpectedServices().find("Service ~ReportProbeA: installed\n"), std::string::npos);
    gProbeA.Uninstall(&probe);
    {
        ScopedSlotInstall<IReportProbe> installed(gProbeB, &probe);
    }
    const std::string report = DescribeExpectedServices();
    EXPECT_NE(report.find("Service ~ReportProbeA: absent\nService ~ReportProbeB: absent\n"), std::string::npos) << report;
}
} // namespace
