#include "Runtime/Misc/BatchDelete.h"
#include <algorithm>
#include <atomic>
#include <new>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Jobs/ThreadedStreamBuffer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/Thread.h"

namespace
{
struct BatchDeleteThread
{
    Thread thread;
    ThreadedStreamBuffer stream{kMemGarbageCollector};
};

BatchDeleteThread* s_Thread = nullptr;
std::atomic<uint64_t> s_CommittedCommands{0};

void* BatchDeleteThreadMain(void* userData)
{
    ThreadedStreamBuffer& stream = static_cast<BatchDeleteThread*>(userData)->stream;
    for (;;)
    {
        int32_t count = stream.ReadValueType<int32_t>();
        if (count == 0)
        {
            stream.ReadReleaseData();
            break;
        }
        Object* const* objects = static_cast<Object* const*>(stream.GetReadDataPointer(uint32_t(count) * sizeof(Object*), 8));
        for (int32_t i = 0; i < count; ++i)
            if (objects[i] != nullptr)
                DestructAndFreeObject(objects[i]);
        stream.ReadReleaseData();
    }
    return nullptr;
}

uint32_t StreamSizeForDevice()
{
    return GetPhysicalMemoryMBForAllocators() < 2048 ? 262144u : 1048576u;
}
}

void StartBatchDeleteThread()
{
    if (s_Thread != nullptr)
        return;
    void* memory = MemAllocAligned(sizeof(BatchDeleteThread), 64, kMemGarbageCollector, kAllocateOptionsNone, __FILE__, __LINE__);
    s_Thread = new (memory) BatchDeleteThread();
    s_Thread->stream.Create(ThreadedStreamBuffer::kModeThreaded, StreamSizeForDevice());
    s_Thread->thread.m_Name = "BatchDeleteObjects";
    s_Thread->thread.SetPriority(ThreadPriority::BelowNormal);
    if (!s_Thread->thread.Run(&BatchDeleteThreadMain, s_Thread))
    {
        ErrorString("Failed to start the batch delete thread; objects are deleted on the main thread.");
        s_Thread->~BatchDeleteThread();
        MemFree(s_Thread, kMemGarbageCollector);
        s_Thread = nullptr;
    }
}

void StopBatchDeleteThread()
{
    if (s_Thread == nullptr)
        return;
    s_Thread->stream.WriteValueType<int32_t>(0);
    s_Thread->stream.WriteSubmitData();
    s_Thread->thread.WaitForExit(false);
    s_Thread->~BatchDeleteThread();
    MemFree(s_Thread, kMemGarbageCollector);
    s_Thread = nullptr;
}

bool IsBatchDeleteThreadRunning() { return s_Thread != nullptr; }

BatchDeleteCommand BatchDelete::CreateCommand(size_t count)
{
    BatchDeleteCommand command;
    command.capacity = uint32_t(std::min<size_t>(count, kMaxBatchDeleteCommandObjects));
    if (command.capacity == 0)
        return command;
    if (s_Thread != nullptr)
    {
        ThreadedStreamBuffer& stream = s_Thread->stream;
        stream.WriteValueType<int32_t>(int32_t(command.capacity));
        command.objects = static_cast<Object**>(stream.GetWriteDataPointer(command.capacity * sizeof(Object*), 8));
    }
    else
        command.objects = static_cast<Object**>(VX_MALLOC(kMemGarbageCollector, command.capacity * sizeof(Object*)));
    return command;
}

void BatchDelete::Commit(BatchDeleteCommand& command)
{
    if (command.capacity == 0)
        return;
    {
        ObjectRegistryLock lock;
        for (uint32_t i = 0; i < command.used; ++i)
            if (command.objects[i] != nullptr)
                UnregisterObject(command.objects[i]);
        for (uint32_t i = command.used; i < command.capacity; ++i)
            command.objects[i] = nullptr;
    }
    s_CommittedCommands.fetch_add(1, std::memory_order_relaxed);
    if (s_Thread != nullptr)
        s_Thread->stream.WriteSubmitData();
    else
    {
        // No thread (tools, tests that don't start the engine): free here.
        for (uint32_t i = 0; i < command.used; ++i)
            DestructAndFreeObject(command.objects[i]);
        VX_FREE(kMemGarbageCollector, command.objects);
    }
    command = BatchDeleteCommand();
}

void DeleteObjectsBatched(const int32_t* instanceIDs, size_t count)
{
    size_t next = 0;
    while (next < count)
    {
        BatchDeleteCommand command = BatchDelete::CreateCommand(count - next);
        for (; command.used < command.capacity; ++command.used, ++next)
            command.objects[command.used] = Object::IDToPointer(instanceIDs[next]);
        BatchDelete::Commit(command);
    }
}

uint64_t GetCommittedBatchDeleteCommandCount() { return s_CommittedCommands.load(std::memory_order_relaxed); }

void AddToBatchDelete(Object* object, BatchDeleteCommand& command)
{
    if (object->IsPersistent())
        if (IPersistentManager* manager = GetIPersistentManager())
            manager->MakeObjectUnpersistent(object->GetInstanceID(), 1);
    if (command.used == command.capacity)
    {
        BatchDelete::Commit(command);
        command = BatchDelete::CreateCommand(kMaxBatchDeleteCommandObjects);
    }
    command.objects[command.used++] = object;
}
