#pragma once
// Per-thread caches of freed small blocks in front of the default heaps, and
// the reader guards that let a thread read a page table without its lock.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Threads/ProcessBarrier.h"

class HeapThreadCacheOwner;

// One thread's cache for one heap. Only that thread touches the block lists;
// the statistics are read by any thread under the registry lock.
struct alignas(64) HeapThreadCache
{
    static constexpr int kClasses = 33; // 16-byte classes, 0 to 512 bytes
    static constexpr size_t kMaxBlockSize = 512;
    static constexpr uint32_t kMaxPerClass = 16;
    static constexpr size_t kMaxBytes = 64 * 1024;

    std::atomic<HeapThreadCacheOwner*> owner{nullptr};
    void* heads[kClasses] = {};
    uint32_t counts[kClasses] = {};
    size_t bytes = 0;
    // What this thread handed out and took back since it last took the heap's lock:
    // live bytes and blocks, and the highest the bytes rose meanwhile.
    std::atomic<int64_t> usedDelta{0};
    std::atomic<int64_t> countDelta{0};
    std::atomic<int64_t> usedHigh{0};
    // The level-2 page-table node last read, good while the heap's structure count stays the same.
    uintptr_t nodeKey = ~uintptr_t(0);
    const void* node = nullptr;
    uint64_t nodeStructure = 0;

    static unsigned ClassOf(size_t size) { return unsigned((size + 15) >> 4); }
    static size_t ClassBytes(unsigned k) { return size_t(k) * 16; }

    void AddLive(int64_t size)
    {
        const int64_t used = usedDelta.load(std::memory_order_relaxed) + size;
        usedDelta.store(used, std::memory_order_relaxed);
        countDelta.store(countDelta.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        if (used > usedHigh.load(std::memory_order_relaxed))
            usedHigh.store(used, std::memory_order_relaxed);
    }
    void RemoveLive(int64_t size)
    {
        usedDelta.store(usedDelta.load(std::memory_order_relaxed) - size, std::memory_order_relaxed);
        countDelta.store(countDelta.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    }
};

// A heap that keeps thread caches. Its destructor must call ReleaseAllThreadCaches
// while the heap can still take blocks back.
class HeapThreadCacheOwner
{
public:
    static constexpr int kMaxOwners = 8;

    // Gives the cache's blocks back to the heap and folds in its statistics;
    // called with the registry lock held, from the cache's thread or while the heap dies.
    virtual void ReleaseThreadCache(HeapThreadCache& cache) = 0;

    // The calling thread's cache for this heap, or null when it cannot have one.
    HeapThreadCache* CurrentThreadCache();
    // Releases the calling thread's cache of this heap.
    void ReleaseCurrentThreadCache();

protected:
    // An owner made without caches serves every request from the heap itself.
    explicit HeapThreadCacheOwner(bool cached = true);
    ~HeapThreadCacheOwner();
    void ReleaseAllThreadCaches();
    // Calls f on every live cache of this heap, with the registry lock held.
    template <class F>
    void ForEachThreadCache(F f);

private:
    HeapThreadCache* BindCurrentThread();
    int m_CacheIndex;
};

// Every thread's caches, one per heap index, and its reader flag.

struct ThreadCacheSet
{
    HeapThreadCache caches[HeapThreadCacheOwner::kMaxOwners];
    ThreadCacheSet* next = nullptr;
    ThreadCacheSet* prev = nullptr;
    std::atomic<uint32_t>* readerFlag = nullptr;
    // 0 fresh, 1 linked into the registry, 2 ended (no more caches).
    int state = 0;
};
extern constinit thread_local ThreadCacheSet tThreadCacheSet;
static_assert(sizeof(HeapThreadCache) == 512, "a power of two, so finding a heap's cache is a shift");

// The registry of threads that have caches (a recursive lock).
void LockThreadCacheRegistry();
void UnlockThreadCacheRegistry();
ThreadCacheSet* FirstThreadCacheSet();

__attribute__((always_inline)) inline HeapThreadCache* HeapThreadCacheOwner::CurrentThreadCache()
{
    if (m_CacheIndex < 0)
        return nullptr;
    HeapThreadCache& cache = tThreadCacheSet.caches[m_CacheIndex];
    if (cache.owner.load(std::memory_order_relaxed) == this)
        return &cache;
    return BindCurrentThread();
}

template <class F>
void HeapThreadCacheOwner::ForEachThreadCache(F f)
{
    if (m_CacheIndex < 0)
        return;
    LockThreadCacheRegistry();
    for (ThreadCacheSet* set = FirstThreadCacheSet(); set; set = set->next)
    {
        HeapThreadCache& cache = set->caches[m_CacheIndex];
        if (cache.owner.load(std::memory_order_relaxed) == this)
            f(cache);
    }
    UnlockThreadCacheRegistry();
}

// Marks the calling thread as reading page tables without their locks; a bound
// thread cache is what gives a thread its flag.
class PageTableReadGuard
{
public:
    PageTableReadGuard() : m_Flag(tThreadCacheSet.readerFlag)
    {
        // Paired with the process barrier of WaitForPageTableReaders.
        m_Flag->store(1, std::memory_order_relaxed);
        LightBarrier();
    }
    ~PageTableReadGuard() { m_Flag->store(0, std::memory_order_release); }
    PageTableReadGuard(const PageTableReadGuard&) = delete;
    PageTableReadGuard& operator=(const PageTableReadGuard&) = delete;

private:
    std::atomic<uint32_t>* m_Flag;
};

// Returns once no thread is still inside a read that began before the call;
// nodes unlinked before it may then be freed.
void WaitForPageTableReaders();
