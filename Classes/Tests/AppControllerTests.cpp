#include <algorithm>
#include <thread>
#include "Classes/Tests/ShellTestSupport.h"
#include "Classes/ShellAssert.h"
#include "Classes/UI/VexalView.h"
#include "Classes/Vexal/CVTextureCache.h"
#include "Classes/Vexal/GlesHelper.h"
#include "Classes/iPhone_Sensors/iPhoneMotion.h"
#include "Host/Audio/Outputs.h"
#include "Host/Input/InputDevices.h"
#include "PlatformDependent/iPhonePlayer/iPhoneHardwareKeyboard.h"
#include "PlatformDependent/iPhonePlayer/iPhoneNotifications.h"
#include "Runtime/Interfaces/IVRDeviceShim.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

namespace
{
using namespace shelltest;
using host::app::Application;
using host::app::GetMainRunLoop;

class AppControllerTest : public ShellTest
{
};

TEST_F(AppControllerTest, LaunchStartsTheEngineOnTheTurnAfterTheFirstActivation)
{
    host::app::SetMainBundle(host::app::Bundle::Open("/games/b"));
    VexalAppController controller;
    Application::Shared().Launch(controller);
    EXPECT_EQ(world.calls, (std::vector<std::string>{"InitializeScripting /games/b/Data/Managed", "PlayerInitEngineNoGraphics /games/b/Data /games/b"}));
    EXPECT_EQ(controller.vexalDisplayLink(), nullptr);
    EXPECT_FALSE(GetShellState().appReady);
    // A second activation before the start schedules nothing more.
    Application::Shared().ResignActive();
    Application::Shared().BecomeActive();
    GetMainRunLoop().RunOnce();
    EXPECT_EQ(CountCalls("InitializeGfxDevice 4"), 1);
    EXPECT_EQ(CountCalls("PlayerInitEngineGraphics"), 1);
    EXPECT_EQ(CountCalls("LoadFirstScene"), 1);
    // The blit texture exists once the device does and before the graphics managers load.
    const auto at = [&](const char* call) { return std::find(world.calls.begin(), world.calls.end(), call) - world.calls.begin(); };
    EXPECT_EQ(at("CreateLowerResBlitTexture"), at("InitializeGfxDevice 4") + 1);
    EXPECT_EQ(at("PlayerInitEngineGraphics"), at("CreateLowerResBlitTexture") + 1);
    EXPECT_TRUE(GetShellState().appReady);
    EXPECT_TRUE(GetShellState().gfxInited);
    ASSERT_NE(controller.vexalDisplayLink(), nullptr);
    // showGameUI: one unpresented frame and one presented repaint.
    EXPECT_EQ(world.loops, 2);
    EXPECT_EQ(world.presents, 1);
    EXPECT_TRUE(Printed("-> applicationDidFinishLaunching()"));
    EXPECT_TRUE(Printed("-> applicationDidBecomeActive()"));
    EXPECT_EQ(GetRootViewController(), controller.rootViewController());
    EXPECT_EQ(controller.window()->GetRootViewController(), controller.rootViewController());
    // The launch made the on-screen keyboard's delegate, and the hardware keys still arrive.
    ASSERT_NE(KeyboardDelegate::InstanceIfCreated(), nullptr);
    EXPECT_NE(keyCommands(), nullptr);

    RunFrames(10);
    EXPECT_EQ(world.loops, 12);
    EXPECT_EQ(world.presents, 11);
    // Target rate -1: the link runs at 30 frames a second of the virtual clock.
    EXPECT_DOUBLE_EQ(controller.vexalDisplayLink()->GetFrameInterval(), 1.0 / 30);
}

TEST_F(AppControllerTest, ResigningActiveDefersThePauseIntoOneMoreFrame)
{
    VexalAppController controller;
    LaunchAndStart(controller);
    RunFrames(2);
    const int loops = world.loops;
    Application::Shared().ResignActive();
    // One more frame delivered the deferred pause; VexalPause sent nothing more.
    EXPECT_EQ(world.loops, loops + 1);
    EXPECT_EQ(world.messages, (std::vector<std::string>{"OnApplicationPause true"}));
    EXPECT_EQ(world.pauseState, 2);
    EXPECT_FALSE(world.focus);
    EXPECT_TRUE(GetShellState().didResignActive);
    const int presents = world.presents;
    RunFrames(5);
    EXPECT_EQ(world.loops, loops + 1);
    EXPECT_EQ(world.presents, presents);

    Application::Shared().BecomeActive();
    EXPECT_EQ(world.pauseState, 0);
    EXPECT_TRUE(world.focus);
    RunFrames(1);
    EXPECT_EQ(world.messages, (std::vector<std::string>{"OnApplicationPause true", "OnApplicationPause false"}));
    EXPECT_EQ(world.loops, loops + 2);

    Application::Shared().EnterBackground();
    Application::Shared().EnterForeground();
    for (const char* line : {"-> applicationWillResignActive()", "-> applicationDidEnterBackground()", "-> applicationWillEnterForeground()"})
        EXPECT_TRUE(Printed(line)) << line;
}

// Away from the screen the sound is suspended: the clock the audio kit mixes up to stands still,
// so the first frame back mixes one frame's samples, not the whole time away (pushed through a
// real-time device, that stalls the game as long).
TEST_F(AppControllerTest, TheSoundsClockSkipsTheTimeAway)
{
    host::audio::SetHostClock([](void*) { return GetMainRunLoop().Now(); }, nullptr);
    struct Restore
    {
        ~Restore() { host::audio::SetHostClock(nullptr, nullptr); }
    } restore;
    auto sound = [] {
        double (*clock)(void*) = nullptr;
        void* user = nullptr;
        host::audio::GetHostClock(&clock, &user);
        return clock(user);
    };
    VexalAppController controller;
    LaunchAndStart(controller);
    RunFrames(2);
    const double before = sound();
    Application::Shared().ResignActive();
    RunFrames(600); // 20 s of the 30-a-second link
    EXPECT_DOUBLE_EQ(sound(), before) << "nothing to mix while away";
    Application::Shared().BecomeActive();
    RunFrames(1);
    EXPECT_NEAR(sound() - before, 1.0 / 30, 1e-9);
    RunFrames(1);
    EXPECT_NEAR(sound() - before, 2.0 / 30, 1e-9);
}

TEST_F(AppControllerTest, LaunchOptionsAndLocalNotificationsArePostedToListenersAndReceived)
{
    ClearReceivedLocalNotifications();
    std::vector<std::pair<std::string, bool>> seen; // name, carries user info
    for (const char* name : {"kVexalWillFinishLaunchingWithOptions", "kVexalDidReceiveLocalNotification"})
        host::app::GetDefaultNotificationCenter().AddObserver(name, [&](const host::app::Notification& n) { seen.push_back({n.name, n.userInfo != nullptr}); });
    const auto body = [](const PlatformNotificationRef& n) { return std::any_cast<std::string>(n->at("alertBody")); };
    VexalAppController controller;
    host::app::LaunchOptions options;
    options["note"] = std::string("x");
    options[host::app::kLaunchOptionsLocalNotificationKey] = host::app::Dictionary{{"alertBody", std::string("come back")}};
    Application::Shared().Launch(controller, &options);
    ASSERT_EQ(GetReceivedLocalNotifications().size(), 1u) << "the notification the app was launched by";
    EXPECT_EQ(body(GetReceivedLocalNotifications()[0]), "come back");

    host::app::Dictionary notification;
    notification["alertBody"] = std::string("level ready");
    controller.DidReceiveLocalNotification(Application::Shared(), notification);
    notification["alertBody"] = std::string("changed later");
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{"kVexalWillFinishLaunchingWithOptions", true}, {"kVexalDidReceiveLocalNotification", true}}));
    ASSERT_EQ(GetReceivedLocalNotifications().size(), 2u);
    EXPECT_EQ(body(GetReceivedLocalNotifications()[1]), "level ready") << "a copy, not the caller's dictionary";
    ClearReceivedLocalNotifications();
}

TEST_F(AppControllerTest, ResigningWhileAlreadyPausedLeavesThePauseAlone)
{
    VexalAppController controller;
    LaunchAndStart(controller);
    world.pauseState = 2;
    Application::Shared().ResignActive();
    GetMainRunLoop().RunOnce();
    EXPECT_TRUE(world.messages.empty());
    EXPECT_EQ(controller.snapshotView(), nullptr);
    Application::Shared().BecomeActive();
    EXPECT_EQ(world.pauseState, 2);
    EXPECT_TRUE(world.messages.empty());
    EXPECT_TRUE(world.focus);
}

TEST_F(AppControllerTest, CustomBackgroundBehaviourOnlyLosesFocus)
{
    world.customBackground = true;
    VexalAppController controller;
    LaunchAndStart(controller);
    const int loops = world.loops;
    Application::Shared().ResignActive();
    EXPECT_EQ(world.pauseState, 0);
    EXPECT_TRUE(world.messages.empty());
    EXPECT_FALSE(world.focus);
    RunFrames(3);
    EXPECT_EQ(world.loops, loops);
}

struct SnapshotController : VexalAppController
{
    host::app::View snapshot;
    host::app::View* createSnapshotView() override { return &snapshot; }
};

TEST_F(AppControllerTest, SnapshotShowsWhileInactiveAndGoesOnActivation)
{
    SnapshotController controller;
    LaunchAndStart(controller);
    Application::Shared().ResignActive();
    GetMainRunLoop().RunOnce();
    EXPECT_EQ(controller.snapshotView(), &controller.snapshot);
    EXPECT_EQ(controller.snapshot.GetSuperview(), controller.rootView());
    Application::Shared().BecomeActive();
    GetMainRunLoop().RunOnce();
    EXPECT_EQ(controller.snapshotView(), nullptr);
    EXPECT_EQ(controller.snapshot.GetSuperview(), nullptr);
}

TEST_F(AppControllerTest, QuitWithAHandlerStopsTheDisplayLinkForGood)
{
    VexalAppController controller;
    int handled = 0;
    controller.setQuitHandler([&] { ++handled; });
    world.quitAtLoop = 5;
    LaunchAndStart(controller);
    RunFrames(10);
    EXPECT_EQ(world.loops, 5);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(world.exitCode, -1);
    EXPECT_EQ(controller.vexalDisplayLink(), nullptr);
    EXPECT_LT(GetMainRunLoop().NextDeadline(), 0);
    EXPECT_EQ(CountCalls("PlayerShutdown force"), 1);
    EXPECT_EQ(CountCalls("DestroyGfxDevice"), 1);
    EXPECT_EQ(world.calls.back(), "RuntimeCleanup");
    // Nothing later may run a frame on the torn-down player or clean it up twice.
    Application::Shared().ResignActive();
    Application::Shared().BecomeActive();
    Application::Shared().Terminate();
    EXPECT_EQ(world.loops, 5);
    EXPECT_EQ(world.cleanups, 1);
}

TEST_F(AppControllerTest, QuitWithoutAHandlerEndsTheProcessWithZero)
{
    VexalAppController controller;
    world.quitAtLoop = 4;
    Application::Shared().SetFrameLimit(100);
    EXPECT_EQ(Application::Shared().Main(controller), 0);
    EXPECT_EQ(world.exitCode, 0);
    EXPECT_EQ(world.loops, 4);
    EXPECT_EQ(world.cleanups, 1);
}

TEST_F(AppControllerTest, FirstQuitFlagAloneCleansUpAndStopsTheLink)
{
    VexalAppController controller;
    LaunchAndStart(controller);
    world.quitFlags[0] = true;
    RunFrames(3);
    EXPECT_EQ(world.loops, 3);
    EXPECT_EQ(world.cleanups, 1);
    EXPECT_EQ(controller.vexalDisplayLink(), nullptr);
    EXPECT_EQ(world.exitCode, -1);
}

TEST_F(AppControllerTest, FrameBudgetSendsTerminationAndMainReturns)
{
    VexalAppController controller;
    Application::Shared().SetFrameLimit(7);
    EXPECT_EQ(Application::Shared().Main(controller), 0);
    // Two frames from showGameUI, then seven ticks.
    EXPECT_EQ(world.loops, 9);
    EXPECT_TRUE(Printed("-> applicationWillTerminate()"));
    EXPECT_EQ(CountCalls("StopMotionSensors"), 1);
    EXPECT_EQ(world.cleanups, 1);
}

struct FailureCase
{
    bool World::*failure;
    const char* message;
};

class StartupFailureTest : public ShellTest, public testing::WithParamInterface<FailureCase>
{
};

TEST_P(StartupFailureTest, PrintsTheReasonAndExitsWithOne)
{
    world.*(GetParam().failure) = true;
    VexalAppController controller;
    LaunchAndStart(controller);
    EXPECT_EQ(world.exitCode, 1);
    EXPECT_TRUE(Printed(std::string("   ") + GetParam().message + "\n")) << GetParam().message;
    EXPECT_EQ(world.loops, 0);
    EXPECT_EQ(controller.vexalDisplayLink(), nullptr);
    // The engine's threads were stopped before the exit, with no shut-down.
    ASSERT_FALSE(world.callsAtExit.empty());
    EXPECT_EQ(world.callsAtExit.back(), "StopEngineThreads");
    EXPECT_EQ(world.cleanups, 0);
}

INSTANTIATE_TEST_SUITE_P(Steps, StartupFailureTest,
                         testing::Values(FailureCase{&World::failScripting, "MORVEL intialization failed"}, FailureCase{&World::failEngine, "engine intialization failed"},
                                         FailureCase{&World::failGfxDevice, "gfx device intialization failed"}, FailureCase{&World::failGfx, "gfx intialization failed"}));

// A refused scene stops the player after the step that loaded it, shut down as a quit is (what
// the load and the scripts hold is freed), then the threads, with code 1; no frame runs on.
class RefusedSceneTest : public AppControllerTest
{
protected:
    void ExpectStoppedAfter(int loops, VexalAppController& controller)
    {
        RunFrames(6);
        EXPECT_EQ(world.loops, loops);
        EXPECT_EQ(world.exitCode, 1);
        int stops = 0;
        for (const std::string& line : world.console)
            stops += line.find("   the player stops: the scene's data is damaged\n") != std::string::npos;
        EXPECT_EQ(stops, 1);
        EXPECT_EQ(world.cleanups, 1);
        // The scripts' garbage is collected first: an operation a script dropped is released by
        // its finaliser alone.
        std::vector<std::string> ends;
        for (const std::string& call : world.callsAtExit)
            if (call == "CollectScriptGarbage" || call == "PlayerShutdown force" || call == "StopEngineThreads")
                ends.push_back(call);
        EXPECT_EQ(ends, (std::vector<std::string>{"CollectScriptGarbage", "PlayerShutdown force", "StopEngineThreads"}));
        EXPECT_EQ(controller.vexalDisplayLink(), nullptr);
    }
};

TEST_F(RefusedSceneTest, TheFirstScene)
{
    world.refuseFirstScene = true;
    VexalAppController controller;
    LaunchAndStart(controller);
    ExpectStoppedAfter(0, controller);
}

TEST_F(RefusedSceneTest, ASceneLoadedInAFrame)
{
    world.refuseSceneAtLoop = 3;
    VexalAppController controller;
    LaunchAndStart(controller);
    ExpectStoppedAfter(3, controller);
}

TEST_F(AppControllerTest, SplashScreenHoldsTheFirstSceneUntilItEnds)
{
    world.splashEnabled = true;
    FakeOperation::destroyed = 0;
    auto* operation = VX_NEW(FakeOperation, kMemDefault);
    world.sceneOperation = operation;
    VexalAppController controller;
    LaunchAndStart(controller);
    EXPECT_EQ(CountCalls("LoadFirstScene async"), 1);
    EXPECT_FALSE(operation->allow);
    RunFrames(3);
    EXPECT_EQ(world.loops, 0);
    EXPECT_EQ(world.splashRenders, 5);

    world.splashEnding = true;
    RunFrames(2);
    EXPECT_TRUE(operation->allow);
    EXPECT_EQ(CountCalls("SplashPaused"), 1);
    EXPECT_EQ(world.loops, 0);
    operation->done = true;
    RunFrames(1);
    EXPECT_EQ(world.loops, 1);
    EXPECT_EQ(FakeOperation::destroyed, 1);
    EXPECT_EQ(CountCalls("SplashResumed"), 1);
    RunFrames(1);
    EXPECT_EQ(world.loops, 2);
}

TEST_F(AppControllerTest, FrameRateFollowsTheTargetWithinTheScreenMaximum)
{
    VexalAppController controller;
    LaunchAndStart(controller);
    host::app::DisplayLink* link = controller.vexalDisplayLink();
    EXPECT_EQ(link->GetPreferredFramesPerSecond(), 30);
    EXPECT_FALSE(GetShellState().touchProcessingEnabled);
    NotifyShellFramerateChange(120);
    EXPECT_EQ(link->GetPreferredFramesPerSecond(), 60);
    EXPECT_TRUE(GetShellState().touchProcessingEnabled);
    world.processors = 1;
    NotifyShellFramerateChange(60);
    EXPECT_FALSE(GetShellState().touchProcessingEnabled);
    world.targetFrameRate = 45;
    NotifyShellFramerateChange(0);
    EXPECT_EQ(link->GetPreferredFramesPerSecond(), 45);

    // Without a target an XR device that keeps its own rate sets it.
    struct Headset : IVRDeviceShim
    {
        bool ownRate = true;
        bool AllowPauseChange(int32_t, int32_t) override { return true; }
        void SetPaused(bool) override {}
        bool PresentFrame() override { return false; }
        bool LoadsFirstScene() override { return false; }
        void LoadFirstScene() override {}
        bool UsesDefaultFrameRate() const override { return !ownRate; }
        int32_t GetFrameRate() const override { return 50; }
    } headset;
    ScopedSlotInstall<IVRDeviceShim> xr(gIVRDevice, &headset);
    world.targetFrameRate = -1;
    NotifyShellFramerateChange(0);
    EXPECT_EQ(link->GetPreferredFramesPerSecond(), 50);
    headset.ownRate = false;
    NotifyShellFramerateChange(0);
    EXPECT_EQ(link->GetPreferredFramesPerSecond(), 30);
    world.targetFrameRate = 45;
    NotifyShellFramerateChange(0);
    EXPECT_EQ(link->GetPreferredFramesPerSecond(), 45);
}

TEST_F(AppControllerTest, MemoryWarningReachesTheEngineEvenBeforeStart)
{
    VexalAppController controller;
    Application::Shared().Launch(controller);
    Application::Shared().ReceiveMemoryWarning();
    EXPECT_EQ(CountCalls("HandleLowMemory"), 1);
    EXPECT_TRUE(Printed("WARNING -> applicationDidReceiveMemoryWarning()"));
}

TEST_F(AppControllerTest, NotificationsCarryTheControllerAndTheirUserInfo)
{
    VexalAppController controller;
    std::vector<host::app::Notification> seen;
    std::vector<std::vector<std::string>> keys;
    host::app::GetDefaultNotificationCenter().AddObserver("", [&](const host::app::Notification& n) {
        seen.push_back(n);
        std::vector<std::string> k;
        if (n.userInfo)
            for (auto& entry : *n.userInfo)
                k.push_back(entry.first);
        keys.push_back(k);
    });
    host::app::Dictionary options;
    options["sourceApplication"] = std::any();
    options["annotation"] = std::string("note");
    EXPECT_TRUE(controller.OpenURL(Application::Shared(), "game://level/2", options));
    controller.OpenURL(Application::Shared(), "game://x", {});
    int completions = 0;
    controller.handleEventsForBackgroundURLSession("transfer-1", [&] { ++completions; });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].name, "kVexalOnOpenURL");
    EXPECT_EQ(seen[0].object, &controller);
    EXPECT_EQ(keys[0], (std::vector<std::string>{"annotation", "url"}));
    EXPECT_EQ(keys[1], (std::vector<std::string>{"url"}));
    EXPECT_EQ(seen[2].name, "kVexalHandleEventsForBackgroundURLSession");
    EXPECT_EQ(keys[2], (std::vector<std::string>{"transfer-1"}));
    EXPECT_EQ(completions, 0);
}

TEST_F(AppControllerTest, SupportedOrientationsForAWindowWithoutRootAreAllFour)
{
    VexalAppController controller;
    host::app::Window bare;
    EXPECT_EQ(controller.SupportedInterfaceOrientationsForWindow(Application::Shared(), &bare), 30u);
    controller.WillChangeStatusBarOrientation(Application::Shared(), 3, 0);
    EXPECT_EQ(GetShellState().statusBarOrientationMask, 8u);
}

TEST_F(AppControllerTest, NoPresentWhileInactiveEvenWhenAFrameRendered)
{
    VexalAppController controller;
    LaunchAndStart(controller);
    const int presents = world.presents;
    GetShellState().didResignActive = true;
    RunEngineFrame();
    EXPECT_EQ(world.presents, presents);
    GetShellState().didResignActive = false;
    RunEngineFrame();
    EXPECT_EQ(world.presents, presents + 1);
}

// A batch-mode frame is a batch frame, not a paused one: the player loop's batch-mode update runs
// only in an unpaused batch frame, and it is what completes the frame's graphics jobs.
TEST_F(AppControllerTest, ABatchModeFrameRunsUnpausedInBatchMode)
{
    static std::vector<std::string> s_Flags;
    s_Flags.clear();
    fakeEngine.setBatchMode = [](bool on) { s_Flags.push_back(std::string("batch ") + (on ? "1" : "0")); };
    fakeEngine.setPlayerUnpaused = [](bool on) { s_Flags.push_back(std::string("unpaused ") + (on ? "1" : "0")); };
    GetShellState().batchMode = true;
    RunEngineFrame();
    GetShellState().batchMode = false;
    RunEngineFrame();
    EXPECT_EQ(s_Flags, (std::vector<std::string>{"batch 1", "unpaused 1", "batch 0", "unpaused 1"}));
}

// No input is sampled behind the splash screen or while paused; the first sampled frame resets it.
TEST_F(AppControllerTest, InputSamplingWaitsForTheSplashScreenAndResetsOnce)
{
    static bool s_SplashFinished;
    s_SplashFinished = false;
    fakeEngine.isSplashScreenFinished = [] { return s_SplashFinished; };
    static ShellPlatformInput input = shelltest::FakePlatform::kInput;
    input.resetInput = [] { gWorld->calls.push_back("ResetInput"); };
    input.sampleGyroAndMotion = [] { gWorld->calls.push_back("Gyro"); };
    input.sampleAccelerometer = [] { gWorld->calls.push_back("Accelerometer"); };
    input.commitTouchFrame = [] { gWorld->calls.push_back("Touches"); };
    ScopedTestHook<const ShellPlatformInput> sampling(gShellPlatformInputHook, &input);

    UpdateShellInputBeforeFrame();
    world.pauseState = 2;
    s_SplashFinished = true;
    UpdateShellInputBeforeFrame();
    EXPECT_TRUE(world.calls.empty());
    world.pauseState = 0;
    UpdateShellInputBeforeFrame();
    UpdateShellInputBeforeFrame();
    EXPECT_EQ(world.calls, (std::vector<std::string>{"ResetInput", "Gyro", "Accelerometer", "Touches", "Gyro", "Accelerometer", "Touches"}));
}

// The process entry's features and the player setting decide which sensors the start-up runs.
TEST_F(AppControllerTest, MotionSensorsStartWithTheShellFeaturesAndTheSettingsRate)
{
    static int32_t s_Frequency;
    fakeEngine.getAccelerometerFrequency = [] { return s_Frequency; };
    static ShellPlatformInput input = shelltest::FakePlatform::kInput;
    input.startMotionSensors = &StartMotionSensors;
    ScopedTestHook<const ShellPlatformInput> realSensors(gShellPlatformInputHook, &input);
    SetGyroscopeFeatureEnabled(false);
    RegisterShellFeatures();

    for (int32_t frequency : {0, 50})
    {
        s_Frequency = frequency;
        ResetShellState();
        VexalAppController controller;
        LaunchAndStart(controller);
        host::input::MotionManager* motion = GetMotionManager();
        ASSERT_NE(motion, nullptr);
        EXPECT_TRUE(motion->gyroActive);
        EXPECT_EQ(motion->accelerometerActive, frequency > 0) << frequency;
        if (frequency > 0)
        {
            EXPECT_DOUBLE_EQ(motion->accelerometerInterval, 1.0 / 50);
        }
        StopMotionSensors();
    }
    SetAccelerometerFrequency(60);
}

// Programming errors of the shell reach the assertion handler and the shell goes on.
TEST_F(AppControllerTest, RenderingApiMisuseAndPausingOffTheMainThreadAreReported)
{
    ScopedTestHook<void(const char*, int, const char*)> observer(gShellAssertionObserverHook, &RecordAssertion);
    VexalAppController controller;
    controller.renderingAPI();
    controller.selectRenderingAPI();
    controller.selectRenderingAPI();
    EXPECT_EQ(world.assertions, (std::vector<std::string>{"[VexalAppController renderingAPI] called before [VexalAppController selectRenderingApi]",
                                                          "[VexalAppController selectRenderingApi] called twice"}));
    EXPECT_EQ(controller.renderingAPI(), 4);

    std::thread([] { VexalPause(true); }).join();
    EXPECT_TRUE(Printed("Warning: Calling VexalPause functions should be done on the main thread!"));
    EXPECT_EQ(world.pauseState, 2); // it carries on
}

// The shell's invariant checks name their source and line in the report.
TEST_F(AppControllerTest, InvariantReportsNameTheirSourceAndLine)
{
    static std::vector<std::string> s_Reports;
    s_Reports.clear();
    auto record = [](const char* file, int line, const char* message) { s_Reports.push_back(std::string(file) + ":" + std::to_string(line) + " " + message); };
    ScopedTestHook<void(const char*, int, const char*)> observer(gShellAssertionObserverHook, +record);
    const CapabilitiesGLES saved = GetCapabilitiesGLES();
    GetShellState().renderingAPI = apiMetal;
    InitRenderingGLES();
    SetCapabilitiesGLES(saved);
    GetShellState().renderingAPI = apiOpenGLES3;
    GetMetalTextureFromCVTextureCache(nullptr);
    EXPECT_EQ(s_Reports, (std::vector<std::string>{"Classes/Vexal/GlesHelper:44 api == apiOpenGLES2 || api == apiOpenGLES3",
                                                   "Classes/Vexal/CVTextureCache:128 VexalSelectedRenderingAPI() == apiMetal"}));
}

TEST_F(AppControllerTest, StartingTwiceIsReported)
{
    ScopedTestHook<void(const char*, int, const char*)> observer(gShellAssertionObserverHook, &RecordAssertion);
    VexalAppController controller;
    LaunchAndStart(controller);
    controller.startVexal();
    ASSERT_FALSE(world.assertions.empty());
    EXPECT_EQ(world.assertions[0], "[VexalAppController startVexal:] called after Vexal has been initialized");
}
} // namespace
