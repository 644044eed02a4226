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

// The two keys around t and the weight between them, for the four-wide blend.
inline void BlendKeys(const GradientStopTable& table, float t, uint32_t& a, uint32_t& b, int32_t& w)
{
    if (table.count <= 1)
    {
        a = b = table.colors[0].GetUInt32();
        w = 0;
        return;
    }
    int k = 1;
    while (k < table.count - 1 && table.times[k] <= t)
        ++k;
    a = table.colors[k - 1].GetUInt32();
    b = table.colors[k].GetUInt32();
    w = int32_t(std::min(std::max(t - table.times[k - 1], 0.0f), 1.0f) * table.inverseIntervals[k] * 255.0f);
}

// Lerp8 of four packed colours at once on 16-bit lanes: the wrapped product's high byte is
// the floor division Lerp8 takes.
inline __m128i Lerp8x4(__m128i a, __m128i b, const int32_t w[4])
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i wLow = _mm_set_epi16(short(w[1]), short(w[1]), short(w[1]), short(w[1]), short(w[0]), short(w[0]), short(w[0]), short(w[0]));
    const __m128i wHigh = _mm_set_epi16(short(w[3]), short(w[3]), short(w[3]), short(w[3]), short(w[2]), short(w[2]), short(w[2]), short(w[2]));
    const __m128i bias = _mm_set1_epi16(128), low8 = _mm_set1_epi16(0xFF);
    auto half = [&](__m128i x, __m128i y, __m128i weight) {
        const __m128i step = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(y, x), weight), bias), 8);
        return _mm_and_si128(_mm_add_epi16(x, step), low8);
    };
    const __m128i lo = half(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), wLow);
    const __m128i hi = half(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), wHigh);
    return _mm_packus_epi16(lo, hi);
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

// MultiplyColor8 of four packed colours at once.
inline __m128i MultiplyColor8x4(__m128i c, __m128i g)
{
    const __m128i zero = _mm_setzero_si128(), bias = _mm_set1_epi16(128);
    auto half = [&](__m128i x, __m128i y) {
        const __m128i p = _mm_add_epi16(_mm_mullo_epi16(x, y), bias);
        return _mm_srli_epi16(_mm_add_epi16(p, _mm_srli_epi16(p, 8)), 8);
    };
    return _mm_packus_epi16(half(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(g, zero)), half(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(g, zero)));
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
        constexpr bool usesRandom = Kind != GradientKernelKind::kBlend && Kind != GradientKernelKind::kFixed;
        _mm_store_ps(r, usesRandom ? ParticleRandomValue4(in.randomSeed + i, offset) : _mm_setzero_ps());
        alignas(16) uint32_t sample[4];
        if constexpr (Kind == GradientKernelKind::kGeneral)
            g.EvaluateBlendBlend4(t, r, sample);
        else if constexpr (Kind == GradientKernelKind::kBlend)
        {
            alignas(16) uint32_t a[4], b[4];
            int32_t w[4];
            for (int k = 0; k < 4; ++k)
                BlendKeys(first, t[k], a[k], b[k], w[k]);
            _mm_store_si128(reinterpret_cast<__m128i*>(sample),
                            Lerp8x4(_mm_load_si128(reinterpret_cast<const __m128i*>(a)), _mm_load_si128(reinterpret_cast<const __m128i*>(b)), w));
        }
        else
            for (int k = 0; k < 4; ++k)
            {
                if constexpr (Kind == GradientKernelKind::kFixed)
                    sample[k] = Stepped(first, t[k]);
                else
                {
                    constexpr bool minFixed = Kind == GradientKernelKind::kTwoFixedBlend || Kind == GradientKernelKind::kTwoFixedFixed;
                    constexpr bool maxFixed = Kind == GradientKernelKind::kTwoBlendFixed || Kind == GradientKernelKind::kTwoFixedFixed;
                    sample[k] = Lerp8(Sample<minFixed>(second, t[k]), Sample<maxFixed>(first, t[k]), int32_t(r[k] * 255.0f));
                }
            }
        const __m128i gradient = _mm_load_si128(reinterpret_cast<const __m128i*>(sample));
        // The colour array ends at the count: a last group is read and written lane by lane.
        if (i + 4 <= count)
        {
            __m128i* group = reinterpret_cast<__m128i*>(colors + i);
            _mm_storeu_si128(group, MultiplyColor8x4(_mm_loadu_si128(group), gradient));
        }
        else
        {
            alignas(16) uint32_t lanes[4] = {};
            for (size_t k = 0; i + k < count; ++k)
                lanes[k] = colors[i + k];
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), MultiplyColor8x4(_mm_load_si128(reinterpret_cast<const __m128i*>(lanes)), gradient));
            for (size_t k = 0; i + k < count; ++k)
                colors[i + k] = lanes[k];
        }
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
