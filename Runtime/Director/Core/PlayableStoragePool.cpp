#include "Runtime/Director/Core/PlayableStoragePool.h"
#include <algorithm>
#include <cstdint>
#include <mutex>
#include "Runtime/Memory/MemoryMacros.h"
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define VX_POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define VX_POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define VX_POOL_POISON(p, n) ((void)(p), (void)(n))
#define VX_POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

// Chunks are cut from the slab in turn; it goes back to the heap with its last chunk.
struct PlayableStoragePool::Slab
{
    size_t used;
    size_t capacity;
    size_t liveChunks;
    size_t unused;
};

namespace
{
// Each block is preceded by a header holding its size, which keeps the block 16-byte aligned.
constexpr size_t kHeader = 16;
// A block that with its header fills whole lines, as a plain playable's does, starts this far
// into a line, so that a playable's bytes 16 to 78, what a frame's visit reads, lie in one line;
// blocks of such a size made one after another then need no padding between them.
constexpr size_t kLine = 64;
constexpr size_t kBlockPhase = 48;
constexpr size_t kChunkHeader = 32;
constexpr size_t kSlabHeader = sizeof(PlayableStoragePool::Slab);
constexpr size_t kSlabSize = 16 * 1024;
// Larger first requests get a chunk of their own.
constexpr size_t kLargestSlabChunk = 4 * 1024;
constexpr size_t kLargestHeapChunk = 64 * 1024;

static_assert(kChunkHeader % 16 == 0 && kSlabHeader % 16 == 0, "blocks stay 16-byte aligned");

// Every pool cuts its chunks from the one current slab.
std::mutex s_SlabLock;
PlayableStoragePool::Slab* s_CurrentSlab = nullptr;

size_t RoundUp(size_t size) { return (size + 15) & ~size_t(15); }
bool FillsLines(size_t size) { return (kHeader + size) % kLine == 0; }
size_t& BlockSize(void* block) { return *reinterpret_cast<size_t*>(static_cast<char*>(block) - kHeader); }
char* SlabEnd(PlayableStoragePool::Slab* slab) { return reinterpret_cast<char*>(slab) + slab->used; }

PlayableStoragePool::Slab* NewSlab()
{
    auto* slab = static_cast<PlayableStoragePool::Slab*>(VX_MALLOC_ALIGNED(kMemDirector, kSlabSize, 64));
    slab->used = kSlabHeader;
    slab->capacity = kSlabSize;
    slab->liveChunks = 0;
    VX_POOL_POISON(reinterpret_cast<char*>(slab) + kSlabHeader, kSlabSize - kSlabHeader);
    return slab;
}

void ReleaseSlabChunk(PlayableStoragePool::Slab* slab, void* chunk, size_t capacity)
{
    std::lock_guard<std::mutex> lock(s_SlabLock);
    VX_POOL_POISON(chunk, capacity);
    if (--slab->liveChunks != 0)
        return;
    if (slab == s_CurrentSlab)
        s_CurrentSlab = nullptr;
    VX_POOL_UNPOISON(slab, slab->capacity);
    VX_FREE(kMemDirector, slab);
}
} // namespace

PlayableStoragePool::~PlayableStoragePool()
{
    while (Chunk* chunk = m_Chunks)
    {
        m_Chunks = chunk->next;
        if (chunk->slab != nullptr)
            ReleaseSlabChunk(chunk->slab, chunk, chunk->capacity);
        else
        {
            VX_POOL_UNPOISON(chunk, chunk->capacity);
            VX_FREE(kMemDirector, chunk);
        }
    }
}

PlayableStoragePool::Chunk* PlayableStoragePool::NewChunk(size_t need)
{
    Chunk* chunk;
    if (need <= kLargestSlabChunk)
    {
        std::lock_guard<std::mutex> lock(s_SlabLock);
        Slab* slab = s_CurrentSlab;
        // Still the last cut of the slab: the newest chunk just takes the room after it.
        if (Chunk* last = m_Chunks; slab != nullptr && last != nullptr && last->slab == slab && reinterpret_cast<char*>(last) + last->capacity == SlabEnd(slab) &&
                                    slab->capacity - slab->used >= need)
        {
            last->capacity += need;
            slab->used += need;
            return last;
        }
        if (slab == nullptr || slab->capacity - slab->used < kChunkHeader + need)
            s_CurrentSlab = slab = NewSlab();
        chunk = reinterpret_cast<Chunk*>(SlabEnd(slab));
        VX_POOL_UNPOISON(chunk, kChunkHeader);
        slab->used += kChunkHeader + need;
        slab->liveChunks++;
        chunk->slab = slab;
        chunk->capacity = kChunkHeader + need;
    }
    else
    {
        size_t capacity = m_Chunks ? std::min(m_Chunks->capacity * 2, kLargestHeapChunk) : 0;
        capacity = std::max(capacity, kChunkHeader + need);
        chunk = static_cast<Chunk*>(VX_MALLOC_ALIGNED(kMemDirector, capacity, 16));
        VX_POOL_POISON(reinterpret_cast<char*>(chunk) + kChunkHeader, capacity - kChunkHeader);
        chunk->slab = nullptr;
        chunk->capacity = capacity;
    }
    chunk->next = m_Chunks;
    chunk->used = kChunkHeader;
    m_Chunks = chunk;
    return chunk;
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
    auto padding = [size](const Chunk* c) {
        const uintptr_t header = reinterpret_cast<uintptr_t>(c) + c->used;
        return FillsLines(size) ? (kBlockPhase - (header + kHeader)) & (kLine - 1) : 0;
    };
    Chunk* chunk = m_Chunks;
    if (chunk == nullptr || chunk->capacity - chunk->used < padding(chunk) + need)
        chunk = NewChunk(need + (FillsLines(size) ? kLine - kHeader : 0));
    const size_t pad = padding(chunk);
    char* at = reinterpret_cast<char*>(chunk) + chunk->used + pad;
    chunk->used += pad + need;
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
