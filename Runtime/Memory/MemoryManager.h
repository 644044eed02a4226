#pragma once
// The single entry point for allocation: routes every request by its label to
// one of a small set of allocators, gives each thread its temporary stack and
// reports out of memory with the usage of every allocator.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Threads/Mutex.h"

class StackAllocator;
template <class T>
class TLSAllocator;

class MemoryManager
{
public:
    static constexpr int kMaxAllocators = 16;
    static constexpr int kMaxCustomAllocators = 512;
    static constexpr size_t kMainThreadTempSize = 1024 * 1024;
    static constexpr size_t kDefaultThreadTempSize = 64 * 1024;
    static constexpr size_t kOutOfMemoryBufferSize = 32768;

    MemoryManager();
    ~MemoryManager();
    MemoryManager(const MemoryManager&) = delete;
    MemoryManager& operator=(const MemoryManager&) = delete;

    void* Allocate(size_t size, size_t alignment, MemLabelId label, AllocateOptions options = kAllocateOptionsNone, const char* file = "", int line = 0);
    void* Reallocate(void* p, size_t size, size_t alignment, MemLabelId label, AllocateOptions options = kAllocateOptionsNone, const char* file = "", int line = 0);
    void Deallocate(void* p, MemLabelId label);
    void DeallocateAnywhere(void* p);
    BaseAllocator* FindOwner(const void* p);
    BaseAllocator* GetAllocator(MemLabelId label)
    {
        const uint32_t id = label.identifier;
        if (__builtin_expect(id >= kMemLabelCount, 0))
            return GetCustomAllocator(id);
        if (IsDebugAllocatorInUse() && m_NumAllocators > 0)
            return m_Allocators[0];
        return m_Labels[id].allocator;
    }
    MemLabelId RemapLabel(MemLabelId label) const;

    void SetupAllocators();
    void SetupDefaultAllocators();
    void SetupDebugAllocator();

    void ThreadInitialize(size_t tempSize = kDefaultThreadTempSize);
    void InitializeMainThread();
    void ThreadCleanup();
    void EndFrame(bool final);
    void ThreadEndFrame();

    void ReportOutOfMemory(size_t size, size_t alignment, MemLabelId label, int line, const char* file);

    // List allocators first, then the custom slots; free slots answer null.
    BaseAllocator* GetAllocatorByIndex(int index);
    int GetAllocatorCount();

    static void BeginCollectionHook() {}
    static void EndCollectionHook() {}

    // False when the pointer certainly did not come from the system heap: one of
    // the manager's own exact allocators owns it, or the allocators that could
    // have owned it are gone.
    bool MayBeSystemHeapPointer(const void* p);

    // The default heap a label is routed to, or null when it goes elsewhere.
    BaseAllocator* RoutedDefaultHeap(uint32_t id) const
    {
        return id < kMemLabelCount && m_Labels[id].defaultHeap && !IsDebugAllocatorInUse() ? m_Labels[id].allocator : nullptr;
    }

    // The default heap whose thread cache may serve a label's small requests; set
    // only while routing is active.
    BaseAllocator* ThreadCachingHeap(uint32_t id) const { return id < kMemLabelCount ? m_ThreadCachingHeaps[id] : nullptr; }

    bool AreAllocatorsSetup() const { return m_AllocatorsSetup.load(std::memory_order_relaxed); }
    bool IsRoutingActive() const { return m_RoutingActive.load(std::memory_order_relaxed); }
    bool IsDebugAllocatorInUse() const { return m_DebugAllocatorInUse.load(std::memory_order_relaxed); }
    BaseAllocator* GetInitialFallbackAllocator() const { return m_InitialFallbackAllocator; }
    TLSAllocator<StackAllocator>* GetThreadTempAllocator() const { return m_ThreadTempAllocator; }

private:
    struct LabelEntry
    {
        BaseAllocator* allocator;
        uint32_t substitute; // 0 = none
        // The allocator is a default heap, which the routed paths call directly.
        bool defaultHeap;
    };
    void Route(uint32_t id, BaseAllocator* allocator, bool defaultHeap = false)
    {
        m_Labels[id].allocator = allocator;
        m_Labels[id].defaultHeap = defaultHeap;
    }
    BaseAllocator* GetCustomAllocator(uint32_t id);

    template <class T, class... Args>
    T* ArenaNew(Args&&... args);
    void AppendAllocator(BaseAllocator* allocator, bool systemHeap);
    static size_t ArenaSize();

    std::atomic<bool> m_AllocatorsSetup{false};
    std::atomic<bool> m_RoutingActive{false};
    std::atomic<bool> m_DebugAllocatorInUse{false};
    TLSAllocator<StackAllocator>* m_ThreadTempAllocator = nullptr;
    BaseAllocator* m_SecondThreadAllocator = nullptr;
    BaseAllocator* m_InitialFallbackAllocator = nullptr;
    BaseAllocator* m_Allocators[kMaxAllocators] = {};
    bool m_IsSystemHeapAllocator[kMaxAllocators] = {};
    int m_NumAllocators = 0;

    Mutex m_CustomMutex;
    uintptr_t m_CustomAllocators[kMaxCustomAllocators];
    int m_NumCustomAllocators = 0;

    LabelEntry m_Labels[kMemLabelCount];
    BaseAllocator* m_ThreadCachingHeaps[kMemLabelCount] = {};

    // The manager's allocators live here: the heap is not routed yet when they are made.
    static constexpr size_t kArenaBytes = 8192;
    alignas(64) unsigned char m_Arena[kArenaBytes];
    size_t m_ArenaUsed = 0;
};

MemoryManager& GetMemoryManager();

// Physical memory of the device in MB, asked of the system once.
size_t GetPhysicalMemoryMBForAllocators();
