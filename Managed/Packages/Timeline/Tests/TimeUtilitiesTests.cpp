// Tick time, its conversions and the hash mixer, with values worked out by hand.
#include <gtest/gtest.h>
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"
#include "Managed/Packages/Timeline/TimeUtilities.h"

namespace
{
using VexalEngine::Timeline::HashCombiner;
using VexalEngine::Timeline::TickTime;

TEST(TickTimeTest, SecondsRoundToTheNearestTick)
{
    struct Case
    {
        double seconds;
        int64_t ticks;
    };
    const Case cases[] = {
        {1.0, 1000000000000},
        {0.4e-12, 0},
        {0.5e-12, 1},
        {9e6, 9000000000000000000},
        {-1.7e-12, -2},
        {-0.5e-12, 0},
        {-0.6e-12, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TickTime::FromSeconds(c.seconds).Ticks(), c.ticks) << c.seconds;
    EXPECT_EQ(TickTime::FromSeconds(int32_t(2)).Ticks(), 2000000000000);
}

TEST(TickTimeTest, NegativeTicksSurviveTheRoundTrip)
{
    for (int64_t ticks : {int64_t(-3), int64_t(-1), int64_t(-1000001), int64_t(-123456789012)})
        EXPECT_EQ(TickTime::FromSeconds(TickTime::FromTicks(ticks).ToSeconds()).Ticks(), ticks);
}

TEST(TickTimeTest, TimesBeyondTheTickRangeAreRefused)
{
    for (double seconds : {1e8, -1e8, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(managedtests::ClassNameOf(managedtests::RaisedBy([&] { TickTime::FromSeconds(seconds); })), "System.ArgumentOutOfRangeException") << seconds;
}

TEST(TickTimeTest, ComparesHashesAndPrintsItsCount)
{
    TickTime a = TickTime::FromTicks(0x100000005);
    EXPECT_EQ(a.GetHashCode(), 4); // 5 ^ 1
    EXPECT_EQ(a.CompareTo(vexrt::Box(TickTime::FromTicks(7))), 1);
    EXPECT_EQ(a.CompareTo(vexrt::Box(TickTime::FromTicks(0x100000006))), -1);
    EXPECT_EQ(a.CompareTo(vexrt::Box(a)), 0);
    EXPECT_EQ(a.CompareTo(vexrt::NewStringUTF8("5")), 1);
    EXPECT_EQ(a.CompareTo(nullptr), 1);
    EXPECT_TRUE(a.Equals(vexrt::Box(a)));
    EXPECT_FALSE(a.Equals(vexrt::Box(int64_t(0x100000005))));
    EXPECT_EQ(managedtests::Utf8(TickTime::FromTicks(-42).ToString()), "-42");
    EXPECT_EQ(TickTime::Max(a, a.Next()).Ticks(), 0x100000006);
    EXPECT_EQ(a.Previous() - a, -1);
}

TEST(HashCombinerTest, MixesWithWrapAroundAndArithmeticShift)
{
    EXPECT_EQ(HashCombiner::Combine(0, 0), int32_t(0x9E3779B9u));
    // 1 ^ (2 + 0x9E3779B9 + 64 + 0) = 1 ^ 0x9E3779FB
    EXPECT_EQ(HashCombiner::Combine(1, 2), int32_t(0x9E3779FAu));
    // a = -8: a << 6 = 0xFFFFFE00, a >> 2 = -2 (0xFFFFFFFE); 0 + 0x9E3779B9 + 0xFFFFFE00 + 0xFFFFFFFE = 0x9E3777B7
    EXPECT_EQ(HashCombiner::Combine(-8, 0), int32_t(0xFFFFFFF8u ^ 0x9E3777B7u));
    EXPECT_EQ(HashCombiner::Combine(1, 2, 3), HashCombiner::Combine(HashCombiner::Combine(1, 2), 3));
    EXPECT_EQ(HashCombiner::Combine(1, 2, 3, 4, 5, 6), HashCombiner::Combine(HashCombiner::Combine(1, 2, 3, 4, 5), 6));
    EXPECT_EQ(HashCombiner::HashOf(-0.0f), 0);
    EXPECT_EQ(HashCombiner::HashOf(1.0f), 0x3F800000);
    EXPECT_EQ(HashCombiner::HashOf(1.0), 0x3FF00000); // low half 0
}
} // namespace
