// Rotation over lifetime: angular speed by a curve over the age, with the particle's own
// direction, and the rotation gathered by particles made already aged.
#include "Runtime/ParticleSystem/ParticleCurveKernels.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/PolynomialCurves.h"

namespace
{
constexpr uint32_t kDirectionOffset = 0xFF2BB1A4u;
constexpr uint32_t kRotationOffset = 0x6AED452Eu;
} // namespace

// +1 where the direction factor lies above the threshold, else -1.
__m128 RotationSign4(const uint32_t* seeds, float threshold)
{
    const __m128 above = _mm_cmpgt_ps(ParticleRandomValue4(seeds, kDirectionOffset), _mm_set1_ps(threshold));
    return particle_simd::Select(above, _mm_set1_ps(1.0f), _mm_set1_ps(-1.0f));
}

void RotationModule::UpdateAngularVelocity(ParticleBuffer& p, size_t first, size_t end, float threshold) const
{
    if (!p.hasAngularVelocity)
        return;
    const ParticleCurveInputs in = p.GetCurveInputs();
    const MinMaxCurve* curves[3] = {&x, &y, &curve};
    for (int a = separateAxes && p.hasRotation3D ? 0 : 2; a < 3; ++a)
    {
        float* angular = p.angularVelocity[a].data();
        EvaluateCurveX4(*curves[a], in, first, end, kRotationOffset, NormalizedAgeTime{}, [&](size_t i, __m128 v) {
            const __m128 sign = RotationSign4(in.randomSeed + i, threshold);
            StoreLanes(angular, i, end, _mm_add_ps(_mm_loadu_ps(angular + i), _mm_mul_ps(sign, v)));
        });
    }
}

void RotationModule::IntegrateRotation(ParticleBuffer& p, float threshold) const
{
    const size_t count = p.GetParticleCount();
    const MinMaxCurve* curves[3] = {&x, &y, &curve};
    for (int a = separateAxes && p.hasRotation3D ? 0 : 2; a < 3; ++a)
    {
        const IntegratedMinMaxCurve integral(*curves[a], 1);
        for (size_t i = 0; i < count; ++i)
        {
            const float t = p.agePercent[i] * kAgePercentToNormalized;
            const float inverse = p.invStartLifetime[i];
            float lifetime = ReciprocalEstimate(inverse);
            if (inverse != 0.0f)
                for (int step = 0; step < 2; ++step)
                    lifetime = lifetime * (2.0f - inverse * lifetime);
            const float sign = ParticleRandomValue(p.randomSeed[i], kDirectionOffset) > threshold ? 1.0f : -1.0f;
            p.rotation[a][i] += lifetime * (sign * integral.Evaluate(t, ParticleRandomValue(p.randomSeed[i], kRotationOffset)));
        }
    }
}
