#include "Host/Net/OperationQueue.h"
#include <pthread.h>
#include "Runtime/Utilities/LiveInstances.h"

namespace host::net
{
NSOperationQueue::NSOperationQueue() : m_Name("NSOperationQueue") { LiveInstances<NSOperationQueue>::Add(this); }

NSOperationQueue::~NSOperationQueue()
{
    LiveInstances<NSOperationQueue>::Remove(this);
    Stop();
}

void NSOperationQueue::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stopping = true;
        m_Changed.notify_all();
    }
    if (m_Thread.joinable() && m_Thread.get_id() != std::this_thread::get_id())
        m_Thread.join();
}

void StopOperationQueues()
{
    LiveInstances<NSOperationQueue>::ForEach([](NSOperationQueue& queue) { queue.Stop(); });
}

void NSOperationQueue::SetName(std::string name)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Name = std::move(name);
}

void NSOperationQueue::AddOperationWithBlock(std::function<void()> block)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Stopping)
        return;
    m_Blocks.push_back(std::move(block));
    if (!m_Thread.joinable())
        m_Thread = std::thread([this] { Run(); });
    m_Changed.notify_all();
}

void NSOperationQueue::WaitUntilAllOperationsAreFinished()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Changed.wait(lock, [&] { return m_Blocks.empty() && !m_Running; });
}

bool NSOperationQueue::IsCurrentQueue() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Thread.joinable() && m_Thread.get_id() == std::this_thread::get_id();
}

long NSOperationQueue::OperationCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return (long)m_Blocks.size() + (m_Running ? 1 : 0);
}

void NSOperationQueue::Run()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    // The system keeps 15 characters of a thread's name.
    pthread_setname_np(pthread_self(), m_Name.substr(0, 15).c_str());
    for (;;)
    {
        m_Changed.wait(lock, [&] { return !m_Blocks.empty() || m_Stopping; });
        if (m_Blocks.empty())
            return;
        std::function<void()> block = std::move(m_Blocks.front());
        m_Blocks.pop_front();
        m_Running = true;
        lock.unlock();
        block();
        block = nullptr;
        lock.lock();
        m_Running = false;
        m_Changed.notify_all();
    }
}
} // namespace host::net
