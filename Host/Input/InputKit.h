#pragma once
// The input kit: named actions of an action set, bound to keys and controller controls, read
// from the devices of InputDevices.h once per frame; listening for a new binding; the bindings
// of a set saved as one Base64 text; the active device and its rumble.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "Host/Input/InputDevices.h"

namespace host::input::kit
{
// A key by the kit's number (InputKitKeys.def): 83-86 the arrows left, right, up, down; 36 A to
// 61 Z; 76 Space; 13 Escape; 72 Return.
enum Key : int32_t
{
    kKeyNone = 0,
    kKeyEscape = 13,
    kKeyA = 36,
    kKeyZ = 61,
    kKeyReturn = 72,
    kKeySpace = 76,
    kKeyLeftArrow = 83,
    kKeyRightArrow = 84,
    kKeyUpArrow = 85,
    kKeyDownArrow = 86,
};
// The engine's key code of a kit key number; -1 for a number the kit does not have.
int32_t EngineKeyCode(int32_t key);
// The kit number of an engine key code; kKeyNone for a code no kit key has.
int32_t KeyOfEngineCode(int32_t code);
// "Left Arrow", "A", "Space"; "" for an unknown number.
const char* KeyName(int32_t key);
// Shift, Alt, Command, Control, Caps Lock.
bool IsModifierKey(int32_t key);

// A controller control by the kit's control type. Sticks and the pad's axes count as down past
// GameController::kAxisPressThreshold, buttons when pressed.
enum ControlType : int32_t
{
    kControlNone = 0,
    kLeftStickUp = 1,
    kLeftStickDown = 2,
    kLeftStickLeft = 3,
    kLeftStickRight = 4,
    kRightStickUp = 6,
    kRightStickDown = 7,
    kRightStickLeft = 8,
    kRightStickRight = 9,
    kDPadUp = 11,
    kDPadDown = 12,
    kDPadLeft = 13,
    kDPadRight = 14,
    kLeftShoulder = 15,
    kRightShoulder = 16,
    kLeftTrigger = 17,
    kRightTrigger = 18,
    kAction1 = 19, // a
    kAction2 = 20, // b
    kAction3 = 21, // x
    kAction4 = 22, // y
    kPause = 101,  // the controller's pause event: down for one update
    kMenu = 105,   // a second system button this host's controllers do not have
};
// "Left Stick Up", "A", "Pause"; "" for an unknown type.
const char* ControlName(int32_t control);

// One binding of an action. The kind numbers are those of the saved text.
struct Binding
{
    enum Kind : int32_t
    {
        kNone = 0,
        kKey = 1,
        kController = 2,
    };
    Kind kind = kNone;
    int32_t code = 0; // the key number or the control type
    static Binding OfKey(int32_t key) { return {kKey, key}; }
    static Binding OfControl(int32_t control) { return {kController, control}; }
    bool operator==(const Binding&) const = default;
    // Known kind and a number the kit has.
    bool IsValid() const;
};
// The key's or control's name; "" for an invalid binding.
std::string BindingName(const Binding& binding);

class ActionSet;
class Action;

// How listening accepts a binding. The filter sees each binding found (it may stop the
// listening itself) and answers whether to take it.
struct ListenOptions
{
    // Take a binding another action of the set already has (cleared: it is passed over).
    bool allowDuplicates = true;
    // Add the binding found after the one it replaces instead of in its place.
    bool keepReplacedBinding = false;
    // Take Shift, Alt, Command, Control or Caps Lock pressed alone.
    bool acceptModifierKeys = true;
    std::function<bool(Action&, const Binding&)> filter;
};

// A named action: its bindings in order, and its state as of the kit's last update.
class Action
{
public:
    Action(ActionSet& set, std::string name) : m_Set(set), m_Name(std::move(name)) {}
    const std::string& Name() const { return m_Name; }
    ActionSet& Set() const { return m_Set; }

    void AddBinding(const Binding& binding) { m_Bindings.push_back(binding); }
    const std::vector<Binding>& Bindings() const { return m_Bindings; }
    void SetBindings(std::vector<Binding> bindings) { m_Bindings = std::move(bindings); }

    // The next key press, button or axis past the threshold replaces `replaced` (or is added
    // when the action does not have it), under the set's listen options.
    void ListenForBindingReplacing(const Binding& replaced);
    void StopListening() { m_Listening = false; }
    bool IsListening() const { return m_Listening; }

    // 0..1: the strongest binding.
    float Value() const { return m_Value; }
    bool IsPressed() const { return m_Down; }
    // Down at this update and not at the one before. An action's first update counts what was
    // held at the kit's previous update as down before, so a key held across the action's
    // creation is no press, and one pressed after it is.
    bool WasPressed() const { return m_Down && !m_WasDown; }
    bool WasReleased() const { return !m_Down && m_WasDown; }

private:
    friend class ActionSet;
    ActionSet& m_Set;
    std::string m_Name;
    std::vector<Binding> m_Bindings;
    Binding m_Replaced;
    bool m_Listening = false;
    float m_Value = 0;
    bool m_Down = false, m_WasDown = false;
    bool m_Updated = false;
};

// -1..1 from a negative and a positive action.
struct OneAxisAction
{
    Action* negative = nullptr;
    Action* positive = nullptr;
    float Value() const { return positive->Value() - negative->Value(); }
};

// x and y, each -1..1, from four actions.
struct TwoAxisAction
{
    OneAxisAction x, y;
    float X() const { return x.Value(); }
    float Y() const { return y.Value(); }
};

// A set of actions, known to the kit from construction to destruction.
class ActionSet
{
public:
    ActionSet();
    ~ActionSet();
    ActionSet(const ActionSet&) = delete;
    ActionSet& operator=(const ActionSet&) = delete;

    // Actions keep their address for the set's life.
    Action& CreateAction(const std::string& name);
    OneAxisAction CreateOneAxisAction(Action& negative, Action& positive) { return {&negative, &positive}; }
    TwoAxisAction CreateTwoAxisAction(Action& left, Action& right, Action& down, Action& up) { return {{&left, &right}, {&down, &up}}; }
    Action* Find(const std::string& name) const;
    const std::vector<std::unique_ptr<Action>>& Actions() const { return m_Actions; }

    ListenOptions listenOptions;

    // Base64 of every action's bindings.
    std::string Save() const;
    // A damaged text loads nothing, logs one warning and answers false; actions the text names
    // that the set does not have are skipped.
    bool Load(const std::string& text);

    // What the kit's update runs for each set.
    void Update();

private:
    bool Takes(Action& listener, const Binding& found) const;
    void Accept(Action& listener, const Binding& found);
    std::vector<std::unique_ptr<Action>> m_Actions;
};

// Limits of a loaded text.
constexpr int32_t kMaxSavedActions = 256;
constexpr int32_t kMaxSavedBindings = 64;
constexpr int32_t kMaxSavedNameBytes = 256;

// The saved text's record before Base64, and its reading: false for damaged bytes.
struct SavedAction
{
    std::string name;
    std::vector<Binding> bindings;
};
std::vector<uint8_t> EncodeBindings(const std::vector<SavedAction>& actions);
bool DecodeBindings(const uint8_t* data, size_t size, std::vector<SavedAction>& actions);

// The device that took the latest input.
struct ActiveDevice
{
    enum Kind
    {
        kNone,
        kKeyboard,
        kController,
        kTouch,
    };
    Kind kind = kNone;
    ControllerRef controller;
    // Rumble of a controller; other devices have no motor.
    void Vibrate(float intensity) const;
    void StopVibration() const;
};
ActiveDevice GetActiveDevice();
// While the latest input came from a touch.
bool IsTouchInputInUse();

// One update of every action set: runs once a frame before any script's Update.
void UpdateInputKit();
// Forgets what the last update saw of the devices (tests, and a fresh start).
void ResetInputKit();
// The records of what the previous update saw of a controller that reads have examined so far,
// the measure of a frame's work: one per controller read, whatever the number connected.
uint64_t SeenRecordsExamined();
} // namespace host::input::kit
