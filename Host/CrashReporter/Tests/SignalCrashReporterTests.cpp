#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include "Host/App/Bundle.h"
#include "Host/App/PlatformFolders.h"
#include "Host/CrashReporter/SignalCrashReporter.h"
#include "Tests/Fixtures/TemporaryFolder.h"

namespace
{
using host::crash::CrashReporter;

class SignalCrashReporterTest : public testing::Test
{
protected:
    void SetUp() override { host::app::SetPlatformFolderOverride(host::app::PlatformFolder::kCaches, caches.String()); }
    void TearDown() override { host::app::ClearPlatformFolderOverrides(); }

    CrashReporter& reporter = host::crash::GetSignalCrashReporter();
    TemporaryFolder caches{"vx-crash-caches"};
};

// Fails when called through a null pointer the compiler cannot see through.
__attribute__((noinline)) void CrashHere(volatile int* target) { *target = 7; }

TEST_F(SignalCrashReporterTest, ACrashedChildLeavesAReportOfItsSignalThreadAndFrames)
{
    ASSERT_FALSE(reporter.HasPendingReport());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        std::string error;
        if (!reporter.Enable(&error))
            _exit(3);
        CrashHere(reinterpret_cast<volatile int*>(16));
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);

    ASSERT_TRUE(reporter.HasPendingReport());
    std::vector<uint8_t> data;
    std::string error;
    ASSERT_TRUE(reporter.LoadPendingReport(&data, &error)) << error;
    host::crash::Report report;
    ASSERT_TRUE(reporter.ParseReport(data, &report, &error)) << error;
    EXPECT_EQ(report.signalName, "SIGSEGV");
    EXPECT_EQ(report.signalCode, "SEGV_MAPERR");
    EXPECT_EQ(report.signalAddress, 16u);
    ASSERT_EQ(report.threads.size(), 1u);
    EXPECT_TRUE(report.threads[0].crashed);
    EXPECT_EQ(report.threads[0].number, child); // the child's only thread has its process id
    ASSERT_GE(report.threads[0].frames.size(), 2u);
    // The first frame is the faulting instruction, inside CrashHere, in the test executable.
    ASSERT_FALSE(report.images.empty());
    const uint64_t crashedAt = report.threads[0].frames[0].instructionPointer;
    const uint64_t function = reinterpret_cast<uint64_t>(&CrashHere);
    EXPECT_GE(crashedAt, function);
    EXPECT_LT(crashedAt, function + 64);
    EXPECT_GE(crashedAt, report.images[0].baseAddress);
    EXPECT_LT(crashedAt, report.images[0].baseAddress + report.images[0].size);
    EXPECT_FALSE(report.images[0].uuid.empty());

    ASSERT_TRUE(reporter.PurgePendingReport(&error)) << error;
    EXPECT_FALSE(reporter.HasPendingReport());
}

TEST_F(SignalCrashReporterTest, DamagedReportBytesAreRefused)
{
    std::string error;
    ASSERT_TRUE(reporter.Enable(&error)) << error;
    ASSERT_TRUE(host::crash::WriteLiveReportForTests(SIGABRT, 0));
    std::vector<uint8_t> data;
    ASSERT_TRUE(reporter.LoadPendingReport(&data, &error));
    host::crash::Report report;
    ASSERT_TRUE(reporter.ParseReport(data, &report, &error)) << error;
    EXPECT_EQ(report.signalName, "SIGABRT");
    EXPECT_EQ(report.signalCode, "SI_USER");

    const std::vector<std::vector<uint8_t>> damaged = {
        std::vector<uint8_t>(data.begin(), data.begin() + (std::ptrdiff_t)data.size() / 2), // cut short
        {0x08, 0x01},                                                                       // no signal
        {0x08, 0x02, 0x12, 0x00},                                                           // a later version
        {0xFF, 0xFF, 0xFF},                                                                 // no message
        {0x12, 0x7F, 0x0A},                                                                 // a length past the end
    };
    for (const std::vector<uint8_t>& bytes : damaged)
    {
        error.clear();
        EXPECT_FALSE(reporter.ParseReport(bytes, &report, &error));
        EXPECT_FALSE(error.empty());
    }
    // The glue's appended records are fields of the same message.
    std::vector<uint8_t> extended = data;
    const std::vector<uint8_t> appended = {0x52, 0x09, 0x0A, 0x01, 'E', 0x12, 0x01, 'm', 0x1A, 0x01, 's', 0x5A, 0x0B, 0x0A, 0x01, 'x', 0x10, 0x05, 0x18, 0x06,
                                           0x20, 0xFF, 0xFF, 0x03, 0x62, 0x06, 0x0A, 0x01, 'k', 0x12, 0x01, 'v'};
    extended.insert(extended.end(), appended.begin(), appended.end());
    ASSERT_TRUE(reporter.ParseReport(extended, &report, &error)) << error;
    EXPECT_TRUE(report.hasManagedException);
    EXPECT_EQ(report.exceptionType, "E");
    ASSERT_EQ(report.logs.size(), 1u);
    EXPECT_EQ(report.logs[0].text, "x");
    EXPECT_EQ(report.logs[0].timestamp, 5u);
    EXPECT_EQ(report.logs[0].frame, 6u);
    EXPECT_EQ(report.logs[0].type, -1); // 0xFFFF: the 16-bit type widened back with its sign
    ASSERT_EQ(report.metadata.size(), 1u);
    EXPECT_EQ(report.metadata[0].second, "v");
}
} // namespace
