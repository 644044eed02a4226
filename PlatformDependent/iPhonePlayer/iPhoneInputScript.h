#pragma once
// The input script played into the shell: each frame's events handed to the same entry
// points the views, the application and the device objects call, just before that frame.
#include <map>
#include <memory>
#include <string>
#include "Host/App/Application.h"
#include "Host/Input/InputScript.h"
#include "PlatformDependent/iPhonePlayer/iPhoneTouches.h"

class ShellInputScriptPlayer final : public host::app::InputScriptPlayer, public host::input::ScriptEventSink
{
public:
    ~ShellInputScriptPlayer() override;
    // Loads the script and starts delivering on the main run loop; false with
    // "FILE:LINE: message" when a line is malformed.
    bool Open(const std::string& path, std::string* error) override;
    // The events of every frame up to this display-link frame not delivered yet.
    void DeliverThrough(uint64_t frame) { m_Player.DeliverThrough(frame, *this); }
    void SetEvents(std::vector<host::input::ScriptEvent> events) { m_Player.SetEvents(std::move(events)); }
    void Deliver(const host::input::ScriptEvent& event) override;
    bool IsFinished() const { return m_Player.IsFinished(); }

private:
    void DeliverTouch(const host::input::ScriptEvent& event);
    void DeliverKey(const host::input::ScriptEvent& event);
    void DeliverController(const host::input::ScriptEvent& event);

    host::input::ScriptPlayer m_Player;
    std::map<int32_t, host::input::TouchRef> m_Touches;
    std::unique_ptr<host::app::DisplayLink> m_Link;
};

// Installs the platform layer's input services of the shell, the engine's input services
// and the script player. Safe to call more than once. The uninstall takes the shell's back.
void InstallShellInput();
void UninstallShellInput();
ShellInputScriptPlayer& GetShellInputScriptPlayer();
