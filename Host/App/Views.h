#pragma once
// Screens, views, windows and view controllers as plain records: the geometry,
// hierarchy and appearance calls the shell relies on, without drawing anything.
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "Host/App/Geometry.h"

namespace host::app
{
// Interface orientations: 1 portrait, 2 portrait upside down, 3 landscape reached from
// portrait by a +90 degree interface rotation, 4 the other landscape.
enum InterfaceOrientation : int
{
    kOrientationUnknown = 0,
    kOrientationPortrait = 1,
    kOrientationPortraitUpsideDown = 2,
    kOrientationLandscapeLeft = 3,
    kOrientationLandscapeRight = 4,
};
inline unsigned OrientationMaskBit(int orientation) { return 1u << (orientation & 31); }
constexpr unsigned kAllOrientationsMask = 30;

class Screen
{
public:
    // Portrait size in points.
    Screen(Size nativeBounds = {375, 667}, double scale = 2, int maximumFramesPerSecond = 60)
        : m_NativeBounds(nativeBounds), m_Scale(scale), m_MaximumFramesPerSecond(maximumFramesPerSecond) {}

    // The bounds in the current interface orientation (width and height swap in landscape).
    Rect GetBounds() const;
    Size GetNativeBounds() const { return m_NativeBounds; }
    void SetNativeBounds(Size size) { m_NativeBounds = size; }
    double GetScale() const { return m_Scale; }
    void SetScale(double scale) { m_Scale = scale; }
    int GetMaximumFramesPerSecond() const { return m_MaximumFramesPerSecond; }
    void SetMaximumFramesPerSecond(int rate) { m_MaximumFramesPerSecond = rate; }

    int GetInterfaceOrientation() const { return m_InterfaceOrientation; }
    void SetInterfaceOrientation(int orientation) { m_InterfaceOrientation = orientation >= 1 && orientation <= 4 ? orientation : 1; }
    // The origin of the interface's coordinate space in the fixed (portrait) space.
    Point ConvertOriginToFixedSpace() const;

private:
    Size m_NativeBounds;
    double m_Scale;
    int m_MaximumFramesPerSecond;
    int m_InterfaceOrientation = kOrientationPortrait;
};

Screen& GetMainScreen();

class Window;
class ViewController;

class View
{
public:
    explicit View(Rect frame = {});
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    Rect GetFrame() const;
    void SetFrame(Rect frame);
    Rect GetBounds() const { return m_Bounds; }
    // A bounds size change marks the view for layout.
    void SetBounds(Rect bounds);
    Point GetCenter() const { return m_Center; }
    void SetCenter(Point center) { m_Center = center; }
    AffineTransform GetTransform() const { return m_Transform; }
    void SetTransform(const AffineTransform& transform) { m_Transform = transform; }
    double GetContentScaleFactor() const { return m_ContentScale; }
    void SetContentScaleFactor(double scale) { m_ContentScale = scale; }
    EdgeInsets GetSafeAreaInsets() const { return m_SafeAreaInsets; }
    void SetSafeAreaInsets(EdgeInsets insets);
    unsigned GetAutoresizingMask() const { return m_AutoresizingMask; }
    void SetAutoresizingMask(unsigned mask) { m_AutoresizingMask = mask; }
    bool GetAutoresizesSubviews() const { return m_AutoresizesSubviews; }
    void SetAutoresizesSubviews(bool value) { m_AutoresizesSubviews = value; }
    bool IsMultipleTouchEnabled() const { return m_MultipleTouch; }
    void SetMultipleTouchEnabled(bool value) { m_MultipleTouch = value; }
    bool IsExclusiveTouch() const { return m_ExclusiveTouch; }
    void SetExclusiveTouch(bool value) { m_ExclusiveTouch = value; }
    bool IsHidden() const { return m_Hidden; }
    void SetHidden(bool hidden) { m_Hidden = hidden; }
    // The accessibility element of direct-interaction views.
    bool AllowsDirectInteraction() const { return m_DirectInteraction; }
    void SetAllowsDirectInteraction(bool value) { m_DirectInteraction = value; }

    // The hierarchy does not own views: their creators do.
    void AddSubview(View* view);
    void RemoveFromSuperview();
    void BringSubviewToFront(View* view);
    View* GetSuperview() const { return m_Superview; }
    const std::vector<View*>& GetSubviews() const { return m_Subviews; }
    // The window this view is in, or null.
    Window* GetWindow();

    bool NeedsLayout() const { return m_NeedsLayout; }
    void SetNeedsLayout() { m_NeedsLayout = true; }
    // Lays out when marked, then the subviews.
    void LayoutIfNeeded();
    virtual void LayoutSubviews() {}
    virtual void SafeAreaInsetsDidChange() {}
    // Subviews that want to hear about the engine view's layout answer true.
    virtual bool OnVexalUpdateViewLayout() { return false; }
    virtual Window* AsWindow() { return nullptr; }

private:
    Rect m_Bounds;
    Point m_Center;
    AffineTransform m_Transform;
    double m_ContentScale = 1;
    EdgeInsets m_SafeAreaInsets;
    unsigned m_AutoresizingMask = 0;
    bool m_AutoresizesSubviews = true;
    bool m_MultipleTouch = false;
    bool m_ExclusiveTouch = false;
    bool m_Hidden = false;
    bool m_DirectInteraction = false;
    bool m_NeedsLayout = true;
    View* m_Superview = nullptr;
    std::vector<View*> m_Subviews;
};

// What a rotation hands to the view controllers: the transform from the old
// interface orientation to the new one, and completions run after it.
class TransitionCoordinator
{
public:
    explicit TransitionCoordinator(const AffineTransform& target) : m_Target(target) {}
    AffineTransform GetTargetTransform() const { return m_Target; }
    void AnimateAlongside(std::function<void()> completion) { m_Completions.push_back(std::move(completion)); }
    void Complete();

private:
    AffineTransform m_Target;
    std::vector<std::function<void()>> m_Completions;
};

class ViewController
{
public:
    ViewController() = default;
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // The controller does not own its view.
    View* GetView() const { return m_View; }
    void SetView(View* view) { m_View = view; }
    ViewController* GetPresentedViewController() const { return m_Presented; }
    void SetPresentedViewController(ViewController* controller) { m_Presented = controller; }

    virtual bool ShouldAutorotate() { return true; }
    virtual unsigned SupportedInterfaceOrientations() { return kAllOrientationsMask; }
    virtual bool PrefersStatusBarHidden() { return false; }
    virtual int PreferredStatusBarStyle() { return 0; }
    virtual unsigned PreferredScreenEdgesDeferringSystemGestures() { return 0; }
    virtual bool PrefersHomeIndicatorAutoHidden() { return false; }
    void SetNeedsUpdateOfHomeIndicatorAutoHidden() { ++m_HomeIndicatorUpdates; }
    void SetNeedsUpdateOfScreenEdgesDeferringSystemGestures() { ++m_GestureUpdates; }
    int GetHomeIndicatorUpdateCount() const { return m_HomeIndicatorUpdates; }
    int GetGestureUpdateCount() const { return m_GestureUpdates; }

    virtual void ViewWillAppear(bool) {}
    virtual void ViewDidAppear(bool) {}
    virtual void ViewWillDisappear(bool) {}
    virtual void ViewDidDisappear(bool) {}
    virtual void ViewWillLayoutSubviews() {}
    virtual void ViewDidLayoutSubviews() {}
    // The coordinator may be null when the size changes without a rotation.
    virtual void ViewWillTransitionToSize(Size, TransitionCoordinator*) {}

private:
    View* m_View = nullptr;
    ViewController* m_Presented = nullptr;
    int m_HomeIndicatorUpdates = 0;
    int m_GestureUpdates = 0;
};

class Window : public View
{
public:
    explicit Window(Rect frame = {}, Screen* screen = nullptr);
    Window* AsWindow() override { return this; }

    Screen& GetScreen() const { return *m_Screen; }
    ViewController* GetRootViewController() const { return m_Root; }
    // While the window is visible the controllers hear their appearance calls.
    void SetRootViewController(ViewController* controller);
    void MakeKeyAndVisible();
    bool IsKeyWindow() const { return m_Key; }
    bool IsVisible() const { return !IsHidden() && m_Shown; }
    void SetWindowHidden(bool hidden);
    // Gesture recognisers attached by the host (none by default).
    struct GestureRecognizer
    {
        bool delaysTouchesBegan = true;
    };
    std::vector<GestureRecognizer>& GetGestureRecognizers() { return m_Recognizers; }
    void LayoutSubviews() override;

private:
    Screen* m_Screen;
    ViewController* m_Root = nullptr;
    bool m_Key = false;
    bool m_Shown = false;
    std::vector<GestureRecognizer> m_Recognizers;
};

// The platform's view-animation switch.
void SetAnimationsEnabled(bool enabled);
bool AreAnimationsEnabled();
} // namespace host::app
