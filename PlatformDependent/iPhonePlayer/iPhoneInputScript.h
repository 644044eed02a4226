#pragma once
// The input script played into the shell: each frame's events handed to the same entry
// points the views, the application and the device objects call, just before that frame.
#include <map>
#include <memory>
#include <string>
#include "Host/App/Application.h"
#include "Host/Desktop/SessionRecorder.h"
#include "Host/Input/InputScript.h"
#include "PlatformDependent/iPhonePlayer/iPhoneTouches.h"

class ShellInputScriptPlayer final : public host::app::InputScriptPlayer, public host::input::ScriptEventSink
{
public:
    ~ShellInputScriptPlayer() override;
    // Loads the script and starts delivering on the main run loop; false with
    // "FILE:LINE: message" when a line is malformed.
    bool Open(const std::string& path, std::string* error) override;
    // The run loop's clock, virtual or real, as the shell's frames run on.
    double Now() override;
    // The events of every frame up to this display-link frame not delivered yet.
    void DeliverThrough(uint64_t frame) { m_Player.DeliverThrough(frame, *this); }
    // Also hears which scene becomes active, for the script's waits.
    void SetEvents(std::vector<host::input::ScriptEvent> events);
    // The one way in for the script's events and the desktop's live ones; a recording hears each.
    void Deliver(const host::input::ScriptEvent& event) override;
    // The header of the script opened: what it was recorded on, for the caller to check.
    const host::input::ScriptHeader& GetHeader() const { return m_Header; }
    // Writes the session from here on to `path`: the header, every event delivered and every
    // scene's activation. False with the reason when the file cannot be made.
    bool StartRecording(const std::string& path, const host::input::ScriptHeader& header, std::string* error);
    // At the run's end: the recording ends with the termination the run ended through.
    void StopRecording() { m_Recorder.End(host::app::Application::Shared().GetFramesRun() + 1); }
    // Hears each scene's activation: for the script's waits and the recording, and to log it
    // ("Scene 'NAME' active at frame N") in a run without a script.
    void FollowScenes();
    bool IsFinished() const { return m_Player.IsFinished(); }
    // Once `framesRun` frames have run: false after logging when the pending wait's timeout has
    // run out (the run then ends after this frame).
    bool CheckWaitTimeout(uint64_t framesRun);
    // At the end of the run: false when the script failed, after logging the wait still pending
    // or, for a run given no frame budget, that the game outlived the script's last event by
    // `kFramesAfterEnd` frames (the run is stopped there). A recording (a script with a header)
    // given no budget stops on the frame of its last event instead, as a killed play's does.
    bool EndRun();
    static constexpr uint64_t kFramesAfterEnd = 600;

private:
    static void OnActiveSceneChanged(const void* self, int32_t previous, int32_t active);
    void ReportPendingWait();

    void DeliverTouch(const host::input::ScriptEvent& event);
    void DeliverKey(const host::input::ScriptEvent& event);
    void DeliverController(const host::input::ScriptEvent& event);

    host::input::ScriptPlayer m_Player;
    host::input::ScriptHeader m_Header;
    host::desktop::SessionRecorder m_Recorder;
    bool m_Scripted = false;                            // a script was opened: scenes are logged as its waits are met
    std::map<int32_t, host::input::TouchRef> m_Touches; // the live touches by script id
    iphone::AllTouches m_Live;                          // the same touches, as each event hands them over
    std::unique_ptr<host::app::DisplayLink> m_Link;
    bool m_Failed = false;
    uint64_t m_EndedAt = 0; // the frame the last event was delivered before, when it set the run's end
};

// Installs the platform layer's input services of the shell, the engine's input services
// and the script player. Safe to call more than once. The uninstall takes the shell's back.
void InstallShellInput();
void UninstallShellInput();
ShellInputScriptPlayer& GetShellInputScriptPlayer();
