#pragma once
// Definitions of VexalDefaultAllocator; included where an instantiation is made.
#include <cstring>
#include <type_traits>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryDiagnostics.h"
#include "Runtime/Memory/VexalDefaultAllocator.h"

template <class LLAlloc>
VexalDefaultAllocator<LLAlloc>::VexalDefaultAllocator(const char* name)
    : BaseAllocator(name), HeapThreadCacheOwner(kThreadCached)
{
}

template <class LLAlloc>
VexalDefaultAllocator<LLAlloc>::~VexalDefaultAllocator()
{
    ReleaseAllThreadCaches();
    PageTableLock::AutoLock lock(m_Lock);
    // Nothing reads the table of an allocator being destroyed.
    for (int i = 0; i < m_Retired.count; ++i)
        LLAlloc::Free(m_Retired.nodes[i], m_Retired.bytes[i]);
    m_Retired.count = 0;
    if (m_SpareRoot)
        LLAlloc::Free(m_SpareRoot, kRootNodeBytes);
    if (m_SpareLevel1)
        LLAlloc::Free(m_SpareLevel1, kLevel1NodeBytes);
    if (m_SpareLevel2)
        LLAlloc::Free(m_SpareLevel2, kLevel2NodeBytes);
    if (m_SpareLeaf)
        LLAlloc::Free(m_SpareLeaf, kLeafNodeBytes);
    m_SpareRoot = nullptr;
    m_SpareLevel1 = nullptr;
    m_SpareLevel2 = nullptr;
    m_SpareLeaf = nullptr;
}

template <class LLAlloc>
inline void* VexalDefaultAllocator<LLAlloc>::WriteHeader(void* block, size_t size, size_t alignment)
{
    char* b = static_cast<char*>(block);
    const size_t pad = PaddingFor(reinterpret_cast<uintptr_t>(b), alignment);
    const uint64_t header = (uint64_t(size) << 1) | (pad != 0 ? 1u : 0u);
    memcpy(b + pad, &header, sizeof(header));
    if (pad != 0)
    {
        const uint32_t padWord = uint32_t(pad * 2 + 1);
        memcpy(b + pad - 4, &padWord, sizeof(padWord));
        if (pad == 8)
        {
            // The common case of 16-byte alignment: one word of fill.
            const uint32_t fill = 0xABABABABu;
            memcpy(b, &fill, sizeof(fill));
        }
        else if (pad >= 5)
            memset(b, 0xAB, pad - 4);
    }
    return b + pad + 8;
}

template <class LLAlloc>
inline void* VexalDefaultAllocator<LLAlloc>::BlockStart(const void* p)
{
    const char* u = static_cast<const char*>(p);
    uint64_t header;
    memcpy(&header, u - 8, sizeof(header));
    size_t pad = 0;
    if (header & 1)
    {
        uint32_t padWord;
        memcpy(&padWord, u - 12, sizeof(padWord));
        pad = padWord >> 1;
    }
    return const_cast<char*>(u - 8 - pad);
}

template <class LLAlloc>
size_t VexalDefaultAllocator<LLAlloc>::GetAllocationSize(const void* p)
{
    return HeaderSize(p);
}

// ---- page table ----

template <class LLAlloc>
typename VexalDefaultAllocator<LLAlloc>::RangeSlot* VexalDefaultAllocator<LLAlloc>::FindSlot(uintptr_t p, bool claim)
{
    // Every range, the low 4 GB included, gets a slot of its own: two ranges
    // sharing one tree would mark each other's blocks.
    const uint32_t upper = uint32_t(uint64_t(p) >> 32);
    for (RangeSlot& slot : m_Ranges)
        if (slot.upperBits == upper)
            return &slot;
    for (RangeSlot& slot : m_Ranges)
    {
        if (!slot.root)
        {
            if (claim)
                __atomic_store_n(&slot.upperBits, upper, __ATOMIC_SEQ_CST);
            return &slot;
        }
    }
    return nullptr;
}

template <class LLAlloc>
bool VexalDefaultAllocator<LLAlloc>::HasRootlessSlot() const
{
    for (const RangeSlot& slot : m_Ranges)
        if (!slot.root)
            return true;
    return false;
}

template <class LLAlloc>
template <class Node>
Node* VexalDefaultAllocator<LLAlloc>::NewNode(Node*& spare, size_t bytes, bool useSpare)
{
    Node* node = spare;
    if (node && useSpare)
    {
        spare = nullptr;
        return node; // its bytes were counted when it was reserved
    }
    void* mem = AllocateZeroed<LLAlloc>(1, bytes);
    if (mem)
        AddRelaxed(m_OverheadBytes, int64_t(bytes));
    return static_cast<Node*>(mem);
}

template <class LLAlloc>
template <class Node>
void VexalDefaultAllocator<LLAlloc>::FreeNode(Node* node, size_t bytes)
{
    LLAlloc::Free(node, bytes);
    AddRelaxed(m_OverheadBytes, -int64_t(bytes));
}

template <class LLAlloc>
template <class Node>
void VexalDefaultAllocator<LLAlloc>::RetireNode(Node* node, size_t bytes)
{
    m_Retired.nodes[m_Retired.count] = node;
    m_Retired.bytes[m_Retired.count++] = bytes;
    AddRelaxed(m_OverheadBytes, -int64_t(bytes));
}

template <class LLAlloc>
void VexalDefaultAllocator<LLAlloc>::FreeRetired(const RetiredNodes& retired)
{
    if (retired.count == 0)
        return;
    // With one thread nobody can be reading.
    if (!__libc_single_threaded)
        WaitForPageTableReaders();
    for (int i = 0; i < retired.count; ++i)
        LLAlloc::Free(retired.nodes[i], retired.bytes[i]);
}

template <class LLAlloc>
bool VexalDefaultAllocator<LLAlloc>::ReserveSpareNodes()
{
    auto reserve = [this](auto*& spare, size_t bytes) {
        if (!spare)
        {
            spare = static_cast<std::remove_reference_t<decltype(spare)>>(AllocateZeroed<LLAlloc>(1, bytes));
            if (spare)
                AddRelaxed(m_OverheadBytes, int64_t(bytes));
        }
        return spare != nullptr;
    };
    return reserve(m_SpareRoot, kRootNodeBytes) && reserve(m_SpareLevel1, kLevel1NodeBytes) && reserve(m_SpareLevel2, kLevel2NodeBytes) && reserve(m_SpareLeaf, kLeafNodeBytes);
}

template <class LLAlloc>
inline typename VexalDefaultAllocator<LLAlloc>::Leaf* VexalDefaultAllocator<LLAlloc>::FindLeaf(uintptr_t p)
{
    if ((p >> 18) == m_CachedKey)
        return m_Cached.l2->children[(p >> 13) & 31];
    return WalkToLeaf(p);
}

template <class LLAlloc>
typename VexalDefaultAllocator<LLAlloc>::Leaf* VexalDefaultAllocator<LLAlloc>::WalkToLeaf(uintptr_t p)
{
    RangeSlot* slot = FindSlot(p, false);
    if (!slot || !slot->root)
        return nullptr;
    Level1* l1 = slot->root->children[(p >> 25) & 127];
    if (!l1)
        return nullptr;
    Level2* l2 = l1->children[(p >> 18) & 127];
    if (!l2)
        return nullptr;
    m_CachedKey = p >> 18;
    m_Cached = Path{slot, slot->root, l1, l2};
    return l2->children[(p >> 13) & 31];
}

template <class LLAlloc>
inline typename VexalDefaultAllocator<LLAlloc>::RegisterResult VexalDefaultAllocator<LLAlloc>::Register(void* ptr, size_t size, bool useSpares)
{
    const uintptr_t p = reinterpret_cast<uintptr_t>(ptr);
    if (!InTableForm(p))
        return RegisterOutside(p, size);
    Leaf* leaf = (p >> 18) == m_CachedKey ? m_Cached.l2->children[(p >> 13) & 31] : nullptr;
    if (!leaf)
        return RegisterWalking(ptr, size, useSpares);
    RegisterAllocationSingleWriter(size, kBlockOverhead);
    AddRelaxed(m_ReservedBytes, int64_t(size + kBlockOverhead));
    leaf->count++;
    m_Cached.l2->count++;
    m_Cached.l1->count++;
    m_Cached.root->count++;
    uint32_t& word = leaf->words[(p >> 9) & 15];
    __atomic_store_n(&word, word | (1u << ((p >> 4) & 31)), __ATOMIC_RELAXED);
    return kRegistered;
}

template <class LLAlloc>
typename VexalDefaultAllocator<LLAlloc>::RegisterResult VexalDefaultAllocator<LLAlloc>::RegisterWalking(void* ptr, size_t size, bool useSpares)
{
    const uintptr_t p = reinterpret_cast<uintptr_t>(ptr);
    RangeSlot* slot = FindSlot(p, true);
    if (!slot)
        return RegisterOutside(p, size);

    // Take every missing node before linking any, so a failure leaves the tree as it was.
    Root* root = slot->root;
    Root* newRoot = nullptr;
    Level1* newL1 = nullptr;
    Level2* newL2 = nullptr;
    Leaf* newLeaf = nullptr;
    const unsigned i0 = (p >> 25) & 127, i1 = (p >> 18) & 127, i2 = (p >> 13) & 31;
    Level1* l1 = root ? root->children[i0] : nullptr;
    Level2* l2 = l1 ? l1->children[i1] : nullptr;
    Leaf* leaf = l2 ? l2->children[i2] : nullptr;
    bool ok = true;
    if (!root)
        ok = ok && (newRoot = NewNode(m_SpareRoot, kRootNodeBytes, useSpares)) != nullptr;
    if (!l1)
        ok = ok && (newL1 = NewNode(m_SpareLevel1, kLevel1NodeBytes, useSpares)) != nullptr;
    if (!l2)
        ok = ok && (newL2 = NewNode(m_SpareLevel2, kLevel2NodeBytes, useSpares)) != nullptr;
    if (!leaf)
        ok = ok && (newLeaf = NewNode(m_SpareLeaf, kLeafNodeBytes, useSpares)) != nullptr;
    if (!ok)
    {
        if (newRoot)
            FreeNode(newRoot, kRootNodeBytes);
        if (newL1)
            FreeNode(newL1, kLevel1NodeBytes);
        if (newL2)
            FreeNode(newL2, kLevel2NodeBytes);
        return kNoNodeMemory;
    }

    // The lock already serialises every writer of these counters.
    RegisterAllocationSingleWriter(size, kBlockOverhead);
    AddRelaxed(m_ReservedBytes, int64_t(size + kBlockOverhead));
    // Unlocked readers may follow these links at once: each node is zero-filled before it is published.
    if (newRoot)
        __atomic_store_n(&slot->root, root = newRoot, __ATOMIC_SEQ_CST);
    if (newL1)
        __atomic_store_n(&root->children[i0], l1 = newL1, __ATOMIC_SEQ_CST);
    if (newL2)
        __atomic_store_n(&l1->children[i1], l2 = newL2, __ATOMIC_SEQ_CST);
    if (newLeaf)
        __atomic_store_n(&l2->children[i2], leaf = newLeaf, __ATOMIC_SEQ_CST);
    leaf->count++;
    l2->count++;
    l1->count++;
    root->count++;
    uint32_t& word = leaf->words[(p >> 9) & 15];
    __atomic_store_n(&word, word | (1u << ((p >> 4) & 31)), __ATOMIC_RELAXED);
    m_CachedKey = p >> 18;
    m_Cached = Path{slot, root, l1, l2};
    return kRegistered;
}

template <class LLAlloc>
typename VexalDefaultAllocator<LLAlloc>::RegisterResult VexalDefaultAllocator<LLAlloc>::RegisterOutside(uintptr_t p, size_t size)
{
    const size_t storage = m_Outside.StorageBytes();
    if (!m_Outside.Insert(p))
        return kNoNodeMemory;
    RegisterAllocationSingleWriter(size, kBlockOverhead);
    AddRelaxed(m_ReservedBytes, int64_t(size + kBlockOverhead));
    AddRelaxed(m_OverheadBytes, int64_t(m_Outside.StorageBytes()) - int64_t(storage));
    if (m_OutsideReported)
        return kRegistered;
    m_OutsideReported = true;
    return kRegisteredFirstOutside;
}

template <class LLAlloc>
void VexalDefaultAllocator<LLAlloc>::UnregisterOutside(uintptr_t p, size_t size)
{
    const size_t storage = m_Outside.StorageBytes();
    m_Outside.Erase(p);
    RegisterDeallocationSingleWriter(size, kBlockOverhead);
    AddRelaxed(m_ReservedBytes, -int64_t(size + kBlockOverhead));
    AddRelaxed(m_OverheadBytes, int64_t(m_Outside.StorageBytes()) - int64_t(storage));
}

template <class LLAlloc>
void VexalDefaultAllocator<LLAlloc>::Unregister(void* ptr, size_t size)
{
    const uintptr_t p = reinterpret_cast<uintptr_t>(ptr);
    Leaf* leaf = FindLeaf(p);
    if (leaf && IsMarked(leaf, p))
        Unregister(ptr, size, leaf);
    else
        UnregisterOutside(p, size);
}

template <class LLAlloc>
inline void VexalDefaultAllocator<LLAlloc>::Unregister(void* ptr, size_t size, Leaf* leaf)
{
    RegisterDeallocationSingleWriter(size, kBlockOverhead);
    AddRelaxed(m_ReservedBytes, -int64_t(size + kBlockOverhead));
    ClearMark(reinterpret_cast<uintptr_t>(ptr), leaf);
}

template <class LLAlloc>
inline void VexalDefaultAllocator<LLAlloc>::ClearMark(uintptr_t p, Leaf* leaf)
{
    uint32_t& word = leaf->words[(p >> 9) & 15];
    __atomic_store_n(&word, word & ~(1u << ((p >> 4) & 31)), __ATOMIC_RELAXED);
    // Every count is at least the one below it, so only an empty leaf can free anything.
    m_Cached.l2->count--;
    m_Cached.l1->count--;
    m_Cached.root->count--;
    if (--leaf->count == 0)
        FreeEmptyLeaf(p, leaf);
}

template <class LLAlloc>
void VexalDefaultAllocator<LLAlloc>::FreeEmptyLeaf(uintptr_t p, Leaf* leaf)
{
    // Unlocked readers may still be inside these nodes: they are unlinked here
    // and freed by the caller once the readers are out.
    const Path path = m_Cached;
    __atomic_store_n(&path.l2->children[(p >> 13) & 31], nullptr, __ATOMIC_SEQ_CST);
    RetireNode(leaf, kLeafNodeBytes);
    if (path.l2->count == 0)
    {
        m_CachedKey = ~uintptr_t(0);
        __atomic_store_n(&path.l1->children[(p >> 18) & 127], nullptr, __ATOMIC_SEQ_CST);
        RetireNode(path.l2, kLevel2NodeBytes);
        if (path.l1->count == 0)
        {
            __atomic_store_n(&path.root->children[(p >> 25) & 127], nullptr, __ATOMIC_SEQ_CST);
            RetireNode(path.l1, kLevel1NodeBytes);
        }
        if (path.root->count == 0)
        {
            __atomic_store_n(&path.slot->root, nullptr, __ATOMIC_SEQ_CST);
            RetireNode(path.root, kRootNodeBytes);
            m_RetiredRootGone = true;
        }
    }
    m_Structure.fetch_add(1, std::memory_order_seq_cst);
}

// ---- thread caches ----

template <class LLAlloc>
__attribute__((always_inline)) inline typename VexalDefaultAllocator<LLAlloc>::Marked VexalDefaultAllocator<LLAlloc>::ReadMarkUnlocked(HeapThreadCache& cache, uintptr_t p)
{
    if (!InTableForm(p))
        return Marked::kNo;
    PageTableReadGuard guard;
    const uint64_t structure = m_Structure.load(std::memory_order_seq_cst);
    const Level2* l2;
    if ((p >> 18) == cache.nodeKey && cache.nodeStructure == structure)
        l2 = static_cast<const Level2*>(cache.node);
    else
    {
        const uint32_t upper = uint32_t(uint64_t(p) >> 32);
        Root* root = nullptr;
        for (RangeSlot& slot : m_Ranges)
        {
            if (__atomic_load_n(&slot.upperBits, __ATOMIC_SEQ_CST) == upper)
            {
                root = __atomic_load_n(&slot.root, __ATOMIC_SEQ_CST);
                if (root)
                    break;
            }
        }
        Level1* l1 = root ? __atomic_load_n(&root->children[(p >> 25) & 127], __ATOMIC_SEQ_CST) : nullptr;
        l2 = l1 ? __atomic_load_n(&l1->children[(p >> 18) & 127], __ATOMIC_SEQ_CST) : nullptr;
        if (!l2)
            return m_Structure.load(std::memory_order_seq_cst) == structure ? Marked::kNo : Marked::kUnknown;
        cache.nodeKey = p >> 18;
        cache.node = l2;
        cache.nodeStructure = structure;
    }
    const Leaf* leaf = __atomic_load_n(&l2->children[(p >> 13) & 31], __ATOMIC_SEQ_CST);
    if (!leaf)
        return m_Structure.load(std::memory_order_seq_cst) == structure ? Marked::kNo : Marked::kUnknown;
    const bool marked = (__atomic_load_n(&leaf->words[(p >> 9) & 15], __ATOMIC_SEQ_CST) >> ((p >> 4) & 31)) & 1;
    if (m_Structure.load(std::memory_order_seq_cst) != structure)
        return Marked::kUnknown;
    return marked ? Marked::kYes : Marked::kNo;
}

template <class LLAlloc>
__attribute__((always_inline)) inline void* VexalDefaultAllocator<LLAlloc>::TakeCached(HeapThreadCache& cache, size_t size)
{
    const unsigned k = HeapThreadCache::ClassOf(size);
    void* p = cache.heads[k];
    if (!p)
        return nullptr;
    void* next;
    memcpy(&next, p, sizeof(next));
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(static_cast<char*>(p) + sizeof(void*), HeapThreadCache::ClassBytes(k) - sizeof(void*));
#endif
    cache.heads[k] = next;
    cache.counts[k]--;
    cache.bytes -= HeapThreadCache::ClassBytes(k) + kBlockOverhead;
    // The padding is the same for every 16-aligned request on this block: only the size changes.
    StoreHeader(p, (uint64_t(size) << 1) | 1);
    cache.AddLive(int64_t(size));
    return p;
}

template <class LLAlloc>
__attribute__((always_inline)) inline bool VexalDefaultAllocator<LLAlloc>::PutCached(HeapThreadCache& cache, void* p)
{
    const uint64_t header = ReadHeader(p);
    const size_t size = size_t(header >> 1);
    uint32_t padWord;
    memcpy(&padWord, static_cast<char*>(p) - 12, sizeof(padWord));
    // Only blocks laid out as a 16-aligned request would lay them out can serve one.
    if (!(header & 1) || padWord != 17 || size == 0 || size > HeapThreadCache::kMaxBlockSize)
        return false;
    const unsigned k = HeapThreadCache::ClassOf(size);
    const size_t bytes = HeapThreadCache::ClassBytes(k) + kBlockOverhead;
    if (cache.counts[k] >= HeapThreadCache::kMaxPerClass || cache.bytes + bytes > HeapThreadCache::kMaxBytes)
        return false;
    StoreHeader(p, header | kCachedFlag);
    memcpy(p, &cache.heads[k], sizeof(void*));
#if defined(__SANITIZE_ADDRESS__)
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(p) + sizeof(void*), HeapThreadCache::ClassBytes(k) - sizeof(void*));
#endif
    cache.heads[k] = p;
    cache.counts[k]++;
    cache.bytes += bytes;
    cache.RemoveLive(int64_t(size));
    return true;
}

template <class LLAlloc>
void VexalDefaultAllocator<LLAlloc>::FoldThreadStatistics(HeapThreadCache* cache)
{
    if (!cache)
        return;
    const int64_t used = cache->usedDelta.load(std::memory_order_relaxed);
    const int64_t count = cache->countDelta.load(std::memory_order_relaxed);
    const int64_t high = cache->usedHigh.load(std::memory_order_relaxed);
    if (used == 0 && count == 0 && high == 0)
        return;
    const uint64_t peak = m_UsedBytes.load(std::memory_order_relaxed) + uint64_t(high);
    if (peak > m_PeakUsedBytes.load(std::memory_order_relaxed))
        m_PeakUsedBytes.store(peak, std::memory_order_relaxed);
    AddRelaxed(m_UsedBytes, used);
    AddRelaxed(m_ReservedBytes, used + count * int64_t(kBlockOverhead));
    AddRelaxed(m_OverheadBytes, count * int64_t(kBlockOverhead));
    m_NumAllocations.store(uint32_t(int64_t(m_NumAllocations.load(std::memory_order_relaxed)) + count), std::memory_order_relaxed);
    cache->usedDelta.store(0, std::memory_order_relaxed);
    cache->countDelta.store(0, std::memory_order_relaxed);
    cache->usedHigh.store(0, std::memory_order_relaxed);
}

template <class LLAlloc>
typename VexalDefaultAllocator<LLAlloc>::Statistics VexalDefaultAllocator<LLAlloc>::ReadStatistics()
{
    Statistics pending = {};
    int64_t high = 0;
    // The registry lock first, as the thread caches' release takes them.
    LockThreadCacheRegistry();
    ForEachThreadCache([&](HeapThreadCache& cache) {
        pending.used += cache.usedDelta.load(std::memory_order_relaxed);
        pending.count += cache.countDelta.load(std::memory_order_relaxed);
        high += cache.usedHigh.load(std::memory_order_relaxed);
    });
    Statistics s;
    {
        PageTableLock::AutoLock lock(m_Lock);
        const int64_t used = int64_t(m_UsedBytes.load(std::memory_order_relaxed));
        s.used = used + pending.used;
        s.count = int64_t(m_NumAllocations.load(std::memory_order_relaxed)) + pending.count;
        s.reserved = int64_t(m_ReservedBytes.load(std::memory_order_relaxed)) + pending.used + pending.count * int64_t(kBlockOverhead);
        s.overhead = int64_t(m_OverheadBytes.load(std::memory_order_relaxed)) + pending.count * int64_t(kBlockOverhead);
        const int64_t peak = int64_t(m_PeakUsedBytes.load(std::memory_order_relaxed));
        s.peak = used + high > peak ? used + high : peak;
    }
    UnlockThreadCacheRegistry();
    return s;
}

template <class LLAlloc>
void VexalDefaultAllocator<LLAlloc>::ReleaseThreadCache(HeapThreadCache& cache)
{
    for (unsigned k = 0; k < unsigned(HeapThreadCache::kClasses); ++k)
    {
        while (void* p = cache.heads[k])
        {
            memcpy(&cache.heads[k], p, sizeof(void*));
            const uintptr_t u = reinterpret_cast<uintptr_t>(p);
            const size_t size = size_t((ReadHeader(p) & ~kCachedFlag) >> 1);
            RetiredNodes retired;
            {
                PageTableLock::AutoLock lock(m_Lock);
                // Its statistics went when it entered the cache; only its mark is left.
                ClearMark(u, FindLeaf(u));
                TakeRetired(retired);
            }
            FreeRetired(retired);
            char* block = static_cast<char*>(p) - 16;
            LLAlloc::Free(block, SystemSize(size, 16));
        }
        cache.counts[k] = 0;
    }
    cache.bytes = 0;
    cache.nodeKey = ~uintptr_t(0);
    PageTableLock::AutoLock lock(m_Lock);
    FoldThreadStatistics(&cache);
}

// ---- allocation ----

template <class LLAlloc>
__attribute__((always_inline)) inline void* VexalDefaultAllocator<LLAlloc>::TryAllocateCached(size_t size)
{
    HeapThreadCache* cache = size - 1 < HeapThreadCache::kMaxBlockSize ? CurrentThreadCache() : nullptr;
    return cache ? TakeCached(*cache, size) : nullptr;
}

template <class LLAlloc>
__attribute__((always_inline)) inline bool VexalDefaultAllocator<LLAlloc>::TryDeallocateCached(void* p)
{
    HeapThreadCache* cache = CurrentThreadCache();
    // A marked block is this heap's, so its header can be trusted; a flagged one was freed already.
    return cache && ReadMarkUnlocked(*cache, reinterpret_cast<uintptr_t>(p)) == Marked::kYes && !(ReadHeader(p) & kCachedFlag) && PutCached(*cache, p);
}

template <class LLAlloc>
inline void* VexalDefaultAllocator<LLAlloc>::Allocate(size_t size, size_t alignment)
{
    HeapThreadCache* cache = CurrentThreadCache();
    if (cache && alignment == 16 && size - 1 < HeapThreadCache::kMaxBlockSize)
        if (void* p = TakeCached(*cache, size))
            return p;
    void* block = LLAlloc::Malloc(SystemSize(size, alignment));
    if (!block)
        return nullptr;
    void* p = WriteHeader(block, size, alignment);
    RegisterResult result;
    {
        PageTableLock::AutoLock lock(m_Lock);
        FoldThreadStatistics(cache);
        result = Register(p, size, false);
    }
    if (result == kNoNodeMemory)
    {
        // Unregistered blocks could never be freed again: refuse the block.
        LLAlloc::Free(block, SystemSize(size, alignment));
        return nullptr;
    }
    // Logging may allocate from this heap, so it waits until the lock is released.
    if (result == kRegisteredFirstOutside)
        ReportPageTableRefusal(p);
    return p;
}

template <class LLAlloc>
void* VexalDefaultAllocator<LLAlloc>::Reallocate(void* p, size_t size, size_t alignment)
{
    if (!p)
        return Allocate(size, alignment);
    HeapThreadCache* cache = CurrentThreadCache();
    bool report = false;
    void* q;
    RetiredNodes retired;
    {
        PageTableLock::AutoLock lock(m_Lock);
        FoldThreadStatistics(cache);
        q = ReallocateLocked(p, size, alignment, report);
        TakeRetired(retired);
    }
    FreeRetired(retired);
    if (report)
        ReportPageTableRefusal(q);
    return q;
}

template <class LLAlloc>
void* VexalDefaultAllocator<LLAlloc>::ReallocateLocked(void* p, size_t size, size_t alignment, bool& report)
{
    // A block this allocator does not own has no header it could trust.
    if (!Lookup(reinterpret_cast<uintptr_t>(p)) || (ReadHeader(p) & kCachedFlag) || !ReserveSpareNodes())
        return nullptr;
    char* oldBlock = static_cast<char*>(BlockStart(p));
    const size_t oldSize = HeaderSize(p);
    const size_t oldOffset = static_cast<char*>(p) - oldBlock;
    const size_t keep = oldSize < size ? oldSize : size;
    // The kept bytes must survive the system reallocation at their old offset.
    size_t systemSize = SystemSize(size, alignment);
    if (systemSize < oldOffset + keep)
        systemSize = oldOffset + keep;

    if (HasRootlessSlot())
    {
        // A free slot and spare nodes: the moved block can always be registered.
        char* block = static_cast<char*>(LLAlloc::Realloc(oldBlock, systemSize, oldOffset + oldSize));
        if (!block)
            return nullptr;
        Unregister(p, oldSize);
        const size_t newOffset = PaddingFor(reinterpret_cast<uintptr_t>(block), alignment) + 8;
        if (newOffset != oldOffset)
            memmove(block + newOffset, block + oldOffset, keep);
        void* q = WriteHeader(block, size, alignment);
        Register(q, size, true);
        return q;
    }

    // Every slot is in use and the new block may need a record outside the table,
    // which can fail: the old block stays until the new one is registered.
    char* block = static_cast<char*>(LLAlloc::Malloc(systemSize));
    if (!block)
        return nullptr;
    void* q = WriteHeader(block, size, alignment);
    const RegisterResult result = Register(q, size, true);
    if (result == kNoNodeMemory)
    {
        LLAlloc::Free(block, systemSize);
        return nullptr;
    }
    report = result == kRegisteredFirstOutside;
    memcpy(q, p, keep);
    Unregister(p, oldSize);
    LLAlloc::Free(oldBlock, oldOffset + oldSize);
    return q;
}

template <class LLAlloc>
void VexalDefaultAllocator<LLAlloc>::Deallocate(void* p)
{
    if (!p)
        return;
    DeallocateIfOwned(p);
}

template <class LLAlloc>
inline bool VexalDefaultAllocator<LLAlloc>::DeallocateIfOwned(void* p)
{
    if (!p)
        return false;
    if (TryDeallocateCached(p))
        return true;
    const uintptr_t u = reinterpret_cast<uintptr_t>(p);
    HeapThreadCache* cache = CurrentThreadCache();
    void* block;
    size_t size;
    RetiredNodes retired;
    {
        // One walk serves both the ownership test and the removal.
        PageTableLock::AutoLock lock(m_Lock);
        FoldThreadStatistics(cache);
        Leaf* leaf = FindLeaf(u);
        const bool inTable = leaf && IsMarked(leaf, u);
        if (!inTable && !m_Outside.Contains(u))
            return false;
        if (inTable && (ReadHeader(p) & kCachedFlag))
            return false;
        size = HeaderSize(p);
        block = BlockStart(p);
        if (inTable)
            Unregister(p, size, leaf);
        else
            UnregisterOutside(u, size);
        TakeRetired(retired);
    }
    FreeRetired(retired);
    LLAlloc::Free(block, static_cast<char*>(p) - static_cast<char*>(block) + size);
    return true;
}

template <class LLAlloc>
bool VexalDefaultAllocator<LLAlloc>::OwnsPointer(const void* p)
{
    PageTableLock::AutoLock lock(m_Lock);
    const uintptr_t u = reinterpret_cast<uintptr_t>(p);
    const Leaf* leaf = FindLeaf(u);
    if (leaf && IsMarked(leaf, u))
        return !(ReadHeader(p) & kCachedFlag);
    return m_Outside.Contains(u);
}
