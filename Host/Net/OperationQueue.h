#pragma once
// A named operation queue: blocks run one at a time, in the order added, on a thread of
// the queue's own (named after the queue, started with the first block).
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace host::net
{
class NSOperationQueue
{
public:
    NSOperationQueue();
    // Runs what was added, then joins the thread.
    ~NSOperationQueue();
    NSOperationQueue(const NSOperationQueue&) = delete;
    NSOperationQueue& operator=(const NSOperationQueue&) = delete;

    const std::string& Name() const { return m_Name; }
    void SetName(std::string name);

    void AddOperationWithBlock(std::function<void()> block);
    // Blocks until every operation added so far has run; not from the queue's own thread.
    void WaitUntilAllOperationsAreFinished();
    bool IsCurrentQueue() const;
    long OperationCount() const;
    // Runs what was added, takes no more and joins the thread.
    void Stop();

private:
    void Run();

    std::string m_Name;
    mutable std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::deque<std::function<void()>> m_Blocks;
    bool m_Running = false;
    bool m_Stopping = false;
    std::thread m_Thread;
};

// Before an exit without the shut-down: every queue stops and its thread is joined.
void StopOperationQueues();
} // namespace host::net
