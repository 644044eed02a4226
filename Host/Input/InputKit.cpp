#include "Host/Input/InputKit.h"
#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>
#include <mbedtls/base64.h>
#include "Runtime/Logging/LogAssert.h"

namespace host::input::kit
{
namespace
{
struct KeyEntry
{
    int32_t key;
    int32_t engineCode;
    const char* name;
};
const KeyEntry kKeys[] = {
#define VX_KIT_KEY(number, code, name) {number, code, name},
#include "Host/Input/InputKitKeys.def"
#undef VX_KIT_KEY
};

// The entry of a table whose field holds the number; null when none does.
template <class Entry, size_t N>
const Entry* FindEntry(const Entry (&table)[N], int32_t Entry::*field, int32_t number)
{
    for (const Entry& entry : table)
        if (entry.*field == number)
            return &entry;
    return nullptr;
}

const KeyEntry* FindKeyEntry(int32_t key) { return FindEntry(kKeys, &KeyEntry::key, key); }

// Where a control type reads a controller: a button, an axis direction, or both (the pad's
// directions come as buttons or as dpad axes).
struct ControlEntry
{
    int32_t type;
    const char* name;
    int button;    // GameController::Button, or -1
    int axis;      // GameController::Axis, or -1
    int direction; // 0 the negative side of the axis, 1 the positive
};
constexpr int kNoButton = -1, kNoAxis = -1;
using GC = GameController;
const ControlEntry kControls[] = {
    {kLeftStickUp, "Left Stick Up", kNoButton, GC::kLeftY, 1},
    {kLeftStickDown, "Left Stick Down", kNoButton, GC::kLeftY, 0},
    {kLeftStickLeft, "Left Stick Left", kNoButton, GC::kLeftX, 0},
    {kLeftStickRight, "Left Stick Right", kNoButton, GC::kLeftX, 1},
    {kRightStickUp, "Right Stick Up", kNoButton, GC::kRightY, 1},
    {kRightStickDown, "Right Stick Down", kNoButton, GC::kRightY, 0},
    {kRightStickLeft, "Right Stick Left", kNoButton, GC::kRightX, 0},
    {kRightStickRight, "Right Stick Right", kNoButton, GC::kRightX, 1},
    {kDPadUp, "DPad Up", GC::kUp, GC::kDpadY, 1},
    {kDPadDown, "DPad Down", GC::kDown, GC::kDpadY, 0},
    {kDPadLeft, "DPad Left", GC::kLeft, GC::kDpadX, 0},
    {kDPadRight, "DPad Right", GC::kRight, GC::kDpadX, 1},
    {kLeftShoulder, "Left Shoulder", GC::kLeftShoulder, kNoAxis, 0},
    {kRightShoulder, "Right Shoulder", GC::kRightShoulder, kNoAxis, 0},
    {kLeftTrigger, "Left Trigger", GC::kLeftTrigger, kNoAxis, 0},
    {kRightTrigger, "Right Trigger", GC::kRightTrigger, kNoAxis, 0},
    {kAction1, "A", GC::kA, kNoAxis, 0},
    {kAction2, "B", GC::kB, kNoAxis, 0},
    {kAction3, "X", GC::kX, kNoAxis, 0},
    {kAction4, "Y", GC::kY, kNoAxis, 0},
    {kPause, "Pause", kNoButton, kNoAxis, 0},
    {kMenu, "Menu", kNoButton, kNoAxis, 0},
};

const ControlEntry* FindControlEntry(int32_t type) { return FindEntry(kControls, &ControlEntry::type, type); }

// The press counters of the devices as the previous update left them: a counter that moved
// since is a press the frame must see, even when the key or button is up again.
struct SeenController
{
    std::weak_ptr<GameController> pad;
    uint32_t buttons[GC::kButtonCount] = {};
    uint32_t axes[GC::kAxisCount][2] = {};
    uint32_t pauses = 0;
};
struct Seen
{
    std::map<int32_t, uint32_t> keys;
    // By address, so each read finds its controller's record at once, however many are
    // connected; the weak reference tells a controller gone from a new one at its address.
    std::unordered_map<const GameController*, SeenController> controllers;
};
Seen gSeen;
uint64_t gSeenRecordsExamined = 0;
std::vector<ActionSet*> gSets;

const SeenController* SeenOf(const ControllerRef& pad)
{
    auto at = gSeen.controllers.find(pad.get());
    if (at == gSeen.controllers.end())
        return nullptr;
    ++gSeenRecordsExamined;
    return at->second.pad.lock() == pad ? &at->second : nullptr;
}

void RememberDevices()
{
    gSeen.keys.clear();
    for (const auto& entry : GetKeyboard().keys)
        gSeen.keys[entry.first] = entry.second.presses;
    gSeen.controllers.clear();
    for (const ControllerRef& pad : GetControllers())
    {
        SeenController seen;
        seen.pad = pad;
        std::memcpy(seen.buttons, pad->buttonPresses, sizeof seen.buttons);
        std::memcpy(seen.axes, pad->axisPresses, sizeof seen.axes);
        seen.pauses = pad->pausePresses;
        gSeen.controllers[pad.get()] = seen;
    }
}

// A binding's state at this update.
struct Reading
{
    float value = 0;
    bool down = false;
    // Went down since the previous update (it may be up again).
    bool pressed = false;
    void Merge(const Reading& other)
    {
        value = std::max(value, other.value);
        down = down || other.down;
        pressed = pressed || other.pressed;
    }
};

Reading ReadControl(const ControlEntry& control, const ControllerRef& pad)
{
    static const SeenController kNothingSeen;
    const SeenController* seen = SeenOf(pad);
    if (seen == nullptr)
        seen = &kNothingSeen;
    Reading reading;
    if (control.type == kPause)
    {
        reading.pressed = pad->pausePresses != seen->pauses;
        reading.value = reading.pressed ? 1.0f : 0.0f;
        return reading;
    }
    if (control.button != kNoButton)
    {
        const GC::Button b = GC::Button(control.button);
        reading.value = pad->buttons[b];
        reading.down = pad->IsPressed(b);
        reading.pressed = pad->buttonPresses[b] != seen->buttons[b];
    }
    if (control.axis != kNoAxis)
    {
        const float signedValue = pad->axes[control.axis] * (control.direction ? 1.0f : -1.0f);
        reading.value = std::max(reading.value, std::max(signedValue, 0.0f));
        reading.down = reading.down || signedValue > GC::kAxisPressThreshold;
        reading.pressed = reading.pressed || pad->axisPresses[control.axis][control.direction] != seen->axes[control.axis][control.direction];
    }
    return reading;
}

Reading Read(const Binding& binding)
{
    Reading reading;
    if (binding.kind == Binding::kKey)
    {
        const int32_t code = EngineKeyCode(binding.code);
        const KeyboardDevice& keyboard = GetKeyboard();
        auto seen = gSeen.keys.find(code);
        reading.down = keyboard.IsDown(code);
        reading.pressed = keyboard.Presses(code) != (seen != gSeen.keys.end() ? seen->second : 0);
        reading.value = reading.down || reading.pressed ? 1.0f : 0.0f;
    }
    else if (const ControlEntry* control = binding.kind == Binding::kController ? FindControlEntry(binding.code) : nullptr)
        for (const ControllerRef& pad : GetControllers())
            reading.Merge(ReadControl(*control, pad));
    return reading;
}

// What went down since the previous update, keys first, in a fixed order.
std::vector<Binding> FoundBindings()
{
    std::vector<Binding> found;
    for (const auto& entry : GetKeyboard().keys)
    {
        auto seen = gSeen.keys.find(entry.first);
        const int32_t key = KeyOfEngineCode(entry.first);
        if (key != kKeyNone && entry.second.presses != (seen != gSeen.keys.end() ? seen->second : 0))
            found.push_back(Binding::OfKey(key));
    }
    for (const ControllerRef& pad : GetControllers())
        for (const ControlEntry& control : kControls)
        {
            const Binding binding = Binding::OfControl(control.type);
            if (ReadControl(control, pad).pressed && std::find(found.begin(), found.end(), binding) == found.end())
                found.push_back(binding);
        }
    return found;
}

// Little-endian fields of the saved record.
void PutInt(std::vector<uint8_t>& out, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(uint32_t(value) >> (8 * i)));
}

struct Cursor
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    size_t Left() const { return size - at; }
    bool Int(int32_t& value)
    {
        if (Left() < 4)
            return false;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(data[at + i]) << (8 * i);
        at += 4;
        value = int32_t(v);
        return true;
    }
};

constexpr char kMagic[4] = {'B', 'I', 'N', 'D'};
constexpr int32_t kVersion = 2;
} // namespace

int32_t EngineKeyCode(int32_t key)
{
    const KeyEntry* entry = FindKeyEntry(key);
    return entry ? entry->engineCode : -1;
}

int32_t KeyOfEngineCode(int32_t code)
{
    const KeyEntry* entry = FindEntry(kKeys, &KeyEntry::engineCode, code);
    return entry ? entry->key : kKeyNone;
}

const char* KeyName(int32_t key)
{
    const KeyEntry* entry = FindKeyEntry(key);
    return entry ? entry->name : "";
}

bool IsModifierKey(int32_t key) { return key >= 1 && key <= 5; }

const char* ControlName(int32_t control)
{
    const ControlEntry* entry = FindControlEntry(control);
    return entry ? entry->name : "";
}

bool Binding::IsValid() const
{
    return (kind == kKey && FindKeyEntry(code) != nullptr) || (kind == kController && FindControlEntry(code) != nullptr);
}

std::string BindingName(const Binding& binding)
{
    if (binding.kind == Binding::kKey)
        return KeyName(binding.code);
    if (binding.kind == Binding::kController)
        return ControlName(binding.code);
    return "";
}

void Action::ListenForBindingReplacing(const Binding& replaced)
{
    m_Replaced = replaced;
    m_Listening = true;
}

ActionSet::ActionSet() { gSets.push_back(this); }
ActionSet::~ActionSet() { gSets.erase(std::find(gSets.begin(), gSets.end(), this)); }

Action& ActionSet::CreateAction(const std::string& name)
{
    m_Actions.push_back(std::make_unique<Action>(*this, name));
    return *m_Actions.back();
}

Action* ActionSet::Find(const std::string& name) const
{
    for (const std::unique_ptr<Action>& action : m_Actions)
        if (action->Name() == name)
            return action.get();
    return nullptr;
}

bool ActionSet::Takes(Action& listener, const Binding& found) const
{
    if (found.kind == Binding::kKey && IsModifierKey(found.code) && !listenOptions.acceptModifierKeys)
        return false;
    if (!listenOptions.allowDuplicates && !(found == listener.m_Replaced))
        for (const std::unique_ptr<Action>& action : m_Actions)
            for (const Binding& binding : action->m_Bindings)
                if (binding == found)
                    return false;
    return !listenOptions.filter || listenOptions.filter(listener, found);
}

void ActionSet::Accept(Action& listener, const Binding& found)
{
    std::vector<Binding>& bindings = listener.m_Bindings;
    auto at = std::find(bindings.begin(), bindings.end(), listener.m_Replaced);
    if (at == bindings.end())
        bindings.push_back(found);
    else if (listenOptions.keepReplacedBinding)
        bindings.insert(at + 1, found);
    else
        *at = found;
    listener.m_Listening = false;
    // The press was the listening's: the action takes it as held, not as its own press.
    listener.m_Down = listener.m_WasDown = true;
}

void ActionSet::Update()
{
    for (const std::unique_ptr<Action>& action : m_Actions)
    {
        Reading reading;
        for (const Binding& binding : action->m_Bindings)
            reading.Merge(Read(binding));
        // An action's first update takes what was held before it as down already; what went down
        // since the previous update is its press.
        action->m_WasDown = action->m_Updated ? action->m_Down : reading.down && !reading.pressed;
        action->m_Updated = true;
        action->m_Down = reading.down || reading.pressed;
        // A press already let go counts in full for the update that sees it.
        action->m_Value = !reading.down && reading.pressed ? 1.0f : reading.value;
    }
    std::vector<Binding> found;
    bool searched = false;
    for (const std::unique_ptr<Action>& action : m_Actions)
    {
        if (!action->m_Listening)
            continue;
        if (!searched)
            found = FoundBindings(), searched = true;
        for (const Binding& binding : found)
        {
            if (!action->m_Listening)
                break;
            if (Takes(*action, binding))
            {
                Accept(*action, binding);
                break;
            }
        }
    }
}

std::vector<uint8_t> EncodeBindings(const std::vector<SavedAction>& actions)
{
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    PutInt(out, kVersion);
    PutInt(out, int32_t(actions.size()));
    for (const SavedAction& action : actions)
    {
        PutInt(out, int32_t(action.name.size()));
        out.insert(out.end(), action.name.begin(), action.name.end());
        PutInt(out, int32_t(action.bindings.size()));
        for (const Binding& binding : action.bindings)
        {
            PutInt(out, binding.kind);
            PutInt(out, binding.code);
        }
    }
    return out;
}

bool DecodeBindings(const uint8_t* data, size_t size, std::vector<SavedAction>& actions)
{
    Cursor in{data, size};
    int32_t version = 0, count = 0;
    if (size < 4 || std::memcmp(data, kMagic, 4) != 0)
        return false;
    in.at = 4;
    if (!in.Int(version) || version != kVersion || !in.Int(count) || count < 0 || count > kMaxSavedActions)
        return false;
    std::vector<SavedAction> read;
    for (int32_t i = 0; i < count; ++i)
    {
        SavedAction action;
        int32_t length = 0, bindings = 0;
        if (!in.Int(length) || length < 0 || length > kMaxSavedNameBytes || size_t(length) > in.Left())
            return false;
        action.name.assign(reinterpret_cast<const char*>(data + in.at), size_t(length));
        in.at += size_t(length);
        if (!in.Int(bindings) || bindings < 0 || bindings > kMaxSavedBindings || size_t(bindings) * 8 > in.Left())
            return false;
        for (int32_t b = 0; b < bindings; ++b)
        {
            Binding binding;
            int32_t kind = 0;
            in.Int(kind), in.Int(binding.code);
            binding.kind = Binding::Kind(kind == Binding::kKey || kind == Binding::kController ? kind : Binding::kNone);
            if (!binding.IsValid())
                return false;
            action.bindings.push_back(binding);
        }
        read.push_back(std::move(action));
    }
    if (in.Left() != 0)
        return false;
    actions = std::move(read);
    return true;
}

std::string ActionSet::Save() const
{
    std::vector<SavedAction> actions;
    for (const std::unique_ptr<Action>& action : m_Actions)
        actions.push_back({action->Name(), action->Bindings()});
    const std::vector<uint8_t> bytes = EncodeBindings(actions);
    size_t length = 0;
    mbedtls_base64_encode(nullptr, 0, &length, bytes.data(), bytes.size());
    std::string text(length, '\0');
    mbedtls_base64_encode(reinterpret_cast<unsigned char*>(text.data()), text.size(), &length, bytes.data(), bytes.size());
    text.resize(length);
    return text;
}

bool ActionSet::Load(const std::string& text)
{
    const unsigned char* source = reinterpret_cast<const unsigned char*>(text.data());
    size_t length = 0;
    std::vector<SavedAction> actions;
    bool ok = mbedtls_base64_decode(nullptr, 0, &length, source, text.size()) != MBEDTLS_ERR_BASE64_INVALID_CHARACTER;
    std::vector<uint8_t> bytes(length);
    ok = ok && mbedtls_base64_decode(bytes.data(), bytes.size(), &length, source, text.size()) == 0 && DecodeBindings(bytes.data(), length, actions);
    if (!ok)
    {
        WarningString("The saved input bindings are damaged; the bindings are kept as they were");
        return false;
    }
    for (SavedAction& saved : actions)
        if (Action* action = Find(saved.name))
            action->SetBindings(std::move(saved.bindings));
    return true;
}

void ActiveDevice::Vibrate(float intensity) const
{
    if (kind != kController || !controller)
        return;
    controller->vibration.intensity = intensity;
    controller->vibration.running = true;
    ++controller->vibration.starts;
}

void ActiveDevice::StopVibration() const
{
    if (kind != kController || !controller)
        return;
    controller->vibration.intensity = 0;
    controller->vibration.running = false;
    ++controller->vibration.stops;
}

ActiveDevice GetActiveDevice()
{
    ActiveDevice device;
    uint64_t latest = 0;
    if (GetKeyboard().lastInput > latest)
        latest = GetKeyboard().lastInput, device.kind = ActiveDevice::kKeyboard;
    for (const ControllerRef& pad : GetControllers())
        if (pad->lastInput > latest)
            latest = pad->lastInput, device.kind = ActiveDevice::kController, device.controller = pad;
    if (GetLastTouchInput() > latest)
        device.kind = ActiveDevice::kTouch, device.controller = nullptr;
    return device;
}

bool IsTouchInputInUse() { return GetActiveDevice().kind == ActiveDevice::kTouch; }

void UpdateInputKit()
{
    for (ActionSet* set : std::vector<ActionSet*>(gSets))
        set->Update();
    RememberDevices();
}

void ResetInputKit() { gSeen = Seen(); }

uint64_t SeenRecordsExamined() { return gSeenRecordsExamined; }
} // namespace host::input::kit
