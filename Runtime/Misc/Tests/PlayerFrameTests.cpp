#include <gtest/gtest.h>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/Application/PlayerLoopCallbacks.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/ShellServices.h"
#include "Runtime/Misc/PlayerFrame.h"
#include "Runtime/Interfaces/IAudio.h"
#include "Runtime/Interfaces/IVRDeviceShim.h"
#include "Runtime/Misc/GraphicsJobs.h"
#include "Runtime/Misc/IPlayables.h"
#include "Runtime/Scripting/IRenderManager.h"
#include "Tests/Fixtures/NullServices.h"
#include "Runtime/Misc/IScreenManager.h"
#include "Runtime/Misc/SendMessageToEveryone.h"
#include "Runtime/Misc/TextFieldInput.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/Utilities/Slot.h"
#include "Runtime/Utilities/CommandLine.h"
#include <optional>

namespace
{
std::vector<std::string> s_Events;
void Record(const std::string& event) { s_Events.push_back(event); }

// A device whose validity, present mode and recoveries the test sets.
class FakeDevice : public NullGfxDevice
{
public:
    bool IsValidState() override { return valid; }
    bool HandleInvalidState() override
    {
        ++recoveries;
        if (recoverOnHandle)
            valid = true;
        return recoverOnHandle;
    }
    void PresentFrame(int32_t display) override { Record("present " + std::to_string(display)); }
    void ResetFrameStats() override { Record("reset stats"); }
    void BeginFrame() override
    {
        NullGfxDevice::BeginFrame();
        Record("begin frame");
    }

    bool valid = true;
    bool recoverOnHandle = false;
    int recoveries = 0;
};

std::vector<std::string> s_Logs;
void CaptureLog(LogType, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof(text), format, args);
    s_Logs.push_back(text);
}

// Fakes of the subsystems the player's frame reaches: each records what the tests look at.
struct RecordingAudio : NullAudio
{
    void SetPause(bool paused) override { Record(paused ? "audio paused" : "audio resumed"); }
};
struct RecordingPlayables : IPlayables
{
    void SetPaused(bool paused) override { Record(paused ? "playables paused" : "playables resumed"); }
};
struct RecordingScreen : IScreenManager
{
    void Create() override {}
    void Destroy() override {}
    bool Exists() override { return true; }
    void SetShowCursor(bool) override {}
    void SetCursorInsideWindow(bool inside) override { Record(inside ? "cursor inside" : "cursor outside"); }
    void SetLockCursor(int32_t) override {}
    int32_t GetLockCursor() override { return 0; }
    void SetAllowCursorLock(bool allow, int32_t reason) override { Record("cursor lock " + std::string(allow ? "allowed" : "blocked") + " reason " + std::to_string(reason)); }
    void ProcessMouseInWindow() override {}
    void UpdateResolution() override {}
    void SetActiveDisplay(int32_t) override {}
    bool IsStereoscopic() override { return false; }
};
struct RecordingRenderManager : NullRenderManager
{
    void RenderCameras(int32_t display) override { Record("cameras " + std::to_string(display)); }
};
struct FakeXRDevice : IVRDeviceShim
{
    bool AllowPauseChange(int32_t current, int32_t next) override
    {
        Record("xr asked " + std::to_string(current) + " to " + std::to_string(next));
        return allowsPause;
    }
    void SetPaused(bool paused) override { Record(paused ? "xr paused" : "xr resumed"); }
    bool PresentFrame() override
    {
        Record("xr present");
        return presents;
    }
    bool LoadsFirstScene() override { return false; }
    void LoadFirstScene() override {}

    bool allowsPause = true;
    bool presents = false;
};
void RecordMessage(const EngineMessage& message, bool, bool value) { Record(std::string(message.name) + (value ? " true" : " false")); }
void RecordFlush(int32_t) { Record("flush jobs"); }

void PausedCallback(bool paused) { Record(paused ? "callback paused" : "callback resumed"); }
void LowMemoryCallback() { Record("low memory"); }

// The player's state with build settings loaded, fakes behind every service, and a
// device of the test's own; everything is put back afterwards.
class PlayerFrameTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Events.clear();
        s_Logs.clear();
        ResetPlayerFrameStateForTests();
        ResetPlayerLoopCallbackStateForTests();
        installedAudio.emplace(gIAudio, &audio);
        savedBuild = GetGlobalManagerPtr(kBuildSettingsSlot);
        build = CreateObjectFromCode<BuildSettings>();
        SetGlobalManager(kBuildSettingsSlot, build);

        device = VX_NEW(FakeDevice, kMemGfxDevice);
        SetGfxDevice(device);
        AddLogWriter(&CaptureLog);
        RegisterPlayerLoopCallbacks();
    }

    void TearDown() override
    {
        RemoveLogWriter(&CaptureLog);
        SetGfxDevice(nullptr);
        VX_DELETE(device, kMemGfxDevice);
        installedAudio.reset();
        SetGlobalManager(kBuildSettingsSlot, savedBuild);
        DeleteObjectInternal(build);
        for (PlayerLoopUpdateFunction*& slot : GetPlayerLoopCallbacks().update)
            slot = nullptr;
        ParseCommandLine(0, nullptr);
        ResetPlayerFrameStateForTests();
        ResetPlayerLoopCallbackStateForTests();
    }

    static void Run(PlayerLoopSystem system) { GetPlayerLoopCallbacks().Slot(system)(); }
    std::vector<std::string> TakeEvents()
    {
        std::vector<std::string> events;
        events.swap(s_Events);
        return events;
    }

    RecordingAudio audio;
    std::optional<ScopedSlotInstall<IAudio>> installedAudio;
    RecordingPlayables playables;
    RecordingScreen screen;
    RecordingRenderManager render;
    ScopedSlotInstall<IPlayables> playablesInstall{gPlayables, &playables};
    ScopedSlotInstall<IScreenManager> screenInstall{gScreenManager, &screen};
    ScopedSlotInstall<IRenderManager> renderInstall{gRenderManager, &render};
    ScopedTestHook<SendMessageToEveryoneFunction> messageInstall{gSendMessageToEveryoneHook, &RecordMessage};
    ScopedTestHook<void(int32_t)> flushInstall{gFlushGfxJobsAtSyncPointHook, &RecordFlush};
    // Empty for the registration in SetUp to fill, and handed back afterwards.
    ScopedSlotInstall<void()> beforeRenderInstall{GetPlayerLoopCallbacks().beforeRender, nullptr};
    static inline const ShellServices kServices{.resetInput = [] { Record("reset input"); }};
    static inline const ShellNotices kNotices{.framerateChanged = [](int32_t rate) { Record("frame rate " + std::to_string(rate)); }};
    ScopedSlotInstall<const ShellServices> servicesInstall{gShellServices, &kServices};
    ScopedSlotInstall<const ShellNotices> noticesInstall{gShellNotices, &kNotices};
    Object* savedBuild = nullptr;
    BuildSettings* build = nullptr;
    FakeDevice* device = nullptr;
};

using Events = std::vector<std::string>;

TEST_F(PlayerFrameTest, PauseMovesAudioCursorAndCallbacksOnlyOnRealChanges)
{
    GlobalCallbacks::Get().playerPaused.Register(&PausedCallback);
    struct Step
    {
        int32_t request;
        int32_t state;
        Events events;
    };
    const Step steps[] = {
        {2, 2, {"audio paused", "playables paused", "cursor outside", "cursor lock blocked reason 1", "callback paused"}},
        {2, 2, {}}, // already paused
        {1, 2, {}}, // the intermediate level is refused while paused
        {0, 0, {"audio resumed", "playables resumed", "cursor lock allowed reason 1", "callback resumed"}},
        {1, 1, {"audio paused", "playables paused", "cursor lock blocked reason 1"}},
    };
    for (const Step& step : steps)
    {
        SetPlayerPause(step.request, true);
        EXPECT_EQ(GetPlayerPauseState(), step.state) << step.request;
        EXPECT_EQ(TakeEvents(), step.events) << step.request;
    }
    GlobalCallbacks::Get().playerPaused.Unregister(&PausedCallback);
}

TEST_F(PlayerFrameTest, PauseAndFocusBeforeTheBuildSettingsLoadAreIgnored)
{
    SetGlobalManager(kBuildSettingsSlot, nullptr);
    SetPlayerPause(2, true);
    SetPlayerFocus(false, false);
    EXPECT_EQ(GetPlayerPauseState(), 0);
    EXPECT_TRUE(GetPlayerFocus());
    // Only the screen manager's focus reason is touched before the settings exist.
    EXPECT_EQ(TakeEvents(), (Events{"cursor lock blocked reason 4"}));
}

TEST_F(PlayerFrameTest, LosingFocusResetsPendingInputAndRegainingDoesNot)
{
    SetPlayerFocus(false, false);
    EXPECT_FALSE(GetPlayerFocus());
    EXPECT_EQ(TakeEvents(), (Events{"cursor lock blocked reason 4", "reset input", "OnApplicationFocus false"}));
    SetPlayerFocus(false, false);
    EXPECT_EQ(TakeEvents(), (Events{"cursor lock blocked reason 4"}));
    SetPlayerFocus(true, false);
    EXPECT_EQ(TakeEvents(), (Events{"cursor lock allowed reason 4", "OnApplicationFocus true"}));
    SetPlayerFocus(true, true);
    EXPECT_EQ(TakeEvents(), (Events{"cursor lock allowed reason 4", "OnApplicationFocus true"}));
}

TEST_F(PlayerFrameTest, LowMemoryAndFrameRateReachTheirListeners)
{
    GlobalCallbacks::Get().lowMemory.Register(&LowMemoryCallback);
    HandleLowMemory();
    GlobalCallbacks::Get().lowMemory.Unregister(&LowMemoryCallback);
    SetTargetFrameRate(30);
    EXPECT_EQ(GetTargetFrameRate(), 30);
    EXPECT_EQ(TakeEvents(), (Events{"low memory", "frame rate 30"}));
}

TEST_F(PlayerFrameTest, ALostDeviceSkipsTheFrameUntilItRecovers)
{
    PlayerPresentFrame();
    TakeEvents();
    ASSERT_FALSE(IsRenderedFramePending());

    device->valid = false;
    PlayerRenderFrame(false);
    PlayerRenderFrame(false);
    EXPECT_EQ(device->recoveries, 2);
    EXPECT_TRUE(TakeEvents().empty());
    EXPECT_FALSE(IsRenderedFramePending());
    ASSERT_EQ(s_Logs.size(), 2u);
    EXPECT_EQ(s_Logs[0].rfind("Skipped rendering frame because GfxDevice is in invalid state (device lost)\n", 0), 0u) << s_Logs[0];

    device->recoverOnHandle = true;
    PlayerRenderFrame(false);
    EXPECT_EQ(TakeEvents(), (Events{"begin frame", "cameras 0", "flush jobs"}));
    EXPECT_TRUE(IsRenderedFramePending());
    EXPECT_TRUE(device->IsInsideFrame());
}

TEST_F(PlayerFrameTest, OnlyDisplaysThePlayerDrawsItselfAreRendered)
{
    ShellServices services = kServices;
    services.displayCount = [] { return int32_t(3); };
    services.isMainDisplay = [](int32_t display) { return display == 0; };
    ScopedSlotInstall<const ShellServices> displays(gShellServices, &services);
    PlayerRenderFrame(true);
    EXPECT_EQ(TakeEvents(), (Events{"begin frame", "cameras 0", "flush jobs", "present -1"}));
    EXPECT_FALSE(IsRenderedFramePending());
    EXPECT_FALSE(device->IsInsideFrame());
}

// One frame's rendering and presenting systems, in loop order.
Events RunFrame(PlayerFrameTest& test, void (*run)(PlayerLoopSystem))
{
    (void)test;
    using S = PlayerLoopSystem;
    for (S system : {S::EarlyUpdate_PresentBeforeUpdate, S::EarlyUpdate_ResetFrameStatsAfterPresent, S::PostLateUpdate_FinishFrameRendering,
                     S::PostLateUpdate_BatchModeUpdate, S::PostLateUpdate_PresentAfterDraw, S::PostLateUpdate_ProfilerEndFrame})
        run(system);
    Events events;
    events.swap(s_Events);
    return events;
}

TEST_F(PlayerFrameTest, PresentModesDecideWhenAFrameIsPresented)
{
    const Events drawn = {"begin frame", "cameras 0", "flush jobs"};
    auto join = [](std::initializer_list<Events> parts) {
        Events all;
        for (const Events& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    struct Case
    {
        int32_t mode;
        Events frames[3];
    };
    const Case cases[] = {
        // Mode 1: every frame at its end, statistics reset at the frame's end.
        {1, {join({drawn, {"present -1", "reset stats"}}), join({drawn, {"present -1", "reset stats"}}), join({drawn, {"present -1", "reset stats"}})}},
        // Mode 0: the first frame at its own end (the start finds the pending flag of
        // start-up set), later ones at the start of the following frame.
        {0, {join({{"present -1", "reset stats"}, drawn, {"present -1"}}), join({{"reset stats"}, drawn}), join({{"present -1", "reset stats"}, drawn})}},
    };
    for (const Case& c : cases)
    {
        ResetPlayerLoopCallbackStateForTests();
        ResetPlayerFrameStateForTests();
        device->SetPresentMode(c.mode);
        for (int frame = 0; frame < 3; ++frame)
            EXPECT_EQ(RunFrame(*this, &Run), c.frames[frame]) << "mode " << c.mode << " frame " << frame;
        EXPECT_FALSE(IsFirstPresentPending());
    }
}

TEST_F(PlayerFrameTest, BatchModeAndPauseSkipRenderingAndPresenting)
{
    const char* arguments[] = {"brellix", "-batchmode"};
    ParseCommandLine(2, arguments);
    ASSERT_TRUE(IsBatchmode());
    EXPECT_EQ(RunFrame(*this, &Run), (Events{"flush jobs", "reset stats"}));

    ParseCommandLine(0, nullptr);
    SetPlayerUnpaused(false);
    ScopedSlotInstall<void()> frameComplete(GetPlayerLoopCallbacks().frameComplete, [] { Record("frame complete"); });
    ScopedSlotInstall<void()> postPresent(GetPlayerLoopCallbacks().postPresent, [] { Record("post present"); });
    Run(PlayerLoopSystem::PostLateUpdate_PlayerSendFrameComplete);
    Run(PlayerLoopSystem::PostLateUpdate_PlayerSendFramePostPresent);
    // Paused: only the statistics reset of present mode 1 is left.
    EXPECT_EQ(RunFrame(*this, &Run), (Events{"reset stats"}));
    EXPECT_TRUE(IsFirstPresentPending());

    SetPlayerUnpaused(true);
    Run(PlayerLoopSystem::PostLateUpdate_PlayerSendFrameComplete);
    Run(PlayerLoopSystem::PostLateUpdate_PlayerSendFramePostPresent);
    EXPECT_EQ(TakeEvents(), (Events{"frame complete", "post present"}));
}

TEST_F(PlayerFrameTest, InputAxesResetOnlyOnTheFrameATextFieldTakesTheInput)
{
    Object* savedInput = GetGlobalManagerPtr(kInputManagerSlot);
    InputManager* input = CreateObjectFromCode<InputManager>();
    SetGlobalManager(kInputManagerSlot, input);
    static bool s_TextField = false;
    ScopedSlotInstall<bool()> textField(gTextFieldInputFocused, [] { return s_TextField; });

    struct Frame
    {
        bool atStart, atEnd, reset;
    };
    const Frame frames[] = {{false, false, false}, {false, true, true}, {true, true, false}, {true, false, false}};
    for (const Frame& frame : frames)
    {
        input->SetJoystickAxis(1, 0, 0.5f);
        s_TextField = frame.atStart;
        Run(PlayerLoopSystem::PreUpdate_CheckTexFieldInput);
        s_TextField = frame.atEnd;
        Run(PlayerLoopSystem::PostLateUpdate_ResetInputAxis);
        EXPECT_EQ(input->GetJoystickAxis(1, 0), frame.reset ? 0.0f : 0.5f) << frame.atStart << frame.atEnd;
    }
    SetGlobalManager(kInputManagerSlot, savedInput);
    DeleteObjectInternal(input);
}

TEST_F(PlayerFrameTest, TheRegistrationFillsThePlayersOwnSlotsAndLeavesTheRest)
{
    size_t filled = 0;
    for (PlayerLoopUpdateFunction* slot : GetPlayerLoopCallbacks().update)
        filled += slot != nullptr;
    EXPECT_EQ(filled, 45u);
    using S = PlayerLoopSystem;
    for (S empty : {S::Initialization_SynchronizeInputs, S::EarlyUpdate_ProfilerStartFrame, S::FixedUpdate_NewInputFixedUpdate, S::PostLateUpdate_ProfilerSynchronizeStats})
        EXPECT_EQ(GetPlayerLoopCallbacks().Slot(empty), nullptr) << GetPlayerLoopSystemName(empty);
    EXPECT_NE(GetPlayerLoopCallbacks().beforeRender.Get(), nullptr);
}

TEST_F(PlayerFrameTest, TheTablesHooksRunAtTheirSystemsInTheirOrder)
{
    PlayerLoopCallbackTable& table = GetPlayerLoopCallbacks();
    ScopedSlotInstall<void()> started1(table.frameStarted1, [] { Record("started 1"); });
    ScopedSlotInstall<void()> started2(table.frameStarted2, [] { Record("started 2"); });
    ScopedSlotInstall<void()> started3(table.frameStarted3, [] { Record("started 3"); });
    ScopedSlotInstall<void()> beforeRender(table.beforeRender, [] { Record("before render"); });
    ScopedSlotInstall<void()> update1(table.canvasUpdate1, [] { Record("canvas update 1"); });
    ScopedSlotInstall<void()> update2(table.canvasUpdate2, [] { Record("canvas update 2"); });
    ScopedSlotInstall<void()> geometry1(table.canvasGeometry1, [] { Record("canvas geometry 1"); });
    ScopedSlotInstall<void()> geometry2(table.canvasGeometry2, [] { Record("canvas geometry 2"); });
    ScopedSlotInstall<void()> cachedData(table.cleanupCachedData, [] { Record("cached data"); });
    ScopedSlotInstall<void(int32_t)> afterCameras(table.afterCamerasPerDisplay, [](int32_t display) { Record("after cameras " + std::to_string(display)); });
    ScopedSlotInstall<void(int32_t)> overlay(table.overlayPerDisplay, [](int32_t display) { Record("overlay " + std::to_string(display)); });

    using S = PlayerLoopSystem;
    for (S system : {S::PostLateUpdate_PlayerSendFrameStarted, S::PostLateUpdate_PlayerUpdateCanvases, S::PostLateUpdate_PlayerEmitCanvasGeometry, S::EarlyUpdate_PlayerCleanupCachedData})
        Run(system);
    EXPECT_EQ(TakeEvents(), (Events{"started 1", "started 2", "started 3", "before render", "canvas update 1", "canvas update 2", "canvas geometry 2", "canvas geometry 1", "cached data"}));
    PlayerRenderFrame(false);
    EXPECT_EQ(TakeEvents(), (Events{"begin frame", "cameras 0", "after cameras 0", "overlay 0", "flush jobs"}));
}

TEST_F(PlayerFrameTest, AnXRDeviceMayRefuseAPauseAndPresentTheFrameItself)
{
    FakeXRDevice xr;
    ScopedSlotInstall<IVRDeviceShim> installed(gIVRDevice, &xr);
    xr.allowsPause = false;
    SetPlayerPause(kPlayerPaused, true);
    EXPECT_EQ(GetPlayerPauseState(), kPlayerRunning);
    EXPECT_EQ(TakeEvents(), (Events{"xr asked 0 to 2"}));

    xr.allowsPause = true;
    SetPlayerPause(kPlayerPaused, false);
    EXPECT_EQ(TakeEvents(), (Events{"xr asked 0 to 2", "audio paused", "playables paused", "cursor outside", "cursor lock blocked reason 1", "xr paused"}));

    // When the device presents the frame itself, the pending mark is left as it was.
    xr.presents = true;
    PlayerPresentFrame();
    EXPECT_EQ(TakeEvents(), (Events{"xr present"}));
    EXPECT_TRUE(IsRenderedFramePending());
    xr.presents = false;
    PlayerPresentFrame();
    EXPECT_EQ(TakeEvents(), (Events{"xr present", "present -1"}));
    EXPECT_FALSE(IsRenderedFramePending());
}

// Counts its runs and, while allowed, registers a copy of itself again.
class Rearming : public EndOfFrameCallback
{
public:
    Rearming(int* runs, bool nextFrame, int rearms) : m_Runs(runs), m_NextFrame(nextFrame), m_Rearms(rearms) {}
    void Invoke() override
    {
        ++*m_Runs;
        if (m_Rearms > 0)
            RegisterEndOfFrameCallback(VX_NEW(Rearming, kMemThread, m_Runs, m_NextFrame, m_Rearms - 1), m_NextFrame);
    }

private:
    int* m_Runs;
    bool m_NextFrame;
    int m_Rearms;
};

TEST_F(PlayerFrameTest, EndOfFrameCallbacksRunOncePerFrameEvenWhenTheyRearmForTheCurrentOne)
{
    int current = 0, later = 0;
    // Two rearms, all used by the three frames: nothing stays queued pointing at these counters.
    RegisterEndOfFrameCallback(VX_NEW(Rearming, kMemThread, &current, false, 2), false);
    RegisterEndOfFrameCallback(VX_NEW(Rearming, kMemThread, &later, true, 0), true);
    TriggerEndOfFrameCallbacks();
    EXPECT_EQ(current, 1);
    EXPECT_EQ(later, 0);
    TriggerEndOfFrameCallbacks();
    EXPECT_EQ(current, 2);
    EXPECT_EQ(later, 1);
    TriggerEndOfFrameCallbacks();
    EXPECT_EQ(current, 3);
    EXPECT_EQ(later, 1);
    TriggerEndOfFrameCallbacks();
    EXPECT_EQ(current, 3);
}

TEST_F(PlayerFrameTest, ANextFrameCallbackRegisteredWhileCallbacksRunRunsInTheNextFrame)
{
    int runs = 0;
    RegisterEndOfFrameCallback(VX_NEW(Rearming, kMemThread, &runs, true, 2), false);
    for (int frame = 1; frame <= 4; ++frame)
    {
        TriggerEndOfFrameCallbacks();
        EXPECT_EQ(runs, frame < 3 ? frame : 3) << frame;
    }
}
}
