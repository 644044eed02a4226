// The engine's input state of the current frame as scripts read it: keys, virtual axes and
// buttons, the mouse, touches, input-method composition and the device's gyroscope.
#pragma once
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Object.h"
#include "Managed/Engine/Quaternion.h"
#include "Managed/Engine/ValueTypes.h"
#include "Runtime/Export/InputBindings.h"

namespace VexalEngine
{
// Any code 1..669 is a key; only the mouse buttons are named here, the rest pass as numbers.
#define VX_VALUES_KeyCode(V) \
    V(None, 0) \
    V(Mouse0, 323) \
    V(Mouse1, 324) \
    V(Mouse2, 325) \
    V(Mouse3, 326) \
    V(Mouse4, 327) \
    V(Mouse5, 328) \
    V(Mouse6, 329)
VX_ENUM(KeyCode, int32_t, "VexalEngine", "KeyCode", "VexalEngine.CoreModule.dll")
#define VX_VALUES_TouchPhase(V) V(Began, 0) V(Moved, 1) V(Stationary, 2) V(Ended, 3) V(Canceled, 4)
VX_ENUM(TouchPhase, int32_t, "VexalEngine", "TouchPhase", "VexalEngine.CoreModule.dll")
#define VX_VALUES_TouchType(V) V(Direct, 0) V(Indirect, 1) V(Stylus, 2)
VX_ENUM(TouchType, int32_t, "VexalEngine", "TouchType", "VexalEngine.CoreModule.dll")
#define VX_VALUES_IMECompositionMode(V) V(Auto, 0) V(On, 1) V(Off, 2)
VX_ENUM(IMECompositionMode, int32_t, "VexalEngine", "IMECompositionMode", "VexalEngine.CoreModule.dll")

// One finger on the screen, 68 bytes that the engine fills field by field. The raw position,
// the delta and the time delta have no accessor.
#define VX_MEMBERS_Touch(F, S, M, X) \
    F(int32_t, m_FingerId, FieldAttr::Private) \
    F(Vector2, m_Position, FieldAttr::Private) \
    F(Vector2, m_RawPosition, FieldAttr::Private) \
    F(Vector2, m_PositionDelta, FieldAttr::Private) \
    F(float, m_TimeDelta, FieldAttr::Private) \
    F(int32_t, m_TapCount, FieldAttr::Private) \
    F(TouchPhase, m_Phase, FieldAttr::Private) \
    F(TouchType, m_Type, FieldAttr::Private) \
    F(float, m_Pressure, FieldAttr::Private) \
    F(float, m_maximumPossiblePressure, FieldAttr::Private) \
    F(float, m_Radius, FieldAttr::Private) \
    F(float, m_RadiusVariance, FieldAttr::Private) \
    F(float, m_AltitudeAngle, FieldAttr::Private) \
    F(float, m_AzimuthAngle, FieldAttr::Private) \
    M("get_fingerId", &Touch::get_fingerId, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_position", &Touch::get_position, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_tapCount", &Touch::get_tapCount, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_phase", &Touch::get_phase, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_type", &Touch::get_type, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_pressure", &Touch::get_pressure, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_maximumPossiblePressure", &Touch::get_maximumPossiblePressure, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_radius", &Touch::get_radius, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_radiusVariance", &Touch::get_radiusVariance, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_altitudeAngle", &Touch::get_altitudeAngle, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_azimuthAngle", &Touch::get_azimuthAngle, MethodAttr::Public | MethodAttr::SpecialName)
struct Touch
{
    VX_STRUCT(Touch, "VexalEngine", "Touch", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    int32_t get_fingerId() const { return m_FingerId; }
    Vector2 get_position() const { return m_Position; }
    int32_t get_tapCount() const { return m_TapCount; }
    TouchPhase get_phase() const { return m_Phase; }
    TouchType get_type() const { return m_Type; }
    float get_pressure() const { return m_Pressure; }
    float get_maximumPossiblePressure() const { return m_maximumPossiblePressure; }
    float get_radius() const { return m_Radius; }
    float get_radiusVariance() const { return m_RadiusVariance; }
    float get_altitudeAngle() const { return m_AltitudeAngle; }
    float get_azimuthAngle() const { return m_AzimuthAngle; }
};
static_assert(sizeof(Touch) == 68, "the engine fills 68 bytes");
static_assert(offsetof(Touch, m_Position) == 4 && offsetof(Touch, m_TimeDelta) == 28 && offsetof(Touch, m_Phase) == 36 &&
                  offsetof(Touch, m_Pressure) == 44 && offsetof(Touch, m_AzimuthAngle) == 64,
              "fields in the engine's order, four bytes each");
static_assert(sizeof(Touch) == sizeof(ScriptingTouch), "mirrors the native record");
} // namespace VexalEngine

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(Input_GetKeyInt, "VexalEngine.Input::GetKeyInt(VexalEngine.KeyCode)", ScriptingBool (*)(int32_t));
VX_MANAGED_ICALL(Input_GetKeyString, "VexalEngine.Input::GetKeyString(System.String)", ScriptingBool (*)(ScriptingStringPtr));
VX_MANAGED_ICALL(Input_GetKeyDownInt, "VexalEngine.Input::GetKeyDownInt(VexalEngine.KeyCode)", ScriptingBool (*)(int32_t));
VX_MANAGED_ICALL(Input_GetAxis, "VexalEngine.Input::GetAxis(System.String)", float (*)(ScriptingStringPtr));
VX_MANAGED_ICALL(Input_GetAxisRaw, "VexalEngine.Input::GetAxisRaw(System.String)", float (*)(ScriptingStringPtr));
VX_MANAGED_ICALL(Input_GetButtonDown, "VexalEngine.Input::GetButtonDown(System.String)", ScriptingBool (*)(ScriptingStringPtr));
VX_MANAGED_ICALL(Input_GetMouseButton, "VexalEngine.Input::GetMouseButton(System.Int32)", ScriptingBool (*)(int32_t));
VX_MANAGED_ICALL(Input_GetMouseButtonDown, "VexalEngine.Input::GetMouseButtonDown(System.Int32)", ScriptingBool (*)(int32_t));
VX_MANAGED_ICALL(Input_GetMouseButtonUp, "VexalEngine.Input::GetMouseButtonUp(System.Int32)", ScriptingBool (*)(int32_t));
VX_MANAGED_ICALL(Input_GetJoystickNames, "VexalEngine.Input::GetJoystickNames()", ScriptingArrayPtr (*)());
VX_MANAGED_ICALL(Input_GetTouch_Injected, "VexalEngine.Input::GetTouch_Injected(System.Int32,VexalEngine.Touch&)", void (*)(int32_t, ScriptingTouch*));
VX_MANAGED_ICALL(Input_get_touchCount, "VexalEngine.Input::get_touchCount()", int32_t (*)());
VX_MANAGED_ICALL(Input_get_touchSupported, "VexalEngine.Input::get_touchSupported()", ScriptingBool (*)());
VX_MANAGED_ICALL(Input_get_mousePresent, "VexalEngine.Input::get_mousePresent()", ScriptingBool (*)());
VX_MANAGED_ICALL(Input_get_mousePosition_Injected, "VexalEngine.Input::get_mousePosition_Injected(VexalEngine.Vector3&)", void (*)(Vector3f*));
VX_MANAGED_ICALL(Input_get_mouseScrollDelta_Injected, "VexalEngine.Input::get_mouseScrollDelta_Injected(VexalEngine.Vector2&)", void (*)(Vector2f*));
VX_MANAGED_ICALL(Input_get_imeCompositionMode, "VexalEngine.Input::get_imeCompositionMode()", int32_t (*)());
VX_MANAGED_ICALL(Input_set_imeCompositionMode, "VexalEngine.Input::set_imeCompositionMode(VexalEngine.IMECompositionMode)", void (*)(int32_t));
VX_MANAGED_ICALL(Input_get_compositionString, "VexalEngine.Input::get_compositionString()", ScriptingStringPtr (*)());
VX_MANAGED_ICALL(Input_get_compositionCursorPos_Injected, "VexalEngine.Input::get_compositionCursorPos_Injected(VexalEngine.Vector2&)",
                 void (*)(Vector2f*));
VX_MANAGED_ICALL(Input_set_compositionCursorPos_Injected, "VexalEngine.Input::set_compositionCursorPos_Injected(VexalEngine.Vector2&)",
                 void (*)(const Vector2f*));
VX_MANAGED_ICALL(Input_GetGyroInternal, "VexalEngine.Input::GetGyroInternal()", int32_t (*)());
VX_MANAGED_ICALL(Gyroscope_attitude_Internal_Injected, "VexalEngine.Gyroscope::attitude_Internal_Injected(System.Int32,VexalEngine.Quaternion&)",
                 void (*)(int32_t, Quaternionf*));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
#define VX_MEMBERS_Gyroscope(F, S, M, X) \
    F(int32_t, m_GyroIndex, FieldAttr::Private) \
    M(".ctor", &Gyroscope::Ctor, MethodAttr::Private | MethodAttr::RTSpecialName) \
    M("get_attitude", &Gyroscope::get_attitude, MethodAttr::Public | MethodAttr::SpecialName) \
    M("attitude_Internal", &Gyroscope::attitude_Internal, MethodAttr::Private)
class Gyroscope : public vexrt::Object
{
    VX_CLASS(Gyroscope, vexrt::Object, "VexalEngine", "Gyroscope", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    void Ctor(int32_t index) { m_GyroIndex = index; }
    Quaternion get_attitude() const { return attitude_Internal(m_GyroIndex); }
    static Quaternion attitude_Internal(int32_t index)
    {
        Quaternion result{};
        icalls::Gyroscope_attitude_Internal_Injected(index, reinterpret_cast<Quaternionf*>(&result));
        return result;
    }
};

using StringArray = vexrt::ArrayOf<vexrt::String*>;

#define VX_MEMBERS_Input(F, S, M, X) \
    S(Gyroscope*, m_MainGyro, FieldAttr::Private) \
    M("GetKeyInt", &Input::GetKeyInt, MethodAttr::Private) \
    M("GetKeyString", &Input::GetKeyString, MethodAttr::Private) \
    M("GetKeyDownInt", &Input::GetKeyDownInt, MethodAttr::Private) \
    M("GetAxis", &Input::GetAxis, MethodAttr::Public) \
    M("GetAxisRaw", &Input::GetAxisRaw, MethodAttr::Public) \
    M("GetButtonDown", &Input::GetButtonDown, MethodAttr::Public) \
    M("GetMouseButton", &Input::GetMouseButton, MethodAttr::Public) \
    M("GetMouseButtonDown", &Input::GetMouseButtonDown, MethodAttr::Public) \
    M("GetMouseButtonUp", &Input::GetMouseButtonUp, MethodAttr::Public) \
    M("GetJoystickNames", &Input::GetJoystickNames, MethodAttr::Public) \
    M("GetTouch", &Input::GetTouch, MethodAttr::Public) \
    M("GetKey", static_cast<bool (*)(KeyCode)>(&Input::GetKey), MethodAttr::Public) \
    M("GetKey", static_cast<bool (*)(vexrt::String*)>(&Input::GetKey), MethodAttr::Public) \
    M("GetKeyDown", &Input::GetKeyDown, MethodAttr::Public) \
    M("get_touchCount", &Input::get_touchCount, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_touchSupported", &Input::get_touchSupported, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_mousePresent", &Input::get_mousePresent, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_mousePosition", &Input::get_mousePosition, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_mouseScrollDelta", &Input::get_mouseScrollDelta, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_imeCompositionMode", &Input::get_imeCompositionMode, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_imeCompositionMode", &Input::set_imeCompositionMode, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_compositionString", &Input::get_compositionString, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_compositionCursorPos", &Input::get_compositionCursorPos, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_compositionCursorPos", &Input::set_compositionCursorPos, MethodAttr::Public | MethodAttr::SpecialName) \
    M("GetGyroInternal", &Input::GetGyroInternal, MethodAttr::Private) \
    M("get_gyro", &Input::get_gyro, MethodAttr::Public | MethodAttr::SpecialName)
class Input : public vexrt::Object
{
    VX_CLASS(Input, vexrt::Object, "VexalEngine", "Input", "VexalEngine.CoreModule.dll", TypeAttr::Public)

    static bool GetKeyInt(KeyCode key) { return icalls::Input_GetKeyInt(int32_t(key)) != 0; }
    static bool GetKeyString(vexrt::String* name) { return icalls::Input_GetKeyString(ToScripting(name)) != 0; }
    static bool GetKeyDownInt(KeyCode key) { return icalls::Input_GetKeyDownInt(int32_t(key)) != 0; }
    static float GetAxis(vexrt::String* axisName) { return icalls::Input_GetAxis(ToScripting(axisName)); }
    static float GetAxisRaw(vexrt::String* axisName) { return icalls::Input_GetAxisRaw(ToScripting(axisName)); }
    static bool GetButtonDown(vexrt::String* buttonName) { return icalls::Input_GetButtonDown(ToScripting(buttonName)) != 0; }
    static bool GetMouseButton(int32_t button) { return icalls::Input_GetMouseButton(button) != 0; }
    static bool GetMouseButtonDown(int32_t button) { return icalls::Input_GetMouseButtonDown(button) != 0; }
    static bool GetMouseButtonUp(int32_t button) { return icalls::Input_GetMouseButtonUp(button) != 0; }
    static StringArray* GetJoystickNames() { return reinterpret_cast<StringArray*>(icalls::Input_GetJoystickNames()); }
    static Touch GetTouch(int32_t index)
    {
        Touch result{};
        icalls::Input_GetTouch_Injected(index, reinterpret_cast<ScriptingTouch*>(&result));
        return result;
    }

    static bool GetKey(KeyCode key) { return GetKeyInt(key); }
    static bool GetKey(vexrt::String* name) { return GetKeyString(name); }
    static bool GetKeyDown(KeyCode key) { return GetKeyDownInt(key); }

    static int32_t get_touchCount() { return icalls::Input_get_touchCount(); }
    static bool get_touchSupported() { return icalls::Input_get_touchSupported() != 0; }
    static bool get_mousePresent() { return icalls::Input_get_mousePresent() != 0; }
    static Vector3 get_mousePosition()
    {
        Vector3 result{};
        icalls::Input_get_mousePosition_Injected(reinterpret_cast<Vector3f*>(&result));
        return result;
    }
    static Vector2 get_mouseScrollDelta()
    {
        Vector2 result{};
        icalls::Input_get_mouseScrollDelta_Injected(reinterpret_cast<Vector2f*>(&result));
        return result;
    }
    static IMECompositionMode get_imeCompositionMode() { return IMECompositionMode(icalls::Input_get_imeCompositionMode()); }
    static void set_imeCompositionMode(IMECompositionMode value) { icalls::Input_set_imeCompositionMode(int32_t(value)); }
    static vexrt::String* get_compositionString() { return FromScripting(icalls::Input_get_compositionString()); }
    static Vector2 get_compositionCursorPos()
    {
        Vector2 result{};
        icalls::Input_get_compositionCursorPos_Injected(reinterpret_cast<Vector2f*>(&result));
        return result;
    }
    static void set_compositionCursorPos(Vector2 value) { icalls::Input_set_compositionCursorPos_Injected(reinterpret_cast<const Vector2f*>(&value)); }

    static int32_t GetGyroInternal() { return icalls::Input_GetGyroInternal(); }
    static Gyroscope* get_gyro();
};
} // namespace VexalEngine
