#include <cmath>
#include <gtest/gtest.h>
#include "Managed/Engine/Random.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"
#include "Runtime/Export/MathBindings.h"
#include "Runtime/Math/Random.h"

using namespace VexalEngine;

namespace
{
// Against the engine's own generator, seeded so each draw can be replayed.
class ManagedRandom : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        managedtests::InstallFakeNatives();
        vexrt::RegisterInternalCall("VexalEngine.Random::Range", &RandomBindings::Range);
        vexrt::RegisterInternalCall("VexalEngine.Random::RandomRangeInt", &RandomBindings::RandomRangeInt);
        vexrt::RegisterInternalCall("VexalEngine.Random::get_value", &RandomBindings::get_value);
        vexrt::RegisterInternalCall("VexalEngine.Random::GetRandomUnitCircle", &RandomBindings::GetRandomUnitCircle);
        s_MadeTheGenerator = GetGlobalRand() == nullptr;
        if (s_MadeTheGenerator)
            CreateGlobalRand();
    }
    // Whatever runs later may make its own generator: the one made here must not be left behind.
    static void TearDownTestSuite()
    {
        if (s_MadeTheGenerator)
            DestroyGlobalRand();
    }
    static inline bool s_MadeTheGenerator = false;
    void SetUp() override
    {
        GetGlobalRand()->SetSeed(1234);
        replay.SetSeed(1234);
    }
    Rand replay;
};

TEST_F(ManagedRandom, FloatRangeWeighsTheFirstBoundByTheDraw)
{
    float f = replay.GetFloat();
    EXPECT_EQ(Random::Range(2.0f, 10.0f), f * 2.0f + (1.0f - f) * 10.0f);
    f = replay.GetFloat();
    EXPECT_EQ(Random::Range(10.0f, 2.0f), f * 10.0f + (1.0f - f) * 2.0f);
    EXPECT_EQ(Random::get_value(), replay.GetFloat());
    for (int i = 0; i < 200; ++i)
    {
        float v = Random::Range(-1.0f, -3.0f);
        EXPECT_GE(v, -3.0f);
        EXPECT_LE(v, -1.0f);
        float u = Random::get_value();
        EXPECT_GE(u, 0.0f);
        EXPECT_LE(u, 1.0f);
    }
}

TEST_F(ManagedRandom, IntegerRangeNeverReachesItsSecondBound)
{
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(Random::Range(0, 1), 0);
    EXPECT_EQ(Random::Range(5, 5), 5);
    bool sawTop = false, sawBottom = false;
    for (int i = 0; i < 400; ++i)
    {
        int32_t up = Random::Range(3, 10);
        EXPECT_GE(up, 3);
        EXPECT_LT(up, 10);
        int32_t down = Random::Range(10, 3); // (3, 10]
        EXPECT_GT(down, 3);
        EXPECT_LE(down, 10);
        sawTop |= down == 10;
        sawBottom |= up == 3;
    }
    EXPECT_TRUE(sawTop && sawBottom);
    // The full span does not overflow.
    int32_t wide = Random::Range(INT32_MIN, INT32_MAX);
    EXPECT_LT(wide, INT32_MAX);
}

TEST_F(ManagedRandom, PointsInTheUnitCircleComeFromTwoDraws)
{
    float angle = (1.0f - replay.GetFloat()) * 6.2831855f;
    float radius = std::sqrt(1.0f - replay.GetFloat());
    Vector2 p = Random::get_insideUnitCircle();
    EXPECT_EQ(p.x, std::cos(angle) * radius);
    EXPECT_EQ(p.y, std::sin(angle) * radius);
    for (int i = 0; i < 200; ++i)
    {
        Vector2 q = Random::get_insideUnitCircle();
        EXPECT_LE(q.x * q.x + q.y * q.y, 1.0f + 1e-6f);
    }
}
} // namespace
