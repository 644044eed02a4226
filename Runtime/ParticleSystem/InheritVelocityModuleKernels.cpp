// Inherit velocity: the emitter's velocity (now, or at each particle's birth) times a curve,
// added to the animated velocity of particles simulated in world space.
#include <algorithm>
#include "Runtime/ParticleSystem/ParticleCurveKernels.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

namespace
{
constexpr uint32_t kInheritOffset = 3401255u;
}

void InheritVelocityModule::Validate()
{
    m_Mode = std::clamp(m_Mode, 0, 1);
    m_Curve.ClampScalars(-100000.0f, 100000.0f);
}

void InheritVelocityModule::Update(const ParticleSystemReadOnlyState& state, const ParticleSystemRuntimeState& runtime, ParticleBuffer& p, size_t first,
                                   size_t end) const
{
    if (state.moveWithTransform != 1)
        return;
    const uint16_t mode = m_Curve.GetMode();
    const bool atBirth = m_Mode == 0;
    if (atBirth && (mode == kMinMaxCurveScalar || mode == kMinMaxCurveTwoScalars))
        return;
    if (atBirth && !p.hasEmitterVelocityAtBirth)
        return;
    const ParticleCurveInputs in = p.GetCurveInputs();
    const Vector3f now = runtime.emitterVelocity;
    EvaluateCurveX4(m_Curve, in, first, end, kInheritOffset, NormalizedAgeTime{}, [&](size_t i, __m128 f) {
        for (int a = 0; a < 3; ++a)
        {
            const __m128 source = atBirth ? _mm_loadu_ps(p.emitterVelocity[a].data() + i) : _mm_set1_ps(now[a]);
            float* animated = p.animatedVelocity[a].data();
            StoreLanes(animated, i, end, _mm_add_ps(_mm_loadu_ps(animated + i), _mm_mul_ps(source, f)));
        }
    });
}
