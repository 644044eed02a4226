#pragma once
// A played session written down as an input script: the header of what it was played on, a
// wait at each scene's activation, and every event the shell delivered, stamped with the
// frame it came before. Each line is written whole and at once, so a session killed at any
// point leaves a script that replays up to its last line.
#include <sys/types.h>
#include <cstdint>
#include <string>
#include "Host/Input/InputScript.h"
#include "Runtime/Utilities/TestHook.h"

namespace host::desktop
{
class SessionRecorder
{
public:
    SessionRecorder() = default;
    ~SessionRecorder();
    SessionRecorder(const SessionRecorder&) = delete;
    SessionRecorder& operator=(const SessionRecorder&) = delete;

    // Creates (or truncates) the file and writes the header; false with the reason.
    bool Open(const std::string& path, const host::input::ScriptHeader& header, std::string* error);
    bool IsOpen() const { return m_File >= 0; }
    // `frame`: the display-link frame the event is delivered before.
    void Record(const host::input::ScriptEvent& event, uint64_t frame);
    // The scene became active while `frame` frames had run: the lines after count from it.
    void SceneActivated(const std::string& scene, uint64_t frame);
    // The run ended through the termination life cycle before `frame` (a window closed, a signal,
    // the frame limit): the recording ends with it, so its replay ends there too. Then closes.
    void End(uint64_t frame);
    void Close();

private:
    void WriteLine(const std::string& line);
    int m_File = -1;
    bool m_AfterWait = false;
    bool m_Terminated = false; // the session's own terminate is recorded
    uint64_t m_Base = 0;
};

// Where the lines are written (::write): a test sends it to a fake that writes them in pieces.
extern TestHook<ssize_t(int, const void*, size_t)> gRecorderWriteHook;

// False with the reason when a recording's header names another screen, seed or data build
// than the run has; what the header leaves out is not checked.
bool CheckScriptHeader(const host::input::ScriptHeader& recorded, const host::input::ScriptHeader& run, std::string* why);

// The data build's identity: a hash of every file's path, size and bytes under the folder, so
// a rebuilt Data of other content differs. Empty when the folder cannot be read.
std::string DataBuildIdentity(const std::string& dataFolder);
} // namespace host::desktop
