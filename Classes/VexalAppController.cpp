#include <utility>
#include "Classes/VexalAppController.h"
#include <signal.h>
#include <syslog.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>
#include "Classes/CrashReporter.h"
#include "Classes/ShellAssert.h"
#include "Classes/ShellEngine.h"
#include "Classes/ShellPlatform.h"
#include "Classes/ShellState.h"
#include "Classes/UI/VexalView.h"
#include "Classes/UI/VexalViewController.h"
#include "Classes/UI/iPhoneKeyboard.h"
#include "Classes/Vexal/DisplayManager.h"
#include "Classes/Vexal/GlesHelper.h"
#include "Classes/iPhone_Sensors/iPhoneMotion.h"
#include "Host/App/Bundle.h"
#include "Host/Audio/Outputs.h"
#include "Host/App/PlatformFolders.h"
#include "PlatformDependent/iPhonePlayer/DisplayList.h"
#include "PlatformDependent/iPhonePlayer/iPhoneNotifications.h"
#include "PlatformDependent/iPhonePlayer/iPhoneTouches.h"
#include "Runtime/BaseClasses/AsyncOperation.h"
#include "Runtime/BaseClasses/EngineVersion.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ServiceReport.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/Utilities/PathNameUtility.h"

using namespace host::app;

namespace
{
ShellState gShellState;
std::thread::id gShellMainThread = std::this_thread::get_id();

// Every end of the process goes here. The static destructors that follow free what a worker or
// the loading thread could still be reading, so those stop first (after the shut-down they are
// gone already).
void EndProcess(int code)
{
    ShellDo(GetShellEngine().stopEngineThreads);
    Application::Shared().ExitProcess(code);
}

// Start-up failures end the process with code 1 after their console line.
void FailStartup(const char* message)
{
    PrintfConsole("   %s\n", message);
    gShellState.startupFailed = true;
    EndProcess(1);
}

// A scene that lost objects it is built from is not played on: the lines naming them stand, the
// scene is not woken, and the player stops once the step that loaded it is over.
void NoteRefusedScene()
{
    if (gShellState.sceneRefused)
        return;
    gShellState.sceneRefused = true;
    PrintfConsole("   the player stops: the scene's data is damaged\n");
}

void WarnIfNotMainThread()
{
    if (std::this_thread::get_id() != gShellMainThread)
        ShellPrint("Warning: Calling VexalPause functions should be done on the main thread!");
}
} // namespace

ShellState& GetShellState() { return gShellState; }

void ResetShellState()
{
    gShellState = ShellState();
    gShellMainThread = std::this_thread::get_id();
    DisplayManager::Destroy();
    ResetDisplayList();
    DestroyMasterContextGLES();
    SetCapabilitiesGLES(CapabilitiesGLES{});
}

bool IsOSAtLeast91() { return gShellState.osAtLeast91; }
bool IsOSAtLeast110() { return gShellState.osAtLeast110; }

VexalAppController* GetAppController() { return gShellState.controller; }

void NotifyRenderDelegateFrameResolved()
{
    VexalAppController* app = GetAppController();
    if (RenderPluginDelegate* delegate = app != nullptr ? app->renderDelegate() : nullptr)
        if (delegate->respondsTo(kOnFrameResolved))
            delegate->onFrameResolved();
}

VexalAppController::VexalAppController()
{
    gShellState.controller = this;
}

VexalAppController::~VexalAppController()
{
    if (_window)
        _window->SetRootViewController(nullptr);
    // The connections hold this controller's window and view.
    DisplayManager::Destroy();
    if (gShellState.controller == this)
        gShellState.controller = nullptr;
}

// ---- process start ----

bool RouteConsoleToSystemLog(int, const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    vsyslog(LOG_NOTICE, format, copy);
    va_end(copy);
    return true;
}

// A tracer (debugger) shows in the process's status record.
bool isDebuggerAttachedToConsole()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("TracerPid:", 0) == 0)
            return std::atoi(line.c_str() + 10) != 0;
    ShellAssertionFailure("VexalAppController", 0, "junk == 0");
    return false;
}

void InitShellEnvironment()
{
    InitCrashHandling();
    // This host stands for a current system: every version flag holds.
    gShellState.osAtLeast91 = true;
    gShellState.osAtLeast110 = true;
    if (!isDebuggerAttachedToConsole())
        SetConsoleOutputHook(&RouteConsoleToSystemLog);
}

void RegisterManagedModules() {}

void RegisterShellFeatures()
{
    SetGyroscopeFeatureEnabled(true);
    iphone::SetPreciseTouchesEnabled(true);
}

void PlayerInitRuntime(int argc, const char* const* argv)
{
    PrintfConsole("Built from '%s' branch, Version '%s', Build type '%s', Scripting Backend '%s'\n",
                  GetEngineBranch(), GetFullEngineVersionString(), "Release", "morvel");
    const char* const* args = argc >= 2 ? argv + 1 : argv;
    const int count = argc >= 2 ? argc - 1 : 0;
    const std::string bundle = GetPlatformFolder(PlatformFolder::kBundle);
    if (!GetBootConfig().InitFromFile(args, count, "%s/%s/%s", bundle.c_str(), "Data", "boot.config"))
    {
        LogEntry entry;
        entry.message = "no boot config - using default values";
        entry.file = __FILE__;
        entry.line = __LINE__;
        entry.mode = kLogModeWarning;
        LogMessage(entry);
        GetBootConfig().InitFromArguments(args, count);
    }
    ParseCommandLine(argc, argv);
    ShellDo(GetShellEngine().runtimeInitialize);
}

void PlayerInitEngineAndScripting(const char* bundlePath)
{
    const core::string bundleFolder(bundlePath);
    const core::string dataFolder = JoinPath(bundleFolder.c_str(), "Data");
    const core::string managedFolder = JoinPath(dataFolder.c_str(), "Managed");
    std::snprintf(gShellState.bundlePath, sizeof(gShellState.bundlePath), "%s", bundlePath);
    const ShellEngine& engine = GetShellEngine();
    if (engine.initializeScripting && !engine.initializeScripting(managedFolder.c_str()))
        return FailStartup("MORVEL intialization failed");
    if (!ShellAsk(engine.playerInitEngineNoGraphics, false, dataFolder, bundleFolder))
        return FailStartup("engine intialization failed");
    ShellScreenManager* screen = GetShellScreenManager();
    if (screen)
        screen->EnableOrientationsFromPlayerSettings();
    const int32_t orientation = ShellAsk(engine.getDefaultScreenOrientation, (int32_t)-1);
    static const int kRequest[5] = {1, 2, 4, 3, 5};
    if (screen && orientation >= 0 && orientation <= 4)
        screen->RequestOrientation(kRequest[orientation]);
}

void PlayerInitGraphics()
{
    const ShellEngine& engine = GetShellEngine();
    if (!ShellAsk(engine.initializeGfxDevice, false, (int32_t)gShellState.renderingAPI))
        return FailStartup("gfx device intialization failed");
    if (gShellState.startupFailed)
        return;
    ShellDo(engine.createLowerResBlitTexture);
    if (!ShellAsk(engine.playerInitEngineGraphics, false))
        return FailStartup("gfx intialization failed");
    if (!ShellAsk(engine.getDisableOldInputManagerSupport, false))
    {
        SetAccelerometerFrequency(ShellAsk(engine.getAccelerometerFrequency, (int32_t)60));
        ShellDo(GetShellPlatformInput().startMotionSensors);
    }
    ShellDo(GetShellPlatformInput().initializeInputBackends);
}

void SendDisplayListToScripts()
{
    // The engine's display list, or the main screen before the list was first filled.
    void* screens[kMaxDisplayListEntries] = {&GetMainScreen()};
    int32_t count = 0;
    for (uint32_t i = 0; i < GetDisplayListCount(); ++i)
        if (const DisplayListEntry* entry = GetDisplayRenderingInfo(int32_t(i)))
            screens[count++] = entry->screen;
    ShellDo(GetShellEngine().sendDisplayList, (void* const*)screens, count > 0 ? count : 1);
}

void PlayerLoadFirstScene()
{
    SendDisplayListToScripts();
    if (!GlobalCallbacks::Get().sceneObjectsRefused.IsRegistered(&NoteRefusedScene))
        GlobalCallbacks::Get().sceneObjectsRefused.Register(&NoteRefusedScene);
    const ShellEngine& engine = GetShellEngine();
    if (!ShellAsk(engine.isSplashScreenEnabled, false) || GetIVRDevice())
    {
        ShellAsk(engine.loadFirstScene, (AsyncOperation*)nullptr, false);
        gShellState.firstSceneLoaded = true;
    }
    else
    {
        AsyncOperation* operation = ShellAsk(engine.loadFirstScene, (AsyncOperation*)nullptr, true);
        gShellState.firstSceneOperation = operation;
        if (operation)
            operation->SetAllowSceneActivation(false);
        else
            gShellState.firstSceneLoaded = true; // nothing to wait for: frames must not touch a missing operation
    }
    ShellDo(engine.beginFrameStats);
}

bool StopAfterRefusedScene()
{
    if (!gShellState.sceneRefused)
        return false;
    // Shut down as a quit is, so what the load and the scripts hold is freed. The load's own
    // collection of unused assets never runs: without one here, the operation a script started
    // and dropped would never be released.
    ShellDo(GetShellEngine().collectScriptGarbage);
    PlayerCleanup();
    if (VexalAppController* app = gShellState.controller)
        app->destroyDisplayLink();
    EndProcess(1);
    return true;
}

void PlayerCleanup()
{
    // Termination after a quit must not shut the player down a second time.
    if (gShellState.playerCleanedUp)
        return;
    gShellState.playerCleanedUp = true;
    const ShellEngine& engine = GetShellEngine();
    if (AsyncOperation* operation = gShellState.firstSceneOperation)
    {
        gShellState.firstSceneOperation = nullptr;
        operation->Release();
    }
    ShellAsk(engine.playerShutdown, false, true);
    ShellDo(GetShellPlatformServices().releaseAllDisplaySurfaces);
    ShellDo(engine.destroyGfxDevice);
    ShellDo(engine.runtimeCleanup);
}

bool IsPlayerPaused()
{
    return ShellAsk(GetShellEngine().getPlayerPauseState, (int32_t)0) == 2;
}

void VexalWillPause()
{
    WarnIfNotMainThread();
    if (ShellAsk(GetShellEngine().getPlayerPauseState, (int32_t)0) == 2 || ShellAsk(GetShellPlatformServices().isDeferredResumePending, false))
        return;
    gShellState.pauseMessageDeferred = true;
    ShellDo(GetShellPlatformServices().requestDeferredPause);
}

void VexalWillResume()
{
    WarnIfNotMainThread();
    if (ShellAsk(GetShellEngine().getPlayerPauseState, (int32_t)0) != 2 || ShellAsk(GetShellPlatformServices().isDeferredPausePending, false))
        return;
    gShellState.pauseMessageDeferred = true;
    ShellDo(GetShellPlatformServices().requestDeferredResume);
}

void VexalPause(bool paused)
{
    WarnIfNotMainThread();
    const ShellEngine& engine = GetShellEngine();
    if (!gShellState.pauseMessageDeferred)
        ShellDo(engine.sendMessageToEveryone, "OnApplicationPause", paused);
    gShellState.pauseMessageDeferred = false;
    ShellDo(engine.setPlayerPause, (int32_t)(paused ? 2 : 0), true);
    ShellDo(engine.syncPlayerPrefs);
}

void PlayerFocusChanged(bool focused)
{
    ShellDo(GetShellEngine().setPlayerFocus, focused, false);
}

void PlayerLowMemory()
{
    ShellDo(GetShellEngine().handleLowMemory);
}

// ---- shell functions ----

void QuitApplicationFromShell()
{
    gShellState.didResignActive = true;
    VexalAppController* app = gShellState.controller;
    if (app && app->quitHandler())
    {
        // The player is gone: the link must not tick into it again.
        app->destroyDisplayLink();
        std::function<void()> handler = app->quitHandler();
        handler();
        return;
    }
    EndProcess(0);
}

void PostShellNotification(const char* name, const Dictionary* userInfo)
{
    GetDefaultNotificationCenter().Post(name, gShellState.controller, userInfo);
}

void PostViewControllerNotification(const char* name)
{
    GetDefaultNotificationCenter().Post(name, GetRootViewController(), nullptr);
}

ViewController* GetRootViewController()
{
    return gShellState.controller ? gShellState.controller->rootViewController() : nullptr;
}

VexalView* GetMainView()
{
    return gShellState.controller ? gShellState.controller->vexalView() : nullptr;
}

int GetMainViewContentOrientation()
{
    VexalView* view = GetMainView();
    return view ? view->contentOrientation() : 0;
}

// ---- application delegate ----

bool VexalAppController::WillFinishLaunching(Application&, const LaunchOptions* options)
{
    PostShellNotification("kVexalWillFinishLaunchingWithOptions", options);
    return true;
}

bool VexalAppController::DidFinishLaunching(Application& application, const LaunchOptions* options)
{
    ShellPrint("-> applicationDidFinishLaunching()\n");
    // A launch by a local notification: the engine sees it as received.
    if (options)
        if (auto it = options->find(kLaunchOptionsLocalNotificationKey); it != options->end())
            if (const auto* notification = std::any_cast<Dictionary>(&it->second))
                AddReceivedLocalNotification(std::make_shared<const Dictionary>(*notification));
    if (!application.IsGeneratingDeviceOrientationNotifications())
        application.BeginGeneratingDeviceOrientationNotifications();
    PlayerInitEngineAndScripting(GetMainBundle().GetBundlePath().c_str());
    if (gShellState.startupFailed)
        return false;

    selectRenderingAPI();
    VexalRenderingView::InitializeForAPI(renderingAPI());

    _window = std::make_unique<Window>(GetMainScreen().GetBounds());
    application.SetKeyWindow(_window.get());
    _vexalView = createVexalView();
    DisplayManager::Initialize();
    _mainDisplay = DisplayManager::Instance().mainDisplay();
    _mainDisplay->createWithWindow(_window.get(), _vexalView);

    createUI();
    preStartVexal();
    KeyboardDelegate::Initialize();
    for (Window::GestureRecognizer& recognizer : _window->GetGestureRecognizers())
        recognizer.delaysTouchesBegan = false;
    return true;
}

void VexalAppController::DidBecomeActive(Application& application)
{
    ShellPrint("-> applicationDidBecomeActive()\n");
    // The sound goes on from where it stopped: the time away is not mixed.
    host::audio::HoldHostClock(false);
    removeSnapshotView();
    if (gShellState.appReady)
    {
        if (IsPlayerPaused() && !gShellState.wasPausedAtResign)
        {
            VexalWillResume();
            VexalPause(false);
        }
        PlayerFocusChanged(true);
    }
    else if (!gShellState.startScheduled)
    {
        gShellState.startScheduled = true;
        GetMainRunLoop().Perform([this] { startVexal(); }, 0);
    }
    gShellState.didResignActive = false;
}

void VexalAppController::startVexal()
{
    if (gShellState.appReady)
        ShellAssertionFailure("VexalAppController", 127, "[VexalAppController startVexal:] called after Vexal has been initialized");
    PlayerInitGraphics();
    if (gShellState.startupFailed)
        return;
    // The engine's start-up has installed all it will: what is still absent was never wired.
    ReportExpectedServicesOnce();
    DisplayManager::Instance().updateDisplayListCacheInVexal();
    PlayerLoadFirstScene();
    if (StopAfterRefusedScene())
        return;
    showGameUI();
    createDisplayLink();
    PlayerFocusChanged(true);
}

void VexalAppController::WillResignActive(Application&)
{
    ShellPrint("-> applicationWillResignActive()\n");
    if (gShellState.appReady)
    {
        PlayerFocusChanged(false);
        gShellState.wasPausedAtResign = IsPlayerPaused();
        if (!gShellState.wasPausedAtResign && !ShellAsk(GetShellEngine().getUseCustomAppBackgroundBehavior, false))
        {
            VexalWillPause();
            repaint();
            VexalPause(true);
            GetMainRunLoop().DispatchMain([this] {
                if (!gShellState.didResignActive)
                    return;
                _snapshotView = createSnapshotView();
                if (_snapshotView && _rootView)
                    _rootView->AddSubview(_snapshotView);
            });
        }
    }
    // After the pause's own frame: while away the sound is suspended.
    host::audio::HoldHostClock(true);
    gShellState.didResignActive = true;
}

void VexalAppController::removeSnapshotView()
{
    GetMainRunLoop().DispatchMain([this] {
        if (!_snapshotView)
            return;
        _snapshotView->RemoveFromSuperview();
        _snapshotView = nullptr; // a subclass's createSnapshotView owns what it made
    });
}

void VexalAppController::DidEnterBackground(Application&)
{
    ShellPrint("-> applicationDidEnterBackground()\n");
}

void VexalAppController::WillEnterForeground(Application&)
{
    ShellPrint("-> applicationWillEnterForeground()\n");
    if (gShellState.appReady && !gShellState.playerCleanedUp && _vexalView)
        _vexalView->recreateRenderingSurfaceIfNeeded();
}

void VexalAppController::DidReceiveMemoryWarning(Application&)
{
    ShellPrint("WARNING -> applicationDidReceiveMemoryWarning()\n");
    PlayerLowMemory();
}

void VexalAppController::WillTerminate(Application&)
{
    ShellPrint("-> applicationWillTerminate()\n");
    PlayerCleanup();
    destroyDisplayLink();
    ShellDo(GetShellPlatformInput().stopMotionSensors);
}

void VexalAppController::DidReceiveLocalNotification(Application&, const Dictionary& notification)
{
    PostShellNotification("kVexalDidReceiveLocalNotification", &notification);
    AddReceivedLocalNotification(std::make_shared<const Dictionary>(notification));
}

bool VexalAppController::OpenURL(Application&, const std::string& url, const Dictionary& options)
{
    Dictionary info;
    info["url"] = url;
    for (const char* key : {"sourceApplication", "annotation"})
    {
        auto it = options.find(key);
        if (it != options.end() && it->second.has_value())
            info[key] = it->second;
    }
    PostShellNotification("kVexalOnOpenURL", &info);
    return true;
}

void VexalAppController::handleEventsForBackgroundURLSession(const std::string& identifier, std::function<void()> completionHandler)
{
    Dictionary info;
    info[identifier] = std::move(completionHandler);
    PostShellNotification("kVexalHandleEventsForBackgroundURLSession", &info);
}

unsigned VexalAppController::SupportedInterfaceOrientationsForWindow(Application&, Window* window)
{
    if (window && window->GetRootViewController())
        return window->GetRootViewController()->SupportedInterfaceOrientations() | gShellState.statusBarOrientationMask;
    return 30;
}

void VexalAppController::WillChangeStatusBarOrientation(Application&, int orientation, double)
{
    gShellState.statusBarOrientationMask = 1u << (orientation % 32);
}

bool VexalAppController::paused() const
{
    return IsPlayerPaused();
}

void VexalAppController::setPaused(bool value)
{
    VexalPause(value);
}
