#pragma once
// Read buffers for engine-served media: power-of-two buffers of 128 KiB to 16 MiB handed to the
// platform player without copying and recycled by size class, newest first, with a timer that
// frees the ones that stay idle.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include "Host/Media/Dispatch.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"

class ResourceBufferPool
{
public:
    static constexpr int kClassCount = 8;
    static constexpr int kSmallestClassLog2 = 17;

    ResourceBufferPool() = default;
    ~ResourceBufferPool();
    ResourceBufferPool(const ResourceBufferPool&) = delete;
    ResourceBufferPool& operator=(const ResourceBufferPool&) = delete;

    // The class of a request: ceil(log2 n) - 17, at least 0.
    static int SizeClass(size_t n);
    static size_t ClassBytes(int k) { return size_t(1) << (kSmallestClassLog2 + k); }

    void* AcquireResourceBuffer(size_t n);
    void ReturnResourceBuffer(void* buffer, size_t n);
    void TrimResourceBuffers();
    void UpdateTrimTimer();

    int32_t GetPooledCount() const { return m_Pooled.load(); }
    size_t GetClassCount(int k);
    bool HasTimer();
    // The queue the timer runs on (the low-priority global one; tests put in their own).
    void SetTimerQueue(host::media::dispatch_queue_t queue) { m_TimerQueue = queue; }

private:
    struct Entry
    {
        void* buffer;
        uint32_t age;
    };
    struct SizeClassQueue
    {
        std::deque<Entry> entries;
        ReadWriteSpinLock lock;
    };
    SizeClassQueue m_Classes[kClassCount];
    std::atomic<int32_t> m_Pooled{0};
    host::media::dispatch_source_t m_Timer;
    SimpleLock m_TimerLock;
    host::media::dispatch_queue_t m_TimerQueue = nullptr;
};

// The process's pool: made by the runtime's start-up hook, gone at its clean-up.
ResourceBufferPool* GetResourceBufferPool();
void CreateResourceBufferPool();
void DestroyResourceBufferPool();
