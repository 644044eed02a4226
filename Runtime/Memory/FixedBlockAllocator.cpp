#include "Runtime/Memory/FixedBlockAllocator.h"
#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr uint32_t kMinBlockSize = 8; // a free block holds the next pointer
constexpr uint32_t kPageGranularity = 4096;

inline void* NextOf(void* block)
{
    void* next;
    std::memcpy(&next, block, sizeof(next));
    return next;
}
inline void SetNext(void* block, void* next) { std::memcpy(block, &next, sizeof(next)); }

uint32_t RoundUpToPages(uint32_t size)
{
    uint64_t rounded = (uint64_t(size) + kPageGranularity - 1) / kPageGranularity * kPageGranularity;
    return rounded > 0x80000000u ? 0x80000000u : uint32_t(rounded);
}
} // namespace

FixedBlockAllocator::FixedBlockAllocator(MemLabelId label, uint32_t blockSize, uint32_t pageSize, uint32_t alignment)
    : m_BlockSize(blockSize < kMinBlockSize ? kMinBlockSize : blockSize), m_PageSize(RoundUpToPages(pageSize)), m_Pages(label), m_FreeList(nullptr), m_MayGrow(1), m_Alignment(alignment), m_Label(label)
{
    // A page must hold at least one block, or every allocation would take a useless page.
    if (m_PageSize < m_BlockSize)
        m_PageSize = RoundUpToPages(m_BlockSize);
    m_BlocksPerPage = m_PageSize / m_BlockSize;
}

FixedBlockAllocator::~FixedBlockAllocator()
{
    for (void* page : m_Pages)
        MemFree(page, m_Label);
}

void* FixedBlockAllocator::Allocate(size_t requestedSize)
{
    if (requestedSize > m_BlockSize)
    {
        core::string message = Format("requested larger amount than block size! requested: %d, blocksize: %d", int(requestedSize), int(m_BlockSize));
        ErrorString(message.c_str());
        return nullptr;
    }
    if (m_FreeList == nullptr)
    {
        AllocatePage();
        if (m_FreeList == nullptr)
            return nullptr;
    }
    void* block = m_FreeList;
    m_FreeList = NextOf(block);
    return block;
}

void FixedBlockAllocator::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    SetNext(block, m_FreeList);
    m_FreeList = block;
}

void FixedBlockAllocator::AllocatePage()
{
    if (!m_MayGrow)
        return;
    uint8_t* page = static_cast<uint8_t*>(MemAllocAligned(m_PageSize, m_Alignment, m_Label, kAllocateOptionsNone, __FILE__, __LINE__));
    if (page == nullptr)
    {
        ErrorString("out of memory!");
        return;
    }
    m_Pages.push_back(page);
    for (uint32_t i = 0; i + 1 < m_BlocksPerPage; ++i)
        SetNext(page + size_t(i) * m_BlockSize, page + size_t(i + 1) * m_BlockSize);
    SetNext(page + size_t(m_BlocksPerPage - 1) * m_BlockSize, m_FreeList);
    m_FreeList = page;
}

// ---- process-wide list of pools ----

namespace
{
dynamic_array<FixedBlockAllocator*>* gRegisteredPools = nullptr;

void CreatePoolList(void*)
{
    if (gRegisteredPools == nullptr)
        gRegisteredPools = VX_NEW(dynamic_array<FixedBlockAllocator*>, kMemPoolAlloc, kMemPoolAlloc);
}

void DestroyPoolList(void*)
{
    VX_DELETE(gRegisteredPools, kMemPoolAlloc);
    gRegisteredPools = nullptr;
}

RuntimeInitCleanupNode gPoolListNode;
REGISTER_RUNTIME_INIT_CLEANUP(gPoolListNode, CreatePoolList, DestroyPoolList, 0, nullptr);
} // namespace

void RegisterFixedBlockAllocator(FixedBlockAllocator* allocator)
{
    // A pool may be made by a static initialiser, before the registry has run.
    CreatePoolList(nullptr);
    gRegisteredPools->push_back(allocator);
}

size_t GetRegisteredFixedBlockAllocatorCount() { return gRegisteredPools ? gRegisteredPools->size() : 0; }

FixedBlockAllocator* GetRegisteredFixedBlockAllocator(size_t index)
{
    return gRegisteredPools && index < gRegisteredPools->size() ? (*gRegisteredPools)[index] : nullptr;
}

FixedBlockAllocator& CreateSharedFixedBlockPool(uint32_t blockSize)
{
    FixedBlockAllocator* pool = VX_NEW(FixedBlockAllocator, kMemPoolAlloc, kMemPoolAlloc, blockSize, 32768u, 16u);
    RegisterFixedBlockAllocator(pool);
    return *pool;
}
