#include "Host/ManagedRuntime/CoreLib/Threading.h"
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <time.h>
#include "Host/ManagedRuntime/Handles.h"

namespace vexrt
{

// ---- Thread ----
namespace
{
std::atomic<int32_t> gNextThreadId{2}; // 1 is the main thread's

// The calling thread's managed objects, held by strong handles: the collector does not scan
// thread-local storage. Freed when the thread ends.
struct ThreadSlots
{
    uint32_t thread = 0;
    uint32_t context = 0;
    ~ThreadSlots()
    {
        if (thread)
            FreeHandle(thread);
        if (context)
            FreeHandle(context);
    }
};
thread_local ThreadSlots t_Slots;

void RaiseOutOfRange(const char* paramName, const char* message)
{
    Raise(CreateArgumentException(ClassOf<ArgumentOutOfRangeException>(), message, paramName));
}
} // namespace

Thread* Thread::get_CurrentThread()
{
    if (t_Slots.thread)
        return static_cast<Thread*>(HandleTarget(t_Slots.thread));
    auto* t = New<Thread>();
    t->m_ManagedThreadId = IsMainThread() ? 1 : gNextThreadId.fetch_add(1);
    t_Slots.thread = NewHandle(t, HandleType::Strong);
    return t;
}

void Thread::Sleep(int32_t milliseconds)
{
    if (milliseconds < -1)
        RaiseOutOfRange("millisecondsTimeout", "Number must be either non-negative and less than or equal to Int32.MaxValue or -1.");
    if (milliseconds == -1)
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(24));
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool Thread::Yield()
{
    std::this_thread::yield();
    return true;
}

// ---- Monitor ----
namespace
{
Object* Checked(Object* o)
{
    if (!o)
        RaiseArgumentNull("obj");
    return o;
}
} // namespace

void Monitor::Enter(Object* o) { MonitorEnter(Checked(o)); }

void Monitor::Enter(Object* o, bool& lockTaken)
{
    if (lockTaken)
        Raise(CreateArgumentException(ClassOf<ArgumentException>(), "Argument must be initialized to false", "lockTaken"));
    MonitorEnter(Checked(o));
    lockTaken = true;
}

bool Monitor::TryEnter(Object* o) { return MonitorTryEnter(Checked(o)); }
void Monitor::Exit(Object* o) { MonitorExit(Checked(o)); }
void Monitor::Wait(Object* o) { MonitorWait(Checked(o)); }
void Monitor::Pulse(Object* o) { MonitorPulse(Checked(o)); }
void Monitor::PulseAll(Object* o) { MonitorPulseAll(Checked(o)); }
bool Monitor::IsEntered(Object* o) { return MonitorIsEntered(Checked(o)); }

// ---- Wait handles ----
struct WaitState
{
    std::mutex mutex;
    std::condition_variable changed;
    bool signalled = false;
    bool autoReset = false;
};

void WaitHandle::InitializeState(bool initialState, bool autoReset)
{
    auto* state = new WaitState();
    state->signalled = initialState;
    state->autoReset = autoReset;
    WaitState* old = static_cast<WaitState*>(m_State);
    m_State = state;
    delete old;
}

WaitState* WaitHandle::State() const
{
    if (m_Closed)
        Raise<ObjectDisposedException>("Safe handle has been closed");
    if (!m_State)
        Raise<InvalidOperationException>("The wait handle was not constructed.");
    return static_cast<WaitState*>(m_State);
}

bool WaitHandle::SetState(bool signalled)
{
    WaitState* s = State();
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->signalled = signalled;
    }
    if (signalled)
    {
        if (s->autoReset)
            s->changed.notify_one();
        else
            s->changed.notify_all();
    }
    return true;
}

bool WaitHandle::WaitOne(int32_t millisecondsTimeout)
{
    if (millisecondsTimeout < -1)
        RaiseOutOfRange("millisecondsTimeout", "Number must be either non-negative and less than or equal to Int32.MaxValue or -1.");
    WaitState* s = State();
    std::unique_lock<std::mutex> lock(s->mutex);
    auto ready = [&] { return s->signalled; };
    if (millisecondsTimeout == -1)
        s->changed.wait(lock, ready);
    else if (!s->changed.wait_for(lock, std::chrono::milliseconds(millisecondsTimeout), ready))
        return false;
    if (s->autoReset)
        s->signalled = false;
    return true;
}

void WaitHandle::Finalize()
{
    delete static_cast<WaitState*>(m_State);
    m_State = nullptr;
}

ManualResetEvent* ManualResetEvent::Create(bool initialState)
{
    auto* e = New<ManualResetEvent>();
    e->Ctor(initialState);
    return e;
}

AutoResetEvent* AutoResetEvent::Create(bool initialState)
{
    auto* e = New<AutoResetEvent>();
    e->Ctor(initialState);
    return e;
}

// ---- SynchronizationContext ----
namespace
{
// The one worker that runs the base context's posted work, in posting order. Started on the
// first Post, joined when the program ends.
class PostWorker
{
public:
    ~PostWorker()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Stop = true;
        }
        m_Changed.notify_all();
        if (m_Thread.joinable())
            m_Thread.join();
    }

    void Post(SendOrPostCallback* callback, Object* state)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Queue.push_back({NewHandle(callback, HandleType::Strong), state ? NewHandle(state, HandleType::Strong) : 0});
        if (!m_Thread.joinable())
            m_Thread = std::thread([this] { Run(); });
        m_Changed.notify_all();
    }

    void Drain()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Changed.wait(lock, [&] { return m_Queue.empty() && !m_Busy; });
    }

private:
    struct Work
    {
        uint32_t callback;
        uint32_t state;
    };

    void Run()
    {
        pthread_setname_np(pthread_self(), "vx-post-worker");
        ThreadAttachScope attach;
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;)
        {
            m_Changed.wait(lock, [&] { return m_Stop || !m_Queue.empty(); });
            if (m_Queue.empty())
                return;
            Work work = m_Queue.front();
            m_Queue.pop_front();
            m_Busy = true;
            lock.unlock();
            auto* callback = static_cast<SendOrPostCallback*>(HandleTarget(work.callback));
            Object* state = work.state ? HandleTarget(work.state) : nullptr;
            try
            {
                callback->Invoke(state);
            }
            catch (const ManagedException&)
            {
                // Nobody waits for posted work: its failure ends with it.
            }
            FreeHandle(work.callback);
            if (work.state)
                FreeHandle(work.state);
            lock.lock();
            m_Busy = false;
            m_Changed.notify_all();
        }
    }

    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::deque<Work> m_Queue;
    std::thread m_Thread;
    bool m_Busy = false;
    bool m_Stop = false;
};

PostWorker& Worker()
{
    static PostWorker worker;
    return worker;
}
} // namespace

void SynchronizationContext::Send(SendOrPostCallback* callback, Object* state)
{
    if (!callback)
        RaiseNullReference();
    callback->Invoke(state);
}

void SynchronizationContext::Post(SendOrPostCallback* callback, Object* state)
{
    if (!callback)
        RaiseNullReference();
    Worker().Post(callback, state);
}

SynchronizationContext* SynchronizationContext::CreateCopy()
{
    return Create();
}

SynchronizationContext* SynchronizationContext::get_Current()
{
    return t_Slots.context ? static_cast<SynchronizationContext*>(HandleTarget(t_Slots.context)) : nullptr;
}

void SynchronizationContext::SetSynchronizationContext(SynchronizationContext* context)
{
    uint32_t old = t_Slots.context;
    t_Slots.context = context ? NewHandle(context, HandleType::Strong) : 0;
    if (old)
        FreeHandle(old);
}

void SynchronizationContext::DrainPostedWork()
{
    Worker().Drain();
}

} // namespace vexrt
