#pragma once
// Runs background operations in two halves: the slow half on the "VexalPreload" loading
// thread, one at a time by priority, the rest on the main thread within a frame budget.
#include <atomic>
#include <cstdint>
#include "Runtime/BaseClasses/AsyncOperation.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/TestHook.h"

enum PreloadStepFlags : uint32_t
{
    kPreloadShuttingDown = 1,
    kPreloadWaitingForAll = 2,
};

class PreloadManager
{
public:
    // Monotonic nanoseconds; budgets and reported times read it so tests can drive time.
    typedef int64_t (*ClockFunction)();
    typedef void (*SleepFunction)(double seconds);
    // The loading thread's temporary-memory upkeep after each operation it performs.
    typedef void (*UpkeepFunction)();

    PreloadManager();
    ~PreloadManager();

    void AddOperation(PreloadManagerOperation* operation);
    void UpdatePreloading();
    bool UpdatePreloadingSingleStep(uint32_t flags, int budgetMs);
    void WaitForAllAsyncOperationsToComplete();
    bool HasPendingOperations();
    void Shutdown();
    // Ends and joins the loading thread without integrating anything: for a stop that ends the
    // process from inside a load. An operation holding the thread for its integration lets it go.
    void StopLoadingThread();

    bool IsLoadingThreadRunning() const { return m_Thread.IsRunning(); }
    // The background loading priority, which also picks the per-frame integration budget.
    int GetThreadPriority() const { return int(m_Thread.GetPriority()); }
    void SetThreadPriority(int priority);
    static int GetIntegrationBudgetMs(int priority);

    // On a virtual clock a frame's length says nothing of the work done in it: each step then
    // waits for the loading thread to finish what it performs and integrates without a time
    // budget, so a load issued on one frame activates on the same frame on every run.
    void SetWaitsForLoadingThread(bool waits) { m_WaitsForLoadingThread = waits; }
    bool WaitsForLoadingThread() const { return m_WaitsForLoadingThread; }

    void SetClock(ClockFunction clock) { m_Clock = clock; }
    void SetSleep(SleepFunction sleep) { m_Sleep = sleep; }
    // Before the thread starts.
    void SetUpkeep(UpkeepFunction upkeep) { m_Upkeep = upkeep; }
    int64_t Now() const { return m_Clock(); }

    // Called once per loading-thread pass, before the quit check.
    CallbackArrayBase<> loadingThreadPass;
    // Called after each frame's integration (false) and while waiting for everything.
    CallbackArrayBase<bool> loadingProgress;

private:
    void EnsureThreadRunning(bool shuttingDown);
    bool PerformNextOperation();
    // Until no operation is being performed: each one taken is performed, and no queued one is
    // about to be taken.
    void WaitForLoadingThreadToSettle();
    static void* LoadingThreadMain(void* self);
    // Wakes whoever pauses for the loading thread: it published an operation or left its loop.
    void NoteLoadingThreadMoved();
    // Started and not yet out of its loop.
    bool LoadingThreadBusy() const;
    // Up to `seconds`, ended early by the busy loading thread moving on; a plain sleep otherwise.
    void PauseForLoadingThread(double seconds);
    // An operation is queued for the loading thread or being performed on it.
    bool LoadingThreadHasWork();

    dynamic_array<PreloadManagerOperation*> m_Queue;
    dynamic_array<PreloadManagerOperation*> m_IntegrationQueue;
    Mutex m_QueueLock;
    Semaphore m_WakeSemaphore;
    Semaphore m_IntegrationSemaphore;
    Semaphore m_PerformedSemaphore;
    Thread m_Thread;
    ClockFunction m_Clock;
    SleepFunction m_Sleep;
    UpkeepFunction m_Upkeep;
    bool m_WaitsForLoadingThread = false;
    std::atomic<uint32_t> m_LoadingThreadMoves{0};
    std::atomic<bool> m_LoadingThreadLeft{false};
};

PreloadManager& GetPreloadManager();
// Null until GetPreloadManager made it, and after DestroyPreloadManager.
PreloadManager* GetPreloadManagerIfCreated();
void DestroyPreloadManager();

// What the unused-asset unload needs of the file and collection code; absent until engine start-up.
class UnloadUnusedAssetsHooks
{
public:
    virtual ~UnloadUnusedAssetsHooks() = default;
    virtual void UnloadUnusedSerializedFiles() = 0;
    virtual void UnloadUnusedAssets(bool option1, bool rootNonPersistent) = 0;
};
UnloadUnusedAssetsHooks* GetUnloadUnusedAssetsHooks();
// Tests' stand-in for them.
extern TestHook<UnloadUnusedAssetsHooks> gUnloadUnusedAssetsHooksHook;

// Queues an unused-asset unload; the caller owns the returned reference.
AsyncOperation* CreateUnloadUnusedAssetsOperation(bool option1, bool option2);

// The least stack the loading thread is given: reading a scene and the collector's marking on
// it take about 40 KiB in an optimised build and several times that under the sanitizers.
inline constexpr unsigned kLeastLoadingThreadStackSize = 1u << 20;
// The stack size of the loading thread; 0 leaves it to the platform. A size asked below the
// least is raised to it, saying so once.
unsigned GetPreloadManagerThreadStackSize();
