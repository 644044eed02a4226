#include <gtest/gtest.h>
#include <deque>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Tests/ObjectTestSupport.h"
#include "Runtime/Input/TimeManager.h"
#include <optional>

namespace
{
double s_Now = 0;
double FakeClock() { return s_Now; }
std::vector<std::string> s_Calls;

struct Tagged
{
    std::string name;
    int result = 0;
    std::function<void()> action;
};

int RecordCall(Object*, void* userData)
{
    Tagged* t = static_cast<Tagged*>(userData);
    s_Calls.push_back(t->name);
    if (t->action)
        t->action();
    return t->result;
}
int OtherCall(Object*, void*) { return 0; }
void RecordCleanup(void* userData) { s_Calls.push_back("cleanup:" + static_cast<Tagged*>(userData)->name); }
bool SameName(void* userData, void* compareData) { return static_cast<Tagged*>(userData)->name == static_cast<const char*>(compareData); }

class DelayedCallTest : public testing::Test
{
protected:
    std::optional<ScopedSlotInstall<TimeSinceStartupFunction>> m_Clock;
    void SetUp() override
    {
        s_Calls.clear();
        s_Now = 50.0;
        m_Clock.emplace(gTimeSinceStartup, &FakeClock);
        time = CreateObjectFromCode<TimeManager>();
        time->SetMaximumDeltaTime(10.0f); // frames here may be long
        SetGlobalManager(kTimeManagerSlot, time);
        calls = CreateObjectFromCode<DelayedCallManager>();
        SetGlobalManager(kDelayedCallManagerSlot, calls);
        target = CreateObjectFromCode<TestThing>();
        time->Update();
        Frame(0.5); // past the fixed first step; from here time follows the clock
    }
    void TearDown() override
    {
        if (calls)
            DeleteObjectInternal(calls);
        DeleteObjectInternal(time);
        if (Object::IDToPointer(targetID()))
            DeleteObjectInternal(target);
        m_Clock.reset();
    }
    int32_t targetID() const { return targetInstanceID ? targetInstanceID : (targetInstanceID = target->GetInstanceID()); }
    void Frame(double seconds)
    {
        s_Now += seconds;
        time->Update();
    }
    void Queue(Tagged& t, uint32_t mode, float delay, float repeat = 0, DelayedCallCleanupFunction* cleanup = &RecordCleanup)
    {
        calls->CallDelayed(&RecordCall, targetID(), &t, cleanup, mode, delay, repeat);
    }

    Tagged& Make(const char* name, int result = 0)
    {
        records.push_back(Tagged{name, result, nullptr});
        return records.back();
    }

    std::deque<Tagged> records;
    TimeManager* time = nullptr;
    DelayedCallManager* calls = nullptr;
    TestThing* target = nullptr;
    mutable int32_t targetInstanceID = 0;
};

typedef std::vector<std::string> Calls;

TEST_F(DelayedCallTest, RepeatingCallRunsEachPeriodOnlyInItsStage)
{
    Tagged& r = Make("r");
    Queue(r, DelayedCallDynamicFrameRate, 1.0f, 0.5f);
    Frame(0.9);
    calls->Update(DelayedCallDynamicFrameRate);
    EXPECT_TRUE(s_Calls.empty());
    Frame(0.2); // +1.1
    calls->Update(DelayedCallFixedFrameRate);
    EXPECT_TRUE(s_Calls.empty());
    calls->Update(DelayedCallDynamicFrameRate);
    EXPECT_EQ(s_Calls, (Calls{"r"}));
    Frame(0.3); // +1.4
    calls->Update(DelayedCallDynamicFrameRate);
    EXPECT_EQ(s_Calls.size(), 1u);
    Frame(0.2); // +1.6
    calls->Update(DelayedCallDynamicFrameRate);
    EXPECT_EQ(s_Calls, (Calls{"r", "r"}));
    Frame(0.3); // +1.9: a frame spanning no period
    calls->Update(DelayedCallDynamicFrameRate);
    Frame(0.3); // +2.2: past 2.0 only
    calls->Update(DelayedCallDynamicFrameRate);
    EXPECT_EQ(s_Calls.size(), 3u);
    Frame(0.35); // +2.55
    calls->Update(DelayedCallDynamicFrameRate);
    EXPECT_EQ(s_Calls.size(), 4u);
    EXPECT_EQ(calls->GetQueuedCallCount(), 1u);
}

TEST_F(DelayedCallTest, RepeatCopyIsReachedAgainOnlyWhenItSortsAfterTheCursor)
{
    Tagged& r = Make("r");
    Tagged& other = Make("other");
    Queue(r, DelayedCallDynamicFrameRate, 0.1f, 0.1f);
    Queue(other, DelayedCallFixedFrameRate, 0.15f); // left queued by the mask
    Frame(0.33);                                    // periods due at 0.1, 0.2, 0.3
    calls->Update(DelayedCallDynamicFrameRate);
    // 0.1 runs with the cursor on `other`; its copy at 0.2 sorts after it and runs;
    // the copy at 0.3 lands behind the cursor (the end) and waits.
    EXPECT_EQ(s_Calls, (Calls{"r", "r"}));
    calls->Update(DelayedCallDynamicFrameRate);
    EXPECT_EQ(s_Calls, (Calls{"r", "r", "r"}));
}

TEST_F(DelayedCallTest, OrderQueuedDuringRunAndEqualTimes)
{
    Tagged& a = Make("a");
    Tagged& b = Make("b");
    Tagged& late = Make("late");
    a.action = [&] { Queue(late, DelayedCallDynamicFrameRate, 0.0f); };
    Queue(a, DelayedCallDynamicFrameRate, 0.0f);
    Queue(b, DelayedCallDynamicFrameRate, 0.0f);
    calls->Update(DelayedCallDynamicFrameRate);
    EXPECT_EQ(s_Calls, (Calls{"a", "b"}));
    calls->Update(DelayedCallDynamicFrameRate);
    EXPECT_EQ(s_Calls, (Calls{"a", "b", "late"}));
}

TEST_F(DelayedCallTest, WaitOneFrameHoldsUntilNextFrame)
{
    Tagged& w = Make("w");
    Tagged& plain = Make("plain");
    Queue(w, DelayedCallDynamicFrameRate | DelayedCallWaitOneFrame, 0.0f);
    Queue(plain, DelayedCallDynamicFrameRate, 0.0f);
    calls->Update(DelayedCallDynamicFrameRate); // due, but still the frame it was queued in
    EXPECT_EQ(s_Calls, (Calls{"plain"}));
    Frame(0.1);
    calls->Update(DelayedCallDynamicFrameRate);
    EXPECT_EQ(s_Calls, (Calls{"plain", "w"}));
}

TEST_F(DelayedCallTest, CancellingTheNextCallFromACallbackSkipsIt)
{
    Tagged& first = Make("first");
    Tagged& second = Make("second");
    Tagged& third = Make("third");
    first.action = [&] { calls->CancelCallDelayed(targetID(), &RecordCall, &SameName, (void*)"second"); };
    Queue(first, DelayedCallDynamicFrameRate, 0.0f);
    Queue(second, DelayedCallDynamicFrameRate, 0.0f);
    Queue(third, DelayedCallDynamicFrameRate, 0.0f);
    calls->Update(DelayedCallDynamicFrameRate);
    EXPECT_EQ(s_Calls, (Calls{"first", "cleanup:second", "third"}));
}

TEST_F(DelayedCallTest, CleanupRunsForGoneObjectsAndOneShotsAnsweringOne)
{
    Tagged& zero = Make("zero", 0);
    Tagged& one = Make("one", 1);
    Tagged& orphan = Make("orphan");
    Queue(zero, DelayedCallDynamicFrameRate, 0.0f);
    Queue(one, DelayedCallDynamicFrameRate, 0.0f);
    calls->Update(DelayedCallDynamicFrameRate);
    EXPECT_EQ(s_Calls, (Calls{"zero", "one", "cleanup:one"}));

    s_Calls.clear();
    Queue(orphan, DelayedCallDynamicFrameRate, 1.0f);
    targetID();
    DeleteObjectInternal(target);
    calls->Update(DelayedCallDynamicFrameRate);
    EXPECT_TRUE(s_Calls.empty()); // not due yet
    Frame(1.5);
    calls->Update(DelayedCallDynamicFrameRate);
    EXPECT_EQ(s_Calls, (Calls{"cleanup:orphan"}));
    EXPECT_EQ(calls->GetQueuedCallCount(), 0u);
}

TEST_F(DelayedCallTest, QueriesAndCancellation)
{
    Tagged& x = Make("x");
    Tagged& y = Make("y");
    Queue(x, DelayedCallDynamicFrameRate, 5.0f);
    Queue(y, DelayedCallDynamicFrameRate, 5.0f);
    calls->CallDelayed(&OtherCall, targetID(), &y, &RecordCleanup, DelayedCallDynamicFrameRate, 5.0f, 0.0f);
    EXPECT_TRUE(calls->HasDelayedCall(targetID(), &RecordCall, &SameName, (void*)"y"));
    EXPECT_FALSE(calls->HasDelayedCall(targetID(), &RecordCall, &SameName, (void*)"z"));
    EXPECT_FALSE(calls->HasDelayedCall(targetID() + 2, &RecordCall, nullptr, nullptr));
    calls->CancelCallDelayed2(targetID(), &RecordCall, &OtherCall);
    EXPECT_EQ(s_Calls, (Calls{"cleanup:x", "cleanup:y", "cleanup:y"}));
    EXPECT_EQ(calls->GetQueuedCallCount(), 0u);
}

std::vector<int32_t> s_Destroyed;
void FakeDestroy(Object* object, bool)
{
    s_Destroyed.push_back(object->GetInstanceID());
    DeleteObjectInternal(object);
}

TEST_F(DelayedCallTest, ShutdownDestroysScheduledObjectsAndReleasesTheRest)
{
    std::optional<ScopedSlotInstall<DestroyObjectHighLevelFunction>> destroy(std::in_place, gDestroyObjectHighLevel, &FakeDestroy);
    s_Destroyed.clear();
    Tagged& kept = Make("kept");
    Queue(kept, DelayedCallDynamicFrameRate, 10.0f);
    const int32_t id = targetID();
    DestroyObjectDelayed(target, 30.0f);
    DeleteObjectInternal(calls);
    calls = nullptr;
    destroy.reset();
    EXPECT_EQ(s_Destroyed, (std::vector<int32_t>{id}));
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    EXPECT_EQ(s_Calls, (Calls{"cleanup:kept"}));
    EXPECT_EQ(GetGlobalManagerPtr(kDelayedCallManagerSlot), nullptr);
}
}

TEST_F(DelayedCallTest, TheDelayCountsFromTheClockOfTheCallsStages)
{
    // The fixed clock is left behind the frame clock, so a delay measured from one
    // falls due at a different frame than the same delay measured from the other.
    Frame(0.5);
    const double fixedNow = time->GetFixedTime().time;
    const double frameNow = time->GetDynamicTime().time;
    ASSERT_GT(frameNow - fixedNow, 0.3) << fixedNow << " " << frameNow;
    Tagged& fixed = Make("fixed");
    Tagged& frame = Make("frame");
    Tagged& both = Make("both");
    Tagged& none = Make("none");
    const float delay = float(frameNow - fixedNow) - 0.1f;
    Queue(fixed, DelayedCallFixedFrameRate, delay);
    Queue(frame, DelayedCallDynamicFrameRate, delay);
    Queue(both, DelayedCallFixedFrameRate | DelayedCallDynamicFrameRate, delay);
    Queue(none, DelayedCallStartupFrame, delay);
    const uint32_t all = DelayedCallFixedFrameRate | DelayedCallDynamicFrameRate | DelayedCallStartupFrame;
    calls->Update(all); // fixed and both are due: the earlier clock plus the delay is already behind the frame clock
    EXPECT_EQ(s_Calls, (Calls{"fixed", "both"}));
    Frame(delay + 0.05);
    calls->Update(all);
    EXPECT_EQ(s_Calls, (Calls{"fixed", "both", "frame", "none"}));
}
