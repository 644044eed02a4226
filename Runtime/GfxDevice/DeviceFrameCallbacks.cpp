#include "Runtime/GfxDevice/DeviceFrameCallbacks.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/GfxDevice/PluginInterface.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/LockFreeQueue.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
int32_t s_DeviceEventRenderer = 0;

LockFreeQueue* s_EndOfFrameQueues[2] = {};
int s_EndOfFrameIndex = 0;
bool s_RunningEndOfFrame = false;

void CreateEndOfFrameQueues()
{
    for (LockFreeQueue*& queue : s_EndOfFrameQueues)
        if (queue == nullptr)
            queue = CreateLockFreeQueue(kMemThread);
}

void RunAndFree(AtomicNode* node)
{
    EndOfFrameCallback* callback = static_cast<EndOfFrameCallback*>(node->m_Data[0]);
    VX_FREE(kMemThread, node);
    if (callback != nullptr)
    {
        callback->Invoke();
        VX_DELETE(callback, kMemThread);
    }
}

// Takes everything queued so far, so callbacks that register while these run wait
// for the next call instead of being run again in this one.
AtomicNode* DetachQueue(LockFreeQueue* queue)
{
    AtomicNode* first = nullptr;
    AtomicNode** link = &first;
    while (AtomicNode* node = queue->Dequeue())
    {
        node->m_Next = nullptr;
        *link = node;
        link = &node->m_Next;
    }
    return first;
}

void RunDetached(AtomicNode* node)
{
    while (node != nullptr)
    {
        AtomicNode* next = node->m_Next;
        RunAndFree(node);
        node = next;
    }
}

void InitializeEndOfFrameQueues(void*) { CreateEndOfFrameQueues(); }

void CleanupEndOfFrameQueues(void*)
{
    for (int i = 0; i < 2; ++i)
    {
        LockFreeQueue*& queue = s_EndOfFrameQueues[(s_EndOfFrameIndex + i) & 1];
        if (queue == nullptr)
            continue;
        RunDetached(DetachQueue(queue));
        DestroyLockFreeQueue(queue, kMemThread);
        queue = nullptr;
    }
    s_EndOfFrameIndex = 0;
}

RuntimeInitCleanupNode s_EndOfFrameNode;
} // namespace
REGISTER_RUNTIME_INIT_CLEANUP(s_EndOfFrameNode, InitializeEndOfFrameQueues, CleanupEndOfFrameQueues, 0, nullptr);

void RegisterEndOfFrameCallback(EndOfFrameCallback* callback, bool nextFrame)
{
    CreateEndOfFrameQueues();
    AtomicNode* node = new (VX_MALLOC_ALIGNED(kMemThread, sizeof(AtomicNode), 16)) AtomicNode();
    node->m_Data[0] = callback;
    const int index = __atomic_load_n(&s_EndOfFrameIndex, __ATOMIC_ACQUIRE);
    // While the callbacks of a frame run, that frame is over: both kinds wait for the next one.
    const bool running = __atomic_load_n(&s_RunningEndOfFrame, __ATOMIC_ACQUIRE);
    s_EndOfFrameQueues[nextFrame && !running ? 1 - index : index]->Enqueue(node);
}

void TriggerEndOfFrameCallbacks()
{
    CreateEndOfFrameQueues();
    const int index = s_EndOfFrameIndex;
    AtomicNode* due = DetachQueue(s_EndOfFrameQueues[index]);
    // Flip before running, so what the callbacks register lands in the next call's queue
    // instead of being run again in this one.
    __atomic_store_n(&s_EndOfFrameIndex, 1 - index, __ATOMIC_RELEASE);
    __atomic_store_n(&s_RunningEndOfFrame, true, __ATOMIC_RELEASE);
    RunDetached(due);
    __atomic_store_n(&s_RunningEndOfFrame, false, __ATOMIC_RELEASE);
}

void InvokeDeviceEventCallbacks(int32_t rendererValue, int32_t deviceEvent)
{
    if (deviceEvent == 0)
        s_DeviceEventRenderer = rendererValue;
    GlobalCallbacks::Get().deviceEvent.Invoke(deviceEvent, nullptr);
    NotifyPluginGraphicsDeviceEvent(rendererValue, deviceEvent);
}

int32_t GetDeviceEventRendererValue() { return s_DeviceEventRenderer; }

void InvokeRenderEventCallbacks(int32_t) {}
int32_t GetRenderingPluginCount() { return 0; }
void CallRenderingPluginCallback(int32_t, int32_t) {}
