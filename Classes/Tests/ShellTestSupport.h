#pragma once
// A scripted engine and platform for the shell's tests: every call the shell makes is
// recorded, and the answers (pause state, quit flags, splash screen, failures) are set
// by the test. Each test starts from a fresh process state.
#include <gtest/gtest.h>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>
#include "Classes/ShellEngine.h"
#include "Classes/ShellMain.h"
#include "Classes/ShellPlatform.h"
#include "Classes/ShellState.h"
#include "Classes/UI/SplashScreen.h"
#include "Classes/UI/iPhoneKeyboard.h"
#include "Classes/UI/VexalViewController.h"
#include "Classes/VexalAppController.h"
#include "Host/App/Application.h"
#include "Host/App/Bundle.h"
#include "Host/App/NotificationCenter.h"
#include "PlatformDependent/iPhonePlayer/ModuleRegistration.h"
#include "PlatformDependent/iPhonePlayer/PlatformGlue.h"
#include "Runtime/BaseClasses/AsyncOperation.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Export/ApplicationBindings.h"
#include "Runtime/Export/IDeviceInfo.h"
#include "Runtime/Export/IPlatformKeyboard.h"
#include "Runtime/Misc/ScreenManager.h"
#include "Runtime/Export/IPlayerPrefsStore.h"
#include "Runtime/Export/InputBindings.h"
#include "Runtime/Export/ScreenBindings.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/ShellServices.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include <optional>
#include "Runtime/Logging/LogHooks.h"

namespace shelltest
{
struct FakeOperation : AsyncOperation
{
    static inline int destroyed = 0;
    bool done = false;
    bool allow = true;
    FakeOperation() : AsyncOperation(kMemDefault) {}
    ~FakeOperation() override { ++destroyed; }
    bool IsDone() override { return done; }
    float GetProgress() override { return done ? 1.f : 0.f; }
    bool GetAllowSceneActivation() override { return allow; }
    void SetAllowSceneActivation(bool value) override { allow = value; }
};

struct World
{
    std::vector<std::string> calls;
    std::vector<std::string> messages; // "OnApplicationPause true"
    std::vector<std::string> console;
    int32_t pauseState = 0;
    bool focus = true;
    int loops = 0;
    int splashRenders = 0;
    bool quitFlags[2] = {false, false};
    // Sets both quit flags in the frame with this number (1-based); 0 never.
    int quitAtLoop = 0;
    int refuseSceneAtLoop = 0; // the loop whose scene load refuses objects
    bool failEngine = false, failGfxDevice = false, failGfx = false, failScripting = false;
    // The first scene's load reports objects it had to refuse.
    bool refuseFirstScene = false;
    bool splashEnabled = false, splashEnding = false;
    FakeOperation* sceneOperation = nullptr;
    bool deferredPause = false, deferredResume = false;
    int32_t targetFrameRate = -1;
    int processors = 4;
    bool customBackground = false;
    int exitCode = -1;
    // The engine calls made when the process-exit step ran.
    std::vector<std::string> callsAtExit;
    int presents = 0;
    int cleanups = 0;
    std::vector<std::string> assertions;
};

inline World* gWorld = nullptr;

inline void RecordAssertion(const char*, int, const char* message) { gWorld->assertions.push_back(message); }

inline ShellEngine MakeFakeEngine()
{
    ShellEngine e;
    e.runtimeInitialize = [] { gWorld->calls.push_back("RuntimeInitialize"); };
    e.runtimeCleanup = [] { gWorld->calls.push_back("RuntimeCleanup"); ++gWorld->cleanups; };
    e.initializeScripting = [](const char* folder) {
        gWorld->calls.push_back(std::string("InitializeScripting ") + folder);
        return !gWorld->failScripting;
    };
    e.playerInitEngineNoGraphics = [](const core::string& data, const core::string& bundle) {
        gWorld->calls.push_back(std::string("PlayerInitEngineNoGraphics ") + data.c_str() + " " + bundle.c_str());
        return !gWorld->failEngine;
    };
    e.playerInitEngineGraphics = [] {
        gWorld->calls.push_back("PlayerInitEngineGraphics");
        return !gWorld->failGfx;
    };
    e.loadFirstScene = [](bool async) -> AsyncOperation* {
        gWorld->calls.push_back(async ? "LoadFirstScene async" : "LoadFirstScene");
        if (gWorld->refuseFirstScene)
            GlobalCallbacks::Get().sceneObjectsRefused.Invoke();
        return async ? gWorld->sceneOperation : nullptr;
    };
    e.playerShutdown = [](bool force) {
        gWorld->calls.push_back(force ? "PlayerShutdown force" : "PlayerShutdown");
        return true;
    };
    e.stopEngineThreads = [] { gWorld->calls.push_back("StopEngineThreads"); };
    e.collectScriptGarbage = [] { gWorld->calls.push_back("CollectScriptGarbage"); };
    e.playerLoop = [] {
        ++gWorld->loops;
        // The deferred platform events are delivered in the frame.
        if (gWorld->deferredPause)
        {
            gWorld->messages.push_back("OnApplicationPause true");
            gWorld->deferredPause = false;
        }
        if (gWorld->deferredResume)
        {
            gWorld->messages.push_back("OnApplicationPause false");
            gWorld->deferredResume = false;
        }
        if (gWorld->refuseSceneAtLoop == gWorld->loops)
            GlobalCallbacks::Get().sceneObjectsRefused.Invoke();
        if (gWorld->quitAtLoop == gWorld->loops)
            gWorld->quitFlags[0] = gWorld->quitFlags[1] = true;
        // Presenting belongs to the frame.
        NotifyShellPresent(nullptr);
    };
    e.updatePreloading = [] { gWorld->calls.push_back("UpdatePreloading"); };
    e.getPlayerPauseState = [] { return gWorld->pauseState; };
    e.setPlayerPause = [](int32_t state, bool) { gWorld->pauseState = state; };
    e.setPlayerFocus = [](bool focused, bool) { gWorld->focus = focused; };
    e.handleLowMemory = [] { gWorld->calls.push_back("HandleLowMemory"); };
    e.playerRenderFrame = [](bool presentNow) {
        ++gWorld->splashRenders;
        if (presentNow)
            NotifyShellPresent(nullptr);
    };
    e.getTargetFrameRate = [] { return gWorld->targetFrameRate; };
    e.sendMessageToEveryone = [](const char* message, bool value) {
        gWorld->messages.push_back(std::string(message) + (value ? " true" : " false"));
    };
    e.initializeGfxDevice = [](int32_t api) {
        gWorld->calls.push_back("InitializeGfxDevice " + std::to_string(api));
        if (gWorld->failGfxDevice)
            return false;
        NotifyShellGfxInited();
        return true;
    };
    e.createLowerResBlitTexture = [] { gWorld->calls.push_back("CreateLowerResBlitTexture"); };
    e.destroyGfxDevice = [] { gWorld->calls.push_back("DestroyGfxDevice"); };
    e.getQuitFlag = [](int index) { return gWorld->quitFlags[index]; };
    e.getUseCustomAppBackgroundBehavior = [] { return gWorld->customBackground; };
    e.isSplashScreenEnabled = [] { return gWorld->splashEnabled; };
    e.isSplashScreenEnding = [] { return gWorld->splashEnding; };
    e.setSplashScreenTimePaused = [](bool paused) { gWorld->calls.push_back(paused ? "SplashPaused" : "SplashResumed"); };
    return e;
}

// The platform layer's answers, held in its slots for a test's life; the rest of the
// platform layer is absent.
struct FakePlatform
{
    static inline const ShellPlatformServices kServices{
        .requestDeferredPause = [] { gWorld->deferredPause = true; },
        .requestDeferredResume = [] { gWorld->deferredResume = true; },
        .isDeferredPausePending = [] { return gWorld->deferredPause; },
        .isDeferredResumePending = [] { return gWorld->deferredResume; },
        .presentDisplays = [] { ++gWorld->presents; },
        .processorCount = [] { return gWorld->processors; },
    };
    static inline const ShellPlatformInput kInput{
        .startMotionSensors = [] { gWorld->calls.push_back("StartMotionSensors"); },
        .stopMotionSensors = [] { gWorld->calls.push_back("StopMotionSensors"); },
    };
    ScopedTestHook<const ShellPlatformServices> services{gShellPlatformServicesHook, &kServices};
    ScopedTestHook<const ShellPlatformInput> input{gShellPlatformInputHook, &kInput};
};

inline bool CaptureConsole(int, const char* format, va_list args)
{
    char buffer[4096];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    if (gWorld)
        gWorld->console.push_back(buffer);
    return false;
}

class ShellTest : public testing::Test
{
protected:
    World world;
    ShellEngine fakeEngine = MakeFakeEngine();
    ScopedTestHook<const ShellEngine> engineSlot{gShellEngineHook, &fakeEngine};
    FakePlatform platform;
    ScopedTestHook<ShellScreenManager> screenSlot{gShellScreenManagerHook, nullptr};
    std::optional<ScopedSlotInstall<ConsoleOutputHook>> consoleHook;

    void SetUp() override
    {
        gWorld = &world;
        host::app::Application::Shared().Reset();
        host::app::ResetMainRunLoop(nullptr);
        host::app::GetDefaultNotificationCenter().RemoveAllObservers();
        host::app::SetMainBundle(host::app::Bundle::Open("/nonexistent-bundle"));
        ResetShellState();
        ResetViewControllerCaches();
        ResetSplashScreenForTests();
        KeyboardDelegate::Destroy(); // each launch makes its own
        host::app::Application::Shared().SetExitHook([](int code) {
            gWorld->exitCode = code;
            gWorld->callsAtExit = gWorld->calls;
            host::app::GetMainRunLoop().Stop();
        });
        consoleHook.emplace(gConsoleOutputHook, &CaptureConsole);
    }
    void TearDown() override
    {
        consoleHook.reset();
        ResetSplashScreenForTests();
        host::app::Application::Shared().Reset();
        // Observers of a test hold its locals; none may hear a later test's notifications.
        host::app::GetDefaultNotificationCenter().RemoveAllObservers();
        gWorld = nullptr;
    }

    bool Printed(const std::string& text) const
    {
        for (const std::string& line : world.console)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    int CountCalls(const std::string& call) const
    {
        int n = 0;
        for (const std::string& c : world.calls)
            n += c == call;
        return n;
    }
    // Launch, then the turn on which the engine starts.
    void LaunchAndStart(VexalAppController& controller)
    {
        host::app::Application::Shared().Launch(controller);
        host::app::GetMainRunLoop().RunOnce();
    }
    // Turns the run loop until the display link has ticked n more times.
    void RunFrames(int n)
    {
        host::app::RunLoop& loop = host::app::GetMainRunLoop();
        const uint64_t target = host::app::Application::Shared().GetFramesRun() + n;
        for (int guard = 0; guard < n * 4 + 8 && host::app::Application::Shared().GetFramesRun() < target; ++guard)
        {
            const double next = loop.NextDeadline();
            if (next < 0)
                break;
            loop.GetClock().WaitUntil(next);
            loop.RunOnce();
        }
    }
};

// Takes down what the player's installers put in, so a test may run the real installers.
class PlayerTablesTakenDown
{
public:
    ~PlayerTablesTakenDown()
    {
        UninstallPlayerTables();
        ResetDeferredShellEvents();
    }

private:
    // Whoever holds a service now gets it back, whatever the installers put in.
    template <class T>
    struct Kept : ScopedSlotInstall<T>
    {
        explicit Kept(Slot<T>& slot) : ScopedSlotInstall<T>(slot, slot.Get()) {}
    };
    Kept<host::app::InputScriptPlayer> inputScript{host::app::gInputScriptPlayer};
    Kept<ModuleRegistrationFunction> moduleList{gModuleListRegistration};
    Kept<IScreenManager> screen{gScreenManager};
    Kept<IDeviceInfo> device{gDeviceInfo};
    Kept<IPlayerPrefsStore> prefs{gPlayerPrefsStore};
    Kept<void(const char*, const char*, const char*)> unhandledException{gRecordUnhandledException};
    Kept<IPlatformKeyboard> keyboard{gPlatformKeyboard};
    Kept<const ScriptInputServices> scriptInput{gScriptInputServices};
};
} // namespace shelltest
