#include "Host/Physics/DefaultDispatcher.h"
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace host::physics
{
namespace
{
class ThreadDispatcher final : public PxDefaultCpuDispatcher
{
public:
    explicit ThreadDispatcher(uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i)
            m_Threads.emplace_back([this] { work(); });
    }
    ~ThreadDispatcher() override
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Stop = true;
        }
        m_Signal.notify_all();
        for (auto& t : m_Threads)
            t.join();
    }
    void submitTask(PxBaseTask& task) override
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Queue.push_back(&task);
            ++m_Submitted;
        }
        m_Signal.notify_one();
    }
    uint32_t getWorkerCount() const override { return uint32_t(m_Threads.size()); }
    uint32_t getSubmittedCount() const override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Submitted;
    }
    void release() override { KitDelete(this); }

private:
    void work()
    {
        for (;;)
        {
            PxBaseTask* task;
            {
                std::unique_lock<std::mutex> lock(m_Mutex);
                m_Signal.wait(lock, [&] { return m_Stop || !m_Queue.empty(); });
                if (m_Queue.empty())
                    return;
                task = m_Queue.front();
                m_Queue.pop_front();
            }
            task->run();
            task->release();
        }
    }
    mutable std::mutex m_Mutex;
    std::condition_variable m_Signal;
    std::deque<PxBaseTask*> m_Queue;
    std::vector<std::thread> m_Threads;
    uint32_t m_Submitted = 0;
    bool m_Stop = false;
};
} // namespace

PxDefaultCpuDispatcher* PxDefaultCpuDispatcherCreate(uint32_t threads)
{
    if (threads == 0)
    {
        VX_PHYSICS_INVALID("PxDefaultCpuDispatcherCreate: at least one thread");
        return nullptr;
    }
    return KitNew<ThreadDispatcher>(threads);
}
} // namespace host::physics
