#include "Runtime/File/AsyncReadManager.h"
#include <atomic>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/Word.h"

namespace
{
std::atomic<AsyncReadManager*> gAsyncReadManager{nullptr};

void Complete(AsyncReadRequest& request, int32_t status)
{
    if (request.callback)
        request.callback(request, status);
    else
        request.status.store(status, std::memory_order_release);
}
} // namespace

// ---- open-file cache ----

AsyncReadFileCache::AsyncReadFileCache() : m_Counter(0) {}

int AsyncReadFileCache::FindSlot(const core::string& path) const
{
    for (int i = 0; i < kSlotCount; ++i)
        if (m_Slots[i].stamp != 0 && m_Slots[i].path.size() == path.size() && m_Slots[i].path.compare(path) == 0)
            return i;
    return -1;
}

File* AsyncReadFileCache::Get(const core::string& path)
{
    const uint32_t stamp = ++m_Counter;
    if (int found = FindSlot(path); found >= 0)
    {
        m_Slots[found].stamp = stamp;
        return &m_Slots[found].file;
    }
    Slot* oldest = &m_Slots[0];
    for (Slot& slot : m_Slots)
        if (slot.stamp < oldest->stamp)
            oldest = &slot;
    if (oldest->file.IsOpen())
        oldest->file.Close();
    if (oldest->file.Open(path, 0))
    {
        oldest->path = path;
        oldest->stamp = m_Counter;
        return &oldest->file;
    }
    ErrorString(Format("Could not open file %s for read", path.c_str()).c_str());
    oldest->stamp = 0;
    oldest->path.clear();
    return nullptr;
}

void AsyncReadFileCache::Close(const core::string& path)
{
    if (int found = FindSlot(path); found >= 0)
    {
        m_Slots[found].file.Close();
        m_Slots[found].stamp = 0;
        m_Slots[found].path.clear();
    }
}

void AsyncReadFileCache::CloseAll()
{
    for (Slot& slot : m_Slots)
    {
        if (slot.file.IsOpen())
            slot.file.Close();
        slot.stamp = 0;
        slot.path.clear();
    }
}

// ---- manager ----

void AsyncReadManager::Create()
{
    if (gAsyncReadManager.load())
        return;
    AsyncReadManager* manager = VX_NEW(AsyncReadManager, kMemFile);
    manager->Start();
    gAsyncReadManager.store(manager, std::memory_order_release);
}

void AsyncReadManager::Destroy()
{
    AsyncReadManager* manager = gAsyncReadManager.exchange(nullptr);
    VX_DELETE(manager, kMemFile);
}

AsyncReadManager* GetAsyncReadManager() { return gAsyncReadManager.load(std::memory_order_acquire); }

AsyncReadManager::AsyncReadManager() : m_Pending(kMemFile), m_Urgent(kMemFile), m_Normal(kMemFile), m_Moved(kMemFile)
{
    m_Pending.reserve(16);
    m_Urgent.reserve(16);
    m_Normal.reserve(16);
    m_Moved.reserve(16);
}

AsyncReadManager::~AsyncReadManager()
{
    Stop();
    {
        Mutex::AutoLock lock(m_ThreadCacheMutex);
        m_ThreadCache.CloseAll();
    }
    Mutex::AutoLock lock(m_SyncCacheMutex);
    m_SyncCache.CloseAll();
}

bool AsyncReadManager::Start()
{
    if (m_Thread.IsRunning())
        return true;
    m_Thread.m_Name.assign("AsyncReadManager");
    return m_Thread.Run(ThreadEntry, this);
}

void AsyncReadManager::Stop()
{
    if (!m_Thread.IsRunning())
        return;
    // Quit first, then wake: the woken thread must see the request.
    m_Thread.SignalQuit();
    m_Semaphore.Signal();
    m_Thread.WaitForExit(false);
}

void* AsyncReadManager::ThreadEntry(void* self)
{
    AsyncReadManager& manager = *static_cast<AsyncReadManager*>(self);
    while (!manager.m_Thread.IsQuitSignaled())
    {
        manager.m_Semaphore.Wait();
        while (manager.ServeQueued())
        {
        }
    }
    return nullptr;
}

void AsyncReadManager::Request(AsyncReadRequest& request)
{
    request.status.store(kAsyncReadQueued, std::memory_order_release);
    {
        Mutex::AutoLock lock(m_QueueMutex);
        m_Pending.push_back(&request);
    }
    m_Semaphore.Signal();
}

bool AsyncReadManager::ServeQueued()
{
    {
        Mutex::AutoLock lock(m_QueueMutex);
        m_Moved.swap(m_Pending);
    }
    for (AsyncReadRequest* request : m_Moved)
        (request->urgent ? m_Urgent : m_Normal).push_back(request);
    m_Moved.clear();

    dynamic_array<AsyncReadRequest*>& list = m_Urgent.empty() ? m_Normal : m_Urgent;
    if (list.empty())
        return false;
    AsyncReadRequest* request = list[0];
    // Removed before completing: the callback may free or requeue the request.
    list.erase(list.begin());
    ServeOne(*request);
    return true;
}

void AsyncReadManager::ServeOne(AsyncReadRequest& request)
{
    int32_t status = kAsyncReadFailed;
    if (request.cancelled.load(std::memory_order_acquire) == 0)
    {
        Mutex::AutoLock lock(m_ThreadCacheMutex);
        if (File* file = m_ThreadCache.Get(request.path))
        {
            bool complete = true;
            if (request.rangeCount == 0)
                complete = file->Read(request.offset, request.buffer, request.size) == request.size;
            else
                for (uint32_t i = 0; i < request.rangeCount && complete; ++i)
                {
                    const AsyncReadRange& range = request.ranges[i];
                    complete = file->Read(range.offset, range.buffer, range.size) == range.size;
                }
            status = complete ? kAsyncReadDone : kAsyncReadFailed;
        }
    }
    Complete(request, status);
}

void AsyncReadManager::SyncRead(AsyncReadRequest& request)
{
    Mutex::AutoLock lock(m_SyncCacheMutex);
    int32_t status = kAsyncReadFailed;
    if (File* file = m_SyncCache.Get(request.path))
        status = file->Read(request.offset, request.buffer, request.size) == request.size ? kAsyncReadDone : kAsyncReadFailed;
    Complete(request, status);
}

void AsyncReadManager::CloseCachedFile(const core::string& path)
{
    {
        Mutex::AutoLock lock(m_ThreadCacheMutex);
        m_ThreadCache.Close(path);
    }
    Mutex::AutoLock lock(m_SyncCacheMutex);
    m_SyncCache.Close(path);
}
