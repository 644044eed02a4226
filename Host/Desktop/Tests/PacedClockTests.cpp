#include <gtest/gtest.h>
#include <vector>
#include "Host/Desktop/PacedClock.h"

using host::desktop::PacedClock;

namespace
{
// A real clock and a frame count the test moves: the pump "waits" by jumping to the deadline it
// is given, a frame's work by moving the clock on by hand.
struct FakeReal
{
    double now = 100;
    uint64_t frames = 0;
    std::vector<double> pumpedTo;
    PacedClock Make(bool followsRealTime)
    {
        return PacedClock(
            followsRealTime, [this] { return now; },
            [this](double deadline) {
                pumpedTo.push_back(deadline);
                if (deadline > now)
                    now = deadline;
            },
            [this] { return frames; });
    }
    void Frame(double seconds)
    {
        now += seconds;
        ++frames;
    }
};
constexpr double kInterval = 1.0 / 30;
} // namespace

TEST(PacedClockTest, VirtualTimeWaitsInRealTimeUntilEachDeadline)
{
    FakeReal real;
    PacedClock clock = real.Make(false);
    EXPECT_EQ(clock.Now(), 0);
    clock.WaitUntil(kInterval);
    real.Frame(0.010);
    clock.WaitUntil(2 * kInterval);
    EXPECT_EQ(clock.Now(), 2 * kInterval);
    ASSERT_EQ(real.pumpedTo.size(), 2u);
    EXPECT_DOUBLE_EQ(real.pumpedTo[0], 100 + kInterval);
    EXPECT_DOUBLE_EQ(real.pumpedTo[1], 100 + 2 * kInterval);
    ASSERT_EQ(clock.GetFrameTimes().size(), 1u);
    EXPECT_NEAR(clock.GetFrameTimes()[0], 0.010, 1e-6);
    real.Frame(0.010);
    clock.WaitUntil(3 * kInterval);
    EXPECT_EQ(clock.GetLateFrames(), 0u);
}

// An overrun shorter than the lag limit is caught up by the next waits: the frame after it is
// late, the schedule stays. A longer one (a load) moves the schedule on.
TEST(PacedClockTest, ALateFrameIsCountedAndNeitherSkippedNorRacedThrough)
{
    struct Case
    {
        const char* what;
        double work;
        double nextDeadline; // real, of the turn after the late one, after the start at 100
    };
    const Case cases[] = {
        {"a short overrun is caught up", 0.050, 100 + 3 * kInterval},
        {"a hitch moves the schedule on", 0.5, 100 + kInterval + 0.5 + kInterval},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FakeReal real;
        PacedClock clock = real.Make(false);
        clock.WaitUntil(kInterval);
        real.Frame(c.work);
        clock.WaitUntil(2 * kInterval); // already past: runs at once
        EXPECT_EQ(clock.Now(), 2 * kInterval);
        EXPECT_EQ(clock.GetLateFrames(), 0u);
        real.Frame(0.001); // the frame that started late
        clock.WaitUntil(3 * kInterval);
        EXPECT_EQ(clock.GetLateFrames(), 1u);
        EXPECT_DOUBLE_EQ(real.pumpedTo.back(), c.nextDeadline);
        real.Frame(0.001);
        clock.WaitUntil(4 * kInterval);
        EXPECT_EQ(clock.GetLateFrames(), 1u) << "the one after started on time";
    }
}

TEST(PacedClockTest, TurnsWithoutAFrameAreNeitherTimedNorLate)
{
    FakeReal real;
    PacedClock clock = real.Make(false);
    clock.WaitUntil(kInterval);
    real.now += 0.05; // a turn that ran no frame (a timer)
    clock.WaitUntil(2 * kInterval);
    clock.WaitUntil(3 * kInterval);
    EXPECT_EQ(clock.GetLateFrames(), 0u);
    EXPECT_TRUE(clock.GetFrameTimes().empty());
    // A deadline already passed in virtual time only handles the events so far.
    const double before = real.now;
    clock.WaitUntil(kInterval);
    EXPECT_EQ(clock.Now(), 3 * kInterval);
    EXPECT_EQ(real.pumpedTo.back(), before);
}

TEST(PacedClockTest, RealTimeFollowsTheRealClockFromItsCreation)
{
    FakeReal real;
    PacedClock clock = real.Make(true);
    real.Frame(0.25);
    EXPECT_DOUBLE_EQ(clock.Now(), 0.25);
    clock.WaitUntil(1.0);
    EXPECT_DOUBLE_EQ(real.pumpedTo.back(), 101.0);
    EXPECT_DOUBLE_EQ(clock.Now(), 1.0);
    EXPECT_EQ(clock.GetFrameTimes().size(), 1u);
    EXPECT_EQ(clock.GetLateFrames(), 0u);
}
