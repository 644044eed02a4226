#include "Classes/UI/SplashScreen.h"
#include <cstdio>
#include "Classes/ShellState.h"
#include "Classes/ShellEngine.h"
#include "Classes/UI/OrientationSupport.h"
#include "Classes/Vexal/DisplayManager.h"
#include "Host/App/Application.h"
#include "Host/App/Bundle.h"

using namespace host::app;

namespace
{
std::unique_ptr<SplashScreen> gSplash;
std::unique_ptr<ViewController> gSplashController;
std::unique_ptr<ActivityIndicator> gIndicator;
Window* gSplashWindow = nullptr;
bool gAutorotate = false;
bool gLaunchNib = false;
int gLockedOrientation = 1;

bool HasResource(const char* name, const char* type)
{
    return !GetMainBundle().PathForResource(name, type).empty();
}

bool Matches(Size s, double v)
{
    return s.width == v || s.height == v;
}
} // namespace

std::vector<std::string> LaunchImageCandidates(int idiom, const OrientationMask& mask, Size screen, int orientation, double scale)
{
    const bool anyPortrait = mask.portrait || mask.portraitUpsideDown;
    const bool anyLandscape = mask.landscapeLeft || mask.landscapeRight;
    const char* o = "-Portrait";
    if ((orientation == 1 || orientation == 2) && anyPortrait)
        o = "-Portrait";
    else if (((orientation == 3 || orientation == 4) && anyLandscape) || !anyPortrait)
        o = "-Landscape";
    std::vector<std::string> names;
    char buffer[128];
    if (idiom != 0)
    {
        std::snprintf(buffer, sizeof(buffer), "LaunchImage%s%s%s~ipad", "-700", o, scale > 1 ? "@2x" : "");
        names.push_back(buffer);
        names.push_back("LaunchImage");
        return names;
    }
    if (Matches(screen, 568))
    {
        names.push_back("LaunchImage-700-568h@2x");
        names.push_back("LaunchImage~568h");
    }
    else if (Matches(screen, 667))
    {
        if (scale < 2)
            names.push_back("LaunchImage-800-667h");
        names.push_back("LaunchImage-800-667h@2x");
        names.push_back("LaunchImage~667h");
    }
    else if (Matches(screen, 736))
    {
        if (scale < 3)
        {
            std::snprintf(buffer, sizeof(buffer), "LaunchImage-800%s-736h", o);
            names.push_back(buffer);
        }
        std::snprintf(buffer, sizeof(buffer), "LaunchImage-800%s-736h@3x", o);
        names.push_back(buffer);
        names.push_back("LaunchImage~736h");
    }
    else if (Matches(screen, 812))
    {
        if (scale < 3)
        {
            std::snprintf(buffer, sizeof(buffer), "LaunchImage-1100%s-2436h", o);
            names.push_back(buffer);
        }
        std::snprintf(buffer, sizeof(buffer), "LaunchImage-1100%s-2436h@3x", o);
        names.push_back(buffer);
    }
    if (scale > 1)
        names.push_back("LaunchImage@2x");
    names.push_back("LaunchImage");
    return names;
}

SplashScreen::~SplashScreen() = default;

SplashScreen* SplashScreen::Instance() { return gSplash.get(); }

void SplashScreen::updateOrientation(int orientation, const OrientationMask* mask)
{
    const double scale = GetMainScreen().GetScale();
    const double contentScale = ContentScaleForScreen(GetMainScreen());
    if (ShellScreenManager* screen = GetShellScreenManager())
        screen->UpdateScreenSizeAndOrientation((unsigned)(GetBounds().size.width * contentScale), (unsigned)(GetBounds().size.height * contentScale), orientation);
    if (HasResource("LaunchScreen", "storyboardc"))
        return;
    const int idiom = Application::Shared().GetUserInterfaceIdiom();
    const char* nib = idiom == 1 ? "LaunchScreen-iPad" : idiom == 0 ? "LaunchScreen-iPhone"
                                                                    : nullptr;
    if (nib && HasResource(nib, "nib") && gLaunchNib)
    {
        if (!m_XibView)
        {
            m_XibView = std::make_unique<View>(GetBounds());
            AddSubview(m_XibView.get());
        }
        return;
    }
    // Images are files "<name>.png" in the bundle: the named lookup and the resource are one here.
    for (const std::string& name : LaunchImageCandidates(idiom, *mask, GetMainScreen().GetBounds().size, orientation, scale))
    {
        if (!HasResource(name.c_str(), "png"))
            continue;
        m_ImageName = name;
        if (!m_ImageView)
        {
            m_ImageView = std::make_unique<View>(GetBounds());
            AddSubview(m_ImageView.get());
        }
        break;
    }
}

void SplashScreen::LayoutSubviews()
{
    View* target = m_XibView ? m_XibView.get() : m_ImageView.get();
    if (target)
        target->SetFrame(GetBounds());
}

void SplashScreen::FreeSubviews()
{
    m_ImageView.reset();
    m_XibView.reset();
}

ViewController* SplashScreenController::Instance() { return gSplashController.get(); }

unsigned SplashScreenController::SupportedInterfaceOrientations()
{
    return (_supportedOrientations.portrait ? 2u : 0u) | (_supportedOrientations.portraitUpsideDown ? 4u : 0u) |
           (_supportedOrientations.landscapeLeft ? 8u : 0u) | (_supportedOrientations.landscapeRight ? 16u : 0u);
}

void SplashScreenController::create(Window* window)
{
    const std::vector<std::string> entries = GetMainBundle().GetInfoStringArray("UISupportedInterfaceOrientations").value_or(std::vector<std::string>{});
    auto has = [&](const char* name) {
        for (const std::string& e : entries)
            if (e == name)
                return true;
        return false;
    };
    _supportedOrientations.portrait = has("UIInterfaceOrientationPortrait");
    _supportedOrientations.portraitUpsideDown = has("UIInterfaceOrientationPortraitUpsideDown");
    _supportedOrientations.landscapeLeft = has("UIInterfaceOrientationLandscapeRight");
    _supportedOrientations.landscapeRight = has("UIInterfaceOrientationLandscapeLeft");

    const int idiom = Application::Shared().GetUserInterfaceIdiom();
    const Size size = GetMainScreen().GetBounds().size;
    gAutorotate = Matches(size, 736) || idiom != 0 ? true : IsOSAtLeast110();

    gLaunchNib = false;
    gLockedOrientation = 1;
    const std::string storyboard = GetMainBundle().GetInfoString("UILaunchStoryboardName").value_or("");
    if (storyboard == (idiom == 0 ? "LaunchScreen-iPhone" : "LaunchScreen-iPad"))
    {
        gLaunchNib = true;
        gLockedOrientation = !_supportedOrientations.portrait && !_supportedOrientations.portraitUpsideDown ? 3 : 1;
    }

    gSplash = std::make_unique<SplashScreen>(GetMainScreen().GetBounds());
    gSplash->SetContentScaleFactor(GetMainScreen().GetScale());
    if (gAutorotate)
    {
        gSplash->SetAutoresizingMask(18);
        gSplash->SetAutoresizesSubviews(true);
    }
    else if (_supportedOrientations.portrait || _supportedOrientations.portraitUpsideDown)
    {
        _supportedOrientations.landscapeLeft = _supportedOrientations.landscapeRight = false;
    }
    if (!gAutorotate && gLaunchNib && _supportedOrientations.landscapeRight)
    {
        if (_supportedOrientations.landscapeLeft)
            _supportedOrientations.landscapeRight = false;
        else
            gLockedOrientation = 4;
    }

    SetView(gSplash.get());
    window->SetRootViewController(this);
    window->AddSubview(gSplash.get());
    window->BringSubviewToFront(gSplash.get());

    const int o = ViewControllerOrientation(this);
    gSplash->updateOrientation(o, &_supportedOrientations);
    int e = gAutorotate ? o : gLockedOrientation;
    if (idiom == 0 && gAutorotate && (Matches(size, 568) || Matches(size, 667)) && !gLaunchNib)
        e = 1;
    OrientView(this, gSplash.get(), e);
}

void SplashScreenController::ViewWillTransitionToSize(Size size, TransitionCoordinator* coordinator)
{
    const int o = ViewControllerOrientation(this);
    const int n = OrientationAfterTransform(o, coordinator ? coordinator->GetTargetTransform() : AffineTransform{0, 0, 0, 0, 0, 0});
    if (gAutorotate && gSplash)
        gSplash->updateOrientation(n, &_supportedOrientations);
    if (!gAutorotate && coordinator)
        coordinator->AnimateAlongside([this] {
            if (gSplash)
                OrientView(this, gSplash.get(), gLockedOrientation);
        });
    VexalViewControllerBase::ViewWillTransitionToSize(size, coordinator);
}

void ShowSplashScreen(Window* window)
{
    gSplashWindow = window;
    if (HasResource("LaunchScreen", "storyboardc"))
    {
        // The storyboard's initial controller: an empty controller with a plain view here.
        auto controller = std::make_unique<VexalViewControllerBase>();
        window->SetRootViewController(controller.get());
        gSplashController = std::move(controller);
    }
    else
    {
        auto controller = std::make_unique<SplashScreenController>();
        SplashScreenController* raw = controller.get();
        gSplashController = std::move(controller);
        raw->create(window);
    }
    window->MakeKeyAndVisible();
}

void HideSplashScreen()
{
    if (gSplash)
    {
        gSplash->RemoveFromSuperview();
        gSplash->FreeSubviews();
    }
    // The window must not keep the controller about to go.
    if (gSplashWindow && gSplashController && gSplashWindow->GetRootViewController() == gSplashController.get())
        gSplashWindow->SetRootViewController(nullptr);
    gSplashWindow = nullptr;
    gSplash.reset();
    gSplashController.reset();
}

void ActivityIndicator::show(View* parent)
{
    _parent = parent;
    parent->AddSubview(this);
    m_Animating = true;
}

void ActivityIndicator::LayoutSubviews()
{
    if (_parent)
        SetCenter({_parent->GetBounds().size.width / 2, _parent->GetBounds().size.height / 2});
}

void ShowActivityIndicator(View* view, int style)
{
    if (style < 0 || gIndicator || !view)
        return;
    gIndicator = std::make_unique<ActivityIndicator>(style);
    gIndicator->SetContentScaleFactor(GetMainScreen().GetScale());
    gIndicator->show(view);
}

void HideActivityIndicator()
{
    if (!gIndicator)
        return;
    gIndicator->stopAnimating();
    gIndicator->RemoveFromSuperview();
    gIndicator.reset();
}

ActivityIndicator* GetActivityIndicator() { return gIndicator.get(); }
bool IsSplashAutorotating() { return gAutorotate; }
int GetSplashLockedOrientation() { return gLockedOrientation; }

void ResetSplashScreenForTests()
{
    gSplashWindow = nullptr;
    if (gSplash)
        gSplash->RemoveFromSuperview();
    gSplash.reset();
    gSplashController.reset();
    if (gIndicator)
        gIndicator->RemoveFromSuperview();
    gIndicator.reset();
}
