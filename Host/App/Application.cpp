#include "Host/App/Application.h"
#include "Host/App/LifeCycleNotifications.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace host::app
{
const char* const kLaunchOptionsLocalNotificationKey = "UIApplicationLaunchOptionsLocalNotificationKey";
const char* const kApplicationDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
const char* const kApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
const char* const kApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
const char* const kApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
const char* const kApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
const char* const kApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";

namespace
{
// Listeners hear a life-cycle step after the delegate, as the platform posts it.
void PostLifeCycle(const char* name, const Application& application) { GetDefaultNotificationCenter().Post(name, &application); }
} // namespace

Application& Application::Shared()
{
    static Application application;
    return application;
}

void Application::Launch(ApplicationDelegate& delegate, const LaunchOptions* options)
{
    m_Delegate = &delegate;
    m_State = ApplicationState::kInactive;
    delegate.WillFinishLaunching(*this, options);
    delegate.DidFinishLaunching(*this, options);
    PostLifeCycle(kApplicationDidFinishLaunchingNotification, *this);
    BecomeActive();
}

int Application::Main(ApplicationDelegate& delegate, const LaunchOptions* options)
{
    RunLoop& loop = GetMainRunLoop();
    loop.SetTurnObserver([this] {
        const bool limitSpent = m_FrameLimit != 0 && m_FramesRun >= m_FrameLimit;
        if ((limitSpent || m_TerminationRequested) && m_State != ApplicationState::kNotRunning)
            Terminate();
    });
    Launch(delegate, options);
    if (m_State != ApplicationState::kNotRunning)
        loop.Run();
    loop.SetTurnObserver(nullptr);
    return 0;
}

void Application::ResignActive()
{
    if (m_State != ApplicationState::kActive)
        return;
    m_State = ApplicationState::kInactive;
    m_Delegate->WillResignActive(*this);
    PostLifeCycle(kApplicationWillResignActiveNotification, *this);
}

void Application::BecomeActive()
{
    if (!m_Delegate || m_State == ApplicationState::kActive || m_State == ApplicationState::kNotRunning)
        return;
    if (m_State == ApplicationState::kBackground)
        EnterForeground();
    m_State = ApplicationState::kActive;
    m_Delegate->DidBecomeActive(*this);
    PostLifeCycle(kApplicationDidBecomeActiveNotification, *this);
}

void Application::EnterBackground()
{
    if (!m_Delegate || m_State == ApplicationState::kBackground || m_State == ApplicationState::kNotRunning)
        return;
    ResignActive();
    m_State = ApplicationState::kBackground;
    m_Delegate->DidEnterBackground(*this);
    PostLifeCycle(kApplicationDidEnterBackgroundNotification, *this);
}

void Application::EnterForeground()
{
    if (m_State != ApplicationState::kBackground)
        return;
    m_State = ApplicationState::kInactive;
    m_Delegate->WillEnterForeground(*this);
    PostLifeCycle(kApplicationWillEnterForegroundNotification, *this);
}

void Application::ReceiveMemoryWarning()
{
    if (m_Delegate)
        m_Delegate->DidReceiveMemoryWarning(*this);
}

void Application::Terminate()
{
    if (!m_Delegate || m_State == ApplicationState::kNotRunning)
        return;
    m_State = ApplicationState::kNotRunning;
    m_Delegate->WillTerminate(*this);
    PostLifeCycle(kApplicationWillTerminateNotification, *this);
    GetMainRunLoop().Stop();
}

void Application::SetStatusBarOrientation(int orientation)
{
    if (orientation == m_StatusBarOrientation)
        return;
    if (m_Delegate)
        m_Delegate->WillChangeStatusBarOrientation(*this, orientation, 0);
    m_StatusBarOrientation = orientation;
}

void Application::SetDeviceOrientation(int orientation)
{
    if (orientation < 1 || orientation > 4)
        return;
    m_DeviceOrientation = orientation;
    AttemptRotationToDeviceOrientation();
}

void Application::AttemptRotationToDeviceOrientation()
{
    Window* window = m_KeyWindow;
    ViewController* root = window ? window->GetRootViewController() : nullptr;
    if (!root || !root->ShouldAutorotate())
        return;
    unsigned allowed = root->SupportedInterfaceOrientations();
    if (m_Delegate)
        allowed &= m_Delegate->SupportedInterfaceOrientationsForWindow(*this, window);
    if (!(allowed & OrientationMaskBit(m_DeviceOrientation)))
        return;
    RotateInterfaceTo(m_DeviceOrientation);
}

namespace
{
double AngleOf(int orientation)
{
    switch (orientation)
    {
        case kOrientationPortraitUpsideDown: return M_PI;
        case kOrientationLandscapeLeft: return M_PI / 2;
        case kOrientationLandscapeRight: return -M_PI / 2;
        default: return 0;
    }
}
} // namespace

void Application::RotateInterfaceTo(int orientation)
{
    Screen& screen = m_KeyWindow->GetScreen();
    const int from = screen.GetInterfaceOrientation();
    if (from == orientation)
        return;
    // The transform that takes the old interface to the new one, as the rotation's coordinator gives it.
    const AffineTransform target = AffineTransform::Rotation(AngleOf(orientation) - AngleOf(from));
    TransitionCoordinator coordinator(target);
    Screen turned = screen;
    turned.SetInterfaceOrientation(orientation);
    const Size size = turned.GetBounds().size;
    // The controllers hear of the rotation before it happens.
    if (ViewController* root = m_KeyWindow->GetRootViewController())
        root->ViewWillTransitionToSize(size, &coordinator);
    screen.SetInterfaceOrientation(orientation);
    m_KeyWindow->SetBounds({{0, 0}, size});
    m_KeyWindow->SetCenter({size.width / 2, size.height / 2});
    m_KeyWindow->SetNeedsLayout();
    m_KeyWindow->LayoutIfNeeded();
    m_StatusBarOrientation = orientation;
    coordinator.Complete();
}

void Application::ExitProcess(int code)
{
    if (m_ExitHook)
    {
        m_ExitHook(code);
        return;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code);
}

void Application::Reset()
{
    m_Delegate = nullptr;
    m_State = ApplicationState::kNotRunning;
    m_FrameLimit = 0;
    m_FramesRun = 0;
    m_TerminationRequested = false;
    m_IgnoringInteraction = false;
    m_StatusBarOrientation = kOrientationPortrait;
    m_DeviceOrientation = kOrientationPortrait;
    m_OrientationNotifications = false;
    m_Idiom = 0;
    m_KeyWindow = nullptr;
    m_ExitHook = nullptr;
    GetMainScreen() = Screen();
}

namespace
{
std::string gPasteboard;
} // namespace

std::string GetPasteboardString() { return gPasteboard; }
void SetPasteboardString(const std::string& text) { gPasteboard = text; }
Slot<InputScriptPlayer> gInputScriptPlayer("InputScriptPlayer");
} // namespace host::app
