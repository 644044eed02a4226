#include "Runtime/Camera/CommandBuffer/CommandBufferEventLists.h"
#include "Runtime/Camera/CommandBuffer/RenderingCommandBuffer.h"

namespace
{
template <class T>
T* NewArray(int32_t count)
{
    T* items = static_cast<T*>(VX_MALLOC_ALIGNED(kMemNewDelete, sizeof(T) * size_t(count), alignof(T)));
    for (int32_t i = 0; i < count; ++i)
        new (items + i) T(kMemNewDelete);
    return items;
}
template <class T>
void DeleteArray(T* items, int32_t count)
{
    if (items == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        items[i].~T();
    VX_FREE(kMemNewDelete, items);
}
} // namespace

CommandBufferEventLists::CommandBufferEventLists(int32_t eventCount) : m_EventCount(eventCount) { Allocate(); }

CommandBufferEventLists::CommandBufferEventLists(const CommandBufferEventLists& source) : m_EventCount(source.m_EventCount)
{
    Allocate();
    for (int32_t event = 0; event < m_EventCount; ++event)
    {
        for (RenderingCommandBuffer* buffer : source.m_Buffers[event])
        {
            const MemLabelId label = buffer->GetMemoryLabel();
            m_Buffers[event].push_back(VX_NEW(RenderingCommandBuffer, label, label, *buffer));
        }
        m_Masks[event] = source.m_Masks[event];
    }
}

CommandBufferEventLists::~CommandBufferEventLists()
{
    RemoveAll();
    DeleteArray(m_Buffers, m_EventCount);
    DeleteArray(m_Masks, m_EventCount);
}

void CommandBufferEventLists::Allocate()
{
    if (m_EventCount <= 0)
        return;
    m_Buffers = NewArray<dynamic_array<RenderingCommandBuffer*>>(m_EventCount);
    m_Masks = NewArray<dynamic_array<int32_t>>(m_EventCount);
}

void CommandBufferEventLists::Add(int32_t event, RenderingCommandBuffer* buffer, int32_t mask)
{
    m_Buffers[event].push_back(buffer);
    buffer->AddRef();
    m_Masks[event].push_back(mask);
}

void CommandBufferEventLists::Remove(int32_t event, RenderingCommandBuffer* buffer)
{
    dynamic_array<RenderingCommandBuffer*>& buffers = m_Buffers[event];
    dynamic_array<int32_t>& masks = m_Masks[event];
    size_t kept = 0;
    for (size_t i = 0; i < buffers.size(); ++i)
    {
        if (buffers[i] == buffer)
        {
            buffer->Release();
            continue;
        }
        buffers[kept] = buffers[i];
        masks[kept] = masks[i];
        ++kept;
    }
    buffers.resize_uninitialized(kept);
    masks.resize_uninitialized(kept);
}

void CommandBufferEventLists::RemoveAllAt(int32_t event)
{
    for (RenderingCommandBuffer* buffer : m_Buffers[event])
        buffer->Release();
    m_Buffers[event].clear();
    m_Masks[event].clear();
}

void CommandBufferEventLists::RemoveAll()
{
    for (int32_t event = 0; event < m_EventCount; ++event)
        RemoveAllAt(event);
}

int32_t CommandBufferEventLists::CountAll() const
{
    int32_t count = 0; // no events: 0
    for (int32_t event = 0; event < m_EventCount; ++event)
        count += int32_t(m_Buffers[event].size());
    return count;
}
