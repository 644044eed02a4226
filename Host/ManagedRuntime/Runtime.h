// Collector, threads, finalizers, monitors and the liveness walk of the managed runtime.
#pragma once
#include <cstdint>
#include "Host/ManagedRuntime/Object.h"

namespace vexrt
{

// Starts the collector on the calling (main) thread; later calls do nothing. Allocation
// starts it on demand too, but threads may attach only after it ran on the main thread.
// VX_GC_STRESS=N in the environment sets the stress interval.
void Initialize();
bool IsInitialized();
// Managed allocations (objects, boxes, arrays, strings) the calling thread has made, so that a
// test can show a path allocates nothing.
uint64_t ThreadAllocationCount();

// A full, blocking collection. Finalizers of what it found run at the next finalizer step.
void Collect();
// Stress mode: every Nth managed allocation collects first (0 turns it off).
void SetGCStressInterval(uint32_t everyN);
uint32_t GetGCStressInterval();

// ---- Threads ----
bool IsMainThread();
bool IsThreadAttached();
// Registers the calling thread with the collector; it is detached when it exits. Attaching an
// attached thread does nothing.
void AttachCurrentThread();
void DetachCurrentThread();

// Scope that attaches the thread for its lifetime, unless it was attached already.
class ThreadAttachScope
{
public:
    ThreadAttachScope();
    ~ThreadAttachScope();
    ThreadAttachScope(const ThreadAttachScope&) = delete;
    ThreadAttachScope& operator=(const ThreadAttachScope&) = delete;

private:
    bool m_Attached;
};

// ---- Finalizers ----
// Runs the finalizers that collections made ready, on the calling thread; answers how many ran.
int RunPendingFinalizers();
// Or let a named, attached thread run them as they become ready.
void StartFinalizerThread();
void StopFinalizerThread(); // joins it

// ---- Monitors (the lock statement, Wait and Pulse) ----
void MonitorEnter(Object* object);
bool MonitorTryEnter(Object* object);
void MonitorExit(Object* object); // raises SynchronizationLockException when not the owner
void MonitorWait(Object* object); // releases and reacquires, keeping the recursion count
void MonitorPulse(Object* object);
void MonitorPulseAll(Object* object);
bool MonitorIsEntered(Object* object);

class MonitorScope
{
public:
    explicit MonitorScope(Object* object) : m_Object(object) { MonitorEnter(object); }
    ~MonitorScope() { MonitorExit(m_Object); }
    MonitorScope(const MonitorScope&) = delete;
    MonitorScope& operator=(const MonitorScope&) = delete;

private:
    Object* m_Object;
};

// ---- Liveness ----
// Finds the objects reachable from roots that are of the filter class (or derive from it),
// reporting them in batches of at most maxCount. The world is stopped from Begin to End:
// callbacks must not allocate managed memory.
using LivenessCallback = void (*)(Object** objects, int count, void* userData);
using WorldCallback = void (*)();
struct LivenessState;
LivenessState* LivenessBegin(Class* filter, int maxCount, LivenessCallback callback, void* userData,
                             WorldCallback onWorldStopped, WorldCallback onWorldStarted);
void LivenessFromRoot(Object* root, LivenessState* state);
void LivenessFromStatics(LivenessState* state);
void LivenessEnd(LivenessState* state);

} // namespace vexrt
