#pragma once
// Handles of playables, outputs and graphs: a pooled slot and the version it had when the handle
// was taken. Releasing a slot moves its version on by 2, so every handle issued before goes stale.
#include <cstdint>
#include "Runtime/Export/PlayableBindingTypes.h"
#include "Runtime/Threads/LockFreeStack.h"

struct HandleSlot
{
    AtomicNode link; // the pool's free list
    uint32_t version;
    void* target;
};

template <class H>
inline HandleSlot* SlotOf(const H& handle)
{
    return static_cast<HandleSlot*>(handle.m_Handle);
}

// The versions' lowest bit is never compared: a slot one version ahead of the handle still matches.
template <class H>
inline bool HandleVersionMatches(const H& handle)
{
    const HandleSlot* slot = SlotOf(handle);
    return slot != nullptr && (slot->version & ~1u) == (handle.m_Version & ~1u);
}

template <class H>
inline bool IsValidHandle(const H& handle)
{
    return HandleVersionMatches(handle) && SlotOf(handle)->target != nullptr;
}

template <class H>
inline bool IsNullHandle(const H& handle)
{
    return handle.m_Handle == nullptr && handle.m_Version == 0;
}

// The target of a valid handle, else null.
template <class T, class H>
inline T* HandleTarget(const H& handle)
{
    return IsValidHandle(handle) ? static_cast<T*>(SlotOf(handle)->target) : nullptr;
}

template <class H>
inline H MakeHandle(HandleSlot* slot)
{
    return H{slot, slot ? slot->version : 0u};
}

// One kind's slots: popped and pushed from any thread.
class HandleSlotPool
{
public:
    HandleSlotPool() = default;
    HandleSlotPool(const HandleSlotPool&) = delete;
    HandleSlotPool& operator=(const HandleSlotPool&) = delete;
    ~HandleSlotPool();

    // Fresh slots start at version 0.
    HandleSlot* Acquire(void* target);
    void Release(HandleSlot* slot);
    // Slots made ahead, each at `version`.
    void Preallocate(int count, uint32_t version);

private:
    LockFreeStack m_Free;
};
