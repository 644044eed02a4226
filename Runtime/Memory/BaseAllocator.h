#pragma once
// The interface every allocator implements, with the statistics the memory
// manager reports (used, reserved, peak and overhead bytes, live count).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Threads/ReadWriteSpinLock.h"

class BaseAllocator
{
public:
    explicit BaseAllocator(const char* name);
    virtual ~BaseAllocator();
    BaseAllocator(const BaseAllocator&) = delete;
    BaseAllocator& operator=(const BaseAllocator&) = delete;

    // Allocator objects are freed under NewDelete.
    static void operator delete(void* p);

    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void* Reallocate(void* p, size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* p) = 0;
    virtual bool DeallocateIfOwned(void* p);
    virtual bool OwnsPointer(const void* p) = 0;
    virtual size_t GetAllocationSize(const void* p) = 0;

    virtual bool IsActive() { return true; }
    virtual bool VerifyIntegrity() { return true; }

    virtual size_t GetUsedBytes();
    virtual size_t GetReservedBytes();
    virtual size_t GetPeakUsedBytes();
    virtual size_t GetOverheadBytes();
    virtual uint32_t GetAllocationCount();

    // Call points kept for the interface's shape; nothing overrides or calls them.
    virtual void ReservedHook0() {}
    virtual void ReservedHook1() {}

    virtual void InitializeThread(void* argument) {}
    virtual void CleanupThread() {}
    virtual void EndFrame(bool final) {}

    virtual bool ReservedQuery0() { return false; }
    virtual bool ReservedQuery1() { return true; }

    const char* GetName() const { return m_Name; }
    uint32_t GetAllocatorIdentifier() const { return m_AllocatorIdentifier; }

protected:
    // Counters are atomics so that readers on other threads never race a writer;
    // writers that share the allocator take the statistics lock.
    void RegisterAllocation(size_t size, size_t overhead);
    void RegisterDeallocation(size_t size, size_t overhead);
    void AddOverhead(int64_t delta);
    void AddReserved(int64_t delta);

    // For an allocator whose statistics only one thread ever writes: no lock.
    void RegisterAllocationSingleWriter(size_t size, size_t overhead)
    {
        AddRelaxed(m_UsedBytes, int64_t(size));
        AddRelaxed(m_OverheadBytes, int64_t(overhead));
        m_NumAllocations.store(m_NumAllocations.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        RaisePeak();
    }
    void RegisterDeallocationSingleWriter(size_t size, size_t overhead)
    {
        AddRelaxed(m_UsedBytes, -int64_t(size));
        AddRelaxed(m_OverheadBytes, -int64_t(overhead));
        m_NumAllocations.store(m_NumAllocations.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    }
    void ResizeAllocationSingleWriter(size_t oldSize, size_t newSize)
    {
        AddRelaxed(m_UsedBytes, int64_t(newSize) - int64_t(oldSize));
        RaisePeak();
    }

    static void AddRelaxed(std::atomic<uint64_t>& field, int64_t delta)
    {
        field.store(field.load(std::memory_order_relaxed) + uint64_t(delta), std::memory_order_relaxed);
    }
    void RaisePeak()
    {
        const uint64_t used = m_UsedBytes.load(std::memory_order_relaxed);
        if (used > m_PeakUsedBytes.load(std::memory_order_relaxed))
            m_PeakUsedBytes.store(used, std::memory_order_relaxed);
    }

    const char* m_Name;
    uint32_t m_AllocatorIdentifier;
    ReadWriteSpinLock m_StatsLock;
    std::atomic<uint32_t> m_NumAllocations{0};
    std::atomic<uint64_t> m_UsedBytes{0};
    std::atomic<uint64_t> m_ReservedBytes{0};
    std::atomic<uint64_t> m_PeakUsedBytes{0};
    std::atomic<uint64_t> m_OverheadBytes{0};
};
