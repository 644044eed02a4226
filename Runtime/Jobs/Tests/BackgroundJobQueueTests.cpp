#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Threads/Thread.h"

namespace
{
struct CallbackLog
{
    std::vector<int> order;
    bool allOnMain = true;
};

struct Tagged
{
    CallbackLog* log;
    int tag;
};

void RecordCallback(void* data)
{
    Tagged& t = *static_cast<Tagged*>(data);
    t.log->order.push_back(t.tag);
    t.log->allOnMain &= CurrentThreadIsMainThread();
}

struct FromJob
{
    BackgroundJobQueue* queue;
    Tagged callback;
};

void QueueCallbackFromJob(void* data)
{
    FromJob& f = *static_cast<FromJob*>(data);
    f.queue->ScheduleMainThreadJob(RecordCallback, &f.callback);
}

class BackgroundQueue : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateBackgroundJobQueue();
        queue = GetBackgroundJobQueue();
    }
    void TearDown() override { DestroyBackgroundJobQueue(); }
    BackgroundJobQueue* queue = nullptr;
};

TEST_F(BackgroundQueue, WorkersAreSixteenLowPriorityNamedThreads)
{
    JobQueue& jobs = queue->GetQueue();
    ASSERT_EQ(jobs.GetWorkerCount(), 16);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(jobs.GetWorkerThread(i).m_Name.c_str(), "Background Job.Worker " + std::to_string(i));
        EXPECT_EQ(jobs.GetWorkerThread(i).GetPriority(), ThreadPriority::Low);
    }
}

TEST_F(BackgroundQueue, CallbackFromABackgroundJobRunsOnTheNextMainThreadStep)
{
    CallbackLog log;
    queue->ExecuteMainThreadJobs(); // nothing queued: returns at once
    EXPECT_TRUE(log.order.empty());

    FromJob job{queue, {&log, 7}};
    JobFence fence = queue->ScheduleJob(QueueCallbackFromJob, &job);
    queue->GetQueue().WaitForJobGroup(fence.group, fence.version);
    EXPECT_TRUE(log.order.empty()) << "callbacks wait for the main thread's step";
    queue->ExecuteMainThreadJobs();
    EXPECT_EQ(log.order, std::vector<int>{7});
    EXPECT_TRUE(log.allOnMain);
    queue->ExecuteMainThreadJobs();
    EXPECT_EQ(log.order.size(), 1u) << "each callback runs once";
}

TEST_F(BackgroundQueue, CallbacksRunInQueueOrderAndReuseTheirNodes)
{
    CallbackLog log;
    std::vector<Tagged> tags;
    for (int i = 0; i < 20; ++i)
        tags.push_back({&log, i});
    for (int round = 0; round < 3; ++round)
    {
        for (Tagged& t : tags)
            queue->ScheduleMainThreadJob(RecordCallback, &t);
        queue->ExecuteMainThreadJobs();
    }
    ASSERT_EQ(log.order.size(), 60u);
    for (size_t i = 0; i < log.order.size(); ++i)
        EXPECT_EQ(log.order[i], int(i % 20));
}

std::atomic<int> gBackgroundRuns{0};
void CountBackgroundRun(void*) { gBackgroundRuns.fetch_add(1); }

TEST_F(BackgroundQueue, DestructionRunsQueuedJobsAndDropsPendingCallbacks)
{
    CallbackLog log;
    Tagged dropped{&log, 1};
    queue->ScheduleMainThreadJob(RecordCallback, &dropped);
    gBackgroundRuns = 0;
    JobFence first = queue->ScheduleJob(CountBackgroundRun, nullptr);
    for (int i = 0; i < 200; ++i)
        queue->ScheduleJob(CountBackgroundRun, nullptr, i % 3 == 0 ? first : JobFence(), i & 1);
    DestroyBackgroundJobQueue();
    EXPECT_EQ(gBackgroundRuns.load(), 201);
    EXPECT_TRUE(log.order.empty());
    CreateBackgroundJobQueue(); // for TearDown
}
} // namespace
