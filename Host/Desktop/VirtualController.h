#pragma once
// A game controller for the window's tests: SDL's virtual joystick inside the player, driven by
// the lines a test appends to the file VX_VIRTUAL_CONTROLLER names. SDL reports it as it
// reports a plugged-in pad, so it takes the live input's whole path.
#include <memory>
#include <string>

struct _SDL_Joystick;

namespace host::desktop
{
class VirtualController
{
public:
    // Null unless the variable names a file that opens.
    static std::unique_ptr<VirtualController> FromEnvironment();
    ~VirtualController();
    VirtualController(const VirtualController&) = delete;
    VirtualController& operator=(const VirtualController&) = delete;

    // Applies the whole lines appended since the last call: "attach NAME", "button B 0|1",
    // "axis A VALUE" (B and A as SDL names a game controller's buttons and axes, VALUE from
    // -32768 to 32767) and "detach". Each line is its own change, so "button a 1" and
    // "button a 0" together are a tap.
    void Poll();

private:
    explicit VirtualController(int file) : m_File(file) {}
    void Apply(const std::string& line);
    void Detach();

    int m_File = -1;
    std::string m_Partial;
    _SDL_Joystick* m_Joystick = nullptr;
};
} // namespace host::desktop
