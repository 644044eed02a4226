// Rotation by speed: angular speed by a curve over the particle's speed within a range.
#include "Runtime/ParticleSystem/ParticleCurveKernels.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"

namespace
{
constexpr uint32_t kRotationBySpeedOffset = 0xDEC4AEA1u;
}

void RotationBySpeedModule::Update(ParticleBuffer& p, float threshold, size_t first, size_t end) const
{
    if (!p.hasAngularVelocity)
        return;
    const ScaleOffset so = InverseLerpScaleOffset(range.x, range.y);
    const ParticleCurveInputs in = p.GetCurveInputs();
    const MinMaxCurve* curves[3] = {&x, &y, &curve};
    for (int a = separateAxes && p.hasRotation3D ? 0 : 2; a < 3; ++a)
    {
        float* angular = p.angularVelocity[a].data();
        EvaluateCurveX4(*curves[a], in, first, end, kRotationBySpeedOffset, SpeedFractionTime{so.scale, so.offset}, [&](size_t i, __m128 v) {
            const __m128 sign = RotationSign4(in.randomSeed + i, threshold);
            StoreLanes(angular, i, end, _mm_add_ps(_mm_loadu_ps(angular + i), _mm_mul_ps(sign, v)));
        });
    }
}
