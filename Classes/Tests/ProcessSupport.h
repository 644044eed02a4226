#pragma once
// What the shell's tests that start the tools or the player as processes share: running a
// program with its output in a file, and reading a captured frame back through libpng.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>
#include <algorithm>
#include <chrono>
#include <png.h>
#include "Tests/Fixtures/WaitUntil.h"

extern char** environ;

namespace shelltest
{
namespace fs = std::filesystem;

struct ProcessRun
{
    int exitCode = -1;
    std::string output; // standard output, and standard error too unless kept apart
    std::string errors; // standard error, when kept apart
};

enum class Streams
{
    kMerged,   // both into one file, in the order written
    kSeparate, // standard error into the file's name + ".err"
};

inline std::string ReadText(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether the run is the player on its interactive graphics path, the host's GL.
inline bool DrawsThroughHostGL(const std::vector<std::string>& arguments)
{
    if (arguments.empty() || fs::path(arguments[0]).filename() != "brellix")
        return false;
    for (const std::string& a : arguments)
        if (a == "-nographics")
            return false;
    return true;
}

// The environment a test's program runs in: the player keeps preferences and caches under the
// data home, so they go into the folder of the output file.
inline std::vector<std::string> ProcessEnvironment(const std::vector<std::string>& arguments, const fs::path& outputFile)
{
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string(*e).rfind("XDG_", 0) != 0)
            environment.push_back(*e);
    const fs::path home = outputFile.parent_path() / "home";
    environment.push_back("XDG_DATA_HOME=" + (home / "data").string());
    environment.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    environment.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
#if defined(__SANITIZE_ADDRESS__)
    // The leak checker's thread walk at exit crashes now and then over the GL driver's threads
    // in a loaded process ("Tracer caught signal 11"); a player drawing through the host's GL
    // is checked for memory errors but not leaks (the same code runs leak-checked headless).
    if (DrawsThroughHostGL(arguments))
    {
        std::string options = "ASAN_OPTIONS=";
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string(*e).rfind("ASAN_OPTIONS=", 0) == 0)
                options = std::string(*e) + ":";
        std::erase_if(environment, [](const std::string& e) { return e.rfind("ASAN_OPTIONS=", 0) == 0; });
        environment.push_back(options + "detect_leaks=0");
    }
#endif
    return environment;
}

inline std::vector<char*> CStrings(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& t : texts)
        pointers.push_back(t.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Runs the program with its output into a file and waits for it.
inline ProcessRun Spawn(const std::vector<std::string>& arguments, const fs::path& outputFile, Streams streams = Streams::kMerged)
{
    std::vector<std::string> args = arguments;
    std::vector<char*> argv = CStrings(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const fs::path errorFile = outputFile.string() + ".err";
    if (streams == Streams::kSeparate)
        posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    else
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> environment = ProcessEnvironment(arguments, outputFile);
    std::vector<char*> envp = CStrings(environment);
    ProcessRun run;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0)
    {
        int status = 0;
        waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.output = ReadText(outputFile);
    if (streams == Streams::kSeparate)
        run.errors = ReadText(errorFile);
    return run;
}

// A program left running, its merged output read from a pipe as the test asks for it.
class RunningProcess
{
public:
    // Starts it in the environment Spawn gives (its home beside `outputFile`).
    RunningProcess(const std::vector<std::string>& arguments, const fs::path& outputFile)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        std::vector<std::string> args = arguments;
        std::vector<char*> argv = CStrings(args);
        std::vector<std::string> environment = ProcessEnvironment(arguments, outputFile);
        std::vector<char*> envp = CStrings(environment);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        if (posix_spawn(&m_Pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            m_Pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        m_Output = fds[0];
    }
    ~RunningProcess()
    {
        if (m_Pid > 0)
        {
            kill(m_Pid, SIGKILL);
            waitpid(m_Pid, nullptr, 0);
        }
        if (m_Output >= 0)
            close(m_Output);
    }
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;

    // Reads until the output holds `text` `times` times (true), or the program closed it or the
    // wait's deadline passed (false).
    bool ReadUntil(const std::string& text, size_t times = 1)
    {
        const auto deadline = Deadline();
        while (Count(text) < times)
            if (!ReadMore(deadline))
                return false;
        return true;
    }
    // Sends the signal, reads the rest of the output and waits for the end: what Spawn's exit
    // code would be.
    int Signal(int signal)
    {
        kill(m_Pid, signal);
        return WaitForExit();
    }
    // Reads the rest of the output and waits for the program's end: its exit code, or -1 when it
    // has not closed its output by the deadline.
    int WaitForExit()
    {
        const auto deadline = Deadline();
        while (ReadMore(deadline))
        {
        }
        int status = 0;
        if (std::chrono::steady_clock::now() >= deadline || waitpid(m_Pid, &status, 0) != m_Pid)
            return -1;
        m_Pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    bool Started() const { return m_Pid > 0; }
    const std::string& Output() const { return m_Text; }
    size_t Count(const std::string& text) const
    {
        size_t n = 0;
        for (size_t at = m_Text.find(text); at != std::string::npos; at = m_Text.find(text, at + text.size()))
            ++n;
        return n;
    }

private:
    static std::chrono::steady_clock::time_point Deadline()
    {
        return std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(kWaitSeconds));
    }
    bool ReadMore(std::chrono::steady_clock::time_point deadline)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd poller{m_Output, POLLIN, 0};
        if (left <= 0 || poll(&poller, 1, (int)left) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = read(m_Output, buffer, sizeof(buffer));
        if (n <= 0)
            return false;
        m_Text.append(buffer, (size_t)n);
        return true;
    }
    pid_t m_Pid = -1;
    int m_Output = -1;
    std::string m_Text;
};

struct DecodedPng
{
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// Through the library's own reader, not the writer under test.
inline DecodedPng DecodePng(const fs::path& file)
{
    DecodedPng decoded;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str()))
        return decoded;
    image.format = PNG_FORMAT_RGBA;
    decoded.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, decoded.rgba.data(), 0, nullptr))
        return DecodedPng{};
    decoded.width = image.width;
    decoded.height = image.height;
    return decoded;
}

// The left channel of a float WAV file the player wrote with -audio-out.
inline std::vector<float> WavLeftChannel(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> left;
    uint16_t channels = 0;
    if (bytes.size() < 44)
        return left;
    std::memcpy(&channels, bytes.data() + 22, 2);
    for (size_t at = 44; channels && at + 4 * channels <= bytes.size(); at += 4 * size_t(channels))
    {
        float v;
        std::memcpy(&v, bytes.data() + at, 4);
        left.push_back(v);
    }
    return left;
}

} // namespace shelltest
