#pragma once
// The lock-free job scheduler: job groups with fences and dependencies, worker
// threads, the process-wide main queue and the batched scheduler.
#include <atomic>
#include <cstdint>
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Slot.h"
#include "Runtime/Utilities/TestHook.h"

struct AtomicNode;
class JobQueue;
// Called by a worker let go from its sleep before it looks for work: a test holds it there.
extern TestHook<void(JobQueue& queue)> gJobWorkerWokeHook;
class LockFreeStack;
class LockFreeQueue;
class AtomicSemaphore;
struct JobNode;

class JobQueue
{
public:
    enum QuitMode : int32_t
    {
        kRunning = 0,
        kQuitNow = 1,
        kQuitWhenIdle = 2,
    };

    // Worker i is named "<group>.<worker> i"; a processor-mask base below 0
    // leaves the threads unpinned. Workers start as jobs are handed to them, one for each job
    // beyond the workers asleep (all of them with the first hold): a run that schedules nothing,
    // or one job at a time, pays for no idle thread.
    JobQueue(int workerCount, uint64_t tempAllocatorSize, int processorMaskBase, const char* groupName, const char* workerName);
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // An empty dependency means none. Kick mode 1 makes the jobs ready here,
    // anything else hands the group to a worker.
    JobFence ScheduleJob(JobFunc* function, void* userData, JobFence dependency, uint32_t kickMode);
    JobFence ScheduleJobForEach(JobForEachFunc* function, void* userData, uint32_t count, JobFunc* completion, JobFence dependency, uint32_t kickMode);
    JobFence ScheduleJobBatch(const JobBatchDesc* jobs, uint32_t count, JobFence dependency, uint32_t kickMode);
    // A group done once every fence is; the completion function runs last.
    JobFence CombineDependencies(JobFunc* completion, void* userData, const JobFence* fences, uint32_t count);

    // Runs jobs of this queue until the group's fence is done.
    void WaitForJobGroup(JobGroup* group, uint32_t version);
    // Runs one ready job or kicks one queued group; false when there was nothing.
    bool ExecuteOneJob();

    // Jobs still queued or ready stay unrun; CleanupJobSystem frees them.
    void Shutdown(QuitMode mode);
    void SetThreadPriority(ThreadPriority priority);
    // True once Shutdown has joined the workers: scheduling is then refused with an
    // error, and waiting returns at once.
    bool IsStopped() const { return m_Stopped.load(std::memory_order_acquire); }
    bool RefuseIfStopped() const;

    // While held, idle workers and a main thread waiting on a fence keep polling instead of
    // blocking: for a burst of short phases whose gaps are shorter than a wake-up. Counted.
    // The first hold wakes the workers that sleep.
    void HoldWorkersAwake();
    void ReleaseWorkers() { m_HoldAwake.fetch_sub(1, std::memory_order_relaxed); }
    bool WorkersHeldAwake() const { return m_HoldAwake.load(std::memory_order_relaxed) > 0; }
    // How long the main thread's next wait polls its group before it blocks.
    int64_t GetMainWaitPollMicros() const { return m_MainWaitPollMicros.load(std::memory_order_relaxed); }
    // How often the main thread's waits have blocked after polling out.
    int64_t GetMainWaitBlockCount() const { return m_MainWaitBlocks.load(std::memory_order_relaxed); }

    int GetWorkerCount() const { return m_WorkerCount; }
    int GetActiveWorkerCount() const { return m_ActiveWorkerCount.load(std::memory_order_acquire); }
    int GetPendingJobCount() const { return m_PendingJobCount.load(std::memory_order_acquire); }
    JobFence GetNoDependencyFence() const { return m_NoDependencyFence; }
    const Thread& GetWorkerThread(int index) const { return m_Threads[index]; }

    // Low-level group construction, used by the batched scheduler.
    JobGroup* CreateGroup(uint32_t jobCount, JobFence dependency);
    JobFence ScheduleGroup(JobGroup* group, uint32_t kickMode);
    // The implicit dependency of a scheduling call with the given flags.
    JobFence DefaultDependency(uint32_t flags) const;
    void AddPendingJobs(int count) { m_PendingJobCount.fetch_add(count, std::memory_order_seq_cst); }
    // Groups with an affinity go to the queue of the thread that last ran their run.
    void EnqueueGroupChain(AtomicNode* first, AtomicNode* last);
    void SignalWorkers(int jobCount);

private:
    static void* WorkerEntry(void* queue);
    void WorkerLoop();
    void StartWorkers(int wanted);
    bool RunReadyJob();
    bool KickQueuedGroup();
    enum Found
    {
        kFoundNothing,
        kFoundStaleGroup, // a queued group someone else had kicked: only its hold was dropped
        kFoundLoneJob,    // a queued group of one job, run: nothing of its own follows
        kFoundWork,
    };
    Found KickQueuedGroupFound();
    Found KickDequeuedGroup(AtomicNode* node);
    // This thread's own queue of groups: a worker's, the main thread's (after the workers'), or -1.
    int ThreadSlot() const;
    bool AnyGroupQueued() const;
    AtomicNode* DequeueGroup(int slot);
    int TryKickAndRun(JobGroup* group, AtomicNode* first, uint64_t tag, uint32_t decrement);
    int ExecuteJob(JobNode* job, uint64_t completionTag, uint32_t decrement);
    void ResolveDependencyChain(JobFence dependency, AtomicNode* first, AtomicNode* last);
    void ResolveDependency(JobFence dependency);
    void WakeContinuations(AtomicNode* list);
    bool AddWaiter(JobGroup* group, uint64_t runningTag);
    void AdaptMainWaitPoll(bool polledOut, int64_t waitedMicros);
    void DropHold(JobGroup* group);
    void PassOnWakes();
    // Counts the workers a wake lets go as awake from before the signal; WakeCounted is for a
    // caller that counted them already.
    void WakeWorkers(int32_t n);
    void WakeCounted(int32_t n);
    bool IsRealDependency(const JobFence& fence) const { return fence.group != nullptr && fence.group != m_NoDependencyFence.group; }

    LockFreeStack* m_ReadyJobs;
    LockFreeQueue* m_QueuedGroups;
    // Groups offered to one thread first: one queue per worker and one for the main thread.
    LockFreeQueue** m_ThreadGroups = nullptr;
    // Per worker, its own line: looking for work now, so what is offered to it is left to it.
    struct alignas(64) SlotState
    {
        std::atomic<bool> looking{false};
    };
    SlotState* m_SlotStates = nullptr;
    std::atomic<int32_t> m_NextWorkerSlot{0};
    JobFence m_NoDependencyFence;
    int m_WorkerCount;
    int m_ProcessorMaskBase;
    Thread* m_Threads;
    std::atomic<int> m_StartedWorkers{0};
    Mutex m_StartMutex;
    AtomicSemaphore* m_WorkerSemaphore;
    alignas(64) std::atomic<int32_t> m_PendingJobCount;
    alignas(64) std::atomic<int32_t> m_ActiveWorkerCount;
    alignas(64) std::atomic<int32_t> m_HoldAwake{0};
    // Wakes a scheduler left to the workers it woke: each waking costs the waker a system call.
    std::atomic<int32_t> m_OwedWakes{0};
    std::atomic<int32_t> m_QuitMode;
    // Written by the main thread's waits only.
    std::atomic<int64_t> m_MainWaitPollMicros{200};
    std::atomic<int64_t> m_MainWaitBlocks{0};
    std::atomic<bool> m_Stopped;
    const char* m_GroupName;
    const char* m_WorkerName;
};

// Groups scheduled through a batch wait, unkicked, until KickJobs hands them
// to the workers together.
class BatchedJobScheduler
{
public:
    enum
    {
        kNoDependency = 2,
        kNoLimit = -1,
        kLimitToWorkerCount = -2,
    };

    explicit BatchedJobScheduler(uint32_t flags = 0, int maximumJobs = kNoLimit);
    ~BatchedJobScheduler();
    BatchedJobScheduler(const BatchedJobScheduler&) = delete;
    BatchedJobScheduler& operator=(const BatchedJobScheduler&) = delete;

    void ScheduleJobDepends(JobFence& fence, JobFunc* function, void* userData, JobFence dependency, JobAffinity* affinity = nullptr);
    void ScheduleJobForEachDepends(JobFence& fence, JobForEachFunc* function, void* userData, uint32_t count, JobFunc* completion, JobFence dependency);
    void KickJobs();

    int GetBatchJobCount() const { return m_JobCount; }

private:
    void AddGroup(JobFence& fence, JobGroup* group, uint32_t jobs);

    JobGroup* m_First;
    JobGroup* m_Last;
    JobFence m_DefaultDependency;
    int m_MaxJobs;
    int m_JobCount;
};

// ---- the main queue ----
void ScheduleJob(JobFence& fence, JobFunc* function, void* userData, uint32_t flags = 0);
void ScheduleJobDepends(JobFence& fence, JobFunc* function, void* userData, JobFence dependency, uint32_t flags = 0);
void ScheduleJobForEach(JobFence& fence, JobForEachFunc* function, void* userData, uint32_t count, JobFunc* completion = nullptr, uint32_t flags = 0);
void ScheduleJobForEachDepends(JobFence& fence, JobForEachFunc* function, void* userData, uint32_t count, JobFunc* completion, JobFence dependency, uint32_t flags = 0);
void ScheduleJobBatch(JobFence& fence, const JobBatchDesc* jobs, uint32_t count, uint32_t flags = 0);
void ScheduleJobBatch(JobFence& fence, const JobBatchDesc* jobs, uint32_t count, JobFence dependency, uint32_t flags);

bool IsJobFenceDone(const JobFence& fence);
void SyncJobFence(JobFence& fence);
void WaitJobFence(const JobFence& fence);
inline void ClearJobFence(JobFence& fence) { fence = JobFence(); }
void CombineJobFences(JobFence& result, BatchedJobScheduler* scheduler, const JobFence* fences, uint32_t count);
void SyncJobFences(JobFence* fences, uint32_t count);

// ---- the job system ----
// Count -1: one worker per processor but one; always 1..128.
JobQueue* CreateJobQueue(const char* groupName, const char* workerName, int workerCount);
void InitializeJobSystem(int workerCount = -1);
void StopJobQueues();
void CleanupJobSystem();
JobQueue* GetJobQueue();
int GetJobQueueThreadCount();
BatchedJobScheduler* GetGlobalBatchedJobScheduler();
bool ExecuteOneJobQueueJob();

// Holds the main queue's workers awake for the scope (nothing without a job system).
class WorkersAwakeScope
{
public:
    WorkersAwakeScope();
    ~WorkersAwakeScope();
    WorkersAwakeScope(const WorkersAwakeScope&) = delete;
    WorkersAwakeScope& operator=(const WorkersAwakeScope&) = delete;

private:
    JobQueue* m_Queue;
};

// Processor count used for the default worker count; the host's online processors
// unless a platform or a test installs its own query.
typedef int ProcessorCountFunc();
extern Slot<ProcessorCountFunc> gProcessorCountProvider;
// The installed query's count, else the processors this process may run on (so that a narrowed
// affinity, as taskset gives, narrows every pool sized by it).
int GetUsableProcessorCount();
