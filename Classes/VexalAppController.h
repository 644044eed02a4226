#pragma once
// The application delegate of the player: launches the engine, owns the window, the
// rendering view, the view controllers and the display link, and turns the platform's
// life-cycle events into the engine's pause, focus and shut-down.
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include "Classes/RenderPluginDelegate.h"
#include "Host/App/Application.h"

class VexalView;
class DisplayConnection;
class VexalViewControllerBase;

class VexalAppController : public host::app::ApplicationDelegate
{
public:
    VexalAppController();
    ~VexalAppController() override;

    // Life cycle.
    bool WillFinishLaunching(host::app::Application&, const host::app::LaunchOptions*) override;
    bool DidFinishLaunching(host::app::Application&, const host::app::LaunchOptions*) override;
    void DidBecomeActive(host::app::Application&) override;
    void WillResignActive(host::app::Application&) override;
    void DidEnterBackground(host::app::Application&) override;
    void WillEnterForeground(host::app::Application&) override;
    void DidReceiveMemoryWarning(host::app::Application&) override;
    void WillTerminate(host::app::Application&) override;
    void DidReceiveLocalNotification(host::app::Application&, const host::app::Dictionary& notification) override;
    // Source application and annotation may be absent from the options.
    bool OpenURL(host::app::Application&, const std::string& url, const host::app::Dictionary& options) override;
    void handleEventsForBackgroundURLSession(const std::string& identifier, std::function<void()> completionHandler);
    unsigned SupportedInterfaceOrientationsForWindow(host::app::Application&, host::app::Window* window) override;
    void WillChangeStatusBarOrientation(host::app::Application&, int orientation, double duration) override;

    void startVexal();
    virtual void shouldAttachRenderDelegate() {}
    virtual void preStartVexal() {}
    virtual host::app::View* createSnapshotView() { return nullptr; }
    void removeSnapshotView();

    // Rendering.
    void createDisplayLink();
    void destroyDisplayLink();
    void repaintDisplayLink();
    void repaint();
    void processTouchEvents();
    void callbackFramerateChange(int rate);
    void selectRenderingAPI();
    int renderingAPI();
    void callbackGfxInited();
    void callbackPresent(const void* frameStats);

    // View handling.
    virtual VexalView* createVexalView();
    virtual VexalViewControllerBase* createVexalViewControllerDefault();
    host::app::ViewController* createRootViewController();
    virtual void willStartWithViewController(host::app::ViewController* controller);
    virtual void willTransitionToViewController(host::app::ViewController*, host::app::ViewController*) {}
    virtual void didTransitionToViewController(host::app::ViewController* to, host::app::ViewController* from);
    void createUI();
    void showGameUI();
    host::app::ViewController* topMostController();
    void executeForEveryViewController(const std::function<void(host::app::ViewController*)>& block);
    void notifyHideHomeButtonChange();
    void notifyDeferSystemGesturesChange();

    // Orientation.
    void updateAppOrientation(int orientation);
    void interfaceWillChangeOrientationTo(int orientation);
    void interfaceDidChangeOrientationFrom(int orientation);
    VexalViewControllerBase* createVexalViewControllerForOrientation(int orientation);
    host::app::ViewController* createRootViewControllerForOrientation(int orientation);
    void transitionToViewController(host::app::ViewController* controller);
    void orientInterface(int orientation);
    void orientVexal(int orientation) { orientInterface(orientation); }
    void checkOrientationRequest();
    // The view's new size in points, in its portrait orientation, as a desktop window's resize gives it.
    void resizeView(host::app::Size points);

    // Properties.
    bool paused() const;
    void setPaused(bool paused);
    host::app::Window* window() const { return _window.get(); }
    VexalView* vexalView() const { return _vexalView; }
    host::app::DisplayLink* vexalDisplayLink() const { return _displayLink.get(); }
    host::app::View* rootView() const { return _rootView; }
    host::app::ViewController* rootViewController() const { return _rootController; }
    int64_t interfaceOrientation() const { return _curOrientation; }
    DisplayConnection* mainDisplay() const { return _mainDisplay; }
    RenderPluginDelegate* renderDelegate() const { return _renderDelegate.get(); }
    void setRenderDelegate(std::shared_ptr<RenderPluginDelegate> delegate) { _renderDelegate = std::move(delegate); }
    const std::function<void()>& quitHandler() const { return _quitHandler; }
    void setQuitHandler(std::function<void()> handler) { _quitHandler = std::move(handler); }
    host::app::View* snapshotView() const { return _snapshotView; }
    VexalViewControllerBase* viewControllerForOrientation(int index) const { return _viewControllerForOrientation[index].get(); }

private:
    VexalView* _vexalView = nullptr;
    std::unique_ptr<host::app::DisplayLink> _displayLink;
    std::unique_ptr<host::app::Window> _window;
    host::app::View* _rootView = nullptr;
    host::app::ViewController* _rootController = nullptr;
    host::app::View* _snapshotView = nullptr;
    std::unique_ptr<VexalViewControllerBase> _viewControllerForOrientation[5];
    int64_t _curOrientation = 0;
    std::shared_ptr<RenderPluginDelegate> _renderDelegate;
    DisplayConnection* _mainDisplay = nullptr;
    std::function<void()> _quitHandler;
    void fitWindowToScreen();
    // Views the controller created and owns (the records do not own each other).
    std::unique_ptr<VexalView> m_OwnedView;
};

// The controller the platform created; null before.
VexalAppController* GetAppController();
// Tells the render delegate, when it listens, that the frame's colour is resolved.
void NotifyRenderDelegateFrameResolved();

// Shell functions for the other layers.
void QuitApplicationFromShell();
void PostShellNotification(const char* name, const host::app::Dictionary* userInfo);
void PostViewControllerNotification(const char* name);
host::app::ViewController* GetRootViewController();
VexalView* GetMainView();
int GetMainViewContentOrientation();
void NotifyHideHomeButtonChange();
void NotifyDeferSystemGesturesChange();

// Engine-side glue.
void PlayerInitRuntime(int argc, const char* const* argv);
void PlayerInitEngineAndScripting(const char* bundlePath);
void PlayerInitGraphics();
void PlayerLoadFirstScene();
void SendDisplayListToScripts();
void PlayerCleanup();
// After a scene that lost objects it is built from: the player is cleaned up and the process
// ends with code 1 (true); false when no scene was refused.
bool StopAfterRefusedScene();
void VexalPause(bool paused);
void VexalWillPause();
void VexalWillResume();
bool IsPlayerPaused();
void PlayerFocusChanged(bool focused);
void PlayerLowMemory();

// Frame entries.
void PlayerMainLoopFrame(bool batchMode);
void PlayerMainLoopFrameDefault();
void UpdateShellInputBeforeFrame();
void RunEngineFrame();

// For the engine and the graphics back ends.
int VexalSelectedRenderingAPI();
void NotifyShellGfxInited();
void NotifyShellPresent(const void* frameStats);
void NotifyShellFramerateChange(int rate);
// The platform's display-link rate choice (the target frame rate when it is 1 or more, else 30).
int GetDisplayLinkFrameRate();

// Process start: crash handling, OS flags, console routing.
void InitShellEnvironment();
bool isDebuggerAttachedToConsole();
// Sends console text to the system log too; answers true so it also reaches the console.
bool RouteConsoleToSystemLog(int level, const char* format, va_list args);
void RegisterManagedModules();
void RegisterShellFeatures();
