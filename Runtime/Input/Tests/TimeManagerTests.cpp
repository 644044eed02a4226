#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Tests/ObjectTestSupport.h"
#include "Runtime/Input/TimeManager.h"
#include <optional>

namespace
{
double s_Now = 0;
double FakeClock() { return s_Now; }

class TimeManagerTest : public testing::Test
{
protected:
    std::optional<ScopedSlotInstall<TimeSinceStartupFunction>> m_Clock;
    void SetUp() override
    {
        s_Now = 100.0;
        m_Clock.emplace(gTimeSinceStartup, &FakeClock);
        time = CreateObjectFromCode<TimeManager>();
    }
    void TearDown() override
    {
        DeleteObjectInternal(time);
        m_Clock.reset();
    }
    // The reset frame and the fixed 0.02 frame, leaving the clock-following state.
    void StartRunning()
    {
        time->Update();
        s_Now += 0.5;
        time->Update();
    }
    void Frame(double seconds)
    {
        s_Now += seconds;
        time->Update();
    }

    TimeManager* time = nullptr;
};

TEST_F(TimeManagerTest, FirstFramesAfterResetCountThenStepByFixedAmount)
{
    time->SetTimeScale(2.0f);
    time->Update();
    EXPECT_EQ(time->GetCurTime(), 0.0);
    EXPECT_EQ(time->GetFrameCount(), 1);
    s_Now += 5.0;
    time->Update();
    EXPECT_FLOAT_EQ(time->GetDeltaTime(), 0.04f);
    EXPECT_FLOAT_EQ(time->GetActiveTime().smoothDeltaTime, 0.04f);
    EXPECT_EQ(time->GetFrameCount(), 2);
}

// The smoothing restarts after the fixed first frame: the next step is taken whole, later
// ones converge by a factor of 0.2.
TEST_F(TimeManagerTest, SmoothingRestartsAfterTheFirstFrame)
{
    StartRunning();
    Frame(0.1);
    EXPECT_FLOAT_EQ(time->GetActiveTime().smoothDeltaTime, 0.1f);
    Frame(0.2);
    const float weight = 0.2f * 0.8f + 0.2f;
    const float k = 0.2f / weight;
    EXPECT_FLOAT_EQ(time->GetActiveTime().smoothDeltaTime, float(0.2) * k + 0.1f * (1.0f - k));
}

TEST_F(TimeManagerTest, FrameStepFollowsClockWithinLimits)
{
    StartRunning();
    const double start = time->GetCurTime();
    struct Case
    {
        float scale;
        double gap;
        double expectedStep;
    } cases[] = {
        {1.0f, 2.0, double(1.0f / 3.0f)},          // capped by the maximum allowed timestep
        {2.0f, 2.0, double(1.0f / 3.0f * 2.0f)},   // the cap is scaled too
        {2.0f, 0.000005, double(0.00001f * 2.0f)}, // and so is the minimum
        {1.0f, 0.000005, double(0.00001f)},        // never below the minimum step
        {1.0f, 0.1, 0.1},                          // follows the clock exactly
        {0.5f, 0.1, double(float(0.1) * 0.5f)},    // scaled real gap
        {0.0f, 0.1, 0.0},
    };
    double expected = start;
    for (const Case& c : cases)
    {
        time->SetTimeScale(c.scale);
        Frame(c.gap);
        expected += c.expectedStep;
        EXPECT_NEAR(time->GetCurTime(), expected, 1e-9) << "scale " << c.scale << " gap " << c.gap;
    }
}

TEST_F(TimeManagerTest, ScaleOneTracksRealTimeWithoutDrift)
{
    StartRunning();
    const double zero = s_Now - time->GetCurTime();
    for (int i = 0; i < 1000; ++i)
        Frame(0.0166);
    EXPECT_DOUBLE_EQ(time->GetCurTime(), s_Now - zero);
}

TEST_F(TimeManagerTest, FixedStepsCatchUpWithFrameTime)
{
    StartRunning();
    // Use up the first fixed step that a reset always grants.
    while (time->StepFixedTime())
    {
    }
    const double fixedStart = time->GetFixedTime().time;
    Frame(0.05);
    ASSERT_NEAR(time->GetCurTime() - fixedStart, 0.05, 0.02);

    int steps = 0;
    while (time->StepFixedTime())
    {
        ++steps;
        EXPECT_EQ(time->GetActiveTime().time, time->GetFixedTime().time);
        EXPECT_FLOAT_EQ(time->GetDeltaTime(), 0.02f);
    }
    EXPECT_GE(steps, 2);
    EXPECT_LE(time->GetFixedTime().time, time->GetDynamicTime().time);
    EXPECT_GT(time->GetFixedTime().time + 0.02, time->GetDynamicTime().time);
    EXPECT_EQ(time->GetActiveTime().time, time->GetDynamicTime().time);
}

TEST_F(TimeManagerTest, FrameOfTwoAndAHalfStepsGrantsTwo)
{
    time->Update();
    EXPECT_TRUE(time->StepFixedTime()); // the reset's first step, at fixed time 0
    EXPECT_FALSE(time->StepFixedTime());
    ASSERT_EQ(time->GetFixedTime().time, time->GetDynamicTime().time);

    time->SetTimeScale(2.5f); // the next frame advances by 0.02 x 2.5
    Frame(1.0);
    ASSERT_NEAR(time->GetCurTime(), 0.05, 1e-7);
    EXPECT_TRUE(time->StepFixedTime());
    EXPECT_TRUE(time->StepFixedTime());
    EXPECT_NEAR(time->GetCurTime(), 0.04, 1e-7);
    EXPECT_FALSE(time->StepFixedTime());
    EXPECT_NEAR(time->GetCurTime(), 0.05, 1e-7);
    EXPECT_FLOAT_EQ(time->GetDeltaTime(), 0.05f);
}

// At double speed each fixed step of 0.02 game seconds takes 0.01 real seconds.
TEST_F(TimeManagerTest, FixedStepsAtDoubleSpeedTakeHalfTheRealTime)
{
    EXPECT_TRUE(time->IsFixedStepDue()); // a reset always grants the first step
    time->SetTimeScale(2.0f);
    StartRunning();
    while (time->StepFixedTime())
    {
    }
    EXPECT_FALSE(time->IsFixedStepDue());
    Frame(0.1);
    EXPECT_TRUE(time->IsFixedStepDue());
    int steps = 0;
    while (time->StepFixedTime())
    {
        ++steps;
        const TimeHolder& fixed = time->GetFixedTime();
        const TimeHolder& frame = time->GetDynamicTime();
        EXPECT_NEAR(fixed.unscaledDeltaTime, 0.01f, 1e-6);
        EXPECT_NEAR(fixed.unscaledTime, frame.unscaledTime + (fixed.time - frame.time) / 2.0, 1e-9);
    }
    EXPECT_GE(steps, 9);
    EXPECT_FALSE(time->IsFixedStepDue());
}

TEST_F(TimeManagerTest, ZeroScaleGrantsOnlyTheFirstStepAndKeepsUnscaledValues)
{
    time->SetTimeScale(0.0f);
    time->Update();
    Frame(0.1);
    EXPECT_EQ(time->GetCurTime(), 0.0);
    EXPECT_TRUE(time->StepFixedTime()); // the first step after a reset
    EXPECT_EQ(time->GetFixedTime().time, 0.0);
    const float unscaled = time->GetFixedTime().unscaledDeltaTime;
    EXPECT_FALSE(time->StepFixedTime());
    Frame(0.1);
    EXPECT_FALSE(time->StepFixedTime());
    EXPECT_EQ(time->GetFixedTime().unscaledDeltaTime, unscaled);
}

TEST_F(TimeManagerTest, NegativeScaleRefusedAndSettingsCorrected)
{
    LogCapture log;
    time->SetTimeScale(0.5f);
    time->SetTimeScale(-1.0f);
    EXPECT_EQ(time->GetTimeScale(), 0.5f);
    EXPECT_EQ(log.Count("Time.timeScale is out of range. The value cannot be less than 0.0"), 1);

    struct Case
    {
        float fixed, maximum, expectedFixed, expectedMaximum;
    } cases[] = {{20.0f, 30.0f, 10.0f, 30.0f}, {0.0f, 0.3f, 0.0001f, 0.3f}, {0.02f, 0.01f, 0.02f, 0.02f}};
    for (const Case& c : cases)
    {
        time->SetFixedDeltaTime(c.fixed);
        time->SetMaximumDeltaTime(c.maximum);
        time->SetMaximumParticleDeltaTime(0.0f);
        time->CheckConsistency();
        EXPECT_EQ(time->GetFixedDeltaTime(), c.expectedFixed);
        EXPECT_EQ(time->GetMaximumDeltaTime(), c.expectedMaximum);
        EXPECT_EQ(time->GetMaximumParticleDeltaTime(), c.expectedFixed);
    }
}

TEST_F(TimeManagerTest, TinyStepHasInverseOneAndSceneLoadRestartsCounting)
{
    StartRunning();
    time->SetTimeScale(0.1f);
    Frame(0.00001); // step 0.000001 after scaling
    EXPECT_EQ(time->GetActiveTime().inverseDeltaTime, 1.0f);

    time->SetTimeScale(1.0f);
    Frame(0.25);
    const double loadedAt = time->GetCurTime();
    time->NotifySceneLoaded();
    Frame(0.25);
    EXPECT_EQ(time->GetCurTime(), loadedAt); // only counted
    Frame(0.25);
    EXPECT_NEAR(time->GetTimeSinceLevelLoad(), 0.02, 1e-6);
    EXPECT_DOUBLE_EQ(time->GetRealtimeSinceStartup(), s_Now - 100.0);
}

int s_Resets = 0;
void CountReset() { ++s_Resets; }

TEST_F(TimeManagerTest, ResetRestoresStartStateAndRunsCallbacks)
{
    StartRunning();
    Frame(1.0);
    s_Resets = 0;
    GetTimeResetCallbacks().Register(&CountReset);
    time->ResetTime(true);
    GetTimeResetCallbacks().Unregister(&CountReset);
    EXPECT_EQ(s_Resets, 1);
    EXPECT_EQ(time->GetFrameCount(), 0);
    EXPECT_EQ(time->GetCurTime(), 0.0);
    EXPECT_FLOAT_EQ(time->GetDeltaTime(), 0.02f);
    EXPECT_FLOAT_EQ(time->GetActiveTime().inverseDeltaTime, 50.0f);
    EXPECT_EQ(time->GetRealtimeSinceStartup(), 0.0);
    EXPECT_STREQ(time->GetName(), "TimeManager");
}
}
