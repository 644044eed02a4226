#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include "Managed/Engine/Mathf.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"
#include "Runtime/Export/MathBindings.h"
#include "Runtime/Math/PerlinNoise.h"

using namespace VexalEngine;

namespace
{
const float kNaN = std::nanf("");
const float kInf = INFINITY;

uint32_t BitsOf(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

TEST(ManagedMathf, RoundingSendsTiesToTheEvenNeighbour)
{
    struct Case
    {
        float in;
        float rounded;
    } cases[] = {{2.5f, 2}, {3.5f, 4}, {-2.5f, -2}, {-3.5f, -4}, {0.5f, 0}, {1.5f, 2}, {-0.5f, -0}, {2.4f, 2}, {2.6f, 3}, {-2.4f, -2}, {-2.6f, -3}, {0.49999997f, 0}, {7.0f, 7}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(Mathf::Round(c.in), c.rounded) << c.in;
        EXPECT_EQ(Mathf::RoundToInt(c.in), int32_t(c.rounded)) << c.in;
    }
    EXPECT_TRUE(std::isnan(Mathf::Round(kNaN)));
    EXPECT_EQ(Mathf::Round(kInf), kInf);
}

TEST(ManagedMathf, IntegerConversionsTruncateAndSaturate)
{
    EXPECT_EQ(Mathf::CeilToInt(1.2f), 2);
    EXPECT_EQ(Mathf::CeilToInt(-1.8f), -1);
    EXPECT_EQ(Mathf::FloorToInt(-1.2f), -2);
    EXPECT_EQ(Mathf::FloorToInt(1.8f), 1);
    // Out of range or NaN would be undefined as a plain cast; the device saturates and gives 0 for NaN.
    EXPECT_EQ(Mathf::FloorToInt(3e9f), INT32_MAX);
    EXPECT_EQ(Mathf::CeilToInt(-3e9f), INT32_MIN);
    EXPECT_EQ(Mathf::RoundToInt(kInf), INT32_MAX);
    EXPECT_EQ(Mathf::CeilToInt(kNaN), 0);
}

TEST(ManagedMathf, MinMaxClampAndSignFollowTheirComparisons)
{
    EXPECT_EQ(Mathf::Min(kNaN, 1.0f), 1.0f); // a NaN in either place gives b
    EXPECT_TRUE(std::isnan(Mathf::Min(1.0f, kNaN)));
    EXPECT_EQ(Mathf::Max(kNaN, 1.0f), 1.0f);
    EXPECT_TRUE(std::isnan(Mathf::Max(1.0f, kNaN)));
    EXPECT_EQ(Mathf::Min(-3, 2), -3);
    EXPECT_EQ(Mathf::Max(-3, 2), 2);
    EXPECT_EQ(Mathf::Clamp(5.0f, 10.0f, 0.0f), 10.0f); // the minimum is tested first
    EXPECT_EQ(Mathf::Clamp(5, 10, 0), 10);
    EXPECT_EQ(Mathf::Clamp(12.0f, 0.0f, 10.0f), 10.0f);
    EXPECT_EQ(Mathf::Clamp(-7, -5, 5), -5);
    EXPECT_EQ(Mathf::Sign(0.0f), 1.0f);
    EXPECT_EQ(Mathf::Sign(-0.0f), 1.0f);
    EXPECT_EQ(Mathf::Sign(-3.0f), -1.0f);
    EXPECT_EQ(Mathf::Sign(kNaN), -1.0f);
    EXPECT_EQ(Mathf::Abs(-2.5f), 2.5f);
}

TEST(ManagedMathf, LibraryFunctionsRunInDoubleAndNarrow)
{
    // atan2 takes y first.
    EXPECT_EQ(Mathf::Atan2(1.0f, 0.0f), float(M_PI / 2));
    EXPECT_EQ(Mathf::Atan2(0.0f, -1.0f), float(M_PI));
    EXPECT_EQ(Mathf::Pow(2.0f, 10.0f), 1024.0f);
    EXPECT_EQ(Mathf::Log(8.0f, 2.0f), 3.0f);
    EXPECT_TRUE(std::isnan(Mathf::Log(8.0f, 1.0f)));
    EXPECT_EQ(Mathf::Log10(1000.0f), 3.0f);
    EXPECT_EQ(Mathf::Sqrt(2.25f), 1.5f);
    EXPECT_EQ(Mathf::Floor(-1.5f), -2.0f);
    // 0.1f widened to double keeps its float error: sin(0.100000001490116...) narrowed, not sinf.
    EXPECT_EQ(Mathf::Sin(0.1f), float(std::sin(0.100000001490116119384765625)));
}

TEST(ManagedMathf, InterpolationAndSteps)
{
    EXPECT_EQ(Mathf::Lerp(0.0f, 10.0f, 2.0f), 10.0f);
    EXPECT_EQ(Mathf::Lerp(0.0f, 10.0f, -1.0f), 0.0f);
    EXPECT_EQ(Mathf::Lerp(2.0f, 4.0f, 0.25f), 2.5f);
    EXPECT_EQ(Mathf::LerpUnclamped(0.0f, 10.0f, 2.0f), 20.0f);
    EXPECT_EQ(Mathf::MoveTowards(0.0f, 1.0f, 2.0f), 1.0f);
    EXPECT_EQ(Mathf::MoveTowards(0.0f, -5.0f, 2.0f), -2.0f);
    EXPECT_EQ(Mathf::MoveTowards(0.0f, 5.0f, -1.0f), -1.0f); // a negative step moves away
    EXPECT_EQ(Mathf::InverseLerp(5.0f, 5.0f, 123.0f), 0.0f);
    EXPECT_EQ(Mathf::InverseLerp(0.0f, 10.0f, 15.0f), 1.0f);
    EXPECT_EQ(Mathf::InverseLerp(0.0f, 10.0f, 2.5f), 0.25f);
    EXPECT_EQ(Mathf::InverseLerp(10.0f, 0.0f, 2.5f), 0.75f);
}

TEST(ManagedMathf, AnglesWrapIntoOneTurn)
{
    EXPECT_EQ(Mathf::Repeat(-1.0f, 360.0f), 359.0f);
    EXPECT_EQ(Mathf::Repeat(720.0f, 360.0f), 0.0f);
    EXPECT_EQ(Mathf::Repeat(370.0f, 360.0f), 10.0f);
    EXPECT_EQ(Mathf::DeltaAngle(10.0f, 350.0f), -20.0f);
    EXPECT_EQ(Mathf::DeltaAngle(350.0f, 10.0f), 20.0f);
    EXPECT_EQ(Mathf::DeltaAngle(0.0f, 180.0f), 180.0f);
    EXPECT_EQ(Mathf::DeltaAngle(0.0f, -180.0f), 180.0f);
    EXPECT_EQ(Mathf::LerpAngle(350.0f, 10.0f, 0.5f), 360.0f); // not wrapped afterwards
    EXPECT_EQ(Mathf::LerpAngle(10.0f, 350.0f, 2.0f), -10.0f);
}

TEST(ManagedMathf, EpsilonIsTheSmallestNormalFloat)
{
    EXPECT_EQ(BitsOf(Mathf::GetEpsilon()), 0x00800000u);
    MathfInternal::EnsureInitialized();
    EXPECT_EQ(BitsOf(MathfInternal::FloatMinNormal), 0x00800000u);
    EXPECT_EQ(BitsOf(MathfInternal::FloatMinDenormal), 0x00000001u);
    EXPECT_TRUE(MathfInternal::IsFlushToZeroEnabled);
    // The managed static field reads the same once the class is initialised.
    EXPECT_EQ(BitsOf(Mathf::Epsilon), 0x00800000u);
}

TEST(ManagedMathf, ApproximatelyUsesARelativeToleranceWithAnEpsilonFloor)
{
    EXPECT_TRUE(Mathf::Approximately(0.0f, 1e-45f));
    EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0000001f));
    EXPECT_FALSE(Mathf::Approximately(1.0f, 1.00001f));
    EXPECT_TRUE(Mathf::Approximately(1e6f, 1e6f + 0.5f));
    EXPECT_FALSE(Mathf::Approximately(1e6f, 1e6f + 2.0f));
    // The floor is 8 x 2^-126: just below it counts, at it does not.
    float floor = std::ldexp(8.0f, -126);
    EXPECT_TRUE(Mathf::Approximately(0.0f, std::nextafter(floor, 0.0f)));
    EXPECT_FALSE(Mathf::Approximately(0.0f, floor));
    EXPECT_FALSE(Mathf::Approximately(kNaN, kNaN));
}

TEST(ManagedMathf, SmoothDampStepsTowardsTheTarget)
{
    // omega = 2, x = 1, e = 1 / 2.715; change = -10, temp = -10.
    float velocity = 0.0f;
    float out = Mathf::SmoothDamp(0.0f, 10.0f, velocity, 1.0f, kInf, 0.5f);
    EXPECT_NEAR(out, 10.0f - 20.0f / 2.715f, 1e-5f);
    EXPECT_NEAR(velocity, 20.0f / 2.715f, 1e-5f);

    // A speed limit of 2 over a smooth time of 1 clamps the change to 2 before the step.
    velocity = 0.0f;
    out = Mathf::SmoothDamp(0.0f, 10.0f, velocity, 1.0f, 2.0f, 0.5f);
    EXPECT_NEAR(out, 2.0f - 4.0f / 2.715f, 1e-5f);
    EXPECT_NEAR(velocity, 4.0f / 2.715f, 1e-5f);
}

TEST(ManagedMathf, SmoothDampEdgeCases)
{
    float velocity = 0.0f;
    EXPECT_EQ(Mathf::SmoothDamp(5.0f, 5.0f, velocity, 0.3f, kInf, 0.02f), 5.0f);
    EXPECT_EQ(velocity, 0.0f);

    velocity = 0.0f;
    EXPECT_EQ(Mathf::SmoothDamp(5.0f, 5.0f, velocity, 0.3f, kInf, 0.0f), 5.0f);
    EXPECT_TRUE(std::isnan(velocity)); // 0 / 0 in the overshoot branch

    // A step past the target lands on it exactly and stops.
    velocity = 100.0f;
    EXPECT_EQ(Mathf::SmoothDamp(0.0f, 1.0f, velocity, 1.0f, kInf, 1.0f), 1.0f);
    EXPECT_EQ(velocity, 0.0f);

    // Smooth times below 0.0001 behave as 0.0001.
    float v1 = 0.0f, v2 = 0.0f, v3 = 0.0f;
    float a = Mathf::SmoothDamp(0.0f, 10.0f, v1, 0.0f, kInf, 0.02f);
    float b = Mathf::SmoothDamp(0.0f, 10.0f, v2, -3.0f, kInf, 0.02f);
    float c = Mathf::SmoothDamp(0.0f, 10.0f, v3, 0.0001f, kInf, 0.02f);
    EXPECT_EQ(BitsOf(a), BitsOf(c));
    EXPECT_EQ(BitsOf(b), BitsOf(c));
    EXPECT_EQ(BitsOf(v1), BitsOf(v3));
    EXPECT_LT(a, 10.0f);
    EXPECT_GT(a, 9.99f);
}

TEST(ManagedMathf, PerlinNoiseReachesTheEngineWithXThenY)
{
    vexrt::RegisterInternalCall("VexalEngine.Mathf::PerlinNoise", &MathfBindings::PerlinNoise);
    EXPECT_EQ(Mathf::PerlinNoise(0.3f, 1.7f), PerlinNoise::NoiseNormalized(0.3f, 1.7f));
    EXPECT_NE(Mathf::PerlinNoise(0.3f, 1.7f), Mathf::PerlinNoise(1.7f, 0.3f));
}
} // namespace
