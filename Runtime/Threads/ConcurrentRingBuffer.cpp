#include "Runtime/Threads/ConcurrentRingBuffer.h"

#include <cstring>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/Thread.h"

ConcurrentRingBuffer::ConcurrentRingBuffer(uint32_t size) : m_Size(size)
{
    m_Buffer = static_cast<uint8_t*>(VX_MALLOC_ALIGNED(kMemThread, size, 16));
    m_End = m_Buffer + size;
}

ConcurrentRingBuffer::~ConcurrentRingBuffer()
{
    VX_FREE(kMemThread, m_Buffer);
}

uint8_t* ConcurrentRingBuffer::Reserve(uint32_t length)
{
    const uint64_t stride = RecordStride(length);
    // A record as large as the ring would run over unread data.
    if (stride >= m_Size)
        return nullptr;
    const uint32_t mask = m_Size - 1;
    uint32_t r = m_ReservePosition.load(std::memory_order_relaxed);
    for (;;)
    {
        const uint32_t d = m_ReadPosition.load(std::memory_order_acquire);
        const uint32_t end = uint32_t(r + stride);
        const uint32_t wrapped = end & mask;
        if (d - r == 1)
            return nullptr;
        if (d == 0 && r == m_Size - 1)
            return nullptr;
        if (d > r && end >= d)
            return nullptr;
        if (wrapped != end && d <= r && wrapped >= d)
            return nullptr;
        if (m_ReservePosition.compare_exchange_weak(r, wrapped, std::memory_order_seq_cst, std::memory_order_relaxed))
            break;
    }
    uint32_t header = length;
    std::memcpy(m_Buffer + r, &header, sizeof(header));
    return m_Buffer + r;
}

void ConcurrentRingBuffer::Write(uint8_t* record, const void* data, uint32_t offset, uint32_t length)
{
    const uint32_t start = uint32_t((record - m_Buffer + 4 + uint64_t(offset)) & (m_Size - 1));
    const uint32_t first = length < m_Size - start ? length : m_Size - start;
    std::memcpy(m_Buffer + start, data, first);
    if (first < length)
        std::memcpy(m_Buffer, static_cast<const uint8_t*>(data) + first, length - first);
}

void ConcurrentRingBuffer::Commit(uint8_t* record, const void* data, uint32_t offset, uint32_t length)
{
    if (data != nullptr && length > 0)
        Write(record, data, offset, length);
    const uint32_t position = uint32_t(record - m_Buffer);
    const uint32_t next = uint32_t((position + RecordStride(RecordLength(position))) & (m_Size - 1));
    // Earlier reservations publish first, whichever producer finishes first.
    for (;;)
    {
        uint32_t expected = position;
        if (m_CommitPosition.compare_exchange_weak(expected, next, std::memory_order_seq_cst, std::memory_order_relaxed))
            return;
        if (expected != position)
            Thread::Sleep(1e-06);
    }
}

uint32_t ConcurrentRingBuffer::RecordLength(uint32_t position) const
{
    uint32_t length;
    std::memcpy(&length, m_Buffer + position, sizeof(length));
    return length;
}

void ConcurrentRingBuffer::Read(uint32_t position, void* destination, uint32_t offset, uint32_t length) const
{
    const uint32_t start = uint32_t((position + 4 + uint64_t(offset)) & (m_Size - 1));
    const uint32_t first = length < m_Size - start ? length : m_Size - start;
    std::memcpy(destination, m_Buffer + start, first);
    if (first < length)
        std::memcpy(static_cast<uint8_t*>(destination) + first, m_Buffer, length - first);
}
