#include <gtest/gtest.h>
#include "Modules/Video/Public/VideoPresentationClock.h"

namespace
{
struct FakeSourceClock : VideoSourceClock
{
    double now = 0;
    double GetSourceTime() override { return now; }
};

struct ClipClock
{
    FakeSourceClock source;
    VideoReferenceClock reference;
    VideoClipPresentationClock clock;
    ClipClock()
    {
        clock.SetSourceClock(&source);
        clock.SetReference(&reference);
    }
    // Real time and the reference move together.
    void Advance(double seconds)
    {
        source.now += seconds;
        reference.Advance(seconds);
    }
};
} // namespace

TEST(VideoClipPresentationClock, APauseHoldsTheTimeAndResumeContinuesFromIt)
{
    ClipClock c;
    c.source.now = 10;
    c.clock.EnterPlaying();
    c.Advance(2);
    EXPECT_DOUBLE_EQ(c.clock.GetTime(), 2);
    c.clock.EnterPaused();
    c.Advance(3);
    EXPECT_DOUBLE_EQ(c.clock.GetTime(), 2);
    EXPECT_DOUBLE_EQ(c.clock.GetReferenceTime(1), 2);
    c.clock.EnterPlaying();
    c.Advance(0.5);
    EXPECT_DOUBLE_EQ(c.clock.GetTime(), 2.5);
    EXPECT_DOUBLE_EQ(c.clock.GetReferenceTime(1), 2.5);
}

TEST(VideoClipPresentationClock, RateZeroFreezesAndTheNextRateContinuesFromTheFrozenTime)
{
    ClipClock c;
    c.clock.EnterPlaying();
    c.Advance(4);
    c.clock.ChangeRate(1, 0);
    c.clock.SetRateField(0);
    c.Advance(5);
    EXPECT_DOUBLE_EQ(c.clock.GetTime(), 4);
    EXPECT_DOUBLE_EQ(c.clock.GetReferenceTime(0), 4);
    c.clock.SetRateField(2);
    c.clock.ChangeRate(0, 2);
    EXPECT_DOUBLE_EQ(c.clock.GetTime(), 4);
    c.Advance(1);
    EXPECT_DOUBLE_EQ(c.clock.GetTime(), 6);
    EXPECT_LT(c.clock.GetFrozenReferenceTime(), 0);
}

TEST(VideoClipPresentationClock, SetTimeReanchorsBothClocks)
{
    ClipClock c;
    c.clock.EnterPlaying();
    c.Advance(1);
    c.clock.SetSeekInProgress(true);
    c.clock.SetTime(7.5);
    EXPECT_FALSE(c.clock.IsSeekInProgress());
    EXPECT_DOUBLE_EQ(c.clock.GetTime(), 7.5);
    EXPECT_DOUBLE_EQ(c.clock.GetReferenceTime(1), 7.5);
    c.Advance(0.25);
    EXPECT_DOUBLE_EQ(c.clock.GetTime(), 7.75);
}

TEST(VideoPresentationClockDrift, IsFoldedAcrossTheLoopPointAndAbsentWhileSeeking)
{
    const struct
    {
        double reference, presentation;
        bool loop;
        double drift;
    } cases[] = {
        {9.9, 0.1, true, -0.2},  // reference before the loop point, video already past it
        {0.1, 9.9, true, 0.2},   // the other way round
        {5.5, 5.0, true, 0.5},   // no wrap
        {12.0, 9.0, false, 1.0}, // a clip that does not loop holds at its end
        {19.9, 0.1, true, -0.2}, // the reference wraps first
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reference);
        ClipClock clock;
        clock.clock.EnterPlaying();
        clock.clock.SetTime(c.presentation);
        clock.reference.time += c.reference - c.presentation;
        const std::optional<double> drift = clock.clock.ComputeDrift(c.loop, 10);
        ASSERT_TRUE(drift.has_value());
        EXPECT_NEAR(*drift, c.drift, 1e-9);
    }

    ClipClock seeking;
    seeking.clock.EnterPlaying();
    seeking.clock.SetSeekInProgress(true);
    EXPECT_FALSE(seeking.clock.ComputeDrift(false, 10).has_value());
    VideoClipPresentationClock unreferenced;
    EXPECT_FALSE(unreferenced.ComputeDrift(false, 10).has_value());
}

TEST(VideoPresentationClockSync, SmallDriftsStayAndLargeOnesSeekAheadWithAGrowingLead)
{
    const VideoSyncInputs inputs = {false, 100, 30};
    ClipClock c;
    c.clock.EnterPlaying();
    c.Advance(10);
    double gain = 0.5;

    // 3 frames behind: within the 5-frame tolerance.
    c.clock.SetTime(9.9);
    c.reference.time += 0.1;
    EXPECT_FALSE(SyncToReference(c.clock, inputs, gain).has_value());
    EXPECT_DOUBLE_EQ(gain, 0.5);

    // 15 frames behind: seek to the reference plus half the drift, then lead by three quarters.
    c.clock.SetTime(9.5);
    c.reference.time += 0.5;
    std::optional<double> target = SyncToReference(c.clock, inputs, gain);
    ASSERT_TRUE(target.has_value());
    EXPECT_NEAR(*target, 10.25, 1e-9);
    EXPECT_DOUBLE_EQ(gain, 0.75);
    // While the seek runs no other is asked for; its completion clears the mark.
    EXPECT_TRUE(c.clock.IsSyncSeekInProgress());
    EXPECT_FALSE(SyncToReference(c.clock, inputs, gain).has_value());
    c.clock.SetSyncSeekInProgress(false);
    target = SyncToReference(c.clock, inputs, gain);
    ASSERT_TRUE(target.has_value());
    EXPECT_NEAR(*target, 10.375, 1e-9);
    c.clock.SetSyncSeekInProgress(false);

    // 60 frames behind counts as 20.
    gain = 0.5;
    c.reference.time += 1.5;
    target = SyncToReference(c.clock, inputs, gain);
    ASSERT_TRUE(target.has_value());
    EXPECT_NEAR(*target, 11.5 + 0.5 * 20 / 30.0, 1e-9);
    c.clock.SetSyncSeekInProgress(false);

    // Ahead of the reference: the gain starts over and nothing grows it.
    gain = 2;
    c.reference.time -= 3;
    target = SyncToReference(c.clock, inputs, gain);
    ASSERT_TRUE(target.has_value());
    EXPECT_NEAR(*target, 8.5 + 0.5 * 20 / 30.0, 1e-9);
    EXPECT_DOUBLE_EQ(gain, 0.5);
}

TEST(VideoReferenceClock, AdvancesOnlyWhileRunning)
{
    VideoReferenceClock clock;
    clock.Advance(0.5);
    clock.state = VideoReferenceClock::kPaused;
    clock.Advance(1);
    EXPECT_DOUBLE_EQ(clock.time, 0.5);
}
