// Streamed meshes: the vertex data of a mesh whose stored form names a side file goes from
// that file straight into device buffers. The loading thread starts the read, the upload
// manager's thread hands the bytes to a job that converts them when the device needs other
// formats and makes the buffers, the device thread fills them, and the main thread adopts
// them when the mesh is initialised after loading.
#include <atomic>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/AsyncUpload/AsyncUploadManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/AtomicSemaphore.h"
#include "Runtime/Threads/LockFreeStack.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

struct alignas(16) MeshStreamedLoad
{
    enum State : int32_t
    {
        kPending = 0,
        kDone = 1,
        kFailed = 2,
    };

    AtomicNode* link = nullptr; // the pool's link comes first
    uint32_t offset = 0, size = 0;
    core::string path{kMemString};
    VertexData fileLayout{kMemVertexData};
    VertexData deviceLayout{kMemVertexData};
    const uint8_t* indexData = nullptr;
    uint32_t indexSize = 2, indexCount = 0;
    uint8_t usageBits = 0;
    CollisionMeshData* collision = nullptr;
    Mesh* mesh = nullptr;
    core::string name{kMemString};
    bool releaseCpuIndices = false;
    GfxBuffer* vertexBuffers[kMaxVertexStreams] = {};
    GfxBuffer* indexBuffer = nullptr;
    bool needsConversion = false;
    const uint8_t* readData = nullptr;
    uint8_t* uploadData = nullptr;
    std::atomic<int32_t> state{kPending};
    AsyncUploadHandle request;
    std::atomic<int32_t> refCount{0};
    dynamic_array<uint8_t> indexBytes{kMemVertexData};
};

namespace
{
enum
{
    kPooledLoads = 32
};
RuntimeInitCleanupNode s_LoadPoolNode;
LockFreeStack* s_LoadPool = nullptr;
AtomicSemaphore s_LoadFinished(1, 0);

MeshStreamedLoad* NewLoad()
{
    void* memory = VX_MALLOC_ALIGNED(kMemGfxDevice, sizeof(MeshStreamedLoad), 16);
    return new (memory) MeshStreamedLoad();
}

void FreeLoad(MeshStreamedLoad* load)
{
    load->~MeshStreamedLoad();
    VX_FREE(kMemGfxDevice, load);
}

void CreateLoadPool(void*)
{
    s_LoadPool = VX_NEW(LockFreeStack, kMemGfxDevice);
    for (int i = 0; i < kPooledLoads; ++i)
        s_LoadPool->Push(reinterpret_cast<AtomicNode*>(NewLoad()));
}

void DestroyLoadPool(void*)
{
    while (AtomicNode* node = s_LoadPool->Pop())
        FreeLoad(reinterpret_cast<MeshStreamedLoad*>(node));
    VX_DELETE(s_LoadPool, kMemGfxDevice);
    s_LoadPool = nullptr;
}

MeshStreamedLoad* TakeLoad()
{
    AtomicNode* node = s_LoadPool != nullptr ? s_LoadPool->Pop() : nullptr;
    MeshStreamedLoad* load = node != nullptr ? reinterpret_cast<MeshStreamedLoad*>(node) : NewLoad();
    load->refCount.store(1);
    return load;
}

void DropLoad(MeshStreamedLoad* load)
{
    if (load->refCount.fetch_sub(1) != 1)
        return;
    // Back to a clean record for the next mesh.
    load->fileLayout.Reset();
    load->deviceLayout.Reset();
    load->indexBytes.clear_dealloc();
    load->path.clear();
    load->name.clear();
    for (GfxBuffer*& b : load->vertexBuffers)
        b = nullptr;
    load->indexBuffer = nullptr;
    load->indexData = nullptr;
    load->readData = nullptr;
    load->uploadData = nullptr;
    load->collision = nullptr;
    load->mesh = nullptr;
    load->request = AsyncUploadHandle();
    load->state.store(MeshStreamedLoad::kPending);
    if (s_LoadPool != nullptr)
        s_LoadPool->Push(reinterpret_cast<AtomicNode*>(load));
    else
        FreeLoad(load);
}

void Finish(MeshStreamedLoad& load, int32_t state)
{
    load.state.store(state, std::memory_order_release);
    s_LoadFinished.Signal();
}

GfxBufferDesc Describe(uint32_t size, uint32_t target, uint32_t stride, uint8_t usageBits)
{
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = target;
    desc.stride = stride;
    desc.usage = (usageBits & Mesh::kBufferUsageA) ? 1 : 0;
    desc.flags = (usageBits & Mesh::kBufferUsageB) ? 1 : 0;
    return desc;
}

void LoadJob(void* userData)
{
    MeshStreamedLoad& load = *static_cast<MeshStreamedLoad*>(userData);
    const VertexData& file = load.fileLayout;
    const VertexData& target = load.deviceLayout;
    if (load.needsConversion)
        ConvertVertexData(file.GetVertexCount(), file.GetChannelMask() & target.GetChannelMask(), file.GetStreams(), file.GetChannels(), load.readData,
                          target.GetStreams(), target.GetChannels(), load.uploadData);
    if (load.collision != nullptr)
        if (ICollisionMeshCooking* cooking = gCollisionMeshCooking.Get())
        {
            // The cooking reads the mesh's vertices: the uploaded bytes stand in for them.
            VertexData& own = load.mesh->GetVertexDataForWriting();
            own.AttachExternalBlock(load.uploadData);
            cooking->CookIfNeeded(*load.collision, *load.mesh);
            own.AttachExternalBlock(nullptr);
        }
}

JobFence OnReadDone(bool success, const AsyncUploadData& data)
{
    MeshStreamedLoad& load = *static_cast<MeshStreamedLoad*>(data.userData);
    if (!success)
    {
        // No upload follows a failed read: its reference goes here.
        Finish(load, MeshStreamedLoad::kFailed);
        DropLoad(&load);
        return JobFence();
    }
    // A side file shorter than its layout would be converted and uploaded from past its end.
    if (data.data == nullptr || data.size < load.fileLayout.GetDataSize() || (load.needsConversion && data.extraSize < load.deviceLayout.GetDataSize()))
    {
        load.readData = nullptr;
        return JobFence();
    }
    load.readData = data.data;
    load.uploadData = load.needsConversion ? data.extraData : data.data;
    JobFence fence;
    if (GetJobQueue() == nullptr)
        LoadJob(&load); // no job system (a tool, a test): the read thread does the work
    else
        ScheduleJob(fence, &LoadJob, &load);
    return fence;
}

// On the device's thread: the buffers are made and filled there.
void OnUpload(GfxDevice& device, const AsyncUploadData& data)
{
    MeshStreamedLoad& load = *static_cast<MeshStreamedLoad*>(data.userData);
    if (load.readData == nullptr)
    {
        Finish(load, MeshStreamedLoad::kFailed);
        DropLoad(&load);
        return;
    }
    const VertexData& target = load.deviceLayout;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        const StreamInfo& stream = target.GetStream(s);
        if (stream.channelMask == 0)
            continue;
        GfxBuffer* buffer = device.CreateBuffer(Describe(stream.stride * target.GetVertexCount(), kGfxBufferTargetVertex, stream.stride, load.usageBits));
        load.vertexBuffers[s] = buffer;
        if (buffer == nullptr)
            continue;
        device.UpdateBuffer(buffer, load.uploadData + stream.offset, buffer->desc.size);
        device.SetBufferName(buffer, load.name.c_str());
    }
    if (load.indexCount > 0)
    {
        GfxBuffer* buffer = device.CreateBuffer(Describe(load.indexCount * load.indexSize, kGfxBufferTargetIndex, load.indexSize, load.usageBits));
        load.indexBuffer = buffer;
        if (buffer != nullptr)
        {
            buffer->indexFormat = load.indexSize == 4 ? kGfxIndexFormat32 : kGfxIndexFormat16;
            device.UpdateBuffer(buffer, load.indexData, buffer->desc.size);
            device.SetBufferName(buffer, load.name.c_str());
        }
    }
    load.indexBytes.clear_dealloc();
    Finish(load, MeshStreamedLoad::kDone);
    DropLoad(&load);
}
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(s_LoadPoolNode, &CreateLoadPool, &DestroyLoadPool, 0, nullptr);

void Mesh::StartStreamedLoad()
{
    MeshStreamedLoad* load = TakeLoad();
    m_StreamedLoad = load;
    load->path = m_StreamData.path;
    load->offset = uint32_t(m_StreamData.offset);
    load->size = m_StreamData.size;
    load->usageBits = uint8_t(m_StateFlags & (kBufferUsageA | kBufferUsageB));
    VertexData& own = m_Shared->vertexData;
    load->fileLayout.CopyLayout(own);
    load->fileLayout.UpdateStreams();
    load->deviceLayout.CopyLayout(load->fileLayout);
    ChannelFormat formats[kShaderChannelCount];
    uint32_t changed = 0;
    GetDeviceCompatibleChannelFormats(GetDeviceVertexFormatCaps(), load->fileLayout, formats, changed);
    load->deviceLayout.ApplyLayout(load->fileLayout.GetVertexCount(), changed, 0, GetStreamsLayoutFor(load->fileLayout.GetChannelMask()), formats);
    load->indexData = m_Shared->indexBuffer.data();
    load->indexSize = m_Shared->GetIndexSize();
    load->indexCount = uint32_t(m_Shared->indexBuffer.size() / load->indexSize);
    load->releaseCpuIndices = !m_KeepIndices;
    load->name = GetName();
    load->collision = (m_MeshUsageFlags & 0x18) != 0 && gCollisionMeshCooking.Get() != nullptr ? &m_CollisionData : nullptr;
    load->mesh = this;
    own.CopyLayout(load->deviceLayout);
    load->needsConversion = !load->fileLayout.SameLayout(load->deviceLayout);

    AsyncUploadManager* manager = GetAsyncUploadManagerPtr();
    if (manager == nullptr || !IsGfxDeviceCreated() || m_StreamData.size < load->fileLayout.GetDataSize())
    {
        Finish(*load, MeshStreamedLoad::kFailed);
        return;
    }
    if (load->releaseCpuIndices)
    {
        // The load owns the indices from here; the mesh keeps none in memory.
        load->indexBytes.swap(m_Shared->indexBuffer);
        load->indexData = load->indexBytes.data();
    }
    load->refCount.fetch_add(1);
    AsyncUploadCallbacks callbacks;
    callbacks.readDone = &OnReadDone;
    callbacks.upload = &OnUpload;
    callbacks.userData = load;
    const uint32_t extra = load->needsConversion ? uint32_t(load->deviceLayout.GetDataSize()) : 0;
    load->request = manager->QueueUpload(load->path.c_str(), load->offset, load->size, extra, callbacks);
}

void Mesh::CompleteStreamedLoad()
{
    MeshStreamedLoad* load = m_StreamedLoad;
    if (load->state.load(std::memory_order_acquire) == MeshStreamedLoad::kPending)
    {
        if (!load->request.IsNull() && !AsyncUploadManager::IsUploadDone(load->request.command, load->request.generation) && IsGfxDeviceCreated())
            GetGfxDevice().WaitForAsyncUpload(load->request.command, load->request.generation, GetCurrentAsyncUploadSettings());
        while (load->state.load(std::memory_order_acquire) == MeshStreamedLoad::kPending)
            s_LoadFinished.Wait();
    }
    if (load->state.load(std::memory_order_acquire) == MeshStreamedLoad::kDone)
    {
        MeshBuffers& buffers = *m_MeshBuffers;
        buffers.vertexFormat = GetMeshVertexFormatManager().GetVertexFormat(load->deviceLayout.GetChannels());
        for (int s = 0; s < kMaxVertexStreams; ++s)
        {
            buffers.streams[s].buffer = load->vertexBuffers[s];
            buffers.streams[s].stride = load->vertexBuffers[s] != nullptr ? load->vertexBuffers[s]->desc.stride : 0;
        }
        buffers.indexBuffer = load->indexBuffer;
        ClearChangeFlags();
    }
    else
        ErrorStringObject("Failed loading async data for mesh", GetInstanceID());
    m_StreamedLoad = nullptr;
    DropLoad(load);
}

AsyncUploadHandle Mesh::GetAsyncUploadRequest() const { return m_StreamedLoad != nullptr ? m_StreamedLoad->request : AsyncUploadHandle(); }
