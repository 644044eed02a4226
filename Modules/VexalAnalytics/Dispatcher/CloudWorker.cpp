#include "Modules/VexalAnalytics/Dispatcher/CloudWorker.h"
#include <pthread.h>

namespace VexalEngine::Analytics
{
namespace
{
constexpr size_t kWorkerStackBytes = 32768 * 8;
} // namespace

bool CloudWorker::Start()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Running)
        return false;
    m_Quit = false;
    m_Thread.m_Name = "CloudJob.Worker";
    m_Thread.m_Priority = ThreadPriority::BelowNormal;
    if (!m_Thread.Run(&CloudWorker::Run, this, kWorkerStackBytes))
        return false;
    m_Running = true;
    return true;
}

bool CloudWorker::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (!m_Running)
            return false;
        m_Quit = true;
    }
    m_Changed.notify_all();
    m_Thread.WaitForExit(false);
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Running = false;
    m_Jobs.clear();
    return true;
}

bool CloudWorker::Schedule(JobFunction* function, void* userData)
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (!m_Running || m_Quit)
            return false;
        m_Jobs.push_back(Job{function, userData});
    }
    m_Changed.notify_all();
    return true;
}

bool CloudWorker::IsRunning() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Running;
}

void CloudWorker::WaitUntilIdle()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Changed.wait(lock, [this] { return !m_Running || (m_Jobs.empty() && !m_Busy); });
}

bool CloudWorker::IsWorkerThread() const { return m_Thread.IsRunning() && pthread_equal(pthread_self(), m_Thread.m_Platform.m_Handle); }

void* CloudWorker::Run(void* self)
{
    CloudWorker& worker = *static_cast<CloudWorker*>(self);
    std::unique_lock<std::mutex> lock(worker.m_Lock);
    for (;;)
    {
        worker.m_Changed.wait(lock, [&] { return worker.m_Quit || !worker.m_Jobs.empty(); });
        if (worker.m_Jobs.empty())
            break;
        const Job job = worker.m_Jobs.front();
        worker.m_Jobs.pop_front();
        worker.m_Busy = true;
        lock.unlock();
        job.function(job.userData);
        lock.lock();
        worker.m_Busy = false;
        worker.m_Changed.notify_all();
    }
    return nullptr;
}
} // namespace VexalEngine::Analytics
