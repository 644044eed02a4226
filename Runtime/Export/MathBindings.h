#pragma once
// Native halves of the static internal calls of the managed maths and low-level utility classes;
// value types cross by address.
#include <cstdint>
#include "Runtime/Export/BindingHelpers.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

namespace MathfBindings
{
float GammaToLinearSpace(float value);
float LinearToGammaSpace(float value);
float PerlinNoise(float x, float y);
} // namespace MathfBindings

namespace Vector3Bindings
{
void Slerp_Injected(const Vector3f* a, const Vector3f* b, float t, Vector3f* ret);
}

namespace QuaternionBindings
{
void FromToRotation_Injected(const Vector3f* fromDirection, const Vector3f* toDirection, Quaternionf* ret);
void Inverse_Injected(const Quaternionf* rotation, Quaternionf* ret);
void Slerp_Injected(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* ret);
void Internal_FromEulerRad_Injected(const Vector3f* euler, Quaternionf* ret);
void Internal_ToEulerRad_Injected(const Quaternionf* rotation, Vector3f* ret);
void AngleAxis_Injected(float angle, const Vector3f* axis, Quaternionf* ret);
void LookRotation_Injected(const Vector3f* forward, const Vector3f* upwards, Quaternionf* ret);
} // namespace QuaternionBindings

namespace Matrix4x4Bindings
{
void TRS_Injected(const Vector3f* pos, const Quaternionf* q, const Vector3f* s, Matrix4x4f* ret);
void Inverse_Injected(const Matrix4x4f* m, Matrix4x4f* ret);
void Ortho_Injected(float left, float right, float bottom, float top, float zNear, float zFar, Matrix4x4f* ret);
void Perspective_Injected(float fov, float aspect, float zNear, float zFar, Matrix4x4f* ret);
} // namespace Matrix4x4Bindings

namespace RandomBindings
{
float Range(float min, float max);
int32_t RandomRangeInt(int32_t min, int32_t max);
float get_value();
void GetRandomUnitCircle(Vector2f* ret);
} // namespace RandomBindings

namespace NoAllocHelpersBindings
{
ScriptingArrayPtr ExtractArrayFromList(ScriptingObjectPtr list);
}

namespace UnsafeUtilityBindings
{
int32_t SizeOf(ScriptingObjectPtr type);
ScriptingBool IsBlittable(ScriptingObjectPtr type);
} // namespace UnsafeUtilityBindings

namespace PropertyNameUtilsBindings
{
// The managed PropertyName is its 32-bit ID.
void PropertyNameFromString_Injected(ScriptingStringPtr name, int32_t* ret);
}
