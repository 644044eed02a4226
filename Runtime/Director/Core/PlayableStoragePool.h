#pragma once
// One graph's playable storage: blocks handed out in creation order from chunks the graph owns,
// so walking a graph walks memory forwards; a freed block waits for the next playable of its size.
// Small chunks are cut one after another from slabs shared by every graph, and a chunk that is
// still the last cut grows in place, so graphs made one after another lie end to end.
#include <cstddef>

class PlayableStoragePool
{
public:
    PlayableStoragePool() = default;
    PlayableStoragePool(const PlayableStoragePool&) = delete;
    PlayableStoragePool& operator=(const PlayableStoragePool&) = delete;
    ~PlayableStoragePool();

    // 16-byte aligned.
    void* Allocate(size_t size);
    void Free(void* block);
    // Requests the blocks of the newest chunk ahead of a walk: with `header` only the chunk's
    // first line, which says how much of it is used; then the used part.
    void Prefetch(bool header) const;

    struct Slab;

private:
    struct Chunk
    {
        Chunk* next;
        Slab* slab; // null for a chunk of its own on the heap
        size_t used;
        size_t capacity;
    };
    struct FreeBlock
    {
        FreeBlock* next;
    };

    Chunk* NewChunk(size_t need);

    Chunk* m_Chunks = nullptr;
    FreeBlock* m_Free = nullptr;
};
