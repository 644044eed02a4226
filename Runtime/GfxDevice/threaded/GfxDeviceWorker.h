#pragma once
// GfxDeviceWorker: the render thread's end of the client's command stream. It reads one
// command after another and replays it on the real device, signals the main thread through
// four semaphores, counts CPU fences and serves queued GPU-program requests.
#include <atomic>
#include <cstdint>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"

class GfxDevice;
class LockFreeQueue;
class Thread;
class ThreadedStreamBuffer;

// The fence after `last`: one more, skipping 0, which is never a fence.
constexpr uint32_t NextCPUFence(uint32_t last) { return last == 0xFFFFFFFFu ? 1u : last + 1u; }
// Whether `fence` is at or before `passed`, across the wrap of the counter.
constexpr bool CPUFenceReached(uint32_t fence, uint32_t passed) { return int32_t(fence - passed) <= 0; }

class GfxDeviceWorker
{
public:
    enum SignalIndex : int32_t
    {
        kPresentDone = 0,
        kUnused = 1,
        kFencePassed = 2,
        kCommandDone = 3,
    };
    static constexpr const char* kThreadName = "VexalGfxDeviceWorker";
    static constexpr uint64_t kTempAllocatorSize = 0x40000;

    // The main stream is null for a client without a render thread.
    explicit GfxDeviceWorker(ThreadedStreamBuffer* mainStream);
    virtual ~GfxDeviceWorker();
    GfxDeviceWorker(const GfxDeviceWorker&) = delete;
    GfxDeviceWorker& operator=(const GfxDeviceWorker&) = delete;

    // Executes commands from the stream until one says stop.
    virtual void RunCommandStream(ThreadedStreamBuffer& stream);
    // Logs an id without a handler; the stream is not read further.
    virtual void ReportUnhandledCommand(uint32_t id, ThreadedStreamBuffer& stream);
    virtual int32_t GetThreadAffinity() const { return -1; }
    virtual int32_t GetThreadPriority() const { return 5; }

    void SetRealDevice(GfxDevice* device) { m_RealDevice = device; }
    GfxDevice* GetRealDevice() const { return m_RealDevice; }
    // The calling thread hands the real device to a new render thread; on return the render
    // thread is the device thread.
    void StartThread();
    bool HasThread() const { return m_Thread != nullptr; }
    // Waits for the render thread to end (after Quit) and makes the caller the device thread.
    void JoinThread();

    void WaitForSignal(int32_t index) { m_Semaphores[index].Wait(); }
    void WaitForCommandDone() { m_Semaphores[kCommandDone].Wait(); }
    void WaitOnCPUFence(uint32_t fence);
    bool HasCPUFencePassed(uint32_t fence) const;
    uint32_t GetFenceCounter() const { return m_FenceCounter.load(std::memory_order_acquire); }
    void GetLastFrameStats(GfxFrameStats& out);
    LockFreeQueue& GetProgramRequests() { return *m_ProgramRequests; }
    uint32_t GetLastCommand() const { return m_LastCommand; }
    // Render-thread time spent waiting for commands, in nanoseconds.
    static uint64_t GetIdleNanoseconds();

    // One command: 0 continues with the next, 1 stops reading this stream.
    int32_t RunCommand(ThreadedStreamBuffer& stream);
    // Runs recorded commands up to their ReturnFromList on the calling thread.
    void ReplayDisplayList(const uint8_t* bytes, uint32_t size);

    // What the generated handlers reach; not for other callers.
    struct Access;

private:
    friend struct Access;
    static void* ThreadBody(void* worker);
    // RunCommand with the stream and device already bound, once for a whole stream.
    int32_t RunCommandWith(const Access& access);
    const void* ReadDataBlock(ThreadedStreamBuffer& stream, uint32_t size, bool byPointer);
    void ReleaseDataBlock(ThreadedStreamBuffer& stream);

    std::vector<uint8_t> m_Scratch;
    Semaphore m_Semaphores[4];
    Semaphore m_TookDevice;
    Mutex m_StatsMutex;
    GfxFrameStats m_StatsSnapshot{};
    uint32_t m_LastCommand = 0;
    GfxDevice* m_RealDevice = nullptr;
    Thread* m_Thread = nullptr;
    ThreadedStreamBuffer* m_MainStream;
    ThreadedStreamBuffer* m_CurrentStream = nullptr;
    std::atomic<uint32_t> m_FenceCounter{0};
    LockFreeQueue* m_ProgramRequests = nullptr;
};
