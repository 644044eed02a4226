// The player's engine table: the shell's entry points bound to the engine itself.
#include "Classes/ShellEngine.h"
#include "Classes/VexalAppController.h"
#include "PlatformDependent/iPhonePlayer/PlatformQueries.h"
#include "Runtime/Application/PlayerLoop.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerFrame.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/ShellServices.h"
#include "Runtime/Misc/StartupSplash.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Misc/GfxDeviceCreation.h"
#include "Runtime/Graphics/TextureClasses/LowerResBlitTexture.h"

namespace
{
bool InitializeScripting(const char* managedFolder)
{
    const char* arguments[1] = {""};
    return InitializeScriptingRuntime(managedFolder, managedFolder, 1, arguments);
}

bool InitializeDevice(int32_t api)
{
    return InitializeGfxDevice(api) != nullptr;
}

bool GetQuitFlag(int index)
{
    InputManager* input = GetInputManagerPtr();
    if (!input)
        return false;
    return index == 0 ? input->GetQuitRequested() : input->GetExitRequested();
}

void SendToEveryone(const char* message, bool argument)
{
    MessageData data = MessageData::Bool(argument);
    // The shell sends only the pause message.
    (void)message;
    SendMessageToEveryone(kApplicationPause, data);
}

int32_t DefaultScreenOrientation()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings ? settings->GetDefaultScreenOrientation() : -1;
}

bool UseCustomAppBackgroundBehavior()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings && settings->GetIosUseCustomAppBackgroundBehavior();
}

bool DisableOldInputManagerSupport()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings && settings->GetDisableOldInputManagerSupport();
}

bool EnableNativePlatformBackendsForNewInputSystem()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings && settings->GetEnableNativePlatformBackendsForNewInputSystem();
}

void UpdatePreloadingOnce()
{
    GetPreloadManager().UpdatePreloading();
}

// The runtime's own start-up, then every internal call, before the scripting runtime starts.
void InitializeRuntimeAndBindings()
{
    RuntimeInitialize();
    RegisterAllInternalCalls();
}

// The managed display class; null before scripting runs.
ScriptingMethodPtr DisplayMethod(const char* name)
{
    if (!IsScriptingRuntimeStarted() || GetMonoManagerPtr() == nullptr)
        return nullptr;
    return FindScriptingMethodByClassName("VexalEngine.CoreModule.dll", "VexalEngine", "Display", name);
}

void SendDisplayList(void* const* screens, int count)
{
    ScriptingMethodPtr method = DisplayMethod("RecreateDisplayList");
    ScriptingClassPtr intPtr = GetMonoManagerPtr() ? GetCommonScriptingClasses().system_IntPtr : nullptr;
    if (method == nullptr || intPtr == nullptr)
        return;
    ScriptingArrayPtr handles = ScriptingArrayNew(intPtr, sizeof(void*), uint32_t(count));
    for (int i = 0; i < count; ++i)
        *ScriptingArrayElementPtrOf<void*>(handles, size_t(i)) = screens[i];
    ScriptingInvocation invocation(method);
    invocation.arguments.AddArray(handles);
    invocation.Invoke();
}

void DisplaysChanged()
{
    if (ScriptingMethodPtr method = DisplayMethod("FireDisplaysUpdated"))
        ScriptingInvocation(method).Invoke();
}

// The splash module's answers; without it there is no splash.
bool SplashEnabled()
{
    IStartupSplash* splash = gStartupSplash.Get();
    return splash != nullptr && splash->ShouldShowSplash();
}
bool SplashEnding()
{
    IStartupSplash* splash = gStartupSplash.Get();
    return splash != nullptr && splash->IsSplashFadingOrDone();
}
bool SplashFinished()
{
    IStartupSplash* splash = gStartupSplash.Get();
    return splash == nullptr || splash->IsSplashFinished();
}
void SetSplashTimePaused(bool paused)
{
    if (IStartupSplash* splash = gStartupSplash.Get())
        splash->SetSplashPaused(paused);
}

const ShellNotices kShellNotices{
    .framerateChanged = [](int32_t rate) { NotifyShellFramerateChange(rate); },
    .gfxInited = [] { NotifyShellGfxInited(); },
};
} // namespace

void InstallEngineShellServices() { gShellNotices.Install(&kShellNotices); }

void UninstallEngineShellServices() { gShellNotices.Uninstall(&kShellNotices); }

ShellEngine MakePlayerShellEngine()
{
    ShellEngine engine;
    engine.runtimeInitialize = &InitializeRuntimeAndBindings;
    engine.runtimeCleanup = &RuntimeCleanup;
    engine.initializeScripting = &InitializeScripting;
    engine.playerInitEngineNoGraphics = &PlayerInitEngineNoGraphics;
    engine.playerInitEngineGraphics = &PlayerInitEngineGraphics;
    engine.loadFirstScene = &LoadFirstScene;
    engine.playerShutdown = &PlayerShutdown;
    engine.stopEngineThreads = &StopEngineThreads;
    engine.collectScriptGarbage = &ScriptingGCCollect;
    engine.playerLoop = &PlayerLoop;
    engine.updatePreloading = &UpdatePreloadingOnce;
    engine.setBatchMode = &SetBatchmode;
    engine.getPlayerPauseState = &GetPlayerPauseState;
    engine.setPlayerPause = &SetPlayerPause;
    engine.setPlayerFocus = &SetPlayerFocus;
    engine.handleLowMemory = &HandleLowMemory;
    engine.setPlayerUnpaused = &SetPlayerUnpaused;
    engine.playerRenderFrame = &PlayerRenderFrame;
    engine.getTargetFrameRate = &GetTargetFrameRate;
    engine.sendMessageToEveryone = &SendToEveryone;
    engine.initializeGfxDevice = &InitializeDevice;
    engine.createLowerResBlitTexture = [] { GetLowerResBlitTexture(); };
    engine.destroyGfxDevice = &DestroyGfxDevice;
    engine.getQuitFlag = &GetQuitFlag;
    engine.getDefaultScreenOrientation = &DefaultScreenOrientation;
    engine.getUseCustomAppBackgroundBehavior = &UseCustomAppBackgroundBehavior;
    engine.getDisableOldInputManagerSupport = &DisableOldInputManagerSupport;
    engine.getAccelerometerFrequency = &GetAccelerometerFrequency;
    engine.sendDisplayList = &SendDisplayList;
    engine.displaysChanged = &DisplaysChanged;
    engine.getEnableNativePlatformBackendsForNewInputSystem = &EnableNativePlatformBackendsForNewInputSystem;
    engine.isSplashScreenEnabled = &SplashEnabled;
    engine.isSplashScreenEnding = &SplashEnding;
    engine.isSplashScreenFinished = &SplashFinished;
    engine.setSplashScreenTimePaused = &SetSplashTimePaused;
    return engine;
}
