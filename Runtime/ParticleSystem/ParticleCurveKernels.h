#pragma once
// Per-particle evaluation of MinMaxCurve parameters, four particles at a time: the particle
// random value, the time inputs the modules feed in, and one kernel per curve mode chosen once
// per call. A kernel writes whole groups of four, up to three positions past the range's end.
#include <emmintrin.h>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/ReciprocalEstimate.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"

// 23 random bits times this (one unit above 2^-23) cover [0, 1] with both ends.
inline constexpr float kParticleRandomScale = 0x1.000002p-23f;
// The age percentage to a normalised age.
inline constexpr float kAgePercentToNormalized = 0.01f;

// The first xorshift128 output of the state seeded from seed + offset, as a factor in [0, 1].
inline float ParticleRandomValue(uint32_t seed, uint32_t offset)
{
    const uint32_t s = seed + offset;
    const uint32_t w = s * 1790253981u + 1900727103u;
    const uint32_t t = s ^ (s << 11);
    const uint32_t r = w ^ (w >> 19) ^ t ^ (t >> 8);
    return float(r & 0x7FFFFFu) * kParticleRandomScale;
}

// A whole xorshift128 state seeded from seed + offset, for uses that draw one value per axis.
struct ParticleRandomStream
{
    uint32_t x, y, z, w;

    ParticleRandomStream(uint32_t seed, uint32_t offset)
    {
        x = seed + offset;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }
    float Next()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return float(w & 0x7FFFFFu) * kParticleRandomScale;
    }
};

namespace particle_simd
{
// The low 32 bits of a * b in each lane (SSE2 has no 32-bit multiply-low).
inline __m128i MulLo32(__m128i a, __m128i b)
{
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)), _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

inline __m128 Select(__m128 mask, __m128 whenSet, __m128 whenClear) { return _mm_or_ps(_mm_and_ps(mask, whenSet), _mm_andnot_ps(mask, whenClear)); }
} // namespace particle_simd

// ParticleRandomValue of four seeds.
inline __m128 ParticleRandomValue4(const uint32_t* seeds, uint32_t offset)
{
    using namespace particle_simd;
    const __m128i s = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(seeds)), _mm_set1_epi32(int32_t(offset)));
    const __m128i w = _mm_add_epi32(MulLo32(s, _mm_set1_epi32(int32_t(1790253981u))), _mm_set1_epi32(1900727103));
    const __m128i t = _mm_xor_si128(s, _mm_slli_epi32(s, 11));
    const __m128i r = _mm_xor_si128(_mm_xor_si128(w, _mm_srli_epi32(w, 19)), _mm_xor_si128(t, _mm_srli_epi32(t, 8)));
    const __m128 bits = _mm_cvtepi32_ps(_mm_and_si128(r, _mm_set1_epi32(0x7FFFFF)));
    return _mm_mul_ps(bits, _mm_set1_ps(kParticleRandomScale));
}

// The particle columns the kernels read (the particle buffer hands them out).
struct ParticleCurveInputs
{
    const uint32_t* randomSeed;
    const float* agePercent;
    const float* invStartLifetime;
    const float* velocity[3];
    const float* animatedVelocity[3];
};

// |velocity + animated velocity| of four particles: q times a twice-refined estimate of 1/sqrt(q).
inline __m128 ParticleSpeed4(const ParticleCurveInputs& in, size_t i)
{
    __m128 v[3];
    for (int a = 0; a < 3; ++a)
        v[a] = _mm_add_ps(_mm_loadu_ps(in.velocity[a] + i), _mm_loadu_ps(in.animatedVelocity[a] + i));
    const __m128 q = _mm_add_ps(_mm_mul_ps(v[0], v[0]), _mm_add_ps(_mm_mul_ps(v[1], v[1]), _mm_mul_ps(v[2], v[2])));
    __m128 e = ReciprocalSqrtEstimate4(q);
    for (int step = 0; step < 2; ++step)
        e = _mm_mul_ps(_mm_mul_ps(e, _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(_mm_mul_ps(q, e), e))), _mm_set1_ps(0.5f));
    const __m128 zero = _mm_cmpeq_ps(q, _mm_setzero_ps());
    return _mm_andnot_ps(zero, _mm_mul_ps(q, e));
}

// Time inputs: each gives four times for the group starting at i.
struct NormalizedAgeTime
{
    __m128 operator()(const ParticleCurveInputs& in, size_t i) const { return _mm_mul_ps(_mm_loadu_ps(in.agePercent + i), _mm_set1_ps(kAgePercentToNormalized)); }
};
struct AgeInSecondsTime
{
    __m128 operator()(const ParticleCurveInputs& in, size_t i) const
    {
        const __m128 age = _mm_mul_ps(_mm_loadu_ps(in.agePercent + i), _mm_set1_ps(kAgePercentToNormalized));
        return _mm_max_ps(_mm_div_ps(age, _mm_loadu_ps(in.invStartLifetime + i)), _mm_setzero_ps());
    }
};
// clamp(speed x scale + offset, 0, 1) for a speed range's InverseLerpScaleOffset.
struct SpeedFractionTime
{
    float scale;
    float offset;
    __m128 operator()(const ParticleCurveInputs& in, size_t i) const
    {
        const __m128 f = _mm_add_ps(_mm_mul_ps(ParticleSpeed4(in, i), _mm_set1_ps(scale)), _mm_set1_ps(offset));
        return _mm_min_ps(_mm_max_ps(f, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    }
};
// One time for every particle: the system's normalised time, or 0 for start values.
struct ConstantTime
{
    float time;
    __m128 operator()(const ParticleCurveInputs&, size_t) const { return _mm_set1_ps(time); }
};

// (scale, offset) with clamp(x scale + offset, 0, 1) the inverse interpolation over [min, max];
// a range narrower than 1e-9 takes min itself as the scale.
struct ScaleOffset
{
    float scale;
    float offset;
};
ScaleOffset InverseLerpScaleOffset(float minimum, float maximum);

// The two-piece form at four times, segment 1 strictly beyond the split: each segment is
// loaded as one vector and its coefficients broadcast once per kernel call.
struct TwoPieceCubicX4
{
    __m128 split;
    __m128 c[2][4];

    explicit TwoPieceCubicX4(const TwoPieceCubicCurve& curve)
    {
        split = _mm_set1_ps(curve.split);
        for (int s = 0; s < 2; ++s)
        {
            const __m128 segment = _mm_load_ps(curve.segments[s]);
            c[s][0] = _mm_shuffle_ps(segment, segment, 0x00);
            c[s][1] = _mm_shuffle_ps(segment, segment, 0x55);
            c[s][2] = _mm_shuffle_ps(segment, segment, 0xAA);
            c[s][3] = _mm_shuffle_ps(segment, segment, 0xFF);
        }
    }
    // Both segments, then the lane's own: fewer operations than selecting four coefficients.
    __m128 Evaluate(__m128 t) const
    {
        const __m128 first = Horner(c[0], t);
        const __m128 second = Horner(c[1], _mm_sub_ps(t, split));
        return particle_simd::Select(_mm_cmpgt_ps(t, split), second, first);
    }
    static __m128 Horner(const __m128 k[4], __m128 x)
    {
        return _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(k[0], x), k[1]), x), k[2]), x), k[3]);
    }
};

// The kernels, one per mode; Out receives (first index of the group, four values).
template <class Time, class Out>
void EvaluateCurveX4TwoScalars(const MinMaxCurve& curve, const ParticleCurveInputs& in, size_t first, size_t end, uint32_t offset, Time, Out out)
{
    const __m128 low = _mm_set1_ps(curve.minScalar);
    const __m128 span = _mm_sub_ps(_mm_set1_ps(curve.scalar), low);
    for (size_t i = first; i < end; i += 4)
        out(i, _mm_add_ps(low, _mm_mul_ps(ParticleRandomValue4(in.randomSeed + i, offset), span)));
}

template <class Time, class Out>
void EvaluateCurveX4Scalar(const MinMaxCurve& curve, const ParticleCurveInputs&, size_t first, size_t end, uint32_t, Time, Out out)
{
    const __m128 value = _mm_set1_ps(curve.scalar);
    for (size_t i = first; i < end; i += 4)
        out(i, value);
}

template <class Time, class Out>
void EvaluateCurveX4TwoPolynomials(const MinMaxCurve& curve, const ParticleCurveInputs& in, size_t first, size_t end, uint32_t offset, Time time, Out out)
{
    const TwoPieceCubicX4 hi(curve.GetMaxBlock()->polynomial);
    const TwoPieceCubicX4 lo(curve.GetMinBlock()->polynomial);
    for (size_t i = first; i < end; i += 4)
    {
        const __m128 t = time(in, i);
        const __m128 low = lo.Evaluate(t);
        const __m128 span = _mm_sub_ps(hi.Evaluate(t), low);
        out(i, _mm_add_ps(low, _mm_mul_ps(ParticleRandomValue4(in.randomSeed + i, offset), span)));
    }
}

template <class Time, class Out>
void EvaluateCurveX4Polynomial(const MinMaxCurve& curve, const ParticleCurveInputs& in, size_t first, size_t end, uint32_t, Time time, Out out)
{
    const TwoPieceCubicX4 hi(curve.GetMaxBlock()->polynomial);
    size_t i = first;
    // Two groups per step: their chains are independent, so they overlap.
    for (; i + 4 < end; i += 8)
    {
        const __m128 a = hi.Evaluate(time(in, i));
        const __m128 b = hi.Evaluate(time(in, i + 4));
        out(i, a);
        out(i + 4, b);
    }
    if (i < end)
        out(i, hi.Evaluate(time(in, i)));
}

// Keyframed evaluation particle by particle; a cache of its own per call, so jobs reading the
// same curve at once never share one.
template <class Time, class Out>
void EvaluateCurveX4General(const MinMaxCurve& curve, const ParticleCurveInputs& in, size_t first, size_t end, uint32_t offset, Time time, Out out)
{
    const bool twoCurves = curve.GetMode() == kMinMaxCurveTwoCurves;
    const AnimationCurve* maxCurve = curve.GetMaxCurve();
    const AnimationCurve* minCurve = curve.GetMinCurve();
    AnimationCurve::Cache maxCache, minCache;
    const __m128 scalar = _mm_set1_ps(curve.scalar);
    for (size_t i = first; i < end; i += 4)
    {
        alignas(16) float t[4], hi[4], lo[4];
        _mm_store_ps(t, time(in, i));
        for (int k = 0; k < 4; ++k)
        {
            hi[k] = maxCurve && maxCurve->GetKeyCount() > 0 ? const_cast<AnimationCurve*>(maxCurve)->Evaluate(t[k], &maxCache) : 0.0f;
            lo[k] = twoCurves && minCurve && minCurve->GetKeyCount() > 0 ? const_cast<AnimationCurve*>(minCurve)->Evaluate(t[k], &minCache) : 0.0f;
        }
        const __m128 high = _mm_mul_ps(_mm_load_ps(hi), scalar);
        const __m128 r = ParticleRandomValue4(in.randomSeed + i, offset);
        if (!twoCurves)
        {
            out(i, high);
            continue;
        }
        const __m128 low = _mm_mul_ps(_mm_load_ps(lo), scalar);
        out(i, _mm_add_ps(low, _mm_mul_ps(r, _mm_sub_ps(high, low))));
    }
}

// Picks the kernel once from the state word, then runs it over [first, end).
template <class Time, class Out>
void EvaluateCurveX4(const MinMaxCurve& curve, const ParticleCurveInputs& in, size_t first, size_t end, uint32_t offset, Time time, Out out)
{
    const uint32_t state = curve.GetStateWord();
    const uint32_t mode = state & 0xFFFFu;
    const bool optimized = (state & MinMaxCurve::kStateOptimizedBit) != 0;
    if (mode == kMinMaxCurveTwoScalars)
        EvaluateCurveX4TwoScalars(curve, in, first, end, offset, time, out);
    else if (mode == kMinMaxCurveScalar)
        EvaluateCurveX4Scalar(curve, in, first, end, offset, time, out);
    else if (mode == kMinMaxCurveTwoCurves && optimized)
        EvaluateCurveX4TwoPolynomials(curve, in, first, end, offset, time, out);
    else if (optimized)
        EvaluateCurveX4Polynomial(curve, in, first, end, offset, time, out);
    else
        EvaluateCurveX4General(curve, in, first, end, offset, time, out);
}

// Stores the values into out[i..i+3].
struct StoreCurveValues
{
    float* out;
    void operator()(size_t i, __m128 v) const { _mm_storeu_ps(out + i, v); }
};

// ---- kernels chosen per call for modules that combine several curves ----

enum class CurveEvalKind : uint8_t
{
    kConstant,
    kTwoConstants,
    kOptimizedCurve,
    kOptimizedTwoCurves,
    kGeneric,
};

inline CurveEvalKind CurveKindOf(uint32_t state)
{
    const uint32_t mode = state & 0xFFFFu;
    const bool optimized = (state & MinMaxCurve::kStateOptimizedBit) != 0;
    if (mode == kMinMaxCurveTwoScalars)
        return CurveEvalKind::kTwoConstants;
    if (mode == kMinMaxCurveScalar)
        return CurveEvalKind::kConstant;
    if (mode == kMinMaxCurveTwoCurves && optimized)
        return CurveEvalKind::kOptimizedTwoCurves;
    return optimized ? CurveEvalKind::kOptimizedCurve : CurveEvalKind::kGeneric;
}

// One kind for three curves from the first one's mode, optimised only when all three are. An
// axis in another mode has no curve blocks for a two-curve kernel to read: such a group goes
// the general way, which reads every curve by its own mode.
inline CurveEvalKind CurveGroupKind(const MinMaxCurve& a, const MinMaxCurve& b, const MinMaxCurve& c)
{
    const bool optimized = a.IsOptimized() && b.IsOptimized() && c.IsOptimized();
    const CurveEvalKind kind = CurveKindOf(uint32_t(a.GetMode()) | (optimized ? MinMaxCurve::kStateOptimizedBit : 0u));
    if (kind == CurveEvalKind::kOptimizedTwoCurves && (b.GetMode() != kMinMaxCurveTwoCurves || c.GetMode() != kMinMaxCurveTwoCurves))
        return CurveEvalKind::kGeneric;
    return kind;
}

// Calls f with the kind as a compile-time constant, so loops are built once per kind.
template <class F>
void WithCurveKind(CurveEvalKind kind, F&& f)
{
    using K = CurveEvalKind;
    switch (kind)
    {
        case K::kConstant: f(std::integral_constant<K, K::kConstant>{}); break;
        case K::kTwoConstants: f(std::integral_constant<K, K::kTwoConstants>{}); break;
        case K::kOptimizedCurve: f(std::integral_constant<K, K::kOptimizedCurve>{}); break;
        case K::kOptimizedTwoCurves: f(std::integral_constant<K, K::kOptimizedTwoCurves>{}); break;
        default: f(std::integral_constant<K, K::kGeneric>{}); break;
    }
}

// A curve's values at four times with four random factors, for one kind.
template <CurveEvalKind K>
struct CurveValueX4;

template <>
struct CurveValueX4<CurveEvalKind::kConstant>
{
    static constexpr bool kUsesTime = false;
    static constexpr bool kUsesRandom = false;
    __m128 value;
    explicit CurveValueX4(const MinMaxCurve& c) : value(_mm_set1_ps(c.scalar)) {}
    __m128 operator()(__m128, __m128) const { return value; }
};

template <>
struct CurveValueX4<CurveEvalKind::kTwoConstants>
{
    static constexpr bool kUsesRandom = true;
    static constexpr bool kUsesTime = false;
    __m128 low, span;
    explicit CurveValueX4(const MinMaxCurve& c) : low(_mm_set1_ps(c.minScalar)), span(_mm_sub_ps(_mm_set1_ps(c.scalar), _mm_set1_ps(c.minScalar))) {}
    __m128 operator()(__m128, __m128 r) const { return _mm_add_ps(low, _mm_mul_ps(r, span)); }
};

template <>
struct CurveValueX4<CurveEvalKind::kOptimizedCurve>
{
    static constexpr bool kUsesTime = true;
    static constexpr bool kUsesRandom = false;
    TwoPieceCubicX4 high;
    explicit CurveValueX4(const MinMaxCurve& c) : high(c.GetMaxBlock()->polynomial) {}
    __m128 operator()(__m128 t, __m128) const { return high.Evaluate(t); }
};

template <>
struct CurveValueX4<CurveEvalKind::kOptimizedTwoCurves>
{
    static constexpr bool kUsesRandom = true;
    static constexpr bool kUsesTime = true;
    TwoPieceCubicX4 high, low;
    explicit CurveValueX4(const MinMaxCurve& c) : high(c.GetMaxBlock()->polynomial), low(c.GetMinBlock()->polynomial) {}
    __m128 operator()(__m128 t, __m128 r) const
    {
        const __m128 lo = low.Evaluate(t);
        return _mm_add_ps(lo, _mm_mul_ps(r, _mm_sub_ps(high.Evaluate(t), lo)));
    }
};

// Keyframes particle by particle, each curve by its own mode; a cache of its own per call.
template <>
struct CurveValueX4<CurveEvalKind::kGeneric>
{
    static constexpr bool kUsesRandom = true;
    static constexpr bool kUsesTime = true;
    const MinMaxCurve* curve;
    uint16_t mode;
    mutable AnimationCurve::Cache maxCache, minCache;
    explicit CurveValueX4(const MinMaxCurve& c) : curve(&c), mode(c.GetMode()) {}
    static float Sample(const AnimationCurve* keys, float t, AnimationCurve::Cache& cache)
    {
        return keys != nullptr && keys->GetKeyCount() > 0 ? const_cast<AnimationCurve*>(keys)->Evaluate(t, &cache) : 0.0f;
    }
    __m128 operator()(__m128 t, __m128 r) const
    {
        const __m128 scalar = _mm_set1_ps(curve->scalar);
        if (mode == kMinMaxCurveScalar)
            return scalar;
        if (mode == kMinMaxCurveTwoScalars)
        {
            const __m128 low = _mm_set1_ps(curve->minScalar);
            return _mm_add_ps(low, _mm_mul_ps(r, _mm_sub_ps(scalar, low)));
        }
        alignas(16) float times[4], hi[4], lo[4];
        _mm_store_ps(times, t);
        for (int k = 0; k < 4; ++k)
            hi[k] = Sample(curve->GetMaxCurve(), times[k], maxCache);
        const __m128 high = _mm_mul_ps(_mm_load_ps(hi), scalar);
        if (mode != kMinMaxCurveTwoCurves)
            return high;
        for (int k = 0; k < 4; ++k)
            lo[k] = Sample(curve->GetMinCurve(), times[k], minCache);
        const __m128 low = _mm_mul_ps(_mm_load_ps(lo), scalar);
        return _mm_add_ps(low, _mm_mul_ps(r, _mm_sub_ps(high, low)));
    }
};

// ParticleRandomStream of four seeds: draw 1, 2, 3 serve the axes x, y, z.
struct ParticleRandomStream4
{
    __m128i x, y, z, w;

    ParticleRandomStream4(const uint32_t* seeds, uint32_t offset)
    {
        using particle_simd::MulLo32;
        const __m128i k = _mm_set1_epi32(int32_t(1812433253u)), one = _mm_set1_epi32(1);
        x = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(seeds)), _mm_set1_epi32(int32_t(offset)));
        y = _mm_add_epi32(MulLo32(x, k), one);
        z = _mm_add_epi32(MulLo32(y, k), one);
        w = _mm_add_epi32(MulLo32(z, k), one);
    }
    __m128 Next()
    {
        const __m128i t = _mm_xor_si128(x, _mm_slli_epi32(x, 11));
        x = y;
        y = z;
        z = w;
        w = _mm_xor_si128(_mm_xor_si128(w, _mm_srli_epi32(w, 19)), _mm_xor_si128(t, _mm_srli_epi32(t, 8)));
        return _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(w, _mm_set1_epi32(0x7FFFFF))), _mm_set1_ps(kParticleRandomScale));
    }
};

// Four lanes into p[i..], only those below end: a range of one particle (emission) must not
// touch the particles beside it.
inline void StoreLanes(float* p, size_t i, size_t end, __m128 v)
{
    if (i + 4 <= end)
    {
        _mm_storeu_ps(p + i, v);
        return;
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    for (size_t k = 0; i + k < end; ++k)
        p[i + k] = lanes[k];
}

// Three curves of one kind (x, y, z of a module), each read with its own curve's values.
template <CurveEvalKind K>
struct CurveGroupX4
{
    CurveValueX4<K> x, y, z;
    CurveGroupX4(const MinMaxCurve& a, const MinMaxCurve& b, const MinMaxCurve& c) : x(a), y(b), z(c) {}
    // The group's values at t; the random stream gives draws 1, 2, 3 to x, y, z.
    void operator()(__m128 t, __m128 r0, __m128 r1, __m128 r2, __m128 out[3]) const
    {
        out[0] = x(t, r0);
        out[1] = y(t, r1);
        out[2] = z(t, r2);
    }
};

// A 3x3 matrix's columns broadcast, for m . (a, b, c) on four particles.
struct Matrix3x3X4
{
    __m128 c[3][3];
    explicit Matrix3x3X4(const Matrix3x3f& m)
    {
        for (int col = 0; col < 3; ++col)
            for (int row = 0; row < 3; ++row)
                c[col][row] = _mm_set1_ps(m.Get(row, col));
    }
    void Apply(const __m128 v[3], __m128 out[3]) const
    {
        for (int row = 0; row < 3; ++row)
            out[row] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(c[0][row], v[0]), _mm_mul_ps(c[1][row], v[1])), _mm_mul_ps(c[2][row], v[2]));
    }
};

// +1 where a particle's rotation-direction factor lies above the threshold, else -1: the start
// rotation, rotation over lifetime and rotation by speed agree on each particle's direction.
__m128 RotationSign4(const uint32_t* seeds, float threshold);
