#pragma once
// Ordering helpers for the thread tests: run and join groups of threads, park
// waiters on a semaphore, read the scheduler's view of them.
#include "Tests/Fixtures/WaitUntil.h"
#include <dirent.h>
#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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

// Scheduler states ('R' running, 'S' asleep, ...) of this process's threads
// whose system name starts with the prefix.
inline std::vector<char> ThreadStatesNamed(const std::string& prefix)
{
    std::vector<char> states;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return states;
    while (dirent* entry = readdir(tasks))
    {
        if (entry->d_name[0] == '.')
            continue;
        std::string dir = std::string("/proc/self/task/") + entry->d_name;
        std::string name;
        std::getline(std::ifstream(dir + "/comm"), name);
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        // "tid (name) state ...": the state follows the last parenthesis.
        std::string stat;
        std::getline(std::ifstream(dir + "/stat"), stat);
        size_t close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size())
            states.push_back(stat[close + 2]);
    }
    closedir(tasks);
    return states;
}
