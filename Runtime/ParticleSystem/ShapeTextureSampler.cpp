#include "Runtime/ParticleSystem/ShapeTextureSampler.h"
#include <algorithm>
#include <cmath>
#include "Runtime/ParticleSystem/ParticleBuffer.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"

void ShapeTextureSampler::Init(const ShapeModule& module)
{
    if (module.resolvedTexture == nullptr)
        return;
    texels = &module.texturePixels;
    width = module.texturePixelsWidth;
    height = module.texturePixelsHeight;
    clipChannel = std::clamp(module.m_TextureClipChannel, 0, 3);
    clipThreshold = int32_t(module.m_TextureClipThreshold * 256.0f);
    colorAffectsParticles = module.m_TextureColorAffectsParticles;
    alphaAffectsParticles = module.m_TextureAlphaAffectsParticles;
    bilinearFiltering = module.m_TextureBilinearFiltering;
}

namespace
{
uint8_t* Channels(ColorRGBA32& c) { return &c.r; }

ColorRGBA32 Lerp(ColorRGBA32 a, ColorRGBA32 b, int32_t f)
{
    ColorRGBA32 out;
    for (int ch = 0; ch < 4; ++ch)
    {
        const int32_t x = Channels(a)[ch], y = Channels(b)[ch];
        Channels(out)[ch] = uint8_t(x + (((y - x) * f) >> 8));
    }
    return out;
}
} // namespace

void ShapeTextureSampler::Sample4(const float u[4], const float v[4], ColorRGBA32 out[4]) const
{
    const dynamic_array<ColorRGBA32>& data = *texels;
    const size_t texelCount = data.size();
    auto at = [&](int32_t x, int32_t y) {
        const size_t index = size_t(x) + size_t(width) * size_t(y);
        return index < texelCount ? data[index] : ColorRGBA32();
    };
    for (int i = 0; i < 4; ++i)
    {
        float x = std::min(u[i], 0.9999f) * float(width);
        float y = std::min(v[i], 0.9999f) * float(height);
        if (bilinearFiltering)
        {
            x = std::max(x - 0.5f, 0.0f);
            y = std::max(y - 0.5f, 0.0f);
        }
        // Coordinates below 0 read the first texel.
        const int32_t x0 = std::max(int32_t(x), 0), y0 = std::max(int32_t(y), 0);
        ColorRGBA32 texel;
        if (!bilinearFiltering)
            texel = at(x0, y0);
        else
        {
            const int32_t x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
            const int32_t fx = int32_t(255.0f * (x - std::floor(x))), fy = int32_t(255.0f * (y - std::floor(y)));
            const ColorRGBA32 top = Lerp(at(x0, y0), at(x1, y0), fx);
            const ColorRGBA32 bottom = Lerp(at(x0, y1), at(x1, y1), fx);
            texel = Lerp(top, bottom, fy);
        }
        ApplyTexelRules(texel);
        out[i] = texel;
    }
}

void ShapeTextureSampler::ApplyTexelRules(ColorRGBA32& texel) const
{
    if (int32_t(Channels(texel)[std::clamp(clipChannel, 0, 3)]) < clipThreshold)
    {
        texel.a = 0;
        return;
    }
    if (!colorAffectsParticles)
        texel.r = texel.g = texel.b = 255;
    if (!alphaAffectsParticles)
        texel.a = 255;
}

void ShapeTextureSampler::ApplyToParticles4(ParticleBuffer& particles, size_t first, const float u[4], const float v[4]) const
{
    ColorRGBA32 t[4];
    Sample4(u, v, t);
    for (int i = 0; i < 4; ++i)
    {
        const size_t p = first + size_t(i);
        ColorRGBA32 c = ColorRGBA32::FromUInt32(particles.color.data()[p]);
        for (int ch = 0; ch < 4; ++ch)
        {
            const uint32_t q = uint32_t(Channels(c)[ch]) * uint32_t(Channels(t[i])[ch]) + 128u;
            Channels(c)[ch] = uint8_t((q + (q >> 8)) >> 8);
        }
        particles.color.data()[p] = c.GetUInt32();
        if (clipThreshold > 0 && p < particles.GetParticleCount() && c.a == 0)
            particles.agePercent[p] = kParticleKilledAge;
    }
}
