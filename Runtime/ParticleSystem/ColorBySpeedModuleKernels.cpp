// Colour by speed: render colours times a gradient over the particle's speed within a range.
#include <algorithm>
#include <cmath>
#include "Runtime/ParticleSystem/ParticleColorKernels.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"

namespace
{
constexpr uint32_t kColorBySpeedOffset = 0x40EB95E4u;
}

void ColorBySpeedModule::Apply(const ParticleBuffer& p, uint32_t* colors) const
{
    const ScaleOffset so = InverseLerpScaleOffset(range.x, range.y);
    MultiplyByGradient(gradient, p.GetCurveInputs(), p.GetParticleCount(), kColorBySpeedOffset, SpeedFractionTime{so.scale, so.offset}, colors);
}

uint32_t ColorBySpeedModule::Evaluate4(const ParticleRecord& particle, uint32_t& color) const
{
    float q = 0.0f;
    for (int a = 0; a < 3; ++a)
    {
        const float v = particle.velocity[a] + particle.animatedVelocity[a];
        q += v * v;
    }
    const ScaleOffset so = InverseLerpScaleOffset(range.x, range.y);
    const float t = std::clamp(std::sqrt(q) * so.scale + so.offset, 0.0f, 1.0f);
    const float r = ParticleRandomValue(particle.randomSeed, kColorBySpeedOffset);
    const float times[4] = {t, t, t, t}, random[4] = {r, r, r, r};
    uint32_t g[4];
    gradient.Evaluate4(times, random, g);
    color = MultiplyColorSingle(color, g[0]);
    return g[0];
}
