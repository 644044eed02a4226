#include <gtest/gtest.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include "Classes/ShellEngine.h"
#include "Classes/ShellPlatform.h"
#include "Classes/Tests/ShellTestSupport.h"
#include "Host/App/Clock.h"
#include "Host/App/PlatformFolders.h"
#include "Host/App/RunLoop.h"
#include "PlatformDependent/iPhonePlayer/InstallPlatformServices.h"
#include "PlatformDependent/iPhonePlayer/PlatformGlue.h"
#include "PlatformDependent/iPhonePlayer/PlatformQueries.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/Export/ApplicationBindings.h"
#include "Runtime/Export/IDeviceInfo.h"
#include "Runtime/Misc/ScreenManager.h"
#include "Runtime/Export/IPlayerPrefsStore.h"
#include "Runtime/Export/ScreenBindings.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Misc/ModuleRegistry.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/ShellServices.h"
#include "Tests/Fixtures/TemporaryFolder.h"

namespace
{
struct Calls
{
    static inline int init = 0, shutdown = 0;
    static inline bool catalogVisibleAtInit = false;
};

class InstallPlatformServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(bundle + "/AssetCatalog");
        std::ofstream(bundle + "/AssetCatalog/level0") << "data";
        host::app::SetPlatformFolderOverride(host::app::PlatformFolder::kBundle, bundle);
        Calls::init = Calls::shutdown = 0;
        // A file system another suite's start-up made stays that suite's.
        ownsFileSystem = GetFileSystem() == nullptr;
        CreateFileSystem();
    }
    void TearDown() override
    {
        if (ownsFileSystem)
            DestroyFileSystem();
        host::app::ClearPlatformFolderOverrides();
    }
    bool ownsFileSystem = false;
    TemporaryFolder temp{"vxinstall"};
    std::string bundle = temp.String();
    shelltest::PlayerTablesTakenDown takenDown;
};

TEST_F(InstallPlatformServicesTest, ShellAndEngineReachThePlatformLayer)
{
    ShellEngine engine;
    engine.playerInitEngineNoGraphics = [](const core::string&, const core::string&) {
        ++Calls::init;
        FileSystemEntry entry("res:level0");
        Calls::catalogVisibleAtInit = entry.Exists();
        return true;
    };
    engine.playerShutdown = [](bool) {
        ++Calls::shutdown;
        return true;
    };
    engine.getTargetFrameRate = [] { return int32_t(60); };
    AddPlatformEngineEntries(engine);
    InstallPlatformServices();

    const ShellEngine& installed = engine;
    EXPECT_NE(installed.syncPlayerPrefs, nullptr);
    EXPECT_EQ(installed.getTargetFrameRate(), 60); // the shell's own entries stay
    ASSERT_TRUE(installed.playerInitEngineNoGraphics("Data", "."));
    EXPECT_EQ(Calls::init, 1);
    EXPECT_TRUE(Calls::catalogVisibleAtInit);
    ASSERT_TRUE(installed.playerShutdown(true));
    EXPECT_EQ(Calls::shutdown, 1);
    FileSystemEntry after("res:level0");
    EXPECT_FALSE(after.Exists()); // unmounted with the player

    EXPECT_EQ(GetShellPlatformServices().requestDeferredPause, &RequestDeferredPause);
    EXPECT_EQ(GetShellPlatformServices().processDeferredShellRequests, &ProcessDeferredShellRequests);
    EXPECT_EQ(GetShellScreenManager(), &GetScreenManagerIPhone());
    EXPECT_EQ(GetShellServices().deliverPlatformEvents, &DeliverIosPlatformEvents);
    EXPECT_TRUE(gPlayerPrefsStore.IsInstalled());
    EXPECT_TRUE(gDeviceInfo.IsInstalled());
    EXPECT_TRUE(gRecordUnhandledException.IsInstalled());
    ASSERT_TRUE(gScreenManager.IsInstalled());
    EXPECT_FALSE(gScreenManager.Get()->Exists()) << "the engine start makes the screen manager";
    gScreenManager.Get()->Create();
    EXPECT_EQ(GetScreenManagerPtr(), &GetScreenManagerIPhone());
    gScreenManager.Get()->Destroy();
    EXPECT_EQ(GetScreenManagerPtr(), nullptr);

    // Adding the entries twice does not wrap the wrappers.
    AddPlatformEngineEntries(engine);
    engine.playerInitEngineNoGraphics("Data", ".");
    EXPECT_EQ(Calls::init, 2);
    engine.playerShutdown(true);
}

TEST(DebugAlert, WaitsRunningTheLoopUntilAnswered)
{
    host::app::ResetMainRunLoop(std::make_unique<host::app::VirtualClock>());
    const double start = host::app::GetMainRunLoop().Now();
    static int iterations = 0;
    iterations = 0;
    ShowDebugAlert("attach now", [] {
        EXPECT_TRUE(IsDebugAlertShowing());
        if (++iterations == 3)
            AnswerDebugAlert();
    });
    EXPECT_EQ(iterations, 3);
    EXPECT_FALSE(IsDebugAlertShowing());
    EXPECT_NEAR(host::app::GetMainRunLoop().Now() - start, 0.3, 1e-9);
    host::app::ResetMainRunLoop(nullptr);
}
} // namespace
