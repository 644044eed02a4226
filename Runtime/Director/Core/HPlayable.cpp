#include "Runtime/Director/Core/HPlayable.h"
#include <new>
#include "Runtime/Memory/MemoryMacros.h"

HandleSlotPool::~HandleSlotPool()
{
    while (AtomicNode* node = m_Free.Pop())
        VX_FREE(kMemDirector, node);
}

HandleSlot* HandleSlotPool::Acquire(void* target)
{
    HandleSlot* slot = reinterpret_cast<HandleSlot*>(m_Free.Pop());
    if (slot == nullptr)
    {
        slot = new (VX_MALLOC(kMemDirector, sizeof(HandleSlot))) HandleSlot();
        slot->version = 0;
    }
    slot->target = target;
    return slot;
}

void HandleSlotPool::Release(HandleSlot* slot)
{
    if (slot == nullptr)
        return;
    slot->version += 2;
    slot->target = nullptr;
    m_Free.Push(&slot->link);
}

void HandleSlotPool::Preallocate(int count, uint32_t version)
{
    for (int i = 0; i < count; ++i)
    {
        HandleSlot* slot = new (VX_MALLOC(kMemDirector, sizeof(HandleSlot))) HandleSlot();
        slot->version = version;
        slot->target = nullptr;
        m_Free.Push(&slot->link);
    }
}
