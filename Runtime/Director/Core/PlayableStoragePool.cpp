#include "Runtime/Director/Core/PlayableStoragePool.h"
#include <algorithm>
#include <cstdint>
#include "Runtime/Memory/MemoryMacros.h"
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define VX_POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define VX_POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define VX_POOL_POISON(p, n) ((void)(p), (void)(n))
#define VX_POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace
{
// Each block is preceded by a header holding its size, which keeps the block 16-byte aligned.
constexpr size_t kHeader = 16;
constexpr size_t kChunkHeader = 32;
constexpr size_t kFirstChunk = 4096;
constexpr size_t kLargestChunk = 64 * 1024;

size_t RoundUp(size_t size) { return (size + 15) & ~size_t(15); }
size_t& BlockSize(void* block) { return *reinterpret_cast<size_t*>(static_cast<char*>(block) - kHeader); }
} // namespace

PlayableStoragePool::~PlayableStoragePool()
{
    while (Chunk* chunk = m_Chunks)
    {
        m_Chunks = chunk->next;
        VX_POOL_UNPOISON(chunk, chunk->capacity);
        VX_FREE(kMemDirector, chunk);
    }
}

void* PlayableStoragePool::Allocate(size_t size)
{
    size = RoundUp(std::max(size, sizeof(FreeBlock)));
    for (FreeBlock** link = &m_Free; *link != nullptr; link = &(*link)->next)
    {
        FreeBlock* block = *link;
        VX_POOL_UNPOISON(block, sizeof(FreeBlock));
        if (BlockSize(block) != size)
            continue;
        *link = block->next;
        VX_POOL_UNPOISON(block, size);
        return block;
    }
    const size_t need = kHeader + size;
    if (m_Chunks == nullptr || m_Chunks->capacity - m_Chunks->used < need)
    {
        size_t capacity = m_Chunks ? std::min(m_Chunks->capacity * 2, kLargestChunk) : kFirstChunk;
        capacity = std::max(capacity, kChunkHeader + need);
        Chunk* chunk = static_cast<Chunk*>(VX_MALLOC_ALIGNED(kMemDirector, capacity, 16));
        chunk->next = m_Chunks;
        chunk->used = kChunkHeader;
        chunk->capacity = capacity;
        VX_POOL_POISON(reinterpret_cast<char*>(chunk) + kChunkHeader, capacity - kChunkHeader);
        m_Chunks = chunk;
    }
    char* at = reinterpret_cast<char*>(m_Chunks) + m_Chunks->used;
    m_Chunks->used += need;
    VX_POOL_UNPOISON(at, need);
    void* block = at + kHeader;
    BlockSize(block) = size;
    return block;
}

void PlayableStoragePool::Prefetch(bool header) const
{
    const char* chunk = reinterpret_cast<const char*>(m_Chunks);
    if (chunk == nullptr)
        return;
    if (header)
    {
        __builtin_prefetch(chunk, 1);
        return;
    }
    for (size_t at = 64; at < m_Chunks->used; at += 64)
        __builtin_prefetch(chunk + at, 1);
}

void PlayableStoragePool::Free(void* block)
{
    if (block == nullptr)
        return;
    FreeBlock* freed = static_cast<FreeBlock*>(block);
    freed->next = m_Free;
    m_Free = freed;
    VX_POOL_POISON(reinterpret_cast<char*>(block) + sizeof(FreeBlock), BlockSize(block) - sizeof(FreeBlock));
}
