#include "Runtime/Graphics/Helpers/GpuFencePool.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
GpuFencePool* s_Pool = nullptr;

AtomicNode* AsNode(GpuFenceRecord* record) { return reinterpret_cast<AtomicNode*>(record); }
GpuFenceRecord* AsRecord(AtomicNode* node) { return reinterpret_cast<GpuFenceRecord*>(node); }

GpuFenceRecord* NewRecord(MemLabelId label)
{
    void* memory = VX_MALLOC_ALIGNED(label, sizeof(GpuFenceRecord), 16);
    return new (memory) GpuFenceRecord();
}
} // namespace

void GpuFencePool::Create()
{
    if (s_Pool == nullptr)
        s_Pool = VX_NEW(GpuFencePool, kMemGfxDevice);
}

void GpuFencePool::Destroy()
{
    if (s_Pool != nullptr)
        VX_DELETE(s_Pool, kMemGfxDevice);
    s_Pool = nullptr;
}

GpuFencePool* GpuFencePool::Get() { return s_Pool; }

GpuFencePool::GpuFencePool()
{
    for (int i = 0; i < kInitialRecords; ++i)
    {
        m_Free.Push(AsNode(NewRecord(m_Label)));
        m_Allocated.fetch_add(1, std::memory_order_relaxed);
    }
}

GpuFencePool::~GpuFencePool()
{
    // Records still pending are not visited: their sync records are the device's.
    while (AtomicNode* node = m_Free.Pop())
    {
        GpuFenceRecord* record = AsRecord(node);
        record->~GpuFenceRecord();
        VX_FREE(m_Label, record);
    }
}

GpuFenceRecord* GpuFencePool::Acquire()
{
    GpuFenceRecord* record = AsRecord(m_Free.Pop());
    if (record == nullptr)
    {
        record = NewRecord(m_Label);
        m_Allocated.fetch_add(1, std::memory_order_relaxed);
    }
    record->refCount.fetch_add(1);
    m_Current.load()->Push(AsNode(record));
    return record;
}

void GpuFencePool::PushFree(GpuFenceRecord* record) { m_Free.Push(AsNode(record)); }

void GpuFencePool::Release(GpuFenceRecord* record)
{
    if (record == nullptr || record->refCount.fetch_sub(1) != 1)
        return;
    if (GfxDevice* device = GetUncheckedRealGfxDevice(); device != nullptr && record->payload != nullptr)
        device->ReleaseGpuSyncRecord(record->payload);
    record->payload = nullptr;
    if (s_Pool != nullptr)
        s_Pool->PushFree(record);
}

bool GpuFencePool::ProcessPending()
{
    LockFreeStack* current = m_Current.load();
    LockFreeStack* other = current == &m_PendingA ? &m_PendingB : &m_PendingA;
    GfxDevice* device = GetUncheckedRealGfxDevice();
    while (AtomicNode* node = current->Pop())
    {
        GpuFenceRecord* record = AsRecord(node);
        if (device != nullptr && device->IsGpuSyncRecordDone(record->payload))
        {
            record->generation.fetch_add(1);
            Release(record);
        }
        else
            other->Push(node);
    }
    m_Current.store(other);
    return true;
}
