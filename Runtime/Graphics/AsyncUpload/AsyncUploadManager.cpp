#include "Runtime/Graphics/AsyncUpload/AsyncUploadManager.h"
#include <chrono>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Quality/QualitySettings.h"
#include "Runtime/Graphics/TextureClasses/Texture.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
constexpr uint64_t kLargestBlock = 0xFFFFFFF0ull;

double SteadySeconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }
} // namespace

// ---- records and pools ----

AsyncUploadManager::AsyncUploadManager(AsyncReadManager* reader, ClockFunction* clock)
    : m_Reader(reader), m_Clock(clock != nullptr ? clock : &SteadySeconds), m_AllCommands(kMemGfxDevice)
{
    m_Pending = CreateLockFreeQueue(kMemGfxDevice);
    m_Ready = CreateLockFreeQueue(kMemGfxDevice);
    for (int32_t i = 0; i < kInitialPoolSize; ++i)
    {
        m_CommandPool.Push(&TakeCommand()->poolLink);
        ReturnNode(TakeNode());
    }
}

AsyncUploadManager::~AsyncUploadManager()
{
    // Nodes trade places with the queues' dummies, so every node is freed the queues' way.
    for (LockFreeQueue* queue : {m_Pending, m_Ready})
        while (AtomicNode* node = queue->Dequeue())
            ReturnNode(node);
    if (m_Current != nullptr)
        ReturnNode(m_Current);
    DestroyLockFreeQueue(m_Pending, kMemGfxDevice);
    DestroyLockFreeQueue(m_Ready, kMemGfxDevice);
    while (AtomicNode* node = m_NodePool.Pop())
        VX_FREE(kMemGfxDevice, node);
    for (AsyncUploadCommand* c : m_AllCommands)
        VX_DELETE(c, kMemGfxDevice);
    VX_DELETE(m_Ring, kMemGfxDevice);
}

AsyncUploadCommand* AsyncUploadManager::TakeCommand()
{
    if (AtomicNode* pooled = m_CommandPool.Pop())
        return reinterpret_cast<AsyncUploadCommand*>(pooled);
    AsyncUploadCommand* command = VX_NEW(AsyncUploadCommand, kMemGfxDevice);
    command->owner = this;
    Mutex::AutoLock lock(m_RecordsMutex);
    m_AllCommands.push_back(command);
    return command;
}

AtomicNode* AsyncUploadManager::TakeNode()
{
    if (AtomicNode* pooled = m_NodePool.Pop())
        return pooled;
    return static_cast<AtomicNode*>(VX_MALLOC_ALIGNED(kMemGfxDevice, sizeof(AtomicNode), 8));
}

AsyncUploadData AsyncUploadManager::DataOf(const AsyncUploadCommand& c)
{
    AsyncUploadData d;
    d.userData = c.callbacks.userData;
    d.data = c.data;
    d.size = c.size;
    d.extraData = c.extraData;
    d.extraSize = c.extraSize;
    return d;
}

const AsyncUploadCommand* AsyncUploadManager::GetCurrentCommand() const
{
    return m_Current != nullptr ? static_cast<const AsyncUploadCommand*>(m_Current->m_Data[0]) : nullptr;
}

int32_t AsyncUploadManager::GetBusyReadSlots()
{
    Mutex::AutoLock lock(m_SlotMutex);
    int32_t busy = 0;
    for (bool b : m_SlotBusy)
        busy += b ? 1 : 0;
    return busy;
}

// ---- queueing and reads ----

AsyncUploadHandle AsyncUploadManager::QueueUpload(const char* path, uint32_t offset, uint32_t size, uint32_t extraSize, const AsyncUploadCallbacks& callbacks)
{
    AsyncUploadCommand* command = TakeCommand();
    command->path = path;
    command->offset = offset;
    command->size = size;
    command->extraSize = extraSize;
    // A side-file size near 4 GiB plus its scratch space would wrap to a small block.
    const uint64_t total = uint64_t(size) + uint64_t(extraSize);
    command->oversized = total + AsyncUploadRingBuffer::kHeaderSize > kLargestBlock;
    command->total = command->oversized ? 0 : uint32_t(total);
    command->callbacks = callbacks;
    command->data = nullptr;
    command->extraData = nullptr;
    if (command->generation.load(std::memory_order_relaxed) == 0)
        command->generation.store(1, std::memory_order_relaxed);
    const AsyncUploadHandle handle{command, command->generation.load(std::memory_order_acquire)};
    AtomicNode* node = TakeNode();
    node->m_Data[0] = command;
    m_Pending->Enqueue(node);
    ScheduleReads();
    return handle;
}

bool AsyncUploadManager::IsUploadDone(const AsyncUploadCommand* command, uint32_t generation)
{
    return command->generation.load(std::memory_order_acquire) != generation;
}

void AsyncUploadManager::ScheduleReads()
{
    if (m_SchedulingCounter.fetch_add(1, std::memory_order_acq_rel) + 1 != 1)
        return; // the running thread goes round again for this call
    do
        DoScheduleReads();
    while (m_SchedulingCounter.fetch_sub(1, std::memory_order_acq_rel) - 1 > 0);
}

void AsyncUploadManager::DoScheduleReads()
{
    if (m_BufferSizeMB != -1)
    {
        for (;;)
        {
            if (m_Current != nullptr)
            {
                if (!TryScheduleRead(m_Current))
                    break;
                m_Current = nullptr;
            }
            m_Current = m_Pending->Dequeue();
            if (m_Current == nullptr)
                break;
        }
    }
    if (m_Ring != nullptr && m_Ring->IsEmpty())
    {
        const bool keep = m_PersistentBuffer && uint64_t(m_Ring->GetCapacity()) == (uint64_t(uint32_t(m_BufferSizeMB)) << 20);
        if (!keep)
        {
            VX_DELETE(m_Ring, kMemGfxDevice);
            m_Ring = nullptr;
        }
    }
}

bool AsyncUploadManager::TryScheduleRead(AtomicNode* node)
{
    AsyncUploadCommand& command = *static_cast<AsyncUploadCommand*>(node->m_Data[0]);
    // A range past the file's end fails as a short read would, before a block is sized from it.
    if (command.oversized || uint64_t(command.offset) + command.size > GetFileLength(core::string(command.path != nullptr ? command.path : "")))
    {
        FailCommand(command);
        ReturnNode(node);
        return true;
    }
    int32_t slot = -1;
    {
        Mutex::AutoLock lock(m_SlotMutex);
        for (int32_t i = 0; i < kReadSlotCount && slot < 0; ++i)
            if (!m_SlotBusy[i])
                slot = i;
    }
    if (slot < 0)
        return false;

    const uint64_t need = uint64_t(command.total) + AsyncUploadRingBuffer::kHeaderSize;
    const bool useRing = m_Ring != nullptr && (!m_Ring->IsEmpty() || m_Ring->GetCapacity() >= need);
    if (!useRing)
    {
        VX_DELETE(m_Ring, kMemGfxDevice);
        const int64_t configured = int64_t(m_BufferSizeMB) * 1048576;
        const uint64_t capacity = int64_t(need) > configured ? need : uint64_t(configured);
        m_Ring = VX_NEW(AsyncUploadRingBuffer, kMemGfxDevice, uint32_t(capacity > kLargestBlock ? kLargestBlock : capacity), kMemGfxDevice);
    }
    void* block = m_Ring->Allocate(command.total);
    if (block == nullptr)
        return false;
    command.data = static_cast<uint8_t*>(block);
    command.extraData = command.extraSize != 0 ? command.data + command.size : nullptr;

    {
        Mutex::AutoLock lock(m_SlotMutex);
        AsyncReadRequest& request = m_Slots[slot];
        m_SlotBusy[slot] = true;
        request.path.assign(command.path != nullptr ? command.path : "");
        request.buffer = command.data;
        request.size = command.size;
        request.offset = command.offset;
        request.userData = &command;
        request.callback = &OnReadComplete;
        request.ranges = nullptr;
        request.rangeCount = 0;
        AsyncReadManager* reader = m_Reader != nullptr ? m_Reader : GetAsyncReadManager();
        if (reader != nullptr)
            reader->Request(request);
        else
        {
            m_SlotBusy[slot] = false;
            request.userData = nullptr;
            FailCommand(command);
        }
    }
    ReturnNode(node);
    return true;
}

void AsyncUploadManager::CompleteCommand(AsyncUploadCommand& command)
{
    if (command.data != nullptr && m_Ring != nullptr)
        m_Ring->Release(command.data);
    command.data = command.extraData = nullptr;
    uint32_t next = command.generation.load(std::memory_order_relaxed) + 1;
    command.generation.store(next == 0 ? 1 : next, std::memory_order_release);
    m_CommandPool.Push(&command.poolLink);
}

void AsyncUploadManager::FailCommand(AsyncUploadCommand& command)
{
    if (command.callbacks.readDone != nullptr)
        command.callbacks.readDone(false, DataOf(command));
    CompleteCommand(command);
    m_Semaphore.Signal();
}

void AsyncUploadManager::AppendReadyJob(void* userData)
{
    AtomicNode* node = static_cast<AtomicNode*>(userData);
    AsyncUploadManager* manager = static_cast<AsyncUploadManager*>(node->m_Data[2]);
    static_cast<LockFreeQueue*>(node->m_Data[1])->Enqueue(node);
    manager->m_Semaphore.Signal();
}

void AsyncUploadManager::OnReadComplete(AsyncReadRequest& request, int32_t status)
{
    AsyncUploadCommand& command = *static_cast<AsyncUploadCommand*>(request.userData);
    AsyncUploadManager& manager = *command.owner;
    if (status != kAsyncReadDone)
        manager.FailCommand(command);
    else
    {
        JobFence fence;
        if (command.callbacks.readDone != nullptr)
            fence = command.callbacks.readDone(true, DataOf(command));
        AtomicNode* node = manager.TakeNode();
        node->m_Data[0] = &command;
        node->m_Data[1] = manager.m_Ready;
        node->m_Data[2] = &manager;
        if (!fence.HasGroup() || IsJobFenceDone(fence))
            AppendReadyJob(node);
        else
        {
            JobFence appended;
            ScheduleJobDepends(appended, &AppendReadyJob, node, fence);
        }
    }
    Mutex::AutoLock lock(manager.m_SlotMutex);
    for (int32_t i = 0; i < kReadSlotCount; ++i)
        if (&manager.m_Slots[i] == &request)
        {
            request.size = request.offset = 0;
            request.buffer = nullptr;
            request.userData = nullptr;
            request.callback = nullptr;
            manager.m_SlotBusy[i] = false;
        }
}

// ---- uploads ----

void AsyncUploadManager::ProcessUploads(GfxDevice& device, int32_t timeSliceMs, const AsyncUploadSettings& settings)
{
    m_BufferSizeMB = settings.bufferSizeMB;
    m_PersistentBuffer = settings.persistentBuffer;
    const double limit = double(timeSliceMs) / 1000.0;
    const double start = m_Clock();
    while (m_Clock() - start < limit)
    {
        AtomicNode* node = m_Ready->Dequeue();
        if (node == nullptr)
            break;
        AsyncUploadCommand& command = *static_cast<AsyncUploadCommand*>(node->m_Data[0]);
        if (command.callbacks.upload != nullptr)
            command.callbacks.upload(device, DataOf(command));
        CompleteCommand(command);
        ReturnNode(node);
    }
    ScheduleReads();
}

void AsyncUploadManager::WaitForUpload(GfxDevice& device, AsyncUploadCommand* command, uint32_t generation, const AsyncUploadSettings& settings)
{
    while (!IsUploadDone(command, generation))
    {
        ProcessUploads(device, 2, settings);
        if (IsUploadDone(command, generation))
            return;
        if (m_Ready->IsEmpty())
        {
            if (IsRealGfxDeviceThread())
                m_WaitCallbacks.Invoke();
            m_Semaphore.Wait();
        }
    }
}

// ---- the process's manager ----

namespace
{
AsyncUploadManager* s_Manager = nullptr;
RuntimeInitCleanupNode s_ManagerNode;

AsyncUploadSettings SettingsOf(const QualitySetting& level) { return AsyncUploadSettings{level.asyncUploadBufferSize, level.asyncUploadPersistentBuffer}; }

class DeviceUploads final : public IAsyncUploadProcessing, public IAsyncUploads
{
public:
    void ProcessUploads(GfxDevice& device, int32_t slice, const AsyncUploadSettings& settings) override { s_Manager->ProcessUploads(device, slice, settings); }
    void WaitForUpload(GfxDevice& device, AsyncUploadCommand* command, uint32_t generation, const AsyncUploadSettings& settings) override
    {
        s_Manager->WaitForUpload(device, command, generation, settings);
    }
    void TimeSlicedUpdate() override { AsyncUploadTimeSlicedUpdate(); }
    bool IsUploadDone(const AsyncUploadHandle& handle) override { return s_Manager->IsUploadDone(handle); }
    void ProcessUploadsForWait(const AsyncUploadHandle& handle) override
    {
        if (IsGfxDeviceCreated())
            GetGfxDevice().WaitForAsyncUpload(handle.command, handle.generation, GetCurrentAsyncUploadSettings());
    }
} s_DeviceUploads;

void CreateAsyncUploadManager(void*)
{
    s_Manager = VX_NEW(AsyncUploadManager, kMemManager);
    gAsyncUploadProcessing.Install(&s_DeviceUploads);
}

void DestroyAsyncUploadManager(void*)
{
    gAsyncUploadProcessing.Uninstall(&s_DeviceUploads);
    VX_DELETE(s_Manager, kMemManager);
    s_Manager = nullptr;
}
} // namespace

IAsyncUploads* GetAsyncUploads() { return s_Manager != nullptr ? &s_DeviceUploads : nullptr; }

REGISTER_RUNTIME_INIT_CLEANUP(s_ManagerNode, &CreateAsyncUploadManager, &DestroyAsyncUploadManager, 0, nullptr);

AsyncUploadManager& GetAsyncUploadManager() { return *s_Manager; }
AsyncUploadManager* GetAsyncUploadManagerPtr() { return s_Manager; }

AsyncUploadHandle GetAsyncUploadHandle(const Object& object)
{
    if (object.Is<Texture>())
        return static_cast<const Texture&>(object).GetAsyncUploadHandle();
    return AsyncUploadHandle();
}

AsyncUploadSettings GetCurrentAsyncUploadSettings()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr && quality->GetLevelCount() > 0 ? SettingsOf(quality->GetCurrent()) : SettingsOf(QualitySetting());
}

int32_t GetCurrentAsyncUploadTimeSlice()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr && quality->GetLevelCount() > 0 ? quality->GetCurrent().asyncUploadTimeSlice : QualitySetting().asyncUploadTimeSlice;
}

void AsyncUploadTimeSlicedUpdate()
{
    if (IsGfxDeviceCreated())
        GetGfxDevice().ProcessAsyncUploads(GetCurrentAsyncUploadTimeSlice(), GetCurrentAsyncUploadSettings());
}
