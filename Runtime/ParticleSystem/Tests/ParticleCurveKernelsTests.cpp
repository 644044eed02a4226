#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/ParticleSystem/ParticleCurveKernels.h"

namespace
{
// xorshift128 seeded from s the long way: three steps of s * 1812433253 + 1, one draw.
float RandomTheLongWay(uint32_t seed, uint32_t offset)
{
    uint32_t x = seed + offset, y = x * 1812433253u + 1u, z = y * 1812433253u + 1u, w = z * 1812433253u + 1u;
    const uint32_t t = x ^ (x << 11);
    w = w ^ (w >> 19) ^ t ^ (t >> 8);
    return float(w & 0x7FFFFFu) * 0x1.000002p-23f;
}

// A seed whose first output has all of its low 23 bits set, and one with none.
uint32_t SeedWithLowBits(uint32_t wanted)
{
    for (uint32_t s = 0;; ++s)
    {
        const uint32_t w = s * 1790253981u + 1900727103u, t = s ^ (s << 11);
        if (((w ^ (w >> 19) ^ t ^ (t >> 8)) & 0x7FFFFFu) == wanted)
            return s;
    }
}

// Columns padded to whole groups of four, as the particle store keeps them.
struct Columns
{
    std::vector<uint32_t> seed;
    std::vector<float> age, inv, v[3], av[3], out;
    explicit Columns(size_t n) : seed(Padded(n)), age(Padded(n)), inv(Padded(n), 1.0f), out(Padded(n), -1.0f)
    {
        for (int a = 0; a < 3; ++a)
        {
            v[a].assign(Padded(n), 0.0f);
            av[a].assign(Padded(n), 0.0f);
        }
    }
    static size_t Padded(size_t n) { return (n + 3) & ~size_t(3); }
    ParticleCurveInputs In() const
    {
        return ParticleCurveInputs{seed.data(), age.data(), inv.data(), {v[0].data(), v[1].data(), v[2].data()}, {av[0].data(), av[1].data(), av[2].data()}};
    }
};
} // namespace

TEST(ParticleRandomValue, MatchesTheSeededGeneratorAndReachesBothEnds)
{
    for (uint32_t seed : {0u, 1u, 12345u, 0xFFFFFFFFu})
        for (uint32_t offset : {0u, 0x8D2C8431u, 0x13371337u})
            EXPECT_EQ(ParticleRandomValue(seed, offset), RandomTheLongWay(seed, offset)) << seed << " " << offset;
    EXPECT_EQ(ParticleRandomValue(SeedWithLowBits(0x7FFFFF), 0), 1.0f);
    EXPECT_EQ(ParticleRandomValue(SeedWithLowBits(0), 0), 0.0f);

    const uint32_t seeds[4] = {7, SeedWithLowBits(0x7FFFFF), 99, 0xDEADBEEF};
    alignas(16) float four[4];
    _mm_store_ps(four, ParticleRandomValue4(seeds, 0x6AED452Eu));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(four[i], ParticleRandomValue(seeds[i], 0x6AED452Eu));
}

TEST(ParticleRandomValue, TheStreamsFirstDrawIsTheSingleValue)
{
    ParticleRandomStream stream(31337, 0x3EDCBA94u);
    EXPECT_EQ(stream.Next(), ParticleRandomValue(31337, 0x3EDCBA94u));
    const float second = stream.Next();
    EXPECT_NE(second, ParticleRandomValue(31337, 0x3EDCBA94u));
    EXPECT_GE(second, 0.0f);
    EXPECT_LE(second, 1.0f);
}

TEST(CurveKernels, EachModeComputesTheContractsValuePerParticle)
{
    const size_t n = 11; // pairs of groups of four, then one group, the last one partly past the end
    Columns c(n);
    for (size_t i = 0; i < n; ++i)
    {
        c.seed[i] = uint32_t(i * 977 + 3);
        c.age[i] = float(i) * 15.0f;
    }
    const uint32_t offset = 0x8D2C8431u;
    c.seed[2] = SeedWithLowBits(0x7FFFFF) - offset;
    c.seed[3] = SeedWithLowBits(0) - offset;

    MinMaxCurve two(kMemParticles), keyed(kMemParticles), curve3(kMemParticles), constants(kMemParticles), constant(kMemParticles), weighted(kMemParticles);
    two.Reset(kMinMaxCurveTwoCurves, 3.0f);
    two.EditMinCurve().curve.GetKey(1).value = 0.25f;
    two.Rebuild();
    keyed.Reset(kMinMaxCurveCurve, 2.0f);
    Keyframe k[4] = {Keyframe(0, 0), Keyframe(0.2f, 1), Keyframe(0.7f, 0.5f), Keyframe(1, 2)};
    keyed.EditMaxCurve().curve.m_Curve.assign(k, k + 4);
    keyed.Rebuild();
    ASSERT_FALSE(keyed.IsOptimized());
    constants.Reset(kMinMaxCurveTwoScalars, 4.0f);
    constants.minScalar = 8.0f;
    constant.Reset(kMinMaxCurveScalar, -1.5f);
    curve3.Reset(kMinMaxCurveCurve, 2.0f);
    Keyframe k3[3] = {Keyframe(0, 0), Keyframe(0.4f, 1), Keyframe(1, 0.25f)};
    curve3.EditMaxCurve().curve.m_Curve.assign(k3, k3 + 3);
    curve3.Rebuild();
    ASSERT_TRUE(curve3.IsOptimized());
    weighted = two;
    weighted.EditMaxCurve().curve.GetKey(0).weightedMode = kBothWeighted;
    weighted.Rebuild();
    ASSERT_FALSE(weighted.IsOptimized());

    for (const MinMaxCurve* curve : {&two, &keyed, &curve3, &constants, &constant, &weighted})
    {
        std::fill(c.out.begin(), c.out.end(), -1.0f);
        EvaluateCurveX4(*curve, c.In(), 0, n, offset, NormalizedAgeTime(), StoreCurveValues{c.out.data()});
        for (size_t i = 0; i < n; ++i)
        {
            const float t = c.age[i] * 0.01f;
            EXPECT_FLOAT_EQ(c.out[i], curve->Evaluate(t, ParticleRandomValue(c.seed[i], offset))) << "mode " << curve->GetMode() << " particle " << i;
        }
    }
    // Both ends of the random factor reach the ends exactly.
    EvaluateCurveX4(constants, c.In(), 0, n, offset, NormalizedAgeTime(), StoreCurveValues{c.out.data()});
    EXPECT_EQ(c.out[2], 4.0f);
    EXPECT_EQ(c.out[3], 8.0f);
}

TEST(CurveKernels, AgeInSecondsAndSystemTimeFeedTheCurve)
{
    Columns c(4);
    c.age = {0.0f, 50.0f, 100.0f, 25.0f};
    c.inv = {1.0f, 0.5f, 0.25f, 2.0f};
    MinMaxCurve ramp(kMemParticles);
    ramp.Reset(kMinMaxCurveCurve, 1.0f);
    EvaluateCurveX4(ramp, c.In(), 0, 4, 0, AgeInSecondsTime(), StoreCurveValues{c.out.data()});
    // 0.5 / 0.5 = 1 s; 1 / 0.25 = 4 s evaluates the ramp's segment beyond its end.
    EXPECT_FLOAT_EQ(c.out[1], 1.0f);
    EXPECT_FLOAT_EQ(c.out[3], 0.125f);
    EvaluateCurveX4(ramp, c.In(), 0, 4, 0, ConstantTime{0.3f}, StoreCurveValues{c.out.data()});
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(c.out[i], 0.3f);
}

TEST(CurveKernels, TheSpeedFractionUsesTheRefinedEstimateAndClampsAtRest)
{
    Columns c(4);
    c.v[0] = {3.0f, 0.0f, 0.0f, 30.0f};
    c.av[1] = {4.0f, 0.0f, 0.0f, 0.0f};
    c.v[2] = {0.0f, 0.0f, 2.0f, 0.0f};
    const ParticleCurveInputs in = c.In();
    alignas(16) float speed[4];
    _mm_store_ps(speed, ParticleSpeed4(in, 0));
    EXPECT_NEAR(speed[0], 5.0f, 5e-6f);
    EXPECT_EQ(speed[1], 0.0f);
    EXPECT_NEAR(speed[2], 2.0f, 2e-6f);

    const ScaleOffset so = InverseLerpScaleOffset(1.0f, 11.0f);
    alignas(16) float f[4];
    _mm_store_ps(f, SpeedFractionTime{so.scale, so.offset}(in, 0));
    EXPECT_NEAR(f[0], 0.4f, 1e-6f);
    EXPECT_EQ(f[1], 0.0f); // at rest: clamp(offset) = 0
    EXPECT_EQ(f[3], 1.0f);
}

TEST(ReciprocalEstimate, TheScalarAndFourWideFormsAgreeBitForBit)
{
    const float inputs[4] = {1e-6f, 0.37f, 2.0f, 12345.678f};
    alignas(16) float r4[4], q4[4];
    _mm_store_ps(r4, ReciprocalSqrtEstimate4(_mm_loadu_ps(inputs)));
    _mm_store_ps(q4, ReciprocalEstimate4(_mm_loadu_ps(inputs)));
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(r4[i], ReciprocalSqrtEstimate(inputs[i]));
        EXPECT_EQ(q4[i], ReciprocalEstimate(inputs[i]));
        EXPECT_NEAR(r4[i] * std::sqrt(inputs[i]), 1.0f, 2e-3f);
        EXPECT_NEAR(q4[i] * inputs[i], 1.0f, 2e-3f);
    }
}
