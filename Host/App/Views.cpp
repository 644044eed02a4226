#include "Host/App/Views.h"
#include <algorithm>

namespace host::app
{
Rect Screen::GetBounds() const
{
    const bool landscape = m_InterfaceOrientation == kOrientationLandscapeLeft || m_InterfaceOrientation == kOrientationLandscapeRight;
    return landscape ? Rect{{0, 0}, {m_NativeBounds.height, m_NativeBounds.width}} : Rect{{0, 0}, m_NativeBounds};
}

Point Screen::ConvertOriginToFixedSpace() const
{
    const double w = m_NativeBounds.width, h = m_NativeBounds.height;
    switch (m_InterfaceOrientation)
    {
        case kOrientationPortraitUpsideDown: return {w, h};
        case kOrientationLandscapeLeft: return {w, 0};
        case kOrientationLandscapeRight: return {0, h};
        default: return {0, 0};
    }
}

Screen& GetMainScreen()
{
    static Screen screen;
    return screen;
}

View::View(Rect frame)
{
    SetFrame(frame);
}

View::~View()
{
    RemoveFromSuperview();
    for (View* child : m_Subviews)
        child->m_Superview = nullptr;
}

Rect View::GetFrame() const
{
    return {{m_Center.x - m_Bounds.size.width / 2, m_Center.y - m_Bounds.size.height / 2}, m_Bounds.size};
}

void View::SetFrame(Rect frame)
{
    SetBounds({m_Bounds.origin, frame.size});
    m_Center = frame.Center();
}

void View::SetBounds(Rect bounds)
{
    if (bounds.size != m_Bounds.size)
        m_NeedsLayout = true;
    m_Bounds = bounds;
}

void View::SetSafeAreaInsets(EdgeInsets insets)
{
    if (insets == m_SafeAreaInsets)
        return;
    m_SafeAreaInsets = insets;
    SafeAreaInsetsDidChange();
}

void View::AddSubview(View* view)
{
    if (!view || view == this)
        return;
    view->RemoveFromSuperview();
    view->m_Superview = this;
    m_Subviews.push_back(view);
}

void View::RemoveFromSuperview()
{
    if (!m_Superview)
        return;
    auto& siblings = m_Superview->m_Subviews;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    m_Superview = nullptr;
}

void View::BringSubviewToFront(View* view)
{
    auto it = std::find(m_Subviews.begin(), m_Subviews.end(), view);
    if (it == m_Subviews.end())
        return;
    m_Subviews.erase(it);
    m_Subviews.push_back(view);
}

Window* View::GetWindow()
{
    for (View* v = this; v; v = v->m_Superview)
        if (Window* w = v->AsWindow())
            return w;
    return nullptr;
}

void View::LayoutIfNeeded()
{
    if (m_NeedsLayout)
    {
        m_NeedsLayout = false;
        LayoutSubviews();
    }
    std::vector<View*> children = m_Subviews;
    for (View* child : children)
        child->LayoutIfNeeded();
}

void TransitionCoordinator::Complete()
{
    std::vector<std::function<void()>> completions;
    completions.swap(m_Completions);
    for (auto& completion : completions)
        completion();
}

ViewController::~ViewController() = default;

Window::Window(Rect frame, Screen* screen) : View(frame), m_Screen(screen ? screen : &GetMainScreen()) {}

void Window::SetRootViewController(ViewController* controller)
{
    if (controller == m_Root)
        return;
    ViewController* old = m_Root;
    const bool visible = IsVisible();
    if (visible && old)
        old->ViewWillDisappear(false);
    if (visible && controller)
        controller->ViewWillAppear(false);
    if (old && old->GetView() && old->GetView()->GetSuperview() == this)
        old->GetView()->RemoveFromSuperview();
    m_Root = controller;
    if (controller && controller->GetView())
        AddSubview(controller->GetView());
    if (visible && controller)
        controller->ViewDidAppear(false);
    if (visible && old)
        old->ViewDidDisappear(false);
}

void Window::MakeKeyAndVisible()
{
    m_Key = true;
    SetWindowHidden(false);
}

void Window::SetWindowHidden(bool hidden)
{
    const bool wasVisible = IsVisible();
    SetHidden(hidden);
    if (!hidden)
        m_Shown = true;
    const bool visible = IsVisible();
    if (visible == wasVisible || !m_Root)
        return;
    if (visible)
    {
        m_Root->ViewWillAppear(false);
        m_Root->ViewDidAppear(false);
    }
    else
    {
        m_Root->ViewWillDisappear(false);
        m_Root->ViewDidDisappear(false);
    }
}

void Window::LayoutSubviews()
{
    if (!m_Root)
        return;
    m_Root->ViewWillLayoutSubviews();
    if (View* view = m_Root->GetView())
    {
        // The root view fills the window.
        view->SetBounds({{0, 0}, GetBounds().size});
        view->SetCenter(GetBounds().Center());
    }
    m_Root->ViewDidLayoutSubviews();
}

namespace
{
bool gAnimationsEnabled = true;
}
void SetAnimationsEnabled(bool enabled) { gAnimationsEnabled = enabled; }
bool AreAnimationsEnabled() { return gAnimationsEnabled; }
} // namespace host::app
