#include "Runtime/ParticleSystem/VelocityOrbitalKernels.h"
#include <cmath>
#include "Runtime/ParticleSystem/ParticleCurveKernels.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"

namespace
{
constexpr uint32_t kOrbitalOffset = 0xD1293BACu;
constexpr uint32_t kOrbitOffsetOffset = 0x348BBBC3u;
constexpr uint32_t kRadialOffset = 0xCAB3921Du;

float TurnSine(float y)
{
    const float y2 = y * y;
    return y * (6.283185f + y2 * (-41.34166f + y2 * (81.60182f + y2 * (-76.56862f + y2 * 39.657032f))));
}

struct OrbitStep
{
    const Matrix4x4f& toWorld;
    const Matrix4x4f& toLocal;
    float dt[4];
    float inverseDt[4];
};

void ApplyOrbitalRadial4(ParticleBuffer& p, size_t i, size_t end, const OrbitStep& step, const float orbital[3][4], const float offset[3][4],
                         const float radial[4])
{
    float a[4], theta[3][4], s[3][4], c[3][4];
    for (int k = 0; k < 4; ++k)
        a[k] = step.dt[k] * (p.hasSpeedModifier ? p.speedModifier[i + k] : 1.0f);
    for (int axis = 0; axis < 3; ++axis)
    {
        for (int k = 0; k < 4; ++k)
            theta[axis][k] = a[k] * orbital[axis][k];
        FastSinCos4(theta[axis], s[axis], c[axis]);
    }
    const Matrix4x4f& L = step.toLocal;
    const Matrix4x4f& W = step.toWorld;
    for (size_t k = 0; k < 4 && i + k < end; ++k)
    {
        const size_t j = i + k;
        const Vector3f position(p.position[0][j], p.position[1][j], p.position[2][j]);
        const Vector3f rel = L.MultiplyPoint3(position) - Vector3f(offset[0][k], offset[1][k], offset[2][k]);
        const float sx = s[0][k], cx = c[0][k], sy = s[1][k], cy = c[1][k], sz = s[2][k], cz = c[2][k];
        Vector3f n(rel.x * (cy * cz + sx * sy * sz) + rel.y * (sx * sy * cz - cy * sz) + rel.z * (cx * sy), rel.x * (cx * sz) + rel.y * (cx * cz) - rel.z * sx,
                   rel.x * (sx * cy * sz - sy * cz) + rel.y * (sx * cy * cz + sy * sz) + rel.z * (cx * cy));
        const float length2 = Dot(n, n);
        if (length2 > 1e-30f)
        {
            float e = ReciprocalSqrtEstimate(length2);
            for (int r = 0; r < 2; ++r)
                e = e * (3.0f - length2 * e * e) * 0.5f;
            n = n + n * (a[k] * radial[k] * e);
        }
        Vector3f v = W.MultiplyVector3(n - rel);
        if (p.hasSpeedModifier)
        {
            const float modifier = p.speedModifier[j];
            v = std::fabs(modifier) > 1e-9f ? v / modifier : Vector3f(0, 0, 0);
        }
        for (int axis = 0; axis < 3; ++axis)
            p.animatedVelocity[axis][j] += v[axis] * step.inverseDt[k];
    }
}

template <CurveEvalKind O, CurveEvalKind Off, CurveEvalKind R>
void UpdateOrbitalLoop(const VelocityModule& m, ParticleBuffer& p, size_t first, size_t end, const OrbitStep& step)
{
    const CurveGroupX4<O> orbital(m.orbitalX, m.orbitalY, m.orbitalZ);
    const CurveGroupX4<Off> offset(m.orbitalOffsetX, m.orbitalOffsetY, m.orbitalOffsetZ);
    const CurveValueX4<R> radial(m.radial);
    for (size_t i = first; i < end; i += 4)
    {
        const __m128 t = _mm_mul_ps(_mm_loadu_ps(p.agePercent.data() + i), _mm_set1_ps(kAgePercentToNormalized));
        const uint32_t* seeds = p.randomSeed.data() + i;
        ParticleRandomStream4 orbitalRandom(seeds, kOrbitalOffset), offsetRandom(seeds, kOrbitOffsetOffset);
        __m128 values[3];
        alignas(16) float orbitalValues[3][4], offsetValues[3][4], radialValues[4];
        {
            const __m128 r0 = orbitalRandom.Next(), r1 = orbitalRandom.Next(), r2 = orbitalRandom.Next();
            orbital(t, r0, r1, r2, values);
        }
        for (int a = 0; a < 3; ++a)
            _mm_store_ps(orbitalValues[a], values[a]);
        {
            const __m128 r0 = offsetRandom.Next(), r1 = offsetRandom.Next(), r2 = offsetRandom.Next();
            offset(t, r0, r1, r2, values);
        }
        for (int a = 0; a < 3; ++a)
            _mm_store_ps(offsetValues[a], values[a]);
        _mm_store_ps(radialValues, radial(t, ParticleRandomValue4(seeds, kRadialOffset)));
        ApplyOrbitalRadial4(p, i, end, step, orbitalValues, offsetValues, radialValues);
    }
}
} // namespace

void FastSinCos4(const float angles[4], float sines[4], float cosines[4])
{
    for (int k = 0; k < 4; ++k)
    {
        const float u = angles[k] * 0.15915494f;
        const float shifted = u - 0.25f;
        cosines[k] = TurnSine(0.25f - std::fabs(u - std::rint(u)));
        sines[k] = TurnSine(0.25f - std::fabs(shifted - std::rint(shifted)));
    }
}

void UpdateOrbital(const VelocityModule& m, ParticleBuffer& p, size_t first, size_t end, const Matrix4x4f& toWorld, const Matrix4x4f& toLocal,
                   const float dt[4])
{
    OrbitStep step{toWorld, toLocal, {}, {}};
    for (int k = 0; k < 4; ++k)
    {
        step.dt[k] = dt[k];
        float e = ReciprocalEstimate(dt[k]);
        for (int r = 0; r < 2; ++r)
            e = e * (2.0f - dt[k] * e);
        step.inverseDt[k] = dt[k] > 1e-6f ? e : 0.0f;
    }
    if (first >= end)
        return;
    const CurveEvalKind orbitalKind = CurveGroupKind(m.orbitalX, m.orbitalY, m.orbitalZ);
    const CurveEvalKind offsetKind = CurveGroupKind(m.orbitalOffsetX, m.orbitalOffsetY, m.orbitalOffsetZ);
    const CurveEvalKind radialKind = CurveKindOf(m.radial.GetStateWord());
    WithCurveKind(orbitalKind, [&](auto o) {
        WithCurveKind(offsetKind, [&](auto off) {
            WithCurveKind(radialKind, [&](auto r) { UpdateOrbitalLoop<decltype(o)::value, decltype(off)::value, decltype(r)::value>(m, p, first, end, step); });
        });
    });
}
