#include "Host/Desktop/SessionRecorder.h"
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>
#include "Runtime/Utilities/HostFileWrite.h"

using host::input::ScriptEvent;
using host::input::ScriptEventKind;
using host::input::ScriptHeader;

namespace host::desktop
{
TestHook<ssize_t(int, const void*, size_t)> gRecorderWriteHook;

SessionRecorder::~SessionRecorder() { Close(); }

bool SessionRecorder::Open(const std::string& path, const ScriptHeader& header, std::string* error)
{
    Close();
    m_File = OpenHostFileForWriting(path, O_CREAT | O_TRUNC | O_APPEND);
    if (m_File < 0)
    {
        if (error)
            *error = "cannot write the recording \"" + path + "\": " + HostWriteOpenReason(errno);
        return false;
    }
    m_AfterWait = false;
    m_Terminated = false;
    m_Base = 0;
    WriteLine("# a session recorded by brellix -record; brellix -input plays it again\n" + host::input::FormatScriptHeader(header));
    return true;
}

void SessionRecorder::WriteLine(const std::string& text)
{
    // One write a line: a kill lands between lines, never inside one.
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0 && m_File >= 0)
    {
        const ssize_t n = gRecorderWriteHook.Resolve(::write)(m_File, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            std::fprintf(stderr, "Recorder: the recording cannot be written (%s); the rest of the session is not recorded\n", std::strerror(errno));
            Close();
            return;
        }
        p += n;
        left -= (size_t)n;
    }
}

void SessionRecorder::Record(const ScriptEvent& event, uint64_t frame)
{
    if (m_File < 0 || event.kind == ScriptEventKind::kWaitScene)
        return;
    const std::string stamp = m_AfterWait ? "+" + std::to_string(frame > m_Base ? frame - m_Base : 0) : std::to_string(frame);
    WriteLine(stamp + " " + host::input::FormatScriptEvent(event) + "\n");
    m_Terminated = m_Terminated || (event.kind == ScriptEventKind::kLifeCycle && event.name == "terminate");
}

void SessionRecorder::End(uint64_t frame)
{
    if (!m_Terminated)
    {
        ScriptEvent terminate;
        terminate.kind = ScriptEventKind::kLifeCycle;
        terminate.name = "terminate";
        Record(terminate, frame);
    }
    Close();
}

void SessionRecorder::SceneActivated(const std::string& scene, uint64_t frame)
{
    // A scene without a name cannot be waited for; the lines after it count from the wait before.
    if (m_File < 0 || scene.empty())
        return;
    ScriptEvent wait;
    wait.kind = ScriptEventKind::kWaitScene;
    wait.name = scene;
    WriteLine(host::input::FormatScriptEvent(wait) + "\n");
    m_AfterWait = true;
    m_Base = frame;
}

void SessionRecorder::Close()
{
    if (m_File >= 0)
        ::close(m_File);
    m_File = -1;
}

bool CheckScriptHeader(const ScriptHeader& recorded, const ScriptHeader& run, std::string* why)
{
    const auto screen = [](const ScriptHeader& h) { return host::input::FormatScreen(h.screenWidth, h.screenHeight, h.screenScale); };
    std::string problem;
    if (recorded.hasScreen && screen(recorded) != screen(run))
        problem = "it was recorded on the screen " + screen(recorded) + " and this run's is " + screen(run) + " (-screen " + screen(recorded) + " plays it)";
    else if (recorded.hasSeed && (!run.hasSeed || recorded.seed != run.seed))
        problem = "it was recorded with the random seed " + std::to_string(recorded.seed) + " and this run's is " +
                  (run.hasSeed ? std::to_string(run.seed) : "drawn at start-up") + " (-random-seed " + std::to_string(recorded.seed) + " plays it)";
    else if (!recorded.data.empty() && recorded.data != run.data)
        problem = "it was recorded on the data build " + host::input::Excerpt(recorded.data) + " and this run's is " + (run.data.empty() ? "unreadable" : run.data);
    if (!problem.empty() && why)
        *why = problem;
    return problem.empty();
}

std::string DataBuildIdentity(const std::string& dataFolder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(dataFolder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error))
            files.push_back(it->path());
    if (error)
        return {};
    std::sort(files.begin(), files.end());
    // 64-bit FNV-1a: quick over the build's megabytes; it tells builds apart, it guards nothing.
    uint64_t hash = 0xcbf29ce484222325ull;
    const auto mix = [&hash](const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    };
    std::vector<char> buffer(1 << 16);
    for (const fs::path& file : files)
    {
        const std::string relative = file.lexically_relative(dataFolder).generic_string();
        mix(relative.c_str(), relative.size() + 1);
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return {};
        uint64_t size = 0;
        while (in.read(buffer.data(), (std::streamsize)buffer.size()) || in.gcount() > 0)
        {
            mix(buffer.data(), (size_t)in.gcount());
            size += (uint64_t)in.gcount();
        }
        mix(&size, sizeof size);
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", (unsigned long long)hash);
    return text;
}
} // namespace host::desktop
