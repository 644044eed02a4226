#pragma once
// Polynomial sine, cosine, arc cosine, base-2 logarithm and power of the humanoid maths, and the
// small vector helpers its solvers share.
#include <cmath>
#include <cstdint>
#include <cstring>
#include "Runtime/Animation/Evaluation/AnimationMath.h"

namespace humanmath
{
inline constexpr float kPi = 3.14159274f;
inline constexpr float kTwoPi = 6.28318548f;
inline constexpr float kHalfPi = 1.57079637f;
inline constexpr float kInvTwoPi = 0.159154937f;

// cos(2 pi x) for x in turns.
inline float CosTurns(float x)
{
    const float big = std::copysign(8388608.0f, x);
    const float n = (x + big) - big;
    const float u = 0.25f - std::fabs(x - n);
    const float u2 = u * u, u4 = u2 * u2, u8 = u4 * u4;
    return u * ((6.28318501f - 41.3416595f * u2) + u4 * (81.6018219f - 76.5686188f * u2) + 39.657032f * u8);
}
inline float SinTurns(float x) { return CosTurns(x - 0.25f); }
inline float Cos(float radians) { return CosTurns(radians * kInvTwoPi); }
inline float Sin(float radians) { return SinTurns(radians * kInvTwoPi); }
inline float4 Cos(const float4& v) { return float4(Cos(v.x), Cos(v.y), Cos(v.z), Cos(v.w)); }
inline float4 Sin(const float4& v) { return float4(Sin(v.x), Sin(v.y), Sin(v.z), Sin(v.w)); }

// Arc tangent of y >= 0 by its odd polynomial, folded through 1/y above 1.
inline float AtanPositive(float y)
{
    auto p = [](float x) {
        const float x2 = x * x;
        return x * (0.999999464f + x2 * (-0.333264589f + x2 * (0.198815241f + x2 * (-0.13487266f + x2 * (0.0838713571f + x2 * (-0.0370131433f + x2 * 0.0078625083f))))));
    };
    return y <= 1.0f ? p(y) : kHalfPi - p(1.0f / y);
}
// The sign bit decides the branch, so -0 gives pi/2 from the upper side.
inline float Acos(float z)
{
    const float ratio = std::sqrt(std::fmax(0.0f, 1.0f - z * z)) / std::fabs(z);
    const float a = AtanPositive(ratio);
    return std::signbit(z) ? kPi - a : a;
}

inline float Log2(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    const float e = float(int32_t((bits >> 23) & 0xFF) - 127);
    const uint32_t mantissaBits = (bits & 0x7FFFFFu) | 0x3F800000u;
    float m;
    std::memcpy(&m, &mantissaBits, 4);
    const float k = m - 1.0f;
    return e + k * 1.4379071f + k * k * (k * 0.194381133f - 0.632288218f);
}
inline float Exp2(float y)
{
    const float f = std::floor(y);
    const float r = y - f;
    return (1.0f + r * 0.68227011f + r * r * 0.31772992f) * std::ldexp(1.0f, int(f));
}
// (1 - w)^4 of the limb solver; 0 at w = 1.
inline float PowFourOfComplement(float w)
{
    const float base = 1.0f - w;
    if (!(base > 0.0f))
        return 0.0f;
    return Exp2(std::fmax(4.0f * Log2(base), -127.0f));
}

inline float4 Cross(const float4& a, const float4& b) { return float4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f); }
inline float Dot3(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float Length3(const float4& a) { return std::sqrt(Dot3(a, a)); }
inline float4 Xyz(const float4& a) { return float4(a.x, a.y, a.z, 0.0f); }
inline float4 Normalize3(const float4& a)
{
    const float l = Length3(a);
    return l > 0.0f ? Xyz(a) * (1.0f / l) : float4();
}
// Rotation taking direction u onto v; the identity when either vanishes (normalize of zero).
inline float4 ShortestArc(const float4& u, const float4& v)
{
    const float4 c = Cross(u, v);
    return normalize(float4(c.x, c.y, c.z, Dot3(u, v) + Length3(u) * Length3(v)));
}
inline float4 Nlerp(const float4& a, const float4& b, float t)
{
    const float4 bb = dot(a, b) < 0.0f ? -b : b;
    return normalize(a + (bb - a) * t);
}
inline float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
} // namespace humanmath
