#include "Host/Desktop/LiveInput.h"
#include <SDL2/SDL.h>
#include <algorithm>
#include <cstring>
#include "Host/Desktop/PacedClock.h"

namespace host::desktop
{
using host::input::ScriptEvent;
using host::input::ScriptEventKind;

namespace
{
// The character a US keyboard gives for a key with shift; the view registers these commands
// without the shift flag.
char Shifted(char c)
{
    static const char kPlain[] = "1234567890-=[];'\\`,./";
    static const char kShift[] = "!@#$%^&*()_+{}:\"|~<>?";
    const char* at = c != '\0' ? std::strchr(kPlain, c) : nullptr;
    return at != nullptr ? kShift[at - kPlain] : c;
}

// A key as the hardware keyboard's key command: its input ("" for a key the platform has no
// command for) and modifier flags. The view's registered list decides what arrives.
bool KeyCommandOf(const SDL_Keysym& key, std::string& input, uint32_t& modifiers)
{
    using namespace host::input;
    modifiers = 0;
    // A modifier pressed alone is the empty input with its flag.
    const std::pair<SDL_Keycode, uint32_t> kModifierKeys[] = {
        {SDLK_LSHIFT, kModifierShift}, {SDLK_RSHIFT, kModifierShift}, {SDLK_LCTRL, kModifierControl}, {SDLK_RCTRL, kModifierControl}, {SDLK_LALT, kModifierAlternate}, {SDLK_RALT, kModifierAlternate}, {SDLK_LGUI, kModifierCommand}, {SDLK_RGUI, kModifierCommand}, {SDLK_CAPSLOCK, kModifierCapsLock}};
    for (const auto& m : kModifierKeys)
        if (key.sym == m.first)
        {
            input.clear();
            modifiers = m.second;
            return true;
        }
    if (key.mod & KMOD_CTRL)
        modifiers |= kModifierControl;
    if (key.mod & KMOD_ALT)
        modifiers |= kModifierAlternate;
    if (key.mod & KMOD_GUI)
        modifiers |= kModifierCommand;
    const bool shift = (key.mod & KMOD_SHIFT) != 0;
    const std::pair<SDL_Keycode, const char*> kNamed[] = {
        {SDLK_UP, "up"}, {SDLK_DOWN, "down"}, {SDLK_LEFT, "left"}, {SDLK_RIGHT, "right"}, {SDLK_ESCAPE, "escape"}, {SDLK_RETURN, "\r"}, {SDLK_TAB, "\t"}, {SDLK_BACKSPACE, "\b"}};
    for (const auto& n : kNamed)
        if (key.sym == n.first)
        {
            input = n.second;
            if (shift)
                modifiers |= kModifierShift;
            return true;
        }
    const std::pair<SDL_Keycode, char> kPad[] = {
        {SDLK_KP_0, '0'}, {SDLK_KP_1, '1'}, {SDLK_KP_2, '2'}, {SDLK_KP_3, '3'}, {SDLK_KP_4, '4'}, {SDLK_KP_5, '5'}, {SDLK_KP_6, '6'}, {SDLK_KP_7, '7'}, {SDLK_KP_8, '8'}, {SDLK_KP_9, '9'}, {SDLK_KP_PERIOD, '.'}, {SDLK_KP_DIVIDE, '/'}, {SDLK_KP_MULTIPLY, '*'}, {SDLK_KP_MINUS, '-'}, {SDLK_KP_PLUS, '+'}, {SDLK_KP_ENTER, '\r'}, {SDLK_KP_EQUALS, '='}};
    for (const auto& p : kPad)
        if (key.sym == p.first)
        {
            input.assign(1, p.second);
            modifiers |= kModifierNumericPad;
            return true;
        }
    if (key.sym < 0x20 || key.sym > 0x7e)
        return false;
    char c = char(key.sym);
    if (shift && c >= 'a' && c <= 'z')
    {
        c = char(c - 'a' + 'A');
        modifiers |= kModifierShift;
    }
    else if (shift)
        c = Shifted(c);
    input.assign(1, c);
    return true;
}

// SDL's sticks run from -32768 to 32767 with y pointing down; the controller path's axes
// run from -1 to 1 with y pointing up.
float AxisValue(int16_t raw, bool flip)
{
    const float value = std::clamp(float(raw) / 32767.f, -1.f, 1.f);
    return flip ? 0.f - value : value; // no negative zero for a centred stick
}

const char* ButtonName(uint8_t button)
{
    switch (button)
    {
        case SDL_CONTROLLER_BUTTON_A: return "a";
        case SDL_CONTROLLER_BUTTON_B: return "b";
        case SDL_CONTROLLER_BUTTON_X: return "x";
        case SDL_CONTROLLER_BUTTON_Y: return "y";
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return "up";
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return "down";
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return "left";
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return "right";
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return "lshoulder";
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return "rshoulder";
        default: return nullptr; // the platform's gamepads have no back, guide or stick clicks
    }
}

// SDL's device GUID starts with the bus it came on; only a Bluetooth controller is not
// attached to the machine.
bool IsAttached(SDL_Joystick* joystick)
{
    const SDL_JoystickGUID guid = SDL_JoystickGetGUID(joystick);
    const uint16_t bus = uint16_t(guid.data[0] | (guid.data[1] << 8));
    return bus != 0x05;
}
bool IsControllerEvent(const ScriptEvent& e) { return e.kind >= ScriptEventKind::kControllerConnect && e.kind <= ScriptEventKind::kControllerMotion; }

// A stick, or a trigger's analogue value.
bool IsAnalogue(const ScriptEvent& e) { return e.kind == ScriptEventKind::kControllerAxis || (e.kind == ScriptEventKind::kControllerButton && (e.name == "ltrigger" || e.name == "rtrigger")); }

bool SameDevice(const ScriptEvent& a, const ScriptEvent& b)
{
    if (a.kind == ScriptEventKind::kTouch || b.kind == ScriptEventKind::kTouch)
        return a.kind == b.kind && a.id == b.id;
    return IsControllerEvent(a) && IsControllerEvent(b) && a.id == b.id;
}
} // namespace

LiveInput::LiveInput()
{
    m_ControllersOpen = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (m_ControllersOpen)
        m_Virtual = VirtualController::FromEnvironment();
}

LiveInput::~LiveInput()
{
    m_Virtual.reset();
    for (auto& c : m_Controllers)
        SDL_GameControllerClose(c.second.handle);
    if (m_ControllersOpen)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void LiveInput::SetViewPlacement(const ViewPlacement& placement) { m_Placement = placement; }

void LiveInput::Handle(const SDL_Event& event)
{
    // From the event's own stamp (SDL's milliseconds), so a wait before the pump took it counts.
    const double now = SteadySeconds();
    const Uint32 ticks = SDL_GetTicks();
    const Uint32 stamp = event.common.timestamp;
    m_HandledAt = stamp != 0 && stamp <= ticks ? now - (ticks - stamp) / 1000.0 : now;
    switch (event.type)
    {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION: HandleMouse(event); break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: HandleFinger(event); break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: HandleKey(event); break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_CONTROLLERAXISMOTION: HandleController(event); break;
        default: break;
    }
}

void LiveInput::LifeCycle(const char* name)
{
    ScriptEvent e;
    e.kind = ScriptEventKind::kLifeCycle;
    e.name = name;
    m_Pending.push_back(e);
}

bool LiveInput::ToPoints(float windowX, float windowY, float& x, float& y) const
{
    const ViewPlacement& p = m_Placement;
    x = y = 0;
    if (p.width <= 0 || p.height <= 0)
        return false;
    x = (windowX - float(p.x)) * p.pointsWidth / float(p.width);
    y = (windowY - float(p.y)) * p.pointsHeight / float(p.height);
    return windowX >= float(p.x) && windowY >= float(p.y) && windowX < float(p.x + p.width) && windowY < float(p.y + p.height);
}

int32_t LiveInput::FreeTouchId() const
{
    for (int32_t id = 1;; ++id)
    {
        const bool used = (m_MouseDown && m_Mouse.id == id) || std::any_of(m_Fingers.begin(), m_Fingers.end(), [&](const auto& f) { return f.second.id == id; });
        if (!used)
            return id;
    }
}

void LiveInput::Touch(int32_t phase, const Finger& finger, int32_t taps)
{
    ScriptEvent e;
    e.kind = ScriptEventKind::kTouch;
    e.phase = phase;
    e.id = finger.id;
    e.x = finger.x;
    e.y = finger.y;
    e.taps = taps;
    Queue(e);
}

void LiveInput::HandleMouse(const SDL_Event& event)
{
    // SDL's mouse made up from a finger: the finger itself is the touch.
    if (event.type == SDL_MOUSEMOTION ? event.motion.which == SDL_TOUCH_MOUSEID : event.button.which == SDL_TOUCH_MOUSEID)
        return;
    if (event.type == SDL_MOUSEMOTION)
    {
        if (!m_MouseDown)
            return;
        float x, y;
        ToPoints(float(event.motion.x), float(event.motion.y), x, y);
        // Dragged out of the view, the finger stays on its edge.
        m_Mouse.x = std::clamp(x, 0.f, m_Placement.pointsWidth);
        m_Mouse.y = std::clamp(y, 0.f, m_Placement.pointsHeight);
        return Touch(host::input::kTouchMoved, m_Mouse, m_MouseTaps);
    }
    if (event.button.button != SDL_BUTTON_LEFT)
        return;
    float x, y;
    const bool inside = ToPoints(float(event.button.x), float(event.button.y), x, y);
    if (event.type == SDL_MOUSEBUTTONDOWN)
    {
        // A press in the bars around the view touches nothing.
        if (m_MouseDown || !inside)
            return;
        m_Mouse = Finger{FreeTouchId(), x, y};
        m_MouseDown = true;
        m_MouseTaps = std::max<int32_t>(event.button.clicks, 1);
        return Touch(host::input::kTouchBegan, m_Mouse, m_MouseTaps);
    }
    if (!m_MouseDown)
        return;
    m_MouseDown = false;
    if (m_Placement.width > 0 && m_Placement.height > 0)
    {
        m_Mouse.x = std::clamp(x, 0.f, m_Placement.pointsWidth);
        m_Mouse.y = std::clamp(y, 0.f, m_Placement.pointsHeight);
    }
    Touch(host::input::kTouchEnded, m_Mouse, m_MouseTaps);
}

void LiveInput::HandleFinger(const SDL_Event& event)
{
    const SDL_TouchFingerEvent& f = event.tfinger;
    // SDL's finger made up from the mouse: the mouse itself is the touch.
    if (f.touchId == SDL_MOUSE_TOUCHID)
        return;
    // The desktop gives a finger as a fraction of the window it is on.
    SDL_Window* window = SDL_GetWindowFromID(f.windowID);
    int width = 0, height = 0;
    if (window != nullptr)
        SDL_GetWindowSize(window, &width, &height);
    float x = 0, y = 0;
    const bool inside = window != nullptr && ToPoints(f.x * float(width), f.y * float(height), x, y);
    auto it = m_Fingers.find(f.fingerId);
    if (event.type == SDL_FINGERDOWN)
    {
        if (it != m_Fingers.end() || !inside)
            return;
        const Finger& finger = m_Fingers[f.fingerId] = Finger{FreeTouchId(), x, y};
        return Touch(host::input::kTouchBegan, finger, 1);
    }
    if (it == m_Fingers.end())
        return;
    if (window != nullptr && m_Placement.width > 0 && m_Placement.height > 0)
    {
        it->second.x = std::clamp(x, 0.f, m_Placement.pointsWidth);
        it->second.y = std::clamp(y, 0.f, m_Placement.pointsHeight);
    }
    const Finger finger = it->second;
    if (event.type == SDL_FINGERUP)
        m_Fingers.erase(it);
    Touch(event.type == SDL_FINGERUP ? host::input::kTouchEnded : host::input::kTouchMoved, finger, 1);
}

void LiveInput::HandleKey(const SDL_Event& event)
{
    const SDL_KeyboardEvent& k = event.key;
    if (event.type == SDL_KEYUP)
    {
        // The key-up goes through the delivery too, so the key is let go at the next sampling
        // (and a replay lets it go on the same frame), not half a second later.
        auto held = m_HeldKeys.find(k.keysym.scancode);
        if (held == m_HeldKeys.end())
            return;
        ScriptEvent release = held->second.command;
        release.phase = host::input::kKeyReleased;
        m_HeldKeys.erase(held);
        m_Pending.push_back(release);
        m_Arrivals.push_back(m_HandledAt);
        return;
    }
    // The engine's keyboard holds a key while commands come; SDL's own repeats are replaced by
    // one command a frame.
    if (k.repeat != 0 || m_HeldKeys.count(k.keysym.scancode) != 0)
        return;
    ScriptEvent e;
    e.kind = ScriptEventKind::kKey;
    if (!KeyCommandOf(k.keysym, e.text, e.modifiers))
        return;
    m_HeldKeys[k.keysym.scancode] = HeldKey{e, true};
    m_Pending.push_back(e);
    m_Arrivals.push_back(m_HandledAt);
}

int32_t LiveInput::ControllerId(int32_t instance) const
{
    auto it = m_Controllers.find(instance);
    return it == m_Controllers.end() ? 0 : it->second.id;
}

void LiveInput::HandleController(const SDL_Event& event)
{
    ScriptEvent e;
    if (event.type == SDL_CONTROLLERDEVICEADDED)
    {
        SDL_GameController* pad = SDL_GameControllerOpen(event.cdevice.which);
        if (pad == nullptr)
            return;
        SDL_Joystick* joystick = SDL_GameControllerGetJoystick(pad);
        const int32_t instance = SDL_JoystickInstanceID(joystick);
        // SDL announces the controllers present at start-up once more when they are opened.
        if (m_Controllers.count(instance) != 0)
            return SDL_GameControllerClose(pad);
        int32_t id = 1;
        while (std::any_of(m_Controllers.begin(), m_Controllers.end(), [&](const auto& c) { return c.second.id == id; }))
            ++id;
        m_Controllers[instance] = Controller{pad, id};
        e.kind = ScriptEventKind::kControllerConnect;
        e.id = id;
        const char* name = SDL_GameControllerName(pad);
        e.text = name != nullptr ? name : "";
        // A gamepad without sticks is the platform's basic profile.
        e.extended = SDL_GameControllerHasAxis(pad, SDL_CONTROLLER_AXIS_LEFTX) == SDL_TRUE;
        e.attached = IsAttached(joystick);
        return Queue(e);
    }
    // The other events name the joystick's instance id.
    const int32_t instance = event.cdevice.which;
    const int32_t id = ControllerId(instance);
    if (id == 0)
        return;
    e.id = id;
    switch (event.type)
    {
        case SDL_CONTROLLERDEVICEREMOVED:
            SDL_GameControllerClose(m_Controllers[instance].handle);
            m_Controllers.erase(instance);
            e.kind = ScriptEventKind::kControllerDisconnect;
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        {
            const bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
            if (event.cbutton.button == SDL_CONTROLLER_BUTTON_START)
            {
                // The platform's pause is one event, no state.
                if (!down)
                    return;
                e.kind = ScriptEventKind::kControllerPause;
                break;
            }
            const char* name = ButtonName(event.cbutton.button);
            if (name == nullptr)
                return;
            e.kind = ScriptEventKind::kControllerButton;
            e.name = name;
            e.value = down ? 1.f : 0.f;
            break;
        }
        case SDL_CONTROLLERAXISMOTION:
        {
            const int16_t raw = event.caxis.value;
            switch (event.caxis.axis)
            {
                case SDL_CONTROLLER_AXIS_LEFTX: e.name = "leftx"; break;
                case SDL_CONTROLLER_AXIS_LEFTY: e.name = "lefty"; break;
                case SDL_CONTROLLER_AXIS_RIGHTX: e.name = "rightx"; break;
                case SDL_CONTROLLER_AXIS_RIGHTY: e.name = "righty"; break;
                case SDL_CONTROLLER_AXIS_TRIGGERLEFT: e.name = "ltrigger"; break;
                case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: e.name = "rtrigger"; break;
                default: return;
            }
            // Triggers are buttons with an analogue value on the platform.
            const bool trigger = event.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || event.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
            e.kind = trigger ? ScriptEventKind::kControllerButton : ScriptEventKind::kControllerAxis;
            e.value = trigger ? std::max(AxisValue(raw, false), 0.f) : AxisValue(raw, event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY || event.caxis.axis == SDL_CONTROLLER_AXIS_RIGHTY);
            break;
        }
        default: return;
    }
    Queue(e);
}

void LiveInput::Queue(const ScriptEvent& event)
{
    m_Arrivals.push_back(m_HandledAt);
    if (IsAnalogue(event) || (event.kind == ScriptEventKind::kTouch && event.phase == host::input::kTouchMoved))
        for (auto it = m_Pending.rbegin(); it != m_Pending.rend(); ++it)
        {
            if (!SameDevice(*it, event))
                continue;
            if (it->kind == event.kind && it->phase == event.phase && it->name == event.name)
            {
                it->x = event.x;
                it->y = event.y;
                it->value = event.value;
                return;
            }
            // Another axis of the controller does not order this one's changes.
            if (!(IsAnalogue(event) && IsAnalogue(*it)))
                break;
        }
    m_Pending.push_back(event);
}

void LiveInput::TakeFrame(uint64_t frame, std::vector<ScriptEvent>& out, std::vector<double>* arrivals)
{
    // What the tests' controller does now reaches the pump as SDL's events, for the next frame.
    if (m_Virtual)
        m_Virtual->Poll();
    const size_t first = out.size();
    // The platform repeats a held key's command; the engine releases it half a second after the
    // last one, so a key SDL still holds is issued again every frame.
    for (auto& held : m_HeldKeys)
    {
        if (!held.second.issuedThisFrame)
            out.push_back(held.second.command);
        held.second.issuedThisFrame = false;
    }
    out.insert(out.end(), m_Pending.begin(), m_Pending.end());
    m_Pending.clear();
    if (arrivals != nullptr)
        arrivals->insert(arrivals->end(), m_Arrivals.begin(), m_Arrivals.end());
    m_Arrivals.clear();
    for (size_t i = first; i < out.size(); ++i)
        out[i].frame = frame;
}
} // namespace host::desktop
