// Custom data: two four-float streams per particle, each off, a vector of curves over the age,
// or a colour from a gradient, rewritten every update for the renderer's custom streams.
#include "Runtime/ParticleSystem/ParticleCurveKernels.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"

namespace
{
constexpr uint32_t kVectorOffset = 1940387771u;
constexpr uint32_t kColorOffset = 1940387770u;

GradientColor4 Splat(const ColorRGBAf& c)
{
    GradientColor4 out;
    for (int k = 0; k < 4; ++k)
    {
        out.r[k] = c.r;
        out.g[k] = c.g;
        out.b[k] = c.b;
        out.a[k] = c.a;
    }
    return out;
}

GradientColor4 Sample(const Gradient& gradient, bool fixed, const float times[4])
{
    return fixed ? gradient.EvaluateFixed4(times) : gradient.EvaluateBlend4(times);
}

// lo + r (hi - lo), channel by channel.
GradientColor4 Lerp(const GradientColor4& lo, const GradientColor4& hi, const float r[4])
{
    GradientColor4 out;
    for (int k = 0; k < 4; ++k)
    {
        out.r[k] = lo.r[k] + r[k] * (hi.r[k] - lo.r[k]);
        out.g[k] = lo.g[k] + r[k] * (hi.g[k] - lo.g[k]);
        out.b[k] = lo.b[k] + r[k] * (hi.b[k] - lo.b[k]);
        out.a[k] = lo.a[k] + r[k] * (hi.a[k] - lo.a[k]);
    }
    return out;
}

template <bool MinFixed, bool MaxFixed>
void WriteColors(const MinMaxGradient& g, ParticleFloats* column, const ParticleBuffer& p, size_t first, size_t end, uint32_t offset)
{
    const uint16_t state = g.GetMode();
    for (size_t i = first; i < end; i += 4)
    {
        alignas(16) float t[4], r[4];
        _mm_store_ps(t, _mm_mul_ps(_mm_loadu_ps(p.agePercent.data() + i), _mm_set1_ps(kAgePercentToNormalized)));
        _mm_store_ps(r, ParticleRandomValue4(p.randomSeed.data() + i, offset));
        GradientColor4 c;
        switch (state)
        {
            case kMinMaxGradientColor: c = Splat(g.maxColor); break;
            case kMinMaxGradientGradient: c = Sample(*g.GetMaxGradient(), MaxFixed, t); break;
            case kMinMaxGradientTwoColors: c = Lerp(Splat(g.minColor), Splat(g.maxColor), r); break;
            case kMinMaxGradientTwoGradients: c = Lerp(Sample(*g.GetMinGradient(), MinFixed, t), Sample(*g.GetMaxGradient(), MaxFixed, t), r); break;
            default: c = Sample(*g.GetMaxGradient(), g.GetMaxGradient()->m_Mode != kGradientModeBlend, r); break;
        }
        StoreLanes(column[0].data(), i, end, _mm_loadu_ps(c.r));
        StoreLanes(column[1].data(), i, end, _mm_loadu_ps(c.g));
        StoreLanes(column[2].data(), i, end, _mm_loadu_ps(c.b));
        StoreLanes(column[3].data(), i, end, _mm_loadu_ps(c.a));
    }
}
} // namespace

void CustomDataModule::Update(ParticleBuffer& p, size_t first, size_t end) const
{
    const ParticleCurveInputs in = p.GetCurveInputs();
    for (int s = 0; s < 2; ++s)
    {
        const int32_t mode = s == 0 ? mode0 : mode1;
        if (mode == 0 || !(s == 0 ? p.hasCustomData1 : p.hasCustomData2))
            continue;
        ParticleFloats* column = p.customData[s];
        if (mode == 1)
        {
            const MinMaxCurve* vector = s == 0 ? vector0 : vector1;
            const int32_t count = s == 0 ? vectorComponentCount0 : vectorComponentCount1;
            for (int j = 0; j < count && j < 4; ++j)
            {
                float* out = column[j].data();
                EvaluateCurveX4(vector[j], in, first, end, kVectorOffset + uint32_t(4 * s + j), NormalizedAgeTime{},
                                [&](size_t i, __m128 v) { StoreLanes(out, i, end, v); });
            }
            continue;
        }
        const MinMaxGradient& g = s == 0 ? color0 : color1;
        const uint32_t offset = kColorOffset - uint32_t(s);
        const bool minFixed = g.MinIsFixed(), maxFixed = !g.MaxIsBlended();
        if (minFixed && maxFixed)
            WriteColors<true, true>(g, column, p, first, end, offset);
        else if (minFixed)
            WriteColors<true, false>(g, column, p, first, end, offset);
        else if (maxFixed)
            WriteColors<false, true>(g, column, p, first, end, offset);
        else
            WriteColors<false, false>(g, column, p, first, end, offset);
    }
}
