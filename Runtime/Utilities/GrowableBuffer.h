#pragma once
// GrowableBuffer: a byte stream of aligned values. Each value goes to the next multiple of its
// alignment after the bytes already written; the padding is left unwritten. Storage is 64-byte
// aligned, so a reader may take values in place at the offsets the writer used.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "Runtime/Memory/MemoryMacros.h"

class GrowableBuffer
{
public:
    enum : uint32_t
    {
        kStorageAlignment = 64,
    };
    // Grow mode 0: grow by the larger of the write and the minimum growth, no doubling.
    GrowableBuffer(MemLabelId label, size_t initialCapacity, size_t minimumGrowth) : m_Label(label), m_MinimumGrowth(minimumGrowth)
    {
        Reserve(initialCapacity);
    }
    GrowableBuffer(const GrowableBuffer& other, MemLabelId label) : m_Label(label), m_MinimumGrowth(other.m_MinimumGrowth)
    {
        Reserve(other.m_Capacity);
        if (other.m_Size != 0)
            std::memcpy(m_Data, other.m_Data, other.m_Size);
        m_Size = other.m_Size;
    }
    ~GrowableBuffer()
    {
        if (m_Data != nullptr)
            VX_FREE(m_Label, m_Data);
    }
    GrowableBuffer(const GrowableBuffer&) = delete;
    GrowableBuffer& operator=(const GrowableBuffer&) = delete;

    static size_t Align(size_t position, size_t alignment) { return (position + alignment - 1) & ~(alignment - 1); }

    // Reserves `size` bytes at the next multiple of `alignment` and returns them.
    uint8_t* Allocate(size_t size, size_t alignment)
    {
        const size_t position = Align(m_Size, alignment);
        if (position + size > m_Capacity)
            Reserve(std::max(m_Capacity + std::max(size, m_MinimumGrowth), position + size));
        m_Size = position + size;
        return m_Data + position;
    }
    void Write(const void* value, size_t size, size_t alignment)
    {
        uint8_t* target = Allocate(size, alignment);
        if (size != 0)
            std::memcpy(target, value, size);
    }
    template <class T>
    void Write(const T& value)
    {
        Write(&value, sizeof(T), alignof(T));
    }

    void Clear() { m_Size = 0; }
    size_t GetSize() const { return m_Size; }
    size_t GetCapacity() const { return m_Capacity; }
    size_t GetMinimumGrowth() const { return m_MinimumGrowth; }
    const uint8_t* GetData() const { return m_Data; }
    MemLabelId GetLabel() const { return m_Label; }

private:
    void Reserve(size_t capacity)
    {
        if (capacity <= m_Capacity)
            return;
        m_Data = static_cast<uint8_t*>(m_Data == nullptr ? VX_MALLOC_ALIGNED(m_Label, capacity, kStorageAlignment)
                                                         : VX_REALLOC_ALIGNED(m_Label, m_Data, capacity, kStorageAlignment));
        m_Capacity = capacity;
    }

    MemLabelId m_Label;
    uint8_t* m_Data = nullptr;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
    size_t m_MinimumGrowth;
};
