#pragma once
// GpuFencePool: the records behind GPU fences. A fence is acquired (one reference, on the
// pending list), its device sync record is installed by the caller, and the device's sync
// points poll the pending list: a record whose sync record is done moves its generation on
// and loses the pending list's reference; the last reference puts it back on the free list.
// A holder that kept the generation sees a larger one once its fence has passed.
#include <atomic>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Threads/LockFreeStack.h"

struct GpuSyncRecord;

struct alignas(16) GpuFenceRecord
{
    AtomicNode* link = nullptr; // whichever list holds the record
    GpuSyncRecord* payload = nullptr;
    std::atomic<int32_t> refCount{0};
    std::atomic<int32_t> generation{1};
};

class GpuFencePool
{
public:
    enum
    {
        kInitialRecords = 32
    };

    static void Create();
    static void Destroy();
    // The single pool; null before Create and after Destroy.
    static GpuFencePool* Get();

    GpuFenceRecord* Acquire();
    static void Release(GpuFenceRecord* record);
    // At the device's sync points; true.
    bool ProcessPending();

    size_t GetAllocatedCount() const { return m_Allocated.load(std::memory_order_relaxed); }

    // Made and destroyed through Create and Destroy.
    GpuFencePool();
    ~GpuFencePool();
    GpuFencePool(const GpuFencePool&) = delete;
    GpuFencePool& operator=(const GpuFencePool&) = delete;

private:
    void PushFree(GpuFenceRecord* record);

    LockFreeStack m_Free;
    MemLabelId m_Label = kMemGfxDevice;
    LockFreeStack m_PendingA;
    LockFreeStack m_PendingB;
    std::atomic<LockFreeStack*> m_Current{&m_PendingA};
    std::atomic<size_t> m_Allocated{0};
};
