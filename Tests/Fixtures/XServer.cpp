#include "Tests/Fixtures/XServer.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

extern char** environ;

namespace
{
// The smallest manager that honours a full-screen request; its default font is not on Xvfb.
const char* const kWindowManager = "/usr/bin/evilwm";
const char* const kWindowManagerPackage = "evilwm";

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline)
{
    return (int)std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
}

pid_t Spawn(std::vector<std::string> args, posix_spawn_file_actions_t* actions, char** environment)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    return posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), environment) == 0 ? pid : -1;
}

void Stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

struct DisplayCloser
{
    void operator()(::Display* display) const { XCloseDisplay(display); }
};
using Connection = std::unique_ptr<::Display, DisplayCloser>;

// A window gone before the call is a failed call, not the end of the test's process (Xlib's
// default handler exits).
int IgnoreError(::Display*, XErrorEvent*) { return 0; }

Connection Open(const std::string& name)
{
    XSetErrorHandler(&IgnoreError);
    return Connection(XOpenDisplay(name.c_str()));
}

// A manager says it runs by naming its check window on the root (the desktop's convention).
bool HasWindowManager(::Display* x)
{
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    const bool found = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW, &type, &format, &items, &after, &data) == Success && items == 1;
    if (data != nullptr)
        XFree(data);
    return found;
}

// Until the root shows a manager or the deadline: woken by the root's property changes.
bool WaitForWindowManager(const std::string& display, Clock::time_point deadline)
{
    const Connection x = Open(display);
    if (!x)
        return false;
    XSelectInput(x.get(), DefaultRootWindow(x.get()), PropertyChangeMask);
    while (!HasWindowManager(x.get()))
    {
        pollfd poller{ConnectionNumber(x.get()), POLLIN, 0};
        if (XPending(x.get()) == 0 && poll(&poller, 1, MillisecondsLeft(deadline)) <= 0)
            return false;
        while (XPending(x.get()) > 0)
        {
            XEvent event;
            XNextEvent(x.get(), &event);
        }
    }
    return true;
}
} // namespace

XServer::XServer(int width, int height, double seconds, bool withWindowManager)
{
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    if (withWindowManager && access(kWindowManager, X_OK) != 0)
    {
        m_Failure = std::string("no window manager: ") + kWindowManager + " is missing (the Debian package " + kWindowManagerPackage + ", which scripts/install-deps.sh installs)";
        return;
    }
    int fds[2];
    if (pipe(fds) != 0)
    {
        m_Failure = "no pipe for Xvfb's display number";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    m_Pid = Spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp", "-noreset"},
                  &actions, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    while (m_Pid > 0 && (number.empty() || number.back() != '\n'))
    {
        pollfd poller{fds[0], POLLIN, 0};
        char c = 0;
        if (poll(&poller, 1, MillisecondsLeft(deadline)) <= 0 || read(fds[0], &c, 1) != 1)
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty() || number.back() != '\n')
    {
        m_Failure = "Xvfb named no display";
        return;
    }
    m_Display = ":" + number.substr(0, number.size() - 1);
    if (!withWindowManager)
        return;

    // The manager on this display alone, whatever the test's own DISPLAY says.
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string(*e).rfind("DISPLAY=", 0) != 0)
            environment.push_back(*e);
    environment.push_back("DISPLAY=" + m_Display);
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    m_WindowManagerPid = Spawn({kWindowManager, "-fn", "fixed"}, &actions, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (m_WindowManagerPid <= 0 || !WaitForWindowManager(m_Display, deadline))
        m_Failure = std::string(kWindowManager) + " did not take the display";
}

XServer::~XServer()
{
    Stop(m_WindowManagerPid);
    Stop(m_Pid);
}

namespace xclient
{
bool RequestClose(const std::string& display, unsigned long window)
{
    const Connection x = Open(display);
    if (!x)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.send_event = True;
    event.xclient.display = x.get();
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(x.get(), "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(x.get(), window, False, NoEventMask, &event) != 0;
    XSync(x.get(), False);
    return sent;
}

std::string RootWindowOf(const std::string& display)
{
    const Connection x = Open(display);
    return x ? std::to_string(DefaultRootWindow(x.get())) : std::string();
}

Size WaitForWindowSize(const std::string& display, unsigned long window, Size wanted, double seconds)
{
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    const Connection x = Open(display);
    if (!x)
        return {};
    XSelectInput(x.get(), (Window)window, StructureNotifyMask);
    for (;;)
    {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(x.get(), (Window)window, &attributes) == 0)
            return {};
        const Size now{attributes.width, attributes.height};
        pollfd poller{ConnectionNumber(x.get()), POLLIN, 0};
        if ((now.width == wanted.width && now.height == wanted.height) || (XPending(x.get()) == 0 && poll(&poller, 1, MillisecondsLeft(deadline)) <= 0))
            return now;
        while (XPending(x.get()) > 0)
        {
            XEvent event;
            XNextEvent(x.get(), &event);
        }
    }
}
} // namespace xclient
