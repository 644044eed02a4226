#include "Runtime/Jobs/BackgroundJobQueue.h"

#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/LockFreeQueue.h"
#include "Runtime/Threads/LockFreeStack.h"

namespace
{
BackgroundJobQueue* gBackgroundJobQueue = nullptr;

// Function and data of one callback; it travels with its node through the
// queue's payload, so node and block are reused together.
struct alignas(16) CallbackBlock
{
    JobFunc* function;
    void* userData;
};

CallbackBlock* BlockOf(AtomicNode* node) { return static_cast<CallbackBlock*>(node->m_Data[0]); }
}

BackgroundJobQueue::BackgroundJobQueue(MemLabelId label)
    : m_Label(label)
{
    m_Queue = VX_NEW(JobQueue, kMemJobScheduler, kWorkerCount, kTempAllocatorSize, -1, "Background Job", "Worker");
    m_Queue->SetThreadPriority(ThreadPriority::Low);
    m_MainThreadCallbacks = CreateLockFreeQueue(kMemThread);
    m_CallbackNodePool = CreateLockFreeStack();
}

BackgroundJobQueue::~BackgroundJobQueue()
{
    m_Queue->Shutdown(JobQueue::kQuitWhenIdle);
    VX_DELETE(m_Queue, kMemJobScheduler);
    m_Queue = nullptr;

    while (AtomicNode* node = m_MainThreadCallbacks->Dequeue())
        m_CallbackNodePool->Push(node);
    while (AtomicNode* node = m_CallbackNodePool->Pop())
    {
        VX_FREE(kMemThread, BlockOf(node));
        VX_FREE(kMemThread, node);
    }
    DestroyLockFreeQueue(m_MainThreadCallbacks, kMemThread);
    DestroyLockFreeStack(m_CallbackNodePool);
}

JobFence BackgroundJobQueue::ScheduleJob(JobFunc* function, void* userData, JobFence dependency, uint32_t kickMode)
{
    return m_Queue->ScheduleJob(function, userData, dependency, kickMode);
}

void BackgroundJobQueue::ScheduleMainThreadJob(JobFunc* function, void* userData)
{
    AtomicNode* node = m_CallbackNodePool->Pop();
    if (!node)
    {
        node = new (VX_MALLOC_ALIGNED(kMemThread, sizeof(AtomicNode), 16)) AtomicNode();
        node->m_Data[0] = VX_MALLOC_ALIGNED(kMemThread, sizeof(CallbackBlock), 16);
    }
    CallbackBlock* block = BlockOf(node);
    block->function = function;
    block->userData = userData;
    m_MainThreadCallbacks->Enqueue(node);
}

void BackgroundJobQueue::ExecuteMainThreadJobs()
{
    while (AtomicNode* node = m_MainThreadCallbacks->Dequeue())
    {
        CallbackBlock* block = BlockOf(node);
        block->function(block->userData);
        m_CallbackNodePool->Push(node);
    }
}

void CreateBackgroundJobQueue()
{
    if (!gBackgroundJobQueue)
        gBackgroundJobQueue = VX_NEW(BackgroundJobQueue, kMemThread, kMemThread);
}

BackgroundJobQueue* GetBackgroundJobQueue() { return gBackgroundJobQueue; }

void DestroyBackgroundJobQueue()
{
    VX_DELETE(gBackgroundJobQueue, kMemThread);
    gBackgroundJobQueue = nullptr;
}
