#pragma once
// Native halves of the internal calls of the managed input, gyroscope, on-screen keyboard and
// notification-helper classes.
#include <cstdint>
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Utilities/SlotTable.h"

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

// The platform's answers; a null entry means there are no touches, the attitude is the
// identity, there are no controllers and notification records are left alone. The on-screen
// keyboard is IPlatformKeyboard's.
struct ScriptInputServices
{
    // The shell's touches: how many, and a copy of one (false: the shell refuses the index).
    int32_t (*touchCount)() = nullptr;
    bool (*touch)(int32_t index, ScriptingTouch& out) = nullptr;
    // The motion sensors' attitude.
    void (*motionAttitude)(Quaternionf& out) = nullptr;
    // The game controllers the platform knows, by index.
    int32_t (*controllerCount)() = nullptr;
    core::string (*controllerName)(int32_t index) = nullptr;
    // The notification layer's records behind the managed notifications.
    void (*destroyLocalNotification)(void* record) = nullptr;
    void (*destroyRemoteNotification)(void* record) = nullptr;
};
extern Slot<const ScriptInputServices> gScriptInputServices;
inline const ScriptInputServices& GetScriptInputServices() { return InstalledTableOrEmpty(gScriptInputServices); }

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
    core::string m_Placeholder;
    int32_t m_CharacterLimit;
};

namespace InputBindings
{
ScriptingBool GetKeyInt(int32_t key);
VX_INTERNAL_CALL("VexalEngine.Input::GetKeyInt", GetKeyInt);
ScriptingBool GetKeyString(ScriptingStringPtr name);
VX_INTERNAL_CALL("VexalEngine.Input::GetKeyString", GetKeyString);
ScriptingBool GetKeyDownInt(int32_t key);
VX_INTERNAL_CALL("VexalEngine.Input::GetKeyDownInt", GetKeyDownInt);
float GetAxis(ScriptingStringPtr axisName);
VX_INTERNAL_CALL("VexalEngine.Input::GetAxis", GetAxis);
float GetAxisRaw(ScriptingStringPtr axisName);
VX_INTERNAL_CALL("VexalEngine.Input::GetAxisRaw", GetAxisRaw);
ScriptingBool GetButtonDown(ScriptingStringPtr buttonName);
VX_INTERNAL_CALL("VexalEngine.Input::GetButtonDown", GetButtonDown);
ScriptingBool GetMouseButton(int32_t button);
VX_INTERNAL_CALL("VexalEngine.Input::GetMouseButton", GetMouseButton);
ScriptingBool GetMouseButtonDown(int32_t button);
VX_INTERNAL_CALL("VexalEngine.Input::GetMouseButtonDown", GetMouseButtonDown);
ScriptingBool GetMouseButtonUp(int32_t button);
VX_INTERNAL_CALL("VexalEngine.Input::GetMouseButtonUp", GetMouseButtonUp);
ScriptingArrayPtr GetJoystickNames();
VX_INTERNAL_CALL("VexalEngine.Input::GetJoystickNames", GetJoystickNames);
void GetTouch_Injected(int32_t index, ScriptingTouch* ret);
VX_INTERNAL_CALL("VexalEngine.Input::GetTouch_Injected", GetTouch_Injected);
void get_mousePosition_Injected(Vector3f* ret);
VX_INTERNAL_CALL("VexalEngine.Input::get_mousePosition_Injected", get_mousePosition_Injected);
void get_mouseScrollDelta_Injected(Vector2f* ret);
VX_INTERNAL_CALL("VexalEngine.Input::get_mouseScrollDelta_Injected", get_mouseScrollDelta_Injected);
int32_t get_imeCompositionMode();
VX_INTERNAL_CALL("VexalEngine.Input::get_imeCompositionMode", get_imeCompositionMode);
void set_imeCompositionMode(int32_t value);
VX_INTERNAL_CALL("VexalEngine.Input::set_imeCompositionMode", set_imeCompositionMode);
ScriptingStringPtr get_compositionString();
VX_INTERNAL_CALL("VexalEngine.Input::get_compositionString", get_compositionString);
void get_compositionCursorPos_Injected(Vector2f* ret);
VX_INTERNAL_CALL("VexalEngine.Input::get_compositionCursorPos_Injected", get_compositionCursorPos_Injected);
void set_compositionCursorPos_Injected(const Vector2f* value);
VX_INTERNAL_CALL("VexalEngine.Input::set_compositionCursorPos_Injected", set_compositionCursorPos_Injected);
ScriptingBool get_mousePresent();
VX_INTERNAL_CALL("VexalEngine.Input::get_mousePresent", get_mousePresent);
int32_t get_touchCount();
VX_INTERNAL_CALL("VexalEngine.Input::get_touchCount", get_touchCount);
ScriptingBool get_touchSupported();
VX_INTERNAL_CALL("VexalEngine.Input::get_touchSupported", get_touchSupported);
int32_t GetGyroInternal();
VX_INTERNAL_CALL("VexalEngine.Input::GetGyroInternal", GetGyroInternal);
} // namespace InputBindings

namespace GyroscopeBindings
{
void attitude_Internal_Injected(int32_t idx, Quaternionf* ret);
VX_INTERNAL_CALL("VexalEngine.Gyroscope::attitude_Internal_Injected", attitude_Internal_Injected);
}

namespace TouchScreenKeyboardBindings
{
void* TouchScreenKeyboard_InternalConstructorHelper(TouchScreenKeyboardArguments* arguments, ScriptingStringPtr text, ScriptingStringPtr textPlaceholder);
VX_INTERNAL_CALL("VexalEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper", TouchScreenKeyboard_InternalConstructorHelper);
void Internal_Destroy(void* ptr);
VX_INTERNAL_CALL("VexalEngine.TouchScreenKeyboard::Internal_Destroy", Internal_Destroy);
ScriptingStringPtr get_text(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.TouchScreenKeyboard::get_text", get_text);
void set_text(ScriptingObjectPtr self, ScriptingStringPtr value);
VX_INTERNAL_CALL("VexalEngine.TouchScreenKeyboard::set_text", set_text);
void set_hideInput(ScriptingBool value);
VX_INTERNAL_CALL("VexalEngine.TouchScreenKeyboard::set_hideInput", set_hideInput);
ScriptingBool get_active(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.TouchScreenKeyboard::get_active", get_active);
void set_active(ScriptingObjectPtr self, ScriptingBool value);
VX_INTERNAL_CALL("VexalEngine.TouchScreenKeyboard::set_active", set_active);
int32_t get_status(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.TouchScreenKeyboard::get_status", get_status);
void set_characterLimit(ScriptingObjectPtr self, int32_t value);
VX_INTERNAL_CALL("VexalEngine.TouchScreenKeyboard::set_characterLimit", set_characterLimit);
void GetSelection(int32_t* start, int32_t* length);
VX_INTERNAL_CALL("VexalEngine.TouchScreenKeyboard::GetSelection", GetSelection);
void SetSelection(int32_t start, int32_t length);
VX_INTERNAL_CALL("VexalEngine.TouchScreenKeyboard::SetSelection", SetSelection);
} // namespace TouchScreenKeyboardBindings

namespace NotificationHelperBindings
{
void DestroyLocal(void* target);
VX_INTERNAL_CALL("VexalEngine.iOS.NotificationHelper::DestroyLocal", DestroyLocal);
void DestroyRemote(void* target);
VX_INTERNAL_CALL("VexalEngine.iOS.NotificationHelper::DestroyRemote", DestroyRemote);
} // namespace NotificationHelperBindings
