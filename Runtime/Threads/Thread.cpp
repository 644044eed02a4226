#include "Runtime/Threads/Thread.h"

#include <dlfcn.h>
#include <sched.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
ThreadId& MainThreadStorage()
{
    // First touched during static initialisation, which runs on the main thread.
    static ThreadId s_MainThread = pthread_self();
    return s_MainThread;
}

struct MainThreadRecorder
{
    MainThreadRecorder() { MainThreadStorage(); }
} s_MainThreadRecorder;

typedef int (*SetQosClassFunction)(pthread_attr_t*, int, int);

int SetQosClassNoop(pthread_attr_t*, int, int)
{
    return 0;
}

SetQosClassFunction LookUpSetQosClass()
{
    static SetQosClassFunction s_Function = [] {
        void* symbol = dlsym(RTLD_DEFAULT, "pthread_attr_set_qos_class_np");
        return symbol ? reinterpret_cast<SetQosClassFunction>(symbol) : &SetQosClassNoop;
    }();
    return s_Function;
}

typedef int (*SetNameFunction)(pthread_t, const char*);

SetNameFunction LookUpSetName()
{
    static SetNameFunction s_Function = reinterpret_cast<SetNameFunction>(dlsym(RTLD_DEFAULT, "pthread_setname_np"));
    return s_Function;
}
}

ThreadId GetCurrentThreadID()
{
    return pthread_self();
}

bool CurrentThreadIsMainThread()
{
    return pthread_equal(pthread_self(), MainThreadStorage()) != 0;
}

void RecordMainThread()
{
    MainThreadStorage() = pthread_self();
}

void SetCurrentThreadName(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return;
    SetNameFunction setName = LookUpSetName();
    if (setName == nullptr)
        return;
    char shortName[kMaxSystemThreadNameLength + 1];
    std::strncpy(shortName, name, kMaxSystemThreadNameLength);
    shortName[kMaxSystemThreadNameLength] = '\0';
    setName(pthread_self(), shortName);
}

// ---- PlatformThread ----

int PlatformThread::QosClassForPriority(ThreadPriority priority)
{
    switch (priority)
    {
        case ThreadPriority::Low: return 0x09;         // background
        case ThreadPriority::BelowNormal: return 0x11; // utility
        case ThreadPriority::High: return 0x19;        // user initiated
        case ThreadPriority::Highest: return 0x21;     // user interactive
        default: return 0x15;                          // default
    }
}

int PlatformThread::TargetSchedPriority(ThreadPriority priority, int minPriority, int maxPriority, int defaultPriority)
{
    switch (priority)
    {
        case ThreadPriority::BelowNormal: return minPriority + (defaultPriority - minPriority) / 2;
        case ThreadPriority::Normal: return defaultPriority;
        case ThreadPriority::High:
        case ThreadPriority::Highest: return maxPriority;
        default: return minPriority;
    }
}

ThreadPriority PlatformThread::LevelForGrantedPriority(int granted, int minPriority, int maxPriority, int defaultPriority, ThreadPriority current)
{
    if (granted == minPriority)
        return ThreadPriority::Low;
    if (granted == minPriority + (defaultPriority - minPriority) / 2)
        return ThreadPriority::BelowNormal;
    if (granted == defaultPriority)
        return ThreadPriority::Normal;
    if (granted == maxPriority)
        return ThreadPriority::High;
    return current;
}

bool PlatformThread::Create(Thread* thread, size_t stackSize, int processorMask)
{
    m_DefaultSchedPriority = 0;
    m_ProcessorMask = processorMask;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (stackSize != 0)
        pthread_attr_setstacksize(&attr, stackSize);
    else
        LookUpSetQosClass()(&attr, QosClassForPriority(thread->m_Priority), 0);

    // Straight into m_Handle: the new thread may already compare against it.
    int result = pthread_create(&m_Handle, &attr, &Thread::ThreadMain, thread);
    pthread_attr_destroy(&attr);
    if (result != 0)
    {
        m_Handle = 0;
        return false;
    }

    int policy = 0;
    sched_param param;
    if (pthread_getschedparam(m_Handle, &policy, &param) == 0)
        m_DefaultSchedPriority = param.sched_priority;

    if (thread->m_Priority != ThreadPriority::Normal)
        ApplyPriority(thread);
    return true;
}

void PlatformThread::ApplyPriority(Thread* thread)
{
    if (m_Handle == 0)
        return;
    int policy = 0;
    sched_param param;
    if (pthread_getschedparam(m_Handle, &policy, &param) != 0)
        return;
    int minPriority = sched_get_priority_min(policy);
    int maxPriority = sched_get_priority_max(policy);
    int target = TargetSchedPriority(thread->m_Priority, minPriority, maxPriority, m_DefaultSchedPriority);
    if (target == param.sched_priority)
        return;

    param.sched_priority = target;
    pthread_setschedparam(m_Handle, policy, &param);
    if (pthread_getschedparam(m_Handle, &policy, &param) != 0)
        return;
    if (param.sched_priority != target)
        thread->m_Priority = LevelForGrantedPriority(param.sched_priority, minPriority, maxPriority, m_DefaultSchedPriority, thread->m_Priority);
}

void PlatformThread::Join(Thread* thread)
{
    if (m_Handle != 0 && pthread_equal(m_Handle, pthread_self()))
    {
        char message[256];
        std::snprintf(message, sizeof(message), "***Thread '%s' tried to join itself!***", thread->m_Name.c_str());
        ErrorString(message);
    }
    if (m_Handle == 0)
        return;
    int result = pthread_join(m_Handle, nullptr);
    if (result != 0)
    {
        char message[64];
        std::snprintf(message, sizeof(message), "Error joining threads: %d", result);
        ErrorString(message);
    }
    m_Handle = 0;
}

// ---- Thread ----

Thread::Thread() = default;

Thread::~Thread() = default;

bool Thread::Run(ThreadEntryFunction entry, void* userData, size_t stackSize, int processorMask)
{
    m_QuitRequested.store(0, std::memory_order_relaxed);
    m_EntryFunction = entry;
    m_UserData = userData;
    m_Running.store(1, std::memory_order_seq_cst);
    if (m_Platform.Create(this, stackSize, processorMask))
        return true;

    // Nobody may wait on a thread that never started.
    m_Running.store(0, std::memory_order_seq_cst);
    char message[256];
    std::snprintf(message, sizeof(message), "Failed to create thread '%s'", m_Name.c_str());
    ErrorString(message);
    return false;
}

void Thread::SignalQuit()
{
    m_QuitRequested.store(1, std::memory_order_seq_cst);
}

void Thread::WaitForExit(bool signalQuit)
{
    if (IsRunning() && signalQuit)
        SignalQuit();
    m_Platform.Join(this);
    m_Running.store(0, std::memory_order_relaxed);
}

void Thread::SetPriority(ThreadPriority priority)
{
    if (priority == m_Priority)
        return;
    m_Priority = priority;
    if (IsRunning())
        m_Platform.ApplyPriority(this);
}

timespec ThreadSleepTimespec(double seconds)
{
    double asFloat = static_cast<float>(seconds);
    int64_t whole = asFloat < 0.0 ? static_cast<int64_t>(asFloat - 0.99999994) : static_cast<int64_t>(asFloat);
    int64_t micros = static_cast<int64_t>((seconds - static_cast<double>(whole)) * 1000000.0);
    timespec request;
    request.tv_sec = static_cast<time_t>(whole);
    request.tv_nsec = static_cast<long>(micros * 1000);
    return request;
}

void Thread::Sleep(double seconds)
{
    timespec request = ThreadSleepTimespec(seconds);
    nanosleep(&request, nullptr);
}

void Thread::Yield()
{
    sched_yield();
}

void* Thread::ThreadMain(void* argument)
{
    Thread* thread = static_cast<Thread*>(argument);
    GetMemoryManager().ThreadInitialize(size_t(thread->m_TempAllocatorSize));
    SetCurrentThreadName(thread->m_Name.c_str());
    void* result = thread->m_EntryFunction(thread->m_UserData);
    thread->m_Running.store(0, std::memory_order_seq_cst);
    GetMemoryManager().ThreadCleanup();
    return result;
}
