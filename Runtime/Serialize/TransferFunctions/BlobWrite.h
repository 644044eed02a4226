#pragma once
// Lays a constant structure and everything its pointers reach out in one relocatable
// block: each part at its alignment, each pointer stored as an offset from itself.
#include <cstdint>
#include <cstring>
#include <deque>
#include <utility>
#include "Runtime/Utilities/DynamicArray.h"

class BlobWrite
{
public:
    // Target platform -2 is the running one.
    BlobWrite(dynamic_array<uint8_t>& output, uint32_t flags, int32_t targetPlatform);

    uint32_t GetFlags() const { return m_Flags; }
    size_t GetOffsetWidth() const { return m_OffsetWidth; }
    bool NeedsReserve() const { return m_Reserve; }

    // Opens a zero-filled region of `size` bytes at the next multiple of `alignment`.
    void ReserveAligned(size_t size, const void* source, size_t alignment);
    void PopRegion() { m_Regions.pop_back(); }
    bool HasRegion() const { return !m_Regions.empty(); }
    // Moves the write position of the top region to a multiple of mask + 1.
    void AlignWritePosition(size_t mask);
    void WriteOffsetPtr(bool hasTarget, size_t alignment);

    // Writes a plain value at the top region's write position.
    template <class T>
    void WriteValue(const T& value)
    {
        std::memcpy(m_Output.data() + WritePosition(), &value, sizeof(T));
        m_Regions.back().second += sizeof(T);
    }
    size_t WritePosition() const { return m_Regions.back().first + m_Regions.back().second; }

private:
    dynamic_array<uint8_t>& m_Output;
    uint32_t m_Flags;
    size_t m_OffsetWidth;
    bool m_Reserve = true;
    std::deque<std::pair<size_t, size_t>> m_Regions;
};

// Where a wider pointer reservation could be chosen; this system never does.
inline bool ReturnFalse() { return false; }
