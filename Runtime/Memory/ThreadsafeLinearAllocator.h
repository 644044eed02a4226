#pragma once
// Job memory that is allocated on one thread and freed on another within a few
// frames: atomic bumping in a handful of large blocks, each recycled whole when
// its last allocation is freed; what does not fit goes to TempOverflow.
#include <atomic>
#include <cstdint>
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/LowLevelAllocator.h"
#include "Runtime/Memory/PointerSet.h"
#include "Runtime/Threads/Mutex.h"

class ThreadsafeLinearAllocator : public BaseAllocator
{
public:
    static constexpr uint32_t kLiveMagic = 0xD06F00D;
    static constexpr uint32_t kFreedMagic = 0xDCDCDCD;
    static constexpr uint64_t kOverflowBit = 1ull << 8;
    static constexpr int kFrameCount = 4;

    ThreadsafeLinearAllocator(uint32_t blockSize, uint32_t maxBlockCount, bool leakWarnings, const char* name);
    ~ThreadsafeLinearAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    bool DeallocateIfOwned(void* p) override;
    bool OwnsPointer(const void* p) override;
    size_t GetAllocationSize(const void* p) override;
    size_t GetUsedBytes() override;
    size_t GetReservedBytes() override;
    void EndFrame(bool final) override;

    void* AllocateOverflow(size_t size);
    void DeallocateOverflow(void* p);
    bool OverflowOwnsPointer(const void* p);

    // Introspection for diagnostics and tests.
    int32_t GetCurrentBlockIndex() const { return m_CurrentBlock.load(std::memory_order_acquire); }
    int32_t GetBlocksCreated() const { return m_BlocksCreated.load(std::memory_order_acquire); }
    uint32_t GetBlockLiveCount(int index) const { return m_Blocks[index].liveCount.load(std::memory_order_acquire); }
    int32_t GetOverflowCount() const { return m_OverflowCount.load(std::memory_order_acquire); }
    static uint64_t HeaderWord(const void* p)
    {
        uint64_t word;
        __builtin_memcpy(&word, static_cast<const char*>(p) - 8, sizeof(word));
        return word;
    }

private:
    struct Block
    {
        char* memory;
        std::atomic<uint32_t> used;
        std::atomic<uint32_t> liveCount;
    };

    bool AcquireBlock(); // m_Mutex held, or during construction
    void* Finish(char* chunk, size_t size, size_t alignment, uint64_t blockBits);

    Block* m_Blocks;
    std::atomic<int32_t> m_CurrentBlock{-1};
    std::atomic<int32_t> m_BlocksCreated{0};
    std::atomic<int32_t> m_OverflowCount{0};
    uint32_t m_BlockSize;
    uint32_t m_MaxBlockCount;
    Mutex m_Mutex;
    std::atomic<uint32_t> m_FrameIndex{0};
    std::atomic<int32_t> m_FrameCounts[kFrameCount] = {};
    // Per slot, allocations still live when their slot was swept and warned about: their late
    // frees are taken from here, so they cannot cancel what the slot counts afterwards.
    std::atomic<int32_t> m_SweptCounts[kFrameCount] = {};
    bool m_LeakWarnings;
    // The live overflow allocations, so that ownership never depends on reading
    // memory in front of a pointer that may not be ours.
    Mutex m_OverflowMutex;
    PointerSet<LowLevelAllocator> m_OverflowPointers;
};
