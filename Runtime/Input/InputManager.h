#pragma once
// The global manager of the classic input model: key and mouse-button states per frame,
// mouse and joystick values, and the named virtual axes scripts query ("Horizontal", ...).
#include <cstdint>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Input/DynamicBitSet.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

class InputManager;
struct InputEvent;

struct InputAxis
{
    enum Type : int32_t
    {
        kKeyOrMouseButton = 0,
        kMouseMovement = 1,
        kJoystickAxis = 2,
    };

    InputAxis() = default;
    explicit InputAxis(const char* name) { SetName(name); }

    const core::string& GetName() const { return m_Name; }
    void SetName(const char* name);
    uint32_t GetNameHash() const { return nameHash; }
    void RecomputeNameHash();

    void Update(float deltaTime, const InputManager& input);
    void ApplyGravity(float deltaTime);

    DECLARE_SERIALIZE(InputAxis)

    core::string m_Name;
    uint32_t nameHash = 0;
    core::string descriptiveName;
    core::string descriptiveNegativeName;
    int32_t positiveButton = 0;
    int32_t negativeButton = 0;
    int32_t altPositiveButton = 0;
    int32_t altNegativeButton = 0;
    int32_t joyNum = 0;
    int32_t type = kKeyOrMouseButton;
    float value = 0;
    float rawValue = 0;
    int32_t axis = 0;
    float gravity = 0;
    float dead = 0.001f;
    float sensitivity = 0.1f;
    bool snap = false;
    bool invert = false;
};

class InputManager : public GlobalGameManager
{
    VX_DECLARE_OBJECT(InputManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum : int32_t
    {
        kJoystickAxisCount = 28,
    };

    InputManager(MemLabelId label, CreationMode mode);

    void CheckConsistency() override { ResetInput(); }
    void ResetToDefaults() override;

    // The caller keeps the code within 0-669.
    void SetKeyState(int32_t code, bool down);
    // Held: down now or went down this frame (a press and release in one frame counts).
    bool GetKey(int32_t code) const;
    bool GetKeyDown(int32_t code) const;
    bool GetKeyUp(int32_t code) const;

    // Rows 0-16 (0 is all joysticks combined), axes 0-27; outside that, ignored / 0.
    void SetJoystickAxis(int32_t row, int32_t axis, float value);
    float GetJoystickAxis(int32_t row, int32_t axis) const;

    // Once per frame: combines the joystick rows and updates every axis with the active
    // frame step of the time manager (0 without one).
    void ProcessInput();
    void ClearFrameState();
    void ResetInput();

    float GetAxis(const char* name) const;
    float GetAxisRaw(const char* name) const;
    bool GetButtonDown(const char* name) const;

    void MakeDefaultAxes();
    void AddNavigationAxes();
    dynamic_array<InputAxis>& GetAxes() { return m_Axes; }
    const dynamic_array<InputAxis>& GetAxes() const { return m_Axes; }

    const Vector2f& GetMousePosition() const { return mousePosition; }
    void SetMousePosition(const Vector2f& position) { mousePosition = position; }
    const Vector2f& GetMouseDelta() const { return mouseDelta; }
    void SetMouseDelta(const Vector2f& delta) { mouseDelta = delta; }
    const Vector2f& GetMouseScrollDelta() const { return scrollDelta; }
    void SetMouseScrollDelta(const Vector2f& delta) { scrollDelta = delta; }

    const Vector2f& GetCompositionCursorPos() const { return compositionCursorPos; }
    void SetCompositionCursorPos(const Vector2f& position) { compositionCursorPos = position; }
    // The characters of this frame's key-downs, one per key.
    const core::string& GetTypedText() const { return typedText; }
    void AppendTypedCharacter(char character) { typedText.push_back(character); }
    // The text an input method is composing; the device's keyboards compose none.
    const core::string& GetCompositionString() const { return compositionString; }
    void SetCompositionString(const core::string& text) { compositionString = text; }
    int32_t GetIMECompositionMode() const { return imeCompositionMode; }
    void SetIMECompositionMode(int32_t mode) { imeCompositionMode = mode; }

    bool GetQuitRequested() const { return quitRequested; }
    void SetQuitRequested(bool value) { quitRequested = value; }
    bool GetExitRequested() const { return exitRequested; }
    void SetExitRequested(bool value) { exitRequested = value; }

    // Touch-to-mouse simulation, once per frame before the player loop.
    void SimulateMouseWithTouches(int32_t display);
    void QueueMouseEvents(int32_t display, const bool pressed[3]);
    // Modifier bits of the held shift, control, alt and command keys.
    int32_t GetModifierBits() const;

private:
    dynamic_array<InputAxis> m_Axes;
    DynamicBitSet keysHeld;
    DynamicBitSet keysDown;
    DynamicBitSet keysUp;
    Vector2f mouseDelta;
    Vector2f scrollDelta;
    Vector2f mousePosition;
    float joystickAxes[kJoystickRowCount][kJoystickAxisCount] = {};
    Vector2f compositionCursorPos;
    int32_t imeCompositionMode = 0;
    core::string compositionString;
    core::string typedText;
    bool quitRequested = false;
    bool exitRequested = false;
};

InputManager& GetInputManager();
InputManager* GetInputManagerPtr();

// Sets up an event from the input manager's mouse state for the display.
void FillMouseEvent(int32_t display, InputEvent& event);
void QueueMouseButtonEvent(int32_t display, int32_t button, bool pressed);

// What the touch-to-mouse simulation keeps between frames.
struct MouseSimulationState
{
    int32_t previousPressedCount = 0;
    Vector2f lastMousePosition;
    bool previousButton[2] = {false, false};
};
MouseSimulationState& GetMouseSimulationState();

// The process-wide list of joysticks seen; an entry's index + 1 is the joystick's row.
class JoystickNames
{
public:
    explicit JoystickNames(MemLabelId label = kMemInput) : m_Entries(label) {}

    // -1 for a null name; the first entry with the name; else appended when `add`, or -1.
    int32_t FindOrAdd(const char* name, bool add);
    void SetConnected(const char* name, bool connected);
    // Every entry's name in order, "" for a disconnected one.
    dynamic_array<core::string> GetNames() const;

private:
    struct Entry
    {
        core::string name;
        bool connected;
    };
    dynamic_array<Entry> m_Entries;
};
JoystickNames& GetJoystickNames();
