#include "Modules/Physics2D/Solver/b2Allocators.h"
#include <cstring>
#include "Modules/Physics2D/Solver/b2Settings.h"
#include "Runtime/Memory/MemoryMacros.h"

b2SolverTuning& b2GetSolverTuning()
{
    static b2SolverTuning s_tuning;
    return s_tuning;
}

struct b2Chunk
{
    int32_t blockSize;
    b2Block* blocks;
};

struct b2Block
{
    b2Block* next;
};

namespace
{
const int32_t kBlockSizes[b2_blockSizes] = {16, 32, 64, 96, 128, 160, 192, 224, 256, 320, 384, 448, 512, 640};
uint8_t s_sizeMap[b2_maxBlockSize + 1];
bool s_sizeMapInitialized = false;

void* AllocBlock(size_t size, MemLabelId label)
{
    return MemAllocAligned(size, 16, label, kAllocateOptionsNone, __FILE__, 32);
}
}

b2BlockAllocator::b2BlockAllocator(MemLabelId label)
    : m_chunkCount(0), m_chunkSpace(b2_chunkArrayIncrement), m_label(label)
{
    m_chunks = static_cast<b2Chunk*>(AllocBlock(sizeof(b2Chunk) * m_chunkSpace, m_label));
    std::memset(m_chunks, 0, sizeof(b2Chunk) * m_chunkSpace);
    std::memset(m_freeLists, 0, sizeof(m_freeLists));
    if (!s_sizeMapInitialized)
    {
        int32_t j = 0;
        for (int32_t i = 1; i <= b2_maxBlockSize; ++i)
        {
            if (i > kBlockSizes[j])
                ++j;
            s_sizeMap[i] = uint8_t(j);
        }
        s_sizeMapInitialized = true;
    }
}

b2BlockAllocator::~b2BlockAllocator()
{
    for (int32_t i = 0; i < m_chunkCount; ++i)
        MemFree(m_chunks[i].blocks, m_label);
    MemFree(m_chunks, m_label);
}

void* b2BlockAllocator::Allocate(int32_t size)
{
    if (size <= 0)
        return nullptr;
    if (size > b2_maxBlockSize)
        return AllocBlock(size_t(size), m_label);

    int32_t index = s_sizeMap[size];
    if (m_freeLists[index])
    {
        b2Block* block = m_freeLists[index];
        m_freeLists[index] = block->next;
        return block;
    }

    if (m_chunkCount == m_chunkSpace)
    {
        b2Chunk* oldChunks = m_chunks;
        m_chunkSpace += b2_chunkArrayIncrement;
        m_chunks = static_cast<b2Chunk*>(AllocBlock(sizeof(b2Chunk) * m_chunkSpace, m_label));
        std::memcpy(m_chunks, oldChunks, sizeof(b2Chunk) * m_chunkCount);
        std::memset(m_chunks + m_chunkCount, 0, sizeof(b2Chunk) * b2_chunkArrayIncrement);
        MemFree(oldChunks, m_label);
    }

    b2Chunk* chunk = m_chunks + m_chunkCount;
    chunk->blocks = static_cast<b2Block*>(AllocBlock(b2_chunkSize, m_label));
    int32_t blockSize = kBlockSizes[index];
    chunk->blockSize = blockSize;
    int32_t blockCount = b2_chunkSize / blockSize;
    char* base = reinterpret_cast<char*>(chunk->blocks);
    for (int32_t i = 0; i < blockCount - 1; ++i)
    {
        b2Block* block = reinterpret_cast<b2Block*>(base + blockSize * i);
        block->next = reinterpret_cast<b2Block*>(base + blockSize * (i + 1));
    }
    reinterpret_cast<b2Block*>(base + blockSize * (blockCount - 1))->next = nullptr;
    m_freeLists[index] = chunk->blocks->next;
    ++m_chunkCount;
    return chunk->blocks;
}

void b2BlockAllocator::Free(void* p, int32_t size)
{
    if (size <= 0 || !p)
        return;
    if (size > b2_maxBlockSize)
    {
        MemFree(p, m_label);
        return;
    }
    int32_t index = s_sizeMap[size];
    b2Block* block = static_cast<b2Block*>(p);
    block->next = m_freeLists[index];
    m_freeLists[index] = block;
}

b2StackAllocator::b2StackAllocator() : m_index(0), m_allocation(0), m_maxAllocation(0), m_entryCount(0) {}

b2StackAllocator::~b2StackAllocator() {}

void* b2StackAllocator::Allocate(int32_t size)
{
    if (m_entryCount >= b2_maxStackEntries)
        return nullptr;
    b2StackEntry* entry = m_entries + m_entryCount;
    entry->size = size;
    if (m_index + size > b2_stackSize)
    {
        // A group's solver is made on one worker and dropped on another: the overflow comes
        // from the job temp allocator, which any thread may free, not a thread's own stack.
        entry->data = static_cast<char*>(MemAllocAligned(size_t(size > 0 ? size : 1), 16, kMemTempJobAlloc, kAllocateOptionsNone, __FILE__, __LINE__));
        entry->usedMalloc = true;
    }
    else
    {
        entry->data = m_data + m_index;
        entry->usedMalloc = false;
        m_index += size;
    }
    m_allocation += size;
    m_maxAllocation = m_allocation > m_maxAllocation ? m_allocation : m_maxAllocation;
    ++m_entryCount;
    return entry->data;
}

void b2StackAllocator::Free(void* p)
{
    if (m_entryCount == 0)
        return;
    b2StackEntry* entry = m_entries + m_entryCount - 1;
    if (entry->usedMalloc)
        MemFree(p, kMemTempJobAlloc);
    else
        m_index -= entry->size;
    m_allocation -= entry->size;
    --m_entryCount;
}
