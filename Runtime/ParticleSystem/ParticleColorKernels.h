#pragma once
// Packed 8-bit colours of four particles from a MinMaxGradient's sample tables, one loop per
// gradient mode and blend/fixed combination, and the rounded 8-bit multiply of the colour
// passes. Shared by colour over lifetime and colour by speed.
#include <algorithm>
#include <cstdint>
#include "Runtime/Math/CurvePreparation.h"
#include "Runtime/ParticleSystem/MinMaxGradient.h"
#include "Runtime/ParticleSystem/ParticleCurveKernels.h"

enum class GradientKernelKind : uint8_t
{
    kBlend,
    kFixed,
    kTwoBlendBlend,
    kTwoBlendFixed,
    kTwoFixedBlend,
    kTwoFixedFixed,
    kGeneral,
};

inline GradientKernelKind GradientKernelKindOf(const MinMaxGradient& g)
{
    const bool maxFixed = g.GetMaxGradient() != nullptr && g.GetMaxGradient()->m_Mode != kGradientModeBlend;
    const bool minFixed = g.GetMinGradient() != nullptr && g.GetMinGradient()->m_Mode != kGradientModeBlend;
    if (g.GetMode() == kMinMaxGradientGradient)
        return maxFixed ? GradientKernelKind::kFixed : GradientKernelKind::kBlend;
    if (g.GetMode() == kMinMaxGradientTwoGradients)
    {
        if (minFixed)
            return maxFixed ? GradientKernelKind::kTwoFixedFixed : GradientKernelKind::kTwoFixedBlend;
        return maxFixed ? GradientKernelKind::kTwoBlendFixed : GradientKernelKind::kTwoBlendBlend;
    }
    return GradientKernelKind::kGeneral;
}

namespace particle_color
{
// a + floor(((b - a) w + 128) / 256) per channel, kept to 8 bits.
inline uint32_t Lerp8(uint32_t a, uint32_t b, int32_t w)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const int32_t x = int32_t((a >> shift) & 0xFF), y = int32_t((b >> shift) & 0xFF);
        out |= (uint32_t(x + (((y - x) * w + 128) >> 8)) & 0xFFu) << shift;
    }
    return out;
}

// The colour between the keys around t.
inline uint32_t Blended(const GradientStopTable& table, float t)
{
    if (table.count <= 1)
        return table.colors[0].GetUInt32();
    int k = 1;
    while (k < table.count - 1 && table.times[k] <= t)
        ++k;
    const float along = std::min(std::max(t - table.times[k - 1], 0.0f), 1.0f);
    const int32_t w = int32_t(along * table.inverseIntervals[k] * 255.0f);
    return Lerp8(table.colors[k - 1].GetUInt32(), table.colors[k].GetUInt32(), w);
}

// The colour of the first key later than t, the last one when none is.
inline uint32_t Stepped(const GradientStopTable& table, float t)
{
    int k = 0;
    while (k < table.count - 1 && !(table.times[k] > t))
        ++k;
    return table.colors[k].GetUInt32();
}

template <bool Fixed>
inline uint32_t Sample(const GradientStopTable& table, float t)
{
    return Fixed ? Stepped(table, t) : Blended(table, t);
}
} // namespace particle_color

// The rounded c x g / 255 of each channel.
inline uint32_t MultiplyColor8(uint32_t c, uint32_t g)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const uint32_t p = ((c >> shift) & 0xFF) * ((g >> shift) & 0xFF) + 128;
        out |= ((p + (p >> 8)) >> 8) << shift;
    }
    return out;
}

// The single-particle form: c x (g + 1) / 256, one step below the batch rounding at most.
inline uint32_t MultiplyColorSingle(uint32_t c, uint32_t g)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= ((((c >> shift) & 0xFF) * (((g >> shift) & 0xFF) + 1)) >> 8) << shift;
    return out;
}

// Multiplies colors[0..count) by the gradient at each particle's time; Time gives the four
// times of the group at i, the random factors come from the seeds with the offset.
template <GradientKernelKind Kind, class Time>
void MultiplyByGradient(const MinMaxGradient& g, const ParticleCurveInputs& in, size_t count, uint32_t offset, Time time, uint32_t* colors)
{
    using namespace particle_color;
    GradientStopTable first, second;
    g.BuildSampleTables(first, second);
    for (size_t i = 0; i < count; i += 4)
    {
        alignas(16) float t[4], r[4];
        _mm_store_ps(t, time(in, i));
        _mm_store_ps(r, ParticleRandomValue4(in.randomSeed + i, offset));
        uint32_t sample[4];
        if constexpr (Kind == GradientKernelKind::kGeneral)
            g.EvaluateBlendBlend4(t, r, sample);
        else
            for (int k = 0; k < 4; ++k)
            {
                if constexpr (Kind == GradientKernelKind::kBlend || Kind == GradientKernelKind::kFixed)
                    sample[k] = Sample<Kind == GradientKernelKind::kFixed>(first, t[k]);
                else
                {
                    constexpr bool minFixed = Kind == GradientKernelKind::kTwoFixedBlend || Kind == GradientKernelKind::kTwoFixedFixed;
                    constexpr bool maxFixed = Kind == GradientKernelKind::kTwoBlendFixed || Kind == GradientKernelKind::kTwoFixedFixed;
                    sample[k] = Lerp8(Sample<minFixed>(second, t[k]), Sample<maxFixed>(first, t[k]), int32_t(r[k] * 255.0f));
                }
            }
        for (size_t k = 0; k < 4 && i + k < count; ++k)
            colors[i + k] = MultiplyColor8(colors[i + k], sample[k]);
    }
}

template <class Time>
void MultiplyByGradient(const MinMaxGradient& g, const ParticleCurveInputs& in, size_t count, uint32_t offset, Time time, uint32_t* colors)
{
    using K = GradientKernelKind;
    switch (GradientKernelKindOf(g))
    {
        case K::kBlend: MultiplyByGradient<K::kBlend>(g, in, count, offset, time, colors); break;
        case K::kFixed: MultiplyByGradient<K::kFixed>(g, in, count, offset, time, colors); break;
        case K::kTwoBlendBlend: MultiplyByGradient<K::kTwoBlendBlend>(g, in, count, offset, time, colors); break;
        case K::kTwoBlendFixed: MultiplyByGradient<K::kTwoBlendFixed>(g, in, count, offset, time, colors); break;
        case K::kTwoFixedBlend: MultiplyByGradient<K::kTwoFixedBlend>(g, in, count, offset, time, colors); break;
        case K::kTwoFixedFixed: MultiplyByGradient<K::kTwoFixedFixed>(g, in, count, offset, time, colors); break;
        default: MultiplyByGradient<K::kGeneral>(g, in, count, offset, time, colors); break;
    }
}
