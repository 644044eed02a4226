// Limit velocity: the excess over a limit (per axis or on the length) removed by a fraction per
// step, then drag. Works on velocity + animated velocity and writes velocity only.
#include <algorithm>
#include <cmath>
#include "Runtime/ParticleSystem/ParticleCurveKernels.h"
#include "Runtime/ParticleSystem/ParticleSpaceConversion.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

namespace
{
constexpr uint32_t kLimitOffset = 322376503u;
constexpr uint32_t kDragOffset = 2792948374u;

// The velocity columns, taken once per call: stores through them cannot move the columns.
struct VelocityColumns
{
    float* velocity[3];
    const float* animated[3];
    explicit VelocityColumns(ParticleBuffer& p)
    {
        for (int a = 0; a < 3; ++a)
        {
            velocity[a] = p.velocity[a].data();
            animated[a] = p.animatedVelocity[a].data();
        }
    }
    void Store(size_t i, size_t end, const __m128 v[3]) const
    {
        for (int a = 0; a < 3; ++a)
            StoreLanes(velocity[a], i, end, v[a]);
    }
};

struct TotalVelocity
{
    __m128 animated[3], total[3];
    TotalVelocity(const VelocityColumns& c, size_t i)
    {
        for (int a = 0; a < 3; ++a)
        {
            animated[a] = _mm_loadu_ps(c.animated[a] + i);
            total[a] = _mm_add_ps(_mm_loadu_ps(c.velocity[a] + i), animated[a]);
        }
    }
};

__m128 SquaredLength(const __m128 v[3]) { return _mm_add_ps(_mm_mul_ps(v[0], v[0]), _mm_add_ps(_mm_mul_ps(v[1], v[1]), _mm_mul_ps(v[2], v[2]))); }

// 1/sqrt(q) refined twice; the speed is q times it (0 at rest).
__m128 RefinedInverseSqrt(__m128 q)
{
    __m128 e = ReciprocalSqrtEstimate4(q);
    for (int step = 0; step < 2; ++step)
        e = _mm_mul_ps(_mm_mul_ps(e, _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(_mm_mul_ps(q, e), e))), _mm_set1_ps(0.5f));
    return e;
}

// The normalised ages of a group, read only by kinds that depend on time.
template <CurveEvalKind K>
__m128 AgeOf(const ParticleBuffer& p, size_t i)
{
    if constexpr (CurveValueX4<K>::kUsesTime)
        return _mm_mul_ps(_mm_loadu_ps(p.agePercent.data() + i), _mm_set1_ps(kAgePercentToNormalized));
    else
        return _mm_setzero_ps();
}

// a + q (L - a) where a > L, else a.
__m128 Dampened(__m128 a, __m128 limit, __m128 q)
{
    return particle_simd::Select(_mm_cmpgt_ps(a, limit), _mm_add_ps(a, _mm_mul_ps(q, _mm_sub_ps(limit, a))), a);
}

template <CurveEvalKind K>
void LimitAxes4(const ClampVelocityModule& m, const Matrix3x3f* into, const Matrix3x3f* back, ParticleBuffer& p, size_t first, size_t end, __m128 q)
{
    const CurveGroupX4<K> limits(m.x, m.y, m.z);
    const Matrix3x3f identity(1, 0, 0, 0, 1, 0, 0, 0, 1);
    const Matrix3x3X4 intoX4(into ? *into : identity), backX4(back ? *back : identity);
    const __m128 signBit = _mm_set1_ps(-0.0f);
    const VelocityColumns columns(p);
    for (size_t i = first; i < end; i += 4)
    {
        const TotalVelocity v(columns, i);
        __m128 local[3];
        if (into != nullptr)
            intoX4.Apply(v.total, local);
        else
            std::copy(v.total, v.total + 3, local);
        __m128 r[3] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
        if constexpr (CurveValueX4<K>::kUsesRandom)
        {
            ParticleRandomStream4 stream(p.randomSeed.data() + i, kLimitOffset);
            for (__m128& value : r)
                value = stream.Next();
        }
        __m128 limit[3];
        limits(AgeOf<K>(p, i), r[0], r[1], r[2], limit);
        __m128 out[3];
        for (int a = 0; a < 3; ++a)
        {
            const __m128 magnitude = _mm_andnot_ps(signBit, local[a]);
            // The sign of the component; a zero component stays zero.
            const __m128 limited = _mm_or_ps(_mm_and_ps(signBit, local[a]), Dampened(magnitude, limit[a], q));
            out[a] = _mm_and_ps(_mm_cmpneq_ps(local[a], _mm_setzero_ps()), limited);
        }
        // The animated velocity is a simulation-space value: taken off before turning back.
        for (int a = 0; a < 3; ++a)
            out[a] = _mm_sub_ps(out[a], v.animated[a]);
        if (back != nullptr)
        {
            __m128 turned[3];
            backX4.Apply(out, turned);
            columns.Store(i, end, turned);
        }
        else
            columns.Store(i, end, out);
    }
}

template <CurveEvalKind K>
void LimitMagnitude4(const MinMaxCurve& magnitude, ParticleBuffer& p, size_t first, size_t end, __m128 q)
{
    const CurveValueX4<K> limits(magnitude);
    const VelocityColumns columns(p);
    for (size_t i = first; i < end; i += 4)
    {
        const TotalVelocity v(columns, i);
        const __m128 s2 = SquaredLength(v.total);
        const __m128 e = RefinedInverseSqrt(s2);
        const __m128 speed = _mm_andnot_ps(_mm_cmpeq_ps(s2, _mm_setzero_ps()), _mm_mul_ps(s2, e));
        const __m128 r = CurveValueX4<K>::kUsesRandom ? ParticleRandomValue4(p.randomSeed.data() + i, kLimitOffset) : _mm_setzero_ps();
        const __m128 limited = Dampened(speed, limits(AgeOf<K>(p, i), r), q);
        // The direction T x e, the same estimate as the speed's; nothing at rest.
        const __m128 inverse = _mm_and_ps(_mm_cmpgt_ps(s2, _mm_set1_ps(1e-30f)), e);
        __m128 out[3];
        for (int a = 0; a < 3; ++a)
            out[a] = _mm_sub_ps(_mm_mul_ps(_mm_mul_ps(v.total[a], inverse), limited), v.animated[a]);
        columns.Store(i, end, out);
    }
}

template <CurveEvalKind K>
void ApplyDrag4(const ClampVelocityModule& m, ParticleBuffer& p, size_t first, size_t end, __m128 dt)
{
    const CurveValueX4<K> drag(m.drag);
    const ParticleFloats* sizes = p.hasCurrentSize ? p.currentSize : p.size;
    const bool threeAxes = p.hasSize3D != 0;
    const VelocityColumns columns(p);
    for (size_t i = first; i < end; i += 4)
    {
        const TotalVelocity v(columns, i);
        __m128 size = _mm_loadu_ps(sizes[0].data() + i);
        if (threeAxes)
            size = _mm_max_ps(size, _mm_max_ps(_mm_loadu_ps(sizes[1].data() + i), _mm_loadu_ps(sizes[2].data() + i)));
        const __m128 half = _mm_mul_ps(size, _mm_set1_ps(0.5f));
        const __m128 area = m.multiplyDragByParticleSize ? _mm_mul_ps(half, _mm_mul_ps(half, _mm_set1_ps(3.1415927f))) : _mm_set1_ps(1.0f);
        const __m128 s2 = SquaredLength(v.total);
        const __m128 e = RefinedInverseSqrt(s2);
        const __m128 speed = _mm_andnot_ps(_mm_cmpeq_ps(s2, _mm_setzero_ps()), _mm_mul_ps(s2, e));
        const __m128 factor = m.multiplyDragByParticleVelocity ? s2 : _mm_set1_ps(1.0f);
        const __m128 r = CurveValueX4<K>::kUsesRandom ? ParticleRandomValue4(p.randomSeed.data() + i, kDragOffset) : _mm_setzero_ps();
        const __m128 d = drag(AgeOf<K>(p, i), r);
        const __m128 slowed = _mm_max_ps(_mm_sub_ps(speed, _mm_mul_ps(dt, _mm_mul_ps(factor, _mm_mul_ps(d, area)))), _mm_setzero_ps());
        const __m128 scale = _mm_and_ps(_mm_cmpgt_ps(speed, _mm_set1_ps(1e-15f)), _mm_div_ps(slowed, speed));
        __m128 out[3];
        for (int a = 0; a < 3; ++a)
            out[a] = _mm_sub_ps(_mm_mul_ps(v.total[a], scale), v.animated[a]);
        columns.Store(i, end, out);
    }
}
} // namespace

void ClampVelocityModule::Validate()
{
    for (MinMaxCurve* limit : {&x, &y, &z, &magnitude})
    {
        limit->scalar = std::max(limit->scalar, 0.0f);
        limit->minScalar = std::max(limit->minScalar, 0.0f);
        limit->Rebuild();
    }
    dampen = std::clamp(dampen, 0.0f, 1.0f);
    drag.ClampScalars(0.0f, 100000.0f);
}

void ClampVelocityModule::Update(const ParticleSystemReadOnlyState& state, const ParticleSystemRuntimeState& runtime, ParticleBuffer& p, size_t first,
                                 size_t end, const float dt[4]) const
{
    if (dampen > 0.0f)
    {
        alignas(16) float fraction[4];
        for (int k = 0; k < 4; ++k)
            fraction[k] = 1.0f - powf(1.0f - dampen, 30.0f * dt[k]);
        const __m128 q = _mm_load_ps(fraction);
        if (separateAxis)
        {
            Matrix3x3f into, back;
            const bool turn = GetSpaceConversionRotations(state.moveWithTransform == 1, inWorldSpace, runtime.localToWorld, runtime.worldToLocal, into, back);
            WithCurveKind(CurveGroupKind(x, y, z), [&](auto kind) {
                LimitAxes4<decltype(kind)::value>(*this, turn ? &into : nullptr, turn ? &back : nullptr, p, first, end, q);
            });
        }
        else
            WithCurveKind(CurveKindOf(magnitude.GetStateWord()), [&](auto kind) { LimitMagnitude4<decltype(kind)::value>(magnitude, p, first, end, q); });
    }
    if (drag.scalar != 0.0f)
        WithCurveKind(CurveKindOf(drag.GetStateWord()), [&](auto kind) { ApplyDrag4<decltype(kind)::value>(*this, p, first, end, _mm_loadu_ps(dt)); });
}
