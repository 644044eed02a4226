#pragma once
// Small integer indices for resources. Freed indices are reused only after a
// delay, and per-index bit and data columns grow and reset in step with them.
// Not thread-safe; ResourceIDTable adds the lock and the identifier base.
#include <cstddef>
#include <cstdint>
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/DynamicArray.h"

class ResourceIDAllocator
{
public:
    enum : uint32_t
    {
        kInvalidIndex = 0xFFFFFFFFu
    };

    ResourceIDAllocator();
    ~ResourceIDAllocator();
    ResourceIDAllocator(const ResourceIDAllocator&) = delete;
    ResourceIDAllocator& operator=(const ResourceIDAllocator&) = delete;

    // 0 reuses a freed index at once (newest first); n waits until more than n
    // freed indices are queued and then hands out the oldest.
    void SetReuseDelay(uint32_t delay) { m_ReuseDelay = delay; }

    // A column of one bit per index, allocated under Default and owned by the
    // caller (free *words with kMemDefault). New indices get defaultFlag; setCount
    // tracks the bits set.
    void AddBitColumn(uint32_t** words, uint32_t* setCount, bool defaultFlag);
    // A column of elementSize bytes per index (alignment 16, label Default, owned by
    // the caller); new and freed indices hold a copy of defaultValue.
    void AddDataColumn(uint32_t elementSize, void** data, const void* defaultValue);

    // kInvalidIndex (with an error) only when the index space is exhausted.
    uint32_t Allocate();
    // An index never handed out, or already free, is refused with an error: a second
    // free would queue it twice and hand it out to two owners.
    void Free(uint32_t index);
    // Forgets all indices and the reuse queue; the columns keep their storage.
    void Reset();
    // Reset, and gives back the allocator's own storage; only for an allocator without columns,
    // at shut-down (before labelled memory closes).
    void ReleaseStorage();

    uint32_t GetCapacity() const { return m_Capacity; }
    uint32_t GetNextFreshIndex() const { return m_NextFresh; }
    size_t GetQueuedCount() const { return m_ReuseQueue.size() - m_ReuseHead; }

private:
    struct BitColumn
    {
        uint32_t** words;
        uint32_t* setCount;
        uint8_t defaultFlag;
    };
    struct DataColumn
    {
        uint32_t elementSize;
        void** data;
        const void* defaultValue;
    };

    void GrowColumns(uint32_t oldCapacity, uint32_t newCapacity);
    uint32_t TakeQueuedIndex();

    uint32_t m_Capacity;
    uint32_t m_NextFresh;
    uint32_t m_ReuseDelay;
    uint32_t m_ReuseHead;
    dynamic_array<uint32_t> m_ReuseQueue;
    dynamic_array<BitColumn> m_BitColumns;
    dynamic_array<DataColumn> m_DataColumns;
    dynamic_array<uint32_t> m_FreedBits; // one bit per index waiting in the reuse queue
};

// An ID allocator behind a lock, with identifiers = base + index and 0 meaning none.
class ResourceIDTable
{
public:
    ResourceIDTable(uint32_t base, uint32_t reuseDelay);

    uint32_t CreateID();
    // Identifier 0 (and anything below the base) does nothing.
    void FreeID(uint32_t id);
    void Reset();
    void ReleaseStorage();

    ResourceIDAllocator& GetAllocatorUnlocked() { return m_Allocator; }

private:
    uint32_t m_Base;
    SimpleLock m_Lock;
    ResourceIDAllocator m_Allocator;
};

// The graphics device's texture identifiers: base 11, reuse delay 1024; reset at shut-down.
ResourceIDTable& GetTextureIDTable();
