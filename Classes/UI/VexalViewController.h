#pragma once
// The game's view controllers: the base with its status-bar, home-indicator and
// gesture answers and its life-cycle notifications, the auto-rotating controller and
// the four controllers locked to one interface orientation.
#include "Host/App/Views.h"

class VexalViewControllerBase : public host::app::ViewController
{
public:
    bool ShouldAutorotate() override { return true; }
    bool PrefersStatusBarHidden() override;
    int PreferredStatusBarStyle() override;
    unsigned PreferredScreenEdgesDeferringSystemGestures() override;
    bool PrefersHomeIndicatorAutoHidden() override;
    void ViewWillTransitionToSize(host::app::Size size, host::app::TransitionCoordinator* coordinator) override;
    void ViewWillLayoutSubviews() override;
    void ViewDidLayoutSubviews() override;
    void ViewWillAppear(bool animated) override;
    void ViewDidAppear(bool animated) override;
    void ViewWillDisappear(bool animated) override;
    void ViewDidDisappear(bool animated) override;
    // The orientation a locked controller stands for; 0 for the others.
    virtual int LockedOrientation() const { return 0; }
};

class VexalDefaultViewController : public VexalViewControllerBase
{
public:
    unsigned SupportedInterfaceOrientations() override;
};

// One class for the four locked controllers: they differ only in the orientation.
class VexalLockedViewController : public VexalViewControllerBase
{
public:
    explicit VexalLockedViewController(int orientation) : m_Orientation(orientation) {}
    unsigned SupportedInterfaceOrientations() override { return host::app::OrientationMaskBit(m_Orientation); }
    void ViewWillAppear(bool animated) override;
    int LockedOrientation() const override { return m_Orientation; }

private:
    int m_Orientation;
};

class VexalPortraitOnlyViewController : public VexalLockedViewController
{
public:
    VexalPortraitOnlyViewController() : VexalLockedViewController(1) {}
};
class VexalPortraitUpsideDownOnlyViewController : public VexalLockedViewController
{
public:
    VexalPortraitUpsideDownOnlyViewController() : VexalLockedViewController(2) {}
};
class VexalLandscapeRightOnlyViewController : public VexalLockedViewController
{
public:
    VexalLandscapeRightOnlyViewController() : VexalLockedViewController(3) {}
};
class VexalLandscapeLeftOnlyViewController : public VexalLockedViewController
{
public:
    VexalLandscapeLeftOnlyViewController() : VexalLockedViewController(4) {}
};

// Bit 2 for orientation 1 ... bit 16 for 4, for each orientation the screen manager allows.
unsigned AutorotationMask();

// Forgets the cached bundle-information answers (tests).
void ResetViewControllerCaches();
