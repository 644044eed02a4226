#include <gtest/gtest.h>
#include "Runtime/ParticleSystem/MinMaxGradient.h"
#include "Runtime/ParticleSystem/Tests/ParticleTestBytes.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
uint8_t Byte(uint32_t word, int channel) { return uint8_t(word >> (8 * channel)); }

// A gradient of one channel each end: colour keys at the given times.
Gradient TwoKeys(ColorRGBAf a, float ta, ColorRGBAf b, float tb, int32_t mode = kGradientModeBlend)
{
    Gradient g;
    const GradientColorKey keys[2] = {{a, ta}, {b, tb}};
    g.SetColorKeys(keys, 2);
    g.m_Mode = mode;
    return g;
}

const ColorRGBAf kRed(1, 0, 0, 1), kBlue(0, 0, 1, 1);
const float kNoRandom[4] = {0, 0, 0, 0};
} // namespace

TEST(MinMaxGradient, AColourIsPackedRoundingHalvesUp)
{
    MinMaxGradient g(kMemParticles);
    g.Reset(kMinMaxGradientColor);
    g.maxColor = ColorRGBAf(1, 0.5f, 0, 1);
    uint32_t out[4];
    const float times[4] = {0, 0.3f, 0.6f, 1};
    g.Evaluate4(times, kNoRandom, out);
    for (uint32_t word : out)
        EXPECT_EQ(word, 0xFF0080FFu);
}

TEST(MinMaxGradient, TwoGradientsBlendTheirBytesByTheTruncatedWeight)
{
    MinMaxGradient g(kMemParticles);
    g.Reset(kMinMaxGradientTwoGradients);
    g.EditMinGradient() = TwoKeys(ColorRGBAf(0, 1, 0, 1), 0, ColorRGBAf(0, 1, 0, 1), 1);
    g.EditMaxGradient() = TwoKeys(ColorRGBAf(1, 0, 0, 1), 0, ColorRGBAf(1, 0, 0, 1), 1);
    const float times[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    const float random[4] = {1.0f, 0.5f, 0.0f, 0.25f};
    uint32_t out[4];
    g.Evaluate4(times, random, out);
    // Red goes 0 -> 255, green 255 -> 0.
    EXPECT_EQ(Byte(out[0], 0), 254);
    EXPECT_EQ(Byte(out[0], 1), 1);
    EXPECT_EQ(Byte(out[1], 0), 127);
    EXPECT_EQ(Byte(out[2], 0), 0);
    EXPECT_EQ(Byte(out[2], 1), 255);
    EXPECT_EQ(Byte(out[3], 3), 255);

    // A fixed min gradient is read fixed: at 0.5 the key at or after it (blue), not the blend.
    g.EditMinGradient() = TwoKeys(kRed, 0, kBlue, 1, kGradientModeFixed);
    const float none[4] = {0, 0, 0, 0};
    g.Evaluate4(times, none, out);
    EXPECT_EQ(out[0], 0xFFFF0000u);
}

TEST(MinMaxGradient, TwoColoursBlendInFloatBeforePacking)
{
    MinMaxGradient g(kMemParticles);
    g.Reset(kMinMaxGradientTwoColors);
    g.minColor = ColorRGBAf(0, 0, 0, 0);
    g.maxColor = ColorRGBAf(1, 1, 1, 1);
    const float random[4] = {0.5f, 1.0f, 0.0f, 0.2f};
    uint32_t out[4];
    g.Evaluate4(kNoRandom, random, out);
    EXPECT_EQ(Byte(out[0], 0), 128); // 0.5 x 255 + 0.5 = 128
    EXPECT_EQ(out[1], 0xFFFFFFFFu);
    EXPECT_EQ(out[2], 0u);
    EXPECT_EQ(Byte(out[3], 2), 51);
}

TEST(MinMaxGradient, BlendAndFixedGradientsAtTheWorkedTimes)
{
    MinMaxGradient g(kMemParticles);
    g.Reset(kMinMaxGradientGradient);
    g.EditMaxGradient() = TwoKeys(kRed, 0, kBlue, 1);
    uint32_t out[4];
    const float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    g.Evaluate4(half, kNoRandom, out);
    EXPECT_EQ(Byte(out[0], 0), 128);
    EXPECT_EQ(Byte(out[0], 2), 128);

    g.EditMaxGradient() = TwoKeys(kRed, 0.25f, kBlue, 0.75f);
    const float times[4] = {0.0f, 0.2f, 1.0f, 0.5f};
    g.Evaluate4(times, kNoRandom, out);
    EXPECT_EQ(out[0] & 0xFFFFFFu, 0x0000FFu);
    EXPECT_EQ(out[1] & 0xFFFFFFu, 0x0000FFu);
    EXPECT_EQ(out[2] & 0xFFFFFFu, 0xFF0000u);

    g.EditMaxGradient().m_Mode = kGradientModeFixed;
    EXPECT_FALSE(g.MaxIsBlended());
    const float fixedTimes[4] = {0.5f, 0.25f, 0.0f, 1.0f};
    g.Evaluate4(fixedTimes, kNoRandom, out);
    EXPECT_EQ(out[0] & 0xFFFFFFu, 0xFF0000u); // the first key at or after 0.5: blue
    EXPECT_EQ(out[1] & 0xFFFFFFu, 0x0000FFu);

    // Alpha follows its own keys the same way: blended halfway, fixed at the key after.
    const GradientAlphaKey alphas[2] = {{0.0f, 0.25f}, {1.0f, 0.75f}};
    g.EditMaxGradient().SetAlphaKeys(alphas, 2);
    g.Evaluate4(fixedTimes, kNoRandom, out);
    EXPECT_EQ(Byte(out[0], 3), 255);
    EXPECT_EQ(Byte(out[1], 3), 0);
    g.EditMaxGradient().m_Mode = kGradientModeBlend;
    g.Evaluate4(fixedTimes, kNoRandom, out);
    EXPECT_EQ(Byte(out[0], 3), 128);
}

TEST(MinMaxGradient, RandomColourSamplesAtTheRandomFactorsWhateverTheTimes)
{
    MinMaxGradient g(kMemParticles);
    g.Reset(kMinMaxGradientRandomColor);
    g.EditMaxGradient() = TwoKeys(kRed, 0, kBlue, 1);
    const float random[4] = {0, 1, 0.5f, 0.25f};
    const float times[4] = {0.9f, 0.9f, 0.9f, 0.9f};
    uint32_t out[4];
    g.Evaluate4(times, random, out);
    EXPECT_EQ(out[0], 0xFF0000FFu);
    EXPECT_EQ(out[1], 0xFFFF0000u);
    EXPECT_EQ(Byte(out[3], 0), 191);
    EXPECT_EQ(Byte(out[3], 2), 64);
}

TEST(MinMaxGradient, SetModeMakesTheGradientsItNeedsAndFreesNone)
{
    MinMaxGradient g(kMemParticles);
    g.Reset(kMinMaxGradientColor);
    EXPECT_EQ(g.GetMaxGradient(), nullptr);
    g.SetMode(kMinMaxGradientTwoGradients);
    ASSERT_NE(g.GetMinGradient(), nullptr);
    ASSERT_NE(g.GetMaxGradient(), nullptr);
    g.SetMode(kMinMaxGradientColor);
    EXPECT_NE(g.GetMinGradient(), nullptr);

    // A reset keeps both gradients but makes them the default again, and the colours white.
    g.EditMaxGradient() = TwoKeys(kRed, 0, kBlue, 1);
    g.EditMinGradient() = TwoKeys(kBlue, 0, kRed, 1);
    g.minColor = kRed;
    g.Reset(kMinMaxGradientTwoGradients);
    uint32_t out[4];
    const float times[4] = {0, 0.5f, 1, 1};
    const float random[4] = {0, 1, 0, 1};
    g.Evaluate4(times, random, out);
    for (uint32_t word : out)
        EXPECT_EQ(word, 0xFFFFFFFFu);
    EXPECT_EQ(g.minColor.g, 1.0f);
}

// ---- stored form ----

TEST(MinMaxGradientFormat, AColourGradientWritesHandLaidBytesWithDefaultGradients)
{
    MinMaxGradient g(kMemParticles);
    g.Reset(kMinMaxGradientTwoGradients);
    g.EditMaxGradient() = TwoKeys(kRed, 0, kBlue, 1);
    g.SetMode(kMinMaxGradientTwoColors);
    g.minColor = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
    g.maxColor = ColorRGBAf(1, 0, 0, 0.5f);
    const ParticleBytes expected =
        ParticleBytes().State(2).Floats({0.25f, 0.5f, 0.75f, 1.0f}).Floats({1, 0, 0, 0.5f}).DefaultGradient().DefaultGradient();
    const dynamic_array<uint8_t> written = WriteDirectBytes(g);
    ASSERT_EQ(written.size(), expected.data.size());
    EXPECT_EQ(std::memcmp(written.data(), expected.data.data(), written.size()), 0);

    MinMaxGradient read(kMemParticles);
    read.Reset(kMinMaxGradientColor);
    ReadDirectBytes(read, expected.data.data(), expected.data.size());
    EXPECT_EQ(read.GetMode(), kMinMaxGradientTwoColors);
    EXPECT_EQ(read.minColor.b, 0.75f);
    EXPECT_EQ(read.GetMaxGradient(), nullptr);
}

TEST(MinMaxGradientFormat, AModeOutsideTheFiveIsClampedAndItsGradientMade)
{
    ParticleBytes bytes = ParticleBytes().State(77).Floats({0, 0, 0, 0, 1, 1, 1, 1}).DefaultGradient().DefaultGradient();
    MinMaxGradient g(kMemParticles);
    g.Reset(kMinMaxGradientColor);
    ReadDirectBytes(g, bytes.data.data(), bytes.data.size());
    EXPECT_EQ(g.GetMode(), kMinMaxGradientRandomColor);
    ASSERT_NE(g.GetMaxGradient(), nullptr);
    uint32_t out[4];
    const float random[4] = {0, 0.5f, 1, 0};
    g.Evaluate4(random, random, out);
    EXPECT_EQ(out[0], 0xFFFFFFFFu);
}

namespace
{
struct LegacyGradient
{
    uint16_t minMaxState = kMinMaxGradientTwoColors;
    ColorRGBA32 minColor{255, 0, 51, 255};
    static const char* GetTypeString() { return "MinMaxGradient"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(minMaxState, "minMaxState");
        transfer.Align();
        transfer.Transfer(minColor, "minColor");
    }
};
} // namespace

TEST(MinMaxGradientFormat, VersionOnePackedColoursAreDividedBy255AndAnAbsentOneIsWhite)
{
    LegacyGradient legacy;
    TypeTree tree(kMemTempAlloc);
    BuildTypeTree(legacy, tree);
    const dynamic_array<uint8_t> bytes = WriteDirectBytes(legacy);
    MinMaxGradient g(kMemParticles);
    g.Reset(kMinMaxGradientColor);
    g.maxColor = ColorRGBAf(0, 0, 0, 0);
    ReadConverting(g, tree, bytes.data(), bytes.size());
    EXPECT_EQ(g.GetMode(), kMinMaxGradientTwoColors);
    EXPECT_FLOAT_EQ(g.minColor.r, 1.0f);
    EXPECT_FLOAT_EQ(g.minColor.b, 0.2f);
    EXPECT_EQ(g.maxColor.r, 1.0f);
    EXPECT_EQ(g.maxColor.a, 1.0f);
}
