#pragma once
// Intrusive lock-free stack, used as the pools' free lists and the job queue's
// ready list, and the tagged list head a job group starts with.
#include <cstddef>
#include <cstdint>
#include "Runtime/Threads/Atomic128.h"

// Any record whose first word is the link; queue nodes carry three payload words.
struct AtomicNode
{
    AtomicNode* m_Next;
    void* m_Data[3];

    AtomicNode* Next() const { return __atomic_load_n(&m_Next, __ATOMIC_ACQUIRE); }
    void SetNext(AtomicNode* next) { __atomic_store_n(&m_Next, next, __ATOMIC_RELEASE); }
    // Replaces the link and returns the old one; pools unlink a node they just popped.
    AtomicNode* ExchangeNext(AtomicNode* next) { return __atomic_exchange_n(&m_Next, next, __ATOMIC_ACQ_REL); }
};
static_assert(sizeof(AtomicNode) == 32, "queue nodes are 32 bytes");

// The head (node, version) fills the first 16 bytes of its own cache line.
class alignas(64) LockFreeStack
{
public:
    LockFreeStack() { Reset(); }
    LockFreeStack(const LockFreeStack&) = delete;
    LockFreeStack& operator=(const LockFreeStack&) = delete;

    void Reset()
    {
        m_Head.lo = 0;
        m_Head.hi = 0;
    }

    void Push(AtomicNode* node) { PushRange(node, node); }

    // Pushes a chain already linked from first to last, in one step.
    void PushRange(AtomicNode* first, AtomicNode* last)
    {
        Atomic128Value seen = AtomicLoad128Snapshot(&m_Head);
        for (;;)
        {
            last->SetNext(reinterpret_cast<AtomicNode*>(Atomic128Lo(seen)));
            Atomic128Value desired = MakeAtomic128(reinterpret_cast<uint64_t>(first), Atomic128Hi(seen) + 1);
            Atomic128Value found = AtomicCompareExchange128(&m_Head, seen, desired);
            if (found == seen)
                return;
            seen = found;
        }
    }

    AtomicNode* Pop()
    {
        Atomic128Value seen = AtomicLoad128Snapshot(&m_Head);
        for (;;)
        {
            AtomicNode* top = reinterpret_cast<AtomicNode*>(Atomic128Lo(seen));
            if (top == nullptr)
                return nullptr;
            // The version moves on with every change, so a stale link never lands.
            Atomic128Value desired = MakeAtomic128(reinterpret_cast<uint64_t>(top->Next()), Atomic128Hi(seen) + 1);
            Atomic128Value found = AtomicCompareExchange128(&m_Head, seen, desired);
            if (found == seen)
                return top;
            seen = found;
        }
    }

    // Takes the whole chain; null when empty.
    AtomicNode* PopAll()
    {
        Atomic128Value seen = AtomicLoad128Snapshot(&m_Head);
        for (;;)
        {
            if (Atomic128Lo(seen) == 0)
                return nullptr;
            Atomic128Value found = AtomicCompareExchange128(&m_Head, seen, MakeAtomic128(0, Atomic128Hi(seen) + 1));
            if (found == seen)
                return reinterpret_cast<AtomicNode*>(Atomic128Lo(seen));
            seen = found;
        }
    }

    bool IsEmpty() const { return __atomic_load_n(&m_Head.lo, __ATOMIC_RELAXED) == 0; }

private:
    AtomicPair m_Head;
};
static_assert(sizeof(LockFreeStack) == 64, "the stack head has a cache line to itself");

LockFreeStack* CreateLockFreeStack();
void DestroyLockFreeStack(LockFreeStack* stack);

// A list head and a 64-bit tag changed together; the job group's state.
class alignas(16) TaggedListHead
{
public:
    void Clear() { Store(nullptr, 0); }
    // Locked 16-byte reads: a waiter that sees the tag move on must also see what
    // the finishing thread wrote before its exchange of the whole pair.
    uint64_t LoadTag() { return Atomic128Hi(AtomicLoad128(&m_Pair)); }
    AtomicNode* LoadFirst() { return reinterpret_cast<AtomicNode*>(Atomic128Lo(AtomicLoad128(&m_Pair))); }
    void Load(AtomicNode*& first, uint64_t& tag)
    {
        Atomic128Value v = AtomicLoad128(&m_Pair);
        first = reinterpret_cast<AtomicNode*>(Atomic128Lo(v));
        tag = Atomic128Hi(v);
    }
    // Two plain reads, tag first, which take no line away from the threads changing the
    // pair: the halves may come from different moments, so only for a read that a
    // compare-and-swap of the pair then checks.
    void Snapshot(AtomicNode*& first, uint64_t& tag) const
    {
        Atomic128Value v = AtomicLoad128Snapshot(&m_Pair);
        first = reinterpret_cast<AtomicNode*>(Atomic128Lo(v));
        tag = Atomic128Hi(v);
    }
    void Store(AtomicNode* first, uint64_t tag) { AtomicExchange128(&m_Pair, Pack(first, tag)); }

    // Links the chain in front while the tag still equals expectedTag.
    bool PushIfTag(AtomicNode* first, AtomicNode* last, uint64_t expectedTag)
    {
        Atomic128Value seen = AtomicLoad128(&m_Pair);
        for (;;)
        {
            if (Atomic128Hi(seen) != expectedTag)
                return false;
            last->SetNext(reinterpret_cast<AtomicNode*>(Atomic128Lo(seen)));
            Atomic128Value found = AtomicCompareExchange128(&m_Pair, seen, Pack(first, expectedTag));
            if (found == seen)
                return true;
            seen = found;
        }
    }

    // Sets {null, newTag}; returns the old first node.
    AtomicNode* ExchangeForTag(uint64_t newTag)
    {
        return reinterpret_cast<AtomicNode*>(Atomic128Lo(AtomicExchange128(&m_Pair, Pack(nullptr, newTag))));
    }

    // {expectedFirst, expectedTag} becomes {null, expectedTag + 1}; null when either word differs.
    AtomicNode* TakeIfUnchanged(AtomicNode* expectedFirst, uint64_t expectedTag)
    {
        Atomic128Value expected = Pack(expectedFirst, expectedTag);
        if (AtomicCompareExchange128(&m_Pair, expected, Pack(nullptr, expectedTag + 1)) != expected)
            return nullptr;
        return expectedFirst;
    }

private:
    static Atomic128Value Pack(AtomicNode* first, uint64_t tag) { return MakeAtomic128(reinterpret_cast<uint64_t>(first), tag); }

    AtomicPair m_Pair{0, 0};
};
static_assert(sizeof(TaggedListHead) == 16, "one 128-bit unit");
