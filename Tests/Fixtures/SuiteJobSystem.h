#pragma once
// A job system for one test suite: started with the suite unless the process already runs one,
// and stopped only by the suite that started it.
#include "Runtime/Jobs/JobQueue.h"

class SuiteJobSystem
{
public:
    static void Start(int workerCount)
    {
        if (GetJobQueue() != nullptr)
            return;
        InitializeJobSystem(workerCount);
        s_Started = true;
    }
    static void Stop()
    {
        if (s_Started)
            CleanupJobSystem();
        s_Started = false;
    }

private:
    static inline bool s_Started = false;
};
