#include "Runtime/Jobs/JobQueue.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstring>
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/AtomicSemaphore.h"
#include "Runtime/Threads/LockFreeQueue.h"
#include "Runtime/Threads/LockFreeStack.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/SpinPause.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/FormatWithPlaceholders.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
constexpr uint32_t kIndexMask = 0x1FFFFFFF;
constexpr uint32_t kFlagCallWithIndex = 1u << 29;
constexpr uint32_t kFlagOwnDependency = 1u << 31;
constexpr uint32_t kHoldBit = 0x80000000u;
constexpr uint32_t kCountMask = 0x7FFFFFFFu;
constexpr int kMaxWorkerCount = 128;

// How long a worker out of work, and a main thread whose fence is not done, keep looking
// before they block. Work comes back within microseconds between the steps of a frame, and
// waking a blocked thread costs tens of microseconds, most of all on a virtualised host.
constexpr std::chrono::microseconds kWorkerPollTime(100);
// The main thread's poll adapts to how long its waits last, so frames waiting on long jobs
// do not burn a processor polling.
constexpr std::chrono::microseconds kWaiterPollTime(200);
constexpr std::chrono::microseconds kWaiterMinPollTime(5);
// A waiter looks at its own group at full pace; an idle worker slows to some eight pauses a look.
constexpr uint32_t kWorkerMaxPauses = 8;
constexpr uint32_t kWaiterMaxPauses = 1;

// A bounded poll: true until the time is up, checked every few steps. Each step pauses
// longer the longer nothing turns up, up to a limit: a thread reading the lists less often
// leaves their lines with the thread that writes them.
class PollDeadline
{
public:
    PollDeadline(std::chrono::microseconds time, uint32_t maxPauses) : m_Time(time), m_MaxPauses(maxPauses) {}
    void Restart()
    {
        m_Started = false;
        m_Pauses = 1;
    }
    bool KeepPolling()
    {
        if (!m_Started)
        {
            m_Started = true;
            m_Steps = 0;
            m_Until = std::chrono::steady_clock::now() + m_Time;
        }
        if ((++m_Steps & 15) == 0)
        {
            if (std::chrono::steady_clock::now() >= m_Until)
                return false;
            m_Pauses = std::min(m_Pauses * 2, m_MaxPauses);
        }
        // Yielding now and then lets a busy processor run the thread that brings the work.
        if ((m_Steps & 255) == 0)
            Thread::Yield();
        else
            for (uint32_t i = 0; i < m_Pauses; ++i)
                SpinPause();
        return true;
    }

private:
    std::chrono::microseconds m_Time;
    std::chrono::steady_clock::time_point m_Until;
    uint32_t m_MaxPauses;
    uint32_t m_Pauses = 1;
    uint32_t m_Steps = 0;
    bool m_Started = false;
};
}

// A job, or a waiter parked in a group's continuation list. The payload words
// of the node hold the function, the user data and the owning group.
struct alignas(16) JobNode : AtomicNode
{
    uint32_t flags;
    JobNode* allocatedNext; // every node ever made, so clean-up finds the ones left unrun

    void* Function() const { return m_Data[0]; }
    void* UserData() const { return m_Data[1]; }
    JobGroup* Group() const { return static_cast<JobGroup*>(m_Data[2]); }
};

// State, pending count and pool node, which the waiter and a worker both touch,
// share one cache line and no other group's.
struct alignas(64) JobGroup
{
    TaggedListHead m_State;
    std::atomic<uint32_t> m_PendingCount;
    AtomicNode* m_LastJob;
    JobFunc* m_CompletionFunction;
    void* m_CompletionData;
    AtomicNode* m_PoolNode;
    JobFence* m_Dependencies;
    JobFence m_Dependency;
    uint32_t m_DependencyCount;
    JobAffinity* m_Affinity;
    JobGroup* m_AllocatedNext; // every group ever made, so clean-up finds the ones left unrun
};

namespace
{
LockFreeStack* gGroupPool = nullptr;
LockFreeStack* gJobNodePool = nullptr;
JobQueue* gMainQueue = nullptr;
BatchedJobScheduler* gBatchScheduler = nullptr;
// Groups and nodes stranded by a shut-down (queued, ready or parked behind an
// unrun dependency) never reach the pools again; these lists free them all.
std::atomic<JobGroup*> gAllocatedGroups{nullptr};
std::atomic<JobNode*> gAllocatedJobNodes{nullptr};
// Counts clean-ups: a fence from an earlier era names a group that is freed.
std::atomic<uint32_t> gJobSystemEra{0};

JobFence MakeFence(JobGroup* group, uint32_t version) { return JobFence{group, version, gJobSystemEra.load(std::memory_order_relaxed)}; }

// A fence that names a group still allocated.
bool NamesLiveGroup(const JobFence& fence) { return fence.group && fence.era == gJobSystemEra.load(std::memory_order_relaxed); }

template <class T, T* T::*Next>
void RecordAllocation(std::atomic<T*>& list, T* item)
{
    T* head = list.load(std::memory_order_relaxed);
    do
        item->*Next = head;
    while (!list.compare_exchange_weak(head, item, std::memory_order_release, std::memory_order_relaxed));
}

const char kStoppedQueueError[] = "A job cannot be scheduled after its job queue has been shut down.";

// The main queue while it still takes work; otherwise the refusal is logged.
JobQueue* MainQueueForScheduling()
{
    if (gMainQueue && !gMainQueue->IsStopped())
        return gMainQueue;
    ErrorString(kStoppedQueueError);
    return nullptr;
}

// ---- waiter records: a semaphore per thread that blocks on a fence ----
struct WaiterRecord
{
    // No spin of its own: a waiter has polled its group before it blocks.
    Semaphore semaphore{0};
};

pthread_key_t gWaiterKey;

void DestroyWaiterRecord(void* record)
{
    VX_DELETE(static_cast<WaiterRecord*>(record), kMemThread);
}

void CreateWaiterKey() { pthread_key_create(&gWaiterKey, DestroyWaiterRecord); }

void RecreateWaiterKey(void*)
{
    DestroyWaiterRecord(pthread_getspecific(gWaiterKey));
    pthread_key_delete(gWaiterKey);
    CreateWaiterKey();
}

struct WaiterKeyInit
{
    WaiterKeyInit() { CreateWaiterKey(); }
} gWaiterKeyInit;

RuntimeInitCleanupNode gWaiterKeyCleanupNode;
REGISTER_RUNTIME_INIT_CLEANUP(gWaiterKeyCleanupNode, nullptr, RecreateWaiterKey, -1000000, nullptr);

WaiterRecord* GetWaiterRecord()
{
    WaiterRecord* record = static_cast<WaiterRecord*>(pthread_getspecific(gWaiterKey));
    if (!record)
    {
        record = VX_NEW(WaiterRecord, kMemThread);
        pthread_setspecific(gWaiterKey, record);
    }
    return record;
}

// Marks waiter nodes: never called, only compared.
void SignalWaiter(void*) {}

void NoOpJob(void*, unsigned) {}

// The worker slot of this thread in the queue that runs it.
thread_local const JobQueue* tSlotQueue = nullptr;
thread_local int tSlot = -1;

// ---- pools ----
void EnsurePools()
{
    if (!gGroupPool)
        gGroupPool = CreateLockFreeStack();
    if (!gJobNodePool)
        gJobNodePool = CreateLockFreeStack();
}

JobNode* AllocJobNode()
{
    if (AtomicNode* node = gJobNodePool->Pop())
        return static_cast<JobNode*>(node);
    void* mem = VX_MALLOC_ALIGNED(kMemThread, sizeof(JobNode), 16);
    JobNode* node = new (mem) JobNode();
    RecordAllocation<JobNode, &JobNode::allocatedNext>(gAllocatedJobNodes, node);
    return node;
}

void FreeJobNode(AtomicNode* node) { gJobNodePool->Push(node); }

void FreeDependencyArray(JobGroup* group)
{
    if (!group->m_Dependencies)
        return;
    VX_FREE(kMemTempJobAlloc, group->m_Dependencies);
    group->m_Dependencies = nullptr;
    group->m_DependencyCount = 0;
}

void ReleaseGroup(JobGroup* group)
{
    FreeDependencyArray(group);
    gGroupPool->Push(group->m_PoolNode);
}

void StoreJob(JobNode* node, void* function, void* userData, uint32_t flags, JobGroup* group)
{
    node->m_Data[0] = function;
    node->m_Data[1] = userData;
    node->m_Data[2] = group;
    node->flags = flags;
}

// The completion step counts as one more pending unit of the group.
void SetCompletion(JobGroup* group, JobFunc* completion, void* userData)
{
    if (!completion)
        return;
    group->m_CompletionFunction = completion;
    group->m_CompletionData = userData;
    group->m_PendingCount.fetch_add(1, std::memory_order_relaxed);
}

void FillForEachGroup(JobGroup* group, JobForEachFunc* function, void* userData, JobFunc* completion)
{
    uint32_t index = 0;
    for (AtomicNode* node = group->m_State.LoadFirst(); node; node = node->m_Next)
        StoreJob(static_cast<JobNode*>(node), reinterpret_cast<void*>(function), userData, (index++ & kIndexMask) | kFlagCallWithIndex, group);
    SetCompletion(group, completion, userData);
}

bool IsEmptyGroupState(AtomicNode* first, uint64_t tag, uint32_t version)
{
    // Only the queues' placeholder groups sit unkicked without jobs.
    return first == nullptr && uint32_t(tag) == version - 2;
}

int DefaultProcessorCount()
{
    // The processors this process may run on, so that a narrowed affinity (taskset) narrows the workers.
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return CPU_COUNT(&allowed);
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int(n) : 1;
}
} // namespace

TestHook<void(JobQueue& queue)> gJobWorkerWokeHook;

// ---------------------------------------------------------------------------

JobQueue::JobQueue(int workerCount, uint64_t tempAllocatorSize, int processorMaskBase, const char* groupName, const char* workerName)
    : m_WorkerCount(workerCount), m_ProcessorMaskBase(processorMaskBase), m_PendingJobCount(0), m_ActiveWorkerCount(0), m_QuitMode(kRunning), m_Stopped(false), m_GroupName(groupName), m_WorkerName(workerName)
{
    EnsurePools();
    m_ReadyJobs = CreateLockFreeStack();
    m_QueuedGroups = CreateLockFreeQueue(kMemThread);
    m_ThreadGroups = new LockFreeQueue*[workerCount + 1];
    for (int i = 0; i <= workerCount; ++i)
        m_ThreadGroups[i] = CreateLockFreeQueue(kMemThread);
    m_SlotStates = new SlotState[workerCount + 1];
    m_WorkerSemaphore = VX_NEW(AtomicSemaphore, kMemThread, workerCount);

    JobGroup* empty = CreateGroup(0, JobFence());
    m_NoDependencyFence = MakeFence(empty, uint32_t(empty->m_State.LoadTag()) + 2);

    static constexpr FormatArgumentType kNameArguments[] = {kFormatCString, kFormatCString, kFormatInt32};
    static constexpr FormatArgumentsDescriptor kNameDescriptor{3, 0, kNameArguments};
    m_Threads = new Thread[workerCount];
    for (int i = 0; i < workerCount; ++i)
    {
        const uint64_t cells[] = {uint64_t(uintptr_t(groupName)), uint64_t(uintptr_t(workerName)), uint64_t(uint32_t(i))};
        m_Threads[i].m_Name.assign(FormatWithPlaceholders("{0}.{1} {2}", kNameDescriptor, cells).c_str());
        m_Threads[i].m_TempAllocatorSize = tempAllocatorSize;
    }
}

void JobQueue::StartWorkers(int wanted)
{
    const int target = std::min(wanted, m_WorkerCount);
    if (m_StartedWorkers.load(std::memory_order_acquire) >= target || m_QuitMode.load(std::memory_order_acquire) != kRunning) [[likely]]
        return;
    Mutex::AutoLock lock(m_StartMutex);
    if (m_QuitMode.load(std::memory_order_acquire) != kRunning)
        return;
    for (int i = m_StartedWorkers.load(std::memory_order_relaxed); i < target; ++i)
    {
        int mask = m_ProcessorMaskBase >= 0 ? (1 << (i + m_ProcessorMaskBase)) : -1;
        // Awake from its start, so the next schedule does not count it as one to wake.
        m_ActiveWorkerCount.fetch_add(1, std::memory_order_seq_cst);
        m_Threads[i].Run(WorkerEntry, this, 0, mask);
        m_StartedWorkers.store(i + 1, std::memory_order_release);
    }
}

JobQueue::~JobQueue()
{
    Shutdown(kQuitNow);
    VX_DELETE(m_WorkerSemaphore, kMemThread);
}

void JobQueue::Shutdown(QuitMode mode)
{
    int32_t expected = kRunning;
    if (!m_QuitMode.compare_exchange_strong(expected, mode))
        return;
    // A start racing the quit has run its workers once the lock is free, and any later one sees
    // the quit. Not held while joining: workers still draining may schedule.
    int started;
    {
        Mutex::AutoLock lock(m_StartMutex);
        started = m_StartedWorkers.load(std::memory_order_relaxed);
    }
    for (int i = 0; i < started; ++i)
        WakeWorkers(1);
    for (int i = 0; i < started; ++i)
        m_Threads[i].WaitForExit(true);
    delete[] m_Threads;
    m_Threads = nullptr;
    m_Stopped.store(true, std::memory_order_release);
    gGroupPool->Push(m_NoDependencyFence.group->m_PoolNode);
    // Each group left queued takes back a node of its own, as a worker would have;
    // clean-up then frees group and node together.
    for (int i = -1; i <= m_WorkerCount; ++i)
        while (AtomicNode* node = DequeueGroup(i))
            static_cast<JobGroup*>(node->m_Data[0])->m_PoolNode = node;
    DestroyLockFreeQueue(m_QueuedGroups, kMemThread);
    for (int i = 0; i <= m_WorkerCount; ++i)
        DestroyLockFreeQueue(m_ThreadGroups[i], kMemThread);
    delete[] m_ThreadGroups;
    m_ThreadGroups = nullptr;
    delete[] m_SlotStates;
    m_SlotStates = nullptr;
    DestroyLockFreeStack(m_ReadyJobs);
    m_QueuedGroups = nullptr;
    m_ReadyJobs = nullptr;
}

void JobQueue::SetThreadPriority(ThreadPriority priority)
{
    if (!m_Threads)
        return;
    for (int i = 0; i < m_WorkerCount; ++i)
        m_Threads[i].SetPriority(priority);
}

JobFence JobQueue::DefaultDependency(uint32_t flags) const
{
    return (flags & kJobScheduleNoDependency) ? JobFence() : m_NoDependencyFence;
}

// ---- groups ----

JobGroup* JobQueue::CreateGroup(uint32_t jobCount, JobFence dependency)
{
    AtomicNode* poolNode = gGroupPool->Pop();
    JobGroup* group;
    if (poolNode)
        group = static_cast<JobGroup*>(poolNode->m_Data[0]);
    else
    {
        poolNode = new (VX_MALLOC_ALIGNED(kMemThread, sizeof(AtomicNode), 16)) AtomicNode();
        group = static_cast<JobGroup*>(VX_MALLOC_ALIGNED(kMemThread, sizeof(JobGroup), alignof(JobGroup)));
        std::memset(static_cast<void*>(group), 0, sizeof(JobGroup));
        group->m_State.Clear();
        poolNode->m_Data[0] = group;
        poolNode->m_Data[1] = nullptr;
        poolNode->m_Data[2] = nullptr;
        RecordAllocation<JobGroup, &JobGroup::m_AllocatedNext>(gAllocatedGroups, group);
    }
    group->m_PoolNode = poolNode;
    poolNode->SetNext(nullptr);

    if (jobCount > 0)
    {
        JobNode* first = AllocJobNode();
        JobNode* last = first;
        StoreJob(first, nullptr, nullptr, 0, group);
        for (uint32_t i = 1; i < jobCount; ++i)
        {
            JobNode* node = AllocJobNode();
            StoreJob(node, nullptr, nullptr, 0, group);
            last->SetNext(node);
            last = node;
        }
        last->SetNext(nullptr);
        group->m_LastJob = last;
        group->m_PendingCount.store(jobCount, std::memory_order_relaxed);
        group->m_State.Store(first, group->m_State.LoadTag());
    }
    else
    {
        group->m_LastJob = nullptr;
        group->m_PendingCount.store(0, std::memory_order_relaxed);
    }
    group->m_CompletionFunction = nullptr;
    group->m_CompletionData = nullptr;
    group->m_Dependency = dependency;
    group->m_Affinity = nullptr;
    FreeDependencyArray(group);
    return group;
}

JobFence JobQueue::ScheduleGroup(JobGroup* group, uint32_t kickMode)
{
    AtomicNode* first;
    uint64_t tag;
    group->m_State.Load(first, tag);
    if (!first)
        return JobFence();
    uint32_t version = uint32_t(tag) + 2;
    int jobs = int(group->m_PendingCount.load(std::memory_order_relaxed) & kCountMask) - (group->m_CompletionFunction ? 1 : 0);
    AddPendingJobs(jobs);
    if (kickMode == kJobScheduleKickNow)
    {
        group->m_State.Store(nullptr, tag + 1);
        if (IsRealDependency(group->m_Dependency))
            ResolveDependencyChain(group->m_Dependency, first, group->m_LastJob);
        else
            m_ReadyJobs->PushRange(first, group->m_LastJob);
    }
    else
    {
        group->m_PendingCount.fetch_or(kHoldBit, std::memory_order_seq_cst);
        m_QueuedGroups->Enqueue(group->m_PoolNode);
    }
    SignalWorkers(jobs);
    return MakeFence(group, version);
}

// The scheduler wakes at most two workers; each woken worker passes two more of the owed wakes on
// while jobs still wait for hands, so waking a full pool costs every thread a few calls at most.
constexpr int32_t kWakesPassedOn = 2;

void JobQueue::SignalWorkers(int jobCount)
{
    const int n = std::min(m_WorkerCount, jobCount);
    if (n <= 0)
        return;
    const int now = std::min(n, kWakesPassedOn);
    // Workers asleep are woken for the jobs; those awake may be busy with others. The ones this
    // wakes are counted awake before they are let go, so a schedule racing this one takes none
    // of them for a worker still free.
    const int32_t awake = m_ActiveWorkerCount.fetch_add(now, std::memory_order_seq_cst);
    StartWorkers(awake + n);
    if (n > now)
    {
        int32_t owed = m_OwedWakes.load(std::memory_order_relaxed);
        while (!m_OwedWakes.compare_exchange_weak(owed, std::min<int32_t>(m_WorkerCount, owed + (n - now)), std::memory_order_relaxed))
        {
        }
    }
    WakeCounted(now);
}

void JobQueue::WakeWorkers(int32_t n)
{
    m_ActiveWorkerCount.fetch_add(n, std::memory_order_seq_cst);
    WakeCounted(n);
}

void JobQueue::WakeCounted(int32_t n)
{
    // A wake that found no sleeper is a token left for the next to sleep, which takes it
    // without leaving the count.
    const int32_t woken = m_WorkerSemaphore->Signal(n);
    if (woken != n)
        m_ActiveWorkerCount.fetch_sub(n - woken, std::memory_order_seq_cst);
}

void JobQueue::PassOnWakes()
{
    int32_t owed = m_OwedWakes.load(std::memory_order_relaxed);
    int32_t take;
    do
    {
        if (owed <= 0)
            return;
        take = std::min(owed, kWakesPassedOn);
    } while (!m_OwedWakes.compare_exchange_weak(owed, owed - take, std::memory_order_relaxed));
    // Wakes owed for jobs that others have started since are dropped. Awake workers are not
    // counted against the rest: one may be busy with a job that keeps it.
    take = std::min(take, m_PendingJobCount.load(std::memory_order_seq_cst));
    if (take > 0)
        WakeWorkers(take);
}

void JobQueue::HoldWorkersAwake()
{
    StartWorkers(m_WorkerCount);
    if (m_HoldAwake.fetch_add(1, std::memory_order_seq_cst) == 0)
        WakeWorkers(m_WorkerCount);
}

int JobQueue::ThreadSlot() const
{
    if (tSlotQueue == this)
        return tSlot;
    return CurrentThreadIsMainThread() ? m_WorkerCount : -1;
}

bool JobQueue::AnyGroupQueued() const
{
    if (!m_QueuedGroups->IsEmpty())
        return true;
    for (int i = 0; i <= m_WorkerCount; ++i)
        if (!m_ThreadGroups[i]->IsEmpty())
            return true;
    return false;
}

// The thread's own groups first, then the shared ones, then those offered to others.
AtomicNode* JobQueue::DequeueGroup(int slot)
{
    if (slot >= 0)
        if (AtomicNode* node = m_ThreadGroups[slot]->Dequeue())
            return node;
    if (AtomicNode* node = m_QueuedGroups->Dequeue())
        return node;
    const int slots = m_WorkerCount + 1;
    for (int i = 1; i <= slots; ++i)
    {
        const int owner = (slot + i + slots) % slots;
        LockFreeQueue* other = m_ThreadGroups[owner];
        // A worker that is looking takes its own in a moment; a busy or sleeping one's are fair game.
        if (!other->IsEmpty() && (owner == slot || !m_SlotStates[owner].looking.load(std::memory_order_relaxed)))
            if (AtomicNode* node = other->Dequeue())
                return node;
    }
    return nullptr;
}

void JobQueue::EnqueueGroupChain(AtomicNode* first, AtomicNode* last)
{
    // Runs of groups bound for one queue stay one range.
    while (first)
    {
        const auto target = [this](AtomicNode* node) {
            const JobAffinity* affinity = static_cast<JobGroup*>(node->m_Data[0])->m_Affinity;
            const int slot = affinity ? affinity->lastThread.load(std::memory_order_relaxed) : -1;
            return slot >= 0 && slot <= m_WorkerCount ? m_ThreadGroups[slot] : m_QueuedGroups;
        };
        LockFreeQueue* queue = target(first);
        AtomicNode* end = first;
        while (end != last && target(end->Next()) == queue)
            end = end->Next();
        AtomicNode* next = end == last ? nullptr : end->Next();
        queue->EnqueueRange(first, end);
        first = next;
    }
}

bool JobQueue::RefuseIfStopped() const
{
    if (!IsStopped())
        return false;
    ErrorString(kStoppedQueueError);
    return true;
}

JobFence JobQueue::ScheduleJob(JobFunc* function, void* userData, JobFence dependency, uint32_t kickMode)
{
    if (RefuseIfStopped())
        return JobFence();
    JobGroup* group = CreateGroup(1, dependency);
    StoreJob(static_cast<JobNode*>(group->m_State.LoadFirst()), reinterpret_cast<void*>(function), userData, 0, group);
    return ScheduleGroup(group, kickMode);
}

JobFence JobQueue::ScheduleJobForEach(JobForEachFunc* function, void* userData, uint32_t count, JobFunc* completion, JobFence dependency, uint32_t kickMode)
{
    if (count == 0 || RefuseIfStopped())
        return JobFence();
    JobGroup* group = CreateGroup(count, dependency);
    FillForEachGroup(group, function, userData, completion);
    return ScheduleGroup(group, kickMode);
}

JobFence JobQueue::ScheduleJobBatch(const JobBatchDesc* jobs, uint32_t count, JobFence dependency, uint32_t kickMode)
{
    if (count == 0 || RefuseIfStopped())
        return JobFence();
    JobGroup* group = CreateGroup(count, dependency);
    uint32_t index = 0;
    for (AtomicNode* node = group->m_State.LoadFirst(); node; node = node->m_Next, ++index)
        StoreJob(static_cast<JobNode*>(node), reinterpret_cast<void*>(jobs[index].function), jobs[index].userData, 0, group);
    return ScheduleGroup(group, kickMode);
}

JobFence JobQueue::CombineDependencies(JobFunc* completion, void* userData, const JobFence* fences, uint32_t count)
{
    if (count == 0 || RefuseIfStopped())
        return JobFence();
    JobGroup* group = CreateGroup(count, JobFence());
    SetCompletion(group, completion, userData);
    group->m_DependencyCount = count;
    group->m_Dependencies = static_cast<JobFence*>(VX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(JobFence) * count, 16));
    std::memcpy(static_cast<void*>(group->m_Dependencies), fences, sizeof(JobFence) * count);

    AtomicNode* first;
    uint64_t tag;
    group->m_State.Load(first, tag);
    uint32_t index = 0;
    for (AtomicNode* node = first; node; node = node->m_Next, ++index)
        StoreJob(static_cast<JobNode*>(node), reinterpret_cast<void*>(&NoOpJob), nullptr, index | kFlagCallWithIndex | kFlagOwnDependency, group);

    AddPendingJobs(int(count));
    group->m_State.Store(nullptr, tag + 1);
    AtomicNode* node = first;
    for (uint32_t i = 0; i < count; ++i)
    {
        AtomicNode* next = node->m_Next;
        if (IsRealDependency(fences[i]))
            ResolveDependencyChain(fences[i], node, node);
        else
            m_ReadyJobs->Push(node);
        node = next;
    }
    SignalWorkers(int(count));
    return MakeFence(group, uint32_t(tag) + 2);
}

// ---- dependencies ----

void JobQueue::ResolveDependencyChain(JobFence dependency, AtomicNode* first, AtomicNode* last)
{
    JobGroup* dep = dependency.group;
    uint32_t version = dependency.version;
    while (dep && dep != m_NoDependencyFence.group)
    {
        AtomicNode* depFirst;
        uint64_t tag;
        dep->m_State.Load(depFirst, tag);
        if (uint32_t(tag) == version - 2)
        {
            if (IsEmptyGroupState(depFirst, tag, version))
                break;
            if (dep->m_State.TakeIfUnchanged(depFirst, tag))
            {
                // Holding dep's jobs keeps it from finishing and being reused, so only
                // now is its dependency safe to read.
                const JobFence next = dep->m_Dependency;
                // Our chain waits for dep, and dep's own jobs wait for its dependency.
                dep->m_State.PushIfTag(first, last, tag + 1);
                first = depFirst;
                last = dep->m_LastJob;
                dep = next.group;
                version = next.version;
                continue;
            }
            tag = tag + 1;
        }
        else if (uint32_t(tag) != version - 1)
            break;
        if (!dep->m_State.PushIfTag(first, last, tag))
            m_ReadyJobs->PushRange(first, last);
        return;
    }
    if (first)
        m_ReadyJobs->PushRange(first, last);
}

void JobQueue::ResolveDependency(JobFence dependency)
{
    JobGroup* dep = dependency.group;
    uint32_t version = dependency.version;
    AtomicNode* first;
    uint64_t tag;
    dep->m_State.Load(first, tag);
    if (uint32_t(tag) == version - 2)
    {
        if (IsEmptyGroupState(first, tag, version))
            return;
        ErrorString("JobQueue::ResolveDependency should no longer be used. (-2)");
        if (TryKickAndRun(dep, first, tag, 1) == 1)
            return;
    }
    while (uint32_t(dep->m_State.LoadTag()) == version - 1)
    {
        ErrorString("JobQueue::ResolveDependency should no longer be used. (-1)");
        if (AtomicNode* node = m_ReadyJobs->Pop())
        {
            JobNode* job = static_cast<JobNode*>(node);
            JobGroup* owner = job->Group();
            if (ExecuteJob(job, owner->m_State.LoadTag() + 1, 1) == 1 && owner == dep)
                return;
        }
        else
            Thread::Yield();
    }
}

// ---- running ----

int JobQueue::ExecuteJob(JobNode* job, uint64_t completionTag, uint32_t decrement)
{
    m_PendingJobCount.fetch_sub(1, std::memory_order_seq_cst);
    JobGroup* group = job->Group();
    if (tSlotQueue == this && m_SlotStates[tSlot].looking.load(std::memory_order_relaxed))
        m_SlotStates[tSlot].looking.store(false, std::memory_order_relaxed);
    if (group->m_Affinity)
        group->m_Affinity->lastThread.store(ThreadSlot(), std::memory_order_relaxed);
    uint32_t flags = job->flags;
    const JobFence& dependency = (flags & kFlagOwnDependency) ? group->m_Dependencies[flags & kIndexMask] : group->m_Dependency;
    if (IsRealDependency(dependency) && !IsJobFenceDone(dependency))
        ResolveDependency(dependency);

    if (flags & kFlagCallWithIndex)
        reinterpret_cast<JobForEachFunc*>(job->Function())(job->UserData(), flags & kIndexMask);
    else
        reinterpret_cast<JobFunc*>(job->Function())(job->UserData());

    // Read before the decrement: once this job no longer counts, another thread may
    // finish the group and hand it out again with another completion.
    JobFunc* const completion = group->m_CompletionFunction;
    uint32_t count = group->m_PendingCount.fetch_sub(decrement, std::memory_order_seq_cst) - decrement;
    if (completion && (count & kCountMask) == 1)
    {
        completion(group->m_CompletionData);
        count = group->m_PendingCount.fetch_sub(1, std::memory_order_seq_cst) - 1;
    }
    if ((count & kCountMask) != 0)
    {
        FreeJobNode(job);
        return 0;
    }
    AtomicNode* continuations = group->m_State.ExchangeForTag(completionTag);
    WakeContinuations(continuations);
    if (count == 0)
        ReleaseGroup(group);
    FreeJobNode(job);
    return 1;
}

void JobQueue::WakeContinuations(AtomicNode* list)
{
    AtomicNode* readyFirst = nullptr;
    AtomicNode* readyLast = nullptr;
    AtomicNode* spent = nullptr;
    int readyCount = 0;
    for (AtomicNode* node = list; node;)
    {
        AtomicNode* next = node->m_Next;
        JobNode* job = static_cast<JobNode*>(node);
        if (job->Function() == reinterpret_cast<void*>(&SignalWaiter))
        {
            static_cast<WaiterRecord*>(job->UserData())->semaphore.Signal();
            node->SetNext(spent);
            spent = node;
        }
        else
        {
            node->SetNext(readyFirst);
            if (!readyLast)
                readyLast = node;
            readyFirst = node;
            ++readyCount;
        }
        node = next;
    }
    if (readyFirst)
    {
        m_ReadyJobs->PushRange(readyFirst, readyLast);
        SignalWorkers(readyCount);
    }
    while (spent)
    {
        AtomicNode* next = spent->m_Next;
        FreeJobNode(spent);
        spent = next;
    }
}

bool JobQueue::RunReadyJob()
{
    AtomicNode* node = m_ReadyJobs->Pop();
    if (!node)
        return false;
    JobNode* job = static_cast<JobNode*>(node);
    ExecuteJob(job, job->Group()->m_State.LoadTag() + 1, 1);
    return true;
}

void JobQueue::DropHold(JobGroup* group)
{
    uint32_t count = group->m_PendingCount.fetch_add(kHoldBit, std::memory_order_seq_cst) + kHoldBit;
    if (count != 0)
        return;
    // Finished and unreferenced; wait for the finishing thread's tag exchange.
    while (group->m_State.LoadTag() & 1)
        Thread::Yield();
    ReleaseGroup(group);
}

bool JobQueue::KickQueuedGroup() { return KickQueuedGroupFound() != kFoundNothing; }

JobQueue::Found JobQueue::KickQueuedGroupFound() { return KickDequeuedGroup(DequeueGroup(ThreadSlot())); }

JobQueue::Found JobQueue::KickDequeuedGroup(AtomicNode* node)
{
    if (!node)
        return kFoundNothing;
    // Groups still queued behind this one came with it: a batch, even of one-job groups.
    const bool batch = AnyGroupQueued();
    JobGroup* group = static_cast<JobGroup*>(node->m_Data[0]);
    group->m_PoolNode = node;
    // The queue's hold keeps the group from being reused, and its tag only grows: an odd or
    // later tag seen here means kicked, and the take below checks an even one.
    AtomicNode* first;
    uint64_t tag;
    group->m_State.Snapshot(first, tag);
    if (first && !(tag & 1))
    {
        return TryKickAndRun(group, first, tag, kHoldBit | 1) == 1 && !batch ? kFoundLoneJob : kFoundWork;
    }
    DropHold(group);
    return kFoundStaleGroup;
}

int JobQueue::TryKickAndRun(JobGroup* group, AtomicNode* first, uint64_t tag, uint32_t decrement)
{
    if (group->m_State.TakeIfUnchanged(first, tag))
    {
        // A dependency already done holds nothing back: the group runs here like one without.
        if (!IsRealDependency(group->m_Dependency) || IsJobFenceDone(group->m_Dependency))
        {
            AtomicNode* rest = first->m_Next;
            if (rest)
                m_ReadyJobs->PushRange(rest, group->m_LastJob);
            ExecuteJob(static_cast<JobNode*>(first), tag + 2, decrement);
            return rest ? -1 : 1;
        }
        ResolveDependencyChain(group->m_Dependency, first, group->m_LastJob);
    }
    if (decrement & kHoldBit)
        DropHold(group);
    return 0;
}

bool JobQueue::ExecuteOneJob()
{
    if (IsStopped())
        return false;
    return RunReadyJob() || KickQueuedGroup();
}

void* JobQueue::WorkerEntry(void* queue)
{
    static_cast<JobQueue*>(queue)->WorkerLoop();
    return nullptr;
}

void JobQueue::WorkerLoop()
{
    // The zero-length sleep is the spin step: without this the kernel's default timer slack
    // stretches each one to some fifty microseconds.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    const int idleLimit = gBootMaxNumLoopsNoJobBeforeGoingIdle();
    tSlotQueue = this;
    tSlot = m_NextWorkerSlot.fetch_add(1, std::memory_order_relaxed);
    int idle = 0;
    PollDeadline poll(kWorkerPollTime, kWorkerMaxPauses);
    // A worker polls the lists a moment before it blocks only after a job of a group of
    // several or of a queued run of groups, or held: work that came in a batch, whose next
    // batch is near. After a lone queued job, or a wake that found nothing, it goes back to
    // the semaphore, whose waiters spin a moment before they sleep and which every schedule
    // signals. A lone job is most often one its scheduler is about to run itself: pollers
    // would each take the lists' lines from it and race it for the group.
    bool polling = false;
    std::atomic<bool>& looking = m_SlotStates[tSlot].looking;
    while (m_QuitMode.load(std::memory_order_acquire) != kQuitNow)
    {
        if (!looking.load(std::memory_order_relaxed))
            looking.store(true, std::memory_order_seq_cst);
        const Found found = RunReadyJob() ? kFoundWork : KickQueuedGroupFound();
        if (found != kFoundNothing)
        {
            idle = 0;
            // A group someone else already kicked brings no job: a poll goes on at its pace.
            if (found != kFoundStaleGroup)
            {
                polling = found == kFoundWork;
                poll.Restart();
            }
            continue;
        }
        if (m_QuitMode.load(std::memory_order_acquire) == kQuitWhenIdle)
            break;
        // Polling reads only the lists: the counters, which every scheduling call changes,
        // are read once the poll is over. An idle limit of 0 asks for workers that block as
        // soon as they find nothing.
        const bool held = idleLimit != 0 && WorkersHeldAwake();
        if ((held || (polling && idleLimit != 0)) && poll.KeepPolling())
            continue;
        polling = false;
        if (idle != idleLimit && m_PendingJobCount.load(std::memory_order_seq_cst) >= m_ActiveWorkerCount.load(std::memory_order_seq_cst))
        {
            Thread::Sleep(0);
            ++idle;
            continue;
        }
        poll.Restart();
        if (held)
            continue;
        looking.store(false, std::memory_order_relaxed);
        // Out of the awake count only once among the sleepers, and back in by the wake that
        // lets it go: a worker on its way to a job is never taken for a free one.
        if (!m_WorkerSemaphore->TakeOrJoinWaiters())
        {
            m_ActiveWorkerCount.fetch_sub(1, std::memory_order_seq_cst);
            m_WorkerSemaphore->Park();
        }
        if (auto* woke = gJobWorkerWokeHook.Resolve(nullptr)) [[unlikely]]
            woke(*this);
        PassOnWakes();
        idle = 0;
    }
    m_ActiveWorkerCount.fetch_sub(1, std::memory_order_seq_cst);
}

// ---- waiting ----

bool JobQueue::AddWaiter(JobGroup* group, uint64_t runningTag)
{
    JobNode* node = AllocJobNode();
    StoreJob(node, reinterpret_cast<void*>(&SignalWaiter), GetWaiterRecord(), 0, nullptr);
    if (group->m_State.PushIfTag(node, node, runningTag))
        return true;
    FreeJobNode(node);
    return false;
}

// A wait that would have ended within the full poll earns the longer poll back; one that
// outlasted both its poll and the full poll halves the next.
void JobQueue::AdaptMainWaitPoll(bool polledOut, int64_t waitedMicros)
{
    const int64_t now = GetMainWaitPollMicros();
    if (waitedMicros <= kWaiterPollTime.count())
        m_MainWaitPollMicros.store(std::min<int64_t>(kWaiterPollTime.count(), now * 4), std::memory_order_relaxed);
    else if (polledOut)
        m_MainWaitPollMicros.store(std::max<int64_t>(kWaiterMinPollTime.count(), now / 2), std::memory_order_relaxed);
}

void JobQueue::WaitForJobGroup(JobGroup* group, uint32_t version)
{
    // After shut-down nothing will ever run the group's jobs.
    if (!group || IsStopped())
        return;
    AtomicNode* first;
    uint64_t tag;
    group->m_State.Load(first, tag);
    if (uint32_t(tag) == version - 2)
    {
        if (IsEmptyGroupState(first, tag, version))
            return;
        // Still first in the queue of groups: taken from there as a worker would, its hold
        // with it, so that no worker has to touch the group after it is done.
        const int slot = ThreadSlot();
        LockFreeQueue* front = m_QueuedGroups->PeekFront() == group ? m_QueuedGroups : nullptr;
        if (!front && slot >= 0 && m_ThreadGroups[slot]->PeekFront() == group)
            front = m_ThreadGroups[slot];
        if (front)
        {
            KickDequeuedGroup(front->Dequeue());
            group->m_State.Load(first, tag);
        }
        if (uint32_t(tag) == version - 2 && TryKickAndRun(group, first, tag, 1) == 1)
            return;
    }
    const bool mainThread = CurrentThreadIsMainThread();
    PollDeadline poll(mainThread ? std::chrono::microseconds(GetMainWaitPollMicros()) : kWaiterPollTime, kWaiterMaxPauses);
    std::chrono::steady_clock::time_point pollStart;
    bool polled = false, polledOut = false;
    for (;;)
    {
        tag = group->m_State.LoadTag();
        if (uint32_t(tag) != version - 1)
        {
            if (polled)
                AdaptMainWaitPoll(polledOut, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - pollStart).count());
            return;
        }
        if (AtomicNode* node = m_ReadyJobs->Pop())
        {
            JobNode* job = static_cast<JobNode*>(node);
            JobGroup* owner = job->Group();
            if (ExecuteJob(job, owner->m_State.LoadTag() + 1, 1) == 1 && owner == group)
                return;
            poll.Restart();
            continue;
        }
        // Groups still queued are work no worker has reached yet: a waiter with free hands takes
        // them too, so a frame of one-job groups has its waiter's hands as well as the workers'.
        if (KickQueuedGroupFound() != kFoundNothing)
        {
            poll.Restart();
            continue;
        }
        if (mainThread)
        {
            // The last jobs are usually moments from done: being woken would cost more.
            if (!polled)
                pollStart = std::chrono::steady_clock::now();
            polled = true;
            if (poll.KeepPolling())
                continue;
            poll.Restart();
            polledOut = true;
            if (WorkersHeldAwake())
                continue;
            if (AddWaiter(group, tag))
            {
                m_MainWaitBlocks.fetch_add(1, std::memory_order_relaxed);
                GetWaiterRecord()->semaphore.Wait();
            }
        }
        else
            Thread::Yield();
    }
}

// ---- batches ----

BatchedJobScheduler::BatchedJobScheduler(uint32_t flags, int maximumJobs)
    : m_First(nullptr), m_Last(nullptr), m_MaxJobs(maximumJobs), m_JobCount(0)
{
    JobQueue* queue = GetJobQueue();
    m_DefaultDependency = (flags & kNoDependency) || !queue ? JobFence() : queue->GetNoDependencyFence();
    if (m_MaxJobs == kLimitToWorkerCount)
        m_MaxJobs = std::max(1, GetJobQueueThreadCount());
}

BatchedJobScheduler::~BatchedJobScheduler()
{
    KickJobs();
}

void BatchedJobScheduler::AddGroup(JobFence& fence, JobGroup* group, uint32_t jobs)
{
    group->m_PendingCount.fetch_or(kHoldBit, std::memory_order_relaxed);
    if (m_Last)
        m_Last->m_PoolNode->SetNext(group->m_PoolNode);
    else
        m_First = group;
    m_Last = group;
    fence = MakeFence(group, uint32_t(group->m_State.LoadTag()) + 2);
    m_JobCount += int(jobs);
    if (m_MaxJobs > 0 && m_JobCount >= m_MaxJobs)
        KickJobs();
}

void BatchedJobScheduler::ScheduleJobDepends(JobFence& fence, JobFunc* function, void* userData, JobFence dependency, JobAffinity* affinity)
{
    SyncJobFence(fence);
    JobQueue* queue = MainQueueForScheduling();
    if (!queue)
        return;
    JobGroup* group = queue->CreateGroup(1, dependency.HasGroup() ? dependency : m_DefaultDependency);
    group->m_Affinity = affinity;
    StoreJob(static_cast<JobNode*>(group->m_State.LoadFirst()), reinterpret_cast<void*>(function), userData, 0, group);
    AddGroup(fence, group, 1);
}

void BatchedJobScheduler::ScheduleJobForEachDepends(JobFence& fence, JobForEachFunc* function, void* userData, uint32_t count, JobFunc* completion, JobFence dependency)
{
    SyncJobFence(fence);
    JobQueue* queue = count != 0 ? MainQueueForScheduling() : nullptr;
    if (!queue)
        return;
    JobGroup* group = queue->CreateGroup(count, dependency.HasGroup() ? dependency : m_DefaultDependency);
    FillForEachGroup(group, function, userData, completion);
    AddGroup(fence, group, count);
}

void BatchedJobScheduler::KickJobs()
{
    if (!m_First || m_JobCount == 0)
        return;
    JobQueue* queue = GetJobQueue();
    if (!queue || queue->RefuseIfStopped())
    {
        // The held groups stay unrun; clean-up frees them.
        m_First = m_Last = nullptr;
        m_JobCount = 0;
        return;
    }
    // Counting at scheduling time keeps the pending-job count exact even when
    // a waiter has already run some of these jobs.
    queue->AddPendingJobs(m_JobCount);
    queue->EnqueueGroupChain(m_First->m_PoolNode, m_Last->m_PoolNode);
    queue->SignalWorkers(m_JobCount);
    m_First = m_Last = nullptr;
    m_JobCount = 0;
}

// ---- fences on the main queue ----

namespace
{
JobFence DependencyOrDefault(JobQueue* queue, JobFence dependency, uint32_t flags)
{
    return NamesLiveGroup(dependency) ? dependency : queue->DefaultDependency(flags);
}

uint32_t KickMode(uint32_t flags) { return flags & ~uint32_t(kJobScheduleNoDependency); }
}

void ScheduleJob(JobFence& fence, JobFunc* function, void* userData, uint32_t flags)
{
    ScheduleJobDepends(fence, function, userData, JobFence(), flags);
}

void ScheduleJobDepends(JobFence& fence, JobFunc* function, void* userData, JobFence dependency, uint32_t flags)
{
    SyncJobFence(fence);
    JobQueue* queue = MainQueueForScheduling();
    if (!queue)
        return;
    fence = queue->ScheduleJob(function, userData, DependencyOrDefault(queue, dependency, flags), KickMode(flags));
}

void ScheduleJobForEach(JobFence& fence, JobForEachFunc* function, void* userData, uint32_t count, JobFunc* completion, uint32_t flags)
{
    ScheduleJobForEachDepends(fence, function, userData, count, completion, JobFence(), flags);
}

void ScheduleJobForEachDepends(JobFence& fence, JobForEachFunc* function, void* userData, uint32_t count, JobFunc* completion, JobFence dependency, uint32_t flags)
{
    SyncJobFence(fence);
    JobQueue* queue = MainQueueForScheduling();
    if (!queue)
        return;
    fence = queue->ScheduleJobForEach(function, userData, count, completion, DependencyOrDefault(queue, dependency, flags), KickMode(flags));
}

void ScheduleJobBatch(JobFence& fence, const JobBatchDesc* jobs, uint32_t count, uint32_t flags)
{
    ScheduleJobBatch(fence, jobs, count, JobFence(), flags);
}

void ScheduleJobBatch(JobFence& fence, const JobBatchDesc* jobs, uint32_t count, JobFence dependency, uint32_t flags)
{
    SyncJobFence(fence);
    JobQueue* queue = MainQueueForScheduling();
    if (!queue)
        return;
    fence = queue->ScheduleJobBatch(jobs, count, DependencyOrDefault(queue, dependency, flags), KickMode(flags));
}

bool IsJobFenceDone(const JobFence& fence)
{
    if (!NamesLiveGroup(fence))
        return true;
    AtomicNode* first;
    uint64_t tag;
    fence.group->m_State.Load(first, tag);
    uint32_t t = uint32_t(tag);
    if (IsEmptyGroupState(first, tag, fence.version))
        return true;
    return t != fence.version - 2 && t != fence.version - 1;
}

void WaitJobFence(const JobFence& fence)
{
    if (!NamesLiveGroup(fence))
        return;
    if (gMainQueue)
        gMainQueue->WaitForJobGroup(fence.group, fence.version);
}

void SyncJobFence(JobFence& fence)
{
    if (!fence.group)
        return;
    WaitJobFence(fence);
    ClearJobFence(fence);
}

void CombineJobFences(JobFence& result, BatchedJobScheduler* scheduler, const JobFence* fences, uint32_t count)
{
    if (count == 0)
    {
        result = JobFence();
        return;
    }
    bool allSame = true;
    for (uint32_t i = 1; i < count && allSame; ++i)
        allSame = fences[i] == fences[0];
    if (allSame)
    {
        result = fences[0];
        return;
    }
    if (scheduler)
        scheduler->KickJobs();
    JobQueue* queue = MainQueueForScheduling();
    result = queue ? queue->CombineDependencies(nullptr, nullptr, fences, count) : JobFence();
}

void SyncJobFences(JobFence* fences, uint32_t count)
{
    JobFence combined;
    CombineJobFences(combined, gBatchScheduler, fences, count);
    SyncJobFence(combined);
    for (uint32_t i = 0; i < count; ++i)
        ClearJobFence(fences[i]);
}

// ---- the job system ----

Slot<ProcessorCountFunc> gProcessorCountProvider("ProcessorCountProvider", SlotUse::kOptional);

int GetUsableProcessorCount()
{
    ProcessorCountFunc* provider = gProcessorCountProvider.Get();
    return provider != nullptr ? provider() : DefaultProcessorCount();
}

JobQueue* CreateJobQueue(const char* groupName, const char* workerName, int workerCount)
{
    EnsurePools();
    if (workerCount == -1)
    {
        workerCount = GetUsableProcessorCount() - 1;
    }
    workerCount = std::clamp(workerCount, 0, kMaxWorkerCount);
    if (workerCount == 0)
        workerCount = 1;
    return new JobQueue(workerCount, 0x40000, -1, groupName, workerName);
}

void InitializeJobSystem(int workerCount)
{
    gMainQueue = CreateJobQueue("Job", "Worker", workerCount);
    CreateBackgroundJobQueue();
    gBatchScheduler = VX_NEW(BatchedJobScheduler, kMemJobScheduler, 0u, int(BatchedJobScheduler::kNoLimit));
}

void StopJobQueues()
{
    if (gBatchScheduler)
        gBatchScheduler->KickJobs();
    if (gMainQueue)
        gMainQueue->Shutdown(JobQueue::kQuitNow);
    if (BackgroundJobQueue* background = GetBackgroundJobQueue())
        background->GetQueue().Shutdown(JobQueue::kQuitWhenIdle);
}

void CleanupJobSystem()
{
    VX_DELETE(gBatchScheduler, kMemJobScheduler);
    gBatchScheduler = nullptr;
    DestroyBackgroundJobQueue();
    delete gMainQueue;
    gMainQueue = nullptr;
    // Pooled or stranded by a shut-down alike: every group owns one pool node.
    for (JobGroup* group = gAllocatedGroups.exchange(nullptr); group;)
    {
        JobGroup* next = group->m_AllocatedNext;
        FreeDependencyArray(group);
        VX_FREE(kMemThread, group->m_PoolNode);
        VX_FREE(kMemThread, group);
        group = next;
    }
    for (JobNode* node = gAllocatedJobNodes.exchange(nullptr); node;)
    {
        JobNode* next = node->allocatedNext;
        VX_FREE(kMemThread, node);
        node = next;
    }
    DestroyLockFreeStack(gGroupPool);
    gGroupPool = nullptr;
    DestroyLockFreeStack(gJobNodePool);
    gJobNodePool = nullptr;
    gJobSystemEra.fetch_add(1, std::memory_order_relaxed);
}

JobQueue* GetJobQueue() { return gMainQueue; }
int GetJobQueueThreadCount() { return gMainQueue ? gMainQueue->GetWorkerCount() : 0; }
BatchedJobScheduler* GetGlobalBatchedJobScheduler() { return gBatchScheduler; }

bool ExecuteOneJobQueueJob()
{
    return gMainQueue && gMainQueue->ExecuteOneJob();
}

WorkersAwakeScope::WorkersAwakeScope() : m_Queue(gMainQueue && !gMainQueue->IsStopped() ? gMainQueue : nullptr)
{
    if (m_Queue)
        m_Queue->HoldWorkersAwake();
}

WorkersAwakeScope::~WorkersAwakeScope()
{
    if (m_Queue)
        m_Queue->ReleaseWorkers();
}
