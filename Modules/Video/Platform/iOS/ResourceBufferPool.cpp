#include "Modules/Video/Platform/iOS/ResourceBufferPool.h"
#include <algorithm>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
ResourceBufferPool* s_Pool = nullptr;
}

ResourceBufferPool::~ResourceBufferPool()
{
    {
        SimpleLock::AutoLock lock(m_TimerLock);
        if (m_Timer)
            host::media::dispatch_source_cancel(m_Timer);
        m_Timer.reset();
    }
    // A tick already queued still reads the classes.
    host::media::dispatch_queue_t queue = m_TimerQueue ? m_TimerQueue : host::media::dispatch_get_global_queue(host::media::DISPATCH_QUEUE_PRIORITY_LOW, 0);
    if (!queue->IsCurrent() && !queue->IsMain())
        queue->Drain();
    for (SizeClassQueue& c : m_Classes)
        for (const Entry& e : c.entries)
            VX_FREE(kMemVideo, e.buffer);
}

int ResourceBufferPool::SizeClass(size_t n)
{
    int log2 = 0;
    while ((size_t(1) << log2) < n)
        ++log2;
    return std::clamp(log2 - kSmallestClassLog2, 0, kClassCount - 1);
}

void* ResourceBufferPool::AcquireResourceBuffer(size_t n)
{
    const int k = SizeClass(n);
    SizeClassQueue& c = m_Classes[k];
    c.lock.WriteLock();
    if (!c.entries.empty())
    {
        void* buffer = c.entries.back().buffer;
        c.entries.pop_back();
        c.lock.WriteUnlock();
        m_Pooled.fetch_sub(1);
        return buffer;
    }
    c.lock.WriteUnlock();
    return VX_MALLOC_ALIGNED(kMemVideo, ClassBytes(k), 16);
}

void ResourceBufferPool::ReturnResourceBuffer(void* buffer, size_t n)
{
    SizeClassQueue& c = m_Classes[SizeClass(n)];
    {
        ReadWriteSpinLock::AutoWriteLock lock(c.lock);
        c.entries.push_back({buffer, 0});
    }
    if (m_Pooled.fetch_add(1) + 1 == 1)
        UpdateTrimTimer();
}

void ResourceBufferPool::TrimResourceBuffers()
{
    for (SizeClassQueue& c : m_Classes)
    {
        std::deque<void*> removed;
        {
            ReadWriteSpinLock::AutoWriteLock lock(c.lock);
            int64_t j = 10 - int64_t(c.entries.size());
            while (!c.entries.empty() && int64_t(c.entries.front().age) > std::max<int64_t>(j, 1))
            {
                removed.push_back(c.entries.front().buffer);
                c.entries.pop_front();
                m_Pooled.fetch_sub(1);
                ++j;
            }
            for (Entry& e : c.entries)
                ++e.age;
        }
        for (void* buffer : removed)
            VX_FREE(kMemVideo, buffer);
    }
    if (m_Pooled.load() == 0)
        UpdateTrimTimer();
}

void ResourceBufferPool::UpdateTrimTimer()
{
    SimpleLock::AutoLock lock(m_TimerLock);
    if (m_Pooled.load() <= 0)
    {
        if (m_Timer)
        {
            host::media::dispatch_source_cancel(m_Timer);
            m_Timer.reset();
        }
        return;
    }
    if (m_Timer)
        return;
    host::media::dispatch_queue_t queue = m_TimerQueue ? m_TimerQueue : host::media::dispatch_get_global_queue(host::media::DISPATCH_QUEUE_PRIORITY_LOW, 0);
    m_Timer = host::media::dispatch_source_create_timer(queue);
    host::media::dispatch_source_set_timer(m_Timer, host::media::DISPATCH_TIME_NOW, host::media::NSEC_PER_SEC, host::media::NSEC_PER_SEC);
    host::media::dispatch_source_set_event_handler(m_Timer, [this] { TrimResourceBuffers(); });
    host::media::dispatch_resume(m_Timer);
}

size_t ResourceBufferPool::GetClassCount(int k)
{
    ReadWriteSpinLock::AutoWriteLock lock(m_Classes[k].lock);
    return m_Classes[k].entries.size();
}

bool ResourceBufferPool::HasTimer()
{
    SimpleLock::AutoLock lock(m_TimerLock);
    return m_Timer != nullptr;
}

ResourceBufferPool* GetResourceBufferPool() { return s_Pool; }

void CreateResourceBufferPool()
{
    if (!s_Pool)
        s_Pool = VX_NEW(ResourceBufferPool, kMemVideo);
}

void DestroyResourceBufferPool()
{
    if (s_Pool)
        VX_DELETE(s_Pool, kMemVideo);
    s_Pool = nullptr;
}

namespace
{
RuntimeInitCleanupNode s_ResourceBufferPoolNode;
void CreatePool(void*) { CreateResourceBufferPool(); }
void DestroyPool(void*) { DestroyResourceBufferPool(); }
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(s_ResourceBufferPoolNode, &CreatePool, &DestroyPool, 0, nullptr);
