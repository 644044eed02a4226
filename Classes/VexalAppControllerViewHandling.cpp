// The view handling of the application controller: building the user interface,
// showing the game view, switching root view controllers and following orientation
// requests.
#include "Classes/ShellAssert.h"
#include "Classes/ShellEngine.h"
#include "Classes/ShellPlatform.h"
#include "Classes/ShellState.h"
#include "Classes/UI/OrientationSupport.h"
#include "Classes/UI/SplashScreen.h"
#include "Classes/UI/VexalView.h"
#include "Classes/UI/VexalViewController.h"
#include "Classes/Vexal/DisplayManager.h"
#include "Classes/VexalAppController.h"
#include "Host/App/Bundle.h"

using namespace host::app;

VexalView* VexalAppController::createVexalView()
{
    m_OwnedView.reset(VexalView::initFromMainScreen());
    return m_OwnedView.get();
}

VexalViewControllerBase* VexalAppController::createVexalViewControllerDefault()
{
    return new VexalDefaultViewController();
}

ViewController* VexalAppController::createRootViewController()
{
    ShellScreenManager* screen = GetShellScreenManager();
    if (screen && screen->GetRequestedAutorotation())
    {
        if (!_viewControllerForOrientation[0])
            _viewControllerForOrientation[0].reset(createVexalViewControllerDefault());
        return _viewControllerForOrientation[0].get();
    }
    return createRootViewControllerForOrientation(ToInterfaceOrientation(screen ? screen->GetEffectiveOrientation() : 1));
}

void VexalAppController::willStartWithViewController(ViewController* controller)
{
    _vexalView->SetContentScaleFactor(ContentScaleForScreen(GetMainScreen()));
    _vexalView->SetAutoresizingMask(18);
    _rootView = _vexalView;
    controller->SetView(_rootView);
}

void VexalAppController::createUI()
{
    if (!_vexalView)
        ShellAssertionFailure("VexalAppController+ViewHandling", 140, "_vexalView should be inited at this point");
    if (!_window)
        ShellAssertionFailure("VexalAppController+ViewHandling", 141, "_window should be inited at this point");
    _rootController = createRootViewController();
    willStartWithViewController(_rootController);
    if (!_rootView)
        ShellAssertionFailure("VexalAppController+ViewHandling", 147, "_rootView  should be inited at this point");
    if (!_rootController)
        ShellAssertionFailure("VexalAppController+ViewHandling", 148, "_rootController should be inited at this point");

    _window->MakeKeyAndVisible();
    SetAnimationsEnabled(false);
    ShowSplashScreen(_window.get());
    updateAppOrientation(ToInterfaceOrientation(ViewControllerOrientation(_window->GetRootViewController())));

    const int style = (int)GetMainBundle().GetInfoInt("Vexal_LoadingActivityIndicatorStyle").value_or(-1);
    ShowActivityIndicator(SplashScreen::Instance(), style);

    const std::optional<bool> statusBarAppearance = GetMainBundle().GetInfoBool("UIViewControllerBasedStatusBarAppearance");
    if (statusBarAppearance && !*statusBarAppearance)
        ShellPrint("\nSetting UIViewControllerBasedStatusBarAppearance to NO is no longer supported.\nApple actively discourages that, and all application-wide methods of changing status bar appearance are deprecated\n");
}

void VexalAppController::showGameUI()
{
    HideActivityIndicator();
    HideSplashScreen();
    checkOrientationRequest();
    _vexalView->recreateRenderingSurface();

    _window->AddSubview(_rootView);
    _window->SetRootViewController(_rootController);
    _window->BringSubviewToFront(_rootView);
    updateAppOrientation(ToInterfaceOrientation(ViewControllerOrientation(_rootController)));

    ShellState& state = GetShellState();
    state.appReady = true;
    state.skipPresent = true;
    if (!IsPlayerPaused())
        RunEngineFrame();
    state.skipPresent = false;
    repaint();
    SetAnimationsEnabled(true);
}

ViewController* VexalAppController::topMostController()
{
    ViewController* top = _window ? _window->GetRootViewController() : nullptr;
    while (top && top->GetPresentedViewController())
        top = top->GetPresentedViewController();
    return top;
}

void VexalAppController::executeForEveryViewController(const std::function<void(ViewController*)>& block)
{
    for (auto& controller : _viewControllerForOrientation)
        if (controller)
            block(controller.get());
}

void VexalAppController::notifyHideHomeButtonChange()
{
    executeForEveryViewController([](ViewController* c) { c->SetNeedsUpdateOfHomeIndicatorAutoHidden(); });
}

void VexalAppController::notifyDeferSystemGesturesChange()
{
    executeForEveryViewController([](ViewController* c) { c->SetNeedsUpdateOfScreenEdgesDeferringSystemGestures(); });
}

void NotifyHideHomeButtonChange()
{
    if (VexalAppController* app = GetAppController())
        app->notifyHideHomeButtonChange();
}

void NotifyDeferSystemGesturesChange()
{
    if (VexalAppController* app = GetAppController())
        app->notifyDeferSystemGesturesChange();
}

// ---- orientation ----

void VexalAppController::updateAppOrientation(int orientation)
{
    _curOrientation = orientation;
    if (!_vexalView)
        return;
    _vexalView->willRotateToOrientation(orientation, 0);
    _vexalView->didRotate();
}

void VexalAppController::interfaceWillChangeOrientationTo(int orientation)
{
    const int from = (int)_curOrientation;
    _curOrientation = orientation;
    if (_vexalView)
        _vexalView->willRotateToOrientation(orientation, from);
}

void VexalAppController::interfaceDidChangeOrientationFrom(int)
{
    if (_vexalView)
        _vexalView->didRotate();
}

void VexalAppController::didTransitionToViewController(ViewController* to, ViewController*)
{
    const int orientation = ComputeViewControllerOrientation(to);
    _vexalView->willRotateToOrientation(orientation, ToInterfaceOrientation(_vexalView->contentOrientation()));
    _vexalView->didRotate();
    _curOrientation = orientation;
}

VexalViewControllerBase* VexalAppController::createVexalViewControllerForOrientation(int orientation)
{
    switch (orientation)
    {
        case 1: return new VexalPortraitOnlyViewController();
        case 2: return new VexalPortraitUpsideDownOnlyViewController();
        case 3: return new VexalLandscapeRightOnlyViewController();
        case 4: return new VexalLandscapeLeftOnlyViewController();
        default:
            ShellAssertionFailure("VexalAppController+ViewHandling", 62, "bad UIInterfaceOrientation provided");
            return nullptr;
    }
}

ViewController* VexalAppController::createRootViewControllerForOrientation(int orientation)
{
    if (orientation == 0)
        ShellAssertionFailure("VexalAppController+ViewHandling", 318, "Bad UIInterfaceOrientation provided");
    // Outside 0..4 there is no slot to keep a controller in.
    if (orientation < 0 || orientation > 4)
        return nullptr;
    if (!_viewControllerForOrientation[orientation])
        _viewControllerForOrientation[orientation].reset(createVexalViewControllerForOrientation(orientation));
    return _viewControllerForOrientation[orientation].get();
}

void VexalAppController::transitionToViewController(ViewController* controller)
{
    willTransitionToViewController(controller, _rootController);
    _window->SetWindowHidden(true);
    _window->SetWindowHidden(false);
    if (_rootController)
        _rootController->SetView(nullptr);
    _window->SetRootViewController(nullptr);
    // The screen follows the controller into an orientation it supports.
    Screen& screen = _window->GetScreen();
    const unsigned supported = controller->SupportedInterfaceOrientations();
    if (!(supported & OrientationMaskBit(screen.GetInterfaceOrientation())))
        for (int o = 1; o <= 4; ++o)
            if (supported & OrientationMaskBit(o))
            {
                screen.SetInterfaceOrientation(o);
                break;
            }
    _rootController = controller;
    _rootController->SetView(_rootView);
    _window->SetRootViewController(controller);

    fitWindowToScreen();
    _window->MakeKeyAndVisible();
    _window->SetNeedsLayout();
    _window->LayoutIfNeeded();
    didTransitionToViewController(controller, nullptr);
}

void VexalAppController::fitWindowToScreen()
{
    const Rect bounds = _window->GetScreen().GetBounds();
    _window->SetBounds(bounds);
    _window->SetCenter(bounds.Center());
    _rootView->SetBounds(_window->GetBounds());
    _rootView->SetCenter(_window->GetCenter());
}

void VexalAppController::resizeView(Size points)
{
    // As a device's screen changing size: the view's layout rebuilds the surface at the next
    // frame, and the screen manager tells the engine.
    GetMainScreen().SetNativeBounds(points);
    if (!_window || !_rootView)
        return;
    fitWindowToScreen();
    _window->SetNeedsLayout();
    _window->LayoutIfNeeded();
}

void VexalAppController::orientInterface(int orientation)
{
    ShellState& state = GetShellState();
    if (state.appReady)
        ShellDo(GetShellPlatformServices().finishGraphicsCommands);
    ShellDo(GetShellPlatformInput().keyboardStartReorientation);
    const int from = (int)_curOrientation;
    interfaceWillChangeOrientationTo(orientation);
    if (ViewController* controller = createRootViewControllerForOrientation(orientation))
        transitionToViewController(controller);
    interfaceDidChangeOrientationFrom(from);
    Application::Shared().SetStatusBarOrientation(orientation);
    ShellDo(GetShellPlatformInput().keyboardFinishReorientation);
}

void VexalAppController::checkOrientationRequest()
{
    ShellScreenManager* screen = GetShellScreenManager();
    if (!screen)
        return;
    const bool pending = screen->IsOrientationRequestPending();
    const bool allowedChanged = screen->HaveAllowedOrientationsChanged();
    if (!pending && !allowedChanged)
        return;
    // A replaced auto-rotating controller may still be the root until the transition below.
    std::unique_ptr<VexalViewControllerBase> retired;
    if (allowedChanged)
    {
        const int r = ComputeViewControllerOrientation(rootViewController());
        if (screen->GetRequestedAutorotation() && _rootController == _viewControllerForOrientation[0].get() && _rootController &&
            (AutorotationMask() & OrientationMaskBit(r)))
        {
            Application::Shared().AttemptRotationToDeviceOrientation();
            return;
        }
        retired = std::move(_viewControllerForOrientation[0]);
        _viewControllerForOrientation[0].reset(createVexalViewControllerDefault());
    }
    if (screen->GetRequestedAutorotation())
    {
        if (!_viewControllerForOrientation[0])
            _viewControllerForOrientation[0].reset(createVexalViewControllerDefault());
        if (_viewControllerForOrientation[0].get() != _rootController)
            transitionToViewController(_viewControllerForOrientation[0].get());
        Application::Shared().AttemptRotationToDeviceOrientation();
    }
    else
    {
        orientInterface(ToInterfaceOrientation(screen->GetEffectiveOrientation()));
    }
    screen->AcknowledgeOrientationRequest();
    if (retired && (_rootController == retired.get() || (_window && _window->GetRootViewController() == retired.get())))
    {
        // Still shown (no transition happened): keep it as the auto-rotating one.
        _viewControllerForOrientation[0] = std::move(retired);
    }
}
