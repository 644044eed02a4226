#include "Runtime/Misc/ServiceReport.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/Slot.h"

std::string DescribeExpectedServices()
{
    std::vector<const SlotBase*> expected;
    for (const SlotBase* slot = SlotBase::First(); slot != nullptr; slot = slot->Next())
        if (slot->Use() == SlotUse::kExpected)
            expected.push_back(slot);
    std::sort(expected.begin(), expected.end(), [](const SlotBase* a, const SlotBase* b) { return std::strcmp(a->Name(), b->Name()) < 0; });
    std::string lines;
    for (const SlotBase* slot : expected)
        lines.append("Service ").append(slot->Name()).append(slot->IsInstalled() ? ": installed\n" : ": absent\n");
    return lines;
}

void ReportExpectedServicesOnce()
{
    static std::atomic<bool> reported{false};
    if (!IsCommandLineFlagSet("service-report") || reported.exchange(true))
        return;
    PrintConsoleLines(DescribeExpectedServices().c_str());
}
