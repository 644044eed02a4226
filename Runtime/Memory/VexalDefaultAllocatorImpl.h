#pragma once
// Definitions of VexalDefaultAllocator; included where an instantiation is made.
#include <cstring>
#include <type_traits>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryDiagnostics.h"
#include "Runtime/Memory/VexalDefaultAllocator.h"

template <class LLAlloc>
VexalDefaultAllocator<LLAlloc>::VexalDefaultAllocator(const char* name)
    : BaseAllocator(name)
{
}

template <class LLAlloc>
VexalDefaultAllocator<LLAlloc>::~VexalDefaultAllocator()
{
    PageTableLock::AutoLock lock(m_Lock);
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
                slot.upperBits = upper;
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
    return reserve(m_SpareRoot, kRootNodeBytes) && reserve(m_SpareLevel1, kLevel1NodeBytes)
        && reserve(m_SpareLevel2, kLevel2NodeBytes) && reserve(m_SpareLeaf, kLeafNodeBytes);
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
    Leaf* leaf = (p >> 18) == m_CachedKey ? m_Cached.l2->children[(p >> 13) & 31] : nullptr;
    if (!leaf)
        return RegisterWalking(ptr, size, useSpares);
    RegisterAllocationSingleWriter(size, kBlockOverhead);
    AddRelaxed(m_ReservedBytes, int64_t(size + kBlockOverhead));
    leaf->count++;
    m_Cached.l2->count++;
    m_Cached.l1->count++;
    m_Cached.root->count++;
    leaf->words[(p >> 9) & 15] |= 1u << ((p >> 4) & 31);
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
    if (newRoot)
        slot->root = root = newRoot;
    if (newL1)
        root->children[i0] = l1 = newL1;
    if (newL2)
        l1->children[i1] = l2 = newL2;
    if (newLeaf)
        l2->children[i2] = leaf = newLeaf;
    leaf->count++;
    l2->count++;
    l1->count++;
    root->count++;
    leaf->words[(p >> 9) & 15] |= 1u << ((p >> 4) & 31);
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
    const uintptr_t p = reinterpret_cast<uintptr_t>(ptr);
    RegisterDeallocationSingleWriter(size, kBlockOverhead);
    AddRelaxed(m_ReservedBytes, -int64_t(size + kBlockOverhead));
    leaf->words[(p >> 9) & 15] &= ~(1u << ((p >> 4) & 31));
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
    const Path path = m_Cached;
    FreeNode(leaf, kLeafNodeBytes);
    path.l2->children[(p >> 13) & 31] = nullptr;
    if (path.l2->count != 0)
        return;
    m_CachedKey = ~uintptr_t(0);
    FreeNode(path.l2, kLevel2NodeBytes);
    path.l1->children[(p >> 18) & 127] = nullptr;
    if (path.l1->count == 0)
    {
        FreeNode(path.l1, kLevel1NodeBytes);
        path.root->children[(p >> 25) & 127] = nullptr;
    }
    if (path.root->count == 0)
    {
        FreeNode(path.root, kRootNodeBytes);
        path.slot->root = nullptr;
    }
}

// ---- allocation ----

template <class LLAlloc>
inline void* VexalDefaultAllocator<LLAlloc>::Allocate(size_t size, size_t alignment)
{
    void* block = LLAlloc::Malloc(SystemSize(size, alignment));
    if (!block)
        return nullptr;
    void* p = WriteHeader(block, size, alignment);
    RegisterResult result;
    {
        PageTableLock::AutoLock lock(m_Lock);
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
    bool report = false;
    void* q;
    {
        PageTableLock::AutoLock lock(m_Lock);
        q = ReallocateLocked(p, size, alignment, report);
    }
    if (report)
        ReportPageTableRefusal(q);
    return q;
}

template <class LLAlloc>
void* VexalDefaultAllocator<LLAlloc>::ReallocateLocked(void* p, size_t size, size_t alignment, bool& report)
{
    // A block this allocator does not own has no header it could trust.
    if (!Lookup(reinterpret_cast<uintptr_t>(p)) || !ReserveSpareNodes())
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
    const uintptr_t u = reinterpret_cast<uintptr_t>(p);
    void* block;
    size_t size;
    {
        // One walk serves both the ownership test and the removal.
        PageTableLock::AutoLock lock(m_Lock);
        Leaf* leaf = FindLeaf(u);
        const bool inTable = leaf && IsMarked(leaf, u);
        if (!inTable && !m_Outside.Contains(u))
            return false;
        size = HeaderSize(p);
        block = BlockStart(p);
        if (inTable)
            Unregister(p, size, leaf);
        else
            UnregisterOutside(u, size);
    }
    LLAlloc::Free(block, static_cast<char*>(p) - static_cast<char*>(block) + size);
    return true;
}

template <class LLAlloc>
bool VexalDefaultAllocator<LLAlloc>::OwnsPointer(const void* p)
{
    PageTableLock::AutoLock lock(m_Lock);
    return Lookup(reinterpret_cast<uintptr_t>(p));
}
