#pragma once
// The engine's default heap: system blocks with a small header, every live
// block recorded in a bitmap page table so that ownership questions are exact.
#include <linux/futex.h>
#include <sys/single_threaded.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <type_traits>
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/HeapThreadCache.h"
#include "Runtime/Memory/LowLevelAllocator.h"
#include "Runtime/Memory/PointerSet.h"
#include "Runtime/Threads/ScopedLock.h"
#include "Runtime/Threads/SpinPause.h"

// The page-table lock: page-table work is a few loads and stores, so the lock
// stays in user space while uncontended and parks on a futex otherwise. While
// the process has one thread nobody can contend, and no atomic exchange is paid.
// Not recursive: nothing done under it may allocate from the heap it guards.
class PageTableLock
{
public:
    void Lock()
    {
        if (__libc_single_threaded)
        {
            m_State.store(kHeld, std::memory_order_relaxed);
            return;
        }
        uint32_t expected = kFree;
        if (!m_State.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed))
            LockContended();
    }
    void Unlock()
    {
        // With one thread left there is nobody to wake.
        if (__libc_single_threaded)
        {
            m_State.store(kFree, std::memory_order_release);
            return;
        }
        if (m_State.exchange(kFree, std::memory_order_release) == kHeldWithWaiters)
            syscall(SYS_futex, reinterpret_cast<uint32_t*>(&m_State), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }

    using AutoLock = ScopedLock<PageTableLock, &PageTableLock::Lock, &PageTableLock::Unlock>;

private:
    static constexpr uint32_t kFree = 0, kHeld = 1, kHeldWithWaiters = 2;
    void LockContended()
    {
        // The holder is usually out within a few hundred cycles.
        for (int spin = 0; spin < 64; ++spin)
        {
            SpinPause();
            uint32_t expected = kFree;
            if (m_State.load(std::memory_order_relaxed) == kFree && m_State.compare_exchange_weak(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed))
                return;
        }
        while (m_State.exchange(kHeldWithWaiters, std::memory_order_acquire) != kFree)
            syscall(SYS_futex, reinterpret_cast<uint32_t*>(&m_State), FUTEX_WAIT_PRIVATE, kHeldWithWaiters, nullptr, nullptr, 0);
    }
    std::atomic<uint32_t> m_State{kFree};
};

// Small blocks freed on a thread wait in its cache for that thread's next
// requests; they stay in the page table, marked free in their header, so neither
// side pays for the table or the system heap.
template <class LLAlloc>
class VexalDefaultAllocator : public BaseAllocator, public HeapThreadCacheOwner
{
public:
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // Sanitizer heaps keep each size class in a 4 GB range of its own.
    static constexpr int kNumRanges = 64;
#else
    static constexpr int kNumRanges = 5;
#endif
    // Header, pad word and the worst-case padding a system block carries.
    static constexpr size_t kBlockOverhead = 23;
    static constexpr size_t kRootNodeBytes = 129 * 8;
    static constexpr size_t kLevel1NodeBytes = 129 * 8;
    static constexpr size_t kLevel2NodeBytes = 33 * 8;
    static constexpr size_t kLeafNodeBytes = 17 * 4;
    // Emptied nodes freed together, after one wait for the unlocked readers.
    static constexpr int kRetiredBatch = 32;

#if defined(__SANITIZE_ADDRESS__)
    // Over the system heap the sanitizer must see every free: a cached block stays allocated
    // to it under its first owner's stack, so a leak of whoever takes the block next would be
    // reported (and suppressed or not) as that first owner's.
    static constexpr bool kThreadCached = !std::is_same_v<LLAlloc, LowLevelAllocator>;
#else
    static constexpr bool kThreadCached = true;
#endif

    explicit VexalDefaultAllocator(const char* name);
    ~VexalDefaultAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    bool DeallocateIfOwned(void* p) override;
    bool OwnsPointer(const void* p) override;
    size_t GetAllocationSize(const void* p) override;

    // The thread cache alone, for callers that already know the request is 16-aligned:
    // null or false when it cannot serve, and the full paths above then run.
    __attribute__((always_inline)) inline void* TryAllocateCached(size_t size);
    __attribute__((always_inline)) inline bool TryDeallocateCached(void* p);

    // The thread caches' counts are added in wherever the statistics are read.
    size_t GetUsedBytes() override { return size_t(ReadStatistics().used); }
    size_t GetReservedBytes() override { return size_t(ReadStatistics().reserved); }
    size_t GetPeakUsedBytes() override { return size_t(ReadStatistics().peak); }
    size_t GetOverheadBytes() override { return size_t(ReadStatistics().overhead); }
    uint32_t GetAllocationCount() override { return uint32_t(ReadStatistics().count); }
    void CleanupThread() override { ReleaseCurrentThreadCache(); }
    void ReleaseThreadCache(HeapThreadCache& cache) override;

    // Padding in front of the header for a system block at `block`.
    static size_t PaddingFor(uintptr_t block, size_t alignment) { return (alignment - 1) & (0 - (block + 8)); }

private:
    struct Leaf
    {
        uint32_t words[16];
        uint32_t count;
    };
    struct Level2
    {
        Leaf* children[32];
        uint64_t count;
    };
    struct Level1
    {
        Level2* children[128];
        uint64_t count;
    };
    struct Root
    {
        Level1* children[128];
        uint64_t count;
    };
    struct RangeSlot
    {
        uint32_t upperBits;
        Root* root;
    };
    // The nodes above one leaf, so that an update need not walk the tree again.
    struct Path
    {
        RangeSlot* slot;
        Root* root;
        Level1* l1;
        Level2* l2;
    };
    static_assert(sizeof(Root) == kRootNodeBytes && sizeof(Level1) == kLevel1NodeBytes);
    static_assert(sizeof(Level2) == kLevel2NodeBytes && sizeof(Leaf) == kLeafNodeBytes);

    static void* WriteHeader(void* block, size_t size, size_t alignment);
    static void* BlockStart(const void* p);
    static size_t HeaderSize(const void* p) { return size_t(ReadHeader(p) >> 1); }
    // The size is taken up to whole granules so that a cached block serves every size of its class.
    static size_t SystemSize(size_t size, size_t alignment) { return ((size + 15) & ~size_t(15)) + alignment + 7; }
    // Set in the header of a block that waits in a thread cache; no live block is that large.
    static constexpr uint64_t kCachedFlag = uint64_t(1) << 63;
    static uint64_t ReadHeader(const void* p)
    {
        uint64_t header;
        __builtin_memcpy(&header, static_cast<const char*>(p) - 8, sizeof(header));
        return header;
    }
    static void StoreHeader(void* p, uint64_t header) { __builtin_memcpy(static_cast<char*>(p) - 8, &header, sizeof(header)); }

    struct Statistics
    {
        int64_t used, reserved, peak, overhead, count;
    };
    Statistics ReadStatistics();
    // Moves the thread's pending counts into the shared ones; with m_Lock held.
    void FoldThreadStatistics(HeapThreadCache* cache);
    __attribute__((always_inline)) inline void* TakeCached(HeapThreadCache& cache, size_t size);
    __attribute__((always_inline)) inline bool PutCached(HeapThreadCache& cache, void* p);
    enum class Marked
    {
        kYes,
        kNo,
        kUnknown, // the table changed shape meanwhile: ask under the lock
    };
    __attribute__((always_inline)) inline Marked ReadMarkUnlocked(HeapThreadCache& cache, uintptr_t p);

    // Nodes unlinked under the lock; freed once no unlocked reader can still be in them. Waiting
    // for the readers costs a process-wide barrier, so the nodes wait in a batch: freed when it
    // is full or when a range's root goes (a table emptied gives everything back).
    static constexpr int kMostRetiredByOneFree = 4;
    struct RetiredNodes
    {
        void* nodes[kRetiredBatch];
        size_t bytes[kRetiredBatch];
        int count;
    };
    // Hands the batch to `out` when it is due, else leaves `out` empty.
    void TakeRetired(RetiredNodes& out)
    {
        out.count = 0;
        if (!m_RetiredRootGone && m_Retired.count <= kRetiredBatch - kMostRetiredByOneFree)
            return;
        out.count = m_Retired.count;
        std::copy_n(m_Retired.nodes, m_Retired.count, out.nodes);
        std::copy_n(m_Retired.bytes, m_Retired.count, out.bytes);
        m_Retired.count = 0;
        m_RetiredRootGone = false;
    }
    void FreeRetired(const RetiredNodes& retired);

    // All of these run with m_Lock held.
    RangeSlot* FindSlot(uintptr_t p, bool claim);
    bool HasRootlessSlot() const;
    // p's leaf, or null when a node on the way is missing; whenever the level-2
    // node exists, m_Cached holds the path to it afterwards.
    Leaf* FindLeaf(uintptr_t p);
    Leaf* WalkToLeaf(uintptr_t p);
    // A granule holds one block start, always its first byte: a pointer inside it is no block.
    static bool InTableForm(uintptr_t p) { return (p & 15) == 0; }
    static bool IsMarked(const Leaf* leaf, uintptr_t p) { return InTableForm(p) && ((leaf->words[(p >> 9) & 15] >> ((p >> 4) & 31)) & 1); }
    bool Lookup(uintptr_t p)
    {
        const Leaf* leaf = FindLeaf(p);
        return (leaf && IsMarked(leaf, p)) || m_Outside.Contains(p);
    }
    enum RegisterResult
    {
        kRegistered,
        // Recorded outside the page table, the first such block of this heap: worth a report.
        kRegisteredFirstOutside,
        kNoNodeMemory,
    };
    // Spares are only for reallocation, which cannot take the old block back.
    RegisterResult Register(void* p, size_t size, bool useSpares);
    RegisterResult RegisterWalking(void* p, size_t size, bool useSpares);
    RegisterResult RegisterOutside(uintptr_t p, size_t size);
    // Removes p's record wherever it is kept.
    void Unregister(void* p, size_t size);
    void UnregisterOutside(uintptr_t p, size_t size);
    // `leaf` is p's leaf, found by FindLeaf just before.
    void Unregister(void* p, size_t size, Leaf* leaf);
    void ClearMark(uintptr_t p, Leaf* leaf);
    void FreeEmptyLeaf(uintptr_t p, Leaf* leaf);
    bool ReserveSpareNodes();
    // Reallocate's work under the lock; `report` is set when the new block was the first kept outside the page table.
    void* ReallocateLocked(void* p, size_t size, size_t alignment, bool& report);
    template <class Node>
    Node* NewNode(Node*& spare, size_t bytes, bool useSpare);
    template <class Node>
    void FreeNode(Node* node, size_t bytes);
    template <class Node>
    void RetireNode(Node* node, size_t bytes);

    RangeSlot m_Ranges[kNumRanges] = {};
    PageTableLock m_Lock;
    // Live blocks cluster, so the path to the last level-2 node used is kept;
    // the key is the address above its bits, ~0 when nothing is kept.
    uintptr_t m_CachedKey = ~uintptr_t(0);
    Path m_Cached = {};
    // Nodes held back so that a reallocation, once the system block has moved,
    // can always register the new block.
    Root* m_SpareRoot = nullptr;
    Level1* m_SpareLevel1 = nullptr;
    Level2* m_SpareLevel2 = nullptr;
    Leaf* m_SpareLeaf = nullptr;
    // Blocks in address ranges beyond the slots: slower to find, never refused.
    PointerSet<LLAlloc> m_Outside;
    bool m_OutsideReported = false;
    RetiredNodes m_Retired = {};
    bool m_RetiredRootGone = false;
    // Raised whenever a node is unlinked, so unlocked readers can tell their path may be gone.
    alignas(64) std::atomic<uint64_t> m_Structure{0};
};

extern template class VexalDefaultAllocator<LowLevelAllocator>;
