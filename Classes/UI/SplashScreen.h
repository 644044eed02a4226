#pragma once
// The shell's launch picture shown until the engine has started: the launch
// storyboard's controller, or a splash view with the launch nib or the best launch
// image for the device, and an optional activity indicator over it.
#include <memory>
#include <string>
#include <vector>
#include "Classes/UI/VexalViewController.h"

struct OrientationMask
{
    bool portrait = false;
    bool portraitUpsideDown = false;
    bool landscapeLeft = false;
    bool landscapeRight = false;
};

class SplashScreen : public host::app::View
{
public:
    using View::View;
    ~SplashScreen() override;
    void updateOrientation(int orientation, const OrientationMask* mask);
    void LayoutSubviews() override;
    void FreeSubviews();
    static SplashScreen* Instance();
    // The launch image shown (name), or empty.
    const std::string& imageName() const { return m_ImageName; }
    bool hasXibView() const { return m_XibView != nullptr; }

private:
    std::unique_ptr<host::app::View> m_ImageView;
    std::unique_ptr<host::app::View> m_XibView;
    std::string m_ImageName;
};

class SplashScreenController : public VexalViewControllerBase
{
public:
    void create(host::app::Window* window);
    bool ShouldAutorotate() override { return true; }
    unsigned SupportedInterfaceOrientations() override;
    void ViewWillTransitionToSize(host::app::Size size, host::app::TransitionCoordinator* coordinator) override;
    static host::app::ViewController* Instance();
    const OrientationMask& supportedOrientations() const { return _supportedOrientations; }

private:
    OrientationMask _supportedOrientations;
};

class ActivityIndicator : public host::app::View
{
public:
    explicit ActivityIndicator(int style) : m_Style(style) {}
    void show(host::app::View* parent);
    void LayoutSubviews() override;
    void stopAnimating() { m_Animating = false; }
    bool isAnimating() const { return m_Animating; }
    int style() const { return m_Style; }

private:
    host::app::View* _parent = nullptr;
    int m_Style;
    bool m_Animating = false;
};

void ShowSplashScreen(host::app::Window* window);
void HideSplashScreen();
void ShowActivityIndicator(host::app::View* view, int style);
void HideActivityIndicator();
ActivityIndicator* GetActivityIndicator();
bool IsSplashAutorotating();
// Drops the splash state without touching its window (tests).
void ResetSplashScreenForTests();
int GetSplashLockedOrientation();

// The candidate launch-image names in the order they are tried.
std::vector<std::string> LaunchImageCandidates(int idiom, const OrientationMask& mask, host::app::Size screenPoints, int orientation, double scale);
