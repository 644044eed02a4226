#include "Host/ManagedRuntime/Runtime.h"
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <sched.h>
#include <thread>
#include "Host/ManagedRuntime/Exceptions.h"
#include "Host/ManagedRuntime/RuntimeInternal.h"

// glibc's: the main thread's stack pointer when the process started.
extern "C" void* __libc_stack_end;

namespace vexrt
{
using namespace internal;

namespace
{
std::once_flag gInitOnce;
std::thread::id gMainThread;
std::atomic<uint32_t> gStressCounter{0};

void StartCollector()
{
    // One marker for each processor this process may run on: the collector counts the machine's,
    // and under a narrowed affinity (taskset) starting the markers it cannot run took most of the
    // runtime's start. GC_MARKERS still decides where it is set.
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        GC_set_markers_count(unsigned(CPU_COUNT(&allowed)));
    // Nothing is allocated yet: a collection at start-up would only scan the roots (reading
    // every page of the program's data) to find nothing.
    GC_set_dont_precollect(1);
    // Where the main thread's stack began, which the collector would otherwise find by reading
    // the whole memory map; only argument and environment strings lie above it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (GC_stackbottom == nullptr)
        GC_stackbottom = static_cast<char*>(__libc_stack_end);
#pragma GCC diagnostic pop
    GC_INIT();
    GC_allow_register_threads();
    // Finalizers run only at an explicit step or on the finalizer thread, never inside an
    // allocation on whatever thread triggered the collection.
    GC_set_finalize_on_demand(1);
    // Start with room for a scene's worth of objects instead of collecting every few hundred KB.
    constexpr size_t kInitialHeap = 32u << 20;
    if (GC_get_heap_size() < kInitialHeap)
        GC_expand_hp(kInitialHeap - GC_get_heap_size());
    gMainThread = std::this_thread::get_id();
    if (const char* stress = std::getenv("VX_GC_STRESS"))
        gStressInterval.store(uint32_t(std::strtoul(stress, nullptr, 10)), std::memory_order_relaxed);
    gInitialized.store(true, std::memory_order_release);
}

// Detaches the thread from the collector as it exits.
struct ThreadRegistration
{
    bool attached = false;
    ~ThreadRegistration()
    {
        if (attached)
            GC_unregister_my_thread();
    }
};
thread_local ThreadRegistration t_Registration;
} // namespace

namespace internal
{
std::atomic<bool> gInitialized{false};
std::atomic<uint32_t> gStressInterval{0};
constinit thread_local uint64_t t_AllocationCount = 0;

void EnsureCollector()
{
    if (!gInitialized.load(std::memory_order_acquire))
        std::call_once(gInitOnce, StartCollector);
}

void StressStep(uint32_t every)
{
    if (gStressCounter.fetch_add(1, std::memory_order_relaxed) % every == 0)
        GC_gcollect();
}
} // namespace internal

void Initialize() { EnsureCollector(); }
bool IsInitialized() { return gInitialized.load(std::memory_order_acquire); }
uint64_t ThreadAllocationCount() { return t_AllocationCount; }

void Collect()
{
    EnsureCollector();
    GC_gcollect();
}

void SetGCStressInterval(uint32_t everyN)
{
    gStressCounter.store(1, std::memory_order_relaxed);
    gStressInterval.store(everyN, std::memory_order_relaxed);
}
uint32_t GetGCStressInterval() { return gStressInterval.load(std::memory_order_relaxed); }

// ---- Threads ----
bool IsMainThread() { return IsInitialized() && std::this_thread::get_id() == gMainThread; }

bool IsThreadAttached() { return IsMainThread() || t_Registration.attached; }

void AttachCurrentThread()
{
    EnsureCollector();
    if (IsThreadAttached())
        return;
    GC_stack_base base;
    if (GC_get_stack_base(&base) != GC_SUCCESS)
        std::abort(); // the collector could not scan this thread's stack
    GC_register_my_thread(&base);
    t_Registration.attached = true;
}

void DetachCurrentThread()
{
    if (!t_Registration.attached)
        return;
    GC_unregister_my_thread();
    t_Registration.attached = false;
}

ThreadAttachScope::ThreadAttachScope() : m_Attached(!IsThreadAttached())
{
    if (m_Attached)
        AttachCurrentThread();
}

ThreadAttachScope::~ThreadAttachScope()
{
    if (m_Attached)
        DetachCurrentThread();
}

// ---- Static constructors ----
namespace internal
{
void RunStaticConstructor(Class* klass)
{
    static std::recursive_mutex mutex;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    int state = klass->initState.load(std::memory_order_acquire);
    if (state != 0)
        return; // done, or running on this thread (a recursive first use)
    klass->initState.store(1, std::memory_order_relaxed);
    const MethodInfo* cctor = FindMethod(klass, ".cctor", 0);
    Exception* exc = nullptr;
    if (cctor)
        InvokeMethod(cctor, nullptr, nullptr, &exc);
    klass->initState.store(2, std::memory_order_release);
    if (exc)
        Raise(exc);
}
} // namespace internal

// ---- Finalizers ----
namespace
{
void FinalizeObject(void* object, void*)
{
    try
    {
        static_cast<Object*>(object)->Finalize();
    }
    catch (...)
    {
        // A finalizer's exception ends only that finalizer.
    }
}

std::mutex gFinalizerMutex;
std::condition_variable gFinalizerWake;
bool gFinalizerPending = false;
bool gFinalizerStop = false;
std::thread gFinalizerThread;

void NotifyFinalizerThread()
{
    std::lock_guard<std::mutex> lock(gFinalizerMutex);
    gFinalizerPending = true;
    gFinalizerWake.notify_one();
}
} // namespace

namespace internal
{
void RegisterFinalizer(Object* object)
{
    GC_REGISTER_FINALIZER_NO_ORDER(object, &FinalizeObject, nullptr, nullptr, nullptr);
}
} // namespace internal

int RunPendingFinalizers()
{
    EnsureCollector();
    return GC_invoke_finalizers();
}

void StartFinalizerThread()
{
    EnsureCollector();
    if (gFinalizerThread.joinable())
        return;
    gFinalizerStop = false;
    GC_set_finalizer_notifier(&NotifyFinalizerThread);
    gFinalizerThread = std::thread([] {
        pthread_setname_np(pthread_self(), "Finalizer");
        AttachCurrentThread();
        std::unique_lock<std::mutex> lock(gFinalizerMutex);
        while (!gFinalizerStop)
        {
            gFinalizerWake.wait(lock, [] { return gFinalizerPending || gFinalizerStop; });
            gFinalizerPending = false;
            lock.unlock();
            GC_invoke_finalizers();
            lock.lock();
        }
        lock.unlock();
        DetachCurrentThread();
    });
}

void StopFinalizerThread()
{
    if (!gFinalizerThread.joinable())
        return;
    GC_set_finalizer_notifier(nullptr);
    {
        std::lock_guard<std::mutex> lock(gFinalizerMutex);
        gFinalizerStop = true;
        gFinalizerWake.notify_one();
    }
    gFinalizerThread.join();
}

// ---- Monitors ----
// Side table keyed by object address; an entry exists only while the monitor is owned or
// waited on, so a collected object's address never finds a stale entry.
namespace
{
struct MonitorRecord
{
    std::thread::id owner;
    uint32_t recursion = 0;
    uint32_t users = 0; // owner, threads entering and waiters
    std::condition_variable entered;
    std::condition_variable pulsed;
    uint32_t waiters = 0;
    uint32_t permits = 0; // pulses not yet taken by a waiter
};

std::mutex gMonitorMutex;
using MonitorMap = Map<const Object*, MonitorRecord*>;
MonitorMap& Monitors()
{
    alignas(MonitorMap) static unsigned char storage[sizeof(MonitorMap)];
    static auto* map = new (storage) MonitorMap();
    return *map;
}

// Entries that fell out of use, each still holding its record: the uncontended enter and exit
// of a lock statement then cost no allocation.
constexpr size_t kMaxSpareMonitors = 64;
Vector<MonitorMap::node_type>& SpareMonitors()
{
    alignas(Vector<MonitorMap::node_type>) static unsigned char storage[sizeof(Vector<MonitorMap::node_type>)];
    static auto* spares = [] {
        auto* v = new (storage) Vector<MonitorMap::node_type>();
        v->reserve(kMaxSpareMonitors);
        return v;
    }();
    return *spares;
}

MonitorRecord* Acquire(const Object* object)
{
    auto& map = Monitors();
    auto it = map.find(object);
    if (it == map.end())
    {
        auto& spares = SpareMonitors();
        if (!spares.empty())
        {
            MonitorMap::node_type node = std::move(spares.back());
            spares.pop_back();
            node.key() = object;
            it = map.insert(std::move(node)).position;
        }
        else
            it = map.emplace(object, new (PermanentAlloc(sizeof(MonitorRecord))) MonitorRecord()).first;
    }
    MonitorRecord* r = it->second;
    r->users++;
    return r;
}

void Release(const Object* object, MonitorRecord* r)
{
    if (--r->users != 0)
        return;
    auto& spares = SpareMonitors();
    if (spares.size() < kMaxSpareMonitors)
    {
        // Nobody owns, enters or waits: only a pulse nobody took may be left over.
        r->permits = 0;
        spares.push_back(Monitors().extract(object));
        return;
    }
    Monitors().erase(object);
    r->~MonitorRecord();
    std::free(r);
}

void CheckNotNull(Object* object)
{
    if (!object)
        RaiseArgumentNull("obj");
}

MonitorRecord* OwnedRecord(Object* object)
{
    auto it = Monitors().find(object);
    if (it == Monitors().end() || it->second->recursion == 0 || it->second->owner != std::this_thread::get_id())
        return nullptr;
    return it->second;
}
} // namespace

void MonitorEnter(Object* object)
{
    CheckNotNull(object);
    std::unique_lock<std::mutex> lock(gMonitorMutex);
    MonitorRecord* r = Acquire(object);
    auto self = std::this_thread::get_id();
    if (r->recursion && r->owner == self)
    {
        r->recursion++;
        r->users--; // the owner is counted once
        return;
    }
    r->entered.wait(lock, [&] { return r->recursion == 0; });
    r->owner = self;
    r->recursion = 1;
}

bool MonitorTryEnter(Object* object)
{
    CheckNotNull(object);
    std::lock_guard<std::mutex> lock(gMonitorMutex);
    MonitorRecord* r = Acquire(object);
    auto self = std::this_thread::get_id();
    if (r->recursion && r->owner != self)
    {
        Release(object, r);
        return false;
    }
    if (r->recursion)
        r->users--;
    r->owner = self;
    r->recursion++;
    return true;
}

void MonitorExit(Object* object)
{
    CheckNotNull(object);
    std::unique_lock<std::mutex> lock(gMonitorMutex);
    MonitorRecord* r = OwnedRecord(object);
    if (!r)
    {
        lock.unlock();
        Raise<SynchronizationLockException>("Object synchronization method was called from an unsynchronized block of code.");
    }
    if (--r->recursion == 0)
    {
        r->owner = std::thread::id();
        r->entered.notify_one();
        Release(object, r);
    }
}

void MonitorWait(Object* object)
{
    CheckNotNull(object);
    std::unique_lock<std::mutex> lock(gMonitorMutex);
    MonitorRecord* r = OwnedRecord(object);
    if (!r)
    {
        lock.unlock();
        Raise<SynchronizationLockException>("Object synchronization method was called from an unsynchronized block of code.");
    }
    uint32_t recursion = r->recursion;
    r->recursion = 0;
    r->owner = std::thread::id();
    r->entered.notify_one();
    r->waiters++;
    r->pulsed.wait(lock, [&] { return r->permits != 0; });
    r->permits--;
    r->waiters--;
    r->entered.wait(lock, [&] { return r->recursion == 0; });
    r->owner = std::this_thread::get_id();
    r->recursion = recursion;
}

void MonitorPulse(Object* object)
{
    CheckNotNull(object);
    std::lock_guard<std::mutex> lock(gMonitorMutex);
    if (MonitorRecord* r = OwnedRecord(object))
    {
        if (r->waiters > r->permits)
            r->permits++;
        r->pulsed.notify_all();
        return;
    }
    throw ManagedException(CreateException(ClassOf<SynchronizationLockException>(), "Object synchronization method was called from an unsynchronized block of code."));
}

void MonitorPulseAll(Object* object)
{
    CheckNotNull(object);
    std::lock_guard<std::mutex> lock(gMonitorMutex);
    if (MonitorRecord* r = OwnedRecord(object))
    {
        r->permits = r->waiters;
        r->pulsed.notify_all();
        return;
    }
    throw ManagedException(CreateException(ClassOf<SynchronizationLockException>(), "Object synchronization method was called from an unsynchronized block of code."));
}

bool MonitorIsEntered(Object* object)
{
    CheckNotNull(object);
    std::lock_guard<std::mutex> lock(gMonitorMutex);
    return OwnedRecord(object) != nullptr;
}

} // namespace vexrt
