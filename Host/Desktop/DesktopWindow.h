#pragma once
// The player's window on the desktop: opened for the view's size, its EGL display made the GL
// host's before the first context, its events handled on the main thread while the run loop
// waits for the next frame. The window's own events (focus, size, close, full screen, quit)
// are handled here; the rest go to the live input.
#include <SDL2/SDL.h>
#include <functional>
#include <memory>
#include <string>
#include "Host/Desktop/LiveInput.h"

namespace host::desktop
{
class DesktopWindow
{
public:
    enum class Failure
    {
        kNone,
        kNoDisplay, // no desktop to open a window on
        kOther,
    };
    // Opens "Brellix" sized the view's points times `scale`; `scale` 0 lets the desktop decide
    // (2 where the window fits on it at 2, else 1). Null with the reason otherwise.
    static std::unique_ptr<DesktopWindow> Open(double pointsWidth, double pointsHeight, double scale, Failure* failure,
                                               std::string* error);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    double GetScale() const { return m_Scale; }
    const ViewPlacement& GetPlacement() const { return m_Placement; }
    LiveInput& GetLiveInput() { return m_LiveInput; }
    // Whether the window fills the desktop, and the request that it does or no longer does (F11
    // toggles it too); the new size arrives as a resize.
    bool IsFullScreen() const;
    void SetFullScreen(bool on);
    // Hears the view's new size in points once the window's size changed, at the start of the
    // next run-loop turn.
    void SetViewResizer(std::function<void(double width, double height)> resizer) { m_Resizer = std::move(resizer); }

    // Handles events until the monotonic clock (SteadySeconds) reads `deadline`, and those
    // already queued when it has passed.
    void PumpUntil(double deadline);

private:
    DesktopWindow() = default;
    void Handle(const SDL_Event& event);
    void Place(int windowWidth, int windowHeight);

    SDL_Window* m_Window = nullptr;
    unsigned long m_XWindow = 0; // EGL's X11 platform takes a pointer to the window's id
    void* m_WaylandWindow = nullptr;
    double m_Scale = 1;
    int m_ViewPixelsWide = 0, m_ViewPixelsHigh = 0; // at opening: the aspect every size keeps
    ViewPlacement m_Placement;
    LiveInput m_LiveInput;
    std::function<void(double, double)> m_Resizer;
};
} // namespace host::desktop
