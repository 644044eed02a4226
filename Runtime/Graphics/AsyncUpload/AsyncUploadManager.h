#pragma once
// AsyncUploadManager: moves streamed resource bytes from the player data files into graphics
// resources without stalling the main thread. A caller queues a command naming a file range;
// the read thread reads it into a shared ring, the caller's read-done function post-processes
// it (possibly on a job), and its upload function runs where device work runs, a few
// milliseconds per frame. The caller keeps a handle it can test or wait on.
#include <atomic>
#include <cstdint>
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/TextureClasses/AsyncUploadHandle.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Memory/AsyncUploadRingBuffer.h"
#include "Runtime/Threads/AtomicSemaphore.h"
#include "Runtime/Threads/LockFreeQueue.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/CallbackArray.h"

class GfxDevice;
class Object;

// What both caller functions receive, built fresh from the command for each call.
struct AsyncUploadData
{
    void* userData = nullptr;
    uint8_t* data = nullptr;
    uint32_t size = 0;
    uint8_t* extraData = nullptr;
    uint32_t extraSize = 0;
};

struct AsyncUploadCallbacks
{
    // On the read thread; the returned fence holds the upload back until it is done.
    JobFence (*readDone)(bool success, const AsyncUploadData& data) = nullptr;
    // On the device thread.
    void (*upload)(GfxDevice& device, const AsyncUploadData& data) = nullptr;
    void* userData = nullptr;
};

class AsyncUploadManager;

// One queued upload; pooled, never freed while the manager lives.
struct AsyncUploadCommand
{
    AtomicNode poolLink;
    // Moves on by one each time the command completes; a handle is done once it differs.
    std::atomic<uint32_t> generation{1};
    const char* path = nullptr;
    uint32_t offset = 0;
    uint32_t size = 0;
    uint8_t* data = nullptr;
    uint8_t* extraData = nullptr;
    uint32_t extraSize = 0;
    uint32_t total = 0;
    // size + extra did not fit 32 bits: the command fails as a failed read.
    bool oversized = false;
    AsyncUploadCallbacks callbacks;
    AsyncUploadManager* owner = nullptr;
};

class AsyncUploadManager
{
public:
    enum
    {
        kReadSlotCount = 32,
        kInitialPoolSize = 32,
    };
    typedef double ClockFunction();

    // Reads go to `reader` (the process's read manager when null); time slices are measured
    // with `clock` (high-resolution seconds when null).
    explicit AsyncUploadManager(AsyncReadManager* reader = nullptr, ClockFunction* clock = nullptr);
    ~AsyncUploadManager();
    AsyncUploadManager(const AsyncUploadManager&) = delete;
    AsyncUploadManager& operator=(const AsyncUploadManager&) = delete;

    // Any thread. `path` must stay alive until the read is scheduled.
    AsyncUploadHandle QueueUpload(const char* path, uint32_t offset, uint32_t size, uint32_t extraSize, const AsyncUploadCallbacks& callbacks);
    static bool IsUploadDone(const AsyncUploadCommand* command, uint32_t generation);
    bool IsUploadDone(const AsyncUploadHandle& handle) const { return handle.IsNull() || IsUploadDone(handle.command, handle.generation); }

    void ProcessUploads(GfxDevice& device, int32_t timeSliceMs, const AsyncUploadSettings& settings);
    void WaitForUpload(GfxDevice& device, AsyncUploadCommand* command, uint32_t generation, const AsyncUploadSettings& settings);
    // Wakes a device thread waiting for an upload so that it runs the wait callbacks.
    void SignalWaiters() { m_Semaphore.Signal(); }
    CallbackArrayBase<>& GetWaitCallbacks() { return m_WaitCallbacks; }

    // State for tests and diagnostics.
    bool HasCurrentCommand() const { return m_Current != nullptr; }
    const AsyncUploadCommand* GetCurrentCommand() const;
    bool HasRing() const { return m_Ring != nullptr; }
    uint32_t GetRingCapacity() const { return m_Ring != nullptr ? m_Ring->GetCapacity() : 0; }
    int32_t GetBusyReadSlots();
    int32_t GetBufferSizeMB() const { return m_BufferSizeMB; }

private:
    static void OnReadComplete(AsyncReadRequest& request, int32_t status);
    static void AppendReadyJob(void* node);
    void ScheduleReads();
    void DoScheduleReads();
    bool TryScheduleRead(AtomicNode* node);
    void CompleteCommand(AsyncUploadCommand& command);
    void FailCommand(AsyncUploadCommand& command);
    AsyncUploadCommand* TakeCommand();
    AtomicNode* TakeNode();
    void ReturnNode(AtomicNode* node) { m_NodePool.Push(node); }
    static AsyncUploadData DataOf(const AsyncUploadCommand& command);

    AsyncReadManager* m_Reader;
    ClockFunction* m_Clock;
    LockFreeQueue* m_Pending;
    LockFreeQueue* m_Ready;
    AtomicNode* m_Current = nullptr;
    Mutex m_SlotMutex;
    AsyncReadRequest m_Slots[kReadSlotCount];
    bool m_SlotBusy[kReadSlotCount] = {};
    AsyncUploadRingBuffer* m_Ring = nullptr;
    AtomicSemaphore m_Semaphore{1, 0};
    CallbackArrayBase<> m_WaitCallbacks;
    LockFreeStack m_CommandPool;
    LockFreeStack m_NodePool;
    // Every command ever made, freed with the manager.
    dynamic_array<AsyncUploadCommand*> m_AllCommands;
    Mutex m_RecordsMutex;
    std::atomic<int32_t> m_SchedulingCounter{0};
    int32_t m_BufferSizeMB = -1;
    bool m_PersistentBuffer = true;
};

// The single manager, made by the runtime start-up list.
AsyncUploadManager& GetAsyncUploadManager();
// Null outside the runtime start-up (tests that make their own).
AsyncUploadManager* GetAsyncUploadManagerPtr();
// The handle stored by a texture (or none) for the preload manager's integration test.
AsyncUploadHandle GetAsyncUploadHandle(const Object& object);
// The current quality level's upload settings (defaults without quality settings).
AsyncUploadSettings GetCurrentAsyncUploadSettings();
int32_t GetCurrentAsyncUploadTimeSlice();
// The player-loop system: the device processes uploads with the quality level's slice.
void AsyncUploadTimeSlicedUpdate();
