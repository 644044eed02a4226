#pragma once
// The allocators every animation runtime record is made and freed through: the engine heap
// under a label, a caller's buffer carved in place, and blocks chained and freed at once.
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Serialize/BlobAllocator.h"

// The interface is the transfer layer's, so a constant reads straight into its owner's allocator.
using RuntimeBaseAllocator = BlobAllocator;

namespace tessik::memory
{
inline uintptr_t AlignUp(uintptr_t p, size_t a) { return p + ((-p) & (a - 1)); }

class HeapAllocator : public RuntimeBaseAllocator
{
public:
    explicit HeapAllocator(MemLabelId label) : m_Label(label) {}
    // Out of memory ends the process in the memory manager's report: never null.
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;

private:
    MemLabelId m_Label;
};

class InPlaceAllocator : public RuntimeBaseAllocator
{
public:
    InPlaceAllocator(void* buffer, size_t size) : m_Position(static_cast<uint8_t*>(buffer)), m_Start(static_cast<uint8_t*>(buffer)), m_Size(size) {}
    // Null, with nothing changed, when the buffer cannot hold the request.
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}
    uint8_t* GetPosition() const { return m_Position; }

private:
    uint8_t* m_Position;
    uint8_t* m_Start;
    size_t m_Size;
};

class ChainedAllocator : public RuntimeBaseAllocator
{
public:
    struct Block
    {
        Block* next;
        uint8_t* payload;
        size_t capacity;
    };
    static constexpr size_t kBlockHeaderSize = 24;
    static_assert(sizeof(Block) == kBlockHeaderSize);

    explicit ChainedAllocator(MemLabelId label, uint64_t blockSize = 4096) : m_BlockSize(blockSize), m_Label(label) {}
    ~ChainedAllocator() { Reset(); }

    void* Allocate(size_t size, size_t alignment) override;
    // Memory comes back only with Reset.
    void Deallocate(void*) override {}
    // Makes a block of at least `size` payload bytes current, so the next `size` bytes of
    // requests land in one block. False when the memory manager refuses.
    bool Reserve(size_t size);
    // Frees every block, first to last.
    void Reset();

    const Block* GetFirstBlock() const { return m_FirstBlock; }
    const Block* GetCurrentBlock() const { return m_CurrentBlock; }
    uint64_t GetBlockSize() const { return m_BlockSize; }

private:
    Block* CreateBlock(size_t size, size_t alignment);
    void Chain(Block* block);

    Block* m_FirstBlock = nullptr;
    Block* m_CurrentBlock = nullptr;
    uint8_t* m_Position = nullptr;
    uint64_t m_BlockSize;
    MemLabelId m_Label;
};

// Serves requests from scratch memory while it tallies the room they would take one after
// another in a block whose payload is 16-aligned: a build run through it first sizes the one
// block of a ChainedAllocator (Reserve) that the same build then fills.
class SizingAllocator : public RuntimeBaseAllocator
{
public:
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}
    size_t GetSize() const { return m_Size; }

private:
    ChainedAllocator m_Scratch{kMemTempAlloc, 16 * 1024};
    size_t m_Size = 0;
};
} // namespace tessik::memory
