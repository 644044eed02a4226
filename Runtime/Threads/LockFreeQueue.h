#pragma once
// Lock-free first-in first-out queue of AtomicNodes with a dummy node: many
// producers, consumers serialised on the versioned head.
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Threads/LockFreeStack.h"

class alignas(64) LockFreeQueue
{
public:
    explicit LockFreeQueue(MemLabelId label, AtomicNode* dummy);
    LockFreeQueue(const LockFreeQueue&) = delete;
    LockFreeQueue& operator=(const LockFreeQueue&) = delete;

    void Enqueue(AtomicNode* node) { EnqueueRange(node, node); }
    void EnqueueRange(AtomicNode* first, AtomicNode* last)
    {
        last->SetNext(nullptr);
        AtomicNode* previous = __atomic_exchange_n(&m_Tail, last, __ATOMIC_ACQ_REL);
        previous->SetNext(first);
    }

    // Returns a node holding the oldest element's payload, or null when empty.
    // The node returned is the former dummy, not the one enqueued: the element's
    // own node stays behind as the new dummy.
    AtomicNode* Dequeue();

    bool IsEmpty() const { return DummyNode()->Next() == nullptr; }
    // The first payload word of the oldest element, or null when empty; another consumer
    // may have taken that element by the time this returns.
    void* PeekFront() const
    {
        AtomicNode* next = DummyNode()->Next();
        return next ? __atomic_load_n(&next->m_Data[0], __ATOMIC_RELAXED) : nullptr;
    }

    MemLabelId GetLabel() const { return m_Label; }
    AtomicNode* GetTail() const { return __atomic_load_n(&m_Tail, __ATOMIC_ACQUIRE); }

private:
    AtomicNode* DummyNode() const { return reinterpret_cast<AtomicNode*>(__atomic_load_n(&m_Head.lo, __ATOMIC_ACQUIRE)); }

    AtomicPair m_Head; // dummy node, version
    MemLabelId m_Label;
    // Producers exchange the tail while idle consumers keep reading the head: apart, a
    // producer's exchange does not take the line the consumers poll.
    alignas(64) AtomicNode* m_Tail;
};
static_assert(sizeof(LockFreeQueue) == 128, "head and tail have a cache line each");

LockFreeQueue* CreateLockFreeQueue(MemLabelId label);
// Frees the node at the tail (the dummy of an empty queue) and the queue.
void DestroyLockFreeQueue(LockFreeQueue* queue, MemLabelId label);
