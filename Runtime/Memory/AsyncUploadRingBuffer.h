#pragma once
// Staging memory of asynchronous uploads: a circular buffer of variable-size
// blocks, reclaimed strictly in allocation order once released. Allocation,
// reclaim and destruction belong to one thread; Release may come from any.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

class AsyncUploadRingBuffer
{
public:
    AsyncUploadRingBuffer(uint32_t size, MemLabelId label);
    ~AsyncUploadRingBuffer();
    AsyncUploadRingBuffer(const AsyncUploadRingBuffer&) = delete;
    AsyncUploadRingBuffer& operator=(const AsyncUploadRingBuffer&) = delete;

    // `size` usable bytes, or null when there is no room.
    void* Allocate(size_t size);
    // The space comes back later, once every older block is released too.
    void Release(void* block);
    bool IsEmpty();

    uint32_t GetCapacity() const { return m_Capacity; }
    // Byte offset of a block returned by Allocate inside the storage.
    size_t GetOffset(const void* block) const { return static_cast<const char*>(block) - m_Buffer; }

    struct BlockHeader
    {
        uint16_t magic;
        std::atomic<uint8_t> released;
        uint8_t wrap;  // the next block starts at the beginning of the buffer
        uint32_t size; // header included, a multiple of 4
    };
    static constexpr uint16_t kMagic = 0xABCD;
    static constexpr uint32_t kHeaderSize = 8;

private:
    void Reclaim();

    BlockHeader* m_Head = nullptr;
    BlockHeader* m_Tail = nullptr;
    char* m_Buffer = nullptr;
    uint32_t m_Capacity = 0;
    MemLabelId m_Label;
};
static_assert(sizeof(AsyncUploadRingBuffer::BlockHeader) == AsyncUploadRingBuffer::kHeaderSize);
