#include <fcntl.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include "Classes/CrashReporter.h"
#include "Classes/Tests/ShellTestSupport.h"
#include "Host/App/PlatformFolders.h"
#include "Host/CrashReporter/CrashReporter.h"
#include "Tests/Fixtures/TemporaryFolder.h"
#include "Runtime/Logging/LogHooks.h"
#include <optional>

namespace
{
using namespace shelltest;
using host::app::Size;

TEST(SplashScreenTest, LaunchImageCandidatesFollowTheDevice)
{
    OrientationMask portrait;
    portrait.portrait = true;
    OrientationMask landscape;
    landscape.landscapeLeft = landscape.landscapeRight = true;
    EXPECT_EQ(LaunchImageCandidates(0, portrait, Size{375, 667}, 1, 2),
              (std::vector<std::string>{"LaunchImage-800-667h@2x", "LaunchImage~667h", "LaunchImage@2x", "LaunchImage"}));
    EXPECT_EQ(LaunchImageCandidates(0, landscape, Size{736, 414}, 3, 3),
              (std::vector<std::string>{"LaunchImage-800-Landscape-736h@3x", "LaunchImage~736h", "LaunchImage@2x", "LaunchImage"}));
    EXPECT_EQ(LaunchImageCandidates(1, landscape, Size{1024, 768}, 3, 2), (std::vector<std::string>{"LaunchImage-700-Landscape@2x~ipad", "LaunchImage"}));
    EXPECT_EQ(LaunchImageCandidates(0, portrait, Size{375, 812}, 1, 3), (std::vector<std::string>{"LaunchImage-1100-Portrait-2436h@3x", "LaunchImage@2x", "LaunchImage"}));
    EXPECT_EQ(LaunchImageCandidates(0, portrait, Size{320, 480}, 1, 1), (std::vector<std::string>{"LaunchImage"}));
}

class SplashTest : public ShellTest
{
protected:
    TemporaryFolder bundle{"vx-shell-bundle"};
    void WriteInfo(const std::string& json)
    {
        std::ofstream(bundle.String() + "/Info.json") << json;
        host::app::SetMainBundle(host::app::Bundle::Open(bundle.String()));
    }
};

TEST_F(SplashTest, SplashWithIndicatorShowsUntilTheGameStarts)
{
    WriteInfo(R"({"Vexal_LoadingActivityIndicatorStyle":0,"UISupportedInterfaceOrientations":["UIInterfaceOrientationPortrait"]})");
    std::ofstream(bundle.String() + "/LaunchImage~667h.png") << "png";
    VexalAppController controller;
    host::app::Application::Shared().Launch(controller);
    SplashScreen* splash = SplashScreen::Instance();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->imageName(), "LaunchImage~667h");
    EXPECT_EQ(controller.window()->GetRootViewController(), SplashScreenController::Instance());
    ASSERT_NE(GetActivityIndicator(), nullptr);
    EXPECT_EQ(GetActivityIndicator()->GetSuperview(), splash);
    GetActivityIndicator()->LayoutSubviews();
    EXPECT_EQ(GetActivityIndicator()->GetCenter(), (host::app::Point{187.5, 333.5}));
    host::app::GetMainRunLoop().RunOnce();
    EXPECT_EQ(SplashScreen::Instance(), nullptr);
    EXPECT_EQ(GetActivityIndicator(), nullptr);
    EXPECT_EQ(controller.window()->GetRootViewController(), controller.rootViewController());
}

TEST_F(SplashTest, StoryboardReplacesTheSplashViewAndNoIndicatorWithoutStyle)
{
    WriteInfo(R"({"UIViewControllerBasedStatusBarAppearance":false,"UIStatusBarHidden":false,"UIStatusBarStyle":"UIStatusBarStyleLightContent"})");
    std::filesystem::create_directory(bundle.String() + "/LaunchScreen.storyboardc");
    VexalAppController controller;
    host::app::Application::Shared().Launch(controller);
    EXPECT_EQ(SplashScreen::Instance(), nullptr);
    EXPECT_NE(SplashScreenController::Instance(), nullptr);
    EXPECT_EQ(GetActivityIndicator(), nullptr);
    EXPECT_TRUE(Printed("Setting UIViewControllerBasedStatusBarAppearance to NO is no longer supported."));
    VexalViewControllerBase base;
    EXPECT_FALSE(base.PrefersStatusBarHidden());
    EXPECT_EQ(base.PreferredStatusBarStyle(), 1);
}

std::vector<uint8_t> Bytes(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

std::vector<uint8_t> Captured(const std::function<void(int)>& writer)
{
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    writer(fds[1]);
    close(fds[1]);
    std::vector<uint8_t> out;
    uint8_t buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0)
        out.insert(out.end(), buffer, buffer + n);
    close(fds[0]);
    return out;
}

TEST(CrashRecordTest, VarintsAndStringFieldsInWireForm)
{
    struct Case
    {
        uint64_t value;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {{0, {0x00}}, {127, {0x7F}}, {128, {0x80, 0x01}}, {300, {0xAC, 0x02}}, {4294967295u, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(Captured([&](int fd) { WriteVarint(fd, c.value); }), c.bytes) << c.value;
        EXPECT_EQ(WriteVarint(-1, c.value), c.bytes.size());
    }
    EXPECT_EQ(Captured([](int fd) { WriteStringField(fd, 2, "ab"); }), (std::vector<uint8_t>{0x12, 0x02, 'a', 'b'}));
}

class CrashGlueTest : public ShellTest
{
protected:
    TemporaryFolder caches{"vx-shell-caches"};
    std::optional<ScopedSlotInstall<host::crash::CrashReporter>> installedReporter;
    void SetUp() override
    {
        ShellTest::SetUp();
        ResetCrashGlueForTests();
        host::app::SetPlatformFolderOverride(host::app::PlatformFolder::kCaches, caches.String());
    }
    void TearDown() override
    {
        installedReporter.reset();
        ResetCrashGlueForTests();
        host::app::ClearPlatformFolderOverrides();
        ShellTest::TearDown();
    }
    // An empty live report where the callback appends.
    std::string PrepareLiveReport()
    {
        AddCrashCallback();
        const std::string path = GetLiveReportPath();
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc);
        return path;
    }
    static std::vector<uint8_t> ReadAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

TEST_F(CrashGlueTest, CrashCallbackAppendsTheManagedExceptionRecord)
{
    const std::string path = PrepareLiveReport();
    RecordManagedCrashInfo("E", "m", "s");
    WriteCrashExtras();
    EXPECT_EQ(ReadAll(path), (std::vector<uint8_t>{0x52, 0x09, 0x0A, 0x01, 'E', 0x12, 0x01, 'm', 0x1A, 0x01, 's'}));
}

TEST_F(CrashGlueTest, LogRingIsWrittenOldestFirstWithMetadataAfter)
{
    const std::string path = PrepareLiveReport();
    const CrashLogEntry ring[4] = {{"0", 1, 2, 3}, {"1", 1, 2, 3}, {"2", 1, 2, 3}, {"3", 0, 0, -1}};
    const char* keys[1] = {"k"};
    const char* values[1] = {"v"};
    CrashReportingData data;
    data.logRing = ring;
    data.logCapacity = 4;
    data.logWritePosition = 1;
    data.logWrapped = true;
    data.metadataKeys = keys;
    data.metadataValues = values;
    data.metadataCount = 1;
    ScopedTestHook<const CrashReportingData> installed(gCrashReportingDataHook, &data);
    WriteCrashExtras();
    std::vector<uint8_t> expected;
    auto entry = [&](char text, uint8_t ts, uint8_t frame, std::vector<uint8_t> type) {
        std::vector<uint8_t> body = {0x0A, 0x01, (uint8_t)text, 0x10, ts, 0x18, frame, 0x20};
        body.insert(body.end(), type.begin(), type.end());
        expected.push_back(0x5A);
        expected.push_back((uint8_t)body.size());
        expected.insert(expected.end(), body.begin(), body.end());
    };
    entry('1', 1, 2, {3});
    entry('2', 1, 2, {3});
    entry('3', 0, 0, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
    entry('0', 1, 2, {3});
    const std::vector<uint8_t> meta = {0x62, 0x06, 0x0A, 0x01, 'k', 0x12, 0x01, 'v'};
    expected.insert(expected.end(), meta.begin(), meta.end());
    EXPECT_EQ(ReadAll(path), expected);
}

TEST_F(CrashGlueTest, MissingLiveReportAddsNothingAndDoesNotCreateIt)
{
    AddCrashCallback();
    RecordManagedCrashInfo("E", "m", "s");
    world.console.clear();
    WriteCrashExtras();
    EXPECT_FALSE(std::filesystem::exists(GetLiveReportPath()));
    // The crash handler does not log.
    EXPECT_TRUE(world.console.empty());
}

struct ScriptedReporter : host::crash::CrashReporter
{
    bool pending = true;
    int purged = 0;
    std::vector<uint8_t> data = Bytes("report-bytes");
    host::crash::Report parsed;
    bool Enable(std::string*) override { return true; }
    void SetCrashCallback(host::crash::CrashCallback, void*) override {}
    bool HasPendingReport() override { return pending; }
    bool LoadPendingReport(std::vector<uint8_t>* out, std::string*) override
    {
        *out = data;
        return true;
    }
    bool PurgePendingReport(std::string*) override
    {
        ++purged;
        pending = false;
        return true;
    }
    bool ParseReport(const std::vector<uint8_t>& bytes, host::crash::Report* report, std::string* error) override
    {
        if (bytes != data)
        {
            *error = "not a report";
            return false;
        }
        *report = parsed;
        return true;
    }
    const char* DataFolderName() const override { return "reporter"; }
    const char* LiveReportFileName() const override { return "live.report"; }
    const char* ReportFileExtension() const override { return ".report"; }
};

TEST_F(CrashGlueTest, PendingReportIsKeptUntilItWasHandedOver)
{
    ScriptedReporter reporter;
    const uint64_t high = 0x7f0000001000ull; // above 36 bits
    reporter.parsed.signalName = "SIGSEGV";
    reporter.parsed.images = {{0x400000, 0x1000, "brellix", "u1"}, {high, 0x2000, "libc.so", "u2"}};
    host::crash::Thread thread;
    thread.crashed = true;
    thread.frames = {{0x400010}, {high + 0x20}, {0x10}};
    reporter.parsed.threads = {thread};
    installedReporter.emplace(host::crash::gCrashReporter, &reporter);

    testing::internal::CaptureStderr();
    InitCrashHandling();
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("CrashReporter: initialized"), std::string::npos);
    EXPECT_NE(out.find("CrashReporter: saved pending crash report."), std::string::npos);
    EXPECT_NE(out.find("CrashReporter: saved copy of pending crash report."), std::string::npos);
    EXPECT_EQ(reporter.purged, 1);
    int copies = 0;
    for (auto& entry : std::filesystem::directory_iterator(caches.String() + "/CrashReports"))
        copies += entry.path().filename().string().rfind("crash-", 0) == 0 && entry.path().extension() == ".report";
    EXPECT_EQ(copies, 1);

    std::unique_ptr<CrashReport> first(ReadPendingCrashReport());
    ASSERT_NE(first, nullptr);
    // Reading does not delete: an upload that fails can read it again.
    std::unique_ptr<CrashReport> again(ReadPendingCrashReport());
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(first->GetNativeCrash().GetThreads().size(), 1u);
    const auto& frames = first->GetNativeCrash().GetThreads()[0].GetFrames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].imageName, "brellix");
    EXPECT_TRUE(frames[0].userImage);
    EXPECT_EQ(frames[0].relativePC, 0x10u);
    EXPECT_EQ(frames[1].imageName, "libc.so");
    EXPECT_EQ(frames[1].relativePC, 0x20u);
    EXPECT_EQ(frames[2].imageName, "Unknown");
    EXPECT_EQ(frames[2].absolutePC, 0x10u);
    EXPECT_TRUE(first->HasNativeCrash());
    EXPECT_EQ(first->GetNativeCrash().signalName, "SIGSEGV");

    EXPECT_TRUE(DeletePendingCrashReport());
    EXPECT_EQ(ReadPendingCrashReport(), nullptr);
    EXPECT_TRUE(Printed("CrashReporter: No pending report exists at"));
}

TEST_F(CrashGlueTest, WithoutAReporterNothingIsPrinted)
{
    testing::internal::CaptureStderr();
    InitCrashHandling();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    AddCrashCallback();
    EXPECT_TRUE(Printed("Crash callback already added!"));
}

TEST_F(CrashGlueTest, PasteboardTextRoundTrips)
{
    SetPasteboardText(core::string("copied"));
    EXPECT_STREQ(GetPasteboardText().c_str(), "copied");
}
} // namespace

namespace
{
[[noreturn]] void ThrowDamagedLevel() { throw std::runtime_error("level data damaged"); }

void ThrowThroughNoexcept() noexcept { ThrowDamagedLevel(); }

TEST(CrashGlueDeathTest, UncaughtExceptionsAreLoggedWithTypeAndReason)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(
        {
            InitCrashHandling();
            ThrowThroughNoexcept();
        },
        "Uncaught exception: std::runtime_error: level data damaged");
}
} // namespace
