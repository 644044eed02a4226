#pragma once
// Native halves of the internal calls of the managed input, gyroscope, on-screen keyboard and
// notification-helper classes.
#include <cstdint>
#include "Runtime/Export/BindingHelpers.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Utilities/Slot.h"

// The managed Touch as the shell fills it.
struct ScriptingTouch
{
    int32_t fingerId;
    Vector2f position, rawPosition, positionDelta;
    float timeDelta;
    int32_t tapCount, phase, type;
    float pressure, maximumPossiblePressure, radius, radiusVariance, altitudeAngle, azimuthAngle;
};
static_assert(sizeof(ScriptingTouch) == 68, "mirrors the managed Touch");

// TouchScreenKeyboard_InternalConstructorHelperArguments, by reference.
struct TouchScreenKeyboardArguments
{
    int32_t keyboardType, autocorrection, multiline, secure, alert, characterLimit;
};

// The platform's answers, each from its owner; absent, there are no touches, the attitude is
// the identity, there are no controllers and notification records are left alone. The
// on-screen keyboard is IPlatformKeyboard's.
// The shell's touches: how many, and a copy of one (false: the shell refuses the index).
extern Slot<int32_t()> gScriptTouchCount;
extern Slot<bool(int32_t index, ScriptingTouch& out)> gScriptTouch;
// The motion sensors' attitude.
extern Slot<void(Quaternionf& out)> gMotionAttitude;
// The game controllers the platform knows, by index.
extern Slot<int32_t()> gControllerCount;
extern Slot<core::string(int32_t index)> gControllerName;
// The notification layer's records behind the managed notifications.
extern Slot<void(void* record)> gDestroyLocalNotification;
extern Slot<void(void* record)> gDestroyRemoteNotification;

// The engine's on-screen keyboard behind a managed TouchScreenKeyboard. Every one drives the
// single platform keyboard; destroying one leaves the platform keyboard as it is.
class ScreenKeyboard
{
public:
    ScreenKeyboard(const core::string& text, int32_t keyboardType, bool autocorrection, bool multiline, bool secure, bool alert,
                   const core::string& placeholder, int32_t characterLimit);
    ~ScreenKeyboard();
    ScreenKeyboard(const ScreenKeyboard&) = delete;
    ScreenKeyboard& operator=(const ScreenKeyboard&) = delete;

    void SetCharacterLimit(int32_t limit);
    int32_t GetCharacterLimit() const { return m_CharacterLimit; }
    int32_t GetKeyboardType() const { return m_KeyboardType; }
    const core::string& GetPlaceholder() const { return m_Placeholder; }
    core::string GetText() const;
    void SetText(const core::string& text);
    bool IsActive() const;
    void SetActive(bool active);
    int32_t GetStatus() const;
    // How many exist now.
    static int32_t GetLiveCount();

private:
    int32_t m_KeyboardType;
    bool m_Autocorrection, m_Multiline, m_Secure, m_Alert;
    core::string m_Placeholder;
    int32_t m_CharacterLimit;
};

namespace InputBindings
{
ScriptingBool GetKeyInt(int32_t key);
ScriptingBool GetKeyString(ScriptingStringPtr name);
ScriptingBool GetKeyDownInt(int32_t key);
float GetAxis(ScriptingStringPtr axisName);
float GetAxisRaw(ScriptingStringPtr axisName);
ScriptingBool GetButtonDown(ScriptingStringPtr buttonName);
ScriptingBool GetMouseButton(int32_t button);
ScriptingBool GetMouseButtonDown(int32_t button);
ScriptingBool GetMouseButtonUp(int32_t button);
ScriptingArrayPtr GetJoystickNames();
void GetTouch_Injected(int32_t index, ScriptingTouch* ret);
void get_mousePosition_Injected(Vector3f* ret);
void get_mouseScrollDelta_Injected(Vector2f* ret);
int32_t get_imeCompositionMode();
void set_imeCompositionMode(int32_t value);
ScriptingStringPtr get_compositionString();
void get_compositionCursorPos_Injected(Vector2f* ret);
void set_compositionCursorPos_Injected(const Vector2f* value);
ScriptingBool get_mousePresent();
int32_t get_touchCount();
ScriptingBool get_touchSupported();
int32_t GetGyroInternal();
} // namespace InputBindings

namespace GyroscopeBindings
{
void attitude_Internal_Injected(int32_t idx, Quaternionf* ret);
}

namespace TouchScreenKeyboardBindings
{
void* TouchScreenKeyboard_InternalConstructorHelper(TouchScreenKeyboardArguments* arguments, ScriptingStringPtr text, ScriptingStringPtr textPlaceholder);
void Internal_Destroy(void* ptr);
ScriptingStringPtr get_text(ScriptingObjectPtr self);
void set_text(ScriptingObjectPtr self, ScriptingStringPtr value);
void set_hideInput(ScriptingBool value);
ScriptingBool get_active(ScriptingObjectPtr self);
void set_active(ScriptingObjectPtr self, ScriptingBool value);
int32_t get_status(ScriptingObjectPtr self);
void set_characterLimit(ScriptingObjectPtr self, int32_t value);
void GetSelection(int32_t* start, int32_t* length);
void SetSelection(int32_t start, int32_t length);
} // namespace TouchScreenKeyboardBindings

namespace NotificationHelperBindings
{
void DestroyLocal(void* target);
void DestroyRemote(void* target);
} // namespace NotificationHelperBindings
