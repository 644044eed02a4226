#include "Managed/Engine/Quaternion.h"
#include "Host/ManagedRuntime/CoreLib/Format.h"
#include "Managed/Engine/BoxedValues.h"
#include "Runtime/Utilities/GeneratedRegistration.h"

namespace VexalEngine
{
VX_REGISTER_AT_START(QuaternionBoxing)
{
    RegisterBoxedValue<Quaternion>();
}

namespace
{
Vector3f* Native(Vector3* v) { return reinterpret_cast<Vector3f*>(v); }
Quaternionf* Native(Quaternion* q) { return reinterpret_cast<Quaternionf*>(q); }

// Wrapped only when it lies outside the margin, so tiny negatives and values just below a full
// turn read back as they are.
float MakePositive(float angle)
{
    if (angle < -0.005729578f)
        return angle + 360.0f;
    if (angle > 359.99426f)
        return angle - 360.0f;
    return angle;
}
} // namespace

void Quaternion::StaticCtor() { identityQuaternion = Quaternion{0.0f, 0.0f, 0.0f, 1.0f}; }

float Quaternion::Angle(Quaternion a, Quaternion b)
{
    float dot = Dot(a, b);
    if (IsEqualUsingDot(dot))
        return 0.0f;
    return Mathf::Acos(Mathf::Min(Mathf::Abs(dot), 1.0f)) * 2.0f * kRadToDeg;
}

Vector3 Quaternion::Internal_MakePositive(Vector3 euler) { return {MakePositive(euler.x), MakePositive(euler.y), MakePositive(euler.z)}; }

Quaternion Quaternion::FromToRotation(Vector3 fromDirection, Vector3 toDirection)
{
    Quaternion ret{};
    icalls::Quaternion_FromToRotation_Injected(Native(&fromDirection), Native(&toDirection), Native(&ret));
    return ret;
}

Quaternion Quaternion::Inverse(Quaternion rotation)
{
    Quaternion ret{};
    icalls::Quaternion_Inverse_Injected(Native(&rotation), Native(&ret));
    return ret;
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t)
{
    Quaternion ret{};
    icalls::Quaternion_Slerp_Injected(Native(&a), Native(&b), t, Native(&ret));
    return ret;
}

Quaternion Quaternion::Internal_FromEulerRad(Vector3 euler)
{
    Quaternion ret{};
    icalls::Quaternion_Internal_FromEulerRad_Injected(Native(&euler), Native(&ret));
    return ret;
}

Vector3 Quaternion::Internal_ToEulerRad(Quaternion rotation)
{
    Vector3 ret{};
    icalls::Quaternion_Internal_ToEulerRad_Injected(Native(&rotation), Native(&ret));
    return ret;
}

Quaternion Quaternion::AngleAxis(float angle, Vector3 axis)
{
    Quaternion ret{};
    icalls::Quaternion_AngleAxis_Injected(angle, Native(&axis), Native(&ret));
    return ret;
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 upwards)
{
    Quaternion ret{};
    icalls::Quaternion_LookRotation_Injected(Native(&forward), Native(&upwards), Native(&ret));
    return ret;
}

// Exact type test: a boxed Vector4 with the same numbers is not a rotation.
bool Quaternion::Equals(vexrt::Object* other) const
{
    if (!other || other->GetClass() != vexrt::ClassOf<Quaternion>())
        return false;
    return Equals(vexrt::UnboxAs<Quaternion>(other));
}

vexrt::String* Quaternion::ToString() const
{
    return vexrt::String::Format(vexrt::NewStringUTF8("({0:F5}, {1:F5}, {2:F5}, {3:F5})"), x, y, z, w);
}
} // namespace VexalEngine
