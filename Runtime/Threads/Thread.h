#pragma once
// Engine threads: the Thread object every worker, loader and render thread is
// built on, its platform layer, and the calling thread's services.
#include <pthread.h>
#include <time.h>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Utilities/CoreString.h"

typedef pthread_t ThreadId;

enum class ThreadPriority : int32_t
{
    Low = 0,
    BelowNormal = 1,
    Normal = 2,
    High = 4,
    Highest = 5,
};

typedef void* (*ThreadEntryFunction)(void* userData);

class Thread;

class PlatformThread
{
public:
    pthread_t m_Handle = 0;
    int32_t m_DefaultSchedPriority = 0;
    int32_t m_ProcessorMask = 0;

    // False when the system refused the thread; the entry function never runs then.
    bool Create(Thread* thread, size_t stackSize, int processorMask);
    void Join(Thread* thread);
    void ApplyPriority(Thread* thread);

    // Quality-of-service class a thread of this priority is created with.
    static int QosClassForPriority(ThreadPriority priority);
    // Scheduling priority to apply for a requested level; Normal targets the default.
    static int TargetSchedPriority(ThreadPriority priority, int minPriority, int maxPriority, int defaultPriority);
    // The level matching what the system granted; `current` when none matches.
    static ThreadPriority LevelForGrantedPriority(int granted, int minPriority, int maxPriority, int defaultPriority, ThreadPriority current);
};

class Thread
{
public:
    PlatformThread m_Platform;
    void* m_UserData = nullptr;
    ThreadEntryFunction m_EntryFunction = nullptr;
    std::atomic<uint8_t> m_Running{0};
    std::atomic<uint8_t> m_QuitRequested{0};
    ThreadPriority m_Priority = ThreadPriority::Normal;
    uint64_t m_TempAllocatorSize = 0x10000;
    // Set before Run; the system name is cut to what the platform allows.
    core::string m_Name{kMemThread};

    Thread();
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the entry function on a new thread. False (and not running) when
    // the system refused to create it.
    bool Run(ThreadEntryFunction entry, void* userData, size_t stackSize = 0, int processorMask = -1);
    void SignalQuit();
    void WaitForExit(bool signalQuit = true);
    void SetPriority(ThreadPriority priority);

    bool IsRunning() const { return m_Running.load(std::memory_order_relaxed) != 0; }
    bool IsQuitSignaled() const { return m_QuitRequested.load(std::memory_order_relaxed) != 0; }
    ThreadPriority GetPriority() const { return m_Priority; }

    static void Sleep(double seconds);
    static void Yield();
    static void* ThreadMain(void* thread);
};

// The sleep request for a number of seconds: whole seconds rounded toward minus
// infinity, the rest truncated to microseconds.
timespec ThreadSleepTimespec(double seconds);

ThreadId GetCurrentThreadID();
bool CurrentThreadIsMainThread();
// Makes the calling thread the main thread; runtime start-up calls it.
void RecordMainThread();
// Names the calling thread in the system's thread list; null or empty is ignored.
void SetCurrentThreadName(const char* name);

// Longest thread name the platform keeps, without the terminator.
inline constexpr size_t kMaxSystemThreadNameLength = 15;
