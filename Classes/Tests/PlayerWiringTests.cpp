// The tables the process entry installs: every step of the player's start-up, frame and
// shut-down that this build performs must reach a real entry, not one only tests install.
#include <string>
#include <vector>
#include "Classes/ShellMain.h"
#include "Classes/Tests/ShellTestSupport.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "PlatformDependent/iPhonePlayer/iPhoneTouches.h"
#include "Runtime/Shaders/Base/GraphicsCapsServices.h"

namespace
{
class PlayerWiringTest : public testing::Test
{
protected:
    void SetUp() override { InstallPlayerTables(); }

    // The names of the entries of a table that are still null.
    template <size_t N>
    static std::vector<std::string> Missing(const std::pair<const char*, bool> (&entries)[N])
    {
        std::vector<std::string> missing;
        for (const auto& [name, installed] : entries)
            if (!installed)
                missing.push_back(name);
        return missing;
    }

    shelltest::PlayerTablesTakenDown takenDown; // after the installers ran
};

#define VX_ENTRY(table, name) std::pair<const char*, bool>(#name, (table).name != nullptr)

TEST_F(PlayerWiringTest, EveryShellStepReachesTheEngine)
{
    const ShellEngine& e = GetShellEngine();
    const std::pair<const char*, bool> entries[] = {
        VX_ENTRY(e, runtimeInitialize),
        VX_ENTRY(e, runtimeCleanup),
        VX_ENTRY(e, initializeScripting),
        VX_ENTRY(e, playerInitEngineNoGraphics),
        VX_ENTRY(e, playerInitEngineGraphics),
        VX_ENTRY(e, loadFirstScene),
        VX_ENTRY(e, playerShutdown),
        VX_ENTRY(e, stopEngineThreads),
        VX_ENTRY(e, collectScriptGarbage),
        VX_ENTRY(e, playerLoop),
        VX_ENTRY(e, updatePreloading),
        VX_ENTRY(e, setBatchMode),
        VX_ENTRY(e, getPlayerPauseState),
        VX_ENTRY(e, setPlayerPause),
        VX_ENTRY(e, setPlayerFocus),
        VX_ENTRY(e, handleLowMemory),
        VX_ENTRY(e, setPlayerUnpaused),
        VX_ENTRY(e, playerRenderFrame),
        VX_ENTRY(e, getTargetFrameRate),
        VX_ENTRY(e, sendMessageToEveryone),
        VX_ENTRY(e, syncPlayerPrefs),
        VX_ENTRY(e, initializeGfxDevice),
        VX_ENTRY(e, createLowerResBlitTexture),
        VX_ENTRY(e, destroyGfxDevice),
        VX_ENTRY(e, getQuitFlag),
        VX_ENTRY(e, getDefaultScreenOrientation),
        VX_ENTRY(e, getUseCustomAppBackgroundBehavior),
        VX_ENTRY(e, getDisableOldInputManagerSupport),
        VX_ENTRY(e, getAccelerometerFrequency),
        VX_ENTRY(e, sendDisplayList),
        VX_ENTRY(e, displaysChanged),
    };
    EXPECT_EQ(Missing(entries), std::vector<std::string>());
    EXPECT_NE(GetShellScreenManager(), nullptr);
}

TEST_F(PlayerWiringTest, EveryFrameAndLifeCycleStepReachesThePlatformLayer)
{
    const ShellPlatformInput& input = GetShellPlatformInput();
    const ShellPlatformServices& services = GetShellPlatformServices();
    const PlatformDeviceFacts& facts = InstalledTableOrEmpty(gPlatformDeviceFacts);
    const std::pair<const char*, bool> platform[] = {
        VX_ENTRY(input, resetInput),
        VX_ENTRY(input, sampleGyroAndMotion),
        VX_ENTRY(input, sampleAccelerometer),
        VX_ENTRY(input, commitTouchFrame),
        VX_ENTRY(input, initializeInputBackends),
        VX_ENTRY(input, startMotionSensors),
        VX_ENTRY(input, stopMotionSensors),
        VX_ENTRY(input, processKeyboard),
        VX_ENTRY(input, keyboardStartReorientation),
        VX_ENTRY(input, keyboardFinishReorientation),
        VX_ENTRY(services, processDeferredShellRequests),
        VX_ENTRY(services, requestDeferredPause),
        VX_ENTRY(services, requestDeferredResume),
        VX_ENTRY(services, isDeferredPausePending),
        VX_ENTRY(services, isDeferredResumePending),
        VX_ENTRY(services, finishGraphicsCommands),
        VX_ENTRY(services, releaseAllDisplaySurfaces),
        VX_ENTRY(services, recreateMainDisplaySurface),
        VX_ENTRY(services, presentDisplays),
        VX_ENTRY(services, processorCount),
        VX_ENTRY(facts, physicalMemoryMB),
        VX_ENTRY(facts, deviceGeneration),
    };
    EXPECT_EQ(Missing(platform), std::vector<std::string>());

    // What the engine asks of the shell: the debug alert, focus loss, the shut-down of the
    // input back ends, the preferences, the per-frame platform events and the displays; and
    // what it tells the shell.
    const ShellServices& shell = GetShellServices();
    EXPECT_EQ(shell.shutdownInputBackends, &iphone::ShutdownInputBackends);
    EXPECT_EQ(shell.resetInput, &iphone::ResetInput);
    EXPECT_EQ(shell.deliverPlatformEvents, &DeliverIosPlatformEvents);
    const ShellNotices& notices = GetShellNotices();
    const std::pair<const char*, bool> entries[] = {
        VX_ENTRY(shell, showDebugAlert),
        VX_ENTRY(shell, syncPlayerPrefs),
        VX_ENTRY(shell, displayCount),
        VX_ENTRY(shell, isMainDisplay),
        VX_ENTRY(notices, framerateChanged),
        VX_ENTRY(notices, gfxInited),
    };
    EXPECT_EQ(Missing(entries), std::vector<std::string>());
}

// A changed display list reaches the scripts through the shell, then the displays-changed notice.
TEST_F(PlayerWiringTest, APublishedDisplayListReachesTheEngineTable)
{
    static std::vector<std::string> calls;
    calls.clear();
    ShellEngine engine = GetShellEngine();
    engine.sendDisplayList = [](void* const* screens, int count) { calls.push_back("list " + std::to_string(count) + (screens[0] ? " screen" : " none")); };
    engine.displaysChanged = [] { calls.push_back("changed"); };
    ScopedTestHook<const ShellEngine> engineSlot(gShellEngineHook, &engine);

    MarkDisplayListChanged();
    DeliverIosPlatformEvents();
    DeliverIosPlatformEvents(); // delivered once
    EXPECT_EQ(calls, (std::vector<std::string>{"list 1 screen", "changed"}));
}

// The view controllers answer the home indicator and the deferred edges from the platform layer.
TEST_F(PlayerWiringTest, TheControllersAskThePlatformLayer)
{
    VexalDefaultViewController controller;
    for (const auto& [hide, edges] : {std::pair<bool, int32_t>{true, 1 | 8}, {false, 2 | 4}})
    {
        SetHideHomeButton(hide);
        SetDeferSystemGesturesMode(edges);
        EXPECT_EQ(controller.PrefersHomeIndicatorAutoHidden(), hide);
        EXPECT_EQ(controller.PreferredScreenEdgesDeferringSystemGestures(), unsigned(edges));
    }
    SetHideHomeButton(false);
    SetDeferSystemGesturesMode(0);
}
} // namespace

namespace
{
// `-screen`'s text to the view it names, or its refusal.
TEST(ScreenOption, ReadsWidthHeightAndScaleAndRefusesTheRest)
{
    struct Case
    {
        const char* text;
        bool accepted;
        int width, height;
        double scale;
    };
    const Case cases[] = {
        {"480x270", true, 480, 270, 1},
        {"480x270@1", true, 480, 270, 1},
        {"375x667@2", true, 375, 667, 2},
        {"375x667@1.5", false, 0, 0, 0}, // 1000.5 pixels high
        {"400x200@1.5", true, 400, 200, 1.5},
        {"8192x1@8", true, 8192, 1, 8},
        {"8193x1", false, 0, 0, 0},
        {"0x270", false, 0, 0, 0},
        {"480x0", false, 0, 0, 0},
        {"480x270@0", false, 0, 0, 0},
        {"480x270@9", false, 0, 0, 0},
        {"480x270@", false, 0, 0, 0},
        {"480x270@-1", false, 0, 0, 0},
        {"480x270@1x", false, 0, 0, 0},
        {"480", false, 0, 0, 0},
        {"480x", false, 0, 0, 0},
        {"x270", false, 0, 0, 0},
        {"480X270", false, 0, 0, 0},
        {"-480x270", false, 0, 0, 0},
        {"480x270 ", false, 0, 0, 0},
        {"99999999999x1", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        ScreenOption screen{7, 7, 7};
        const char* reason = nullptr;
        EXPECT_EQ(ParseScreenOption(c.text, &screen, &reason), c.accepted);
        if (c.accepted)
        {
            EXPECT_EQ(screen.width, c.width);
            EXPECT_EQ(screen.height, c.height);
            EXPECT_EQ(screen.scale, c.scale);
        }
        else
        {
            EXPECT_EQ(screen.width, 7) << "a refused text leaves the view alone";
            EXPECT_NE(reason, nullptr);
        }
    }
}
} // namespace
