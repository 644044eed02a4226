#pragma once
// The engine's default heap: system blocks with a small header, every live
// block recorded in a bitmap page table so that ownership questions are exact.
#include <cstdint>
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/LowLevelAllocator.h"
#include "Runtime/Threads/Mutex.h"

template <class LLAlloc>
class VexalDefaultAllocator : public BaseAllocator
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

    explicit VexalDefaultAllocator(const char* name);
    ~VexalDefaultAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    bool DeallocateIfOwned(void* p) override;
    bool OwnsPointer(const void* p) override;
    size_t GetAllocationSize(const void* p) override;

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
    static_assert(sizeof(Root) == kRootNodeBytes && sizeof(Level1) == kLevel1NodeBytes);
    static_assert(sizeof(Level2) == kLevel2NodeBytes && sizeof(Leaf) == kLeafNodeBytes);

    static void* WriteHeader(void* block, size_t size, size_t alignment);
    static void* BlockStart(const void* p);
    static size_t SystemSize(size_t size, size_t alignment) { return size + alignment + 7; }

    // All of these run with m_Mutex held.
    RangeSlot* FindSlot(uintptr_t p, bool claim);
    bool HasRootlessSlot() const;
    bool Lookup(uintptr_t p);
    enum RegisterResult
    {
        kRegistered,
        kNoRangeSlot,
        kNoNodeMemory,
    };
    // Spares are only for reallocation, which cannot take the old block back.
    RegisterResult Register(void* p, size_t size, bool useSpares);
    void Unregister(void* p, size_t size);
    bool ReserveSpareNodes();
    template <class Node>
    Node* NewNode(Node*& spare, size_t bytes, bool useSpare);
    template <class Node>
    void FreeNode(Node* node, size_t bytes);

    RangeSlot m_Ranges[kNumRanges] = {};
    Mutex m_Mutex;
    // Nodes held back so that a reallocation, once the system block has moved,
    // can always register the new block.
    Root* m_SpareRoot = nullptr;
    Level1* m_SpareLevel1 = nullptr;
    Level2* m_SpareLevel2 = nullptr;
    Leaf* m_SpareLeaf = nullptr;
};

extern template class VexalDefaultAllocator<LowLevelAllocator>;
