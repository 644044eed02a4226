#pragma once
// Every live instance of a class, for the few things that must reach them all at once (their
// threads stopped before an exit without the shut-down). The list is never destroyed: static
// instances leave it as they go at exit.
#include <algorithm>
#include <mutex>
#include <vector>

template <class T>
class LiveInstances
{
public:
    static void Add(T* instance)
    {
        LiveInstances& live = Get();
        std::lock_guard<std::mutex> lock(live.m_Mutex);
        live.m_Instances.push_back(instance);
    }
    static void Remove(T* instance)
    {
        LiveInstances& live = Get();
        std::lock_guard<std::mutex> lock(live.m_Mutex);
        live.m_Instances.erase(std::remove(live.m_Instances.begin(), live.m_Instances.end(), instance), live.m_Instances.end());
    }
    // Under the list's lock, so none goes meanwhile.
    template <class Visit>
    static void ForEach(Visit&& visit)
    {
        LiveInstances& live = Get();
        std::lock_guard<std::mutex> lock(live.m_Mutex);
        for (T* instance : live.m_Instances)
            visit(*instance);
    }

private:
    static LiveInstances& Get()
    {
        static LiveInstances* live = new LiveInstances();
        return *live;
    }
    std::mutex m_Mutex;
    std::vector<T*> m_Instances;
};
