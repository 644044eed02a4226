#pragma once
// Free list of 24-bit indices with an 8-bit version per entry; sprites and
// meshes take their run-time index numbers from it. Not thread-safe.
#include <cstdint>
#include "Runtime/Utilities/DynamicArray.h"

class IndexFreeList
{
public:
    static constexpr uint32_t kIndexMask = 0x00FFFFFF;
    static constexpr uint32_t kVersionMask = 0xFF000000;
    static constexpr int kVersionShift = 24;

    explicit IndexFreeList(MemLabelId label);
    ~IndexFreeList();
    IndexFreeList(const IndexFreeList&) = delete;
    IndexFreeList& operator=(const IndexFreeList&) = delete;

    uint32_t Acquire() { return AcquireVersioned() & kIndexMask; }
    // The index in the low 24 bits, its new version in the top 8.
    uint32_t AcquireVersioned();
    void Release(uint32_t index);

    uint32_t GetVersion(uint32_t index) const { return m_Entries[index] >> kVersionShift; }
    size_t GetEntryCount() const { return m_Entries.size(); }
    uint32_t GetFirstFree() const { return m_FirstFree; }

private:
    dynamic_array<uint32_t> m_Entries;
    uint32_t m_FirstFree;
};
