#include <algorithm>
#include "Runtime/Math/Color.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

void ParticleSystem::PrepareRenderArrays(const ParticleBuffer& particles, uint32_t* colors, float* sheetFrames, bool linear) const
{
    // Colour over lifetime and the sheet's frame over time join here with their modules' passes;
    // until then a particle is drawn in its start colour on the sheet's first frame.
    const size_t n = particles.GetParticleCount();
    std::copy(particles.color.data(), particles.color.data() + n, colors);
    if (linear)
        for (size_t i = 0; i < n; ++i)
        {
            ColorRGBAf c = ColorRGBA::ToColorRGBAf(ColorRGBA32::FromUInt32(colors[i]));
            c.r = GammaToLinearSpace(c.r);
            c.g = GammaToLinearSpace(c.g);
            c.b = GammaToLinearSpace(c.b);
            colors[i] = ColorRGBA::FromColorRGBAf(c).GetUInt32();
        }
    if (sheetFrames != nullptr)
        std::fill(sheetFrames, sheetFrames + n, 0.0f);
}
