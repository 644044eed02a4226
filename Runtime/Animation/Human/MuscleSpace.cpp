#include "Runtime/Animation/Human/MuscleSpace.h"
#include "Runtime/Animation/Human/HumanMath.h"
#include "Runtime/Math/EulerAngles.h"

using namespace humanmath;

namespace
{
// Both limit mappings scale by a factor chosen per side; the selects keep them free of branches,
// which the signs of animated muscles would otherwise mispredict.
float MuscleToAngle1(float m, float lo, float hi)
{
    const bool low = m < 0.0f;
    const float limit = low ? lo : hi;
    const float scale = low ? -limit : limit;
    const float factor = scale > 0.0f ? scale : 1.0f;
    return limit != 0.0f ? m * factor : 0.0f;
}

float AngleToMuscle1(float a, float lo, float hi)
{
    const bool low = a < 0.0f;
    const float limit = low ? lo : hi;
    const float scale = low ? -limit : limit;
    const float divisor = scale > 0.0f ? scale : 1.0f;
    return (limit != 0.0f ? a : 0.0f) / divisor;
}

// Into [-pi, pi] keeping the sign; +pi becomes -pi.
float WrapAngle(float a)
{
    // Muscle angles are nearly always in range already.
    if (std::fabs(a) < kPi)
        return a;
    const float m = std::fabs(a) + kPi;
    const float wrapped = (m - std::trunc(m / kTwoPi) * kTwoPi) - kPi;
    return std::copysign(1.0f, a) * wrapped;
}

float4 ApplySigns(const float4& v, const float4& sign)
{
    // The sign bit of each axis sign flips the component's sign bit.
    auto s = [](float x, float sg) {
        uint32_t a, b;
        std::memcpy(&a, &x, 4);
        std::memcpy(&b, &sg, 4);
        a ^= b & 0x80000000u;
        std::memcpy(&x, &a, 4);
        return x;
    };
    return float4(s(v.x, sign.x), s(v.y, sign.y), s(v.z, sign.z), v.w);
}

float4 DivideByW(const float4& q)
{
    const float w = std::fabs(q.w) < 0.000001f ? 0.000001f : q.w;
    return q * (1.0f / w);
}

float4 Atan3(const float4& v) { return float4(2.0f * std::atan(v.x), 2.0f * std::atan(v.y), 2.0f * std::atan(v.z), 0.0f); }
} // namespace

float4 MuscleToAngle(const Axes& axes, const float4& m)
{
    return float4(MuscleToAngle1(m.x, axes.m_Limit_Min.x, axes.m_Limit_Max.x), MuscleToAngle1(m.y, axes.m_Limit_Min.y, axes.m_Limit_Max.y),
                  MuscleToAngle1(m.z, axes.m_Limit_Min.z, axes.m_Limit_Max.z), MuscleToAngle1(m.w, axes.m_Limit_Min.w, axes.m_Limit_Max.w));
}

float4 AngleToMuscle(const Axes& axes, const float4& a)
{
    return float4(AngleToMuscle1(a.x, axes.m_Limit_Min.x, axes.m_Limit_Max.x), AngleToMuscle1(a.y, axes.m_Limit_Min.y, axes.m_Limit_Max.y),
                  AngleToMuscle1(a.z, axes.m_Limit_Min.z, axes.m_Limit_Max.z), AngleToMuscle1(a.w, axes.m_Limit_Min.w, axes.m_Limit_Max.w));
}

const Axes* SkeletonNodeAxes(const Skeleton& skeleton, int32_t node)
{
    if (node < 0 || uint32_t(node) >= skeleton.m_Count)
        return nullptr;
    const int32_t k = skeleton.m_Node[node].m_AxesId;
    return k >= 0 && uint32_t(k) < skeleton.m_AxesCount ? &skeleton.m_AxesArray[k] : nullptr;
}

float4 AxesZeroRotation(const Axes* axes) { return axes ? normalize(quatMul(axes->m_PreQ, quatConj(axes->m_PostQ))) : kQuatIdentity; }

float4 AxesMusclesToRotation(const Axes* axes, const float4& m)
{
    if (axes == nullptr)
        return normalize(float4(m.x, m.y, m.z, 1.0f));
    float4 q;
    if (axes->m_Type == 3)
    {
        const float4 h = m * 0.5f;
        const float cx = Cos(h.x), cy = Cos(h.y), cz = Cos(h.z);
        const float sx = Sin(h.x), sy = Sin(h.y), sz = Sin(h.z);
        q = float4(sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz, cx * cy * cz + sx * sy * sz);
    }
    else
    {
        const float4 a = MuscleToAngle(*axes, m);
        auto half = [](float angle) {
            const float h = WrapAngle(angle) * 0.5f;
            return h < -1.57079542f ? -1.57079542f : (h > 1.57079542f ? 1.57079542f : h);
        };
        const float4 h(half(a.x), half(a.y), half(a.z), 0.0f);
        const float4 t = ApplySigns(float4(Sin(h.x) / Cos(h.x), Sin(h.y) / Cos(h.y), Sin(h.z) / Cos(h.z), 0.0f), axes->m_Sgn);
        if (axes->m_Type == 1)
            q = normalize(float4(t.x, t.y + t.x * t.z, t.z - t.x * t.y, 1.0f));
        else if (axes->m_Type == 2)
            q = normalize(float4(t.x, t.y - t.x * t.z, t.z + t.x * t.y, 1.0f));
        else
            q = normalize(float4(t.x, t.y, t.z, 1.0f));
    }
    return normalize(quatMul(quatMul(axes->m_PreQ, q), quatConj(axes->m_PostQ)));
}

float4 AxesRotationToMuscles(const Axes* axes, const float4& q)
{
    if (axes == nullptr)
        return DivideByW(q);
    const float4 r = normalize(quatMul(quatConj(axes->m_PreQ), quatMul(q, axes->m_PostQ)));
    float4 e;
    if (axes->m_Type == 3)
    {
        const Vector4f angles = QuaternionToEulerByOrderSimd(Vector4f(r.x, r.y, r.z, r.w), kOrderXYZ);
        e = float4(angles.x, angles.y, angles.z, 0.0f);
    }
    else
    {
        const float4 t = DivideByW(r);
        const float Q = 1.0f + t.x * t.x;
        float4 v = t;
        if (axes->m_Type == 1)
            v = float4(t.x, (t.y - t.z * t.x) / Q, (t.z + t.y * t.x) / Q, 0.0f);
        else if (axes->m_Type == 2)
            v = float4(t.x, (t.y + t.z * t.x) / Q, (t.z - t.y * t.x) / Q, 0.0f);
        e = Atan3(ApplySigns(v, axes->m_Sgn));
    }
    return AngleToMuscle(*axes, e);
}

void SkeletonSetMuscles(const Skeleton& skeleton, SkeletonPose& localPose, const float4& muscle, int32_t node)
{
    localPose.m_X[node].q = AxesMusclesToRotation(SkeletonNodeAxes(skeleton, node), muscle);
}

float4 SkeletonGetMuscles(const Skeleton& skeleton, const SkeletonPose& localPose, int32_t node)
{
    return AxesRotationToMuscles(SkeletonNodeAxes(skeleton, node), localPose.m_X[node].q);
}

void SkeletonAlignBoneAxis(const Skeleton& skeleton, const float4& reference, float4& rotation, int32_t node)
{
    const Axes* axes = SkeletonNodeAxes(skeleton, node);
    if (axes == nullptr)
        return;
    auto boneAxis = [](const float4& r) {
        return float4(2.0f * (r.x * r.x + r.w * r.w - 0.5f), 2.0f * (r.x * r.y + r.z * r.w), 2.0f * (r.x * r.z - r.y * r.w), 0.0f);
    };
    const float4 A = boneAxis(normalize(quatMul(reference, axes->m_PostQ)));
    const float4 B = boneAxis(normalize(quatMul(rotation, axes->m_PostQ)));
    rotation = quatMul(ShortestArc(B, A), rotation);
}
