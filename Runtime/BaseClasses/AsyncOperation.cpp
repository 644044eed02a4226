#include "Runtime/BaseClasses/AsyncOperation.h"
#include <new>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Memory/MemoryMacros.h"

template <class T>
BlockRingQueue<T>::BlockRingQueue(uint64_t limit, MemLabelId label, size_t firstBlockSize) : m_Limit(limit), m_Label(label)
{
    AddBlock(firstBlockSize);
}

template <class T>
bool BlockRingQueue<T>::AddBlock(size_t capacity)
{
    if (m_TotalSlots.load(std::memory_order_relaxed) >= m_Limit)
        return false;
    void* memory = VX_MALLOC_ALIGNED(m_Label, sizeof(Block), 64);
    if (memory == nullptr)
        return false;
    Block* block = new (memory) Block(capacity, m_Label);
    Block* last = m_WriteBlock.load(std::memory_order_acquire);
    if (last != nullptr)
        last->next.store(block, std::memory_order_release);
    else
        m_ReadBlock.store(block, std::memory_order_release);
    m_WriteBlock.store(block, std::memory_order_release);
    m_TotalSlots.fetch_add(capacity, std::memory_order_relaxed);
    return true;
}

template <class T>
void BlockRingQueue<T>::Destroy()
{
    Block* b = m_ReadBlock.load(std::memory_order_acquire);
    while (b != nullptr)
    {
        Block* next = b->next.load(std::memory_order_acquire);
        b->~Block();
        VX_FREE(m_Label, b);
        b = next;
    }
    m_ReadBlock.store(nullptr, std::memory_order_release);
    m_WriteBlock.store(nullptr, std::memory_order_release);
}

template class BlockRingQueue<int32_t>;
template class BlockRingQueue<LoadedObjectEntry>;

namespace
{
const uint64_t kLoadQueueLimit = 4294967295u;
const size_t kLoadQueueFirstBlock = 1024;

template <class Queue>
Queue* CreateQueue()
{
    void* memory = VX_MALLOC_ALIGNED(kMemSerialization, sizeof(Queue), 8);
    return memory != nullptr ? new (memory) Queue(kLoadQueueLimit, kMemSerialization, kLoadQueueFirstBlock) : nullptr;
}

template <class Queue>
void DestroyQueue(Queue*& queue)
{
    if (queue != nullptr)
    {
        queue->Destroy();
        queue->~Queue();
    }
    VX_FREE(kMemSerialization, queue);
    queue = nullptr;
}
} // namespace

void LoadedObjectQueues::Create()
{
    instanceIDs = CreateQueue<BlockRingQueue<int32_t>>();
    entries = CreateQueue<BlockRingQueue<LoadedObjectEntry>>();
}

void LoadedObjectQueues::Destroy()
{
    DestroyQueue(instanceIDs);
    DestroyQueue(entries);
}

namespace
{
}

Slot<AsyncOperationManagedCompletion> gAsyncOperationManagedCompletion("AsyncOperationManagedCompletion");

AsyncOperation::~AsyncOperation() { ReleaseScriptingObject(); }

void AsyncOperation::ReleaseScriptingObject()
{
    if (m_ScriptingObject.HasHandle())
        if (IScriptingObjectBridge* bridge = GetIScriptingObjectBridge())
            bridge->ReleaseAndClear(m_ScriptingObject);
}

void AsyncOperation::SetCoroutineCallback(CoroutineCallback* callback, Object* behaviour, void* userData, CleanupCallback* cleanup)
{
    m_CoroutineCallback = callback;
    m_BehaviourInstanceID = behaviour != nullptr ? behaviour->GetInstanceID() : 0;
    m_UserData = userData;
    m_CleanupCallback = cleanup;
}

void AsyncOperation::RunPendingCleanup()
{
    // Cleared first: the clean-up may drop the last reference to the coroutine and come back here.
    CleanupCallback* cleanup = m_CleanupCallback;
    void* userData = m_UserData;
    SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
    if (cleanup != nullptr)
        cleanup(userData);
}

void AsyncOperation::InvokeCompletionEvent()
{
    if (m_CoroutineCallback != nullptr)
    {
        CoroutineCallback* callback = m_CoroutineCallback;
        CleanupCallback* cleanup = m_CleanupCallback;
        void* userData = m_UserData;
        const int32_t behaviour = m_BehaviourInstanceID;
        SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
        if (Object* object = Object::IDToPointer(behaviour))
            callback(object, userData);
        if (cleanup != nullptr)
            cleanup(userData);
    }
    if (!m_ScriptingObject.HasHandle())
        return;
    IScriptingObjectBridge* bridge = GetIScriptingObjectBridge();
    ScriptingObjectPtr wrapper = bridge != nullptr ? bridge->GetTarget(m_ScriptingObject.handle) : nullptr;
    if (wrapper == nullptr)
        return;
    if (AsyncOperationManagedCompletion* raise = gAsyncOperationManagedCompletion.Get())
        raise(wrapper);
    ReleaseScriptingObject();
}

LoadOperation::LoadOperation(MemLabelId label) : PreloadManagerOperation(label), m_InstanceIDs(label)
{
    m_Queues.Create();
}

LoadOperation::~LoadOperation()
{
    m_Text.clear();
    m_Queues.Destroy();
    m_InstanceIDs.clear();
    m_InstanceIDs.shrink_to_fit();
}
