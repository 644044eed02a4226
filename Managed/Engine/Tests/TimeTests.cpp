#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Managed/Engine/Time.h"
#include "Managed/Engine/YieldInstructions.h"
#include "Managed/Engine/Tests/TransformTestSupport.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogHooks.h"
#include <optional>

using namespace VexalEngine;

namespace
{
double s_Now = 0;
double FakeClock() { return s_Now; }

std::vector<std::string> s_Errors;
void ListenForErrors(const LogEntry& entry, LogType, bool) { s_Errors.push_back(entry.message ? entry.message : ""); }

// A real time manager over a clock the test moves.
class ManagedTimeTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { managedtests::StartEngineForTransforms(); }
    std::optional<ScopedSlotInstall<TimeSinceStartupFunction>> m_Clock;
    void SetUp() override
    {
        s_Now = 10.0;
        m_Clock.emplace(gTimeSinceStartup, &FakeClock);
        time = CreateObjectFromCode<TimeManager>();
        SetGlobalManager(kTimeManagerSlot, time);
        time->Update(); // the first frame after a reset is skipped
        s_Errors.clear();
        GetLogListeners().Register(&ListenForErrors);
    }
    void TearDown() override
    {
        GetLogListeners().Unregister(&ListenForErrors);
        DeleteObjectInternal(time);
        m_Clock.reset();
    }
    void Frame(double seconds)
    {
        s_Now += seconds;
        time->Update();
    }

    TimeManager* time = nullptr;
};

TEST_F(ManagedTimeTest, ClockValuesComeFromTheTimeManager)
{
    Frame(0.5); // the first real step is the fixed 0.02
    Time::set_timeScale(0.5f);
    Frame(0.25); // then the clock, scaled
    EXPECT_EQ(Time::get_frameCount(), 3);
    EXPECT_FLOAT_EQ(Time::get_unscaledDeltaTime(), 0.25f);
    EXPECT_FLOAT_EQ(Time::get_unscaledTime(), 0.75f);
    EXPECT_FLOAT_EQ(Time::get_deltaTime(), 0.125f);
    EXPECT_FLOAT_EQ(Time::get_time(), 0.145f);
    EXPECT_FLOAT_EQ(Time::get_realtimeSinceStartup(), 0.75f);
    EXPECT_FLOAT_EQ(Time::get_timeScale(), 0.5f);
    EXPECT_GT(Time::get_smoothDeltaTime(), 0.0f);

    time->SetFixedDeltaTime(0.0125f);
    time->SetMaximumDeltaTime(0.25f);
    time->SetMaximumParticleDeltaTime(0.0625f);
    EXPECT_EQ(Time::get_fixedDeltaTime(), 0.0125f);
    EXPECT_EQ(Time::get_maximumDeltaTime(), 0.25f);
    EXPECT_EQ(Time::get_maximumParticleDeltaTime(), 0.0625f);
}

TEST_F(ManagedTimeTest, ANegativeTimeScaleIsRefusedAndTheOldOneKept)
{
    Time::set_timeScale(0.0f);
    Time::set_timeScale(-1.0f);
    EXPECT_EQ(Time::get_timeScale(), 0.0f);
    ASSERT_EQ(s_Errors.size(), 1u);
    EXPECT_EQ(s_Errors[0], "Time.timeScale is out of range. The value cannot be less than 0.0");
}

TEST_F(ManagedTimeTest, RealtimeWaitsFollowRealSecondsAndStartAfreshEachTime)
{
    Frame(1.0);
    // Zero ends at once and stays idle.
    WaitForSecondsRealtime* zero = WaitForSecondsRealtime::Make(0.0f);
    EXPECT_FALSE(vexrt::IEnumerator::MoveNext(zero));
    EXPECT_EQ(zero->m_WaitUntilTime, -1.0f);

    // Counted in real time: a time scale of 0 does not hold it.
    Time::set_timeScale(0.0f);
    WaitForSecondsRealtime* wait = WaitForSecondsRealtime::Make(1.0f);
    EXPECT_EQ(wait->m_WaitUntilTime, -1.0f);
    EXPECT_TRUE(vexrt::IEnumerator::MoveNext(wait)); // starts the wait at 1.0
    EXPECT_EQ(wait->m_WaitUntilTime, 2.0f);
    Frame(0.5);
    EXPECT_TRUE(vexrt::IEnumerator::MoveNext(wait));
    // A new wait time does not move the running deadline.
    wait->set_waitTime(4.0f);
    EXPECT_EQ(wait->m_WaitUntilTime, 2.0f);
    Frame(0.5);
    EXPECT_FALSE(vexrt::IEnumerator::MoveNext(wait)); // at 2.0: over, idle again
    EXPECT_EQ(wait->m_WaitUntilTime, -1.0f);

    // Yielded again, it waits the whole (new) time once more.
    EXPECT_TRUE(vexrt::IEnumerator::MoveNext(wait));
    EXPECT_EQ(wait->m_WaitUntilTime, 6.0f);
    Frame(3.75);
    EXPECT_TRUE(vexrt::IEnumerator::MoveNext(wait));
    Frame(0.25);
    EXPECT_FALSE(vexrt::IEnumerator::MoveNext(wait));
    EXPECT_EQ(wait->get_waitTime(), 4.0f);
    EXPECT_EQ(vexrt::IEnumerator::get_Current(wait), nullptr);
}

} // namespace
