#pragma once
// CommandBufferEventLists: the command buffers a camera (25 events) or a light (6 events) runs
// at each of its events, each with the mask of the passes it runs in. Every entry holds one
// reference on its buffer.
#include <cstdint>
#include "Runtime/Utilities/DynamicArray.h"

class RenderingCommandBuffer;
struct RenderNodeQueue;
struct ShaderStateContext;

class CommandBufferEventLists
{
public:
    explicit CommandBufferEventLists(int32_t eventCount);
    // Every buffer of the source is replaced by a copy of its own.
    CommandBufferEventLists(const CommandBufferEventLists& source);
    ~CommandBufferEventLists();
    CommandBufferEventLists& operator=(const CommandBufferEventLists&) = delete;

    void Add(int32_t event, RenderingCommandBuffer* buffer, int32_t mask);
    // Every occurrence of the buffer at the event, keeping the order of the others.
    void Remove(int32_t event, RenderingCommandBuffer* buffer);
    void RemoveAllAt(int32_t event);
    void RemoveAll();
    int32_t CountAll() const;
    // Executes, in order, every buffer of the event whose mask shares a bit with `mask`.
    // Defined with the executor (Runtime/Graphics/CommandBuffer).
    void Execute(int32_t event, int32_t mask, ShaderStateContext& context, RenderNodeQueue& queue) const;

    int32_t GetEventCount() const { return m_EventCount; }
    const dynamic_array<RenderingCommandBuffer*>& GetBuffers(int32_t event) const { return m_Buffers[event]; }
    const dynamic_array<int32_t>& GetMasks(int32_t event) const { return m_Masks[event]; }

private:
    void Allocate();

    int32_t m_EventCount;
    dynamic_array<RenderingCommandBuffer*>* m_Buffers = nullptr;
    dynamic_array<int32_t>* m_Masks = nullptr;
};
