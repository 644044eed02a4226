#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobAbortHandler.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Tests/ThreadTestHelpers.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/BootConfig.h"

namespace
{
class JobSystem : public ::testing::Test
{
protected:
    void Start(int workers) { InitializeJobSystem(workers); }
    void TearDown() override
    {
        StopJobQueues();
        CleanupJobSystem();
    }
};

// A job that holds a worker until the test lets it go.
struct Gate
{
    Semaphore started;
    Semaphore release;
};

void HoldWorker(void* data)
{
    Gate& gate = *static_cast<Gate*>(data);
    gate.started.Signal();
    gate.release.Wait();
}

struct Counters
{
    std::atomic<int> hits[64] = {};
    std::atomic<int> total{0};
    std::atomic<int> completions{0};
    std::atomic<int> totalAtCompletion{-1};
    std::atomic<int> ranOffMain{0};
};

void CountIndex(void* data, unsigned index)
{
    Counters& c = *static_cast<Counters*>(data);
    c.hits[index].fetch_add(1);
    c.total.fetch_add(1);
    if (!CurrentThreadIsMainThread())
        c.ranOffMain.fetch_add(1);
}

void CountOne(void* data)
{
    CountIndex(data, 0);
}

void RecordCompletion(void* data)
{
    Counters& c = *static_cast<Counters*>(data);
    c.totalAtCompletion = c.total.load();
    c.completions.fetch_add(1);
}

TEST_F(JobSystem, ForEachRunsEveryIndexOnceThenTheCompletion)
{
    Start(3);
    for (uint32_t flags : {0u, 1u, 2u, 3u})
    {
        Counters c;
        JobFence fence;
        ScheduleJobForEach(fence, CountIndex, &c, 37, RecordCompletion, flags);
        ASSERT_TRUE(fence.HasGroup());
        SyncJobFence(fence);
        EXPECT_FALSE(fence.HasGroup()) << "sync clears the fence";
        for (int i = 0; i < 37; ++i)
            ASSERT_EQ(c.hits[i].load(), 1) << "index " << i << " flags " << flags;
        EXPECT_EQ(c.completions.load(), 1);
        EXPECT_EQ(c.totalAtCompletion.load(), 37);
    }

    Counters none;
    JobFence empty;
    ScheduleJobForEach(empty, CountIndex, &none, 0, RecordCompletion);
    EXPECT_FALSE(empty.HasGroup());
    EXPECT_TRUE(IsJobFenceDone(empty));
    SyncJobFence(empty);
    EXPECT_EQ(none.completions.load(), 0);
}

TEST_F(JobSystem, FenceStaysDoneAfterItsGroupIsReused)
{
    Start(2);
    Gate gate;
    JobFence holders[2];
    for (JobFence& h : holders)
        ScheduleJob(h, HoldWorker, &gate);
    gate.started.Wait();
    gate.started.Wait(); // both workers busy: only the main thread runs what follows

    Counters c;
    JobFence first;
    ScheduleJob(first, CountOne, &c, kJobScheduleKickNow);
    const JobFence stale = first;
    SyncJobFence(first);
    SyncJobFence(first); // cleared: returns at once
    EXPECT_EQ(c.total.load(), 1);
    EXPECT_TRUE(IsJobFenceDone(stale));

    JobFence next;
    ScheduleJob(next, CountOne, &c, kJobScheduleKickNow);
    ASSERT_EQ(next.group, stale.group) << "the pool hands the finished group out again";
    EXPECT_NE(next.version, stale.version);
    EXPECT_TRUE(IsJobFenceDone(stale));
    EXPECT_FALSE(IsJobFenceDone(next));
    SyncJobFence(next);
    EXPECT_EQ(c.total.load(), 2);

    gate.release.Signal(2);
    for (JobFence& h : holders)
        SyncJobFence(h);
}

struct Order
{
    std::atomic<int> next{0};
    int at[3] = {-1, -1, -1};
    bool onMain[3] = {};
};
template <int N>
void Mark(void* data)
{
    Order& o = *static_cast<Order*>(data);
    o.at[N] = o.next.fetch_add(1);
    o.onMain[N] = CurrentThreadIsMainThread();
}

TEST_F(JobSystem, DependentJobsRunInDependencyOrder)
{
    Start(3);
    for (uint32_t flags : {0u, 1u})
    {
        Order o;
        JobFence a, b, c;
        ScheduleJob(a, Mark<0>, &o, flags);
        ScheduleJobDepends(b, Mark<1>, &o, a, flags);
        ScheduleJobDepends(c, Mark<2>, &o, b, flags);
        SyncJobFence(c);
        EXPECT_TRUE(IsJobFenceDone(a));
        EXPECT_TRUE(IsJobFenceDone(b));
        EXPECT_EQ(o.at[0], 0);
        EXPECT_EQ(o.at[1], 1);
        EXPECT_EQ(o.at[2], 2);
    }
}

TEST_F(JobSystem, UntakenDependencyIsKickedByTheDependentScheduleOrTheWaiter)
{
    Start(1);
    for (bool waitOnly : {false, true})
    {
        Gate gate;
        JobFence blocker;
        ScheduleJob(blocker, HoldWorker, &gate);
        gate.started.Wait(); // the only worker is busy from here on

        Order o;
        JobFence a, b;
        ScheduleJob(a, Mark<0>, &o); // queued, no worker free to take it
        if (waitOnly)
            SyncJobFence(a);
        else
        {
            ScheduleJobDepends(b, Mark<1>, &o, a, kJobScheduleKickNow);
            SyncJobFence(b);
            EXPECT_EQ(o.at[1], 1);
            EXPECT_TRUE(o.onMain[1]);
        }
        EXPECT_EQ(o.at[0], 0);
        EXPECT_TRUE(o.onMain[0]) << "the main thread ran the dependency itself";
        gate.release.Signal();
        SyncJobFence(blocker);
    }
}

TEST_F(JobSystem, WaitingMainThreadRunsReadyJobsItself)
{
    Start(1);
    Gate gate;
    JobFence blocker;
    ScheduleJob(blocker, HoldWorker, &gate);
    gate.started.Wait();

    Counters c;
    JobFence fence;
    ScheduleJobForEach(fence, CountIndex, &c, 4, nullptr, kJobScheduleKickNow);
    SyncJobFence(fence);
    EXPECT_EQ(c.total.load(), 4);
    EXPECT_EQ(c.ranOffMain.load(), 0);
    gate.release.Signal();
    SyncJobFence(blocker);
}

TEST_F(JobSystem, MainThreadWaitsThatOutlastThePollHalveTheNextPollDownToAFloor)
{
    Start(1);
    JobQueue& queue = *GetJobQueue();
    EXPECT_EQ(queue.GetMainWaitPollMicros(), 200);
    std::vector<int64_t> polls;
    for (int round = 0; round < 6; ++round)
    {
        Gate gate;
        JobFence held;
        ScheduleJob(held, HoldWorker, &gate);
        gate.started.Wait();
        // Let the job go once the wait has given up polling and blocked, and not before the
        // full poll's time has passed since the wait began, so every round's wait outlasts
        // both. The clock starts after the releaser does: starting a thread can take longer
        // than a poll.
        const int64_t blocks = queue.GetMainWaitBlockCount();
        std::atomic<bool> waiting{false};
        std::chrono::steady_clock::time_point started;
        bool blocked = false;
        std::thread releaser([&] {
            blocked = WaitUntil([&] { return waiting.load() && queue.GetMainWaitBlockCount() != blocks; });
            while (std::chrono::steady_clock::now() - started < std::chrono::microseconds(250))
                Thread::Yield();
            gate.release.Signal();
        });
        started = std::chrono::steady_clock::now();
        waiting.store(true);
        SyncJobFence(held);
        releaser.join();
        EXPECT_TRUE(blocked) << "the main thread's wait never blocked";
        polls.push_back(queue.GetMainWaitPollMicros());
    }
    EXPECT_EQ(polls, (std::vector<int64_t>{100, 50, 25, 12, 6, 5}));
}

TEST_F(JobSystem, SchedulingIntoAFenceStillHeldFinishesItsGroupFirst)
{
    Start(1);
    Gate gate;
    JobFence blocker;
    ScheduleJob(blocker, HoldWorker, &gate);
    gate.started.Wait(); // the only worker is busy: nobody but the caller runs the first job

    Counters c;
    BatchedJobScheduler batch;
    const JobBatchDesc one[1] = {{CountOne, &c}};
    const std::pair<const char*, void (*)(JobFence&, Counters&, BatchedJobScheduler&)> entries[] = {
        {"ScheduleJob", [](JobFence& f, Counters& k, BatchedJobScheduler&) { ScheduleJob(f, CountOne, &k); }},
        {"ScheduleJobForEach", [](JobFence& f, Counters& k, BatchedJobScheduler&) { ScheduleJobForEach(f, CountIndex, &k, 2); }},
        {"ScheduleJobBatch", [](JobFence& f, Counters& k, BatchedJobScheduler&) {
             const JobBatchDesc jobs[1] = {{CountOne, &k}};
             ScheduleJobBatch(f, jobs, 1);
         }},
        {"batched ScheduleJobDepends", [](JobFence& f, Counters& k, BatchedJobScheduler& b) { b.ScheduleJobDepends(f, CountOne, &k, JobFence()); }},
    };
    for (const auto& [name, schedule] : entries)
    {
        c.total = 0;
        JobFence fence;
        ScheduleJobBatch(fence, one, 1);
        const JobFence first = fence;
        schedule(fence, c, batch);
        EXPECT_TRUE(IsJobFenceDone(first)) << name;
        EXPECT_EQ(c.total.load(), 1) << name << ": only the old group has run";
        EXPECT_NE(fence, first) << name;
        batch.KickJobs();
        SyncJobFence(fence);
    }
    gate.release.Signal();
    SyncJobFence(blocker);
}

TEST_F(JobSystem, FlagsWithoutDependencyFenceNeedNothingToRun)
{
    Start(2);
    for (uint32_t flags : {0u, 2u, 3u})
    {
        Counters c;
        JobFence fence;
        ScheduleJobDepends(fence, CountOne, &c, JobFence(), flags);
        SyncJobFence(fence);
        EXPECT_EQ(c.total.load(), 1) << "flags " << flags;
    }
    // The placeholder fence counts as done wherever it is passed.
    EXPECT_TRUE(IsJobFenceDone(GetJobQueue()->GetNoDependencyFence()));
    WaitJobFence(GetJobQueue()->GetNoDependencyFence());
}

TEST_F(JobSystem, CombinedFenceIsDoneOnlyWhenAllAre)
{
    Start(3);
    JobFence one;
    Counters c;
    ScheduleJob(one, CountOne, &c);
    JobFence combined;
    CombineJobFences(combined, nullptr, &one, 1);
    EXPECT_EQ(combined, one);
    JobFence same[2] = {one, one};
    CombineJobFences(combined, nullptr, same, 2);
    EXPECT_EQ(combined, one);
    CombineJobFences(combined, nullptr, nullptr, 0);
    EXPECT_FALSE(combined.HasGroup());
    SyncJobFence(one);

    Gate gates[3];
    JobFence fences[3];
    for (int i = 0; i < 3; ++i)
        ScheduleJob(fences[i], HoldWorker, &gates[i]);
    for (Gate& g : gates)
        g.started.Wait(); // all three run on the three workers
    CombineJobFences(combined, GetGlobalBatchedJobScheduler(), fences, 3);
    EXPECT_NE(combined.group, fences[0].group);
    gates[0].release.Signal();
    gates[2].release.Signal();
    SyncJobFence(fences[0]);
    SyncJobFence(fences[2]);
    EXPECT_FALSE(IsJobFenceDone(combined));
    gates[1].release.Signal();
    SyncJobFence(combined);
    EXPECT_TRUE(IsJobFenceDone(fences[1]));
}

TEST_F(JobSystem, BatchHoldsGroupsUntilKicked)
{
    Start(2);
    Counters c;
    JobFence fences[3];
    {
        BatchedJobScheduler batch;
        batch.ScheduleJobDepends(fences[0], CountOne, &c, JobFence());
        batch.ScheduleJobForEachDepends(fences[1], CountIndex, &c, 5, RecordCompletion, fences[0]);
        batch.ScheduleJobDepends(fences[2], CountOne, &c, fences[1]);
        EXPECT_EQ(batch.GetBatchJobCount(), 7);
        for (JobFence& f : fences)
            EXPECT_FALSE(IsJobFenceDone(f));
        EXPECT_EQ(c.total.load(), 0) << "nothing runs before the batch is kicked";
        batch.KickJobs();
        EXPECT_EQ(batch.GetBatchJobCount(), 0);
        SyncJobFence(fences[2]);
        EXPECT_EQ(c.total.load(), 7);
        EXPECT_EQ(c.totalAtCompletion.load(), 6);

        // Limit of 2 jobs: the second schedule kicks the batch.
        BatchedJobScheduler limited(0, 2);
        limited.ScheduleJobDepends(fences[0], CountOne, &c, JobFence());
        EXPECT_EQ(limited.GetBatchJobCount(), 1);
        limited.ScheduleJobDepends(fences[1], CountOne, &c, JobFence());
        EXPECT_EQ(limited.GetBatchJobCount(), 0);
        SyncJobFence(fences[0]);
        SyncJobFence(fences[1]);
        EXPECT_EQ(c.total.load(), 9);

        // Waiting on a batched group before the kick runs it.
        batch.ScheduleJobDepends(fences[0], CountOne, &c, JobFence());
        SyncJobFence(fences[0]);
        EXPECT_EQ(c.total.load(), 10);
        batch.ScheduleJobDepends(fences[1], CountOne, &c, JobFence());
    } // the destructor kicks what is left
    SyncJobFence(fences[1]);
    EXPECT_EQ(c.total.load(), 11);
}

// Nested scheduling from jobs, dependencies and combines under load.
// The order jobs ran in, and whether on the main thread.
struct RunLog
{
    std::atomic<int> next{0};
    int order[4] = {-1, -1, -1, -1};
    bool onMain[4] = {};
};
struct LoggedJob
{
    RunLog* log;
    int id;
};
void LogRun(void* data)
{
    LoggedJob& job = *static_cast<LoggedJob*>(data);
    const int i = job.log->next.fetch_add(1);
    job.log->order[i] = job.id;
    job.log->onMain[i] = CurrentThreadIsMainThread();
}

TEST_F(JobSystem, AGroupWithAnAffinityIsOfferedFirstToTheThreadThatRanItsRunLast)
{
    Start(2);
    RunLog log;
    // A job run by a worker leaves that worker's slot in its affinity.
    JobAffinity onWorker;
    LoggedJob first{&log, 0};
    JobFence fence;
    {
        BatchedJobScheduler batch;
        batch.ScheduleJobDepends(fence, LogRun, &first, JobFence(), &onWorker);
    }
    ASSERT_TRUE(WaitUntil([&] { return IsJobFenceDone(fence); }));
    ClearJobFence(fence);
    ASSERT_FALSE(log.onMain[0]);
    const int worker = onWorker.lastThread.load();
    EXPECT_GE(worker, 0);

    Gate gates[2];
    JobFence blockers[2];
    for (int i = 0; i < 2; ++i)
    {
        ScheduleJob(blockers[i], HoldWorker, &gates[i]);
        gates[i].started.Wait();
    }
    // Both workers are held: the main thread runs what it is handed.
    JobAffinity onMain;
    LoggedJob second{&log, 1};
    {
        BatchedJobScheduler batch;
        batch.ScheduleJobDepends(fence, LogRun, &second, JobFence(), &onMain);
    }
    ASSERT_TRUE(ExecuteOneJobQueueJob());
    ClearJobFence(fence);
    const int main = onMain.lastThread.load();
    EXPECT_GE(main, 0);
    EXPECT_NE(main, worker);

    // Its own group first, then the shared queue, then one offered to a busy worker.
    LoggedJob plain{&log, 2}, workers{&log, 3}, mine{&log, 4};
    JobFence fences[3];
    {
        BatchedJobScheduler batch;
        batch.ScheduleJobDepends(fences[0], LogRun, &plain, JobFence());
        batch.ScheduleJobDepends(fences[1], LogRun, &workers, JobFence(), &onWorker);
        batch.ScheduleJobDepends(fences[2], LogRun, &mine, JobFence(), &onMain);
    }
    log.next = 0;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(ExecuteOneJobQueueJob());
    EXPECT_EQ(log.order[0], 4);
    EXPECT_EQ(log.order[1], 2);
    EXPECT_EQ(log.order[2], 3);
    EXPECT_TRUE(log.onMain[0] && log.onMain[1] && log.onMain[2]);
    EXPECT_EQ(onWorker.lastThread.load(), main) << "the run moves to the thread that took it";
    EXPECT_FALSE(ExecuteOneJobQueueJob());
    for (JobFence& f : fences)
        EXPECT_TRUE(IsJobFenceDone(f));

    for (int i = 0; i < 2; ++i)
    {
        gates[i].release.Signal();
        SyncJobFence(blockers[i]);
    }
}

// A worker's job that finishes only once another group has run: the waiter has to run that one.
struct WaitsForOther
{
    Semaphore started;
    std::atomic<bool> otherRan{false};
    std::atomic<bool> otherOnMain{false};
    bool sawOther = false;
};
void SpinUntilOtherRan(void* data)
{
    WaitsForOther& w = *static_cast<WaitsForOther*>(data);
    w.started.Signal();
    w.sawOther = WaitUntil([&] { return w.otherRan.load(); });
}
void MarkOtherRan(void* data)
{
    WaitsForOther& w = *static_cast<WaitsForOther*>(data);
    w.otherOnMain = CurrentThreadIsMainThread();
    w.otherRan = true;
}

// Each link of a chain schedules the next and waits for it inside its own job.
struct Chain
{
    int links = 0;
    std::atomic<int> ran{0};
    std::thread::id worker;
    std::atomic<bool> oneThread{true};
    Semaphore done;
};
struct Link
{
    Chain* chain;
    int index;
};
void RunLink(void* data)
{
    const Link& link = *static_cast<Link*>(data);
    Chain& chain = *link.chain;
    if (link.index == 0)
        chain.worker = std::this_thread::get_id();
    else if (std::this_thread::get_id() != chain.worker)
        chain.oneThread = false;
    chain.ran.fetch_add(1);
    if (link.index + 1 < chain.links)
    {
        Link next{&chain, link.index + 1};
        JobFence fence;
        ScheduleJob(fence, RunLink, &next);
        SyncJobFence(fence);
    }
    if (link.index == 0)
        chain.done.Signal();
}

// A job waiting inside itself on a group that nobody else can take (one worker, and the main
// thread waits on no fence) takes that queued group and runs it itself: the wait ends, and a
// chain of such waits nests one job deep per link on the one thread.
TEST_F(JobSystem, AJobWaitingInsideItselfRunsTheQueuedGroupItWaitsFor)
{
    Start(1);
    Chain chain;
    chain.links = 64;
    Link first{&chain, 0};
    JobFence fence;
    ScheduleJob(fence, RunLink, &first);
    chain.done.Wait();
    EXPECT_EQ(chain.ran.load(), 64);
    EXPECT_TRUE(chain.oneThread);
    EXPECT_NE(chain.worker, std::this_thread::get_id());
    SyncJobFence(fence);
}

TEST_F(JobSystem, AWaiterWithNoReadyJobRunsGroupsStillQueued)
{
    Start(1);
    WaitsForOther w;
    JobFence running, queued;
    ScheduleJob(running, SpinUntilOtherRan, &w);
    w.started.Wait();
    // The only worker is busy: the second group stays in the queue of groups.
    ScheduleJob(queued, MarkOtherRan, &w);
    SyncJobFence(running);
    EXPECT_TRUE(w.sawOther);
    EXPECT_TRUE(w.otherOnMain);
    EXPECT_TRUE(IsJobFenceDone(queued));
    SyncJobFence(queued);
}

TEST_F(JobSystem, AQueuedGroupWhoseDependencyIsDoneRunsOnTheThreadThatKicksIt)
{
    Start(1);
    WaitsForOther w;
    JobFence done;
    ScheduleJob(done, MarkOtherRan, &w);
    SyncJobFence(done);
    Gate gate;
    JobFence blocker;
    ScheduleJob(blocker, HoldWorker, &gate);
    gate.started.Wait();
    // Depends on a group that is done; the only worker is held.
    w.otherRan = false;
    JobFence dependency, dependent;
    ScheduleJob(dependency, MarkOtherRan, &w);
    WaitJobFence(dependency);
    ASSERT_TRUE(w.otherRan);
    w.otherRan = false;
    {
        BatchedJobScheduler batch;
        batch.ScheduleJobDepends(dependent, MarkOtherRan, &w, dependency);
    }
    // One kick runs it here and then: nothing is left on the ready stack for the held worker.
    ASSERT_TRUE(ExecuteOneJobQueueJob());
    EXPECT_TRUE(w.otherRan);
    EXPECT_TRUE(IsJobFenceDone(dependent));
    EXPECT_FALSE(ExecuteOneJobQueueJob());
    gate.release.Signal();
    SyncJobFence(blocker);
}

struct Nest
{
    Counters counters;
    std::atomic<int> nestedOk{0};
};

void ScheduleInner(void* data, unsigned)
{
    Nest& n = *static_cast<Nest*>(data);
    JobFence inner;
    ScheduleJobForEach(inner, CountIndex, &n.counters, 3, nullptr, 0);
    SyncJobFence(inner);
    n.nestedOk.fetch_add(1);
}

TEST_F(JobSystem, StressNestedAndCombinedGroups)
{
    Start(4);
    Nest n;
    for (int round = 0; round < 300; ++round)
    {
        JobFence fences[3];
        ScheduleJobForEach(fences[0], ScheduleInner, &n, 4, nullptr, round & 1);
        ScheduleJobForEach(fences[1], CountIndex, &n.counters, 16, nullptr, 0);
        ScheduleJobDepends(fences[2], CountOne, &n.counters, fences[1], 1);
        SyncJobFences(fences, 3);
    }
    EXPECT_EQ(n.nestedOk.load(), 300 * 4);
    EXPECT_EQ(n.counters.total.load(), 300 * (4 * 3 + 16 + 1));
}

TEST(JobQueue, WorkersAreNamedFromGroupWorkerAndIndex)
{
    JobQueue* queue = CreateJobQueue("Job", "Worker", 3);
    ASSERT_EQ(queue->GetWorkerCount(), 3);
    for (int i = 0; i < 3; ++i)
    {
        std::string expected = "Job.Worker " + std::to_string(i);
        EXPECT_STREQ(queue->GetWorkerThread(i).m_Name.c_str(), expected.c_str());
    }
    delete queue;

    for (auto [asked, expected] : {std::pair{0, 1}, std::pair{1000, 128}, std::pair{-7, 1}})
    {
        JobQueue* q = CreateJobQueue("Job", "Worker", asked);
        EXPECT_EQ(q->GetWorkerCount(), expected) << asked;
        delete q;
    }

    // -1: one worker per processor but one, and never none.
    static int processors;
    {
        ScopedSlotInstall<ProcessorCountFunc> provider(gProcessorCountProvider, [] { return processors; });
        for (auto [count, expected] : {std::pair{5, 4}, std::pair{1, 1}})
        {
            processors = count;
            JobQueue* q = CreateJobQueue("Job", "Worker", -1);
            EXPECT_EQ(q->GetWorkerCount(), expected) << count << " processors";
            delete q;
        }
    }
    CleanupJobSystem();
}

TEST(JobQueue, DefaultWorkerCountFollowsTheAllowedProcessors)
{
    cpu_set_t original;
    ASSERT_EQ(sched_getaffinity(0, sizeof(original), &original), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &original))
            allowed.push_back(cpu);

    for (size_t narrowed : {size_t(1), std::min<size_t>(3, allowed.size())})
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (size_t i = 0; i < narrowed; ++i)
            CPU_SET(allowed[i], &set);
        ASSERT_EQ(sched_setaffinity(0, sizeof(set), &set), 0);
        JobQueue* q = CreateJobQueue("Job", "Worker", -1);
        EXPECT_EQ(q->GetWorkerCount(), std::max(1, int(narrowed) - 1)) << narrowed << " allowed processors";
        delete q;
        ASSERT_EQ(sched_setaffinity(0, sizeof(original), &original), 0);
    }
    CleanupJobSystem();
}

std::atomic<int> gShutdownRuns{0};
void CountShutdownRun(void*) { gShutdownRuns.fetch_add(1); }

struct QuitWatch
{
    JobQueue* queue;
    Semaphore started;
    bool sawQuit = false; // read once the shut-down has joined the worker
};
void HoldUntilQuit(void* data)
{
    QuitWatch& w = *static_cast<QuitWatch*>(data);
    w.started.Signal();
    w.sawQuit = WaitUntil([&w] { return w.queue->GetWorkerThread(0).IsQuitSignaled(); });
}

TEST(JobQueue, ShutdownWhenIdleRunsEverythingQueuedAndQuitNowDoesNot)
{
    {
        JobQueue queue(1, 0x10000, -1, "Test", "Worker");
        Gate gate;
        queue.ScheduleJob(HoldWorker, &gate, JobFence(), 0);
        gate.started.Wait();
        gShutdownRuns = 0;
        for (int i = 0; i < 10; ++i)
            queue.ScheduleJob(CountShutdownRun, nullptr, JobFence(), i & 1);
        gate.release.Signal();
        queue.Shutdown(JobQueue::kQuitWhenIdle);
        EXPECT_EQ(gShutdownRuns.load(), 10);
    }
    {
        JobQueue queue(1, 0x10000, -1, "Test", "Worker");
        QuitWatch watch{&queue, {}};
        queue.ScheduleJob(HoldUntilQuit, &watch, JobFence(), 0);
        watch.started.Wait();
        gShutdownRuns = 0;
        for (int i = 0; i < 10; ++i)
            queue.ScheduleJob(CountShutdownRun, nullptr, JobFence(), i & 1);
        queue.Shutdown(JobQueue::kQuitNow); // the join raises the quit flag the holder watches
        EXPECT_TRUE(watch.sawQuit);
        EXPECT_EQ(gShutdownRuns.load(), 0);
    }
    CleanupJobSystem();
}

class JobSystemShutdown : public LogCaptureTest
{
};

uint32_t ThreadLabelAllocationCount() { return GetMemoryManager().GetAllocator(kMemThread)->GetAllocationCount(); }

void ExpectOneRefusal(std::vector<CapturedWrite>& writes, const char* what)
{
    ASSERT_EQ(writes.size(), 1u) << what;
    EXPECT_EQ(writes[0].type, LogType_Error) << what;
    EXPECT_NE(writes[0].text.find("A job cannot be scheduled after its job queue has been shut down."), std::string::npos) << writes[0].text;
    writes.clear();
}

TEST_F(JobSystemShutdown, StoppedQueueRefusesWorkReturnsFromSyncsAndCleanupFreesWhatWasLeft)
{
    CleanupJobSystem(); // what earlier tests left in the pools does not count
    const uint32_t allocationsBefore = ThreadLabelAllocationCount();
    InitializeJobSystem(1);
    QuitWatch watch{GetJobQueue(), {}};
    JobFence holder;
    ScheduleJob(holder, HoldUntilQuit, &watch);
    watch.started.Wait(); // the only worker stays busy until the shut-down joins it

    // Work left in every place a shut-down can strand it.
    Counters c;
    JobFence queued, ready, parked, batched, combined;
    ScheduleJobForEach(queued, CountIndex, &c, 4, RecordCompletion);
    ScheduleJobForEach(ready, CountIndex, &c, 4, nullptr, kJobScheduleKickNow);
    ScheduleJobDepends(parked, CountOne, &c, queued, kJobScheduleKickNow);
    GetGlobalBatchedJobScheduler()->ScheduleJobForEachDepends(batched, CountIndex, &c, 3, nullptr, JobFence());
    JobFence parts[2] = {ready, parked};
    CombineJobFences(combined, nullptr, parts, 2);
    StopJobQueues();
    EXPECT_TRUE(watch.sawQuit);
    EXPECT_TRUE(writes.empty());
    EXPECT_TRUE(GetJobQueue()->IsStopped());

    for (JobFence* f : {&queued, &ready, &parked, &batched, &combined, &holder})
    {
        SyncJobFence(*f);
        EXPECT_FALSE(f->HasGroup());
    }
    EXPECT_FALSE(ExecuteOneJobQueueJob());
    EXPECT_EQ(c.total.load(), 0) << "quit now leaves queued jobs unrun";

    JobFence late;
    ScheduleJob(late, CountOne, &c);
    ExpectOneRefusal(writes, "ScheduleJob");
    ScheduleJobForEach(late, CountIndex, &c, 5);
    ExpectOneRefusal(writes, "ScheduleJobForEach");
    const JobBatchDesc pair[2] = {{CountOne, &c}, {CountOne, &c}};
    ScheduleJobBatch(late, pair, 2);
    ExpectOneRefusal(writes, "ScheduleJobBatch");
    GetGlobalBatchedJobScheduler()->ScheduleJobDepends(late, CountOne, &c, JobFence());
    ExpectOneRefusal(writes, "batched ScheduleJobDepends");
    EXPECT_FALSE(late.HasGroup());
    EXPECT_EQ(c.total.load(), 0);

    CleanupJobSystem();
    EXPECT_EQ(ThreadLabelAllocationCount(), allocationsBefore) << "stranded groups and job nodes are freed";
    ScheduleJob(late, CountOne, &c);
    ExpectOneRefusal(writes, "ScheduleJob without a job system");
    EXPECT_FALSE(late.HasGroup());
}

TEST(JobQueue, AFenceKeptAcrossCleanupNamesNothing)
{
    CleanupJobSystem();
    InitializeJobSystem(1);
    JobFence finished, unrun;
    ScheduleJob(finished, CountShutdownRun, nullptr);
    WaitJobFence(finished); // kept, not cleared: its group goes back to the pool
    QuitWatch watch{GetJobQueue(), {}};
    JobFence holder;
    ScheduleJob(holder, HoldUntilQuit, &watch);
    watch.started.Wait();
    ScheduleJob(unrun, CountShutdownRun, nullptr); // stranded by the shut-down
    StopJobQueues();
    EXPECT_TRUE(watch.sawQuit);
    CleanupJobSystem(); // frees every group the fences name

    for (const JobFence* stale : {&finished, &unrun})
        EXPECT_TRUE(IsJobFenceDone(*stale));
    // A new job system reuses the memory; the old fences still name nothing in it.
    InitializeJobSystem(1);
    for (const JobFence* stale : {&finished, &unrun})
    {
        EXPECT_TRUE(IsJobFenceDone(*stale));
        WaitJobFence(*stale);
        gShutdownRuns = 0;
        JobFence after;
        ScheduleJobDepends(after, CountShutdownRun, nullptr, *stale);
        SyncJobFence(after);
        EXPECT_EQ(gShutdownRuns.load(), 1) << "a stale dependency holds nothing back";
    }
    StopJobQueues();
    CleanupJobSystem();
}

TEST_F(JobSystemShutdown, CompiledJobAbortLogsTheExceptionAndReturnsWithoutARecoveryPoint)
{
    JobCompilerAbort("IndexOutOfRangeException", "Index was outside the bounds of the array.");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].type, LogType_Exception);
    EXPECT_EQ(writes[0].text.rfind("IndexOutOfRangeException: Index was outside the bounds of the array.\n"
                                   "This Exception was thrown from a job compiled with Tarvo, which has limited exception support. "
                                   "Turn off tarvo (Jobs -> Enable Tarvo Compiler) to inspect full exceptions & stacktraces.",
                                   0),
              0u)
        << writes[0].text;
}

void CountIndexRun(void*, unsigned) { gShutdownRuns.fetch_add(1); }

// A group of `jobs` jobs handed to the workers, run to its end.
void RunJobs(JobQueue& queue, int jobs)
{
    JobFence fence = queue.ScheduleJobForEach(CountIndexRun, nullptr, uint32_t(jobs), nullptr, JobFence(), 0);
    queue.WaitForJobGroup(fence.group, fence.version);
}

void StartAllWorkers(JobQueue& queue) { RunJobs(queue, queue.GetWorkerCount()); }

TEST(JobQueue, WorkersStartAsJobsAskForThemOrWithTheFirstHoldAndAQueueThatNeverGotOneShutsDown)
{
    GetBootConfig().SetValue("max-num-loops-no-job-before-going-idle", "0");
    {
        JobQueue queue(3, 0x10000, -1, "Lazy", "Worker");
        auto running = [&] {
            int n = 0;
            for (int i = 0; i < 3; ++i)
                n += queue.GetWorkerThread(i).IsRunning();
            return n;
        };
        EXPECT_TRUE(ThreadStatesNamed("Lazy.Worker").empty());
        EXPECT_EQ(running(), 0);
        // With every worker asleep: one job at a time needs one worker; a group of two, two;
        // more than the workers, all.
        const std::pair<int, size_t> steps[] = {{1, 1}, {1, 1}, {2, 2}, {1, 2}, {8, 3}};
        for (const auto& step : steps)
        {
            // Plain names: clang 14 lets no lambda capture a structured binding.
            const int jobs = step.first;
            const size_t workers = step.second;
            ASSERT_TRUE(WaitUntil([&] { return queue.GetActiveWorkerCount() == 0; }));
            RunJobs(queue, jobs);
            EXPECT_EQ(size_t(running()), workers) << jobs << " jobs";
            EXPECT_TRUE(WaitUntil([&] { return ThreadStatesNamed("Lazy.Worker").size() == workers; })) << jobs << " jobs";
        }
    }
    // Held workers block at once under the zero idle limit.
    GetBootConfig().SetValue("max-num-loops-no-job-before-going-idle", nullptr);
    {
        JobQueue queue(2, 0x10000, -1, "LazyHold", "Worker");
        queue.HoldWorkersAwake();
        EXPECT_TRUE(WaitUntil([&] { return queue.GetActiveWorkerCount() == 2; })) << queue.GetActiveWorkerCount();
        queue.ReleaseWorkers();
    }
    {
        // Never given a job: shut down (and destroyed) without a thread to join.
        JobQueue queue(2, 0x10000, -1, "Unused", "Worker");
        queue.Shutdown(JobQueue::kQuitWhenIdle);
        EXPECT_TRUE(queue.IsStopped());
        EXPECT_TRUE(ThreadStatesNamed("Unused.Worker").empty());
    }
    CleanupJobSystem();
}

TEST(JobQueue, WorkerWithIdleLimitZeroBlocksWhenOutOfWork)
{
    GetBootConfig().SetValue("max-num-loops-no-job-before-going-idle", "0");
    {
        JobQueue queue(2, 0x10000, -1, "Test", "Worker");
        StartAllWorkers(queue);
        // Bounded: both workers must reach the semaphore without any new work, and
        // their brief spin on it ends in the kernel. Checked at one moment: a worker
        // may still wake once for the token of the job the waiter ran itself.
        auto idle = [&] {
            return queue.GetActiveWorkerCount() == 0 && ThreadStatesNamed("Test.Worker") == std::vector<char>{'S', 'S'};
        };
        EXPECT_TRUE(WaitUntil(idle));
    }
    GetBootConfig().SetValue("max-num-loops-no-job-before-going-idle", nullptr);
    CleanupJobSystem();
}

// Each job holds its worker until the test lets them all go.
struct HeldJobs
{
    std::atomic<int> started{0};
    Semaphore release;
};
void HoldUntilReleased(void* data, unsigned)
{
    HeldJobs& held = *static_cast<HeldJobs*>(data);
    held.started.fetch_add(1);
    held.release.Wait();
}

// Holds the first worker let go from its sleep, as a slow wake-up would, until the test lets it on.
struct HeldWake
{
    std::atomic<bool> holding{false};
    std::atomic<bool> held{false};
    Semaphore go;
};
HeldWake* gHeldWake = nullptr;
void HoldFirstWake(JobQueue&)
{
    if (!gHeldWake->holding.exchange(false))
        return;
    gHeldWake->held.store(true);
    gHeldWake->go.Wait();
}

TEST(JobQueue, AWorkerStillWakingIsNotTakenForAFreeOneSoEachOfAsManyHeldJobsAsWorkersGetsOne)
{
    GetBootConfig().SetValue("max-num-loops-no-job-before-going-idle", "0");
    HeldWake wake;
    gHeldWake = &wake;
    HeldJobs jobs;
    ScopedTestHook<void(JobQueue&)> hook{gJobWorkerWokeHook, &HoldFirstWake};
    {
        JobQueue queue(3, 0x10000, -1, "Waking", "Worker");
        RunJobs(queue, 1);
        ASSERT_TRUE(WaitUntil([&] { return queue.GetActiveWorkerCount() == 0; })); // the one worker sleeps
        wake.holding.store(true);
        JobFence fences[3];
        for (JobFence& fence : fences)
            fence = queue.ScheduleJobForEach(HoldUntilReleased, &jobs, 1, nullptr, JobFence(), 0);
        EXPECT_TRUE(WaitUntil([&] { return wake.held.load(); }));
        // The first job's worker is still waking: the other two each need a worker of their own.
        EXPECT_TRUE(WaitUntil([&] { return jobs.started.load() == 2; })) << jobs.started.load();
        wake.go.Signal();
        EXPECT_TRUE(WaitUntil([&] { return jobs.started.load() == 3; })) << jobs.started.load();
        // Whatever started, let it all finish (the main thread runs what no worker took).
        jobs.release.Signal(3);
        for (JobFence& fence : fences)
            queue.WaitForJobGroup(fence.group, fence.version);
    }
    gHeldWake = nullptr;
    GetBootConfig().SetValue("max-num-loops-no-job-before-going-idle", nullptr);
}

TEST(JobQueue, JobsMadeReadyWakeAWorkerForEachUpToTheWorkerCount)
{
    GetBootConfig().SetValue("max-num-loops-no-job-before-going-idle", "0");
    {
        JobQueue queue(4, 0x10000, -1, "Wake", "Worker");
        auto asleep = [&] { return queue.GetActiveWorkerCount() == 0 && ThreadStatesNamed("Wake.Worker") == std::vector<char>{'S', 'S', 'S', 'S'}; };
        StartAllWorkers(queue); // the workers start as jobs ask for them
        ASSERT_TRUE(WaitUntil(asleep));

        // Four jobs that each keep their worker: all four run at once only if every
        // sleeping worker was woken, not just the first ones.
        HeldJobs held;
        JobFence fence = queue.ScheduleJobForEach(HoldUntilReleased, &held, 4, nullptr, JobFence(), kJobScheduleKickNow);
        auto allRunning = [&](HeldJobs& jobs) {
            return WaitUntil([&] { return jobs.started.load() == 4; });
        };
        EXPECT_TRUE(allRunning(held)) << held.started.load() << " of 4 jobs running";
        for (int i = 0; i < 4; ++i)
            held.release.Signal();
        queue.WaitForJobGroup(fence.group, fence.version);
        EXPECT_EQ(held.started.load(), 4);

        // The same for jobs a finished dependency makes ready on a worker.
        ASSERT_TRUE(WaitUntil(asleep));
        HeldJobs dependents;
        Gate gate;
        JobFence first = queue.ScheduleJob(HoldWorker, &gate, JobFence(), kJobScheduleKickNow);
        JobFence then = queue.ScheduleJobForEach(HoldUntilReleased, &dependents, 4, nullptr, first, kJobScheduleKickNow);
        gate.started.Wait();
        // The wakes of the schedule find nothing ready yet; let them all be spent first.
        auto othersAsleep = [&] { return queue.GetActiveWorkerCount() == 1 && ThreadStatesNamed("Wake.Worker") == std::vector<char>{'S', 'S', 'S', 'S'}; };
        ASSERT_TRUE(WaitUntil(othersAsleep));
        gate.release.Signal();
        EXPECT_TRUE(allRunning(dependents)) << dependents.started.load() << " of 4 dependent jobs running";
        for (int i = 0; i < 4; ++i)
            dependents.release.Signal();
        queue.WaitForJobGroup(then.group, then.version);
    }
    GetBootConfig().SetValue("max-num-loops-no-job-before-going-idle", nullptr);
    CleanupJobSystem();
}

TEST(JobQueue, HeldWorkersKeepLookingForWorkUntilReleased)
{
    {
        JobQueue queue(2, 0x10000, -1, "Held", "Worker");
        // Workers already asleep when the hold comes are woken by it, not by the work.
        auto asleep = [&] { return queue.GetActiveWorkerCount() == 0 && ThreadStatesNamed("Held.Worker") == std::vector<char>{'S', 'S'}; };
        StartAllWorkers(queue);
        ASSERT_TRUE(WaitUntil(asleep));
        queue.HoldWorkersAwake();
        queue.HoldWorkersAwake();
        ASSERT_TRUE(WaitUntil([&] { return queue.GetActiveWorkerCount() == 2; })) << queue.GetActiveWorkerCount();
        JobFence fence = queue.ScheduleJob(CountShutdownRun, nullptr, JobFence(), 0);
        queue.WaitForJobGroup(fence.group, fence.version);
        // Far past the workers' own poll: a held worker never leaves the active count.
        bool stayed = true;
        for (int i = 0; i < 20000 && stayed; ++i)
        {
            Thread::Yield();
            stayed = queue.GetActiveWorkerCount() == 2;
        }
        EXPECT_TRUE(stayed);
        // The hold is counted: one release still holds them.
        queue.ReleaseWorkers();
        EXPECT_TRUE(queue.WorkersHeldAwake());
        queue.ReleaseWorkers();
        EXPECT_FALSE(queue.WorkersHeldAwake());
        auto idle = [&] { return queue.GetActiveWorkerCount() == 0; };
        EXPECT_TRUE(WaitUntil(idle));
    }
    CleanupJobSystem();
}

TEST(JobRanges, JobCountsAndRangesFollowWorkerCount)
{
    EXPECT_EQ(CalculateJobCount(1000, 1), 1) << "no workers: one job";
    JobRange ranges[kMaxJobRangeCount];
    EXPECT_EQ(ConfigureJobRanges(ranges, 1000, 10), 1);
    EXPECT_EQ(ranges[0].itemCount, 1000);

    InitializeJobSystem(2); // 2 x 2 + 2 = 6 jobs at most
    struct Case
    {
        int64_t items, minimum;
        int jobs, atLeastOne, ranges;
        int64_t perRange, last;
    };
    const Case cases[] = {
        {1000, 100, 6, 2, 6, 167, 165},
        {10, 4, 3, 2, 3, 4, 2},
        {7, 1, 6, 2, 4, 2, 1},
        {5, 10, 1, 1, 1, 5, 5},
        {5, 0, 5, 2, 5, 1, 1}, // a zero minimum counts as one
        {0, 10, 0, 1, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.items << " items, minimum " << c.minimum);
        EXPECT_EQ(CalculateJobCount(c.items, c.minimum), c.jobs);
        EXPECT_EQ(CalculateJobCountAtLeastOne(c.items, c.minimum), c.atLeastOne);
        int n = ConfigureJobRanges(ranges, c.items, c.minimum);
        ASSERT_EQ(n, c.ranges);
        int64_t next = 0;
        for (int i = 0; i < n; ++i)
        {
            EXPECT_EQ(ranges[i].startIndex, next);
            EXPECT_EQ(ranges[i].rangeCount, n);
            EXPECT_EQ(ranges[i].itemCount, i + 1 < n ? c.perRange : c.last);
            next += ranges[i].itemCount;
        }
        EXPECT_EQ(next, c.items);
    }
    StopJobQueues();
    CleanupJobSystem();
}

TEST(JobRanges, FillForAGivenJobCountGivesTheLastRangeTheRest)
{
    struct Case
    {
        int64_t items, jobs;
        std::vector<int64_t> counts;
    };
    const Case cases[] = {
        {250, 3, {84, 84, 82}},
        {10, 4, {3, 3, 3, 1}},
        {2, 5, {1, 1}}, // fewer items than jobs: one item each
        {7, 0, {7}},    // no job count still makes one range
        {0, 3, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.items << " items over " << c.jobs << " jobs");
        JobRange ranges[kMaxJobRangeCount];
        const int n = FillJobRanges(ranges, c.items, c.jobs);
        ASSERT_EQ(n, int(c.counts.size()));
        int64_t next = 0;
        for (int i = 0; i < n; ++i)
        {
            EXPECT_EQ(ranges[i].startIndex, next);
            EXPECT_EQ(ranges[i].itemCount, c.counts[i]);
            EXPECT_EQ(ranges[i].rangeCount, n);
            next += ranges[i].itemCount;
        }
    }
}

TEST(JobRanges, BatchBuilderPacksEntriesIntoFullBatches)
{
    JobBatch batches[4];
    std::vector<JobSubRange> subRanges;
    std::vector<int32_t> owners;
    JobBatchBuilder builder(batches, 4);
    JobBatchBuilder::Added a0 = builder.AddEntry(3, subRanges, owners);
    JobBatchBuilder::Added a1 = builder.AddEntry(6, subRanges, owners);
    JobBatchBuilder::Added a2 = builder.AddEntry(1, subRanges, owners);
    EXPECT_EQ(a0.firstSubRange, 0);
    EXPECT_EQ(a0.subRangeCount, 1);
    EXPECT_EQ(a1.firstSubRange, 1);
    EXPECT_EQ(a1.subRangeCount, 3);
    EXPECT_EQ(a2.firstSubRange, 4);
    EXPECT_EQ(a2.subRangeCount, 1);
    ASSERT_EQ(builder.GetBatchCount(), 3);
    EXPECT_EQ(builder.GetEntryCount(), 3);

    const JobSubRange expected[] = {{0, 3}, {0, 1}, {1, 4}, {5, 1}, {0, 1}};
    const int32_t expectedOwners[] = {0, 1, 1, 1, 2};
    ASSERT_EQ(subRanges.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(subRanges[i].offset, expected[i].offset) << i;
        EXPECT_EQ(subRanges[i].count, expected[i].count) << i;
        EXPECT_EQ(owners[i], expectedOwners[i]) << i;
    }
    const JobBatch expectedBatches[] = {{0, 2}, {2, 1}, {3, 2}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(batches[i].firstSubRange, expectedBatches[i].firstSubRange);
        EXPECT_EQ(batches[i].subRangeCount, expectedBatches[i].subRangeCount);
    }

    EXPECT_EQ(JobBatchBuilder::GetEndIndex(batches, 3), 5);
    EXPECT_EQ(JobBatchBuilder::GetEndIndex(batches, 2), 3);
    EXPECT_EQ(JobBatchBuilder::GetEndIndex(batches, 0), 0);
    EXPECT_EQ(JobBatchBuilder::PopLast(batches, 3, -1), 4);
    EXPECT_EQ(JobBatchBuilder::PopLast(batches, 2, 0), 2);
    EXPECT_EQ(JobBatchBuilder::PopLast(batches, 2, 0), -1) << "batch 0 is not above 0";
    EXPECT_EQ(JobBatchBuilder::GetEndIndex(batches, 2), 2);

    for (int32_t capacity : {0, -3}) // counts as 1: every item opens a batch, from batch 0
    {
        JobBatch single[3] = {};
        std::vector<JobSubRange> ranges;
        std::vector<int32_t> owner;
        JobBatchBuilder one(single, capacity);
        JobBatchBuilder::Added added = one.AddEntry(3, ranges, owner);
        EXPECT_EQ(added.subRangeCount, 3) << capacity;
        ASSERT_EQ(one.GetBatchCount(), 3) << capacity;
        for (int32_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(single[i].firstSubRange, i) << capacity;
            EXPECT_EQ(single[i].subRangeCount, 1) << capacity;
            EXPECT_EQ(ranges[size_t(i)].offset, i) << capacity;
            EXPECT_EQ(ranges[size_t(i)].count, 1) << capacity;
        }
    }
}
} // namespace
