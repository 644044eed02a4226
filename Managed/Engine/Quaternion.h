// The rotation value type of the managed API: products, dot, equality and angles computed here in
// single precision; the trigonometric constructions cross to the engine by pointer.
#pragma once
#include <cstdint>
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Mathf.h"
#include "Managed/Engine/ValueTypes.h"
#include "Runtime/Math/Quaternion.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(Quaternion_FromToRotation_Injected,
                 "VexalEngine.Quaternion::FromToRotation_Injected(VexalEngine.Vector3&,VexalEngine.Vector3&,VexalEngine.Quaternion&)",
                 void (*)(const Vector3f*, const Vector3f*, Quaternionf*));
VX_MANAGED_ICALL(Quaternion_Inverse_Injected, "VexalEngine.Quaternion::Inverse_Injected(VexalEngine.Quaternion&,VexalEngine.Quaternion&)",
                 void (*)(const Quaternionf*, Quaternionf*));
VX_MANAGED_ICALL(Quaternion_Slerp_Injected,
                 "VexalEngine.Quaternion::Slerp_Injected(VexalEngine.Quaternion&,VexalEngine.Quaternion&,System.Single,VexalEngine.Quaternion&)",
                 void (*)(const Quaternionf*, const Quaternionf*, float, Quaternionf*));
VX_MANAGED_ICALL(Quaternion_Internal_FromEulerRad_Injected,
                 "VexalEngine.Quaternion::Internal_FromEulerRad_Injected(VexalEngine.Vector3&,VexalEngine.Quaternion&)",
                 void (*)(const Vector3f*, Quaternionf*));
VX_MANAGED_ICALL(Quaternion_Internal_ToEulerRad_Injected,
                 "VexalEngine.Quaternion::Internal_ToEulerRad_Injected(VexalEngine.Quaternion&,VexalEngine.Vector3&)",
                 void (*)(const Quaternionf*, Vector3f*));
VX_MANAGED_ICALL(Quaternion_AngleAxis_Injected, "VexalEngine.Quaternion::AngleAxis_Injected(System.Single,VexalEngine.Vector3&,VexalEngine.Quaternion&)",
                 void (*)(float, const Vector3f*, Quaternionf*));
VX_MANAGED_ICALL(Quaternion_LookRotation_Injected,
                 "VexalEngine.Quaternion::LookRotation_Injected(VexalEngine.Vector3&,VexalEngine.Vector3&,VexalEngine.Quaternion&)",
                 void (*)(const Vector3f*, const Vector3f*, Quaternionf*));
} // namespace VexalEngine::icalls

namespace VexalEngine
{

#define VX_MEMBERS_Quaternion(F, S, M, X) \
    F(float, x, FieldAttr::Public) \
    F(float, y, FieldAttr::Public) \
    F(float, z, FieldAttr::Public) \
    F(float, w, FieldAttr::Public) \
    X(ReadOnlyStatic<&Quaternion::identityQuaternion, "identityQuaternion">) \
    M(".ctor", &Quaternion::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".cctor", &Quaternion::StaticCtor, MethodAttr::Private | MethodAttr::Static | MethodAttr::RTSpecialName) \
    M("get_identity", &Quaternion::get_identity, MethodAttr::Public | MethodAttr::SpecialName) \
    M("op_Multiply", static_cast<Quaternion (*)(Quaternion, Quaternion)>(&Quaternion::op_Multiply), MethodAttr::Public | MethodAttr::SpecialName) \
    M("op_Multiply", static_cast<Vector3 (*)(Quaternion, Vector3)>(&Quaternion::op_Multiply), MethodAttr::Public | MethodAttr::SpecialName) \
    M("IsEqualUsingDot", &Quaternion::IsEqualUsingDot, MethodAttr::Private) \
    M("op_Equality", &Quaternion::op_Equality, MethodAttr::Public | MethodAttr::SpecialName) \
    M("op_Inequality", &Quaternion::op_Inequality, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Dot", &Quaternion::Dot, MethodAttr::Public) \
    M("Angle", &Quaternion::Angle, MethodAttr::Public) \
    M("Internal_MakePositive", &Quaternion::Internal_MakePositive, MethodAttr::Private) \
    M("get_eulerAngles", &Quaternion::get_eulerAngles, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Euler", static_cast<Quaternion (*)(float, float, float)>(&Quaternion::Euler), MethodAttr::Public) \
    M("Euler", static_cast<Quaternion (*)(Vector3)>(&Quaternion::Euler), MethodAttr::Public) \
    M("FromToRotation", &Quaternion::FromToRotation, MethodAttr::Public) \
    M("Inverse", &Quaternion::Inverse, MethodAttr::Public) \
    M("Slerp", &Quaternion::Slerp, MethodAttr::Public) \
    M("Internal_FromEulerRad", &Quaternion::Internal_FromEulerRad, MethodAttr::Private) \
    M("Internal_ToEulerRad", &Quaternion::Internal_ToEulerRad, MethodAttr::Private) \
    M("AngleAxis", &Quaternion::AngleAxis, MethodAttr::Public) \
    M("LookRotation", &Quaternion::LookRotation, MethodAttr::Public) \
    M("GetHashCode", &Quaternion::GetHashCode, MethodAttr::Public | MethodAttr::Virtual) \
    M("Equals", static_cast<bool (Quaternion::*)(vexrt::Object*) const>(&Quaternion::Equals), MethodAttr::Public | MethodAttr::Virtual) \
    M("Equals", static_cast<bool (Quaternion::*)(Quaternion) const>(&Quaternion::Equals), MethodAttr::Public) \
    M("ToString", &Quaternion::ToString, MethodAttr::Public | MethodAttr::Virtual)
struct Quaternion
{
    VX_STRUCT(Quaternion, "VexalEngine", "Quaternion", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Serializable)

    static constexpr float kDotThreshold = 0.999999f;
    static constexpr float kRadToDeg = 57.29578f;
    static constexpr float kDegToRad = 0.017453292f;

    // Read-only after the static constructor; written again by it with the same value.
    static Quaternion identityQuaternion;

    void Ctor(float inX, float inY, float inZ, float inW)
    {
        x = inX;
        y = inY;
        z = inZ;
        w = inW;
    }
    static void StaticCtor();
    static Quaternion get_identity() { return identityQuaternion; }

    static Quaternion op_Multiply(Quaternion l, Quaternion r)
    {
        return {((l.w * r.x + l.x * r.w) + l.y * r.z) - l.z * r.y, ((l.w * r.y + l.y * r.w) + l.z * r.x) - l.x * r.z,
                ((l.w * r.z + l.z * r.w) + l.x * r.y) - l.y * r.x, ((l.w * r.w - l.x * r.x) - l.y * r.y) - l.z * r.z};
    }
    // No normalisation: a non-unit quaternion scales the point.
    static Vector3 op_Multiply(Quaternion q, Vector3 p)
    {
        float X = q.x * 2.0f, Y = q.y * 2.0f, Z = q.z * 2.0f;
        float xx = q.x * X, yy = q.y * Y, zz = q.z * Z;
        float xy = q.x * Y, xz = q.x * Z, yz = q.y * Z;
        float wx = q.w * X, wy = q.w * Y, wz = q.w * Z;
        return {((1.0f - (yy + zz)) * p.x + (xy - wz) * p.y) + (xz + wy) * p.z, ((xy + wz) * p.x + (1.0f - (xx + zz)) * p.y) + (yz - wx) * p.z,
                ((xz - wy) * p.x + (yz + wx) * p.y) + (1.0f - (xx + yy)) * p.z};
    }
    friend Quaternion operator*(Quaternion l, Quaternion r) { return op_Multiply(l, r); }
    friend Vector3 operator*(Quaternion q, Vector3 p) { return op_Multiply(q, p); }

    // Sign-sensitive on purpose: q and -q are the same rotation yet compare unequal.
    static bool IsEqualUsingDot(float dot) { return dot > kDotThreshold; }
    static bool op_Equality(Quaternion a, Quaternion b) { return IsEqualUsingDot(Dot(a, b)); }
    static bool op_Inequality(Quaternion a, Quaternion b) { return !op_Equality(a, b); }
    static float Dot(Quaternion a, Quaternion b) { return ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w; }
    static float Angle(Quaternion a, Quaternion b);
    static Vector3 Internal_MakePositive(Vector3 euler);
    Vector3 get_eulerAngles() const { return Internal_MakePositive(Internal_ToEulerRad(*this) * kRadToDeg); }
    static Quaternion Euler(float ex, float ey, float ez) { return Internal_FromEulerRad(Vector3{ex, ey, ez} * kDegToRad); }
    static Quaternion Euler(Vector3 euler) { return Internal_FromEulerRad(euler * kDegToRad); }

    static Quaternion FromToRotation(Vector3 fromDirection, Vector3 toDirection);
    static Quaternion Inverse(Quaternion rotation);
    static Quaternion Slerp(Quaternion a, Quaternion b, float t);
    static Quaternion Internal_FromEulerRad(Vector3 euler);
    static Vector3 Internal_ToEulerRad(Quaternion rotation);
    static Quaternion AngleAxis(float angle, Vector3 axis);
    static Quaternion LookRotation(Vector3 forward, Vector3 upwards);

    int32_t GetHashCode() const { return FloatHash(x) ^ HashShiftLeft(FloatHash(y), 2) ^ (FloatHash(z) >> 2) ^ (FloatHash(w) >> 1); }
    bool Equals(vexrt::Object* other) const;
    bool Equals(Quaternion o) const { return Vector3::Same(x, o.x) && Vector3::Same(y, o.y) && Vector3::Same(z, o.z) && Vector3::Same(w, o.w); }
    vexrt::String* ToString() const;
};
static_assert(sizeof(Quaternion) == sizeof(Quaternionf) && offsetof(Quaternion, w) == offsetof(Quaternionf, w), "crosses to the engine by address");

inline Quaternion Quaternion::identityQuaternion{0.0f, 0.0f, 0.0f, 1.0f};

} // namespace VexalEngine
