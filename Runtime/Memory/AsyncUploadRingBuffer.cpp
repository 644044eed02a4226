#include "Runtime/Memory/AsyncUploadRingBuffer.h"
#include <new>
#include "Runtime/Memory/MemoryMacros.h"

AsyncUploadRingBuffer::AsyncUploadRingBuffer(uint32_t size, MemLabelId label)
    : m_Capacity((size + 3u) & ~3u), m_Label(label)
{
    m_Buffer = static_cast<char*>(VX_MALLOC_ALIGNED(label, m_Capacity, 16));
}

AsyncUploadRingBuffer::~AsyncUploadRingBuffer()
{
    Reclaim();
    VX_FREE(m_Label, m_Buffer);
}

void AsyncUploadRingBuffer::Reclaim()
{
    while (m_Tail != nullptr && m_Tail->released.load(std::memory_order_acquire) != 0)
    {
        if (m_Tail == m_Head)
        {
            m_Head = m_Tail = nullptr;
            break;
        }
        m_Tail = m_Tail->wrap ? reinterpret_cast<BlockHeader*>(m_Buffer) : reinterpret_cast<BlockHeader*>(reinterpret_cast<char*>(m_Tail) + m_Tail->size);
    }
}

void* AsyncUploadRingBuffer::Allocate(size_t size)
{
    Reclaim();
    // A request near the top of the range must fail rather than wrap to a tiny block.
    if (size > m_Capacity)
        return nullptr;
    const uint64_t need = (uint64_t(size) + kHeaderSize + 3) & ~uint64_t(3);
    if (need > m_Capacity)
        return nullptr;

    uint64_t at;
    if (m_Head == nullptr)
        at = 0;
    else
    {
        const uint64_t headEnd = uint64_t(reinterpret_cast<char*>(m_Head) - m_Buffer) + m_Head->size;
        const uint64_t tail = uint64_t(reinterpret_cast<char*>(m_Tail) - m_Buffer);
        if (reinterpret_cast<char*>(m_Head) >= reinterpret_cast<char*>(m_Tail))
        {
            if (headEnd + need <= m_Capacity)
                at = headEnd;
            else if (tail >= need)
                at = 0;
            else
                return nullptr;
        }
        else if (headEnd + need <= tail)
            at = headEnd;
        else
            return nullptr;
    }

    BlockHeader* block = new (m_Buffer + at) BlockHeader;
    block->magic = kMagic;
    block->released.store(0, std::memory_order_relaxed);
    block->wrap = 0;
    block->size = uint32_t(need);
    if (m_Head == nullptr)
        m_Tail = block;
    else
        m_Head->wrap = at == 0 ? 1 : 0;
    m_Head = block;
    return reinterpret_cast<char*>(block) + kHeaderSize;
}

void AsyncUploadRingBuffer::Release(void* block)
{
    BlockHeader* header = reinterpret_cast<BlockHeader*>(static_cast<char*>(block) - kHeaderSize);
    header->released.store(1, std::memory_order_release);
}

bool AsyncUploadRingBuffer::IsEmpty()
{
    Reclaim();
    return m_Head == nullptr;
}
