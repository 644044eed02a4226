#include <gtest/gtest.h>
#include <SDL2/SDL.h>
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>
#include "Host/Desktop/LiveInput.h"
#include "Host/Desktop/PacedClock.h"
#include "Host/Desktop/Tests/SdlEvents.h"
#include "Tests/Fixtures/TemporaryFolder.h"

using host::desktop::LiveInput;
using host::desktop::ViewPlacement;
using host::input::ScriptEvent;
using host::input::ScriptEventKind;
using desktoptest::Key;
using desktoptest::Mouse;

namespace
{
// One event as a line close to the script's, so a table reads like the session it stands for.
std::string Describe(const ScriptEvent& e)
{
    char buffer[160];
    static const char* const kPhases[] = {"began", "moved", "stationary", "ended", "cancelled"};
    switch (e.kind)
    {
        case ScriptEventKind::kTouch: std::snprintf(buffer, sizeof(buffer), "touch %s id=%d x=%g y=%g taps=%d", kPhases[e.phase], e.id, e.x, e.y, e.taps); break;
        case ScriptEventKind::kKey: std::snprintf(buffer, sizeof(buffer), "%s \"%s\" mods=%#x", e.phase == host::input::kKeyReleased ? "keyup" : "key", e.text.c_str(), e.modifiers); break;
        case ScriptEventKind::kLifeCycle: std::snprintf(buffer, sizeof(buffer), "app %s", e.name.c_str()); break;
        case ScriptEventKind::kControllerConnect: std::snprintf(buffer, sizeof(buffer), "controller connect id=%d profile=%s vendor=\"%s\" attached=%d", e.id, e.extended ? "extended" : "basic", e.text.c_str(), int(e.attached)); break;
        case ScriptEventKind::kControllerDisconnect: std::snprintf(buffer, sizeof(buffer), "controller disconnect id=%d", e.id); break;
        case ScriptEventKind::kControllerPause: std::snprintf(buffer, sizeof(buffer), "controller pause id=%d", e.id); break;
        case ScriptEventKind::kControllerButton: std::snprintf(buffer, sizeof(buffer), "controller button id=%d name=%s value=%g", e.id, e.name.c_str(), e.value); break;
        case ScriptEventKind::kControllerAxis: std::snprintf(buffer, sizeof(buffer), "controller axis id=%d name=%s value=%.6f", e.id, e.name.c_str(), e.value); break;
        default: std::snprintf(buffer, sizeof(buffer), "kind %d", int(e.kind)); break;
    }
    return buffer;
}

std::vector<std::string> Take(LiveInput& input, uint64_t frame)
{
    std::vector<ScriptEvent> events;
    input.TakeFrame(frame, events);
    std::vector<std::string> out;
    for (const ScriptEvent& e : events)
    {
        EXPECT_EQ(e.frame, frame) << Describe(e);
        out.push_back(Describe(e));
    }
    return out;
}

typedef std::vector<std::string> Lines;

const ViewPlacement kScale1{0, 0, 375, 667, 375, 667};
// A 900 x 1334 window at scale 2: bars of 75 pixels left and right.
const ViewPlacement kScale2Bars{75, 0, 750, 1334, 375, 667};
// A 750 x 1500 window at scale 2: bars above and below.
const ViewPlacement kScale2Letterbox{0, 83, 750, 1334, 375, 667};
} // namespace

// Each case: the view's placement, then per frame the window's mouse events and the events
// the frame takes. A held button with no events in a frame sends nothing: the touch commit
// makes the touch stationary, as a finger the platform reports no change of.
TEST(LiveInput, TheLeftButtonIsOneFingerInViewPoints)
{
    const struct
    {
        const char* name;
        ViewPlacement placement;
        std::vector<std::vector<SDL_Event>> frames;
        std::vector<Lines> expected;
    } cases[] = {
        {"a click within a frame at scale 1",
         kScale1,
         {{Mouse(SDL_MOUSEBUTTONDOWN, 100, 200), Mouse(SDL_MOUSEBUTTONUP, 100, 200)}},
         {{"touch began id=1 x=100 y=200 taps=1", "touch ended id=1 x=100 y=200 taps=1"}}},
        {"press, drag, hold and release at scale 2 with bars",
         kScale2Bars,
         {{Mouse(SDL_MOUSEBUTTONDOWN, 275, 400)}, {Mouse(SDL_MOUSEMOTION, 285, 400), Mouse(SDL_MOUSEMOTION, 296, 401)}, {}, {Mouse(SDL_MOUSEBUTTONUP, 296, 401)}, {}},
         {{"touch began id=1 x=100 y=200 taps=1"}, {"touch moved id=1 x=110.5 y=200.5 taps=1"}, {}, {"touch ended id=1 x=110.5 y=200.5 taps=1"}, {}}},
        {"the view's corners at scale 2 with bars above and below",
         kScale2Letterbox,
         {{Mouse(SDL_MOUSEBUTTONDOWN, 0, 83)}, {Mouse(SDL_MOUSEMOTION, 749, 1416)}, {Mouse(SDL_MOUSEBUTTONUP, 749, 1416)}},
         {{"touch began id=1 x=0 y=0 taps=1"}, {"touch moved id=1 x=374.5 y=666.5 taps=1"}, {"touch ended id=1 x=374.5 y=666.5 taps=1"}}},
        {"a press in the bars is no touch, nor what follows it",
         kScale2Bars,
         {{Mouse(SDL_MOUSEBUTTONDOWN, 20, 400)}, {Mouse(SDL_MOUSEMOTION, 300, 400), Mouse(SDL_MOUSEBUTTONUP, 300, 400)}},
         {{}, {}}},
        {"dragged out of the view the finger stays on its edge",
         kScale2Bars,
         {{Mouse(SDL_MOUSEBUTTONDOWN, 75, 0)}, {Mouse(SDL_MOUSEMOTION, 899, 1500)}, {Mouse(SDL_MOUSEBUTTONUP, -40, -3)}},
         {{"touch began id=1 x=0 y=0 taps=1"}, {"touch moved id=1 x=375 y=667 taps=1"}, {"touch ended id=1 x=0 y=0 taps=1"}}},
        {"the right button and motion without a press touch nothing",
         kScale1,
         {{Mouse(SDL_MOUSEMOTION, 10, 10), Mouse(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_RIGHT), Mouse(SDL_MOUSEBUTTONUP, 10, 10, SDL_BUTTON_RIGHT)}},
         {{}}},
        {"a double click is two taps",
         kScale1,
         {{Mouse(SDL_MOUSEBUTTONDOWN, 5, 6, SDL_BUTTON_LEFT, 2), Mouse(SDL_MOUSEMOTION, 7, 6)}, {Mouse(SDL_MOUSEBUTTONUP, 7, 6, SDL_BUTTON_LEFT, 2)}},
         {{"touch began id=1 x=5 y=6 taps=2", "touch moved id=1 x=7 y=6 taps=2"}, {"touch ended id=1 x=7 y=6 taps=2"}}},
    };
    for (const auto& c : cases)
    {
        LiveInput input;
        input.SetViewPlacement(c.placement);
        for (size_t f = 0; f < c.frames.size(); ++f)
        {
            for (const SDL_Event& e : c.frames[f])
                input.Handle(e);
            EXPECT_EQ(Take(input, f + 1), c.expected[f]) << c.name << ", frame " << f + 1;
        }
    }
}

TEST(LiveInput, TheMouseSDLMakesUpFromAFingerIsNotASecondTouch)
{
    LiveInput input;
    input.SetViewPlacement(kScale1);
    SDL_Event down = Mouse(SDL_MOUSEBUTTONDOWN, 10, 10);
    down.button.which = SDL_TOUCH_MOUSEID;
    input.Handle(down);
    EXPECT_EQ(Take(input, 1), Lines{});
}

// SDL's fingers come as fractions of the window they are on; each is a touch of its own beside
// the mouse's.
TEST(LiveInput, FingersAreFurtherTouches)
{
    ASSERT_EQ(SDL_setenv("SDL_VIDEODRIVER", "dummy", 1), 0);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("t", 0, 0, 900, 1334, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    auto finger = [&](Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        e.tfinger.windowID = SDL_GetWindowID(window);
        return e;
    };
    {
        LiveInput input;
        input.SetViewPlacement(kScale2Bars);
        input.Handle(Mouse(SDL_MOUSEBUTTONDOWN, 75, 0));
        input.Handle(finger(SDL_FINGERDOWN, 40, 0.5f, 0.5f));
        input.Handle(finger(SDL_FINGERDOWN, 41, 0.01f, 0.5f)); // in the bar
        EXPECT_EQ(Take(input, 1), (Lines{"touch began id=1 x=0 y=0 taps=1", "touch began id=2 x=187.5 y=333.5 taps=1"}));
        input.Handle(finger(SDL_FINGERMOTION, 40, 0.75f, 0.25f));
        input.Handle(finger(SDL_FINGERMOTION, 41, 0.5f, 0.5f));
        input.Handle(finger(SDL_FINGERUP, 40, 0.75f, 0.25f));
        input.Handle(Mouse(SDL_MOUSEBUTTONUP, 75, 0));
        EXPECT_EQ(Take(input, 2), (Lines{"touch moved id=2 x=300 y=166.75 taps=1", "touch ended id=2 x=300 y=166.75 taps=1", "touch ended id=1 x=0 y=0 taps=1"}));
        // Made up from the mouse: the mouse is the touch already.
        SDL_Event fromMouse = finger(SDL_FINGERDOWN, 42, 0.5f, 0.5f);
        fromMouse.tfinger.touchId = SDL_MOUSE_TOUCHID;
        input.Handle(fromMouse);
        EXPECT_EQ(Take(input, 3), Lines{});
    }
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The keys as the hardware keyboard's key commands (the view decides which of them arrive).
TEST(LiveInput, KeysAreKeyCommands)
{
    using namespace host::input;
    const struct
    {
        SDL_Keycode sym;
        Uint16 mod;
        std::string input;
        uint32_t modifiers;
    } cases[] = {
        {SDLK_SPACE, 0, " ", 0},
        {SDLK_a, 0, "a", 0},
        {SDLK_a, KMOD_LSHIFT, "A", kModifierShift},
        {SDLK_1, KMOD_RSHIFT, "!", 0},
        {SDLK_5, 0, "5", 0},
        {SDLK_KP_5, 0, "5", kModifierNumericPad},
        {SDLK_KP_ENTER, 0, "\r", kModifierNumericPad},
        {SDLK_RETURN, 0, "\r", 0},
        {SDLK_ESCAPE, 0, "escape", 0},
        {SDLK_LEFT, 0, "left", 0},
        {SDLK_RIGHT, 0, "right", 0},
        {SDLK_UP, 0, "up", 0},
        {SDLK_LSHIFT, KMOD_LSHIFT, "", kModifierShift},
        {SDLK_RCTRL, KMOD_RCTRL, "", kModifierControl},
        {SDLK_CAPSLOCK, KMOD_CAPS, "", kModifierCapsLock},
        {SDLK_q, KMOD_LCTRL, "q", kModifierControl},
    };
    for (const auto& c : cases)
    {
        LiveInput input;
        input.Handle(Key(SDL_KEYDOWN, c.sym, c.mod));
        std::vector<ScriptEvent> events;
        input.TakeFrame(1, events);
        ASSERT_EQ(events.size(), 1u) << SDL_GetKeyName(c.sym);
        EXPECT_EQ(events[0].kind, ScriptEventKind::kKey);
        EXPECT_EQ(events[0].text, c.input) << SDL_GetKeyName(c.sym);
        EXPECT_EQ(events[0].modifiers, c.modifiers) << SDL_GetKeyName(c.sym);
    }
    LiveInput input;
    input.Handle(Key(SDL_KEYDOWN, SDLK_F3));
    input.Handle(Key(SDL_KEYDOWN, SDLK_DELETE));
    EXPECT_EQ(Take(input, 1), Lines{}) << "keys the platform has no command for";
}

// A key held two seconds: one command a frame while SDL holds it, SDL's own repeats aside,
// then its release at the next sampling after the key-up, and nothing more.
TEST(LiveInput, AHeldKeyIsIssuedEveryFrameUntilLetGo)
{
    LiveInput input;
    input.Handle(Key(SDL_KEYDOWN, SDLK_RIGHT));
    EXPECT_EQ(Take(input, 1), Lines{"key \"right\" mods=0"});
    for (uint64_t frame = 2; frame <= 60; ++frame)
    {
        if (frame % 3 == 0)
            input.Handle(Key(SDL_KEYDOWN, SDLK_RIGHT, KMOD_NONE, 1));
        if (frame == 30)
            input.Handle(Key(SDL_KEYDOWN, SDLK_SPACE));
        const Lines expected = frame == 30   ? Lines{"key \"right\" mods=0", "key \" \" mods=0"}
                               : frame == 31 ? Lines{"key \"right\" mods=0", "keyup \" \" mods=0"}
                                             : Lines{"key \"right\" mods=0"};
        EXPECT_EQ(Take(input, frame), expected) << "frame " << frame;
        if (frame == 30)
            input.Handle(Key(SDL_KEYUP, SDLK_SPACE));
    }
    input.Handle(Key(SDL_KEYUP, SDLK_RIGHT));
    EXPECT_EQ(Take(input, 61), Lines{"keyup \"right\" mods=0"});
    for (uint64_t frame = 62; frame <= 80; ++frame)
        EXPECT_EQ(Take(input, frame), Lines{}) << "frame " << frame;
    // Down and up within a frame: the command and its release, in order.
    input.Handle(Key(SDL_KEYDOWN, SDLK_r));
    input.Handle(Key(SDL_KEYUP, SDLK_r));
    EXPECT_EQ(Take(input, 81), (Lines{"key \"r\" mods=0", "keyup \"r\" mods=0"}));
    EXPECT_EQ(Take(input, 82), Lines{});
    // A key-up SDL sends for a key it never pressed here (held when the window opened) is nothing.
    input.Handle(Key(SDL_KEYUP, SDLK_t));
    EXPECT_EQ(Take(input, 83), Lines{});
}

// Each of SDL's events a frame delivers carries the time SDL stamped it (the pump's time for
// one without a stamp), a drag's moves merged into one event included; a held key's re-issued
// command and an event that sends nothing carry none.
TEST(LiveInput, TheFrameTellsWhenItsEventsArrived)
{
    LiveInput input;
    input.SetViewPlacement(kScale1);
    const double before = host::desktop::SteadySeconds();
    input.Handle(Key(SDL_KEYDOWN, SDLK_LEFT));
    input.Handle(Mouse(SDL_MOUSEMOTION, 5, 5)); // no button: no touch
    input.Handle(Mouse(SDL_MOUSEBUTTONDOWN, 10, 10));
    const double pressed = host::desktop::SteadySeconds();
    input.Handle(Mouse(SDL_MOUSEMOTION, 20, 20));
    input.Handle(Mouse(SDL_MOUSEMOTION, 30, 30));
    const double after = host::desktop::SteadySeconds();
    std::vector<ScriptEvent> events;
    std::vector<double> arrivals;
    input.TakeFrame(1, events, &arrivals);
    ASSERT_EQ(events.size(), 3u); // the key, the touch's start, its one move
    ASSERT_EQ(arrivals.size(), 4u);
    EXPECT_TRUE(std::is_sorted(arrivals.begin(), arrivals.end()));
    EXPECT_GE(arrivals[0], before);
    EXPECT_LE(arrivals[1], pressed);
    EXPECT_GE(arrivals[2], pressed);
    EXPECT_LE(arrivals[3], after);

    events.clear();
    arrivals.clear();
    input.TakeFrame(2, events, &arrivals);
    EXPECT_EQ(events.size(), 1u) << "the held key again";
    EXPECT_TRUE(arrivals.empty());

    // An event SDL stamped a while before the pump took it arrived then: the wait counts.
    SDL_Event late = Key(SDL_KEYDOWN, SDLK_SPACE);
    const Uint32 ticks = SDL_GetTicks();
    late.key.timestamp = ticks / 2;
    const double handled = host::desktop::SteadySeconds();
    input.Handle(late);
    events.clear();
    arrivals.clear();
    input.TakeFrame(3, events, &arrivals);
    ASSERT_EQ(arrivals.size(), 1u);
    const double waited = (ticks - ticks / 2) / 1000.0;
    EXPECT_LE(arrivals[0], handled - waited + 0.002);
    EXPECT_GE(arrivals[0], handled - waited - 0.1);
}

// A virtual controller through SDL's game-controller events: its connection, buttons, sticks
// (y turned to point up), triggers, pause and removal.
TEST(LiveInput, ControllersConnectSendButtonsAndAxesAndDisconnect)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    {
        LiveInput input;
        auto pump = [&] {
            SDL_PumpEvents();
            SDL_Event e;
            while (SDL_PollEvent(&e))
                input.Handle(e);
        };
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Pad Co Pad";
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(index, 0) << SDL_GetError();
        SDL_Joystick* joystick = SDL_JoystickOpen(index);
        ASSERT_NE(joystick, nullptr) << SDL_GetError();
        pump();
        EXPECT_EQ(Take(input, 1), Lines{"controller connect id=1 profile=extended vendor=\"Pad Co Pad\" attached=1"});

        SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
        SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1);
        SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_BACK, 1); // the platform has none
        pump();
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, -32768);
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, 16384);
        pump();
        // The stick's noise within a frame: the last value is what the frame gets.
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, 32767);
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
        pump();
        Lines frame2 = Take(input, 2);
        std::sort(frame2.begin(), frame2.end()); // SDL reports one update's changes in its own order
        EXPECT_EQ(frame2, (Lines{"controller axis id=1 name=leftx value=-1.000000", "controller axis id=1 name=lefty value=-1.000000", "controller button id=1 name=a value=1", "controller button id=1 name=down value=1",
                                 "controller button id=1 name=rtrigger value=1"}));

        SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 0);
        SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_START, 1);
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_RIGHTX, 16384);
        pump();
        SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_START, 0);
        pump();
        Lines frame3 = Take(input, 3);
        std::sort(frame3.begin(), frame3.end());
        EXPECT_EQ(frame3, (Lines{"controller axis id=1 name=rightx value=0.500015", "controller button id=1 name=a value=0", "controller pause id=1"}));

        SDL_JoystickClose(joystick);
        ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
        pump();
        // SDL lets go of what was held before it reports the removal.
        const Lines frame4 = Take(input, 4);
        ASSERT_FALSE(frame4.empty());
        EXPECT_EQ(frame4.back(), "controller disconnect id=1");
        for (size_t i = 0; i + 1 < frame4.size(); ++i)
            EXPECT_NE(frame4[i].find("value=0"), std::string::npos) << frame4[i];
        // A controller plugged in again is a new connection.
        const int again = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(again, 0) << SDL_GetError();
        pump();
        EXPECT_EQ(Take(input, 5), Lines{"controller connect id=1 profile=extended vendor=\"Pad Co Pad\" attached=1"});
        SDL_JoystickDetachVirtual(again);
        pump();
        EXPECT_EQ(Take(input, 6), Lines{"controller disconnect id=1"});
    }
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// The window tests' controller: lines appended to the file the variable names drive SDL's
// virtual joystick, whose events take the path of any controller's.
TEST(LiveInput, TheTestsVirtualControllerIsAControllerLikeAnyOther)
{
    TemporaryFolder folder{"vx-virtual-pad"};
    const std::string path = (folder.Path() / "pad").string();
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ASSERT_GE(file, 0);
    ASSERT_EQ(setenv("VX_VIRTUAL_CONTROLLER", path.c_str(), 1), 0);
    auto append = [&](const std::string& text) { ASSERT_EQ(write(file, text.data(), text.size()), ssize_t(text.size())); };
    {
        LiveInput input;
        auto frame = [&](uint64_t n) {
            std::vector<ScriptEvent> ignored;
            input.TakeFrame(n, ignored); // applies the file's new lines
            SDL_PumpEvents();
            SDL_Event e;
            while (SDL_PollEvent(&e))
                input.Handle(e);
            return Take(input, n);
        };
        append("attach Virtual Pad\n");
        EXPECT_EQ(frame(1), Lines{"controller connect id=1 profile=extended vendor=\"Virtual Pad\" attached=1"});
        append("button a 1\naxis lefty -32768\nbutt"); // a line not yet whole waits for its end
        Lines second = frame(2);
        std::sort(second.begin(), second.end());
        EXPECT_EQ(second, (Lines{"controller axis id=1 name=lefty value=1.000000", "controller button id=1 name=a value=1"}));
        append("on a 0\nbutton b 1\nbutton b 0\ndetach\n");
        const Lines last = frame(3);
        ASSERT_FALSE(last.empty());
        EXPECT_NE(std::find(last.begin(), last.end(), "controller button id=1 name=a value=0"), last.end());
        const auto tap = std::find(last.begin(), last.end(), "controller button id=1 name=b value=1");
        ASSERT_NE(tap, last.end()) << "a press and its release in one write are a tap";
        EXPECT_EQ(*(tap + 1), "controller button id=1 name=b value=0");
        EXPECT_EQ(last.back(), "controller disconnect id=1");
    }
    unsetenv("VX_VIRTUAL_CONTROLLER");
    close(file);
}
