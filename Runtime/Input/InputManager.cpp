#include "Runtime/Input/InputManager.h"
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Utilities/HashFunctions.h"
#include "Runtime/Utilities/LazyStatic.h"

VX_IMPLEMENT_OBJECT(InputManager, InputManager, kTypeFlagsNone,
                    info.initCallback = &InitializeKeyNameMap;
                    info.cleanupCallback = &CleanupKeyNameMap);

InputManager& GetInputManager() { return static_cast<InputManager&>(GetGlobalManager(kInputManagerSlot)); }
InputManager* GetInputManagerPtr() { return static_cast<InputManager*>(GetGlobalManagerPtr(kInputManagerSlot)); }

// ---- axes ----

void InputAxis::SetName(const char* name)
{
    m_Name = name ? name : "";
    RecomputeNameHash();
}

void InputAxis::RecomputeNameHash() { nameHash = core::HashFNV1a32(m_Name.data(), m_Name.size()); }

void InputAxis::ApplyGravity(float deltaTime)
{
    if (gravity == 0)
        return;
    const float step = gravity * deltaTime;
    if (value > 0)
        value = value - step < 0 ? 0 : value - step;
    else if (value < 0)
        value = value + step > 0 ? 0 : value + step;
}

void InputAxis::Update(float deltaTime, const InputManager& input)
{
    // The stored value of an inverted axis is the negated one.
    if (invert)
        value = -value;

    if (type == kJoystickAxis)
    {
        const float v = input.GetJoystickAxis(joyNum, axis);
        rawValue = v;
        const float s = v * sensitivity;
        if (s > 1)
            value = 1;
        else if (s < -1)
            value = -1;
        else if (s > -dead && s < dead)
            value = 0;
        else if (s > 0)
            value = (s - dead) / (1 - dead);
        else
            value = -((-s - dead) / (1 - dead));
    }
    else if (type == kMouseMovement)
    {
        const Vector2f& delta = input.GetMouseDelta();
        const Vector2f& scroll = input.GetMouseScrollDelta();
        const float source = axis == 0 ? delta.x : axis == 1 ? delta.y
                                               : axis == 3   ? scroll.x
                                                             : scroll.y;
        rawValue = source;
        value = source * sensitivity;
    }
    else if (type == kKeyOrMouseButton)
    {
        const bool positive = input.GetKey(positiveButton) || input.GetKey(altPositiveButton);
        const bool negative = input.GetKey(negativeButton) || input.GetKey(altNegativeButton);
        rawValue = 0;
        if (positive && negative)
        {
        }
        else if (positive)
        {
            if (snap && value < 0)
                value = 0;
            else
            {
                value += deltaTime * sensitivity;
                if (value < 0)
                    value += deltaTime * gravity;
            }
            value = value > 1 ? 1 : value;
            rawValue = 1;
        }
        else if (negative)
        {
            if (snap && value > 0)
                value = 0;
            else
            {
                value -= deltaTime * sensitivity;
                if (value > 0)
                    value -= deltaTime * gravity;
            }
            value = value < -1 ? -1 : value;
            rawValue = -1;
        }
        else
            ApplyGravity(deltaTime);
    }

    if (invert)
    {
        value = -value;
        rawValue = -rawValue;
    }
}

// ---- manager ----

InputManager::InputManager(MemLabelId label, CreationMode mode)
    : GlobalGameManager(label, mode), m_Axes(kMemDynamicArray), keysHeld(kMemDefault), keysDown(kMemDefault), keysUp(kMemDefault)
{
    MakeDefaultAxes();
    keysHeld.resize(kKeyCodeCount);
    keysDown.resize(kKeyCodeCount);
    keysUp.resize(kKeyCodeCount);
}

void InputManager::ResetToDefaults()
{
    m_Axes.clear();
    MakeDefaultAxes();
}

void InputManager::SetKeyState(int32_t code, bool down)
{
    // Codes come from platform key tables; one outside ours must not write past the sets.
    if (code < 0 || code >= kKeyCodeCount)
        return;
    if (down)
    {
        if (!keysHeld.test(code))
            keysDown.set(code);
        keysHeld.set(code);
    }
    else
    {
        if (keysHeld.test(code))
            keysUp.set(code);
        keysHeld.reset(code);
    }
}

bool InputManager::GetKey(int32_t code) const
{
    return code > 0 && code < kKeyCodeCount && (keysHeld.test(code) || keysDown.test(code));
}
bool InputManager::GetKeyDown(int32_t code) const { return code > 0 && code < kKeyCodeCount && keysDown.test(code); }
bool InputManager::GetKeyUp(int32_t code) const { return code > 0 && code < kKeyCodeCount && keysUp.test(code); }

void InputManager::SetJoystickAxis(int32_t row, int32_t axis, float value)
{
    if (row < 0 || row >= kJoystickRowCount || axis < 0 || axis >= kJoystickAxisCount)
        return;
    joystickAxes[row][axis] = value;
}

float InputManager::GetJoystickAxis(int32_t row, int32_t axis) const
{
    if (row < 0 || row >= kJoystickRowCount || axis < 0 || axis >= kJoystickAxisCount)
        return 0;
    return joystickAxes[row][axis];
}

void InputManager::ProcessInput()
{
    float* combined = joystickAxes[0];
    for (int32_t i = 0; i < kJoystickAxisCount; ++i)
        combined[i] = 0;
    for (int32_t row = 1; row < kJoystickRowCount; ++row)
        for (int32_t i = 0; i < kJoystickAxisCount; ++i)
            if (std::fabs(joystickAxes[row][i]) > std::fabs(combined[i]))
                combined[i] = joystickAxes[row][i];

    const TimeManager* time = GetTimeManagerPtr();
    const float deltaTime = time ? time->GetDeltaTime() : 0.0f;
    for (InputAxis& axis : m_Axes)
        axis.Update(deltaTime, *this);
}

void InputManager::ClearFrameState()
{
    keysDown.reset();
    keysUp.reset();
    mouseDelta = Vector2f();
    scrollDelta = Vector2f();
    typedText.clear();
}

void InputManager::ResetInput()
{
    for (InputAxis& axis : m_Axes)
        axis.value = axis.rawValue = 0;
    keysHeld.reset();
    keysDown.reset();
    keysUp.reset();
    std::memset(joystickAxes, 0, sizeof(joystickAxes));
    mouseDelta = Vector2f();
    scrollDelta = Vector2f();
}

namespace
{
// Walks the axes that answer to `name` exactly.
template <class Visit>
void ForEachAxisNamed(const dynamic_array<InputAxis>& axes, const char* name, Visit visit)
{
    if (name == nullptr)
        return;
    const size_t length = std::strlen(name);
    const uint32_t hash = core::HashFNV1a32(name, length);
    for (const InputAxis& axis : axes)
        if (axis.nameHash == hash && axis.m_Name.size() == length && std::memcmp(axis.m_Name.data(), name, length) == 0)
            visit(axis);
}

// The first value of largest magnitude wins.
void KeepLargest(float& best, float candidate)
{
    if (std::fabs(candidate) > std::fabs(best))
        best = candidate;
}
}

float InputManager::GetAxis(const char* name) const
{
    float result = 0;
    ForEachAxisNamed(m_Axes, name, [&](const InputAxis& axis) { KeepLargest(result, axis.value); });
    return result;
}

float InputManager::GetAxisRaw(const char* name) const
{
    float result = 0;
    ForEachAxisNamed(m_Axes, name, [&](const InputAxis& axis) {
        KeepLargest(result, axis.type == InputAxis::kKeyOrMouseButton ? axis.rawValue : axis.value);
    });
    return result;
}

bool InputManager::GetButtonDown(const char* name) const
{
    bool down = false;
    ForEachAxisNamed(m_Axes, name, [&](const InputAxis& axis) {
        if (axis.type == InputAxis::kKeyOrMouseButton)
            down = down || GetKeyDown(axis.positiveButton) || GetKeyDown(axis.negativeButton) ||
                   GetKeyDown(axis.altPositiveButton) || GetKeyDown(axis.altNegativeButton);
    });
    return down;
}

int32_t InputManager::GetModifierBits() const
{
    int32_t bits = 0;
    if (GetKey(303) || GetKey(304))
        bits |= 1;
    if (GetKey(305) || GetKey(306))
        bits |= 2;
    if (GetKey(307) || GetKey(308))
        bits |= 4;
    if (GetKey(309) || GetKey(310))
        bits |= 8;
    return bits;
}

// ---- default axes ----

namespace
{
struct DefaultAxis
{
    const char* name;
    int32_t type;
    const char* positive;
    const char* negative;
    const char* altPositive;
    const char* altNegative;
    float gravity;
    float dead;
    float sensitivity;
    bool snap;
    int32_t axis;
    bool invert;
};

const DefaultAxis kDefaultAxes[] = {
    {"Horizontal", 0, "right", "left", "d", "a", 3, 0.001f, 3, true, 0, false},
    {"Vertical", 0, "up", "down", "w", "s", 3, 0.001f, 3, true, 0, false},
    {"Fire1", 0, "left ctrl", "", "mouse 0", "", 1000, 0.001f, 1000, false, 0, false},
    {"Fire2", 0, "left alt", "", "mouse 1", "", 1000, 0.001f, 1000, false, 0, false},
    {"Fire3", 0, "left shift", "", "mouse 2", "", 1000, 0.001f, 1000, false, 0, false},
    {"Jump", 0, "space", "", "", "", 1000, 0.001f, 1000, false, 0, false},
    {"Mouse X", 1, "", "", "", "", 0, 0, 0.1f, false, 0, false},
    {"Mouse Y", 1, "", "", "", "", 0, 0, 0.1f, false, 1, false},
    {"Mouse ScrollWheel", 1, "", "", "", "", 0, 0, 0.1f, false, 2, false},
    {"Horizontal", 2, "", "", "", "", 0, 0.19f, 1, false, 0, false},
    {"Vertical", 2, "", "", "", "", 0, 0.19f, 1, false, 1, true},
    {"Fire1", 0, "joystick button 0", "", "", "", 1000, 0.001f, 1000, false, 0, false},
    {"Fire2", 0, "joystick button 1", "", "", "", 1000, 0.001f, 1000, false, 0, false},
    {"Fire3", 0, "joystick button 2", "", "", "", 1000, 0.001f, 1000, false, 0, false},
    {"Jump", 0, "joystick button 3", "", "", "", 1000, 0.001f, 1000, false, 0, false},
};

const DefaultAxis kNavigationAxes[] = {
    {"Submit", 0, "return", "", "joystick button 0", "", 1000, 0.001f, 1000, false, 0, false},
    {"Submit", 0, "enter", "", "space", "", 1000, 0.001f, 1000, false, 0, false},
    {"Cancel", 0, "escape", "", "joystick button 1", "", 1000, 0.001f, 1000, false, 0, false},
};

template <size_t N>
void AppendAxes(dynamic_array<InputAxis>& axes, const DefaultAxis (&table)[N])
{
    for (const DefaultAxis& d : table)
    {
        InputAxis& axis = axes.emplace_back(d.name);
        axis.type = d.type;
        axis.positiveButton = KeyNameToKeyCode(d.positive);
        axis.negativeButton = KeyNameToKeyCode(d.negative);
        axis.altPositiveButton = KeyNameToKeyCode(d.altPositive);
        axis.altNegativeButton = KeyNameToKeyCode(d.altNegative);
        axis.gravity = d.gravity;
        axis.dead = d.dead;
        axis.sensitivity = d.sensitivity;
        axis.snap = d.snap;
        axis.axis = d.axis;
        axis.invert = d.invert;
    }
}
}

void InputManager::MakeDefaultAxes()
{
    AppendAxes(m_Axes, kDefaultAxes);
    AddNavigationAxes();
}

void InputManager::AddNavigationAxes() { AppendAxes(m_Axes, kNavigationAxes); }

// ---- joystick names ----

namespace
{
LazyStaticObject<JoystickNames> s_JoystickNames(kMemInput, "Input", "JoystickNames");
}

JoystickNames& GetJoystickNames() { return *s_JoystickNames.Get(); }

int32_t JoystickNames::FindOrAdd(const char* name, bool add)
{
    if (name == nullptr)
        return -1;
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (std::strcmp(m_Entries[i].name.c_str(), name) == 0)
            return int32_t(i);
    if (!add)
        return -1;
    m_Entries.push_back(Entry{core::string(name, kMemString), true});
    return int32_t(m_Entries.size() - 1);
}

void JoystickNames::SetConnected(const char* name, bool connected)
{
    if (name == nullptr)
        return;
    for (Entry& entry : m_Entries)
        if (std::strcmp(entry.name.c_str(), name) == 0)
            entry.connected = connected;
}

dynamic_array<core::string> JoystickNames::GetNames() const
{
    dynamic_array<core::string> names(kMemInput);
    for (const Entry& entry : m_Entries)
        names.push_back(entry.connected ? entry.name : core::string());
    return names;
}

// ---- serialized form ----

namespace
{
// Buttons are stored by key name; a stored name the table does not know reads as no key.
template <class TransferFunction>
void TransferKeyName(TransferFunction& transfer, int32_t& code, const char* name)
{
    core::string keyName(kMemString);
    if constexpr (!TransferFunction::IsReading())
        keyName = KeyCodeToKeyName(code);
    transfer.Transfer(keyName, name);
    if constexpr (TransferFunction::IsReading())
        if (ReadLastField(transfer))
            code = KeyNameToKeyCode(keyName.c_str());
}
}

template <class TransferFunction>
void InputAxis::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    TRANSFER(m_Name);
    TRANSFER(descriptiveName);
    TRANSFER(descriptiveNegativeName);
    TransferKeyName(transfer, negativeButton, "negativeButton");
    TransferKeyName(transfer, positiveButton, "positiveButton");
    TransferKeyName(transfer, altNegativeButton, "altNegativeButton");
    TransferKeyName(transfer, altPositiveButton, "altPositiveButton");
    TRANSFER(gravity);
    TRANSFER(dead);
    TRANSFER(sensitivity);
    TRANSFER(snap);
    TRANSFER(invert);
    transfer.Align();
    TRANSFER(type);
    TRANSFER(axis);
    TRANSFER(joyNum);
    if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapPPtrTransfer())
        RecomputeNameHash();
}
INSTANTIATE_TEMPLATE_TRANSFER(InputAxis)

template <class TransferFunction>
void InputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TRANSFER(m_Axes);
    transfer.Align();
    // Older settings predate the navigation axes.
    if (transfer.IsVersionSmallerOrEqual(1))
        AddNavigationAxes();
}
IMPLEMENT_OBJECT_SERIALIZE(InputManager)
