#pragma once
// Reads byte ranges of files on the "AsyncReadManager" thread (or at once), keeping
// recently used files open; and StreamedResource, the record naming a file range
// of streamed audio or video data.
#include <atomic>
#include <cstdint>
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/FileUtilities.h"

enum AsyncReadStatus : int32_t
{
    kAsyncReadDone = 0,
    kAsyncReadQueued = 1,
    kAsyncReadFailed = 2,
};

struct AsyncReadRange
{
    void* buffer;
    uint64_t offset;
    uint64_t size;
};

struct AsyncReadRequest;
typedef void (*AsyncReadCallback)(AsyncReadRequest& request, int32_t status);

// Filled and owned by the caller; must stay valid until it completes.
struct AsyncReadRequest
{
    core::string path{kMemFile};
    void* buffer = nullptr;
    uint64_t size = 0;
    uint64_t offset = 0;
    // Written only when there is no callback.
    std::atomic<int32_t> status{kAsyncReadDone};
    std::atomic<int32_t> cancelled{0};
    const AsyncReadRange* ranges = nullptr;
    uint32_t rangeCount = 0;
    void* userData = nullptr;
    AsyncReadCallback callback = nullptr;
    int32_t urgent = 0;
};

// Ten open files, the least recently used one closed when an eleventh is needed.
class AsyncReadFileCache
{
public:
    static constexpr int kSlotCount = 10;

    AsyncReadFileCache();
    ~AsyncReadFileCache() { CloseAll(); }

    // The open file of the path, or null (logged) when it cannot be opened.
    File* Get(const core::string& path);
    void Close(const core::string& path);
    void CloseAll();
    // The slot holding the path, -1 when none (for tests and diagnostics).
    int FindSlot(const core::string& path) const;

private:
    struct Slot
    {
        File file;
        core::string path{kMemFile};
        uint32_t stamp = 0;
    };
    Slot m_Slots[kSlotCount];
    uint32_t m_Counter;
};

class AsyncReadManager
{
public:
    // One per process; started and stopped with the engine.
    static void Create();
    static void Destroy();

    AsyncReadManager();
    ~AsyncReadManager();
    AsyncReadManager(const AsyncReadManager&) = delete;
    AsyncReadManager& operator=(const AsyncReadManager&) = delete;

    // Starts the read thread; Create does it.
    bool Start();
    // Stops and joins the read thread.
    void Stop();

    // Queues the request (status 1) and returns at once.
    void Request(AsyncReadRequest& request);
    // Reads the single range now, on the calling thread.
    void SyncRead(AsyncReadRequest& request);
    void CloseCachedFile(const core::string& path);

    // Serves queued requests until none is left; true when one was served. The
    // read thread's loop; tests call it to serve without the thread.
    bool ServeQueued();

    AsyncReadFileCache& GetThreadCache() { return m_ThreadCache; }
    AsyncReadFileCache& GetSyncCache() { return m_SyncCache; }
    const Thread& GetThread() const { return m_Thread; }

private:
    static void* ThreadEntry(void* self);
    void ServeOne(AsyncReadRequest& request);

    Mutex m_QueueMutex;
    dynamic_array<AsyncReadRequest*> m_Pending;
    dynamic_array<AsyncReadRequest*> m_Urgent;
    dynamic_array<AsyncReadRequest*> m_Normal;
    dynamic_array<AsyncReadRequest*> m_Moved;
    Thread m_Thread;
    Semaphore m_Semaphore{kSemaphoreJobSpinCount};
    Mutex m_ThreadCacheMutex;
    AsyncReadFileCache m_ThreadCache;
    Mutex m_SyncCacheMutex;
    AsyncReadFileCache m_SyncCache;
};

// Null before Create.
AsyncReadManager* GetAsyncReadManager();

struct StreamedResource
{
    core::string m_Source{kMemString};
    uint64_t m_Offset = 0;
    uint64_t m_Size = 0;

    bool operator==(const StreamedResource& other) const
    {
        return m_Source.size() == other.m_Source.size() && m_Source.compare(other.m_Source) == 0 && m_Offset == other.m_Offset && m_Size == other.m_Size;
    }
    bool operator!=(const StreamedResource& other) const { return !(*this == other); }

    static const char* GetTypeString() { return "StreamedResource"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
