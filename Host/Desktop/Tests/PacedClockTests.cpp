#include <gtest/gtest.h>
#include <vector>
#include "Host/Desktop/PacedClock.h"

using host::desktop::PacedClock;

namespace
{
// A real clock the test moves: the pump "waits" by jumping to the deadline it is given, and a
// frame's work by moving it on by hand.
struct FakeReal
{
    double now = 100;
    std::vector<double> pumpedTo;
    PacedClock Make(bool followsRealTime)
    {
        return PacedClock(
            followsRealTime, [this] { return now; },
            [this](double deadline) {
                pumpedTo.push_back(deadline);
                if (deadline > now)
                    now = deadline;
            });
    }
};
} // namespace

TEST(PacedClockTest, VirtualTimeWaitsInRealTimeUntilEachDeadline)
{
    FakeReal real;
    PacedClock clock = real.Make(false);
    EXPECT_EQ(clock.Now(), 0);
    clock.WaitUntil(1.0 / 30);
    real.now += 0.010; // the frame's work
    clock.WaitUntil(2.0 / 30);
    EXPECT_EQ(clock.Now(), 2.0 / 30);
    ASSERT_EQ(real.pumpedTo.size(), 2u);
    EXPECT_DOUBLE_EQ(real.pumpedTo[0], 100 + 1.0 / 30);
    EXPECT_DOUBLE_EQ(real.pumpedTo[1], 100 + 2.0 / 30);
    EXPECT_EQ(clock.GetLateWaits(), 0u);
    EXPECT_EQ(clock.GetWaits(), 2u);
}

TEST(PacedClockTest, ALateFrameIsCountedAndTheNextKeepsAWholeInterval)
{
    FakeReal real;
    PacedClock clock = real.Make(false);
    const double interval = 1.0 / 30;
    clock.WaitUntil(interval);
    real.now += 0.1; // three intervals of work
    clock.WaitUntil(2 * interval);
    EXPECT_EQ(clock.GetLateWaits(), 1u);
    // The virtual time steps one interval: nothing is skipped.
    EXPECT_EQ(clock.Now(), 2 * interval);
    const double lateAt = real.now;
    EXPECT_DOUBLE_EQ(real.pumpedTo.back(), lateAt);
    clock.WaitUntil(3 * interval);
    EXPECT_DOUBLE_EQ(real.pumpedTo.back(), lateAt + interval);
    EXPECT_EQ(clock.GetLateWaits(), 1u);
}

TEST(PacedClockTest, ADeadlinePassedInVirtualTimeOnlyPumps)
{
    FakeReal real;
    PacedClock clock = real.Make(false);
    clock.WaitUntil(0.5);
    const double before = real.now;
    clock.WaitUntil(0.25);
    EXPECT_EQ(clock.Now(), 0.5);
    EXPECT_EQ(real.pumpedTo.back(), before);
    EXPECT_EQ(clock.GetWaits(), 1u);
}

TEST(PacedClockTest, RealTimeFollowsTheRealClockFromItsCreation)
{
    FakeReal real;
    PacedClock clock = real.Make(true);
    real.now += 0.25;
    EXPECT_DOUBLE_EQ(clock.Now(), 0.25);
    clock.WaitUntil(1.0);
    EXPECT_DOUBLE_EQ(real.pumpedTo.back(), 101.0);
    EXPECT_DOUBLE_EQ(clock.Now(), 1.0);
}
