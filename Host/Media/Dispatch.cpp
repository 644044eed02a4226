#include "Host/Media/Dispatch.h"
#include <pthread.h>
#include <atomic>
#include "Host/App/RunLoop.h"
#include "Runtime/Utilities/LiveInstances.h"

namespace host::media
{
namespace
{
std::atomic<bool> gMainSet{false};
std::thread::id gMainThread;
std::mutex gMainLock;
} // namespace

void SetMainThread()
{
    std::lock_guard<std::mutex> lock(gMainLock);
    gMainThread = std::this_thread::get_id();
    gMainSet = true;
}

bool IsMainThread()
{
    std::lock_guard<std::mutex> lock(gMainLock);
    if (!gMainSet)
    {
        gMainThread = std::this_thread::get_id();
        gMainSet = true;
    }
    return gMainThread == std::this_thread::get_id();
}

DispatchQueue::DispatchQueue(std::string label, bool isMain) : m_Label(std::move(label)), m_IsMain(isMain) { LiveInstances<DispatchQueue>::Add(this); }

DispatchQueue::~DispatchQueue()
{
    LiveInstances<DispatchQueue>::Remove(this);
    Stop();
}

void DispatchQueue::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Stopping = true;
    }
    m_Wake.notify_all();
    if (m_Thread.joinable() && !IsCurrent())
        m_Thread.join();
}

void StopDispatchQueues()
{
    LiveInstances<DispatchQueue>::ForEach([](DispatchQueue& queue) { queue.Stop(); });
}

void DispatchQueue::Async(dispatch_block_t block)
{
    if (!block)
        return;
    if (m_IsMain)
    {
        host::app::GetMainRunLoop().DispatchMain(std::move(block));
        return;
    }
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Stopping)
        return;
    m_Blocks.push_back(std::move(block));
    if (!m_Thread.joinable())
        m_Thread = std::thread([this] { Run(); });
    m_Wake.notify_one();
}

bool DispatchQueue::IsCurrent() const
{
    if (m_IsMain)
        return IsMainThread();
    return m_Thread.joinable() && m_Thread.get_id() == std::this_thread::get_id();
}

void DispatchQueue::Drain()
{
    if (m_IsMain || IsCurrent())
        return;
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Idle.wait(lock, [this] { return m_Blocks.empty() && !m_Busy; });
}

void DispatchQueue::Run()
{
    pthread_setname_np(pthread_self(), m_Label.substr(0, 15).c_str());
    std::unique_lock<std::mutex> lock(m_Lock);
    for (;;)
    {
        m_Wake.wait(lock, [this] { return m_Stopping || !m_Blocks.empty(); });
        if (m_Blocks.empty())
            return;
        dispatch_block_t block = std::move(m_Blocks.front());
        m_Blocks.pop_front();
        m_Busy = true;
        lock.unlock();
        block();
        block = nullptr;
        lock.lock();
        m_Busy = false;
        if (m_Blocks.empty())
            m_Idle.notify_all();
    }
}

dispatch_queue_t dispatch_get_global_queue(long priority, unsigned long)
{
    static DispatchQueue high("MediaGlobalHigh"), normal("MediaGlobal"), low("MediaGlobalLow"), background("MediaGlobalBg");
    if (priority >= DISPATCH_QUEUE_PRIORITY_HIGH)
        return &high;
    if (priority == DISPATCH_QUEUE_PRIORITY_BACKGROUND)
        return &background;
    if (priority <= DISPATCH_QUEUE_PRIORITY_LOW)
        return &low;
    return &normal;
}

dispatch_queue_t dispatch_get_main_queue()
{
    static DispatchQueue main("main", true);
    return &main;
}

void dispatch_async(dispatch_queue_t queue, dispatch_block_t block)
{
    if (queue != nullptr)
        queue->Async(std::move(block));
}

void dispatch_sync(dispatch_queue_t queue, dispatch_block_t block)
{
    if (queue == nullptr || !block)
        return;
    if (queue->IsCurrent())
    {
        block();
        return;
    }
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    queue->Async([&] {
        block();
        std::lock_guard<std::mutex> guard(lock);
        finished = true;
        done.notify_all();
    });
    std::unique_lock<std::mutex> wait(lock);
    done.wait(wait, [&] { return finished; });
}

void DispatchSourceTimer::SetTimer(uint64_t start, uint64_t intervalNs, uint64_t)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Start = start;
    m_Interval = intervalNs;
}

void DispatchSourceTimer::SetEventHandler(dispatch_block_t handler)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Handler = std::move(handler);
}

void DispatchSourceTimer::Resume()
{
    double start, interval;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (m_Resumed || m_Cancelled)
            return;
        m_Resumed = true;
        start = double(m_Start) / double(NSEC_PER_SEC);
        interval = double(m_Interval) / double(NSEC_PER_SEC);
    }
    // The run loop's timers belong to the main thread; the schedule is set up there.
    std::weak_ptr<DispatchSourceTimer> weak = weak_from_this();
    host::app::GetMainRunLoop().DispatchMain([weak, start, interval] {
        auto first = [weak, interval] {
            auto self = weak.lock();
            if (!self || self->IsCancelled())
                return;
            self->Fire();
            if (interval <= 0)
                return;
            const uint64_t id = host::app::GetMainRunLoop().AddTimer(interval, true, [weak] {
                if (auto timer = weak.lock())
                    timer->Fire();
            });
            std::lock_guard<std::mutex> lock(self->m_Lock);
            if (self->m_Cancelled)
                host::app::GetMainRunLoop().InvalidateTimer(id);
            else
                self->m_RunLoopTimer = id;
        };
        host::app::GetMainRunLoop().Perform(first, start);
    });
}

void DispatchSourceTimer::Fire()
{
    dispatch_block_t handler;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (m_Cancelled)
            return;
        ++m_Fires;
        handler = m_Handler;
    }
    if (handler)
        dispatch_async(m_Queue, handler);
}

void DispatchSourceTimer::Cancel()
{
    uint64_t id;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Cancelled = true;
        id = m_RunLoopTimer;
        m_RunLoopTimer = 0;
    }
    if (id != 0)
        host::app::GetMainRunLoop().DispatchMain([id] { host::app::GetMainRunLoop().InvalidateTimer(id); });
}

bool DispatchSourceTimer::IsCancelled() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Cancelled;
}

uint64_t DispatchSourceTimer::GetFireCount() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Fires;
}

dispatch_source_t dispatch_source_create_timer(dispatch_queue_t queue)
{
    return std::make_shared<DispatchSourceTimer>(queue);
}

void dispatch_source_set_timer(const dispatch_source_t& source, uint64_t start, uint64_t intervalNs, uint64_t leewayNs)
{
    if (source)
        source->SetTimer(start, intervalNs, leewayNs);
}

void dispatch_source_set_event_handler(const dispatch_source_t& source, dispatch_block_t handler)
{
    if (source)
        source->SetEventHandler(std::move(handler));
}

void dispatch_resume(const dispatch_source_t& source)
{
    if (source)
        source->Resume();
}

void dispatch_source_cancel(const dispatch_source_t& source)
{
    if (source)
        source->Cancel();
}
} // namespace host::media
