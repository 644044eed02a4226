#include "Classes/UI/VexalViewController.h"
#include <optional>
#include "Classes/ShellAssert.h"
#include "Classes/ShellEngine.h"
#include "Classes/ShellPlatform.h"
#include "Classes/UI/OrientationSupport.h"
#include "Classes/VexalAppController.h"
#include "Host/App/Bundle.h"
#include "PlatformDependent/iPhonePlayer/PlatformQueries.h"

using namespace host::app;

namespace
{
std::optional<bool> gStatusBarHidden;
std::optional<int> gStatusBarStyle;
} // namespace

void ResetViewControllerCaches()
{
    gStatusBarHidden.reset();
    gStatusBarStyle.reset();
}

bool VexalViewControllerBase::PrefersStatusBarHidden()
{
    if (!gStatusBarHidden)
        gStatusBarHidden = GetMainBundle().GetInfoBool("UIStatusBarHidden").value_or(true);
    return *gStatusBarHidden;
}

int VexalViewControllerBase::PreferredStatusBarStyle()
{
    if (!gStatusBarStyle)
        gStatusBarStyle = GetMainBundle().GetInfoString("UIStatusBarStyle").value_or("") == "UIStatusBarStyleLightContent" ? 1 : 0;
    return *gStatusBarStyle;
}

unsigned VexalViewControllerBase::PreferredScreenEdgesDeferringSystemGestures()
{
    return (DeferSystemGesturesTopEdge() ? 1u : 0u) | (DeferSystemGesturesLeftEdge() ? 2u : 0u) | (DeferSystemGesturesBottomEdge() ? 4u : 0u) |
           (DeferSystemGesturesRightEdge() ? 8u : 0u);
}

bool VexalViewControllerBase::PrefersHomeIndicatorAutoHidden()
{
    return GetHomeIndicatorAutoHidden();
}

void VexalViewControllerBase::ViewWillTransitionToSize(Size, TransitionCoordinator* coordinator)
{
    const int r = ViewControllerOrientation(this);
    const AffineTransform t = coordinator ? coordinator->GetTargetTransform() : AffineTransform{0, 0, 0, 0, 0, 0};
    const int n = OrientationAfterTransform(r, t);
    if (SupportedInterfaceOrientations() & OrientationMaskBit(ToInterfaceOrientation(n)))
    {
        SetAnimationsEnabled(GetUseOSAutorotation());
        ShellDo(GetShellPlatformInput().keyboardStartReorientation);
        VexalAppController* app = GetAppController();
        if (app)
            app->interfaceWillChangeOrientationTo(ToInterfaceOrientation(n));
        auto completion = [this, r] {
            if (GetView())
                GetView()->SetNeedsLayout();
            if (VexalAppController* controller = GetAppController())
                controller->interfaceDidChangeOrientationFrom(ToInterfaceOrientation(r));
            ShellDo(GetShellPlatformInput().keyboardFinishReorientation);
            SetAnimationsEnabled(true);
        };
        if (coordinator)
            coordinator->AnimateAlongside(completion);
        else
            completion();
    }
}

void VexalViewControllerBase::ViewWillLayoutSubviews() { PostViewControllerNotification("kVexalViewWillLayoutSubviews"); }
void VexalViewControllerBase::ViewDidLayoutSubviews() { PostViewControllerNotification("kVexalViewDidLayoutSubviews"); }
void VexalViewControllerBase::ViewWillAppear(bool) { PostViewControllerNotification("kVexalViewWillAppear"); }
void VexalViewControllerBase::ViewDidAppear(bool) { PostViewControllerNotification("kVexalViewDidAppear"); }
void VexalViewControllerBase::ViewWillDisappear(bool) { PostViewControllerNotification("kVexalViewWillDisappear"); }
void VexalViewControllerBase::ViewDidDisappear(bool) { PostViewControllerNotification("kVexalViewDidDisappear"); }

unsigned AutorotationMask()
{
    ShellScreenManager* screen = GetShellScreenManager();
    unsigned mask = 0;
    for (int o = 1; o <= 4; ++o)
        if (screen && screen->IsAutorotationAllowedFor(o))
            mask |= OrientationMaskBit(o);
    return mask;
}

unsigned VexalDefaultViewController::SupportedInterfaceOrientations()
{
    ShellScreenManager* screen = GetShellScreenManager();
    if (!screen || !screen->GetRequestedAutorotation())
        ShellAssertionFailure("VexalViewControllerBase+iOS", 111, "VexalDefaultViewController should be used only if vexal is set to autorotate");
    return AutorotationMask();
}

void VexalLockedViewController::ViewWillAppear(bool animated)
{
    if (VexalAppController* app = GetAppController())
        app->updateAppOrientation(m_Orientation);
    VexalViewControllerBase::ViewWillAppear(animated);
}
