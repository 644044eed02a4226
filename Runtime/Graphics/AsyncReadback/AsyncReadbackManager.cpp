#include "Runtime/Graphics/AsyncReadback/AsyncReadbackManager.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Graphics/TextureClasses/ArrayTextures.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Graphics/TextureClasses/Texture3D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Shaders/ShaderLab/ComputeBuffer.h"
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/Utilities/Word.h"

Slot<AsyncReadbackCallbackInvoker> gAsyncReadbackCallbackInvoker("AsyncReadbackCallbackInvoker", SlotUse::kOptional);

namespace
{
AsyncReadbackManager* s_Manager = nullptr;
AsyncReadbackLink s_LiveData; // every prepared request data

bool ProjectIsLinear()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->GetActiveColorSpace() == 1;
}

// A texture's format as readback sees it; render textures go through their graphics format.
TextureFormat ReadbackFormat(const Texture& texture)
{
    if (const Texture2D* t = dynamic_cast<const Texture2D*>(&texture))
        return t->GetTextureFormat();
    if (const Texture3D* t = dynamic_cast<const Texture3D*>(&texture))
        return t->GetTextureFormat();
    if (const ArrayTextureBase* t = dynamic_cast<const ArrayTextureBase*>(&texture))
        return t->GetTextureFormat();
    if (const RenderTexture* t = dynamic_cast<const RenderTexture*>(&texture))
    {
        const bool sRGB = ProjectIsLinear() && (t->GetDescriptor().flags & kRTFlagSRGB) != 0;
        GraphicsFormat format = GetGraphicsFormatFromRenderTextureFormat(RenderTextureFormat(t->GetDescriptor().colorFormat), sRGB);
        if (format == kFormatNone && sRGB)
            format = GetGraphicsFormatFromRenderTextureFormat(RenderTextureFormat(t->GetDescriptor().colorFormat), false);
        return GetTextureFormat(format);
    }
    return kTexFormatNone;
}

// Depth (3D) or slice count of a texture, 1 for plain 2D.
int32_t SourceDepth(const Texture& texture)
{
    if (const Texture3D* t = dynamic_cast<const Texture3D*>(&texture))
        return t->GetDepth();
    if (const RenderTexture* t = dynamic_cast<const RenderTexture*>(&texture))
        return t->GetDescriptor().volumeDepth;
    return texture.GetImageCount();
}

uint32_t AtMip(int32_t size, int32_t mip) { return std::max(uint32_t(size) >> uint32_t(mip), 1u); }
} // namespace

uint32_t CheckBufferArguments(const ComputeBuffer* buffer, uint32_t size, uint32_t offset)
{
    if (buffer == nullptr)
    {
        ErrorString("AsyncGPUReadback - ComputeBuffer is NULL");
        return 0;
    }
    if (buffer->GetDeviceBuffer() == nullptr || buffer->GetBufferID() == 0)
    {
        ErrorString("AsyncGPUReadback - ComputeBufferID is invalid");
        return 0;
    }
    const uint64_t sourceSize = buffer->GetCount() * buffer->GetStride();
    if (size != 0 && sourceSize >= uint64_t(size) + offset)
        return size;
    ErrorString(Format("AsyncGPUReadback - Out of bounds arguments - src offset:%u dst size:%u src size:%u", offset, size, uint32_t(sourceSize)).c_str());
    return 0;
}

uint32_t CheckTextureArguments(const Texture* texture, int32_t mip, int32_t x, int32_t width, int32_t y, int32_t height, int32_t z, int32_t depth,
                               int32_t format)
{
    if (texture == nullptr)
    {
        ErrorString("AsyncGPUReadback - Texture is NULL");
        return 0;
    }
    if (texture->GetTextureID().m_ID == 0)
    {
        ErrorString("AsyncGPUReadback - TextureID is invalid");
        return 0;
    }
    if (IsCompressedTextureFormat(ReadbackFormat(*texture)))
    {
        ErrorString("AsyncGPUReadback - Compressed texture format is not supported");
        return 0;
    }
    if (uint32_t(mip) >= uint32_t(texture->GetMipmapCount()))
    {
        ErrorString(Format("AsyncGPUReadback - Invalid mipIndex: %u", uint32_t(mip)).c_str());
        return 0;
    }
    if (width == 0 || height == 0 || depth == 0)
    {
        ErrorString("AsyncGPUReadback - width, height and depth cannot be 0");
        return 0;
    }
    const uint32_t sourceWidth = AtMip(texture->GetDataWidth(), mip);
    const uint32_t sourceHeight = AtMip(texture->GetDataHeight(), mip);
    const uint32_t sourceDepth = texture->GetDimension() == 3 ? AtMip(SourceDepth(*texture), mip) : uint32_t(SourceDepth(*texture));
    // Sums in 64 bits: a negative or huge offset must not wrap back into range.
    if (uint64_t(uint32_t(x)) + uint32_t(width) <= sourceWidth && uint64_t(uint32_t(y)) + uint32_t(height) <= sourceHeight &&
        uint64_t(uint32_t(z)) + uint32_t(depth) <= sourceDepth)
    {
        const uint64_t bytes = uint64_t(TextureFormatImageSize(width, height, TextureFormat(format))) * uint32_t(depth);
        return bytes <= 0xFFFFFFFFu ? uint32_t(bytes) : 0u;
    }
    ErrorString(Format("AsyncGPUReadback - Out of bounds arguments - src offset:(%u,%u,%u) dst dim:(%u,%u,%u) src dim:(%u,%u,%u)", uint32_t(x), uint32_t(y),
                       uint32_t(z), uint32_t(width), uint32_t(height), uint32_t(depth), sourceWidth, sourceHeight, sourceDepth)
                    .c_str());
    return 0;
}

// ---- one request's data ----

void AsyncReadbackRequestData::Prepare(uint64_t size, bool temporary)
{
    Release();
    m_Size = size;
    m_Descriptor = AsyncReadbackDescriptor();
    m_DestinationLabel = temporary ? kMemTempBackgroundJobAlloc : kMemDefault;
    m_Destination = size <= sizeof(m_Inline) ? static_cast<void*>(m_Inline) : VX_MALLOC_ALIGNED(m_DestinationLabel, size_t(size), 16);
    if (GfxDevice* device = GetUncheckedGfxDevice())
        m_DeviceData = device->CreateAsyncReadbackData();
    link.InsertBefore(s_LiveData);
}

void AsyncReadbackRequestData::Release()
{
    if (m_DeviceData != nullptr)
    {
        GfxDevice& device = GetGfxDevice();
        if (m_DeviceData->status == kReadbackRunning)
            device.UpdateAsyncReadbackData(m_DeviceData, true);
        device.DeleteAsyncReadbackData(m_DeviceData);
        m_DeviceData = nullptr;
    }
    if (m_Destination != nullptr && m_Size > sizeof(m_Inline))
        VX_FREE(m_DestinationLabel, m_Destination);
    m_Destination = nullptr;
    m_Descriptor = AsyncReadbackDescriptor();
    m_LayerSize = 0;
    m_Size = 0;
    link.Unlink();
}

int32_t AsyncReadbackRequestData::Update(bool wait)
{
    if (m_DeviceData == nullptr)
        return kReadbackNone;
    GetGfxDevice().UpdateAsyncReadbackData(m_DeviceData, wait);
    return m_DeviceData->status;
}

int32_t AsyncReadbackRequestData::GetStatus() const { return m_DeviceData != nullptr ? m_DeviceData->status : kReadbackNone; }

namespace
{
// The descriptor's fit against its source, as the device will read it.
bool ValidateRegion(const AsyncReadbackDescriptor& d, uint32_t width, uint32_t height, uint32_t depth, uint32_t mipCount)
{
    if (d.sourceID == 0 || d.destination == nullptr)
        return false;
    if ((d.graphicsFormat == 0) != (d.kind == 0))
        return false;
    if (d.graphicsFormat != 0 && IsCompressedFormat(GraphicsFormat(d.graphicsFormat)))
        return false;
    if (d.mipIndex >= mipCount)
        return false;
    const uint32_t w = std::max(width >> d.mipIndex, 1u), h = std::max(height >> d.mipIndex, 1u);
    const uint32_t z = d.kind == 2 ? std::max(depth >> d.mipIndex, 1u) : depth;
    return uint64_t(d.x) + d.width <= w && uint64_t(d.y) + d.height <= h && uint64_t(d.z) + d.depth <= z;
}
} // namespace

int32_t AsyncReadbackRequestData::RequestBuffer(ComputeBuffer* buffer, uint32_t size, uint32_t offset)
{
    m_Descriptor = AsyncReadbackDescriptor();
    const uint32_t bytes = CheckBufferArguments(buffer, size, offset);
    if (bytes == 0)
        return kReadbackNone;
    if (m_DeviceData == nullptr)
    {
        ErrorString("AsyncGPUReadback - Buffer has been disposed");
        return kReadbackNone;
    }
    if (m_Size < bytes)
    {
        ErrorString(Format("AsyncGPUReadback - Not enough space in the destination buffer: %u/%u", bytes, uint32_t(m_Size)).c_str());
        return kReadbackNone;
    }
    m_Descriptor.sourceID = buffer->GetBufferID();
    m_Descriptor.destination = m_Destination;
    m_Descriptor.x = offset;
    m_Descriptor.width = bytes;
    m_Descriptor.height = m_Descriptor.depth = 1;
    const uint64_t sourceSize = buffer->GetCount() * buffer->GetStride();
    if (!ValidateRegion(m_Descriptor, uint32_t(std::min<uint64_t>(sourceSize, 0xFFFFFFFFu)), 1, 1, 1))
        return kReadbackNone;
    m_LayerSize = bytes;
    GetGfxDevice().RequestAsyncReadbackData(m_DeviceData, &m_Descriptor);
    return m_DeviceData->status;
}

int32_t AsyncReadbackRequestData::RequestTexture(Texture* texture, int32_t mip, int32_t x, int32_t width, int32_t y, int32_t height, int32_t z,
                                                 int32_t depth, int32_t format)
{
    m_Descriptor = AsyncReadbackDescriptor();
    const uint32_t bytes = CheckTextureArguments(texture, mip, x, width, y, height, z, depth, format);
    if (bytes == 0)
        return kReadbackNone;
    if (m_DeviceData == nullptr)
    {
        ErrorString("AsyncGPUReadback - Buffer has been disposed");
        return kReadbackNone;
    }
    const int32_t dimension = texture->GetDimension();
    if (dimension < 2 || dimension > 6)
    {
        ErrorString(Format("AsyncGPUReadback - Invalid texture dimension: %d", dimension).c_str());
        return kReadbackNone;
    }
    if (m_Size < bytes)
    {
        ErrorString(Format("AsyncGPUReadback - Not enough space in the destination buffer: %u/%u", bytes, uint32_t(m_Size)).c_str());
        return kReadbackNone;
    }
    const bool sRGB = texture->GetActiveTextureColorSpace() != 0;
    GraphicsFormat graphicsFormat = GetGraphicsFormat(TextureFormat(format), sRGB);
    if (graphicsFormat == kFormatNone && sRGB)
        graphicsFormat = GetGraphicsFormat(TextureFormat(format), false);
    m_Descriptor.sourceID = uint32_t(texture->GetTextureID().m_ID);
    m_Descriptor.destination = m_Destination;
    m_Descriptor.graphicsFormat = uint32_t(graphicsFormat);
    m_Descriptor.kind = uint32_t(dimension - 1);
    m_Descriptor.x = uint32_t(x);
    m_Descriptor.y = uint32_t(y);
    m_Descriptor.z = uint32_t(z);
    m_Descriptor.width = uint32_t(width);
    m_Descriptor.height = uint32_t(height);
    m_Descriptor.depth = uint32_t(depth);
    m_Descriptor.mipIndex = uint32_t(mip);
    if (!ValidateRegion(m_Descriptor, uint32_t(texture->GetDataWidth()), uint32_t(texture->GetDataHeight()), uint32_t(SourceDepth(*texture)),
                        uint32_t(texture->GetMipmapCount())))
        return kReadbackNone;
    m_LayerSize = bytes / uint32_t(depth);
    GetGfxDevice().RequestAsyncReadbackData(m_DeviceData, &m_Descriptor);
    return m_DeviceData->status;
}

// ---- the manager ----

namespace
{
void UpdateAsyncReadbackManager()
{
    if (s_Manager != nullptr)
        s_Manager->Update();
}
void CompleteBeforeDomainUnload()
{
    if (s_Manager != nullptr)
        s_Manager->CompleteAll();
}
} // namespace

void AsyncReadbackManager::Create()
{
    if (s_Manager != nullptr)
        return;
    s_Manager = VX_NEW(AsyncReadbackManager, kMemDefault);
    GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::EarlyUpdate_UpdateAsyncReadbackManager) = &UpdateAsyncReadbackManager;
    if (CallbackArray* callbacks = GetBeforeDomainUnloadCallbacks())
        callbacks->Register(&CompleteBeforeDomainUnload);
}

void AsyncReadbackManager::Destroy()
{
    if (s_Manager == nullptr)
        return;
    PlayerLoopUpdateFunction*& body = GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::EarlyUpdate_UpdateAsyncReadbackManager);
    if (body == &UpdateAsyncReadbackManager)
        body = nullptr;
    if (CallbackArray* callbacks = GetBeforeDomainUnloadCallbacks())
        callbacks->Unregister(&CompleteBeforeDomainUnload);
    VX_DELETE(s_Manager, kMemDefault);
    s_Manager = nullptr;
}

AsyncReadbackManager* AsyncReadbackManager::Get() { return s_Manager; }

AsyncReadbackManager::AsyncReadbackManager() = default;

AsyncReadbackManager::~AsyncReadbackManager()
{
    CompleteAll();
    while (m_Free.IsLinked())
    {
        AsyncReadbackNode* node = NodeOf(m_Free.next);
        node->link.Unlink();
        VX_DELETE(node, kMemDefault);
    }
}

int32_t AsyncReadbackManager::Count(const AsyncReadbackLink& list)
{
    int32_t count = 0;
    for (const AsyncReadbackLink* l = list.next; l != &list; l = l->next)
        ++count;
    return count;
}

AsyncReadbackNode* AsyncReadbackManager::TakeNode()
{
    if (!m_Free.IsLinked())
        return VX_NEW(AsyncReadbackNode, kMemDefault);
    AsyncReadbackNode* node = NodeOf(m_Free.next);
    node->link.Unlink();
    return node;
}

AsyncReadbackRequest AsyncReadbackManager::Submit(AsyncReadbackNode* node)
{
    node->link.InsertBefore(m_Pending);
    return AsyncReadbackRequest{node, node->version};
}

AsyncReadbackRequest AsyncReadbackManager::RequestBuffer(ComputeBuffer* buffer, uint32_t size, uint32_t offset)
{
    const uint32_t bytes = CheckBufferArguments(buffer, size, offset);
    if (bytes == 0)
        return AsyncReadbackRequest{};
    AsyncReadbackNode* node = TakeNode();
    node->data.Prepare(bytes, true);
    node->data.RequestBuffer(buffer, size, offset);
    return Submit(node);
}

AsyncReadbackRequest AsyncReadbackManager::RequestTexture(Texture* texture, int32_t mip, int32_t x, int32_t width, int32_t y, int32_t height,
                                                          int32_t z, int32_t depth, int32_t format)
{
    const uint32_t bytes = CheckTextureArguments(texture, mip, x, width, y, height, z, depth, format);
    if (bytes == 0)
        return AsyncReadbackRequest{};
    AsyncReadbackNode* node = TakeNode();
    node->data.Prepare(bytes, true);
    node->data.RequestTexture(texture, mip, x, width, y, height, z, depth, format);
    return Submit(node);
}

void AsyncReadbackManager::InvokeCallback(ScriptingObjectPtr delegate, const AsyncReadbackRequest& request)
{
    if (delegate == nullptr)
        return;
    if (AsyncReadbackCallbackInvoker* invoker = gAsyncReadbackCallbackInvoker.Get())
    {
        invoker(delegate, request);
        return;
    }
    AsyncReadbackRequest value = request;
    ScriptingInvocation invocation(delegate, "Invoke");
    invocation.arguments.AddStruct(&value);
    invocation.Invoke();
}

namespace
{
void ReleaseHandle(ScriptingGCHandle& handle)
{
    if (IScriptingObjectBridge* bridge = GetIScriptingObjectBridge(); bridge != nullptr && handle.HasHandle())
        bridge->ReleaseAndClear(handle);
    handle = ScriptingGCHandle();
}
} // namespace

void AsyncReadbackManager::SetCallback(AsyncReadbackNode* node, ScriptingObjectPtr delegate)
{
    ReleaseHandle(node->callback);
    if (node->data.GetStatus() != kReadbackRunning)
    {
        InvokeCallback(delegate, AsyncReadbackRequest{node, node->version});
        return;
    }
    if (IScriptingObjectBridge* bridge = GetIScriptingObjectBridge())
        bridge->AcquireStrong(node->callback, delegate);
    if (node->callback.object == nullptr)
        node->callback.object = delegate;
}

void AsyncReadbackManager::Recycle(AsyncReadbackNode* node)
{
    node->data.Release();
    ++node->version;
    ReleaseHandle(node->callback);
    node->link.InsertBefore(m_Free);
}

void AsyncReadbackManager::Update()
{
    if (!m_Pending.IsLinked() && !m_Finished.IsLinked())
        return;
    while (m_Finished.IsLinked())
        Recycle(NodeOf(m_Finished.next));
    for (AsyncReadbackLink* l = m_Pending.next; l != &m_Pending;)
    {
        AsyncReadbackLink* next = l->next;
        if (NodeOf(l)->data.Update(false) != kReadbackRunning)
            l->InsertBefore(m_Finished);
        l = next;
    }
    for (AsyncReadbackLink* l = m_Finished.next; l != &m_Finished; l = l->next)
    {
        AsyncReadbackNode* node = NodeOf(l);
        const ScriptingObjectPtr delegate = node->callback.object;
        if (delegate == nullptr)
            continue;
        InvokeCallback(delegate, AsyncReadbackRequest{node, node->version});
        ReleaseHandle(node->callback);
    }
}

void AsyncReadbackManager::CompleteAll()
{
    while (m_Finished.IsLinked())
        Recycle(NodeOf(m_Finished.next));
    while (m_Pending.IsLinked())
        Recycle(NodeOf(m_Pending.next));
}
