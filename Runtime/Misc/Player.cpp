#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/ShellServices.h"
#include <cctype>
#include "Runtime/Application/PlayerLoop.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/File/ArchiveFileSystem.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/MemoryFileSystem.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Interfaces/IAudio.h"
#include "Runtime/Interfaces/IVRDeviceShim.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/ManagedApiServices.h"
#include "Runtime/Misc/BatchDelete.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/CheckGPUSupported.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Misc/IScreenManager.h"
#include "Runtime/GfxDevice/IShaders.h"
#include "Runtime/Misc/PlayerFrame.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Misc/SendMessageToEveryone.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/SceneManager.h"
#if __has_include("Runtime/SceneManager/LoadSceneOperation.h")
#include "Runtime/SceneManager/LoadSceneOperation.h"
#endif
#include "Runtime/File/PersistentManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
bool s_RuntimeInitialized = false;
uint64_t s_MainThreadID = 0;

core::string LowerAscii(const char* text)
{
    core::string lowered(text, kMemString);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lowered;
}

// Both quit flags of the input manager: a script's request and the exit request.
void SetQuitFlags(bool value)
{
    if (InputManager* input = GetInputManagerPtr())
    {
        input->SetQuitRequested(value);
        input->SetExitRequested(value);
    }
}

bool AnyQuitFlag()
{
    InputManager* input = GetInputManagerPtr();
    return input != nullptr && (input->GetQuitRequested() || input->GetExitRequested());
}

// Managed answer to "may the application quit"; true before scripting runs.
bool ApplicationWantsToQuit()
{
    if (!IsScriptingRuntimeStarted())
        return true;
    ScriptingMethodPtr method = FindScriptingMethodByClassName("VexalEngine.CoreModule.dll", "VexalEngine", "Application", "Internal_ApplicationWantsToQuit");
    if (method == nullptr)
        return true;
    ScriptingInvocation invocation(method);
    ScriptingExceptionPtr exception = nullptr;
    const bool answer = invocation.InvokeBool(&exception);
    return exception != nullptr || answer;
}
}

Slot<const ShellServices> gShellServices("ShellServices");
Slot<const ShellNotices> gShellNotices("ShellNotices");

bool IsRuntimeInitialized() { return s_RuntimeInitialized; }
uint64_t GetPlayerMainThreadID() { return s_MainThreadID; }

void RuntimeInitialize()
{
    if (s_RuntimeInitialized)
        return;
    s_MainThreadID = uint64_t(GetCurrentThreadID());
    s_RuntimeInitialized = true;
    GetMemoryManager().InitializeMainThread();
    CreateFileSystem();
    ExecuteRuntimeInitializations();
    CreateRuntimeSceneManager();
    InstallPlayerScriptingHooks();
}

bool PlayerInitEngineNoGraphics(const core::string& dataFolder, const core::string& bundleFolder)
{
    GiveChanceToAttachNativeDebugger();
    SetFileSystemCurrentDirectory(dataFolder.c_str());
    if (!HasPersistentManager())
        InitPersistentManager();
    PersistentManager& persistent = GetPersistentManager();
    persistent.SetPathRemap("library/vexal default resources", JoinPath(bundleFolder, "Data/vexal default resources").c_str());
    persistent.SetPathRemap(LowerAscii("Resources/vexal_builtin_extra").c_str(), "Resources/vexal_builtin_extra");

    if (!InitializeEngineNoGraphics())
    {
        PrintfConsole("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }
    GetFileSystem()->MountPlayerDataArchive(dataFolder.c_str(), JoinPath(dataFolder, "data.vexal3d").c_str());

    const core::string managers = JoinPath(dataFolder, "globalgamemanagers");
    if (!IsFileCreated(managers))
    {
        PrintfConsole("No GlobalGameManagers file was found at %s, quitting player!\n", dataFolder.c_str());
        return false;
    }
    const core::string error = LoadGlobalManagersEarly("globalgamemanagers");
    if (!error.empty())
    {
        PrintfConsole("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        return false;
    }
    GlobalCallbacks::Get().afterGlobalManagersLoaded.Invoke();
    return true;
}

bool PlayerInitEngineGraphics()
{
    if (!InitializeEngineGraphics())
    {
        PrintfConsole("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }
    const core::string reason = CheckGPUSupported();
    if (!reason.empty())
    {
        PrintfConsole("PlayerInitEngineGraphics: GPU not supported; %s\n", reason.c_str());
        return false;
    }
    GiveChanceToAttachManagedDebugger();
    const core::string error = LoadGlobalManagersAndPreloadData("globalgamemanagers", "globalgamemanagers.assets", 0xffffffffu);
    if (!error.empty())
    {
        PrintfConsole("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }
    if (IShaders* timedShaders = gShaders.Get())
        timedShaders->SetTimeValues(-1.0f);
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->SetSRGBWrite(GetActiveColorSpace() == 1);
    GlobalCallbacks::Get().afterGraphicsInitialized.Invoke();
    return true;
}

AsyncOperation* LoadFirstScene(bool async)
{
    RuntimeSceneManager& scenes = *GetRuntimeSceneManager();
    scenes.SetActiveScene(scenes.CreateEmptyScene());
    GlobalCallbacks::Get().beforeFirstSceneLoad.Invoke();

    IVRDeviceShim* xr = GetIVRDevice();
    if (xr != nullptr && xr->LoadsFirstScene())
    {
        xr->LoadFirstScene();
        return nullptr;
    }
    scenes.DetachSceneRoots(scenes.GetDontDestroyOnLoadScene());
    if (TimeManager* time = GetTimeManagerPtr())
        time->ResetTime(true);

    BuildSettings* build = GetBuildSettingsPtr();
    const core::string scenePath = build != nullptr && !build->scenes.empty() ? build->scenes[0] : core::string(kMemString);
    SceneLoadParameters parameters;
    parameters.loadMode = kSceneLoadFirst;
    parameters.localPhysicsFlags = 0;
    parameters.mustCompleteNextFrame = !async;
    LoadSceneOperation* operation = scenes.LoadScene(scenePath, core::string("level0"), core::string("sharedassets0.assets"), 0, parameters, nullptr);
    if (async)
        return operation;
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    operation->Release();
    return nullptr;
}

bool PlayerRequestQuit(bool force)
{
    if (!HasGlobalManager(kPlayerSettingsSlot))
        return true;
    SetQuitFlags(true);
    if (SendMessageToEveryoneFunction* send = GetSendMessageToEveryone())
        send(kApplicationQuit, false, false);
    if (!ApplicationWantsToQuit() && !force)
        SetQuitFlags(false);
    if (!force && !AnyQuitFlag())
        return false;

    InvokeApplicationMethod("Internal_ApplicationQuit", -1, false);
    if (IAudio* audio = GetIAudio())
        audio->OnPlayerQuit();
    if (IScreenManager* screen = gScreenManager.Get())
    {
        screen->SetShowCursor(true);
        screen->SetCursorInsideWindow(false);
        screen->SetLockCursor(0);
        screen->SetAllowCursorLock(false, kCursorLockReasonPause);
    }
    GetPreloadManager().Shutdown();
    if (RuntimeSceneManager* scenes = GetRuntimeSceneManager())
        scenes->CleanupLoadingScenes();
    return true;
}

bool PlayerShutdown(bool force)
{
    SetPlayerPauseStateDirect(kPlayerPaused);
    if (!PlayerRequestQuit(force))
    {
        SetPlayerPauseStateDirect(kPlayerRunning);
        return false;
    }
    GlobalCallbacks::Get().playerQuit.Invoke();
    DestroyPreloadManager();
    if (auto sync = GetShellServices().syncPlayerPrefs)
        sync();
    if (auto shutdownInput = GetShellServices().shutdownInputBackends)
        shutdownInput();
    // Objects read and never integrated are deleted while their classes still stand.
    if (HasPersistentManager())
        GetPersistentManager().DestroyUnintegratedObjects();
    CleanupEngine();
    if (HasPersistentManager())
        CleanupPersistentManager();
    if (GetAsyncReadManager() != nullptr)
        AsyncReadManager::Destroy();
    if (IsScriptingRuntimeStarted())
        CleanupScriptingRuntime();
    CleanupJobSystem();
    return true;
}

void StopEngineThreads()
{
    if (!CurrentThreadIsMainThread())
        return;
    // The order of the shut-down: what the loading thread performs may delete objects and read
    // files, and jobs may read files too.
    if (PreloadManager* preload = GetPreloadManagerIfCreated())
        preload->StopLoadingThread();
    StopBatchDeleteThread();
    StopJobQueues();
    if (AsyncReadManager* reads = GetAsyncReadManager())
        reads->Stop();
    if (auto stopPlatform = GetShellServices().stopPlatformThreads)
        stopPlatform();
}

void RuntimeCleanup()
{
    if (!s_RuntimeInitialized)
        return;
    s_RuntimeInitialized = false;
    UninstallPlayerScriptingHooks();
    DestroyRuntimeSceneManager();
    ExecuteRuntimeCleanups();
    DestroyFileSystem();
    SetFileSystemCurrentDirectory("");
    ReleasePlayerLoopStorage();
    GetMemoryManager().EndFrame(true);
    // The writer list lives in labelled memory, which closes next.
    CleanupLog();
    GetMemoryManager().ThreadCleanup();
}
