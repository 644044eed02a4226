#include "Runtime/Memory/HeapThreadCache.h"
#include <sched.h>
#include <new>
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ProcessBarrier.h"
#include "Runtime/Threads/SpinPause.h"

constinit thread_local ThreadCacheSet tThreadCacheSet;

namespace
{
constexpr int kMaxReaders = 256;

struct alignas(64) ReaderSlot
{
    std::atomic<uint32_t> reading{0};
    std::atomic<uint32_t> claimed{0};
};
ReaderSlot gReaders[kMaxReaders];

ThreadCacheSet* gFirstSet = nullptr;
uint32_t gOwnerIndices = 0; // bit i: index i belongs to a live heap
Mutex& RegistryMutex()
{
    // Never destroyed: threads give their caches back during exit.
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    static Mutex* mutex = new (storage) Mutex();
    return *mutex;
}

std::atomic<uint32_t>* ClaimReaderFlag()
{
    for (ReaderSlot& slot : gReaders)
    {
        uint32_t expected = 0;
        if (slot.claimed.load(std::memory_order_relaxed) == 0 && slot.claimed.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
            return &slot.reading;
    }
    return nullptr;
}

void ReleaseReaderFlag(std::atomic<uint32_t>* flag)
{
    ReaderSlot* slot = reinterpret_cast<ReaderSlot*>(reinterpret_cast<char*>(flag) - offsetof(ReaderSlot, reading));
    slot->claimed.store(0, std::memory_order_release);
}

// Gives every cache of the thread back when the thread ends.
struct ThreadCacheReleaser
{
    ~ThreadCacheReleaser()
    {
        ThreadCacheSet& set = tThreadCacheSet;
        LockThreadCacheRegistry();
        for (HeapThreadCache& cache : set.caches)
        {
            if (HeapThreadCacheOwner* owner = cache.owner.load(std::memory_order_relaxed))
            {
                owner->ReleaseThreadCache(cache);
                cache.owner.store(nullptr, std::memory_order_relaxed);
            }
        }
        if (set.state == 1)
        {
            if (set.prev)
                set.prev->next = set.next;
            else
                gFirstSet = set.next;
            if (set.next)
                set.next->prev = set.prev;
        }
        set.state = 2;
        UnlockThreadCacheRegistry();
        if (set.readerFlag)
            ReleaseReaderFlag(set.readerFlag);
        set.readerFlag = nullptr;
    }
};
thread_local ThreadCacheReleaser tReleaser;
}

void LockThreadCacheRegistry()
{
    RegistryMutex().Lock();
}

void UnlockThreadCacheRegistry()
{
    RegistryMutex().Unlock();
}

ThreadCacheSet* FirstThreadCacheSet()
{
    return gFirstSet;
}

HeapThreadCacheOwner::HeapThreadCacheOwner(bool cached)
    : m_CacheIndex(-1)
{
    if (!cached)
        return;
    Mutex::AutoLock lock(RegistryMutex());
    for (int i = 0; i < kMaxOwners; ++i)
    {
        if (!(gOwnerIndices & (1u << i)))
        {
            gOwnerIndices |= 1u << i;
            m_CacheIndex = i;
            break;
        }
    }
}

HeapThreadCacheOwner::~HeapThreadCacheOwner()
{
    if (m_CacheIndex < 0)
        return;
    Mutex::AutoLock lock(RegistryMutex());
    gOwnerIndices &= ~(1u << m_CacheIndex);
}

void HeapThreadCacheOwner::ReleaseAllThreadCaches()
{
    ForEachThreadCache([this](HeapThreadCache& cache) {
        ReleaseThreadCache(cache);
        cache.owner.store(nullptr, std::memory_order_relaxed);
    });
}

void HeapThreadCacheOwner::ReleaseCurrentThreadCache()
{
    if (m_CacheIndex < 0)
        return;
    HeapThreadCache& cache = tThreadCacheSet.caches[m_CacheIndex];
    if (cache.owner.load(std::memory_order_relaxed) != this)
        return;
    Mutex::AutoLock lock(RegistryMutex());
    ReleaseThreadCache(cache);
    cache.owner.store(nullptr, std::memory_order_relaxed);
}

HeapThreadCache* HeapThreadCacheOwner::BindCurrentThread()
{
    ThreadCacheSet& set = tThreadCacheSet;
    if (set.state == 2)
        return nullptr; // the thread is ending
    Mutex::AutoLock lock(RegistryMutex());
    if (set.state == 0)
    {
        ProcessBarrierIsCheap(); // decided before the thread reads page tables
        set.readerFlag = ClaimReaderFlag();
        if (!set.readerFlag)
        {
            set.state = 2; // without a flag the thread cannot read page tables unlocked
            return nullptr;
        }
        (void)&tReleaser; // registers the thread-exit release
        set.next = gFirstSet;
        set.prev = nullptr;
        if (gFirstSet)
            gFirstSet->prev = &set;
        gFirstSet = &set;
        set.state = 1;
    }
    HeapThreadCache& cache = set.caches[m_CacheIndex];
    cache.~HeapThreadCache();
    new (&cache) HeapThreadCache();
    cache.owner.store(this, std::memory_order_relaxed);
    return &cache;
}

void WaitForPageTableReaders()
{
    // Either a reader's flag is seen below, or the reader sees the unlinked path.
    ProcessBarrier();
    const std::atomic<uint32_t>* own = tThreadCacheSet.readerFlag;
    for (ReaderSlot& slot : gReaders)
    {
        if (&slot.reading == own || slot.claimed.load(std::memory_order_acquire) == 0)
            continue;
        for (int spin = 0; slot.reading.load(std::memory_order_seq_cst) != 0; ++spin)
        {
            if (spin < 64)
                SpinPause();
            else
                sched_yield();
        }
    }
}
