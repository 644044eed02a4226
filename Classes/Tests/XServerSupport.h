#pragma once
// What the window tests share: an X server of the test's own (Xvfb on the first free display,
// which it names once it accepts clients), xdotool driving the pointer and the keys on it, and
// waiting for a file the player writes.
#include <poll.h>
#include <sys/inotify.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>
#include "Classes/Tests/ProcessSupport.h"

namespace shelltest
{
class XServer
{
public:
    XServer()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const std::string displayFd = std::to_string(fds[1]);
        std::vector<std::string> args = {"/usr/bin/Xvfb", "-displayfd", displayFd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
        std::vector<char*> argv = CStrings(args);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&m_Pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_Pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        // The server writes its display number once it is ready, or dies and closes the pipe.
        std::string number;
        char c = 0;
        pollfd in{fds[0], POLLIN, 0};
        while (m_Pid > 0 && poll(&in, 1, 30000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty() && c == '\n')
            m_Display = ":" + number;
    }
    ~XServer()
    {
        if (m_Pid <= 0)
            return;
        kill(m_Pid, SIGTERM);
        waitpid(m_Pid, nullptr, 0);
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N"; empty when the server did not start.
    const std::string& Display() const { return m_Display; }

private:
    pid_t m_Pid = -1;
    std::string m_Display;
};

// xdotool with the arguments, on the display DISPLAY names, within `timeout` seconds; its
// standard output (a window's id for a search) without the line's end.
inline std::string XDoTool(const std::vector<std::string>& arguments, const fs::path& log, int timeout = 60)
{
    // Under timeout(1) only what waits: the rest answers at once, and every spawn delays the act.
    const bool waits = std::find(arguments.begin(), arguments.end(), "--sync") != arguments.end();
    std::vector<std::string> command = {"/usr/bin/timeout", std::to_string(timeout), "/usr/bin/xdotool"};
    if (!waits)
        command.erase(command.begin(), command.begin() + 2);
    command.insert(command.end(), arguments.begin(), arguments.end());
    const ProcessRun run = Spawn(command, log, Streams::kSeparate);
    std::string out = run.output;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return run.exitCode == 0 ? out : "";
}

// Waits for the file to appear in its folder; false once `seconds` have passed.
inline bool WaitForFile(const fs::path& file, double seconds)
{
    const auto deadline = DeadlineAfter(seconds);
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0)
        return false;
    inotify_add_watch(watch, file.parent_path().c_str(), IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE);
    bool found = fs::exists(file);
    while (!found)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd in{watch, POLLIN, 0};
        if (left <= 0 || poll(&in, 1, int(left)) <= 0)
            break;
        char events[4096];
        (void)!read(watch, events, sizeof(events));
        found = fs::exists(file);
    }
    close(watch);
    return found;
}
} // namespace shelltest
