// Colour over lifetime: render colours times a gradient over the particles' age.
#include "Runtime/ParticleSystem/ParticleColorKernels.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"

namespace
{
constexpr uint32_t kColorOffset = 1494990940u;
}

void ColorModule::Update(const ParticleBuffer& p, uint32_t* colors) const
{
    MultiplyByGradient(gradient, p.GetCurveInputs(), p.GetParticleCount(), kColorOffset, NormalizedAgeTime{}, colors);
}

uint32_t ColorModule::EvaluateParticle(const ParticleRecord& particle, uint32_t& color) const
{
    const float t = particle.startLifetime != 0.0f ? (particle.startLifetime - particle.remainingLifetime) / particle.startLifetime : 0.0f;
    const float r = ParticleRandomValue(particle.randomSeed, kColorOffset);
    const float times[4] = {t, t, t, t}, random[4] = {r, r, r, r};
    uint32_t g[4];
    gradient.Evaluate4(times, random, g);
    color = MultiplyColorSingle(color, g[0]);
    return g[0];
}
