#include <gtest/gtest.h>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/PreloadManager/Tests/LoadingThreadGate.h"
#include "Tests/Fixtures/WaitUntil.h"

namespace
{
std::atomic<int64_t> gNow{0};
int64_t FakeClock() { return gNow.load(); }
void NoSleep(double) { Thread::Yield(); }
const int64_t kMs = 1000000;

struct Journal
{
    std::mutex lock;
    std::vector<int> performed;
    std::vector<int> completed;
    Semaphore performedSignal;
    void Perform(int id)
    {
        {
            std::lock_guard<std::mutex> g(lock);
            performed.push_back(id);
        }
        performedSignal.Signal();
    }
};

class TestOperation : public PreloadManagerOperation
{
public:
    TestOperation(Journal& journal, int id, int priority = 0) : PreloadManagerOperation(kMemDefault), m_Journal(journal), m_Id(id) { SetPriority(priority); }
    void Perform() override { m_Journal.Perform(m_Id); }
    bool IntegrateTimeSliced(int) override
    {
        ++slices;
        gNow += sliceCostMs * kMs;
        return slices > unfinishedSlices;
    }
    void IntegrateMainThread() override { ++mainThreadIntegrations; }
    bool LoadingThreadContinues() override { return true; }
    bool MustCompleteNextFrame() override { return mustComplete; }
    bool GetAllowSceneActivation() override { return allowActivation; }
    void SetAllowSceneActivation(bool allow) override { allowActivation = allow; }
    void InvokeCompletionEvent() override { m_Journal.completed.push_back(m_Id); }
    bool IsPerformed()
    {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        return m_State >= kPerformed;
    }

    int slices = 0;
    int mainThreadIntegrations = 0;
    int sliceCostMs = 0;
    // Time-sliced calls that report the operation not yet finished.
    int unfinishedSlices = 0;
    bool mustComplete = false;
    bool allowActivation = true;

private:
    Journal& m_Journal;
    int m_Id;
};

TestOperation* NewOperation(Journal& journal, int id, int priority = 0)
{
    return VX_NEW(TestOperation, kMemDefault, journal, id, priority);
}

class PreloadManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gNow = 0;
        manager.SetClock(FakeClock);
        manager.SetSleep(NoSleep);
    }
    // Perform signals before the loading thread publishes the state; the wait covers that gap.
    void WaitForPerforms(std::initializer_list<TestOperation*> ops)
    {
        for (size_t i = 0; i < ops.size(); ++i)
            journal.performedSignal.Wait();
        for (TestOperation* op : ops)
            ASSERT_TRUE(WaitUntil([op] { return op->IsPerformed(); }));
    }
    Journal journal;
    PreloadManager manager;
};
} // namespace

TEST(PreloadManagerBudget, BudgetFollowsBackgroundLoadingPriority)
{
    const struct
    {
        int priority;
        int budget;
    } cases[] = {{0, 2}, {1, 4}, {2, 10}, {3, 4}, {4, 50}, {7, 4}, {-1, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(c.budget, PreloadManager::GetIntegrationBudgetMs(c.priority)) << c.priority;
}

TEST_F(PreloadManagerTest, NothingQueuedLeavesTheThreadStopped)
{
    manager.UpdatePreloading();
    EXPECT_FALSE(manager.IsLoadingThreadRunning());
    EXPECT_FALSE(manager.HasPendingOperations());
}

TEST_F(PreloadManagerTest, HighestPriorityPerformsFirstThenQueueOrder)
{
    TestOperation* ops[] = {NewOperation(journal, 0, 0), NewOperation(journal, 1, 5), NewOperation(journal, 2, 5), NewOperation(journal, 3, 1)};
    for (TestOperation* op : ops)
        manager.AddOperation(op);
    EXPECT_FALSE(manager.IsLoadingThreadRunning());
    manager.UpdatePreloading(); // starts the thread with all four queued
    WaitForPerforms({ops[0], ops[1], ops[2], ops[3]});
    EXPECT_EQ((std::vector<int>{1, 2, 3, 0}), journal.performed);

    manager.SetThreadPriority(4);
    manager.UpdatePreloading();
    // Integration keeps the order in which the loading thread took them.
    EXPECT_EQ((std::vector<int>{1, 2, 3, 0}), journal.completed);
    for (TestOperation* op : ops)
    {
        EXPECT_TRUE(op->IsDone());
        EXPECT_EQ(1, op->mainThreadIntegrations);
        EXPECT_EQ(1, op->GetRefCount()); // the queue's reference was released
        op->Release();
    }
}

TEST_F(PreloadManagerTest, HeldActivationBlocksLaterOperationsUntilReleased)
{
    TestOperation* held = NewOperation(journal, 0);
    TestOperation* next = NewOperation(journal, 1);
    held->SetAllowSceneActivation(false);
    manager.AddOperation(held);
    manager.AddOperation(next);
    manager.UpdatePreloading();
    WaitForPerforms({held, next});

    const int slicesBefore = held->slices;
    for (int frame = 0; frame < 3; ++frame)
        manager.UpdatePreloading();
    EXPECT_EQ(slicesBefore + 3, held->slices); // time-sliced work still runs every frame
    EXPECT_EQ(0, held->mainThreadIntegrations);
    EXPECT_EQ(0, next->slices);
    EXPECT_FALSE(next->IsDone());
    EXPECT_TRUE(journal.completed.empty());

    held->SetAllowSceneActivation(true);
    manager.UpdatePreloading();
    EXPECT_EQ((std::vector<int>{0, 1}), journal.completed);
    EXPECT_FALSE(manager.HasPendingOperations());
    held->Release();
    next->Release();
}

TEST_F(PreloadManagerTest, BudgetLimitsCompletionsPerFrame)
{
    TestOperation* ops[] = {NewOperation(journal, 0), NewOperation(journal, 1), NewOperation(journal, 2)};
    for (TestOperation* op : ops)
    {
        op->sliceCostMs = 3;
        op->SetAllowSceneActivation(false); // nothing completes while the thread starts
        manager.AddOperation(op);
    }
    manager.UpdatePreloading();
    WaitForPerforms({ops[0], ops[1], ops[2]});
    for (TestOperation* op : ops)
        op->SetAllowSceneActivation(true);

    manager.SetThreadPriority(0); // 2 ms: one 3 ms completion exhausts it
    manager.UpdatePreloading();
    EXPECT_EQ(1u, journal.completed.size());
    manager.SetThreadPriority(4); // 50 ms: the rest fit
    manager.UpdatePreloading();
    EXPECT_EQ(3u, journal.completed.size());
    for (TestOperation* op : ops)
        op->Release();
}

// Waiting for the loading thread, the first step after a load is issued finds it performed
// however late the thread ran, and integrates everything due with no regard to the budget.
TEST_F(PreloadManagerTest, WaitingForTheLoadingThreadEndsEachLoadOnAFixedStep)
{
    manager.SetWaitsForLoadingThread(true);
    manager.SetThreadPriority(0); // 2 ms; each integration costs 5
    LoadingThreadGate gate(manager);
    TestOperation* ops[] = {NewOperation(journal, 0), NewOperation(journal, 1), NewOperation(journal, 2)};
    for (TestOperation* op : ops)
    {
        op->sliceCostMs = 5;
        manager.AddOperation(op);
    }
    // The thread the step starts is held until another thread lets it go.
    std::thread opener([&] { gate.Open(); });
    manager.UpdatePreloading();
    opener.join();
    EXPECT_EQ((std::vector<int>{0, 1, 2}), journal.completed);
    EXPECT_FALSE(manager.HasPendingOperations());

    // A held activation is waited for, not integrated, and keeps what follows it queued.
    TestOperation* held = NewOperation(journal, 3);
    TestOperation* next = NewOperation(journal, 4);
    held->SetAllowSceneActivation(false);
    manager.AddOperation(held);
    manager.AddOperation(next);
    manager.UpdatePreloading();
    EXPECT_TRUE(held->IsPerformed());
    EXPECT_TRUE(next->IsPerformed());
    EXPECT_EQ(3u, journal.completed.size());
    held->SetAllowSceneActivation(true);
    manager.UpdatePreloading();
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), journal.completed);
    for (TestOperation* op : {ops[0], ops[1], ops[2], held, next})
        op->Release();
}

TEST_F(PreloadManagerTest, MustCompleteNextFrameWaitsForEverything)
{
    TestOperation* first = NewOperation(journal, 0);
    TestOperation* urgent = NewOperation(journal, 1);
    first->SetAllowSceneActivation(false); // waiting completes regardless
    urgent->mustComplete = true;
    manager.AddOperation(first);
    manager.AddOperation(urgent);
    manager.UpdatePreloading();
    EXPECT_TRUE(first->IsDone());
    EXPECT_TRUE(urgent->IsDone());
    EXPECT_FALSE(manager.HasPendingOperations());
    EXPECT_EQ(int(ThreadPriority::BelowNormal), manager.GetThreadPriority()); // restored after the wait
    first->Release();
    urgent->Release();
}

namespace
{
std::vector<double> s_Sleeps;
void RecordSleep(double seconds)
{
    s_Sleeps.push_back(seconds);
    Thread::Yield();
}
void RecordProgress(const void* values, bool pending) { static_cast<std::vector<bool>*>(const_cast<void*>(values))->push_back(pending); }
} // namespace

// The 10 + 1 ms pause runs while the loading thread still has something to perform after a
// step. What waits only on further steps (slices left, a load's integration held back a step)
// runs them at once, and the step that completed the last operation pauses for nothing.
TEST_F(PreloadManagerTest, WaitingForEverythingPausesOnlyForTheLoadingThread)
{
    manager.SetWaitsForLoadingThread(true); // each step finds its operation performed
    manager.SetSleep(RecordSleep);
    std::vector<bool> progress;
    manager.loadingProgress.Register(&RecordProgress, &progress);
    const struct
    {
        int unfinishedSlices;
        std::vector<bool> progress;
    } cases[] = {
        {0, {false}},
        {1, {true, false}},
        {2, {true, true, false}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.unfinishedSlices);
        s_Sleeps.clear();
        progress.clear();
        TestOperation* op = NewOperation(journal, c.unfinishedSlices);
        op->unfinishedSlices = c.unfinishedSlices;
        manager.AddOperation(op);
        manager.WaitForAllAsyncOperationsToComplete();
        EXPECT_TRUE(op->IsDone());
        EXPECT_TRUE(s_Sleeps.empty());
        EXPECT_EQ(c.progress, progress);
        op->Release();
    }
    manager.loadingProgress.Unregister(&RecordProgress, &progress);
}

namespace
{
// Its perform waits for the main thread's first pause, which in turn lasts until it is performed.
class GatedOperation : public TestOperation
{
public:
    using TestOperation::TestOperation;
    void Perform() override
    {
        open.Wait();
        TestOperation::Perform();
    }
    Semaphore open;
};
GatedOperation* s_Gated = nullptr;
void OpenGateAndRecordSleep(double seconds)
{
    s_Sleeps.push_back(seconds);
    if (s_Sleeps.size() == 1)
    {
        s_Gated->open.Signal();
        EXPECT_TRUE(WaitUntil([] { return s_Gated->IsPerformed(); }));
    }
}
} // namespace

TEST_F(PreloadManagerTest, WaitingForEverythingPausesWhileTheLoadingThreadPerforms)
{
    manager.SetSleep(OpenGateAndRecordSleep);
    s_Sleeps.clear();
    GatedOperation* op = VX_NEW(GatedOperation, kMemDefault, journal, 0);
    s_Gated = op;
    manager.AddOperation(op);
    manager.WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(op->IsDone());
    EXPECT_EQ((std::vector<double>{0.010, 0.001}), s_Sleeps);
    s_Gated = nullptr;
    op->Release();
}

// Shut-down pauses for the loading thread only while it is still in its loop or something
// waits to be integrated; once both are over it goes straight to the join.
TEST_F(PreloadManagerTest, ShutdownEndsWithoutAPauseOnceThereIsNothingToWaitFor)
{
    manager.SetSleep(RecordSleep);
    TestOperation* held = NewOperation(journal, 0);
    held->SetAllowSceneActivation(false);
    manager.AddOperation(held);
    manager.UpdatePreloading();
    WaitForPerforms({held});
    s_Sleeps.clear();
    manager.Shutdown();
    EXPECT_TRUE(held->IsDone());
    EXPECT_FALSE(manager.IsLoadingThreadRunning());
    // The pauses that did run waited on the thread itself, never a full fixed sleep.
    EXPECT_TRUE(s_Sleeps.empty());
    held->Release();
}

namespace
{
struct RecordingUnloadHooks : UnloadUnusedAssetsHooks
{
    Semaphore filesClosed;
    std::atomic<bool> collected{false};
    bool options[2] = {};
    void UnloadUnusedSerializedFiles() override { filesClosed.Signal(); }
    void UnloadUnusedAssets(bool option1, bool rootNonPersistent) override
    {
        options[0] = option1;
        options[1] = rootNonPersistent;
        collected = true;
    }
};

class ObservingOperation : public TestOperation
{
public:
    ObservingOperation(Journal& journal, RecordingUnloadHooks& hooks) : TestOperation(journal, 7), m_Hooks(hooks) {}
    void Perform() override
    {
        sawCollection = m_Hooks.collected.load();
        TestOperation::Perform();
    }
    bool sawCollection = false;

private:
    RecordingUnloadHooks& m_Hooks;
};
} // namespace

TEST_F(PreloadManagerTest, UnusedAssetUnloadHoldsTheLoadingThreadUntilCollected)
{
    RecordingUnloadHooks hooks;
    ScopedTestHook<UnloadUnusedAssetsHooks> installed(gUnloadUnusedAssetsHooksHook, &hooks);
    PreloadManager& shared = GetPreloadManager();
    shared.SetClock(FakeClock);
    shared.SetSleep(NoSleep);

    AsyncOperation* unload;
    ObservingOperation* load = VX_NEW(ObservingOperation, kMemDefault, journal, hooks);
    {
        // The frame that starts the thread must not integrate the unload and the load already.
        LoadingThreadGate gate(shared);
        unload = CreateUnloadUnusedAssetsOperation(true, false);
        shared.AddOperation(load);
        shared.UpdatePreloading();
        gate.Open();
        hooks.filesClosed.Wait();
    } // the thread is closing files or held for the collection: away from its pass callbacks
    EXPECT_FALSE(load->IsDone());

    shared.WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(load->sawCollection);
    EXPECT_TRUE(hooks.options[0]);
    EXPECT_FALSE(hooks.options[1]);
    EXPECT_TRUE(unload->IsDone());
    EXPECT_FLOAT_EQ(1.0f, unload->GetProgress());
    unload->Release();
    load->Release();
    DestroyPreloadManager();
}

TEST_F(PreloadManagerTest, ShutdownIntegratesPerformedAndDropsQueued)
{
    TestOperation* op = NewOperation(journal, 0);
    op->SetAllowSceneActivation(false);
    manager.AddOperation(op);
    manager.UpdatePreloading();
    WaitForPerforms({op});
    manager.Shutdown();
    EXPECT_TRUE(op->IsDone()); // completed despite held activation
    EXPECT_FALSE(manager.IsLoadingThreadRunning());

    TestOperation* late = NewOperation(journal, 1);
    manager.AddOperation(late);
    EXPECT_EQ(2, late->GetRefCount());
    manager.Shutdown();
    EXPECT_EQ(1, late->GetRefCount());
    EXPECT_FALSE(late->IsDone());
    op->Release();
    late->Release();
}

namespace
{
int s_Cleanups = 0;
int s_Continues = 0;
void CountContinue(Object*, void*) { ++s_Continues; }
void CountCleanup(void*) { ++s_Cleanups; }

Semaphore s_UpkeepSignal;
std::atomic<int> s_Upkeeps{0};
std::atomic<bool> s_UpkeepOnTestThread{false};
std::thread::id s_TestThread;
void CountUpkeep()
{
    s_UpkeepOnTestThread = s_UpkeepOnTestThread || std::this_thread::get_id() == s_TestThread;
    ++s_Upkeeps;
    s_UpkeepSignal.Signal();
}
} // namespace

TEST_F(PreloadManagerTest, ShutdownCleansUpWhatWaitsOnQueuedOperations)
{
    s_Cleanups = s_Continues = 0;
    TestOperation* never = NewOperation(journal, 0);
    never->SetCoroutineCallback(&CountContinue, nullptr, nullptr, &CountCleanup);
    manager.AddOperation(never);
    manager.Shutdown();
    EXPECT_EQ(s_Cleanups, 1);
    EXPECT_EQ(s_Continues, 0);
    EXPECT_FALSE(never->HasCoroutineCallback());
    EXPECT_EQ(1, never->GetRefCount());
    never->Release();
}

TEST_F(PreloadManagerTest, LoadingThreadTidiesItsTemporaryMemoryAfterEachOperation)
{
    s_Upkeeps = 0;
    s_UpkeepOnTestThread = false;
    s_TestThread = std::this_thread::get_id();
    manager.SetUpkeep(&CountUpkeep);
    TestOperation* first = NewOperation(journal, 0);
    TestOperation* second = NewOperation(journal, 1);
    manager.AddOperation(first);
    manager.AddOperation(second);
    manager.UpdatePreloading();
    s_UpkeepSignal.Wait();
    s_UpkeepSignal.Wait();
    EXPECT_EQ(s_Upkeeps.load(), 2);
    EXPECT_FALSE(s_UpkeepOnTestThread.load());
    manager.WaitForAllAsyncOperationsToComplete();
    first->Release();
    second->Release();
}

// Once an operation is published as performed the main thread may integrate and release it,
// so the loading thread must have asked it everything it needs before.
TEST_F(PreloadManagerTest, LoadingThreadAsksNothingOfAnOperationAfterPublishingIt)
{
    struct AskingOperation : TestOperation
    {
        AskingOperation(Journal& journal) : TestOperation(journal, 0) {}
        bool LoadingThreadContinues() override
        {
            if (std::this_thread::get_id() != mainThread && IsPerformed())
                askedAfterPublishing = true;
            return true;
        }
        std::thread::id mainThread = std::this_thread::get_id();
        std::atomic<bool> askedAfterPublishing{false};
    };
    AskingOperation* op = VX_NEW(AskingOperation, kMemDefault, journal);
    manager.AddOperation(op);
    manager.WaitForAllAsyncOperationsToComplete();
    manager.Shutdown(); // joins the loading thread: every question it asked is in
    EXPECT_TRUE(op->IsDone());
    EXPECT_FALSE(op->askedAfterPublishing.load());
    op->Release();
}

namespace
{
// Keeps the loading thread until the main thread has integrated it, as a scene load does.
class ThreadHoldingOperation : public TestOperation
{
public:
    using TestOperation::TestOperation;
    bool LoadingThreadContinues() override { return false; }
};
} // namespace

// A stop from inside a load: the thread is held for an integration that never comes, and
// another operation waits behind it. The thread ends with neither integrated nor performed.
TEST_F(PreloadManagerTest, StoppingTheLoadingThreadFreesAHeldThreadAndIntegratesNothing)
{
    TestOperation* held = VX_NEW(ThreadHoldingOperation, kMemDefault, journal, 0);
    TestOperation* behind = NewOperation(journal, 1);
    held->SetAllowSceneActivation(false);
    manager.AddOperation(held);
    manager.AddOperation(behind);
    manager.UpdatePreloading();
    WaitForPerforms({held});
    manager.StopLoadingThread();
    EXPECT_FALSE(manager.IsLoadingThreadRunning());
    EXPECT_EQ(0, held->mainThreadIntegrations);
    EXPECT_FALSE(held->IsDone());
    {
        std::lock_guard<std::mutex> g(journal.lock);
        EXPECT_EQ((std::vector<int>{0}), journal.performed);
    }
    EXPECT_TRUE(journal.completed.empty());
    // Stopping again, or stopping a manager whose thread never ran, returns at once.
    manager.StopLoadingThread();
    PreloadManager idle;
    idle.StopLoadingThread();
    EXPECT_FALSE(idle.IsLoadingThreadRunning());
    manager.Shutdown();
    held->Release();
    behind->Release();
}
