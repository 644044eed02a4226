#include "Runtime/Animation/Evaluation/TessikAllocators.h"
#include <algorithm>
#include "Runtime/Memory/MemoryMacros.h"

namespace tessik::memory
{
void* HeapAllocator::Allocate(size_t size, size_t alignment) { return MemAllocAligned(size, alignment, m_Label, kAllocateOptionsNone, __FILE__, __LINE__); }

void HeapAllocator::Deallocate(void* pointer)
{
    if (pointer)
        MemFree(pointer, m_Label);
}

void* InPlaceAllocator::Allocate(size_t size, size_t alignment)
{
    uintptr_t aligned = AlignUp(reinterpret_cast<uintptr_t>(m_Position), alignment);
    uintptr_t end = reinterpret_cast<uintptr_t>(m_Start) + m_Size;
    if (aligned > end || size > end - aligned)
        return nullptr;
    m_Position = reinterpret_cast<uint8_t*>(aligned + size);
    return reinterpret_cast<void*>(aligned);
}

ChainedAllocator::Block* ChainedAllocator::CreateBlock(size_t size, size_t alignment)
{
    const size_t payload = std::max<size_t>(m_BlockSize, size);
    const size_t a = std::max<size_t>(alignment, 16);
    // The payload starts at the first `alignment` boundary past the header, which can lie up to
    // a - 16 bytes beyond align_up(24, a) in a block that is only 16-aligned: room for both.
    const size_t bytes = AlignUp(kBlockHeaderSize, a) + (a - 16) + AlignUp(payload, a);
    void* memory = MemAllocAligned(bytes, 16, m_Label, kAllocateOptionsNone, __FILE__, __LINE__);
    if (!memory)
        return nullptr;
    Block* block = static_cast<Block*>(memory);
    block->next = nullptr;
    block->capacity = payload;
    block->payload = reinterpret_cast<uint8_t*>(AlignUp(reinterpret_cast<uintptr_t>(memory) + kBlockHeaderSize, alignment));
    return block;
}

void ChainedAllocator::Chain(Block* block)
{
    if (m_CurrentBlock)
        m_CurrentBlock->next = block;
    else
        m_FirstBlock = block;
    m_CurrentBlock = block;
    m_Position = block->payload;
}

void* ChainedAllocator::Allocate(size_t size, size_t alignment)
{
    if (!m_FirstBlock)
    {
        Block* block = CreateBlock(size, alignment);
        if (!block)
            return nullptr;
        Chain(block);
    }
    uintptr_t aligned = AlignUp(reinterpret_cast<uintptr_t>(m_Position), alignment);
    uintptr_t end = reinterpret_cast<uintptr_t>(m_CurrentBlock->payload) + m_CurrentBlock->capacity;
    if (aligned > end || size > end - aligned)
    {
        Block* block = CreateBlock(size, alignment);
        if (!block)
            return nullptr;
        Chain(block);
        aligned = reinterpret_cast<uintptr_t>(block->payload);
    }
    m_Position = reinterpret_cast<uint8_t*>(aligned + size);
    return reinterpret_cast<void*>(aligned);
}

bool ChainedAllocator::Reserve(size_t size)
{
    Block* block = CreateBlock(AlignUp(size, 16), 16);
    if (!block)
        return false;
    Chain(block);
    return true;
}

void* SizingAllocator::Allocate(size_t size, size_t alignment)
{
    // A piece aligned beyond the payload's 16 may need up to its alignment more.
    m_Size = AlignUp(m_Size, alignment) + size + (alignment > 16 ? alignment : 0);
    return m_Scratch.Allocate(size, alignment);
}

void ChainedAllocator::Reset()
{
    for (Block* block = m_FirstBlock; block;)
    {
        Block* next = block->next;
        MemFree(block, m_Label);
        block = next;
    }
    m_FirstBlock = m_CurrentBlock = nullptr;
    m_Position = nullptr;
}
} // namespace tessik::memory
