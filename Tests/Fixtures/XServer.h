#pragma once
// An X server of the test's own (Xvfb) with one screen of a chosen size, for the cases and
// benchmarks that open the player's window: it names its display once it accepts clients, and
// is stopped when the object goes. Asked for, it runs a window manager too, for what only a
// manager does (full screen). The few X client calls no desktop tool makes sit beside it, in
// plain functions: Xlib's macros stay in its own file.
#include <sys/types.h>
#include <string>

class XServer
{
public:
    // Waits for the display's name, and the window manager's readiness when one is asked for,
    // up to `seconds`; Display() is empty when no server came, Failure() says what went wrong.
    XServer(int width, int height, double seconds, bool withWindowManager = false);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& Display() const { return m_Display; }
    // Empty when the server (and the manager asked for) is running.
    const std::string& Failure() const { return m_Failure; }

private:
    pid_t m_Pid = -1;
    pid_t m_WindowManagerPid = -1;
    std::string m_Display;
    std::string m_Failure;
};

namespace xclient
{
// The close button's request as a window manager sends it: WM_DELETE_WINDOW to the window.
bool RequestClose(const std::string& display, unsigned long window);
// The root window's id in decimal, as xdotool takes it; empty when the display does not open.
std::string RootWindowOf(const std::string& display);
struct Size
{
    int width = 0, height = 0;
};
// Until the window has the wanted size (woken by its configure events) or `seconds` pass: the
// size it has then, zero when there is no such window.
Size WaitForWindowSize(const std::string& display, unsigned long window, Size wanted, double seconds);
} // namespace xclient
