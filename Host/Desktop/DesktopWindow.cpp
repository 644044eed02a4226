#include "Host/Desktop/DesktopWindow.h"
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <wayland-egl.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include "Host/App/Application.h"
#include "Host/App/RunLoop.h"
#include "Host/Desktop/DesktopLibraries.h"
#include "Host/Desktop/PacedClock.h"
#include "Host/GL/GLContext.h"

namespace host::desktop
{
namespace
{
constexpr uint32_t kEGLPlatformX11 = 0x31D5;     // EGL_PLATFORM_X11_KHR
constexpr uint32_t kEGLPlatformWayland = 0x31D8; // EGL_PLATFORM_WAYLAND_KHR

double ChooseScale(double pointsWidth, double pointsHeight)
{
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
        return 1;
    return pointsWidth * 2 <= usable.w && pointsHeight * 2 <= usable.h ? 2 : 1;
}
} // namespace

std::unique_ptr<DesktopWindow> DesktopWindow::Open(double pointsWidth, double pointsHeight, double scale, Failure* failure,
                                                   std::string* error)
{
    auto fail = [failure, error](Failure why, std::string message) {
        *failure = why;
        *error = std::move(message);
        return nullptr;
    };
    *failure = Failure::kNone;
    // SDL would also settle for a console's or an off-screen driver: only a desktop's will do.
    const bool x11 = std::getenv("DISPLAY") != nullptr, wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
    if (!x11 && !wayland)
        return fail(Failure::kNoDisplay, "neither DISPLAY nor WAYLAND_DISPLAY is set");
    std::string missing;
    if (!sdl::Library().Load(&missing))
        return fail(Failure::kOther, missing);
    // Only the desktops the environment names are tried, so a failed one prints nothing of its own.
    if (!std::getenv("SDL_VIDEODRIVER"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 && wayland ? "x11,wayland" : x11 ? "x11"
                                                                               : "wayland");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return fail(Failure::kNoDisplay, SDL_GetError());
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0))
    {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return fail(Failure::kNoDisplay, std::string("no desktop video driver, only ") + (driver ? driver : "none"));
    }
    std::unique_ptr<DesktopWindow> window(new DesktopWindow());
    window->m_Scale = scale > 0 ? scale : ChooseScale(pointsWidth, pointsHeight);
    window->m_ViewPixelsWide = static_cast<int>(std::lround(pointsWidth * window->m_Scale));
    window->m_ViewPixelsHigh = static_cast<int>(std::lround(pointsHeight * window->m_Scale));
    // No GL flag: the engine's contexts draw, on the window's EGL display, and a present
    // copies the frame onto the window.
    window->m_Window = SDL_CreateWindow("Brellix", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, window->m_ViewPixelsWide,
                                        window->m_ViewPixelsHigh, SDL_WINDOW_RESIZABLE);
    if (!window->m_Window)
        return fail(Failure::kOther, std::string("cannot open the window: ") + SDL_GetError());

    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window->m_Window, &info))
        return fail(Failure::kOther, std::string("cannot reach the window's system: ") + SDL_GetError());
    host::gl::PresentWindow present;
    if (info.subsystem == SDL_SYSWM_X11)
    {
        window->m_XWindow = info.info.x11.window;
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) && attributes.visual)
            present.nativeVisual = static_cast<int32_t>(XVisualIDFromVisual(attributes.visual));
        // EGL opens a connection of its own to the same server: the render thread's swaps
        // then never share Xlib's connection with the main thread's event handling.
        present.platform = kEGLPlatformX11;
        present.nativeWindow = &window->m_XWindow;
    }
    else if (info.subsystem == SDL_SYSWM_WAYLAND)
    {
        wl_egl_window* surface = wl_egl_window_create(info.info.wl.surface, window->m_ViewPixelsWide, window->m_ViewPixelsHigh);
        if (!surface)
            return fail(Failure::kOther, "cannot make the window's EGL surface on Wayland");
        window->m_WaylandWindow = surface;
        present.platform = kEGLPlatformWayland;
        present.nativeDisplay = info.info.wl.display;
        present.nativeWindow = surface;
    }
    else
        return fail(Failure::kOther, "the desktop is neither X11 nor Wayland");
    std::string why;
    if (!host::gl::UsePresentWindow(present, &why))
        return fail(Failure::kOther, why);
    window->Place(window->m_ViewPixelsWide, window->m_ViewPixelsHigh);
    return window;
}

DesktopWindow::~DesktopWindow()
{
    if (m_WaylandWindow)
        wl_egl_window_destroy(static_cast<wl_egl_window*>(m_WaylandWindow));
    if (m_Window)
        SDL_DestroyWindow(m_Window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void DesktopWindow::Place(int windowWidth, int windowHeight)
{
    const host::gl::Placement fit = host::gl::FitKeepingAspect(m_ViewPixelsWide, m_ViewPixelsHigh, windowWidth, windowHeight);
    if (fit.width <= 0 || fit.height <= 0)
        return;
    if (m_WaylandWindow)
        wl_egl_window_resize(static_cast<wl_egl_window*>(m_WaylandWindow), windowWidth, windowHeight, 0, 0);
    m_Placement = {fit.x, fit.y, fit.width, fit.height, static_cast<float>(fit.width / m_Scale), static_cast<float>(fit.height / m_Scale)};
    m_LiveInput.SetViewPlacement(m_Placement);
}

void DesktopWindow::PumpUntil(double deadline)
{
    SDL_Event event;
    for (;;)
    {
        const double left = deadline - SteadySeconds();
        // SDL waits in whole milliseconds: the last one is slept to the deadline itself.
        const int wait = left >= 0.002 ? static_cast<int>((left - 0.001) * 1000) : 0;
        if (wait > 0 ? SDL_WaitEventTimeout(&event, wait) : SDL_PollEvent(&event))
        {
            Handle(event);
            continue;
        }
        if (wait > 0)
            continue;
        if (left > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(left));
        while (SDL_PollEvent(&event))
            Handle(event);
        return;
    }
}

void DesktopWindow::Handle(const SDL_Event& event)
{
    using host::app::Application;
    host::app::RunLoop& loop = host::app::GetMainRunLoop();
    switch (event.type)
    {
        case SDL_QUIT: // the close button of the last window, SIGINT and SIGTERM
            Application::Shared().RequestTermination();
            return;
        case SDL_WINDOWEVENT:
            switch (event.window.event)
            {
                // Through the input's delivery at the next sampling, not inside the wait: the
                // recording holds the focus's changes, and a replay makes them on the same frames.
                case SDL_WINDOWEVENT_FOCUS_LOST: m_LiveInput.LifeCycle("resign"); break;
                case SDL_WINDOWEVENT_FOCUS_GAINED: m_LiveInput.LifeCycle("activate"); break;
                case SDL_WINDOWEVENT_CLOSE: Application::Shared().RequestTermination(); break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                {
                    const ViewPlacement before = m_Placement;
                    Place(event.window.data1, event.window.data2);
                    if (m_Resizer && (before.width != m_Placement.width || before.height != m_Placement.height))
                        loop.DispatchMain([this, width = m_Placement.pointsWidth, height = m_Placement.pointsHeight] {
                            if (m_Resizer)
                                m_Resizer(width, height);
                        });
                    break;
                }
                default: break;
            }
            return;
        case SDL_KEYDOWN:
            if (event.key.keysym.sym == SDLK_F11)
            {
                if (!event.key.repeat)
                    SetFullScreen(!IsFullScreen());
                return;
            }
            if (event.key.keysym.sym == SDLK_q && (event.key.keysym.mod & KMOD_CTRL))
            {
                Application::Shared().RequestTermination();
                return;
            }
            break;
        case SDL_KEYUP:
            if (event.key.keysym.sym == SDLK_F11)
                return;
            break;
        default: break;
    }
    m_LiveInput.Handle(event);
}

bool DesktopWindow::IsFullScreen() const { return (SDL_GetWindowFlags(m_Window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP; }

void DesktopWindow::SetFullScreen(bool on)
{
    if (on != IsFullScreen())
        SDL_SetWindowFullscreen(m_Window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}
} // namespace host::desktop
