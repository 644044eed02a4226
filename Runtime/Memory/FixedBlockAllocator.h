#pragma once
// A pool of equal-size blocks carved from pages, with an intrusive free list.
// Not thread-safe; users that share one guard it themselves.
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/DynamicArray.h"

class FixedBlockAllocator
{
public:
    FixedBlockAllocator(MemLabelId label, uint32_t blockSize, uint32_t pageSize, uint32_t alignment);
    ~FixedBlockAllocator();
    FixedBlockAllocator(const FixedBlockAllocator&) = delete;
    FixedBlockAllocator& operator=(const FixedBlockAllocator&) = delete;

    void* Allocate() { return Allocate(m_BlockSize); }
    // Null (with an error) when the request is larger than a block or no page can be had.
    void* Allocate(size_t requestedSize);
    void Deallocate(void* block);
    void AllocatePage();

    uint32_t GetBlockSize() const { return m_BlockSize; }
    uint32_t GetPageSize() const { return m_PageSize; }
    uint32_t GetBlocksPerPage() const { return m_BlocksPerPage; }
    size_t GetPageCount() const { return m_Pages.size(); }
    void SetMayGrow(bool mayGrow) { m_MayGrow = mayGrow ? 1 : 0; }

private:
    uint32_t m_BlockSize;
    uint32_t m_PageSize;
    uint32_t m_BlocksPerPage;
    dynamic_array<void*> m_Pages;
    void* m_FreeList;
    uint8_t m_MayGrow;
    uint32_t m_Alignment;
    MemLabelId m_Label;
};

// Keeps the allocator in the process-wide list of pools (for the whole run).
void RegisterFixedBlockAllocator(FixedBlockAllocator* allocator);
size_t GetRegisteredFixedBlockAllocatorCount();
FixedBlockAllocator* GetRegisteredFixedBlockAllocator(size_t index);

// The shared pool of blocks of BlockSize bytes (32 KB pages, alignment 16,
// label PoolAlloc), created and registered on first use.
FixedBlockAllocator& CreateSharedFixedBlockPool(uint32_t blockSize);
template <uint32_t BlockSize>
FixedBlockAllocator& GetSharedFixedBlockPool()
{
    static FixedBlockAllocator& pool = CreateSharedFixedBlockPool(BlockSize);
    return pool;
}
