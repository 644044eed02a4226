#pragma once
// The queue for long-running work, with its own low-priority workers, and the
// callbacks such work leaves for the main thread's next frame.
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/MemoryLabels.h"

class LockFreeQueue;
class LockFreeStack;

class BackgroundJobQueue
{
public:
    static constexpr int kWorkerCount = 16;
    static constexpr uint64_t kTempAllocatorSize = 0x8000;

    explicit BackgroundJobQueue(MemLabelId label);
    // Lets every queued background job finish; drops callbacks still pending.
    ~BackgroundJobQueue();
    BackgroundJobQueue(const BackgroundJobQueue&) = delete;
    BackgroundJobQueue& operator=(const BackgroundJobQueue&) = delete;

    // An empty dependency means none; sync the fence through GetQueue().
    JobFence ScheduleJob(JobFunc* function, void* userData, JobFence dependency = JobFence(), uint32_t kickMode = 0);
    // Safe from any thread; runs on the main thread in ExecuteMainThreadJobs.
    void ScheduleMainThreadJob(JobFunc* function, void* userData);
    // Main thread only: runs every queued callback, oldest first.
    void ExecuteMainThreadJobs();

    JobQueue& GetQueue() { return *m_Queue; }

private:
    JobQueue* m_Queue;
    LockFreeQueue* m_MainThreadCallbacks;
    LockFreeStack* m_CallbackNodePool;
    MemLabelId m_Label;
};

void CreateBackgroundJobQueue();
BackgroundJobQueue* GetBackgroundJobQueue();
void DestroyBackgroundJobQueue();
