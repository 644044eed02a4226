#include "Runtime/Memory/MemoryManager.h"
#include <malloc.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/DebugAllocator.h"
#include "Runtime/Memory/IphoneNewLabelAllocator.h"
#include "Runtime/Memory/MemoryDiagnostics.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Memory/TLSAllocator.h"
#include "Runtime/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Memory/VexalDefaultAllocatorImpl.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/CommandLine.h"
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_HEAP_KNOWS_ITS_BLOCKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VX_HEAP_KNOWS_ITS_BLOCKS 1
#endif
#if VX_HEAP_KNOWS_ITS_BLOCKS
extern "C" int __sanitizer_get_ownership(const volatile void* p);
#endif

namespace
{
constexpr int32_t kOutOfMemoryLogMode = 0x8011;
constexpr uint32_t kJobBlockCount = 64;
const char kOutOfMemoryShort[] = "Could not allocate memory: System out of memory!\n";

constexpr size_t ArenaSlot(size_t bytes) { return (bytes + 63) & ~size_t(63); }

inline bool Overflows(size_t size, size_t alignment)
{
    size_t total;
    return __builtin_add_overflow(size, ((alignment - 1) | 15) + 65537, &total);
}
inline size_t RaiseAlignment(size_t a) { return ((a - 1) | 15) + 1; }

thread_local int tReportingOutOfMemory = 0;

using DefaultHeap = VexalDefaultAllocator<LowLevelAllocator>;

// The calling thread's stack serves the block, or null.
inline void* TryTempAllocate(size_t size, size_t alignment)
{
    StackAllocator* stack = TLSAllocator<StackAllocator>::GetCurrentAllocator();
    return stack ? stack->TryAllocate(size, alignment) : nullptr;
}

inline bool TryTempDeallocate(void* p)
{
    StackAllocator* stack = TLSAllocator<StackAllocator>::GetCurrentAllocator();
    return stack && stack->TryDeallocate(p);
}

// Sizes and alignments this small can never overflow, so the temp stack may be
// tried before the general checks.
constexpr size_t kTempFastMaxSize = size_t(1) << 30;
constexpr size_t kTempFastMaxAlignment = size_t(1) << 16;
}

size_t GetPhysicalMemoryMBForAllocators()
{
    static const size_t mb = [] {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGE_SIZE);
        if (pages <= 0 || pageSize <= 0)
            return size_t(0);
        return size_t(uint64_t(pages) * uint64_t(pageSize) / (1024 * 1024));
    }();
    return mb;
}

size_t MemoryManager::ArenaSize()
{
    constexpr size_t defaults = 3 * ArenaSlot(sizeof(VexalDefaultAllocator<LowLevelAllocator>)) + 2 * ArenaSlot(sizeof(ThreadsafeLinearAllocator)) + ArenaSlot(sizeof(IphoneNewLabelAllocator));
    constexpr size_t debug = ArenaSlot(sizeof(DebugAllocator));
    constexpr size_t bytes = ArenaSlot(sizeof(IphoneNewLabelAllocator)) + (defaults > debug ? defaults : debug) + ArenaSlot(sizeof(TLSAllocator<StackAllocator>));
    // Every build's allocator sizes (the sanitizer's are larger) must fit, or set-up aborts.
    static_assert(bytes <= kArenaBytes, "the set-up allocators outgrow the memory manager's arena");
    return bytes;
}

template <class T, class... Args>
T* MemoryManager::ArenaNew(Args&&... args)
{
    static_assert(alignof(T) <= 64);
    const size_t bytes = ArenaSlot(sizeof(T));
    if (m_ArenaUsed + bytes > kArenaBytes)
    {
        // A programming error: the arena is sized for exactly what set-up makes.
        std::fputs("Memory manager arena exhausted\n", stderr);
        std::abort();
    }
    void* p = m_Arena + m_ArenaUsed;
    m_ArenaUsed += bytes;
    return new (p) T(std::forward<Args>(args)...);
}

MemoryManager::MemoryManager()
{
    if (ArenaSize() > kArenaBytes)
    {
        std::fputs("Memory manager arena too small\n", stderr);
        std::abort();
    }
    for (int i = 0; i < kMaxCustomAllocators; ++i)
        m_CustomAllocators[i] = uintptr_t(i + 1);
    m_InitialFallbackAllocator = ArenaNew<IphoneNewLabelAllocator>("IOS new_delete", this);
    for (LabelEntry& entry : m_Labels)
        entry = LabelEntry{m_InitialFallbackAllocator, 0, false};
}

MemoryManager::~MemoryManager() = default;

void MemoryManager::AppendAllocator(BaseAllocator* allocator, bool systemHeap)
{
    if (m_NumAllocators >= kMaxAllocators)
    {
        std::fputs("Memory manager allocator list full\n", stderr);
        std::abort();
    }
    m_IsSystemHeapAllocator[m_NumAllocators] = systemHeap;
    m_Allocators[m_NumAllocators++] = allocator;
}

// ---- set-up and clean-up ----

void MemoryManager::SetupAllocators()
{
    if (IsCommandLineFlagSet("debugallocator"))
    {
        SetupDebugAllocator();
        m_DebugAllocatorInUse.store(true, std::memory_order_relaxed);
    }
    else if (!IsDebugAllocatorInUse())
    {
        SetupDefaultAllocators();
    }
    m_ThreadTempAllocator = ArenaNew<TLSAllocator<StackAllocator>>("ALLOC_TEMP_THREAD");
    m_Labels[kMemTempAllocId] = LabelEntry{m_ThreadTempAllocator, kMemTempJobAllocId, false};
    AppendAllocator(m_ThreadTempAllocator, false);
    m_AllocatorsSetup.store(true, std::memory_order_relaxed);
    m_RoutingActive.store(true, std::memory_order_release);
    for (uint32_t id = 0; id < kMemLabelCount; ++id)
        m_ThreadCachingHeaps[id] = RoutedDefaultHeap(id);
}

void MemoryManager::SetupDefaultAllocators()
{
    BaseAllocator* main = ArenaNew<DefaultHeap>("ALLOC_DEFAULT");
    AppendAllocator(main, false);
    for (LabelEntry& entry : m_Labels)
        entry = LabelEntry{main, 0, true};

    // A run that draws nothing keeps only its frame's jobs' short-lived data here, which the
    // small block holds: each block is touched whole as the allocator walks through it.
    const bool headless = IsBatchmode() || IsCommandLineFlagSet("nographics");
    const uint32_t blockSize = headless || GetPhysicalMemoryMBForAllocators() < 2048 ? 262144u : 1048576u;
    BaseAllocator* job = ArenaNew<ThreadsafeLinearAllocator>(blockSize, kJobBlockCount, true, "ALLOC_TEMP_JOB");
    AppendAllocator(job, false);
    Route(kMemTempJobAllocId, job);

    BaseAllocator* background = ArenaNew<ThreadsafeLinearAllocator>(blockSize, kJobBlockCount, false, "ALLOC_TEMP_BACKGROUND_JOB");
    AppendAllocator(background, false);
    Route(kMemTempBackgroundJobAllocId, background);

    BaseAllocator* newDelete = ArenaNew<IphoneNewLabelAllocator>("IOS new_delete", this);
    AppendAllocator(newDelete, true);
    Route(kMemNewDeleteId, newDelete);

    BaseAllocator* gameObject = ArenaNew<DefaultHeap>("ALLOC_GAMEOBJECT");
    AppendAllocator(gameObject, false);
    Route(kMemBaseObjectId, gameObject, true);

    BaseAllocator* gfx = ArenaNew<DefaultHeap>("ALLOC_GFX");
    AppendAllocator(gfx, false);
    for (MemLabelIdentifier id : {kMemDynamicGeometryId, kMemVertexDataId, kMemImmediateGeometryId, kMemGeometryId, kMemBatchedGeometryId, kMemTextureId})
        Route(id, gfx, true);

    Route(kMemBootstrapId, m_InitialFallbackAllocator);
}

void MemoryManager::SetupDebugAllocator()
{
    DebugAllocator* debug = ArenaNew<DebugAllocator>("ALLOC_DEBUG");
    const core::string value = GetCommandLineValue("debugallocator");
    if (value.c_str()[0] == '0')
        debug->SetGuardMode(DebugAllocator::kGuardNone);
    else if (value.c_str()[0] == '1')
        debug->SetGuardMode(DebugAllocator::kGuardReadOnly);
    else
        debug->SetGuardMode(DebugAllocator::kGuardInaccessible);
    AppendAllocator(debug, false);
    for (LabelEntry& entry : m_Labels)
        entry = LabelEntry{debug, 0, false};
}

void MemoryManager::ThreadInitialize(size_t tempSize)
{
    const bool mainThread = CurrentThreadIsMainThread();
    if (mainThread && !AreAllocatorsSetup())
        SetupAllocators();
    if (IsDebugAllocatorInUse() || !m_ThreadTempAllocator)
        return; // no stack: TempAlloc is served under TempOverflow
    void* memory = Allocate(sizeof(StackAllocator), 64, kMemManager, kAllocateOptionsNone, __FILE__, __LINE__);
    if (!memory)
        return;
    StackAllocator* stack = new (memory) StackAllocator(tempSize, mainThread ? kMemTempJobAlloc : kMemTempOverflow, "ALLOC_TEMP_THREAD");
    m_ThreadTempAllocator->InitializeThread(stack);
}

void MemoryManager::InitializeMainThread()
{
    if (!AreAllocatorsSetup())
        ThreadInitialize(kMainThreadTempSize);
}

void MemoryManager::ThreadCleanup()
{
    for (int i = 0; i < m_NumAllocators; ++i)
        m_Allocators[i]->CleanupThread();
    if (!CurrentThreadIsMainThread())
    {
        if (m_SecondThreadAllocator)
            m_SecondThreadAllocator->CleanupThread();
        return;
    }
    m_ThreadTempAllocator = nullptr;
    for (BaseAllocator*& heap : m_ThreadCachingHeaps)
        heap = nullptr;
    m_RoutingActive.store(false, std::memory_order_release);
    for (int i = m_NumAllocators - 1; i >= 0; --i)
        m_Allocators[i]->~BaseAllocator(); // they live in the arena and are not freed
    m_NumAllocators = 0;
    if (m_SecondThreadAllocator)
    {
        m_SecondThreadAllocator->~BaseAllocator();
        m_SecondThreadAllocator = nullptr;
    }
    for (LabelEntry& entry : m_Labels)
        entry = LabelEntry{m_InitialFallbackAllocator, 0, false};
}

void MemoryManager::EndFrame(bool final)
{
    for (int i = 0; i < m_NumAllocators; ++i)
        m_Allocators[i]->EndFrame(final);
}

void MemoryManager::ThreadEndFrame()
{
    if (StackAllocator* stack = TLSAllocator<StackAllocator>::GetCurrentAllocator())
        stack->EndFrame(false);
}

// ---- routing ----

BaseAllocator* MemoryManager::GetCustomAllocator(uint32_t id)
{
    const uint32_t slot = id - kMemFirstCustomLabel;
    if (slot >= uint32_t(kMaxCustomAllocators))
        return nullptr;
    Mutex::AutoLock lock(m_CustomMutex);
    const uintptr_t value = m_CustomAllocators[slot];
    return value <= uintptr_t(kMaxCustomAllocators) ? nullptr : reinterpret_cast<BaseAllocator*>(value);
}

MemLabelId MemoryManager::RemapLabel(MemLabelId label) const
{
    if (label.identifier < kMemLabelCount && m_Labels[label.identifier].substitute != 0)
        return MemLabelId(m_Labels[label.identifier].substitute);
    return label;
}

void* MemoryManager::Allocate(size_t size, size_t alignment, MemLabelId label, AllocateOptions options, const char* file, int line)
{
    if (size == 0)
        size = 1;
    if (Overflows(size, alignment))
    {
        ReportAllocationOverflow((options & kAllocateOptionsMayFail) != 0);
        return nullptr;
    }
    alignment = RaiseAlignment(alignment);
    if (!m_RoutingActive.load(std::memory_order_relaxed))
        return m_InitialFallbackAllocator->Allocate(size, alignment);

    if (label.identifier == kMemTempAllocId)
    {
        if (void* p = TryTempAllocate(size, alignment))
            return p;
        if (void* p = m_ThreadTempAllocator->Allocate(size, alignment))
            return p;
        return Allocate(size, alignment, kMemTempOverflow, options, file, line);
    }

    void* p;
    if (BaseAllocator* heap = RoutedDefaultHeap(label.identifier))
        p = static_cast<DefaultHeap*>(heap)->DefaultHeap::Allocate(size, alignment);
    else
    {
        BaseAllocator* allocator = GetAllocator(label);
        p = allocator ? allocator->Allocate(size, alignment) : nullptr;
    }
    if (p)
        return p;
    if (!(options & kAllocateOptionsMayFail))
        ReportOutOfMemory(size, alignment, label, line, file);
    return nullptr;
}

void* MemoryManager::Reallocate(void* p, size_t size, size_t alignment, MemLabelId label, AllocateOptions options, const char* file, int line)
{
    if (!p)
        return Allocate(size, alignment, label, options, file, line);
    if (size == 0)
    {
        Deallocate(p, label);
        return nullptr;
    }
    if (Overflows(size, alignment))
    {
        ReportAllocationOverflow((options & kAllocateOptionsMayFail) != 0);
        return nullptr;
    }
    alignment = RaiseAlignment(alignment);
    const bool mayFail = (options & kAllocateOptionsMayFail) != 0;
    if (!m_RoutingActive.load(std::memory_order_relaxed))
    {
        // After the final clean-up a block may belong to an allocator that is gone;
        // handing it to realloc could corrupt the heap, so the old block stays as it is.
        if (AreAllocatorsSetup())
            return nullptr;
        return m_InitialFallbackAllocator->Reallocate(p, size, alignment);
    }

    const uint32_t id = label.identifier;
    if (id > kMemTempBackgroundJobAllocId)
    {
        BaseAllocator* allocator = GetAllocator(label);
        if (allocator && allocator->OwnsPointer(p))
        {
            void* q = allocator->Reallocate(p, size, alignment);
            if (!q && !mayFail)
                ReportOutOfMemory(size, alignment, label, line, file);
            return q;
        }
        void* q = Allocate(size, alignment, label, options, file, line);
        if (!q)
            return nullptr;
        BaseAllocator* owner = FindOwner(p);
        // Without an owner the block is taken for a system-heap block, as freeing it will.
        const size_t old = owner ? owner->GetAllocationSize(p) : malloc_usable_size(p);
        memcpy(q, p, old < size ? old : size);
        DeallocateAnywhere(p);
        return q;
    }

    if (id == kMemTempAllocId)
    {
        if (!TLSAllocator<StackAllocator>::GetCurrentAllocator())
            return Reallocate(p, size, alignment, kMemTempOverflow, options, file, line);
        void* q = m_ThreadTempAllocator->Reallocate(p, size, alignment);
        if (!q && !mayFail)
            ReportOutOfMemory(size, alignment, label, line, file);
        return q;
    }

    BaseAllocator* allocator = GetAllocator(label);
    void* q = allocator ? allocator->Reallocate(p, size, alignment) : nullptr;
    if (!q && !mayFail)
        ReportOutOfMemory(size, alignment, label, line, file);
    return q;
}

void MemoryManager::Deallocate(void* p, MemLabelId label)
{
    if (!p)
        return;
    if (!m_RoutingActive.load(std::memory_order_relaxed))
    {
        DeallocateAnywhere(p);
        return;
    }
    const uint32_t id = label.identifier;
    if (id > kMemTempBackgroundJobAllocId)
    {
        if (BaseAllocator* heap = RoutedDefaultHeap(id))
        {
            if (!static_cast<DefaultHeap*>(heap)->DefaultHeap::DeallocateIfOwned(p))
                DeallocateAnywhere(p);
            return;
        }
        BaseAllocator* allocator = GetAllocator(label);
        if (!allocator || !allocator->DeallocateIfOwned(p))
            DeallocateAnywhere(p);
        return;
    }
    if (id == kMemTempAllocId)
    {
        if (TryTempDeallocate(p))
            return;
        if (!m_ThreadTempAllocator->DeallocateIfOwned(p))
            Deallocate(p, kMemTempOverflow);
        return;
    }
    if (BaseAllocator* allocator = GetAllocator(label))
        allocator->Deallocate(p);
}

BaseAllocator* MemoryManager::FindOwner(const void* p)
{
    for (int i = 0; i < m_NumAllocators; ++i)
    {
        BaseAllocator* allocator = m_Allocators[i];
        if (allocator->IsActive() && allocator->OwnsPointer(p))
            return allocator;
    }
    if (m_InitialFallbackAllocator->OwnsPointer(p))
        return m_InitialFallbackAllocator;
    {
        Mutex::AutoLock lock(m_CustomMutex);
        for (uintptr_t value : m_CustomAllocators)
        {
            if (value <= uintptr_t(kMaxCustomAllocators))
                continue;
            BaseAllocator* allocator = reinterpret_cast<BaseAllocator*>(value);
            if (allocator->OwnsPointer(p))
                return allocator;
        }
    }
    if (m_ThreadTempAllocator && m_ThreadTempAllocator->OwnsPointer(p))
        return m_ThreadTempAllocator;
    return nullptr;
}

bool MemoryManager::MayBeSystemHeapPointer(const void* p)
{
    // Once the allocators are gone their blocks look like any other; better to
    // leave a block alone at exit than to hand a foreign pointer to the system heap.
    if (AreAllocatorsSetup() && !IsRoutingActive())
        return false;
    for (int i = 0; i < m_NumAllocators; ++i)
    {
        BaseAllocator* allocator = m_Allocators[i];
        if (!m_IsSystemHeapAllocator[i] && allocator->IsActive() && allocator->OwnsPointer(p))
            return false;
    }
    if (m_NumCustomAllocators > 0)
    {
        Mutex::AutoLock lock(m_CustomMutex);
        for (uintptr_t value : m_CustomAllocators)
            if (value > uintptr_t(kMaxCustomAllocators) && reinterpret_cast<BaseAllocator*>(value)->OwnsPointer(p))
                return false;
    }
    return true;
}

void MemoryManager::DeallocateAnywhere(void* p)
{
    if (!p)
        return;
    if (BaseAllocator* owner = FindOwner(p))
    {
        owner->Deallocate(p);
        return;
    }
    if (m_RoutingActive.load(std::memory_order_relaxed))
        free(p);
#if VX_HEAP_KNOWS_ITS_BLOCKS
    // After the final clean-up a late free is left alone, as it could be a gone
    // allocator's; the sanitizer's heap can tell its own block starts, so those go back.
    else if (__sanitizer_get_ownership(p))
        free(p);
#endif
}

// ---- reporting ----

BaseAllocator* MemoryManager::GetAllocatorByIndex(int index)
{
    if (index < 0)
        return nullptr;
    if (index < m_NumAllocators)
        return m_Allocators[index];
    const int slot = index - m_NumAllocators;
    if (slot >= kMaxCustomAllocators)
        return nullptr;
    Mutex::AutoLock lock(m_CustomMutex);
    const uintptr_t value = m_CustomAllocators[slot];
    return value <= uintptr_t(kMaxCustomAllocators) ? nullptr : reinterpret_cast<BaseAllocator*>(value);
}

int MemoryManager::GetAllocatorCount()
{
    Mutex::AutoLock lock(m_CustomMutex);
    return m_NumAllocators + m_NumCustomAllocators;
}

void MemoryManager::ReportOutOfMemory(size_t size, size_t alignment, MemLabelId label, int line, const char* file)
{
    if (tReportingOutOfMemory > 0)
    {
        // The report itself ran out of memory: say so without asking for more.
        std::fputs(kOutOfMemoryShort, stderr);
        return;
    }
    ++tReportingOutOfMemory;

    char* heapBuffer = static_cast<char*>(Allocate(kOutOfMemoryBufferSize, 16, kMemTempAlloc, kAllocateOptionsMayFail, "", 0));
    char stackBuffer[512];
    char* buffer = heapBuffer ? heapBuffer : stackBuffer;
    const size_t capacity = heapBuffer ? kOutOfMemoryBufferSize : sizeof(stackBuffer);

    int written = std::snprintf(buffer, capacity,
                                "Could not allocate memory: System out of memory!\nTrying to allocate: %zuB with %zu alignment. MemoryLabel: %s\nAllocation happened at: Line:%d in %s\n",
                                size, alignment, GetMemLabelName(label), line, file ? file : "");
    if (written < 0 || size_t(written) >= capacity)
    {
        PrintfConsole("%s", kOutOfMemoryShort);
        LogMessageAt(kOutOfMemoryShort, __FILE__, __LINE__, kOutOfMemoryLogMode);
    }
    else
    {
        size_t used = size_t(written);
        static const char kOverview[] = "Memory overview\n\n";
        if (heapBuffer && capacity - used > sizeof(kOverview) - 1)
        {
            memcpy(buffer + used, kOverview, sizeof(kOverview));
            used += sizeof(kOverview) - 1;
            const int count = GetAllocatorCount();
            for (int i = 0; i < count; ++i)
            {
                BaseAllocator* allocator = GetAllocatorByIndex(i);
                if (!allocator)
                    continue;
                char entry[256];
                const int n = std::snprintf(entry, sizeof(entry), "[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n", allocator->GetName(),
                                            allocator->GetUsedBytes(), allocator->GetPeakUsedBytes(), allocator->GetReservedBytes());
                if (n < 0 || size_t(n) >= sizeof(entry))
                    continue;
                if (used + size_t(n) >= capacity)
                    break;
                memcpy(buffer + used, entry, size_t(n) + 1);
                used += size_t(n);
            }
        }
        PrintfConsole("%s", buffer);
        LogMessageAt(buffer, __FILE__, __LINE__, kOutOfMemoryLogMode);
    }
    if (heapBuffer)
        Deallocate(heapBuffer, kMemTempAlloc);
    --tReportingOutOfMemory;
}

// ---- the manager itself and the engine-wide entry points ----

namespace
{
alignas(64) unsigned char gManagerStorage[sizeof(MemoryManager)];
std::atomic<MemoryManager*> gMemoryManager{nullptr};

MemoryManager& CreateMemoryManager()
{
    // Constructed on first use, before any static constructor can need memory; never destroyed.
    static MemoryManager* instance = new (gManagerStorage) MemoryManager();
    gMemoryManager.store(instance, std::memory_order_release);
    return *instance;
}
}

namespace
{
__attribute__((always_inline)) inline MemoryManager& Manager()
{
    MemoryManager* manager = gMemoryManager.load(std::memory_order_acquire);
    if (__builtin_expect(manager != nullptr, 1))
        return *manager;
    return CreateMemoryManager();
}
}

MemoryManager& GetMemoryManager()
{
    return Manager();
}

namespace
{
// The thread cache of the default heap the label is routed to, for a request the
// alignment rule raises to 16; null when it cannot serve. Kept small so that the
// entry points pay for nothing more on the way.
__attribute__((always_inline)) inline DefaultHeap* CachedDefaultHeap(MemoryManager* manager, MemLabelId label)
{
    if (__builtin_expect(manager == nullptr, 0))
        return nullptr;
    return static_cast<DefaultHeap*>(manager->ThreadCachingHeap(label.identifier));
}

__attribute__((noinline)) void* MemAllocRouted(size_t size, MemLabelId label, size_t alignment, const char* file, int line)
{
    MemoryManager& manager = Manager();
    if (label.identifier == kMemTempAllocId && size - 1 < kTempFastMaxSize && alignment - 1 < kTempFastMaxAlignment && manager.IsRoutingActive())
        if (void* p = TryTempAllocate(size, RaiseAlignment(alignment)))
            return p;
    return manager.Allocate(size, alignment, label, kAllocateOptionsNone, file, line);
}

__attribute__((noinline)) void MemFreeRouted(void* ptr, MemLabelId label)
{
    MemoryManager& manager = Manager();
    if (label.identifier == kMemTempAllocId && manager.IsRoutingActive() && TryTempDeallocate(ptr))
        return;
    manager.Deallocate(ptr, label);
}
}

void* MemAlloc(size_t size, MemLabelId label, size_t alignment, const char* file, int line)
{
    if (alignment - 1 < 16)
        if (DefaultHeap* heap = CachedDefaultHeap(gMemoryManager.load(std::memory_order_acquire), label))
            if (void* p = heap->TryAllocateCached(size))
                return p;
    return MemAllocRouted(size, label, alignment, file, line);
}

void* MemAllocAligned(size_t size, size_t alignment, MemLabelId label, AllocateOptions options, const char* file, int line)
{
    return GetMemoryManager().Allocate(size, alignment, label, options, file, line);
}

void* MemRealloc(void* ptr, size_t size, size_t alignment, MemLabelId label, AllocateOptions options, const char* file, int line)
{
    return GetMemoryManager().Reallocate(ptr, size, alignment, label, options, file, line);
}

void MemFree(void* ptr, MemLabelId label)
{
    if (!ptr)
        return;
    if (DefaultHeap* heap = CachedDefaultHeap(gMemoryManager.load(std::memory_order_acquire), label))
        if (heap->TryDeallocateCached(ptr))
            return;
    MemFreeRouted(ptr, label);
}

void MemFreeNoexcept(void* ptr, MemLabelId label) noexcept
{
    if (ptr)
        GetMemoryManager().Deallocate(ptr, label);
}
