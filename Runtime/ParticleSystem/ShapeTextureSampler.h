#pragma once
// Colours and clips newly emitted particles by the shape module's texture: four texture
// coordinates in, four texels out, multiplied into the particles' colours.
#include <cstddef>
#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/DynamicArray.h"

class ShapeModule;
class ParticleBuffer;

struct ShapeTextureSampler
{
    const dynamic_array<ColorRGBA32>* texels = nullptr; // null: no texture
    int32_t width = 0;
    int32_t height = 0;
    int32_t clipChannel = 3;
    int32_t clipThreshold = 0; // 8 fractional bits, against 8-bit channels
    bool colorAffectsParticles = true;
    bool alphaAffectsParticles = true;
    bool bilinearFiltering = false;

    // Nothing changes without a resolved texture; the size is the one the texels were read at.
    void Init(const ShapeModule& module);
    bool CanSample() const { return texels != nullptr && !texels->empty() && width > 0 && height > 0; }
    void Sample4(const float u[4], const float v[4], ColorRGBA32 out[4]) const;
    void ApplyTexelRules(ColorRGBA32& texel) const;
    void ApplyToParticles4(ParticleBuffer& particles, size_t first, const float u[4], const float v[4]) const;
};
