#pragma once
// The analytics background thread: one named thread running queued jobs in the order
// they were scheduled (the producer, the dispatcher, container files, file reads).
#include <condition_variable>
#include <deque>
#include <mutex>
#include "Runtime/Threads/Thread.h"

namespace VexalEngine::Analytics
{
class CloudWorker
{
public:
    typedef void JobFunction(void* userData);

    CloudWorker() = default;
    ~CloudWorker() { Stop(); }
    CloudWorker(const CloudWorker&) = delete;
    CloudWorker& operator=(const CloudWorker&) = delete;

    // False when already running.
    bool Start();
    // Runs what is queued, then joins the thread; false when not running.
    bool Stop();
    // Ignored (false) when not running.
    bool Schedule(JobFunction* function, void* userData);
    bool IsRunning() const;
    // Blocks until every job scheduled before the call has run.
    void WaitUntilIdle();
    bool IsWorkerThread() const;

private:
    struct Job
    {
        JobFunction* function;
        void* userData;
    };
    static void* Run(void* self);

    mutable std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::deque<Job> m_Jobs;
    bool m_Running = false;
    bool m_Quit = false;
    bool m_Busy = false;
    Thread m_Thread;
};
} // namespace VexalEngine::Analytics
