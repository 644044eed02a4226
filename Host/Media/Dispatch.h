#pragma once
// Dispatch queues of the media kit: global queues by priority, each a serial worker thread of
// its own, and the main queue, which is the main run loop's; timer sources whose schedule runs
// on the main run loop's clock (virtual or real) and whose handler runs on their queue.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace host::media
{
typedef std::function<void()> dispatch_block_t;

constexpr long DISPATCH_QUEUE_PRIORITY_HIGH = 2;
constexpr long DISPATCH_QUEUE_PRIORITY_DEFAULT = 0;
constexpr long DISPATCH_QUEUE_PRIORITY_LOW = -2;
constexpr long DISPATCH_QUEUE_PRIORITY_BACKGROUND = -32768;
constexpr uint64_t DISPATCH_TIME_NOW = 0;
constexpr uint64_t NSEC_PER_SEC = 1000000000ull;

class DispatchQueue
{
public:
    // A serial queue on a named thread started with its first block; the main queue when
    // isMain (its blocks go to the main run loop).
    DispatchQueue(std::string label, bool isMain = false);
    ~DispatchQueue();
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    const std::string& GetLabel() const { return m_Label; }
    bool IsMain() const { return m_IsMain; }
    void Async(dispatch_block_t block);
    // Whether the calling thread is this queue's (the main thread for the main queue).
    bool IsCurrent() const;
    // Waits until every block queued so far, and those they queue here, has run. Not for the
    // queue's own thread, nor for the main queue.
    void Drain();
    // Runs what is queued, takes no more blocks and joins the thread.
    void Stop();

private:
    void Run();

    std::string m_Label;
    bool m_IsMain;
    std::mutex m_Lock;
    std::condition_variable m_Wake, m_Idle;
    std::deque<dispatch_block_t> m_Blocks;
    bool m_Busy = false, m_Stopping = false;
    std::thread m_Thread;
};
typedef DispatchQueue* dispatch_queue_t;

// The flags are unused. The queues live until the process ends.
dispatch_queue_t dispatch_get_global_queue(long priority, unsigned long flags);
dispatch_queue_t dispatch_get_main_queue();
void dispatch_async(dispatch_queue_t queue, dispatch_block_t block);
// Runs the block on the queue and waits for it; on the queue's own thread it runs at once.
void dispatch_sync(dispatch_queue_t queue, dispatch_block_t block);
// Marks the calling thread as the main thread (the first thread that asks, unless set).
void SetMainThread();
bool IsMainThread();
// Before an exit without the shut-down: every queue stops and its thread is joined.
void StopDispatchQueues();

// A timer source: created suspended; resuming puts its schedule on the main run loop (from any
// thread: the change takes effect at the loop's next turn); each fire queues the handler on the
// target queue; cancelling stops further fires at once.
class DispatchSourceTimer : public std::enable_shared_from_this<DispatchSourceTimer>
{
public:
    explicit DispatchSourceTimer(dispatch_queue_t queue) : m_Queue(queue) {}
    // start is DISPATCH_TIME_NOW or a delay in nanoseconds from the resume; the leeway is unused.
    void SetTimer(uint64_t start, uint64_t intervalNs, uint64_t leewayNs);
    void SetEventHandler(dispatch_block_t handler);
    void Resume();
    void Cancel();
    bool IsCancelled() const;
    uint64_t GetFireCount() const;

private:
    void Fire();
    dispatch_queue_t m_Queue;
    mutable std::mutex m_Lock;
    dispatch_block_t m_Handler;
    uint64_t m_Start = 0, m_Interval = 0;
    uint64_t m_Fires = 0;
    uint64_t m_RunLoopTimer = 0;
    bool m_Resumed = false, m_Cancelled = false;
};
typedef std::shared_ptr<DispatchSourceTimer> dispatch_source_t;
dispatch_source_t dispatch_source_create_timer(dispatch_queue_t queue);
void dispatch_source_set_timer(const dispatch_source_t& source, uint64_t start, uint64_t intervalNs, uint64_t leewayNs);
void dispatch_source_set_event_handler(const dispatch_source_t& source, dispatch_block_t handler);
void dispatch_resume(const dispatch_source_t& source);
void dispatch_source_cancel(const dispatch_source_t& source);
} // namespace host::media
