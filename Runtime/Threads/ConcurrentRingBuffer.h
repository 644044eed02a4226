#pragma once
// Lock-free ring of variable-size records: any number of producers reserve and
// commit, one consumer reads; records become visible in reservation order.
#include <atomic>
#include <cstdint>

class ConcurrentRingBuffer
{
public:
    // size must be a power of two.
    explicit ConcurrentRingBuffer(uint32_t size);
    ~ConcurrentRingBuffer();
    ConcurrentRingBuffer(const ConcurrentRingBuffer&) = delete;
    ConcurrentRingBuffer& operator=(const ConcurrentRingBuffer&) = delete;

    // A 4-byte length header followed by the data padded to 4.
    static uint64_t RecordStride(uint64_t length) { return (length + 7) & ~uint64_t(3); }

    // The record's header address, or null when the ring has no room for it.
    uint8_t* Reserve(uint32_t length);
    // Copies into the record's data area at offset, continuing at the start past the end.
    void Write(uint8_t* record, const void* data, uint32_t offset, uint32_t length);
    // Optionally writes, then publishes the record once every earlier one is published.
    void Commit(uint8_t* record, const void* data = nullptr, uint32_t offset = 0, uint32_t length = 0);

    // Consumer side: records lie in [read position, commit position).
    uint32_t GetReadPosition() const { return m_ReadPosition.load(std::memory_order_relaxed); }
    uint32_t GetCommitPosition() const { return m_CommitPosition.load(std::memory_order_acquire); }
    uint32_t RecordLength(uint32_t position) const;
    // Copies a record's data out, across the end of the buffer if it wraps.
    void Read(uint32_t position, void* destination, uint32_t offset, uint32_t length) const;
    // Releases everything before the given position to the producers.
    void SetReadPosition(uint32_t position) { m_ReadPosition.store(position, std::memory_order_release); }
    // Position of the record after the one at position.
    uint32_t NextRecord(uint32_t position) const { return uint32_t((position + RecordStride(RecordLength(position))) & (m_Size - 1)); }

    uint32_t GetSize() const { return m_Size; }
    const uint8_t* GetBuffer() const { return m_Buffer; }

private:
    uint8_t* m_Buffer;
    uint8_t* m_End;
    uint32_t m_Size;
    std::atomic<uint32_t> m_ReadPosition{0};
    std::atomic<uint32_t> m_CommitPosition{0};
    std::atomic<uint32_t> m_ReservePosition{0};
};
