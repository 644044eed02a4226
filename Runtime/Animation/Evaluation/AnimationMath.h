#pragma once
// The four-float vectors, quaternions (x, y, z, w) and transforms of the animation runtime.
#include <cmath>
#include <cstdint>
#include "Runtime/Math/Quaternion.h"

struct alignas(16) float4
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

    constexpr float4() = default;
    constexpr float4(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
};
static_assert(sizeof(float4) == 16 && alignof(float4) == 16);

inline float4 operator+(const float4& a, const float4& b) { return float4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
inline float4 operator-(const float4& a, const float4& b) { return float4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
inline float4 operator*(const float4& a, const float4& b) { return float4(a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w); }
inline float4 operator*(const float4& a, float s) { return float4(a.x * s, a.y * s, a.z * s, a.w * s); }
inline float4 operator*(float s, const float4& a) { return a * s; }
inline float4 operator-(const float4& a) { return float4(-a.x, -a.y, -a.z, -a.w); }
inline float4& operator+=(float4& a, const float4& b) { return a = a + b; }
inline bool operator==(const float4& a, const float4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
inline float dot(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline float4 lerp(const float4& a, const float4& b, float t) { return a + (b - a) * t; }
inline float lerp(float a, float b, float t) { return a + (b - a) * t; }

inline constexpr float4 kQuatIdentity(0.0f, 0.0f, 0.0f, 1.0f);
inline constexpr float4 kScaleOne(1.0f, 1.0f, 1.0f, 1.0f);

inline Quaternionf ToQuaternion(const float4& q) { return Quaternionf(q.x, q.y, q.z, q.w); }
inline float4 ToFloat4(const Quaternionf& q) { return float4(q.x, q.y, q.z, q.w); }
inline float4 quatMul(const float4& a, const float4& b) { return ToFloat4(ToQuaternion(a) * ToQuaternion(b)); }
inline float4 quatConj(const float4& q) { return float4(-q.x, -q.y, -q.z, q.w); }
// Divides by the length; a zero quaternion has no direction and becomes the identity.
inline float4 normalize(const float4& q)
{
    float d = dot(q, q);
    if (!(d > 0.0f))
        return d == 0.0f ? kQuatIdentity : q * (1.0f / std::sqrt(d));
    return q * (1.0f / std::sqrt(d));
}
// q negated when it points away from `reference` (only the sign bit of the dot counts).
inline float4 quatAlign(const float4& q, const float4& reference) { return std::signbit(dot(q, reference)) ? -q : q; }
// q v q* for unit q; v's w passes through.
inline float4 quatMulVec(const float4& q, const float4& v)
{
    float ux = q.x, uy = q.y, uz = q.z;
    // t = 2 (u x v)
    float tx = 2.0f * (uy * v.z - uz * v.y), ty = 2.0f * (uz * v.x - ux * v.z), tz = 2.0f * (ux * v.y - uy * v.x);
    return float4(v.x + q.w * tx + (uy * tz - uz * ty), v.y + q.w * ty + (uz * tx - ux * tz), v.z + q.w * tz + (ux * ty - uy * tx), v.w);
}
// 1/x per component, 0 where |x| < 1e-9.
inline float4 rcpSafe(const float4& v)
{
    auto r = [](float x) { return std::fabs(x) < 1e-9f ? 0.0f : 1.0f / x; };
    return float4(r(v.x), r(v.y), r(v.z), r(v.w));
}

struct xform
{
    float4 t;
    float4 q = kQuatIdentity;
    float4 s = kScaleOne;
};

inline constexpr xform XformIdentity() { return xform{float4(), kQuatIdentity, kScaleOne}; }
// Global of a child from its parent's global and its own local.
inline xform XformMul(const xform& p, const xform& c) { return xform{p.t + quatMulVec(p.q, p.s * c.t), quatMul(p.q, c.q), p.s * c.s}; }
// Local of a child from its parent's global and its own global.
inline xform XformInvMul(const xform& p, const xform& g)
{
    float4 inverseScale = rcpSafe(p.s);
    return xform{quatMulVec(quatConj(p.q), g.t - p.t) * inverseScale, quatMul(quatConj(p.q), g.q), g.s * inverseScale};
}
