#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/LockFreeQueue.h"
#include "Runtime/Threads/LockFreeStack.h"

LockFreeStack* CreateLockFreeStack()
{
    void* memory = VX_MALLOC_ALIGNED(kMemThread, sizeof(LockFreeStack), 64);
    return new (memory) LockFreeStack();
}

void DestroyLockFreeStack(LockFreeStack* stack)
{
    if (stack == nullptr)
        return;
    stack->~LockFreeStack();
    VX_FREE(kMemThread, stack);
}

LockFreeQueue::LockFreeQueue(MemLabelId label, AtomicNode* dummy) : m_Label(label), m_Tail(nullptr)
{
    dummy->m_Next = nullptr;
    m_Head.lo = reinterpret_cast<uint64_t>(dummy);
    m_Head.hi = 0;
    __atomic_store_n(&m_Tail, dummy, __ATOMIC_RELEASE);
}

AtomicNode* LockFreeQueue::Dequeue()
{
    Atomic128Value seen = AtomicLoad128Snapshot(&m_Head);
    for (;;)
    {
        AtomicNode* head = reinterpret_cast<AtomicNode*>(Atomic128Lo(seen));
        AtomicNode* next = head->Next();
        if (next == nullptr)
            return nullptr;
        void* payload[3];
        for (int i = 0; i < 3; ++i)
            payload[i] = __atomic_load_n(&next->m_Data[i], __ATOMIC_RELAXED);
        Atomic128Value desired = MakeAtomic128(reinterpret_cast<uint64_t>(next), Atomic128Hi(seen) + 1);
        Atomic128Value found = AtomicCompareExchange128(&m_Head, seen, desired);
        if (found == seen)
        {
            // A consumer that lost the race may still be reading these words.
            for (int i = 0; i < 3; ++i)
                __atomic_store_n(&head->m_Data[i], payload[i], __ATOMIC_RELAXED);
            return head;
        }
        seen = found;
    }
}

LockFreeQueue* CreateLockFreeQueue(MemLabelId label)
{
    AtomicNode* dummy = static_cast<AtomicNode*>(VX_MALLOC_ALIGNED(label, sizeof(AtomicNode), 8));
    void* memory = VX_MALLOC_ALIGNED(label, sizeof(LockFreeQueue), 64);
    return new (memory) LockFreeQueue(label, dummy);
}

void DestroyLockFreeQueue(LockFreeQueue* queue, MemLabelId label)
{
    if (queue == nullptr)
        return;
    VX_FREE(queue->GetLabel(), queue->GetTail());
    queue->~LockFreeQueue();
    VX_FREE(label, queue);
}
