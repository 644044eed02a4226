#include "Runtime/PreloadManager/PreloadManager.h"
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <climits>
#include <new>
#include <string>
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/ScopedLock.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BootConfig.h"

namespace
{
int64_t SteadyClockNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double NanosecondsToMs(int64_t ns)
{
    return double(ns) / 1000000.0;
}

// The loading thread's own temporary stack is tidied between operations, as a frame end does
// for the main thread.
void TemporaryMemoryUpkeep() { GetMemoryManager().ThreadEndFrame(); }

PreloadManager* s_PreloadManager = nullptr;

typedef ScopedLock<Mutex, &Mutex::Lock, &Mutex::Unlock> QueueLock;

void PublishState(int32_t& field, int32_t state)
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    field = state;
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

void FutexWake(std::atomic<uint32_t>& word) { syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0); }

// Returns when `word` no longer holds `seen` or the time is up, whichever comes first.
void FutexWaitWhile(std::atomic<uint32_t>& word, uint32_t seen, double seconds)
{
    const timespec limit = ThreadSleepTimespec(seconds);
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, &limit, nullptr, 0);
}
} // namespace

unsigned GetPreloadManagerThreadStackSize()
{
    const char* value = GetBootConfig().GetValue("preload-manager-thread-stack-size", 0);
    const unsigned asked = value == nullptr ? 0u : BootConfig::GetUInt(value, 0u);
    if (asked == 0 || asked >= kLeastLoadingThreadStackSize)
        return asked;
    static std::atomic<bool> s_Told{false};
    if (!s_Told.exchange(true))
    {
        const std::string least = std::to_string(kLeastLoadingThreadStackSize);
        WarningString(("preload-manager-thread-stack-size " + std::to_string(asked) + " is less than the " + least + " bytes the loading thread needs; it runs on " + least).c_str());
    }
    return kLeastLoadingThreadStackSize;
}

PreloadManager::PreloadManager()
    : m_Queue(kMemDynamicArray), m_IntegrationQueue(kMemDynamicArray), m_Clock(SteadyClockNanoseconds), m_Sleep(Thread::Sleep), m_Upkeep(TemporaryMemoryUpkeep)
{
    m_Thread.m_Name = "VexalPreload";
    m_Thread.SetPriority(ThreadPriority::BelowNormal);
}

PreloadManager::~PreloadManager()
{
    Shutdown();
}

void PreloadManager::SetThreadPriority(int priority)
{
    m_Thread.SetPriority(ThreadPriority(priority));
}

int PreloadManager::GetIntegrationBudgetMs(int priority)
{
    static const int kBudgets[] = {2, 4, 10, 4, 50};
    return unsigned(priority) < 5u ? kBudgets[priority] : 4;
}

void PreloadManager::AddOperation(PreloadManagerOperation* operation)
{
    operation->AddRef();
    {
        QueueLock lock(m_QueueLock);
        m_Queue.push_back(operation);
    }
    m_WakeSemaphore.Signal();
}

bool PreloadManager::HasPendingOperations()
{
    QueueLock lock(m_QueueLock);
    return !m_Queue.empty() || !m_IntegrationQueue.empty();
}

void PreloadManager::EnsureThreadRunning(bool shuttingDown)
{
    if (m_Thread.IsRunning() || shuttingDown)
        return;
    {
        QueueLock lock(m_QueueLock);
        if (m_Queue.empty())
            return;
    }
    m_LoadingThreadLeft.store(false, std::memory_order_seq_cst);
    m_Thread.Run(LoadingThreadMain, this, GetPreloadManagerThreadStackSize());
}

void* PreloadManager::LoadingThreadMain(void* self)
{
    PreloadManager& manager = *static_cast<PreloadManager*>(self);
    for (;;)
    {
        manager.m_WakeSemaphore.Wait();
        manager.loadingThreadPass.Invoke();
        if (manager.m_Thread.IsQuitSignaled())
            break;
        manager.PerformNextOperation();
    }
    manager.m_LoadingThreadLeft.store(true, std::memory_order_seq_cst);
    manager.NoteLoadingThreadMoved();
    return nullptr;
}

void PreloadManager::NoteLoadingThreadMoved()
{
    m_LoadingThreadMoves.fetch_add(1, std::memory_order_seq_cst);
    FutexWake(m_LoadingThreadMoves);
}

bool PreloadManager::LoadingThreadBusy() const
{
    return m_Thread.IsRunning() && !m_LoadingThreadLeft.load(std::memory_order_seq_cst);
}

void PreloadManager::PauseForLoadingThread(double seconds)
{
    const uint32_t seen = m_LoadingThreadMoves.load(std::memory_order_seq_cst);
    if (LoadingThreadBusy())
        FutexWaitWhile(m_LoadingThreadMoves, seen, seconds);
    else
        m_Sleep(seconds);
}

bool PreloadManager::LoadingThreadHasWork()
{
    QueueLock lock(m_QueueLock);
    if (!m_Queue.empty())
        return true;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    for (PreloadManagerOperation* operation : m_IntegrationQueue)
        if (operation->m_State == PreloadManagerOperation::kQueued)
            return true;
    return false;
}

bool PreloadManager::PerformNextOperation()
{
    PreloadManagerOperation* operation = nullptr;
    {
        QueueLock lock(m_QueueLock);
        if (m_Queue.empty())
            return false;
        size_t best = 0;
        for (size_t i = 1; i < m_Queue.size(); ++i)
            if (m_Queue[i]->GetPriority() > m_Queue[best]->GetPriority())
                best = i;
        operation = m_Queue[best];
        m_Queue.erase(m_Queue.begin() + best);
        m_IntegrationQueue.push_back(operation);
    }
    operation->m_StartTime = m_Clock();
    operation->Perform();
    operation->m_PerformTime = m_Clock() - operation->m_StartTime;
    // Once published, the main thread may integrate and release the operation at any moment.
    const bool continues = operation->LoadingThreadContinues();
    PublishState(operation->m_State, PreloadManagerOperation::kPerformed);
    m_PerformedSemaphore.Signal();
    NoteLoadingThreadMoved();
    m_Upkeep();
    if (!continues)
        m_IntegrationSemaphore.Wait();
    return true;
}

void PreloadManager::WaitForLoadingThreadToSettle()
{
    for (;;)
    {
        {
            QueueLock lock(m_QueueLock);
            bool performing = false, holdsThread = false;
            for (PreloadManagerOperation* operation : m_IntegrationQueue)
            {
                std::atomic_thread_fence(std::memory_order_seq_cst);
                performing = performing || operation->m_State == PreloadManagerOperation::kQueued;
                holdsThread = holdsThread || !operation->LoadingThreadContinues();
            }
            // A performed operation that holds the thread until it is integrated keeps the rest queued.
            if (!m_Thread.IsRunning() || (!performing && (m_Queue.empty() || holdsThread)))
                return;
        }
        // Signals left from steps that did not wait only make the check run again.
        m_PerformedSemaphore.Wait();
    }
}

bool PreloadManager::UpdatePreloadingSingleStep(uint32_t flags, int budgetMs)
{
    EnsureThreadRunning((flags & kPreloadShuttingDown) != 0);
    if (m_WaitsForLoadingThread && (flags & kPreloadShuttingDown) == 0)
    {
        WaitForLoadingThreadToSettle();
        budgetMs = INT_MAX;
    }

    PreloadManagerOperation* operation = nullptr;
    {
        QueueLock lock(m_QueueLock);
        if (m_IntegrationQueue.empty())
            return false;
        operation = m_IntegrationQueue[0];
    }

    // Uploads of objects loaded so far move on before the next integration step.
    if (IAsyncUploadProcessing* uploads = gAsyncUploadProcessing.Get())
        uploads->TimeSlicedUpdate();
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const int32_t state = operation->m_State;
    const int64_t sliceStart = m_Clock();
    const bool sliced = operation->IntegrateTimeSliced(budgetMs);
    operation->m_IntegrationTime += m_Clock() - sliceStart;
    if (!sliced)
        return false;

    const bool force = (flags & (kPreloadShuttingDown | kPreloadWaitingForAll)) != 0;
    if (state != PreloadManagerOperation::kPerformed || !(force || operation->GetAllowSceneActivation()))
        return false;

    {
        QueueLock lock(m_QueueLock);
        m_IntegrationQueue.erase(m_IntegrationQueue.begin());
    }
    const int64_t mainStart = m_Clock();
    operation->IntegrateMainThread();
    const int64_t mainEnd = m_Clock();
    if (!operation->LoadingThreadContinues())
        m_IntegrationSemaphore.Signal();
    operation->ReportTimings(float(NanosecondsToMs(operation->m_PerformTime)), float(NanosecondsToMs(mainEnd - mainStart)),
                             float(NanosecondsToMs(operation->m_IntegrationTime)), float(NanosecondsToMs(mainEnd - operation->m_StartTime)));
    PublishState(operation->m_State, PreloadManagerOperation::kIntegrated);
    operation->InvokeCompletionEvent();
    operation->Release();
    return true;
}

void PreloadManager::UpdatePreloading()
{
    bool mustComplete = false;
    {
        QueueLock lock(m_QueueLock);
        for (PreloadManagerOperation* operation : m_Queue)
            mustComplete = mustComplete || operation->MustCompleteNextFrame();
        for (PreloadManagerOperation* operation : m_IntegrationQueue)
            mustComplete = mustComplete || operation->MustCompleteNextFrame();
    }
    if (mustComplete)
    {
        WaitForAllAsyncOperationsToComplete();
        return;
    }

    const int budget = m_WaitsForLoadingThread ? INT_MAX : GetIntegrationBudgetMs(GetThreadPriority());
    const int64_t start = m_Clock();
    int remaining = budget;
    while (UpdatePreloadingSingleStep(0, remaining))
    {
        remaining = budget - int((m_Clock() - start) / 1000000);
        if (remaining <= 0)
            break;
    }
    loadingProgress.Invoke(false);
}

void PreloadManager::WaitForAllAsyncOperationsToComplete()
{
    const int previous = GetThreadPriority();
    SetThreadPriority(int(ThreadPriority::High));
    while (HasPendingOperations())
    {
        UpdatePreloadingSingleStep(kPreloadWaitingForAll, 16);
        // The pause gives the loading thread time. When it has nothing left to perform, what is
        // still pending waits on main-thread steps alone (a load's integration held back one
        // step), and the pause would only delay them.
        const bool pending = HasPendingOperations();
        if (pending && LoadingThreadHasWork())
        {
            m_Sleep(0.010);
            m_Sleep(0.001);
        }
        loadingProgress.Invoke(pending && HasPendingOperations());
    }
    SetThreadPriority(previous);
}

void PreloadManager::Shutdown()
{
    m_Thread.SignalQuit();
    m_WakeSemaphore.Signal();
    auto waiting = [this] {
        QueueLock lock(m_QueueLock);
        // A thread that has left its loop needs nothing more of this one before the join.
        return LoadingThreadBusy() || !m_IntegrationQueue.empty();
    };
    while (waiting())
    {
        UpdatePreloadingSingleStep(kPreloadShuttingDown, INT_MAX);
        if (!waiting())
            break;
        // Ends early once the thread leaves its loop or publishes an operation.
        PauseForLoadingThread(0.010);
    }
    m_Thread.WaitForExit(false);
    m_WakeSemaphore.Reset();

    QueueLock lock(m_QueueLock);
    // Never performed: whoever waits on them (a coroutine) is told through its clean-up.
    for (PreloadManagerOperation* operation : m_Queue)
    {
        operation->RunPendingCleanup();
        operation->Release();
    }
    m_Queue.clear();
}

void PreloadManager::StopLoadingThread()
{
    m_Thread.SignalQuit();
    m_WakeSemaphore.Signal();
    m_IntegrationSemaphore.Signal();
    m_Thread.WaitForExit(false);
    m_WakeSemaphore.Reset();
    m_IntegrationSemaphore.Reset();
}

PreloadManager* GetPreloadManagerIfCreated() { return s_PreloadManager; }

PreloadManager& GetPreloadManager()
{
    if (s_PreloadManager == nullptr)
        s_PreloadManager = VX_NEW(PreloadManager, kMemManager);
    return *s_PreloadManager;
}

void DestroyPreloadManager()
{
    if (s_PreloadManager == nullptr)
        return;
    s_PreloadManager->Shutdown();
    VX_DELETE(s_PreloadManager, kMemManager);
    s_PreloadManager = nullptr;
}

namespace
{
// Closes unused files on the loading thread, then collects on the main thread with the
// loading thread held so no load overlaps the collection.
class UnloadUnusedAssetsPreloadOperation : public UnloadUnusedAssetsOperation
{
public:
    UnloadUnusedAssetsPreloadOperation(bool option1, bool option2) : UnloadUnusedAssetsOperation(kMemDefault), m_Option1(option1), m_Option2(option2) {}
    void Perform() override
    {
        if (UnloadUnusedAssetsHooks* hooks = GetUnloadUnusedAssetsHooks())
            hooks->UnloadUnusedSerializedFiles();
    }
    void IntegrateMainThread() override
    {
        if (UnloadUnusedAssetsHooks* hooks = GetUnloadUnusedAssetsHooks())
            hooks->UnloadUnusedAssets(m_Option1, m_Option2);
        m_Progress = 1.0f;
    }

private:
    bool m_Option1;
    bool m_Option2;
};
} // namespace

TestHook<UnloadUnusedAssetsHooks> gUnloadUnusedAssetsHooksHook;

AsyncOperation* CreateUnloadUnusedAssetsOperation(bool option1, bool option2)
{
    UnloadUnusedAssetsPreloadOperation* operation = VX_NEW(UnloadUnusedAssetsPreloadOperation, kMemDefault, option1, option2);
    GetPreloadManager().AddOperation(operation);
    return operation;
}
