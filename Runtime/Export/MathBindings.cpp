#include "Runtime/Export/MathBindings.h"
#include <cmath>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Utilities/Crc32.h"

namespace
{
float Clamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }
} // namespace

namespace MathfBindings
{
float GammaToLinearSpace(float value) { return ::GammaToLinearSpace(value); }
float LinearToGammaSpace(float value) { return ::LinearToGammaSpace(value); }
float PerlinNoise(float x, float y) { return ::PerlinNoise::NoiseNormalized(x, y); }
} // namespace MathfBindings

namespace Vector3Bindings
{
void Slerp_Injected(const Vector3f* a, const Vector3f* b, float t, Vector3f* ret) { *ret = SlerpVector3(*a, *b, Clamp01(t)); }
} // namespace Vector3Bindings

namespace QuaternionBindings
{
void FromToRotation_Injected(const Vector3f* fromDirection, const Vector3f* toDirection, Quaternionf* ret) { *ret = FromToQuaternionSafe(*fromDirection, *toDirection); }

// The conjugate: a non-unit quaternion is not divided by its squared length.
void Inverse_Injected(const Quaternionf* rotation, Quaternionf* ret) { *ret = Quaternionf(-rotation->x, -rotation->y, -rotation->z, rotation->w); }

void Slerp_Injected(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* ret) { *ret = QuaternionSlerp(*a, *b, Clamp01(t)); }

void Internal_FromEulerRad_Injected(const Vector3f* euler, Quaternionf* ret) { *ret = EulerToQuaternion(*euler, kOrderZXY); }

void Internal_ToEulerRad_Injected(const Quaternionf* rotation, Vector3f* ret)
{
    float length = Magnitude(*rotation);
    Quaternionf q = length < 1e-5f ? Quaternionf() : *rotation / length;
    *ret = QuaternionToEulerByOrder(q, kOrderZXY);
}

void AngleAxis_Injected(float angle, const Vector3f* axis, Quaternionf* ret)
{
    float length = Magnitude(*axis);
    if (length > 1e-6f)
    {
        float half = angle / 360.0f * 2.0f * 3.1415927f * 0.5f;
        float s = std::sin(half) / length;
        *ret = Quaternionf(axis->x * s, axis->y * s, axis->z * s, std::cos(half));
    }
    else
        *ret = Quaternionf();
}

void LookRotation_Injected(const Vector3f* forward, const Vector3f* upwards, Quaternionf* ret)
{
    if (QuaternionFromLookDirection(*forward, *upwards, *ret))
        return;
    float length = Magnitude(*forward);
    if (length > 1e-5f)
    {
        Matrix3x3f m;
        FromToRotationMatrix(m, Vector3f(0.0f, 0.0f, 1.0f), *forward / length);
        MatrixToQuaternion(m, *ret);
    }
    else
    {
        LogMessageAt("Look rotation viewing vector is zero", "", 0, kLogModeLog);
        *ret = Quaternionf();
    }
}
} // namespace QuaternionBindings

namespace Matrix4x4Bindings
{
void TRS_Injected(const Vector3f* pos, const Quaternionf* q, const Vector3f* s, Matrix4x4f* ret)
{
    Matrix4x4f m;
    m.MakeTranslationRotationScale(*pos, *q, *s);
    *ret = m;
}

// Copied out whether or not the matrix could be inverted.
void Inverse_Injected(const Matrix4x4f* m, Matrix4x4f* ret)
{
    Matrix4x4f copy = *m;
    InvertMatrixGeneral(*m, copy);
    *ret = copy;
}

void Ortho_Injected(float left, float right, float bottom, float top, float zNear, float zFar, Matrix4x4f* ret)
{
    Matrix4x4f m;
    m.MakeOrthographic(left, right, bottom, top, zNear, zFar);
    *ret = m;
}

void Perspective_Injected(float fov, float aspect, float zNear, float zFar, Matrix4x4f* ret)
{
    Matrix4x4f m;
    m.MakePerspective(fov, aspect, zNear, zFar);
    *ret = m;
}
} // namespace Matrix4x4Bindings

namespace RandomBindings
{
float Range(float min, float max)
{
    float f = GetGlobalRand()->GetFloat();
    return f * min + (1.0f - f) * max;
}
int32_t RandomRangeInt(int32_t min, int32_t max) { return GetGlobalRand()->RangeInt(min, max); }
float get_value() { return GetGlobalRand()->GetFloat(); }

void GetRandomUnitCircle(Vector2f* ret)
{
    Rand& rand = *GetGlobalRand();
    float f1 = rand.GetFloat();
    float f2 = rand.GetFloat();
    float angle = (1.0f - f1) * 6.2831855f;
    float radius = std::sqrt(1.0f - f2);
    *ret = Vector2f(std::cos(angle) * radius, std::sin(angle) * radius);
}
} // namespace RandomBindings

namespace NoAllocHelpersBindings
{
// The list's backing array is its first instance field.
ScriptingArrayPtr ExtractArrayFromList(ScriptingObjectPtr list)
{
    return list ? *reinterpret_cast<ScriptingArrayPtr*>(static_cast<char*>(list) + kScriptingObjectHeaderSize) : nullptr;
}
} // namespace NoAllocHelpersBindings

namespace UnsafeUtilityBindings
{
// A null type has no class and no size.
int32_t SizeOf(ScriptingObjectPtr type)
{
    ScriptingClassPtr klass = ScriptingClassFromTypeObject(type);
    return klass ? int32_t(ScriptingClassGetInstanceSize(klass)) - int32_t(kScriptingObjectHeaderSize) : 0;
}
ScriptingBool IsBlittable(ScriptingObjectPtr type)
{
    ScriptingClassPtr klass = ScriptingClassFromTypeObject(type);
    return klass && ScriptingClassIsBlittable(klass);
}
} // namespace UnsafeUtilityBindings

namespace PropertyNameUtilsBindings
{
void PropertyNameFromString_Injected(ScriptingStringPtr name, int32_t* ret)
{
    ICallString string{name};
    *ret = name ? int32_t(PropertyNameHash(reinterpret_cast<const uint16_t*>(string.GetChars()), size_t(string.Length()))) : 0;
}
} // namespace PropertyNameUtilsBindings
