#pragma once
// The window's mouse, fingers, keys and game controllers as the input script's events, so live
// and scripted sessions reach the shell through one delivery path.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>
#include "Host/Desktop/VirtualController.h"
#include "Host/Input/InputScript.h"

union SDL_Event;
struct _SDL_GameController;

namespace host::desktop
{
// Where the view stands in the window: its rectangle in window pixels, and its size in points.
struct ViewPlacement
{
    int x = 0, y = 0, width = 0, height = 0;
    float pointsWidth = 375, pointsHeight = 667;
};

// The window's live input turned into the input script's events.
class LiveInput
{
public:
    // Opens the game-controller subsystem, so controllers already plugged in are announced, and
    // the tests' virtual controller when VX_VIRTUAL_CONTROLLER names its file.
    LiveInput();
    ~LiveInput();
    LiveInput(const LiveInput&) = delete;
    LiveInput& operator=(const LiveInput&) = delete;

    void SetViewPlacement(const ViewPlacement& placement);
    // Main thread, from the event pump, for every input event (mouse, finger, keyboard, controller).
    void Handle(const SDL_Event& event);
    // The window's focus as the application's life cycle ("resign", "activate"), delivered in
    // order with the input. It carries no arrival: the time away is no input's wait.
    void LifeCycle(const char* name);
    // At the frame's input sampling: the events due before this frame, in order (held keys
    // re-issued as key commands; a held touch that did not move sends nothing, so the touch
    // commit makes it stationary), appended to `out`; and to `arrivals`, when given, the
    // monotonic seconds at which SDL stamped each of its events they carry (a re-issued
    // command, and the focus, carry none).
    void TakeFrame(uint64_t frame, std::vector<host::input::ScriptEvent>& out, std::vector<double>* arrivals = nullptr);

private:
    struct Finger
    {
        int32_t id = 0;
        float x = 0, y = 0;
    };
    struct HeldKey
    {
        host::input::ScriptEvent command;
        bool issuedThisFrame = true;
    };

    void HandleMouse(const SDL_Event& event);
    void HandleFinger(const SDL_Event& event);
    void HandleKey(const SDL_Event& event);
    void HandleController(const SDL_Event& event);
    // Window pixels to view points; false outside the view (or with no view placed).
    bool ToPoints(float windowX, float windowY, float& x, float& y) const;
    void Touch(int32_t phase, const Finger& finger, int32_t taps);
    // A move or an axis change replaces the same finger's or axis's pending change of this
    // frame: the engine samples once a frame, and a recording stays short.
    void Queue(const host::input::ScriptEvent& event);
    int32_t FreeTouchId() const;
    int32_t ControllerId(int32_t instance) const;

    ViewPlacement m_Placement;
    std::vector<host::input::ScriptEvent> m_Pending;
    double m_HandledAt = 0;         // when SDL stamped the event being handled, in monotonic seconds
    std::vector<double> m_Arrivals; // of the SDL events that reached m_Pending
    bool m_MouseDown = false;
    Finger m_Mouse;
    int32_t m_MouseTaps = 1;
    std::map<int64_t, Finger> m_Fingers;   // SDL's finger ids
    std::map<int32_t, HeldKey> m_HeldKeys; // by scancode
    struct Controller
    {
        _SDL_GameController* handle = nullptr;
        int32_t id = 0;
    };
    std::map<int32_t, Controller> m_Controllers; // by SDL's joystick instance id
    bool m_ControllersOpen = false;
    std::unique_ptr<VirtualController> m_Virtual; // the window tests' pad, when they ask for one
};
} // namespace host::desktop
