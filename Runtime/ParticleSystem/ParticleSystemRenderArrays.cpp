#include <algorithm>
#include "Runtime/Math/Color.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

void ParticleSystem::PrepareRenderArrays(const ParticleBuffer& particles, uint32_t* colors, float* sheetFrames, bool linear) const
{
    const size_t n = particles.GetParticleCount();
    std::copy(particles.color.data(), particles.color.data() + n, colors);
    if (m_Modules->color.enabled)
        m_Modules->color.Update(particles, colors);
    if (m_Modules->colorBySpeed.enabled)
        m_Modules->colorBySpeed.Apply(particles, colors);
    if (linear)
        for (size_t i = 0; i < n; ++i)
        {
            ColorRGBAf c = ColorRGBA::ToColorRGBAf(ColorRGBA32::FromUInt32(colors[i]));
            c.r = GammaToLinearSpace(c.r);
            c.g = GammaToLinearSpace(c.g);
            c.b = GammaToLinearSpace(c.b);
            colors[i] = ColorRGBA::FromColorRGBAf(c).GetUInt32();
        }
    if (sheetFrames == nullptr)
        return;
    if (m_Modules->uv.enabled)
        m_Modules->uv.Update(particles, sheetFrames);
    else
        std::fill(sheetFrames, sheetFrames + n, 0.0f);
}
