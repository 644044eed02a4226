#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Memory/TLSAllocator.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

namespace
{
Mutex gCapturedLock;
std::vector<std::string> gCaptured;

void CaptureWriter(LogType, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof(text), format, args);
    Mutex::AutoLock lock(gCapturedLock);
    gCaptured.emplace_back(text);
}

// Collects what the log writes while it lives.
struct LogCapture
{
    LogCapture()
    {
        gCaptured.clear();
        AddLogWriter(&CaptureWriter);
    }
    ~LogCapture() { RemoveLogWriter(&CaptureWriter); }
    bool Contains(const std::string& text)
    {
        Mutex::AutoLock lock(gCapturedLock);
        for (const std::string& line : gCaptured)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    size_t Count()
    {
        Mutex::AutoLock lock(gCapturedLock);
        return gCaptured.size();
    }
};

std::string CurrentSystemName()
{
    char name[64] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

struct Probe
{
    Thread* thread = nullptr;
    bool wasMainThread = true;
    bool ranInsideRunning = false;
    std::string systemName;
};

void* ProbeEntry(void* data)
{
    Probe* probe = static_cast<Probe*>(data);
    probe->wasMainThread = CurrentThreadIsMainThread();
    probe->ranInsideRunning = probe->thread->IsRunning();
    probe->systemName = CurrentSystemName();
    return probe;
}

void* SpinUntilQuitEntry(void* data)
{
    Thread* thread = static_cast<Thread*>(data);
    while (!thread->IsQuitSignaled())
        Thread::Yield();
    return nullptr;
}
}

TEST(Thread, FreshThreadHasItsDefaults)
{
    Thread thread;
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.IsQuitSignaled());
    EXPECT_EQ(thread.GetPriority(), ThreadPriority::Normal);
    EXPECT_EQ(thread.m_TempAllocatorSize, 65536u);
    EXPECT_STREQ(thread.m_Name.c_str(), "");
    EXPECT_EQ(thread.m_Name.get_memory_label(), kMemThread);
    EXPECT_EQ(thread.m_Platform.m_Handle, pthread_t(0));
}

TEST(Thread, RunsEntryWithUserDataOffTheMainThread)
{
    EXPECT_TRUE(CurrentThreadIsMainThread());
    Thread thread;
    thread.m_Name = "AsyncReadWorkerThread";
    Probe probe;
    probe.thread = &thread;
    ASSERT_TRUE(thread.Run(&ProbeEntry, &probe, 0, -1));
    thread.WaitForExit();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.m_Platform.m_Handle, pthread_t(0));
    EXPECT_FALSE(probe.wasMainThread);
    EXPECT_TRUE(probe.ranInsideRunning);
    // The system keeps 15 characters; the thread keeps all of them.
    EXPECT_EQ(probe.systemName, "AsyncReadWorker");
    EXPECT_STREQ(thread.m_Name.c_str(), "AsyncReadWorkerThread");
    EXPECT_EQ(thread.m_Platform.m_ProcessorMask, -1);
}

namespace
{
struct TempProbe
{
    bool hasOwnStack = false;
    bool smallFitsInStack = false;
    bool largeFitsInStack = true;
};

void* TempAllocEntry(void* data)
{
    TempProbe* probe = static_cast<TempProbe*>(data);
    StackAllocator* stack = TLSAllocator<StackAllocator>::GetCurrentAllocator();
    probe->hasOwnStack = stack != nullptr;
    if (stack)
    {
        void* small = VX_MALLOC(kMemTempAlloc, 256);
        probe->smallFitsInStack = stack->InBlock(small);
        void* large = VX_MALLOC(kMemTempAlloc, 8192);
        probe->largeFitsInStack = stack->InBlock(large);
        VX_FREE(kMemTempAlloc, large);
        VX_FREE(kMemTempAlloc, small);
    }
    return nullptr;
}
}

TEST(Thread, GetsItsOwnTemporaryStackOfTheRequestedSize)
{
    StackAllocator* mainStack = TLSAllocator<StackAllocator>::GetCurrentAllocator();
    Thread thread;
    thread.m_TempAllocatorSize = 4096;
    TempProbe probe;
    ASSERT_TRUE(thread.Run(&TempAllocEntry, &probe));
    thread.WaitForExit();
    EXPECT_TRUE(probe.hasOwnStack);
    EXPECT_TRUE(probe.smallFitsInStack);
    EXPECT_FALSE(probe.largeFitsInStack); // 8 KB does not fit a 4 KB stack
    EXPECT_EQ(TLSAllocator<StackAllocator>::GetCurrentAllocator(), mainStack);
}

TEST(Thread, EmptyNameKeepsTheSystemName)
{
    Thread thread;
    Probe probe;
    probe.thread = &thread;
    ASSERT_TRUE(thread.Run(&ProbeEntry, &probe, 64 * 1024));
    thread.WaitForExit();
    // A new thread inherits its creator's system name.
    EXPECT_EQ(probe.systemName, CurrentSystemName());
}

TEST(Thread, WaitForExitSignalsQuitAndCanRunAgain)
{
    Thread thread;
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(thread.Run(&SpinUntilQuitEntry, &thread));
        EXPECT_TRUE(thread.IsRunning());
        EXPECT_FALSE(thread.IsQuitSignaled()); // Run clears it for the new round
        thread.WaitForExit(true);
        EXPECT_FALSE(thread.IsRunning());
        EXPECT_TRUE(thread.IsQuitSignaled());
    }
}

TEST(Thread, RefusedCreationReachesTheCaller)
{
    LogCapture log;
    Thread thread;
    thread.m_Name = "Doomed";
    bool entered = false;
    // No address space holds a stack this large.
    bool started = thread.Run([](void* data) -> void* {
        *static_cast<bool*>(data) = true;
        return nullptr;
    },
                              &entered, size_t(1) << 60);
    EXPECT_FALSE(started);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.m_Platform.m_Handle, pthread_t(0));
    EXPECT_TRUE(log.Contains("Failed to create thread 'Doomed'"));
    thread.WaitForExit(); // nothing to join: returns at once
    EXPECT_FALSE(entered);
}

TEST(Thread, JoiningANeverRunThreadReportsNothing)
{
    LogCapture log;
    Thread thread;
    thread.WaitForExit();
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_FALSE(thread.IsRunning());
}

namespace
{
struct SelfJoin
{
    Thread thread;
    Semaphore started;
    Semaphore done;
    pthread_t self = 0;
};

void* SelfJoinEntry(void* data)
{
    SelfJoin* state = static_cast<SelfJoin*>(data);
    state->self = pthread_self();
    state->started.Wait(); // let Run finish with the handle first
    state->thread.WaitForExit(false);
    state->done.Signal();
    return nullptr;
}
}

TEST(Thread, SelfJoinIsReportedAndTheJoinErrorToo)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer cannot follow a thread that tried to join itself";
#endif
    LogCapture log;
    // Outlives the test: the thread still touches it after signalling.
    static SelfJoin* state = new SelfJoin;
    state->thread.m_Name = "Loop";
    ASSERT_TRUE(state->thread.Run(&SelfJoinEntry, state));
    state->started.Signal();
    state->done.Wait();
    pthread_join(state->self, nullptr);
    EXPECT_TRUE(log.Contains("***Thread 'Loop' tried to join itself!***"));
    EXPECT_TRUE(log.Contains("Error joining threads: "));
}

namespace
{
struct Handover
{
    Semaphore recorded;
    Semaphore restored;
    bool mainWhileRecorded = false;
    bool mainAfterRestore = true;
};

void* RecordSelfAsMainEntry(void* data)
{
    Handover* handover = static_cast<Handover*>(data);
    RecordMainThread();
    handover->mainWhileRecorded = CurrentThreadIsMainThread();
    handover->recorded.Signal();
    // The real main thread takes the role back before this thread cleans up.
    handover->restored.Wait();
    handover->mainAfterRestore = CurrentThreadIsMainThread();
    return nullptr;
}
}

TEST(Thread, MainThreadIsRecordedAndCanBeRecordedAgain)
{
    EXPECT_TRUE(CurrentThreadIsMainThread());
    EXPECT_TRUE(pthread_equal(GetCurrentThreadID(), pthread_self()));

    Thread thread;
    Handover handover;
    ASSERT_TRUE(thread.Run(&RecordSelfAsMainEntry, &handover));
    handover.recorded.Wait();
    EXPECT_FALSE(CurrentThreadIsMainThread());
    RecordMainThread();
    EXPECT_TRUE(CurrentThreadIsMainThread());
    handover.restored.Signal();
    thread.WaitForExit();
    EXPECT_TRUE(handover.mainWhileRecorded);
    EXPECT_FALSE(handover.mainAfterRestore);
}

TEST(Thread, SetPriorityStoresOnlyChanges)
{
    Thread thread;
    thread.SetPriority(ThreadPriority::Normal);
    EXPECT_EQ(thread.GetPriority(), ThreadPriority::Normal);
    thread.SetPriority(ThreadPriority::High);
    EXPECT_EQ(thread.GetPriority(), ThreadPriority::High);

    // On a running thread the level is applied and kept when the system grants it.
    ASSERT_TRUE(thread.Run(&SpinUntilQuitEntry, &thread));
    thread.SetPriority(ThreadPriority::Low);
    EXPECT_EQ(thread.GetPriority(), ThreadPriority::Low);
    thread.WaitForExit();
}

TEST(PlatformThread, PriorityTables)
{
    struct Case
    {
        int priority;
        int qos;
        int target; // with min 10, max 40, default 21
    };
    const Case cases[] = {
        {0, 9, 10},
        {1, 17, 15},
        {2, 21, 21},
        {3, 21, 10},
        {4, 25, 40},
        {5, 33, 40},
        {7, 21, 10},
        {-1, 21, 10},
    };
    for (const Case& c : cases)
    {
        ThreadPriority p = static_cast<ThreadPriority>(c.priority);
        EXPECT_EQ(PlatformThread::QosClassForPriority(p), c.qos) << c.priority;
        EXPECT_EQ(PlatformThread::TargetSchedPriority(p, 10, 40, 21), c.target) << c.priority;
    }
    // Half-way truncates toward zero for negative ranges too.
    EXPECT_EQ(PlatformThread::TargetSchedPriority(ThreadPriority::BelowNormal, -5, 10, 0), -3);
}

TEST(PlatformThread, GrantedPriorityMapsToNearestLevel)
{
    const ThreadPriority keep = ThreadPriority::Highest;
    EXPECT_EQ(PlatformThread::LevelForGrantedPriority(10, 10, 40, 21, keep), ThreadPriority::Low);
    EXPECT_EQ(PlatformThread::LevelForGrantedPriority(15, 10, 40, 21, keep), ThreadPriority::BelowNormal);
    EXPECT_EQ(PlatformThread::LevelForGrantedPriority(21, 10, 40, 21, keep), ThreadPriority::Normal);
    EXPECT_EQ(PlatformThread::LevelForGrantedPriority(40, 10, 40, 21, keep), ThreadPriority::High);
    EXPECT_EQ(PlatformThread::LevelForGrantedPriority(33, 10, 40, 21, keep), keep);
}

TEST(Thread, SleepRequestSplitsSecondsAndMicroseconds)
{
    struct Case
    {
        double seconds;
        long wholeSeconds;
        long nanoseconds;
    };
    const Case cases[] = {
        {0.0, 0, 0},
        {-0.5, -1, 500000000},
        {1.25, 1, 250000000},
        {1e-6, 0, 1000},
        {2.0000004, 2, 0}, // below a microsecond is dropped
    };
    for (const Case& c : cases)
    {
        timespec request = ThreadSleepTimespec(c.seconds);
        EXPECT_EQ(long(request.tv_sec), c.wholeSeconds) << c.seconds;
        EXPECT_EQ(request.tv_nsec, c.nanoseconds) << c.seconds;
    }
}
