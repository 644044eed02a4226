// Size over lifetime: current sizes from the start sizes by a curve over the age.
#include <algorithm>
#include "Runtime/ParticleSystem/ParticleCurveKernels.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"

namespace
{
constexpr uint32_t kSizeOffset = 0x8D2C8431u;
}

void SizeModule::UpdateSize(ParticleBuffer& p, size_t first, size_t end) const
{
    if (!p.hasCurrentSize)
        return;
    const ParticleCurveInputs in = p.GetCurveInputs();
    const MinMaxCurve* curves[3] = {&curve, &y, &z};
    for (int a = 0; a < (p.hasSize3D ? 3 : 1); ++a)
    {
        const float* start = p.size[a].data();
        float* current = p.currentSize[a].data();
        EvaluateCurveX4(*curves[separateAxes ? a : 0], in, first, end, kSizeOffset, NormalizedAgeTime{}, [&](size_t i, __m128 v) {
            StoreLanes(current, i, end, _mm_mul_ps(_mm_loadu_ps(start + i), _mm_max_ps(v, _mm_setzero_ps())));
        });
    }
}

void SizeModule::EvaluateParticleSize(const ParticleRecord& particle, bool allAxes, float size[3]) const
{
    const float t = particle.startLifetime != 0.0f ? (particle.startLifetime - particle.remainingLifetime) / particle.startLifetime : 0.0f;
    const float r = ParticleRandomValue(particle.randomSeed, kSizeOffset);
    const MinMaxCurve* curves[3] = {&curve, &y, &z};
    for (int a = 0; a < (allAxes ? 3 : 1); ++a)
        size[a] *= std::max(curves[separateAxes ? a : 0]->Evaluate(t, r), 0.0f);
}
