#pragma once
// Native halves of the static internal calls of the managed maths and low-level utility classes;
// value types cross by address.
#include <cstdint>
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

namespace MathfBindings
{
float GammaToLinearSpace(float value);
VX_INTERNAL_CALL("VexalEngine.Mathf::GammaToLinearSpace", GammaToLinearSpace);
float LinearToGammaSpace(float value);
VX_INTERNAL_CALL("VexalEngine.Mathf::LinearToGammaSpace", LinearToGammaSpace);
float PerlinNoise(float x, float y);
VX_INTERNAL_CALL("VexalEngine.Mathf::PerlinNoise", PerlinNoise);
} // namespace MathfBindings

namespace Vector3Bindings
{
void Slerp_Injected(const Vector3f* a, const Vector3f* b, float t, Vector3f* ret);
VX_INTERNAL_CALL("VexalEngine.Vector3::Slerp_Injected", Slerp_Injected);
}

namespace QuaternionBindings
{
void FromToRotation_Injected(const Vector3f* fromDirection, const Vector3f* toDirection, Quaternionf* ret);
VX_INTERNAL_CALL("VexalEngine.Quaternion::FromToRotation_Injected", FromToRotation_Injected);
void Inverse_Injected(const Quaternionf* rotation, Quaternionf* ret);
VX_INTERNAL_CALL("VexalEngine.Quaternion::Inverse_Injected", Inverse_Injected);
void Slerp_Injected(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* ret);
VX_INTERNAL_CALL("VexalEngine.Quaternion::Slerp_Injected", Slerp_Injected);
void Internal_FromEulerRad_Injected(const Vector3f* euler, Quaternionf* ret);
VX_INTERNAL_CALL("VexalEngine.Quaternion::Internal_FromEulerRad_Injected", Internal_FromEulerRad_Injected);
void Internal_ToEulerRad_Injected(const Quaternionf* rotation, Vector3f* ret);
VX_INTERNAL_CALL("VexalEngine.Quaternion::Internal_ToEulerRad_Injected", Internal_ToEulerRad_Injected);
void AngleAxis_Injected(float angle, const Vector3f* axis, Quaternionf* ret);
VX_INTERNAL_CALL("VexalEngine.Quaternion::AngleAxis_Injected", AngleAxis_Injected);
void LookRotation_Injected(const Vector3f* forward, const Vector3f* upwards, Quaternionf* ret);
VX_INTERNAL_CALL("VexalEngine.Quaternion::LookRotation_Injected", LookRotation_Injected);
} // namespace QuaternionBindings

namespace Matrix4x4Bindings
{
void TRS_Injected(const Vector3f* pos, const Quaternionf* q, const Vector3f* s, Matrix4x4f* ret);
VX_INTERNAL_CALL("VexalEngine.Matrix4x4::TRS_Injected", TRS_Injected);
void Inverse_Injected(const Matrix4x4f* m, Matrix4x4f* ret);
VX_INTERNAL_CALL("VexalEngine.Matrix4x4::Inverse_Injected", Inverse_Injected);
void Ortho_Injected(float left, float right, float bottom, float top, float zNear, float zFar, Matrix4x4f* ret);
VX_INTERNAL_CALL("VexalEngine.Matrix4x4::Ortho_Injected", Ortho_Injected);
void Perspective_Injected(float fov, float aspect, float zNear, float zFar, Matrix4x4f* ret);
VX_INTERNAL_CALL("VexalEngine.Matrix4x4::Perspective_Injected", Perspective_Injected);
} // namespace Matrix4x4Bindings

namespace RandomBindings
{
float Range(float min, float max);
VX_INTERNAL_CALL("VexalEngine.Random::Range", Range);
int32_t RandomRangeInt(int32_t min, int32_t max);
VX_INTERNAL_CALL("VexalEngine.Random::RandomRangeInt", RandomRangeInt);
float get_value();
VX_INTERNAL_CALL("VexalEngine.Random::get_value", get_value);
void GetRandomUnitCircle(Vector2f* ret);
VX_INTERNAL_CALL("VexalEngine.Random::GetRandomUnitCircle", GetRandomUnitCircle);
} // namespace RandomBindings

namespace NoAllocHelpersBindings
{
ScriptingArrayPtr ExtractArrayFromList(ScriptingObjectPtr list);
VX_INTERNAL_CALL("VexalEngine.NoAllocHelpers::ExtractArrayFromList", ExtractArrayFromList);
}

namespace UnsafeUtilityBindings
{
ScriptingBool IsBlittable(ScriptingObjectPtr type);
VX_INTERNAL_CALL("Vexal.Collections.LowLevel.Unsafe.UnsafeUtility::IsBlittable", IsBlittable);
int32_t SizeOf(ScriptingObjectPtr type);
VX_INTERNAL_CALL("Vexal.Collections.LowLevel.Unsafe.UnsafeUtility::SizeOf", SizeOf);
} // namespace UnsafeUtilityBindings

namespace PropertyNameUtilsBindings
{
// The managed PropertyName is its 32-bit ID.
void PropertyNameFromString_Injected(ScriptingStringPtr name, int32_t* ret);
VX_INTERNAL_CALL("VexalEngine.PropertyNameUtils::PropertyNameFromString_Injected", PropertyNameFromString_Injected);
}
