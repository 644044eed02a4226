#include <gtest/gtest.h>
#include <bit>
#include <cmath>
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/IntegerConversion.h"
#include "Runtime/Math/PerlinNoise.h"

TEST(FloatConversion, TableEntries)
{
    InitFloatToHalfTable();
    struct Entry
    {
        int index;
        uint32_t value;
    } entries[] = {
        {0, 0x00180000},   // far below the half range
        {101, 0x00180000}, // e = -26
        {102, 0x00170001}, // e = -25: base 0x400 >> 10, shift 23
        {112, 0x000D0400}, // e = -15: the largest denormal exponent
        {113, 0x000C0800}, // e = -14: the smallest normal
        {127, 0x000C7800}, // e = 0
        {142, 0x000CF000}, // e = 15
        {143, 0x0018F800}, // e = 16: overflow to infinity
        {255, 0x000CF800}, // infinity and NaN
    };
    for (const Entry& e : entries)
        EXPECT_EQ(FloatToHalfTable[e.index], e.value) << e.index;
}

TEST(FloatConversion, FloatToHalf)
{
    struct Case
    {
        float in;
        uint16_t out;
    } cases[] = {
        {1.0f, 0x3C00}, {65504.0f, 0x7BFF}, {65519.0f, 0x7BFF}, {65520.0f, 0x7C00}, {0.1f, 0x2E66}, {1e-5f, 0x00A8}, {0x1p-25f, 0x0001}, {0x1p-26f, 0x0000}, {-2.5f, 0xC100}, {0.0f, 0x0000}, {-0.0f, 0x8000}, {INFINITY, 0x7C00}, {-INFINITY, 0xFC00}, {1e10f, 0x7C00}, {0x1p-14f, 0x0400}, {0x1.ff8p-15f, 0x03FF}, {1.00048828125f, 0x3C01}, // exact tie above 1 rounds away from zero
        {-0x1.8p-25f, 0x8001},                                                                                                                                                                                                                                                                                                                 // 1.5 * 2^-25 rounds to the smallest denormal
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToHalf(c.in), c.out) << c.in;

    const uint16_t nan = FloatToHalf(std::bit_cast<float>(0x7F800001u));
    EXPECT_EQ(nan & 0x7C00, 0x7C00);
    EXPECT_NE(nan & 0x03FF, 0);
    EXPECT_TRUE(std::isnan(HalfToFloat(FloatToHalf(NAN))));
}

TEST(FloatConversion, HalfToFloat)
{
    EXPECT_EQ(HalfToFloat(0x3C00), 1.0f);
    EXPECT_EQ(HalfToFloat(0x0001), 0x1p-24f);
    EXPECT_EQ(HalfToFloat(0x03FF), 0x1.ff8p-15f);
    EXPECT_EQ(HalfToFloat(0x7C00), INFINITY);
    EXPECT_EQ(HalfToFloat(0xFC00), -INFINITY);
    EXPECT_TRUE(std::signbit(HalfToFloat(0x8000)));
    EXPECT_EQ(HalfToFloat(0xC100), -2.5f);
    EXPECT_TRUE(std::isnan(HalfToFloat(0x7E00)));

    // Every half that is a number survives the round trip bit for bit.
    for (uint32_t h = 0; h < 0x10000; ++h)
    {
        if ((h & 0x7C00) == 0x7C00 && (h & 0x3FF) != 0)
            continue;
        ASSERT_EQ(FloatToHalf(HalfToFloat(static_cast<Half>(h))), h) << std::hex << h;
    }
}

TEST(PerlinNoise, LatticeSymmetryAndPeriod)
{
    EXPECT_EQ(PerlinNoise::Noise(0.0f, 0.0f), 0.0f);
    for (float x : {1.0f, 17.0f, 300.0f})
        for (float y : {0.0f, 5.0f, 256.0f})
        {
            EXPECT_EQ(PerlinNoise::Noise(x, y), 0.0f);
            EXPECT_EQ(PerlinNoise::NoiseNormalized(x, y), 0.69f / 1.483f);
        }
    for (float x : {0.375f, 2.75f, 100.25f}) // exact in float, also after adding 256
    {
        EXPECT_EQ(PerlinNoise::Noise(-x, 1.6f), PerlinNoise::Noise(x, 1.6f));
        EXPECT_EQ(PerlinNoise::Noise(x, -1.6f), PerlinNoise::Noise(x, 1.6f));
        EXPECT_EQ(PerlinNoise::Noise(x + 256.0f, 3.5f), PerlinNoise::Noise(x, 3.5f));
    }
    // Values worked out from the reference permutation.
    EXPECT_NEAR(PerlinNoise::Noise(0.5f, 0.5f), -0.25f, 1e-6f);
    EXPECT_NEAR(PerlinNoise::Noise(1.25f, 3.75f), -0.20895767f, 1e-6f);
    EXPECT_NEAR(PerlinNoise::Noise(10.1f, -7.3f), -0.07011281f, 1e-5f);
}

TEST(PerlinNoise, CoordinatesBeyondTheIntRangeStayDefined)
{
    EXPECT_EQ(PerlinNoise::Noise(1e20f, 0.5f), PerlinNoise::Noise(std::fmod(1e20f, 256.0f), 0.5f));
    EXPECT_TRUE(std::isnan(PerlinNoise::Noise(NAN, 0.5f)));
    EXPECT_TRUE(std::isnan(PerlinNoise::Noise(INFINITY, 0.5f)));
}

// Half up in float arithmetic, as the callers always rounded, and defined past the int32 range.
TEST(IntegerConversion, RoundHalfUpTakesHalvesUpAndSaturates)
{
    const struct
    {
        float in;
        int32_t out;
    } cases[] = {{2.5f, 3}, {-2.5f, -2}, {-2.51f, -3}, {0.49999997f, 1}, {1e20f, INT32_MAX}, {-1e20f, INT32_MIN}, {std::nanf(""), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundHalfUpToInt32(c.in), c.out) << c.in;
}
