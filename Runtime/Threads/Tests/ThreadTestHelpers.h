#pragma once
// Ordering helpers for the thread tests: poll with yields (never sleep), run
// and join groups of threads, park waiters on a semaphore.
#include <atomic>
#include <thread>
#include <vector>

// Polls a condition another thread is about to make true.
template <typename Condition>
void SpinUntil(Condition condition)
{
    while (!condition())
        std::this_thread::yield();
}

// Runs body(index) on count threads and joins them.
template <typename Body>
void RunThreads(int count, Body body)
{
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back(body, i);
    for (auto& thread : threads)
        thread.join();
}

// Starts count threads that each wait once on the semaphore, then count themselves woken.
template <typename AnySemaphore>
std::vector<std::thread> StartWaiters(AnySemaphore& semaphore, int count, std::atomic<int>& woken)
{
    std::vector<std::thread> waiters;
    for (int i = 0; i < count; ++i)
        waiters.emplace_back([&semaphore, &woken] {
            semaphore.Wait();
            woken.fetch_add(1);
        });
    return waiters;
}
