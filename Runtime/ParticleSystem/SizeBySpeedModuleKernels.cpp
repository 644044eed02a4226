// Size by speed: current sizes times a curve over the particle's speed within a range.
#include <algorithm>
#include <cmath>
#include "Runtime/ParticleSystem/ParticleCurveKernels.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"

namespace
{
constexpr uint32_t kSizeBySpeedOffset = 0xF3857F6Fu;
}

void SizeBySpeedModule::Update(ParticleBuffer& p, size_t first, size_t end, bool sizeAlreadyWritten) const
{
    if (!p.hasCurrentSize)
        return;
    const ScaleOffset so = InverseLerpScaleOffset(range.x, range.y);
    const SpeedFractionTime time{so.scale, so.offset};
    const ParticleCurveInputs in = p.GetCurveInputs();
    const MinMaxCurve* curves[3] = {&curve, &y, &z};
    for (int a = 0; a < (p.hasSize3D ? 3 : 1); ++a)
    {
        const float* source = sizeAlreadyWritten ? p.currentSize[a].data() : p.size[a].data();
        float* current = p.currentSize[a].data();
        EvaluateCurveX4(*curves[separateAxes ? a : 0], in, first, end, kSizeBySpeedOffset, time, [&](size_t i, __m128 v) {
            StoreLanes(current, i, end, _mm_mul_ps(_mm_loadu_ps(source + i), _mm_max_ps(v, _mm_setzero_ps())));
        });
    }
}

void SizeBySpeedModule::EvaluateRecord(const ParticleRecord& particle, bool allAxes, float size[3]) const
{
    float q = 0.0f;
    for (int a = 0; a < 3; ++a)
    {
        const float v = particle.velocity[a] + particle.animatedVelocity[a];
        q += v * v;
    }
    const ScaleOffset so = InverseLerpScaleOffset(range.x, range.y);
    const float t = std::clamp(std::sqrt(q) * so.scale + so.offset, 0.0f, 1.0f);
    const float r = ParticleRandomValue(particle.randomSeed, kSizeBySpeedOffset);
    const MinMaxCurve* curves[3] = {&curve, &y, &z};
    for (int a = 0; a < (allAxes ? 3 : 1); ++a)
        size[a] *= std::max(curves[separateAxes ? a : 0]->Evaluate(t, r), 0.0f);
}
