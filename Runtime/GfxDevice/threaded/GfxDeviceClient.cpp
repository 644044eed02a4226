#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <typeinfo>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParamBuffer.h"
#include "Runtime/GfxDevice/ScaledSurfaceRegistry.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/Base/ShaderPropertyLookup.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/TimeTicks.h"

namespace
{
std::atomic<uint64_t> s_MainThreadWaitNanoseconds{0};
uint64_t s_WriterWaitStart = 0;

void MeasureWriterWait(bool aboutToWait)
{
    if (aboutToWait)
        s_WriterWaitStart = MonotonicNanoseconds();
    else
        s_MainThreadWaitNanoseconds.fetch_add(MonotonicNanoseconds() - s_WriterWaitStart, std::memory_order_relaxed);
}

void ZeroSurfaceHead(ClientRenderSurface& surface, bool isColor)
{
    std::memset(static_cast<void*>(&surface), 0, sizeof(surface));
    surface.head.samples = 1;
    surface.head.mipCount = 1;
    surface.head.dimension = 2;
    surface.head.isColor = isColor ? 1 : 0;
}
} // namespace

uint64_t GfxDeviceClient::GetMainThreadWaitNanoseconds() { return s_MainThreadWaitNanoseconds.load(std::memory_order_relaxed); }

GfxDeviceClient::GfxDeviceClient(int32_t threadingMode, bool noSync, GfxDeviceWorker* worker) : GfxDeviceClientOps(kMemGfxDevice)
{
    m_Threaded = threadingMode != kGfxThreadingModeNonThreadedClient;
    m_Serialize = m_Threaded;
    m_NoSync = noSync;
    if (m_Threaded)
    {
        m_CommandStream = VX_NEW(ThreadedStreamBuffer, kMemGfxThread, kMemGfxThread);
        m_CommandStream->Create(ThreadedStreamBuffer::kModeThreaded, kCommandStreamSize);
        if (!noSync)
            m_CommandStream->SetWriterWaitCallback(&MeasureWriterWait);
        m_CurrentStream = m_CommandStream;
    }
    // Also without a render thread: display lists replay through it.
    m_RecordingStream = VX_NEW(ThreadedStreamBuffer, kMemGfxThread, kMemGfxThread);
    m_RecordingStream->Create(ThreadedStreamBuffer::kModeGrowable, 0);
    m_Worker = worker != nullptr ? worker : VX_NEW(GfxDeviceWorker, kMemGfxThread, m_CommandStream);
    m_Contexts[0].stream = m_CommandStream;
    m_Contexts[1].stream = m_RecordingStream;
    // The client's own back-buffer records, standing for the real device's once one is attached.
    for (int i = 0; i < 2; ++i)
    {
        auto* surface = static_cast<ClientRenderSurface*>(VX_MALLOC_ALIGNED(kMemGfxThread, sizeof(ClientRenderSurface), 16));
        ZeroSurfaceHead(*surface, i == 0);
        surface->head.isBackBuffer = 1;
        (i == 0 ? m_BackBufferColor : m_BackBufferDepth) = &surface->head;
    }
    m_DynamicVBO.store(VX_NEW(ThreadedDynamicVBO, kMemGfxThread, *this), std::memory_order_release);
    AttachRealDevice(nullptr);
}

GfxDeviceClient::GfxDeviceClient(GfxDevice* realDevice, int32_t threadingMode) : GfxDeviceClient(threadingMode, false)
{
    m_Worker->SetRealDevice(realDevice);
    AttachRealDevice(realDevice);
}

void GfxDeviceClient::AttachRealDevice(GfxDevice* real)
{
    m_RealDevice = real;
    if (real == nullptr)
    {
        m_Renderer = kGfxRendererNull;
        m_MaxBufferedFrames = 1;
        m_FrameIndex = 0;
        return;
    }
    m_Renderer = real->GetRenderer();
    m_MaxBufferedFrames = real->GetMaxBufferedFrames();
    m_DefaultSurfaceFormat = real->GetDefaultSurfaceFormat();
    m_FrameIndex = real->GetFrameIndex();
    for (int i = 0; i < 2; ++i)
    {
        ClientRenderSurface* surface = AsClientSurface(i == 0 ? m_BackBufferColor : m_BackBufferDepth);
        RenderSurfaceBase* target = i == 0 ? real->GetBackBufferColorSurface() : real->GetBackBufferDepthSurface();
        if (target != nullptr)
            std::memcpy(static_cast<void*>(&surface->head), target, sizeof(RenderSurfaceBase));
        surface->head.isBackBuffer = 1;
        surface->head.resolveSurface = nullptr;
        surface->real = target;
    }
    // Only one vertex is needed when buffers may be bound with stride 0; the real device owns them.
    if (GetGraphicsCaps().hasZeroStrideVertexBuffers)
        for (int32_t kind = 0; kind < 2; ++kind)
            if (GfxBuffer* buffer = real->GetDefaultChannelBuffer(kind, 1, nullptr))
                m_DefaultChannelBuffers[kind] = buffer;
}

GfxDeviceClient::~GfxDeviceClient()
{
    if (m_Threaded && m_Worker->HasThread() && m_RealDevice != nullptr)
    {
        gfxcmd::U32::Write(*m_CommandStream, gfxcmd::Quit::kId);
        gfxcmd::FinishCommand(*m_CommandStream, gfxcmd::kSync);
        if (!m_NoSync)
        {
            m_Worker->WaitForCommandDone();
            m_Worker->JoinThread();
        }
    }
    if (!m_NoSync)
        VX_DELETE(m_Worker, kMemGfxThread);
    m_Worker = nullptr;
    if (m_CommandStream != nullptr)
        VX_DELETE(m_CommandStream, kMemGfxThread);
    VX_DELETE(m_RecordingStream, kMemGfxThread);
    // The client's own buffer, not the mesh side's: the base must not hand it back there.
    VX_DELETE(static_cast<ThreadedDynamicVBO*>(m_DynamicVBO.exchange(nullptr)), kMemGfxThread);
    // Borrowed from the real device, which deletes them.
    m_DefaultChannelBuffers[0] = m_DefaultChannelBuffers[1] = nullptr;
    for (auto& entry : m_BlendStates)
        VX_DELETE(entry.second, kMemGfxThread);
    for (auto& entry : m_DepthStates)
        VX_DELETE(entry.second, kMemGfxThread);
    for (auto& entry : m_StencilStates)
        VX_DELETE(entry.second, kMemGfxThread);
    for (auto& entry : m_RasterStates)
        VX_DELETE(entry.second, kMemGfxThread);
    for (auto& entry : m_WriteStaging)
        VX_FREE(kMemGfxThread, entry.second);
    for (auto& entry : m_ConstantBuffers)
        VX_DELETE(entry.second, kMemGfxThread);
    VX_FREE(kMemGfxThread, m_BackBufferColor);
    VX_FREE(kMemGfxThread, m_BackBufferDepth);
    m_BackBufferColor = m_BackBufferDepth = nullptr;
}

void GfxDeviceClient::StartRenderThread()
{
    if (m_Threaded && !m_Worker->HasThread())
        m_Worker->StartThread();
}

void GfxDeviceClient::SendSync(uint32_t id)
{
    gfxcmd::U32::Write(*m_CommandStream, id);
    gfxcmd::FinishCommand(*m_CommandStream, gfxcmd::kSync);
    m_Worker->WaitForCommandDone();
}

void GfxDeviceClient::StopRenderThread()
{
    if (!m_Threaded || m_RealDevice == nullptr)
        return;
    SendSync(gfxcmd::AcquireThreadOwnership::kId);
    SendSync(gfxcmd::Quit::kId);
    m_Worker->JoinThread();
    m_RealDevice->AcquireThreadOwnership();
    SetRealGfxDeviceThread(uint64_t(GetCurrentThreadID()));
    m_Threaded = false;
    m_Serialize = false;
    m_OwnershipCount = 0;
    m_PresentPending = false;
}

// ---- state ----

void GfxDeviceClient::InvalidateState()
{
    GfxDevice::InvalidateState();
    m_BuiltinParams.matrices[kBuiltinMatrixView] = Matrix4x4f::identity;
    m_BuiltinParams.matrices[kBuiltinMatrixProjection] = Matrix4x4f::identity;
    m_BuiltinParams.matrices[kBuiltinMatrixViewProjection] = Matrix4x4f::identity;
    m_WorldMatrix = Matrix4x4f::identity;
    m_WorldViewMatrix = Matrix4x4f::identity;
    m_ProjectionMatrix = Matrix4x4f::identity;
    m_WorldViewDirty = 0;
    m_BuiltinParams.changed = 1;
    GfxDeviceClientOps::InvalidateState();
}

void GfxDeviceClient::SetMaxBufferedFrames(int32_t frames)
{
    m_MaxBufferedFrames = frames;
    GfxDeviceClientOps::SetMaxBufferedFrames(frames);
}

bool GfxDeviceClient::CollectingFrameStats() const { return m_FrameStats.insideFrame != 0; }

void GfxDeviceClient::SetLoadState(RenderSurfaceBase* surface, int32_t state)
{
    if (surface != nullptr)
        AsClientSurface(surface)->loadState = state;
}

void GfxDeviceClient::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    if (CollectingFrameStats())
    {
        if ((clearFlags & 1) != 0)
            for (int32_t i = 0; i < m_ColorTargetCount; ++i)
                SetLoadState(m_ColorTargets[i], kClientSurfaceCleared);
        if ((clearFlags & 6) != 0)
            SetLoadState(m_DepthTarget, kClientSurfaceCleared);
    }
    if (m_Serialize)
        Send<gfxcmd::Clear>(ClientClearArgs{clearFlags, color, depth, stencil});
    else
        m_RealDevice->Clear(clearFlags, color, depth, stencil);
}

void GfxDeviceClient::SetInvertProjectionMatrix(bool invert)
{
    if (uint8_t(invert) == m_InvertProjectionMatrix)
        return;
    GfxDevice::SetInvertProjectionMatrix(invert);
    GfxDeviceClientOps::SetInvertProjectionMatrix(invert);
}


template <typename Record, typename Map, typename Command, typename Real>
Record* GfxDeviceClient::FindOrCreateState(Map& map, const decltype(Record::description)& description,
                                           Real* (GfxDevice::*create)(const decltype(Record::description)&))
{
    auto found = map.find(description);
    if (found != map.end())
        return found->second;
    Record* record = VX_NEW(Record, kMemGfxThread);
    record->description = description;
    map.emplace(description, record);
    if (m_Serialize)
        Send<Command>(static_cast<const void*>(record));
    else
        record->real = (m_RealDevice->*create)(description);
    return record;
}

DeviceBlendState* GfxDeviceClient::CreateBlendState(const GfxBlendState& state)
{
    return reinterpret_cast<DeviceBlendState*>(
        FindOrCreateState<ClientBlendStateRecord, decltype(m_BlendStates), gfxcmd::CreateBlendState>(m_BlendStates, state, &GfxDevice::CreateBlendState));
}
DeviceDepthState* GfxDeviceClient::CreateDepthState(const GfxDepthState& state)
{
    return reinterpret_cast<DeviceDepthState*>(
        FindOrCreateState<ClientDepthStateRecord, decltype(m_DepthStates), gfxcmd::CreateDepthState>(m_DepthStates, state, &GfxDevice::CreateDepthState));
}
DeviceStencilState* GfxDeviceClient::CreateStencilState(const GfxStencilState& state)
{
    return reinterpret_cast<DeviceStencilState*>(FindOrCreateState<ClientStencilStateRecord, decltype(m_StencilStates), gfxcmd::CreateStencilState>(
        m_StencilStates, state, &GfxDevice::CreateStencilState));
}
DeviceRasterState* GfxDeviceClient::CreateRasterState(const GfxRasterState& state)
{
    return reinterpret_cast<DeviceRasterState*>(FindOrCreateState<ClientRasterStateRecord, decltype(m_RasterStates), gfxcmd::CreateRasterState>(
        m_RasterStates, state, &GfxDevice::CreateRasterState));
}

void GfxDeviceClient::SetBlendState(const DeviceBlendState* state)
{
    if (m_Serialize)
        Send<gfxcmd::SetBlendState>(static_cast<const void*>(state));
    else
        m_RealDevice->SetBlendState(AsClientRecord(state)->real);
}
void GfxDeviceClient::SetRasterState(const DeviceRasterState* state)
{
    if (m_Serialize)
        Send<gfxcmd::SetRasterState>(static_cast<const void*>(state));
    else
        m_RealDevice->SetRasterState(AsClientRecord(state)->real);
}
void GfxDeviceClient::SetDepthState(const DeviceDepthState* state)
{
    if (m_Serialize)
        Send<gfxcmd::SetDepthState>(static_cast<const void*>(state));
    else
        m_RealDevice->SetDepthState(AsClientRecord(state)->real);
}
void GfxDeviceClient::SetStencilState(const DeviceStencilState* state, int32_t stencilRef)
{
    if (m_Serialize)
        Send<gfxcmd::SetStencilState>(static_cast<const void*>(state), uint32_t(stencilRef));
    else
        m_RealDevice->SetStencilState(AsClientRecord(state)->real, stencilRef);
}

void GfxDeviceClient::SetStencilRef(int32_t stencilRef)
{
    m_StencilRefWithoutState = stencilRef;
    m_CurrentContext->stencilRef = stencilRef;
}

void GfxDeviceClient::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
    GfxDeviceClientOps::SetSRGBWrite(enable);
}

void GfxDeviceClient::SetUserBackfaceMode(bool enable)
{
    m_UserBackfaceMode = enable ? 1 : 0;
    m_StateDirty = 1;
    GfxDeviceClientOps::SetUserBackfaceMode(enable);
}

void GfxDeviceClient::SetForceCullMode(int32_t cullMode)
{
    m_ForcedCullMode = cullMode;
    m_StateDirty = 1;
    GfxDeviceClientOps::SetForceCullMode(cullMode);
}

void GfxDeviceClient::SetWireframe(bool wire)
{
    m_Wireframe = wire;
    GfxDeviceClientOps::SetWireframe(wire);
}

namespace
{
// The caller's matrix is read once, into the command and into the base's copy, whose
// bookkeeping (the matrix and its dirty world-view) the client does itself rather than by a
// second copy.
template <typename Sink>
void WriteWorldMatrix(Sink& sink, const Matrix4x4f& matrix, Matrix4x4f& kept)
{
    gfxcmd::U32::Write(sink, gfxcmd::SetWorldMatrix::kId);
    gfxcmd::CopyWords<gfxcmd::Mat4::kSize>(&matrix, sink.GetWriteDataPointer(gfxcmd::Mat4::kSize, gfxcmd::Mat4::kAlign), kept.GetPtr());
}
} // namespace

void GfxDeviceClient::SetWorldMatrix(const Matrix4x4f& matrix)
{
    if (m_Serialize &&
        m_CurrentStream->WriteIfWithin(gfxcmd::kMostHeadSize<gfxcmd::SetWorldMatrix>, [&](auto& sink) { WriteWorldMatrix(sink, matrix, m_WorldMatrix); }))
    {
        m_WorldViewDirty = 1;
        return;
    }
    SetWorldMatrixOtherwise(matrix);
}

void GfxDeviceClient::SetWorldMatrixOtherwise(const Matrix4x4f& matrix)
{
    if (!m_Serialize)
    {
        GfxDevice::SetWorldMatrix(matrix);
        m_RealDevice->SetWorldMatrix(matrix);
        return;
    }
    WriteWorldMatrix(*m_CurrentStream, matrix, m_WorldMatrix);
    m_WorldViewDirty = 1;
}

void GfxDeviceClient::SetViewMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetViewMatrix(matrix);
    GfxDeviceClientOps::SetViewMatrix(matrix);
}
void GfxDeviceClient::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetProjectionMatrix(matrix);
    GfxDeviceClientOps::SetProjectionMatrix(matrix);
}
void GfxDeviceClient::UpdateViewProjectionMatrix()
{
    GfxDevice::UpdateViewProjectionMatrix();
    GfxDeviceClientOps::UpdateViewProjectionMatrix();
}
void GfxDeviceClient::UpdateStereoViewProjection(int32_t eye)
{
    GfxDevice::UpdateStereoViewProjection(eye);
    GfxDeviceClientOps::UpdateStereoViewProjection(eye);
}
void GfxDeviceClient::SetStereoMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix)
{
    GfxDevice::SetStereoMatrix(eye, kind, matrix);
    GfxDeviceClientOps::SetStereoMatrix(eye, kind, matrix);
}
void GfxDeviceClient::SetStereoEyeViewport(int32_t eye, const RectInt& rect)
{
    GfxDevice::SetStereoEyeViewport(eye, rect);
    GfxDeviceClientOps::SetStereoEyeViewport(eye, rect);
}
void GfxDeviceClient::SetActiveStereoEye(int32_t eye)
{
    if (eye == m_ActiveStereoEye)
        return;
    GfxDevice::SetActiveStereoEye(eye);
    GfxDeviceClientOps::SetActiveStereoEye(eye);
}


void GfxDeviceClient::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    GfxDeviceClientOps::SetViewport(rect);
}

void GfxDeviceClient::SetScissorRect(const RectInt& rect)
{
    m_ScissorRect = rect;
    m_ScissorEnabled = 1;
    GfxDeviceClientOps::SetScissorRect(rect);
}

void GfxDeviceClient::DisableScissor()
{
    m_ScissorEnabled = 0;
    GfxDeviceClientOps::DisableScissor();
}

bool GfxDeviceClient::IsShaderActive(int32_t stage) { return stage >= 0 && stage < 6 && m_CurrentContext->stageActive[stage] != 0; }

void GfxDeviceClient::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_GlobalDepthBias = bias;
    m_GlobalSlopeDepthBias = slopeBias;
    m_StateDirty = 1;
    GfxDeviceClientOps::SetGlobalDepthBias(bias, slopeBias);
}

void GfxDeviceClient::SetSinglePassStereo(int32_t mode)
{
    if (mode == m_SinglePassStereoMode)
        return;
    m_SinglePassStereoMode = mode;
    m_StateDirty = 1;
    GfxDeviceClientOps::SetSinglePassStereo(mode);
}


void GfxDeviceClient::CopyStateFrom(GfxDevice& other)
{
    if (&other == this)
        return;
    GfxDevice::CopyStateFrom(other);
    for (auto& target : m_ColorTargets)
        target = nullptr;
    m_DepthTarget = nullptr;
    m_ColorTargetCount = 0;
    m_SRGBWrite = other.GetSRGBWrite();
}

// ---- buffers, names, textures, programs ----

GfxBuffer* GfxDeviceClient::CreateBuffer(const GfxBufferDesc& desc)
{
    GfxBuffer* buffer = m_RealDevice->CreateBuffer(desc);
    if (buffer != nullptr)
    {
        auto* staging = static_cast<BufferWriteStaging*>(VX_MALLOC(kMemGfxThread, sizeof(BufferWriteStaging)));
        *staging = BufferWriteStaging{};
        m_WriteStaging[buffer] = staging;
    }
    return buffer;
}

BufferWriteStaging* GfxDeviceClient::FindWriteStaging(GfxBuffer* buffer) const
{
    auto found = m_WriteStaging.find(buffer);
    return found != m_WriteStaging.end() ? found->second : nullptr;
}

void GfxDeviceClient::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t size)
{
    if (!m_Serialize)
    {
        m_RealDevice->UpdateBuffer(buffer, data, size);
        return;
    }
    const bool hasData = data != nullptr && size != 0;
    gfxcmd::WriteHead<gfxcmd::UpdateBuffer>(*m_CurrentStream, static_cast<const void*>(buffer), uint8_t(hasData ? 1 : 0), size);
    if (hasData)
        gfxcmd::WriteBufferData(*m_CurrentStream, data, size, false);
    else
        gfxcmd::FinishCommand(*m_CurrentStream, gfxcmd::UpdateBuffer::kPublication);
}

void GfxDeviceClient::UpdateBufferRanges(GfxBuffer* buffer, const GfxBufferRange* ranges, int32_t count, uint32_t begin, uint32_t end)
{
    if (!m_Serialize)
    {
        m_RealDevice->UpdateBufferRanges(buffer, ranges, count, begin, end);
        return;
    }
    const uint32_t rangeCount = count > 0 ? uint32_t(count) : 0;
    gfxcmd::WriteHead<gfxcmd::UpdateBufferRanges>(*m_CurrentStream, ClientBufferRangesArgs{buffer, 0, rangeCount, begin, end});
    gfxcmd::WriteBufferRanges(*m_CurrentStream, ranges, rangeCount, false);
    gfxcmd::FinishCommand(*m_CurrentStream, gfxcmd::UpdateBufferRanges::kPublication);
}

void* GfxDeviceClient::BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t size)
{
    if (!m_Serialize)
        return m_RealDevice->BeginBufferWrite(buffer, offset, size);
    if (offset == 0 && size == 0)
        size = buffer->desc.size;
    BufferWriteStaging* staging = FindWriteStaging(buffer);
    if (staging == nullptr)
        return m_RealDevice->BeginBufferWrite(buffer, offset, size);
    staging->block = VX_MALLOC_ALIGNED(kMemGfxThread, size != 0 ? size : 1, 32);
    staging->offset = offset;
    staging->size = size;
    return staging->block;
}

void GfxDeviceClient::EndBufferWrite(GfxBuffer* buffer, uint32_t bytesWritten)
{
    BufferWriteStaging* staging = FindWriteStaging(buffer);
    if (!m_Serialize || staging == nullptr || staging->block == nullptr)
    {
        m_RealDevice->EndBufferWrite(buffer, bytesWritten);
        return;
    }
    if (bytesWritten != 0)
    {
        gfxcmd::WriteHead<gfxcmd::EndBufferWrite>(*m_CurrentStream, ClientBufferWriteArgs{buffer, staging->offset, bytesWritten});
        gfxcmd::WriteBufferData(*m_CurrentStream, staging->block, bytesWritten, false);
    }
    VX_FREE(kMemGfxThread, staging->block);
    *staging = BufferWriteStaging{};
}

void GfxDeviceClient::DeleteBuffer(GfxBuffer* buffer)
{
    auto found = m_WriteStaging.find(buffer);
    if (found != m_WriteStaging.end())
    {
        VX_FREE(kMemGfxThread, found->second);
        m_WriteStaging.erase(found);
    }
    GfxDeviceClientOps::DeleteBuffer(buffer);
}

void GfxDeviceClient::WriteName(uint32_t id, const void* object, const char* name)
{
    MarkNotReusable();
    const uint32_t length = gfxcmd::NameLength(name);
    gfxcmd::U32::Write(*m_CurrentStream, id);
    if (id == gfxcmd::SetTextureName::kId)
        gfxcmd::Pair32::Write(*m_CurrentStream, gfxcmd::MakePair32(uint32_t(reinterpret_cast<uintptr_t>(object)), length));
    else
        gfxcmd::Rec8<16>::Write(*m_CurrentStream, ClientNameArgs{object, length, 0});
    gfxcmd::WriteName(*m_CurrentStream, name, length);
    gfxcmd::FinishCommand(*m_CurrentStream, gfxcmd::FindCommand(id)->publication);
}

void GfxDeviceClient::SetBufferName(GfxBuffer* buffer, const char* name)
{
    if (m_Serialize)
        WriteName(gfxcmd::SetBufferName::kId, buffer, name);
    else
        m_RealDevice->SetBufferName(buffer, name);
}

void GfxDeviceClient::SetTextureName(TextureID texture, const char* name)
{
    if (m_Serialize)
        WriteName(gfxcmd::SetTextureName::kId, reinterpret_cast<const void*>(uintptr_t(uint32_t(texture.m_ID))), name);
    else
        m_RealDevice->SetTextureName(texture, name);
}

void GfxDeviceClient::SetGpuProgramName(GpuProgram* program, const char* name)
{
    if (m_Serialize)
        WriteName(gfxcmd::SetGpuProgramName::kId, program, name);
    else
        m_RealDevice->SetGpuProgramName(program, name);
}

template <typename Command, typename Record>
bool GfxDeviceClient::SendUpload(TextureID texture, const GfxTextureUpload& upload)
{
    GfxTextureUpload sent = upload;
    if (sent.data == nullptr)
        sent.size = sent.elementSize = 0;
    Record record;
    PackUpload(record, sent);
    record.texture = uint32_t(texture.m_ID);
    // A block the record cannot describe, or one that would pass the caller's pixels, goes to
    // the real device as it is, whose own checks then speak as in a direct run.
    const uint64_t block = BlockSize(record);
    if (sent.size > 0xFFFFFFFFu || block > sent.size)
        return false;
    MarkNotReusable();
    gfxcmd::WriteHead<Command>(*m_CurrentStream, record);
    if (block != 0 || (record.uploadFlags & 1) != 0)
        gfxcmd::WriteBufferData(*m_CurrentStream, sent.data, uint32_t(block), (record.uploadFlags & 1) != 0);
    else
        gfxcmd::FinishCommand(*m_CurrentStream, Command::kPublication);
    return true;
}

#define VX_CLIENT_UPLOAD(name, Record) \
    void GfxDeviceClient::name(TextureID texture, const GfxTextureUpload& upload) \
    { \
        if (!SendsTextureWork() || !SendUpload<gfxcmd::name, Record>(texture, upload)) \
            OnRealDevice([&](GfxDevice& device) { device.name(texture, upload); }); \
    }
VX_CLIENT_UPLOAD(UploadTexture2D, ClientUpload2DArgs)
VX_CLIENT_UPLOAD(UploadTextureCube, ClientUploadCubeArgs)
VX_CLIENT_UPLOAD(UploadTexture3D, ClientUpload3DArgs)
VX_CLIENT_UPLOAD(UploadTexture2DArray, ClientUploadArrayArgs)
VX_CLIENT_UPLOAD(UploadTextureCubeArray, ClientUploadCubeArrayArgs)
#undef VX_CLIENT_UPLOAD

void GfxDeviceClient::UploadTextureSubData2D(TextureID texture, const GfxTextureUpload& upload, const RectInt& region)
{
    const uint64_t size = upload.data != nullptr ? upload.size : 0;
    if (!SendsTextureWork() || size > 0xFFFFFFFFu)
    {
        OnRealDevice([&](GfxDevice& device) { device.UploadTextureSubData2D(texture, upload, region); });
        return;
    }
    MarkNotReusable();
    const ClientUploadRegionArgs record{uint32_t(texture.m_ID), uint32_t(size), uint32_t(upload.mip), uint32_t(region.x), uint32_t(region.y),
                                        uint32_t(region.width), uint32_t(region.height), uint32_t(upload.format), upload.uploadFlags};
    gfxcmd::WriteHead<gfxcmd::UploadTextureSubData2D>(*m_CurrentStream, record);
    if (size != 0 || (record.uploadFlags & 1) != 0)
        gfxcmd::WriteBufferData(*m_CurrentStream, upload.data, uint32_t(size), (record.uploadFlags & 1) != 0);
    else
        gfxcmd::FinishCommand(*m_CurrentStream, gfxcmd::UploadTextureSubData2D::kPublication);
}

void GfxDeviceClient::SetTextureParams(TextureID texture, int32_t dimension, const GfxTextureSettings* settings)
{
    if (!SendsTextureWork())
    {
        m_RealDevice->SetTextureParams(texture, dimension, settings);
        return;
    }
    if (settings == nullptr)
        return; // nothing a device does with it
    GfxTextureSettings record = *settings;
    record.dimension = dimension;
    Send<gfxcmd::SetTextureParams>(uint32_t(texture.m_ID), record);
}

void GfxDeviceClient::CopyTexture(TextureID source, TextureID destination)
{
    if (!SendsTextureWork())
        return m_RealDevice->CopyTexture(source, destination);
    MarkNotReusable();
    Send<gfxcmd::CopyTexture>(gfxcmd::MakePair32(uint32_t(source.m_ID), uint32_t(destination.m_ID)));
}

void GfxDeviceClient::CopyTextureElement(TextureID source, int32_t sourceElement, TextureID destination, int32_t destinationElement)
{
    if (!SendsTextureWork())
        return m_RealDevice->CopyTextureElement(source, sourceElement, destination, destinationElement);
    MarkNotReusable();
    Send<gfxcmd::CopyTextureElement>(
        ClientCopyElementArgs{uint32_t(source.m_ID), uint32_t(sourceElement), uint32_t(destination.m_ID), uint32_t(destinationElement), {}});
}

void GfxDeviceClient::CopyTextureRegion(TextureID source, TextureID destination, const GfxTextureRegion& region)
{
    if (!SendsTextureWork())
        return m_RealDevice->CopyTextureRegion(source, destination, region);
    MarkNotReusable();
    Send<gfxcmd::CopyTextureRegion>(ClientCopyRegionArgs{uint32_t(source.m_ID), uint32_t(destination.m_ID), region, {}});
}

GfxSparseTextureInfo GfxDeviceClient::CreateSparseTexture(TextureID texture, int32_t width, int32_t height, int32_t format, int32_t mipCount)
{
    if (!m_Serialize)
        return m_RealDevice->CreateSparseTexture(texture, width, height, format, mipCount);
    MarkNotReusable();
    GfxSparseTextureInfo result{1, 1};
    if (IsRecordingList())
    {
        // A recording is played after this returns, when the answer slot below is gone: the
        // texture is made at once instead.
        OnRealDevice([&](GfxDevice& device) { result = device.CreateSparseTexture(texture, width, height, format, mipCount); });
        return result;
    }
    Send<gfxcmd::CreateSparseTexture>(
        ClientSparseCreateArgs{uint32_t(texture.m_ID), uint32_t(width), uint32_t(height), uint32_t(format), uint32_t(mipCount), 0, &result});
    m_Worker->WaitForCommandDone();
    return result;
}

void GfxDeviceClient::UploadSparseTextureTile(TextureID texture, int32_t tileX, int32_t tileY, int32_t mip, const void* data, int32_t size)
{
    if (!m_Serialize)
        return m_RealDevice->UploadSparseTextureTile(texture, tileX, tileY, mip, data, size);
    MarkNotReusable();
    const uint32_t bytes = data != nullptr && size > 0 ? uint32_t(size) : 0;
    gfxcmd::WriteHead<gfxcmd::UploadSparseTextureTile>(*m_CurrentStream,
                                                       ClientSparseTileArgs{uint32_t(texture.m_ID), uint32_t(tileX), uint32_t(tileY), uint32_t(mip), bytes, 0});
    if (bytes != 0)
        gfxcmd::WriteBufferData(*m_CurrentStream, data, bytes, false);
    else
        gfxcmd::FinishCommand(*m_CurrentStream, gfxcmd::UploadSparseTextureTile::kPublication);
}

// Compute buffers are named by id; the id travels in the command's pointer-sized slot.
void GfxDeviceClient::SetComputeBufferData(uint32_t id, const void* data, uint32_t size, uint32_t offset)
{
    if (!m_Serialize)
        return m_RealDevice->SetComputeBufferData(id, data, size, offset);
    MarkNotReusable();
    const uint32_t bytes = data != nullptr ? size : 0;
    gfxcmd::WriteHead<gfxcmd::SetComputeBufferData>(*m_CurrentStream, reinterpret_cast<const void*>(uintptr_t(id)), uint64_t(bytes), uint64_t(offset));
    if (bytes != 0)
        gfxcmd::WriteBufferData(*m_CurrentStream, data, bytes, false);
    else
        gfxcmd::FinishCommand(*m_CurrentStream, gfxcmd::SetComputeBufferData::kPublication);
}

void GfxDeviceClient::GetComputeBufferData(uint32_t id, void* out, uint32_t size, uint32_t offset)
{
    if (!m_Serialize)
        return m_RealDevice->GetComputeBufferData(id, out, size, offset);
    if (IsRecordingList())
    {
        // The caller reads its destination when this returns, long before a recording plays.
        MarkNotReusable();
        OnRealDevice([&](GfxDevice& device) { device.GetComputeBufferData(id, out, size, offset); });
        return;
    }
    Send<gfxcmd::GetComputeBufferData>(uint64_t(id), uint64_t(size), uint64_t(offset), uint64_t(reinterpret_cast<uintptr_t>(out)));
    m_Worker->WaitForCommandDone();
}

void GfxDeviceClient::SetComputeBufferCounterValue(uint32_t id, uint32_t value)
{
    if (!m_Serialize)
        return m_RealDevice->SetComputeBufferCounterValue(id, value);
    Send<gfxcmd::SetComputeBufferCounterValue>(reinterpret_cast<const void*>(uintptr_t(id)), value);
}


// Texture and sampler bindings: the stage and count as one pair, then the bindings.
template <typename Command, typename Binding>
void WriteBindings(ThreadedStreamBuffer& stream, int32_t stage, int32_t count, const Binding* bindings)
{
    const uint32_t n = count > 0 && bindings != nullptr ? uint32_t(count) : 0;
    gfxcmd::WriteHead<Command>(stream, gfxcmd::MakePair32(uint32_t(stage), n));
    gfxcmd::WriteBytes(stream, bindings, n * uint32_t(sizeof(Binding)));
    gfxcmd::FinishCommand(stream, Command::kPublication);
}
static_assert(sizeof(GfxTextureParam) == 16 && sizeof(GfxSamplerParam) == 8);

void GfxDeviceClient::SetTextures(int32_t stage, int32_t count, const GfxTextureParam* textures)
{
    if (m_Serialize)
        WriteBindings<gfxcmd::SetTextures>(*m_CurrentStream, stage, count, textures);
    else
        m_RealDevice->SetTextures(stage, count, textures);
}

void GfxDeviceClient::SetSamplers(int32_t stage, int32_t count, const GfxSamplerParam* samplers)
{
    if (m_Serialize)
        WriteBindings<gfxcmd::SetSamplers>(*m_CurrentStream, stage, count, samplers);
    else
        m_RealDevice->SetSamplers(stage, count, samplers);
}

void GfxDeviceClient::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    if (properties.GetPropertyCount() == 0)
        return;
    const uint64_t size = properties.GetFlattenedSize();
    // A sheet too large to lie in the ring in one piece goes to the real device as it is.
    if (!m_Serialize || size > m_CurrentStream->GetMaxNonStreamedSize())
        return OnRealDevice([&](GfxDevice& device) { device.SetShaderPropertiesCopied(properties); });
    gfxcmd::WriteHead<gfxcmd::SetShaderPropertiesCopied>(*m_CurrentStream, size);
    properties.Flatten(m_CurrentStream->GetWriteDataPointer(uint32_t(size), 4));
    gfxcmd::FinishCommand(*m_CurrentStream, gfxcmd::SetShaderPropertiesCopied::kPublication);
}

void GfxDeviceClient::UpdateConstantBuffer(uint64_t key, const void* data, uint32_t size)
{
    if (!m_Serialize)
        return m_RealDevice->UpdateConstantBuffer(key, data, size);
    const uint32_t bytes = data != nullptr ? size : 0;
    gfxcmd::WriteHead<gfxcmd::UpdateConstantBuffer>(*m_CurrentStream, ClientConstantBufferArgs{key, bytes});
    if (bytes != 0)
        gfxcmd::WriteBufferData(*m_CurrentStream, data, bytes, false);
    else
        gfxcmd::FinishCommand(*m_CurrentStream, gfxcmd::UpdateConstantBuffer::kPublication);
}

void GfxDeviceClient::SetConstantBuffers(const uint64_t* oldKeys, const uint64_t* newKeys, int32_t count, uint32_t instancingArraySize)
{
    if (!m_Serialize)
        return m_RealDevice->SetConstantBuffers(oldKeys, newKeys, count, instancingArraySize);
    const uint32_t n = count > 0 ? uint32_t(count) : 0;
    gfxcmd::WriteHead<gfxcmd::SetConstantBuffers>(*m_CurrentStream, uint64_t(n));
    gfxcmd::WriteBytes(*m_CurrentStream, oldKeys, n * 8, 8);
    gfxcmd::WriteBytes(*m_CurrentStream, newKeys, n * 8, 8);
    gfxcmd::U32::Write(*m_CurrentStream, instancingArraySize);
    gfxcmd::FinishCommand(*m_CurrentStream, gfxcmd::SetConstantBuffers::kPublication);
}

void GfxDeviceClient::DeleteTexture(TextureID texture)
{
    WaitForPendingJobFences();
    GfxDeviceClientOps::DeleteTexture(texture);
}

GpuProgram* GfxDeviceClient::CreateGpuProgram(int32_t programType, const char* source, void* extraData)
{
    if (!m_Threaded || IsRealGfxDeviceThread())
        return m_RealDevice->CreateGpuProgram(programType, source, extraData);
    GpuProgram* result = nullptr;
    GpuProgramCreateRequest* request = PostGpuProgramCreateRequest(m_Worker->GetProgramRequests(), programType, source, extraData, &result);
    gfxcmd::U32::Write(*m_CommandStream, gfxcmd::DrainProgramRequests::kId);
    gfxcmd::FinishCommand(*m_CommandStream, gfxcmd::kSync);
    request->done.Wait();
    DestroyGpuProgramCreateRequest(request);
    return result;
}

void GfxDeviceClient::DestroyGpuProgram(GpuProgram* program)
{
    if (!m_Threaded || IsRealGfxDeviceThread())
        m_RealDevice->DestroyGpuProgram(program);
    else
    {
        MarkNotReusable();
        Send<gfxcmd::DestroyGpuProgram>(static_cast<const void*>(program));
    }
}

void GfxDeviceClient::DestroySubProgram(void* subProgram)
{
    if (m_Serialize)
        MarkNotReusable();
    GfxDeviceClientOps::DestroySubProgram(subProgram);
}

// ---- draws ----

namespace
{
// Stores a record's 8-byte word, or two 32-bit members side by side as one: the compiler stores
// such records member by member otherwise, and every store counts on a draw's path.
template <typename T>
inline void StoreWord(char* dst, T* pointer)
{
    std::memcpy(dst, &pointer, 8);
}
inline void StorePair(char* dst, uint32_t low, uint32_t high)
{
    const uint64_t pair = gfxcmd::MakePair32(low, high);
    std::memcpy(dst, &pair, 8);
}

template <typename Sink>
void WriteDrawHead(Sink& sink, GfxBuffer* indexBuffer, int32_t indexFormat, uint32_t streams, uint32_t ranges, VertexDeclaration* declaration)
{
    static_assert(offsetof(ClientDrawBuffersHead, indexFormat) == 8 && offsetof(ClientDrawBuffersHead, streamCount) == 12 &&
                  offsetof(ClientDrawBuffersHead, drawCount) == 16 && offsetof(ClientDrawBuffersHead, unused) == 20 &&
                  offsetof(ClientDrawBuffersHead, declaration) == 24);
    static_assert(std::is_same_v<gfxcmd::DrawBuffers::Items, gfxcmd::ItemList<gfxcmd::Rec8<sizeof(ClientDrawBuffersHead)>>>);
    gfxcmd::U32::Write(sink, gfxcmd::DrawBuffers::kId);
    char* head = static_cast<char*>(sink.GetWriteDataPointer(sizeof(ClientDrawBuffersHead), 8));
    StoreWord(head, indexBuffer);
    StorePair(head + 8, uint32_t(indexFormat), streams);
    StorePair(head + 16, ranges, 0);
    StoreWord(head + 24, declaration);
}

void StoreStream(char* out, GfxBuffer* buffer, uint32_t stride)
{
    static_assert(offsetof(ClientVertexStream, stride) == 8 && offsetof(ClientVertexStream, unused) == 12);
    StoreWord(out, buffer);
    StorePair(out + 8, stride, 0);
}

// A draw's command: its head, then its vertex streams and ranges, in one run when they fit.
struct DrawWriter
{
    GfxBuffer* indexBuffer;
    int32_t indexFormat;
    GfxBuffer* const* vertexBuffers;
    const uint32_t* strides;
    const GfxDrawArgs* draws;
    VertexDeclaration* declaration;

    // The stream array starts 8-aligned: up to 4 bytes of padding before it.
    static constexpr uint64_t Most(uint32_t streams, uint32_t ranges)
    {
        return uint64_t(gfxcmd::kMostHeadSize<gfxcmd::DrawBuffers>) + 4 + uint64_t(streams) * sizeof(ClientVertexStream) +
               uint64_t(ranges) * sizeof(GfxDrawArgs);
    }

    template <typename Sink>
    void Write(Sink& sink, uint32_t streams, uint32_t ranges) const
    {
        WriteDrawHead(sink, indexBuffer, indexFormat, streams, ranges, declaration);
        if (streams != 0)
        {
            char* out = static_cast<char*>(sink.GetWriteDataPointer(streams * uint32_t(sizeof(ClientVertexStream)), 8));
            for (uint32_t i = 0; i < streams; ++i, out += sizeof(ClientVertexStream))
                StoreStream(out, vertexBuffers[i], strides != nullptr ? strides[i] : 0);
        }
        // A library copy would cost more than the record.
        if (ranges != 0)
        {
            auto* out = static_cast<GfxDrawArgs*>(sink.GetWriteDataPointer(ranges * uint32_t(sizeof(GfxDrawArgs)), 4));
            for (uint32_t i = 0; i < ranges; ++i)
                gfxcmd::CopyWords<sizeof(GfxDrawArgs)>(&draws[i], &out[i]);
        }
    }

    // One stream and one range, every value read before the first store: the stores may alias
    // the caller's arrays for all the compiler knows, and pointers to them kept across the stores
    // take registers that would have to be saved.
    template <typename Sink>
    void WriteOneOfEach(Sink& sink) const
    {
        const auto range = gfxcmd::LoadWords<sizeof(GfxDrawArgs)>(draws);
        GfxBuffer* const buffer = vertexBuffers[0];
        const uint32_t stride = strides != nullptr ? strides[0] : 0;
        WriteDrawHead(sink, indexBuffer, indexFormat, 1, 1, declaration);
        StoreStream(static_cast<char*>(sink.GetWriteDataPointer(sizeof(ClientVertexStream), 8)), buffer, stride);
        gfxcmd::StoreWords(range, sink.GetWriteDataPointer(sizeof(GfxDrawArgs), 4));
    }
};
} // namespace

// Nearly every draw has one stream and one range: that shape, with room in the stream, is
// written with its sizes known and no call.
void GfxDeviceClient::DrawBuffers(GfxBuffer* indexBuffer, int32_t indexFormat, GfxBuffer* const* vertexBuffers, const uint32_t* strides,
                                  int32_t streamCount, const GfxDrawArgs* draws, int32_t drawCount, VertexDeclaration* declaration)
{
    // Both counts 1 in one test: a flag for each would take a register of its own.
    if (m_Threaded && ((uint32_t(streamCount) ^ 1u) | (uint32_t(drawCount) ^ 1u)) == 0 && draws != nullptr)
    {
        const DrawWriter writer{indexBuffer, indexFormat, vertexBuffers, strides, draws, declaration};
        ThreadedStreamBuffer& stream = *m_CurrentStream;
        if (stream.WriteIfWithin(DrawWriter::Most(1, 1), [&](auto& sink) { writer.WriteOneOfEach(sink); }))
        {
            gfxcmd::FinishCommand(stream, gfxcmd::DrawBuffers::kPublication);
            return;
        }
    }
    DrawBuffersOtherwise(indexBuffer, indexFormat, vertexBuffers, strides, streamCount, draws, drawCount, declaration);
}

// Flattened: the array reservations are otherwise left as out-of-line calls.
[[gnu::flatten]] void GfxDeviceClient::DrawBuffersOtherwise(GfxBuffer* indexBuffer, int32_t indexFormat, GfxBuffer* const* vertexBuffers,
                                                            const uint32_t* strides, int32_t streamCount, const GfxDrawArgs* draws, int32_t drawCount,
                                                            VertexDeclaration* declaration)
{
    if (!m_Threaded)
    {
        m_RealDevice->DrawBuffers(indexBuffer, indexFormat, vertexBuffers, strides, streamCount, draws, drawCount, declaration);
        return;
    }
    const DrawWriter writer{indexBuffer, indexFormat, vertexBuffers, strides, draws, declaration};
    const uint32_t streams = streamCount > 0 ? uint32_t(streamCount) : 0;
    const uint32_t ranges = drawCount > 0 && draws != nullptr ? uint32_t(drawCount) : 0;
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    stream.WriteWithin(DrawWriter::Most(streams, ranges), [&](auto& sink) { writer.Write(sink, streams, ranges); });
    gfxcmd::FinishCommand(stream, gfxcmd::DrawBuffers::kPublication);
}


void GfxDeviceClient::AddSetPassCallStat()
{
    GfxDevice::AddSetPassCallStat();
    if (m_Threaded)
        Send<gfxcmd::AddSetPassCallStat>();
    else
        m_RealDevice->AddSetPassCallStat();
}

void GfxDeviceClient::ImmediateBegin(int32_t mode, uint32_t channelMask)
{
    if (m_Serialize)
        Send<gfxcmd::ImmediateBegin>(gfxcmd::MakePair32(uint32_t(mode), channelMask));
    else
        m_RealDevice->ImmediateBegin(mode, channelMask);
}
void GfxDeviceClient::ImmediateEnd()
{
    BeforeDrawCall();
    GfxDeviceClientOps::ImmediateEnd();
}

// ---- render surfaces ----

RenderSurfaceBase* GfxDeviceClient::AllocRenderSurface(bool isColor)
{
    auto* surface = static_cast<ClientRenderSurface*>(VX_MALLOC_ALIGNED(kMemGfxThread, sizeof(ClientRenderSurface), 16));
    ZeroSurfaceHead(*surface, isColor);
    if (m_Serialize)
        Send<gfxcmd::AllocRenderSurface>(static_cast<const void*>(surface), uint8_t(isColor ? 1 : 0));
    else
        surface->real = m_RealDevice->AllocRenderSurface(isColor);
    return &surface->head;
}

void GfxDeviceClient::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    if (m_Serialize)
    {
        Send<gfxcmd::DeallocRenderSurface>(static_cast<const void*>(surface));
        return;
    }
    m_RealDevice->DeallocRenderSurface(AsClientSurface(surface)->real);
    VX_FREE(kMemGfxThread, surface);
}

RenderTargetSetup RealRenderTargets(const RenderTargetSetup& setup, GfxDevice& real)
{
    // Each real surface learns its resolve target; missing ones fall back to the back buffer.
    auto toReal = [](RenderSurfaceBase* client) {
        RenderSurfaceBase* surface = RealSurfaceOf(client);
        if (surface != nullptr)
            surface->resolveSurface = RealSurfaceOf(client->resolveSurface);
        return surface;
    };
    RenderTargetSetup result = setup;
    for (uint32_t i = 0; i < setup.colorCount && i < 8; ++i)
        if ((result.color[i] = toReal(setup.color[i])) == nullptr)
            result.color[i] = real.GetBackBufferColorSurface();
    if ((result.depth = toReal(setup.depth)) == nullptr)
        result.depth = real.GetBackBufferDepthSurface();
    return result;
}

bool GfxDeviceClient::CreateColorSurfacePlatform(RenderSurfaceBase* surface, int32_t format)
{
    m_RealDevice->AllocateSurfaceTextureID(surface);
    if (m_Serialize)
    {
        Send<gfxcmd::CreateColorSurfacePlatform>(ClientSurfaceCreateArgs{format, 0, surface});
        return true;
    }
    ClientRenderSurface& client = *AsClientSurface(surface);
    CopyHeadToReal(client);
    return m_RealDevice->CreateColorSurfacePlatform(client.real, format);
}

bool GfxDeviceClient::CreateDepthSurfacePlatform(RenderSurfaceBase* surface, int32_t format)
{
    m_RealDevice->AllocateSurfaceTextureID(surface);
    if (m_Serialize)
    {
        Send<gfxcmd::CreateDepthSurfacePlatform>(ClientSurfaceCreateArgs{format, 0, surface});
        return true;
    }
    ClientRenderSurface& client = *AsClientSurface(surface);
    CopyHeadToReal(client);
    return m_RealDevice->CreateDepthSurfacePlatform(client.real, format);
}

void GfxDeviceClient::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    if (m_Serialize)
        Send<gfxcmd::DestroyRenderSurfacePlatform>(static_cast<const void*>(surface));
    else
        m_RealDevice->DestroyRenderSurfacePlatform(RealSurfaceOf(surface));
}

void GfxDeviceClient::SetSurfaceLoadAction(RenderSurfaceBase* surface, int32_t action)
{
    if (m_Serialize)
        Send<gfxcmd::SetSurfaceLoadAction>(static_cast<const void*>(surface), uint8_t(action));
    else
        m_RealDevice->SetSurfaceLoadAction(RealSurfaceOf(surface), action);
}

void GfxDeviceClient::SetSurfaceStoreAction(RenderSurfaceBase* surface, int32_t action)
{
    if (m_Serialize)
        Send<gfxcmd::SetSurfaceStoreAction>(static_cast<const void*>(surface), uint8_t(action));
    else
        m_RealDevice->SetSurfaceStoreAction(RealSurfaceOf(surface), action);
}

void GfxDeviceClient::ScaleRenderSurface(RenderSurfaceBase* surface, float widthScale, float heightScale)
{
    if (m_Serialize)
        Send<gfxcmd::ScaleRenderSurface>(static_cast<const void*>(surface), widthScale, heightScale);
    else
        m_RealDevice->ScaleRenderSurface(RealSurfaceOf(surface), widthScale, heightScale);
}

void GfxDeviceClient::PrepareSurfaceForUse(RenderSurfaceBase* surface, uint32_t flags)
{
    if (m_Serialize)
        Send<gfxcmd::PrepareSurfaceForUse>(ClientSurfaceUseArgs{surface, flags, 0});
    else
        m_RealDevice->PrepareSurfaceForUse(RealSurfaceOf(surface), flags);
}

template <typename Command, typename T>
void GfxDeviceClient::PassReference(T* data, void (GfxDevice::*release)(T*))
{
    if (!m_Threaded || data == nullptr)
        return (m_RealDevice->*release)(data);
    // A replay would drop the reference again.
    if (IsRecordingList())
        MarkNotReusable();
    Send<Command>(static_cast<const void*>(data));
}
void GfxDeviceClient::ReleaseSharedMeshData(SharedMeshData* data) { PassReference<gfxcmd::ReleaseSharedMeshData>(data, &GfxDevice::ReleaseSharedMeshData); }
void GfxDeviceClient::ReleaseSharedTextureData(SharedTextureData* data)
{
    PassReference<gfxcmd::ReleaseSharedTextureData>(data, &GfxDevice::ReleaseSharedTextureData);
}
void GfxDeviceClient::ReleaseSharedObject(GfxSharedObject* object) { PassReference<gfxcmd::ReleaseSharedObject>(object, &GfxDevice::ReleaseSharedObject); }

void GfxDeviceClient::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    ClientRenderSurface& to = *AsClientSurface(destination);
    const ClientRenderSurface& from = *AsClientSurface(source);
    to.head = from.head;
    to.aliasValue = from.aliasValue;
    to.loadState = from.loadState;
    if (m_Serialize)
        Send<gfxcmd::CopyRenderSurfaceDesc>(static_cast<const void*>(destination), static_cast<const void*>(source));
    else
        m_RealDevice->CopyRenderSurfaceDesc(to.real, from.real);
}

void GfxDeviceClient::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    if (m_Serialize)
        Send<gfxcmd::ResolveColorSurface>(static_cast<const void*>(source), static_cast<const void*>(destination));
    else
        m_RealDevice->ResolveColorSurface(RealSurfaceOf(source), RealSurfaceOf(destination));
}

void GfxDeviceClient::ResolveDepthIntoTexture(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    if (m_Serialize)
        Send<gfxcmd::ResolveDepthIntoTexture>(ClientSurfacePairArgs{source, destination});
    else
        m_RealDevice->ResolveDepthIntoTexture(RealSurfaceOf(source), RealSurfaceOf(destination));
}

void GfxDeviceClient::AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID oldTexture)
{
    if (m_Serialize)
    {
        Send<gfxcmd::AliasRenderSurfacePlatform>(static_cast<const void*>(surface), uint32_t(oldTexture.m_ID));
        return;
    }
    ClientRenderSurface& client = *ClientSurfaceOf(surface);
    CopyHeadToReal(client);
    m_RealDevice->AliasRenderSurfacePlatform(client.real, oldTexture);
}

void GfxDeviceClient::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    if (m_Serialize)
        WriteName(gfxcmd::SetRenderSurfaceName::kId, surface, name);
    else
        m_RealDevice->SetRenderSurfaceName(RealSurfaceOf(surface), name);
}

void GfxDeviceClient::GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (m_Serialize)
        Send<gfxcmd::GrabIntoRenderTexture>(ClientGrabArgs{color, depth, x, y, width, height});
    else
        m_RealDevice->GrabIntoRenderTexture(RealSurfaceOf(color), RealSurfaceOf(depth), x, y, width, height);
}

void GfxDeviceClient::UpdateSurfaceRegion(RenderSurfaceBase* surface, const RectInt& region)
{
    OnRealDevice([&](GfxDevice& real) { real.UpdateSurfaceRegion(RealSurfaceOf(surface), region); });
}
void GfxDeviceClient::UpdateSurfaceRegion2(RenderSurfaceBase* surface, const RectInt& region, int32_t slice)
{
    OnRealDevice([&](GfxDevice& real) { real.UpdateSurfaceRegion2(RealSurfaceOf(surface), region, slice); });
}
void GfxDeviceClient::MarkColorSurfaceUsed(RenderSurfaceBase* surface, int32_t value0, int32_t value1, int32_t value2, float value3)
{
    OnRealDevice([&](GfxDevice& real) { real.MarkColorSurfaceUsed(RealSurfaceOf(surface), value0, value1, value2, value3); });
}
void GfxDeviceClient::MarkDepthSurfaceUsed(RenderSurfaceBase* surface, bool depth, bool stencil, int32_t value0, int32_t value1, int32_t value2, float value3)
{
    OnRealDevice([&](GfxDevice& real) { real.MarkDepthSurfaceUsed(RealSurfaceOf(surface), depth, stencil, value0, value1, value2, value3); });
}
void GfxDeviceClient::MarkColorSurfaceUnused(RenderSurfaceBase* surface, int32_t value)
{
    OnRealDevice([&](GfxDevice& real) { real.MarkColorSurfaceUnused(RealSurfaceOf(surface), value); });
}
void GfxDeviceClient::MarkDepthSurfaceUnused(RenderSurfaceBase* surface, int32_t value)
{
    OnRealDevice([&](GfxDevice& real) { real.MarkDepthSurfaceUnused(RealSurfaceOf(surface), value); });
}

void GfxDeviceClient::DiscardContents(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    surface->loadAction = kGfxLoadActionDontCare;
    AsClientSurface(surface)->loadState = kClientSurfaceUntouched;
    if (m_Serialize)
        Send<gfxcmd::DiscardContents>(static_cast<const void*>(surface));
    else
        m_RealDevice->DiscardContents(RealSurfaceOf(surface));
}

RenderSurfaceBase* GfxDeviceClient::AllocViewRenderSurface()
{
    auto* surface = static_cast<ClientRenderSurface*>(VX_MALLOC_ALIGNED(kMemGfxDevice, sizeof(ClientRenderSurface), 16));
    ZeroSurfaceHead(*surface, false);
    surface->head.isColor = 0;
    return &surface->head;
}

void GfxDeviceClient::InitRenderSurfaceAlias(RenderSurfaceBase* surface, RenderSurfaceBase** out)
{
    ClientRenderSurface& alias = *AsClientSurface(*out);
    RenderSurfaceBase* source = ResolveSurfaceAlias(surface);
    alias.head = *source;
    // Work on the alias goes to the surface it stands for, on both threads.
    alias.head.isAlias = 1;
    alias.head.aliasedSurface = source;
    alias.real = source;
    alias.aliasValue = 0;
    alias.loadState = kClientSurfaceUntouched;
}

void GfxDeviceClient::SetBackBufferColorDepthSurface(const RenderSurfaceBase* color, const RenderSurfaceBase* depth)
{
    // The client's back-buffer records take the descriptions here, on the main thread.
    auto adopt = [](RenderSurfaceBase* backBuffer, const RenderSurfaceBase* from) {
        const ClientRenderSurface* source = from != nullptr ? ClientSurfaceOf(from) : nullptr;
        if (source == nullptr || &source->head == backBuffer)
            return;
        std::memcpy(static_cast<void*>(backBuffer), &source->head, offsetof(RenderSurfaceBase, resolveSurface));
        backBuffer->isBackBuffer = 1;
        backBuffer->isAlias = 0;
    };
    adopt(m_BackBufferColor, color);
    adopt(m_BackBufferDepth, depth);
    if (m_Serialize)
        Send<gfxcmd::SetBackBufferColorDepthSurface>(static_cast<const void*>(color), static_cast<const void*>(depth),
                                                     static_cast<const void*>(m_BackBufferColor), static_cast<const void*>(m_BackBufferDepth));
    else
        m_RealDevice->SetBackBufferColorDepthSurface(RealSurfaceOf(color), RealSurfaceOf(depth));
}

void GfxDeviceClient::FreeRenderSurfaceAlias(RenderSurfaceBase** alias)
{
    if (alias == nullptr || *alias == nullptr)
        return;
    VX_FREE(kMemGfxDevice, *alias);
    *alias = nullptr;
}

void GfxDeviceClient::ValidateRenderTargetSizes() const
{
    const RenderSurfaceBase* color = m_ColorTargets[0];
    const RenderSurfaceBase* depth = m_DepthTarget;
    if (color == nullptr || depth == nullptr || color->isBackBuffer)
        return;
    if (color->width != depth->width || color->height != depth->height)
        ErrorString("Dimensions of color surface does not match dimensions of depth surface");
}

void GfxDeviceClient::SetRenderTargetsImpl(const RenderTargetSetup& setup)
{
    const uint32_t count = setup.colorCount < 8 ? setup.colorCount : 8;
    if (CollectingFrameStats())
    {
        for (uint32_t i = 0; i < 8; ++i)
        {
            RenderSurfaceBase* old = m_ColorTargets[i];
            RenderSurfaceBase* next = i < count ? setup.color[i] : nullptr;
            if (old != nullptr && old != next && AsClientSurface(old)->loadState != kClientSurfaceUntouched)
                AsClientSurface(old)->loadState = kClientSurfaceUnboundAfterUse;
        }
        if (m_DepthTarget != nullptr && m_DepthTarget != setup.depth && AsClientSurface(m_DepthTarget)->loadState != kClientSurfaceUntouched)
            AsClientSurface(m_DepthTarget)->loadState = kClientSurfaceUnboundAfterUse;
    }
    for (uint32_t i = 0; i < 8; ++i)
        m_ColorTargets[i] = i < count ? setup.color[i] : nullptr;
    m_DepthTarget = setup.depth;
    m_ColorTargetCount = int32_t(count);
    ValidateRenderTargetSizes();
    if (m_Serialize)
    {
        Send<gfxcmd::SetRenderTargetsImpl>(setup);
        return;
    }
    const RenderTargetSetup real = RealRenderTargets(setup, *m_RealDevice);
    m_RealDevice->SetRenderTargets(real);
}

// Without native render passes a pass is the base's targets and clears, sent like any other.
void GfxDeviceClient::BeginRenderPassImpl(const RenderPassSetup& setup)
{
    if (!GetGraphicsCaps().hasNativeRenderPass)
    {
        GfxDevice::BeginRenderPassImpl(setup);
        return;
    }
    RenderPassSetup real = setup;
    for (RenderPassAttachment& attachment : real.attachments)
    {
        RenderSurfaceBase* surface = RealSurfaceOf(attachment.surface);
        if (surface != nullptr)
            surface->resolveSurface = RealSurfaceOf(attachment.surface->resolveSurface);
        attachment.surface = surface;
    }
    OnRealDevice([&](GfxDevice& device) { device.BeginRenderPass(real); });
}

void GfxDeviceClient::NextSubPassImpl()
{
    if (!GetGraphicsCaps().hasNativeRenderPass)
        GfxDevice::NextSubPassImpl();
    else
        OnRealDevice([](GfxDevice& device) { device.NextSubPass(); });
}

void GfxDeviceClient::EndRenderPassImpl()
{
    if (!GetGraphicsCaps().hasNativeRenderPass)
        GfxDevice::EndRenderPassImpl();
    else
        OnRealDevice([](GfxDevice& device) { device.EndRenderPass(); });
}

void GfxDeviceClient::ClearLoadFlagsOnActiveTargets()
{
    for (int32_t i = 0; i < m_ColorTargetCount; ++i)
        SetLoadState(m_ColorTargets[i], kClientSurfaceUntouched);
    SetLoadState(m_DepthTarget, kClientSurfaceUntouched);
}

void GfxDeviceClient::ClearLoadFlagsOnSurface(RenderSurfaceBase* surface) { SetLoadState(surface, kClientSurfaceUntouched); }

RenderSurfaceBase* GfxDeviceClient::GetActiveRenderColorSurface(int32_t index)
{
    if (m_CurrentSubPass == -1)
        return index >= 0 && index < 8 ? m_ColorTargets[index] : nullptr;
    const SubPassDesc& pass = m_SubPasses[size_t(m_CurrentSubPass)];
    if (index < 0 || size_t(index) >= pass.colors.size())
        return nullptr;
    return m_Attachments[size_t(pass.colors[size_t(index)])].surface;
}

RenderSurfaceBase* GfxDeviceClient::GetActiveRenderDepthSurface()
{
    if (m_CurrentSubPass == -1)
        return m_DepthTarget;
    return m_DepthAttachmentIndex < 0 ? nullptr : m_Attachments[size_t(m_DepthAttachmentIndex)].surface;
}

int32_t GfxDeviceClient::GetActiveRenderTargetCount()
{
    if (m_CurrentSubPass == -1)
        return m_ColorTargetCount;
    return int32_t(m_SubPasses[size_t(m_CurrentSubPass)].colors.size());
}

namespace
{
int32_t TargetExtent(const RenderSurfaceBase* surface, bool width)
{
    if (surface == nullptr)
        return 0;
    int32_t value = width ? surface->width : surface->height;
    if (value == 0)
        if (const RenderSurfaceBase* real = RealSurfaceOf(surface))
            value = width ? real->width : real->height;
    if ((surface->flags & kSurfaceCreateDynamicScale) != 0)
    {
        const ScaledSurfaceRegistry& registry = GetScaledSurfaceRegistry();
        const float scale = width ? registry.GetWidthScale() : registry.GetHeightScale();
        value = int32_t(std::ceil(float(value) * scale));
    }
    return value;
}
} // namespace

int32_t GfxDeviceClient::GetCurrentTargetWidth() { return TargetExtent(m_ColorTargets[0], true); }
int32_t GfxDeviceClient::GetCurrentTargetHeight() { return TargetExtent(m_ColorTargets[0], false); }
bool GfxDeviceClient::IsRenderingToBackBuffer() { return m_ColorTargets[0] != nullptr && m_ColorTargets[0]->isBackBuffer != 0; }

void GfxDeviceClient::BeforeDrawCall()
{
    if (!CollectingFrameStats())
        return;
    for (int32_t i = 0; i < m_ColorTargetCount; ++i)
        SetLoadState(m_ColorTargets[i], kClientSurfaceDrawn);
    SetLoadState(m_DepthTarget, kClientSurfaceDrawn);
}

bool GfxDeviceClient::HasActiveRandomWriteTarget() { return GetGraphicsCaps().maxRandomWriteTargetCount > 0 && m_RandomWriteTargetSet; }

void GfxDeviceClient::SetRandomWriteTargetTexture(int32_t index, TextureID texture)
{
    m_RandomWriteTargetSet = true;
    GfxDeviceClientOps::SetRandomWriteTargetTexture(index, texture);
}
void GfxDeviceClient::SetRandomWriteTargetBuffer(int32_t index, uint32_t buffer)
{
    m_RandomWriteTargetSet = true;
    GfxDeviceClientOps::SetRandomWriteTargetBuffer(index, buffer);
}
void GfxDeviceClient::ClearRandomWriteTargets()
{
    m_RandomWriteTargetSet = false;
    GfxDeviceClientOps::ClearRandomWriteTargets();
}

// ---- frames and presentation ----

bool GfxDeviceClient::IsReadyForFrame() { return m_Threaded || m_RealDevice->IsReadyForFrame(); }

void GfxDeviceClient::SyncWithPresent()
{
    FlushGfxJobsAtSyncPoint(kGfxSyncWaitForPresent);
    if (m_PresentPending)
    {
        m_Worker->WaitForSignal(GfxDeviceWorker::kPresentDone);
        m_PresentPending = false;
        ++m_PresentWaits;
    }
}

void GfxDeviceClient::BeginFrame()
{
    m_InsideFrame = 1;
    m_StateDirty = 1;
    if (m_Serialize)
    {
        SyncWithPresent();
        Send<gfxcmd::BeginFrame>();
        // The real device's counter belongs to the render thread; the client counts its own.
        ++m_FrameIndex;
        return;
    }
    m_RealDevice->BeginFrame();
    m_FrameIndex = m_RealDevice->GetFrameIndex();
}

void GfxDeviceClient::EndFrame()
{
    if (m_InsideFrame == 0)
        return;
    m_InsideFrame = 0;
    m_StateDirty = 1;
    GfxDeviceClientOps::EndFrame();
}

void GfxDeviceClient::PresentFrame(int32_t) { PresentFrameToDisplay(-1); }

void GfxDeviceClient::PresentFrameToDisplay(int32_t displayIndex)
{
    AsClientSurface(m_BackBufferColor)->loadState = kClientSurfaceUntouched;
    AsClientSurface(m_BackBufferDepth)->loadState = kClientSurfaceUntouched;
    if (!m_Serialize)
    {
        if (displayIndex == -1)
            m_RealDevice->PresentFrame(-1);
        else
            m_RealDevice->PresentFrameToDisplay(displayIndex);
        return;
    }
    // Presents are paced one by one: a replayed one would signal a wait that was never made.
    if (m_RecordingDepth != 0)
        MarkNotReusable();
    const bool wasPending = m_PresentPending;
    m_PresentPending = true;
    ++m_PresentCounter;
    Send<gfxcmd::PresentFrameToDisplay>(ClientPresentArgs{uint8_t(wasPending ? 0 : 1), {0, 0, 0}, displayIndex, m_PresentCounter});
}


void GfxDeviceClient::FinishCommands()
{
    if (!m_Serialize || !m_Threaded)
    {
        m_RealDevice->FinishCommands();
        return;
    }
    SendSync(gfxcmd::FinishCommands::kId);
}

// ---- fences and ownership ----

uint32_t GfxDeviceClient::InsertCPUFence()
{
    if (!m_Threaded)
        return 0;
    // Each replay would pass the fence again and run the counter ahead of the numbers handed out.
    if (m_RecordingDepth != 0)
        MarkNotReusable();
    Send<gfxcmd::InsertCPUFence>();
    m_CommandStream->WakeConsumer();
    m_LastCPUFence = NextCPUFence(m_LastCPUFence);
    return m_LastCPUFence;
}

bool GfxDeviceClient::HasCPUFencePassed(uint32_t fence) { return !m_Threaded || m_Worker->HasCPUFencePassed(fence); }

void GfxDeviceClient::WaitOnCPUFence(uint32_t fence)
{
    if (!m_Threaded)
        return;
    if (!CPUFenceReached(fence, m_LastCPUFence))
    {
        ErrorString("CPU fence is invalid or very old!");
        return;
    }
    m_Worker->WaitOnCPUFence(fence);
}

void GfxDeviceClient::AcquireThreadOwnership()
{
    if (!m_Threaded)
        return;
    if (++m_OwnershipCount != 1)
        return;
    SendSync(gfxcmd::AcquireThreadOwnership::kId);
    m_RealDevice->AcquireThreadOwnership();
    SetRealGfxDeviceThread(uint64_t(GetCurrentThreadID()));
    m_Serialize = false;
}

void GfxDeviceClient::ReleaseThreadOwnership()
{
    if (!m_Threaded)
        return;
    if (--m_OwnershipCount != 0)
        return;
    m_RealDevice->ReleaseThreadOwnership();
    m_Serialize = true;
    SendSync(gfxcmd::ReleaseThreadOwnership::kId);
}

int32_t GfxDeviceClient::GetApiLevel() { return m_RealDevice != nullptr ? m_RealDevice->GetApiLevel() : 0; }
bool GfxDeviceClient::IsValidState() { return m_RealDevice == nullptr || m_RealDevice->IsValidState(); }

// The real device recovers outside a frame, on the thread that owns it; the frame the caller
// was in is reopened only when the recovery worked.
bool GfxDeviceClient::HandleInvalidState()
{
    if (IsValidState())
        return true;
    FlushGfxJobs(*this);
    const bool wasInsideFrame = m_InsideFrame != 0;
    if (wasInsideFrame)
        EndFrame();
    AcquireThreadOwnership();
    const bool recovered = m_RealDevice->HandleInvalidState();
    ReleaseThreadOwnership();
    if (wasInsideFrame && recovered)
        BeginFrame();
    return recovered;
}

void GfxDeviceClient::RunOnDeviceThread(GfxRunOnDeviceFunc function)
{
    if (!m_Serialize)
    {
        function(this, 1);
        return;
    }
    function(this, 0);
    Send<gfxcmd::RunOnDeviceThread>(reinterpret_cast<const void*>(function));
}

void GfxDeviceClient::InvokeDeviceEventCallbacks()
{
    if (!m_Serialize)
    {
        // Callbacks registered on the client live in its own list, which forwarding alone
        // would never run.
        GfxDevice::InvokeDeviceEventCallbacks();
        m_RealDevice->InvokeDeviceEventCallbacks();
        return;
    }
    if (m_DeviceEventCallbacks.empty())
        return;
    for (GfxDeviceEventCallback callback : m_DeviceEventCallbacks)
        callback(this, 0);
    const uint64_t count = m_DeviceEventCallbacks.size();
    gfxcmd::WriteHead<gfxcmd::InvokeDeviceEventCallbacks>(*m_CurrentStream, count);
    gfxcmd::WriteBytes(*m_CurrentStream, m_DeviceEventCallbacks.data(), uint32_t(count * sizeof(GfxDeviceEventCallback)), 8);
    gfxcmd::FinishCommand(*m_CurrentStream, gfxcmd::InvokeDeviceEventCallbacks::kPublication);
}


// ---- frame statistics ----

void GfxDeviceClient::ResetFrameStats()
{
    m_FrameStats.Reset();
    GfxDeviceClientOps::ResetFrameStats();
}

void GfxDeviceClient::BeginFrameStats()
{
    AsClientSurface(m_BackBufferColor)->loadState = kClientSurfaceUntouched;
    AsClientSurface(m_BackBufferDepth)->loadState = kClientSurfaceUntouched;
    GfxDevice::BeginFrameStats();
    s_MainThreadWaitNanoseconds.store(0, std::memory_order_relaxed);
    GfxDeviceClientOps::BeginFrameStats();
}

void GfxDeviceClient::EndFrameStats()
{
    GfxDevice::EndFrameStats();
    const uint64_t waited = s_MainThreadWaitNanoseconds.load(std::memory_order_relaxed);
    m_FrameStats.frameTime -= float(double(waited) * 1e-9);
    GfxDeviceClientOps::EndFrameStats();
}

void GfxDeviceClient::SaveFrameStats()
{
    GfxDevice::SaveFrameStats();
    GfxDeviceClientOps::SaveFrameStats();
}

void GfxDeviceClient::RestoreFrameStats()
{
    GfxDevice::RestoreFrameStats();
    GfxDeviceClientOps::RestoreFrameStats();
}

void GfxDeviceClient::SynchronizeFrameStats()
{
    if (!m_Threaded)
    {
        m_FrameStats = m_RealDevice->GetFrameStats();
        return;
    }
    m_Worker->GetLastFrameStats(m_FrameStats);
    Send<gfxcmd::SynchronizeFrameStats>();
}

// ---- display lists and shader set-up ----

bool GfxDeviceClient::BeginRecording()
{
    // One recording context exists: a second level has nowhere to go.
    if (m_RecordingDepth != 0)
        return false;
    const ClientStreamContext& previous = *m_CurrentContext;
    ClientStreamContext& context = m_Contexts[1];
    std::copy(std::begin(previous.stageActive), std::end(previous.stageActive), context.stageActive);
    context.shadersSet = 0;
    context.stencilRef = 0;
    ++m_RecordingDepth;
    m_IsRecording = 1;
    m_UnrecordedWork = false;
    m_CurrentContext = &context;
    m_CurrentStream = context.stream;
    m_Serialize = true;
    return true;
}

bool GfxDeviceClient::EndRecording(GfxDisplayList** outList, const ShaderPropertySheet* parameters)
{
    if (m_RecordingDepth == 0)
    {
        if (outList != nullptr)
            *outList = nullptr;
        return false;
    }
    ClientStreamContext& context = *m_CurrentContext;
    gfxcmd::WriteCommand<gfxcmd::ReturnFromList>(*context.stream);
    const bool oneTime = context.notReusable != 0 || m_UnrecordedWork;
    auto* list = VX_NEW(ThreadedDisplayList, kMemGfxDevice, *this, context);
    context.Reset();
    --m_RecordingDepth;
    m_IsRecording = m_RecordingDepth != 0 ? 1 : 0;
    m_UnrecordedWork = false;
    m_Serialize = m_RecordingDepth != 0 || (m_Threaded && m_OwnershipCount == 0);
    m_CurrentContext = &m_Contexts[m_RecordingDepth];
    m_CurrentStream = m_CurrentContext->stream;
    list->Call(parameters);
    if (oneTime)
    {
        list->Release();
        list = nullptr;
    }
    if (outList != nullptr)
        *outList = list;
    else if (list != nullptr)
        list->Release();
    return list != nullptr;
}

void GfxDeviceClient::ApplyListShaderStages(const uint8_t stages[6]) { std::copy(stages, stages + 6, m_CurrentContext->stageActive); }

void GfxDeviceClient::SetShaderStages(GpuProgram* const* programs, const GpuProgramParameters* const* params, ClientShadersHead& head)
{
    ClientStreamContext& context = *m_CurrentContext;
    std::fill(std::begin(context.stageActive), std::end(context.stageActive), 0);
    for (int32_t stage = 0; stage < 6; ++stage)
    {
        GpuProgram* program = programs != nullptr ? programs[stage] : nullptr;
        head.programs[stage] = program;
        head.params[stage] = program != nullptr && params != nullptr ? params[stage] : nullptr;
        if (program == nullptr)
            continue;
        context.stageActive[stage] = 1;
        // One GLES program object serves the vertex and fragment stages together.
        if (program->kind == kGpuProgramKindGLES)
            context.stageActive[1] = context.stageActive[2] = 1;
    }
    context.shadersSet = 1;
}

namespace
{
// Stage set-up asks on every draw; the answer depends on the device's type alone, so the
// last type's is kept instead of a full type query each time.
bool IsThreadableDevice(GfxDevice& device)
{
    thread_local const std::type_info* lastType = nullptr;
    thread_local bool lastAnswer = false;
    const std::type_info& type = typeid(device);
    if (&type != lastType)
    {
        lastAnswer = dynamic_cast<GfxThreadableDevice*>(&device) != nullptr;
        lastType = &type;
    }
    return lastAnswer;
}
} // namespace

void InstallShaders(GfxDevice& device, GpuProgram* const* programs, const GpuProgramParameters* const* params, const uint8_t* const* values)
{
    if (IsThreadableDevice(device))
        static_cast<GfxThreadableDevice&>(device).SetShadersThreadable(programs, params, values);
    else
        device.SetShadersMainThread(programs, params, values);
    device.ClearBuiltinDirtyMask();
}

namespace
{
const GpuProgramParamTable* TableOf(const GpuProgramParameters* params) { return reinterpret_cast<const GpuProgramParamTable*>(params); }
} // namespace

void WriteAndInstallShaders(GfxDevice& device, GpuProgram* const* programs, const GpuProgramParameters* const* params, const ShaderPropertySheet* local,
                            const ShaderPropertySheet* global, const BuiltinValueView& builtins)
{
    // Set up once per draw: a pass's values nearly always fit on the stack.
    alignas(16) uint8_t stack[2048];
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign_external(stack, sizeof(stack));
    buffer.resize_uninitialized(0);
    size_t offsets[6];
    for (int32_t stage = 0; stage < 6; ++stage)
    {
        offsets[stage] = buffer.size();
        if (params[stage] != nullptr)
            WriteParameterValues(*TableOf(params[stage]), local, global, builtins, buffer, 0, nullptr, nullptr);
    }
    // Pointers only now: a growth moves what was written before.
    const uint8_t* values[6] = {};
    for (int32_t stage = 0; stage < 6; ++stage)
        if (params[stage] != nullptr)
            values[stage] = buffer.data() + offsets[stage];
    InstallShaders(device, programs, params, values);
}

void GfxDeviceClient::SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParameters* const* params, const uint8_t* const* values)
{
    ClientShadersHead head;
    SetShaderStages(programs, params, head);
    if (!m_Serialize)
    {
        InstallShaders(*m_RealDevice, head.programs, head.params, values);
        return;
    }
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    gfxcmd::WriteHead<gfxcmd::SetShadersMainThread>(stream, head);
    for (int32_t stage = 0; stage < 6; ++stage)
    {
        if (head.programs[stage] == nullptr)
            continue;
        const uint8_t* stageValues = values != nullptr ? values[stage] : nullptr;
        const uint32_t size = head.params[stage] != nullptr ? uint32_t(MeasureParameterValues(*TableOf(head.params[stage]), stageValues)) : 0u;
        gfxcmd::U32::Write(stream, size);
        gfxcmd::WriteBytes(stream, stageValues, size);
    }
    gfxcmd::FinishCommand(stream, gfxcmd::SetShadersMainThread::kPublication);
}

void GfxDeviceClient::SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParamTable* const* tables, const ShaderPropertySheet* local,
                                           const ShaderPropertySheet* global)
{
    const GpuProgramParameters* params[6];
    for (int32_t stage = 0; stage < 6; ++stage)
        params[stage] = tables != nullptr ? reinterpret_cast<const GpuProgramParameters*>(tables[stage]) : nullptr;
    ClientShadersHead head;
    SetShaderStages(programs, params, head);
    const BuiltinValueView builtins = MakeBuiltinValueView(m_BuiltinParams);
    if (!m_Serialize)
    {
        WriteAndInstallShaders(*m_RealDevice, head.programs, head.params, local, global, builtins);
        return;
    }
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    gfxcmd::WriteHead<gfxcmd::SetShadersMainThread>(stream, head);
    for (int32_t stage = 0; stage < 6; ++stage)
    {
        if (head.programs[stage] == nullptr)
            continue;
        const GpuProgramParamTable* table = TableOf(head.params[stage]);
        const uint32_t size = table != nullptr ? table->valueBufferSize : 0u;
        gfxcmd::U32::Write(stream, size);
        if (size == 0)
            continue;
        // The values are written where the stream will carry them; the table's size bounds them.
        auto* at = static_cast<uint8_t*>(stream.GetWriteDataPointer(size, 4));
        dynamic_array<uint8_t> view(kMemDynamicArray);
        view.assign_external(at, size);
        view.resize_uninitialized(0);
        const uint64_t offset = uint64_t(at - reinterpret_cast<const uint8_t*>(stream.GetReadBuffer()));
        // A texture no sheet holds gets no patch, so a replay could not fill it in: the recording is one-time.
        bool unpatchable = false;
        WriteParameterValues(*table, local, global, builtins, view, offset, m_IsRecording != 0 ? &m_CurrentContext->patches : nullptr,
                             m_IsRecording != 0 ? &unpatchable : nullptr);
        if (unpatchable)
            MarkNotReusable();
        const size_t written = std::min<size_t>(view.size(), size);
        if (view.owns_data())
            std::memcpy(at, view.data(), written);
        std::memset(at + written, 0, size - written);
    }
    gfxcmd::FinishCommand(stream, gfxcmd::SetShadersMainThread::kPublication);
}

// ---- asynchronous readback ----

namespace
{
ThreadedAsyncReadbackData* AsClientReadback(GfxAsyncReadbackData* data) { return static_cast<ThreadedAsyncReadbackData*>(data); }

// The render thread's answer for the latest request, once it has executed it.
void TakeProcessedStatus(ThreadedAsyncReadbackData& record)
{
    if (record.processedRequest.load(std::memory_order_acquire) == record.requestsPosted)
        record.status = record.processedStatus.load(std::memory_order_acquire);
}
} // namespace

GfxAsyncReadbackData* GfxDeviceClient::CreateAsyncReadbackData()
{
    auto* record = VX_NEW(ThreadedAsyncReadbackData, kMemGfxThread);
    if (m_Serialize)
        Send<gfxcmd::CreateAsyncReadbackData>(static_cast<const void*>(record));
    else
        record->real = m_RealDevice->CreateAsyncReadbackData();
    return record;
}

void GfxDeviceClient::DeleteAsyncReadbackData(GfxAsyncReadbackData* data)
{
    if (data == nullptr)
        return;
    if (m_Serialize)
    {
        Send<gfxcmd::DeleteAsyncReadbackData>(static_cast<const void*>(data));
        return;
    }
    m_RealDevice->DeleteAsyncReadbackData(AsClientReadback(data)->real);
    VX_DELETE(AsClientReadback(data), kMemGfxThread);
}

void GfxDeviceClient::RequestAsyncReadbackData(GfxAsyncReadbackData* data, const GfxReadbackRequest* request)
{
    ThreadedAsyncReadbackData& record = *AsClientReadback(data);
    if (!m_Serialize)
    {
        m_RealDevice->RequestAsyncReadbackData(record.real, request);
        record.status = record.real->status;
        return;
    }
    ++record.requestsPosted;
    ClientReadbackRequestArgs args{};
    args.request = request;
    Send<gfxcmd::RequestAsyncReadbackData>(static_cast<const void*>(&record), args, uint32_t(record.requestsPosted));
    record.status = 1;
}

void GfxDeviceClient::UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait)
{
    ThreadedAsyncReadbackData& record = *AsClientReadback(data);
    if (!m_Serialize)
    {
        m_RealDevice->UpdateAsyncReadbackData(record.real, wait);
        record.status = record.real->status;
        return;
    }
    TakeProcessedStatus(record);
    if (record.status != 1)
        return;
    // A recorded update never waits: each replay would signal a waiter that is not there.
    const bool sync = wait && WritesToRenderThread();
    Send<gfxcmd::UpdateAsyncReadbackData>(static_cast<const void*>(&record), uint8_t(sync ? 1 : 0), uint32_t(record.requestsPosted));
    if (!sync)
        return;
    m_CurrentStream->WakeConsumer();
    m_Worker->WaitForCommandDone();
    TakeProcessedStatus(record);
}

// ---- compute programs ----

GfxComputeProgram* GfxDeviceClient::CreateComputeProgram(const uint8_t* code, uint32_t size)
{
    if (!m_Serialize)
    {
        // A device without compute keeps answering null, so callers can still tell.
        GfxComputeProgram* real = m_RealDevice->CreateComputeProgram(code, size);
        if (real == nullptr)
            return nullptr;
        auto* handle = VX_NEW(ComputeProgramHandle, kMemGfxThread);
        handle->real = real;
        return reinterpret_cast<GfxComputeProgram*>(handle);
    }
    auto* handle = VX_NEW(ComputeProgramHandle, kMemGfxThread);
    MarkNotReusable();
    gfxcmd::WriteHead<gfxcmd::CreateComputeProgram>(*m_CurrentStream, ClientComputeCreateArgs{handle, 0, size});
    gfxcmd::WriteBufferData(*m_CurrentStream, code, size, false);
    return reinterpret_cast<GfxComputeProgram*>(handle);
}

void GfxDeviceClient::DestroyComputeProgram(GfxComputeProgram** program)
{
    if (program == nullptr || *program == nullptr)
        return;
    ComputeProgramHandle* handle = AsComputeHandle(*program);
    if (m_Serialize)
    {
        MarkNotReusable();
        Send<gfxcmd::DestroyComputeProgram>(static_cast<const void*>(handle));
    }
    else
    {
        m_RealDevice->DestroyComputeProgram(&handle->real);
        VX_DELETE(handle, kMemGfxThread);
    }
    *program = nullptr;
}

void GfxDeviceClient::SetComputeProgram(GfxComputeProgram* program)
{
    if (program == nullptr)
        return;
    if (m_Serialize)
        Send<gfxcmd::SetComputeProgram>(static_cast<const void*>(program));
    else
        m_RealDevice->SetComputeProgram(RealComputeProgram(program));
}

void GfxDeviceClient::ResolveComputeProgramResources(GfxComputeProgram* program, GfxComputeResolveRequest* request)
{
    if (program == nullptr)
        return;
    if (!m_Serialize || !m_Threaded)
    {
        m_RealDevice->ResolveComputeProgramResources(RealComputeProgram(program), request);
        return;
    }
    ClientComputeResolveArgs args{};
    args.handle = program;
    args.request = request;
    gfxcmd::WriteHead<gfxcmd::ResolveComputeProgramResources>(*m_CommandStream, args);
    gfxcmd::FinishCommand(*m_CommandStream, gfxcmd::kSync);
    m_Worker->WaitForCommandDone();
}

void GfxDeviceClient::DispatchComputeProgram(GfxComputeProgram* program, int32_t x, int32_t y, int32_t z)
{
    if (program == nullptr)
        return;
    if (m_Serialize)
        Send<gfxcmd::DispatchComputeProgram>(static_cast<const void*>(program), uint32_t(x), uint32_t(y), uint32_t(z));
    else
        m_RealDevice->DispatchComputeProgram(RealComputeProgram(program), x, y, z);
}

void GfxDeviceClient::DispatchComputeProgramIndirect(GfxComputeProgram* program, uint32_t argsBuffer, uint32_t argsOffset)
{
    if (program == nullptr)
        return;
    if (m_Serialize)
        Send<gfxcmd::DispatchComputeProgramIndirect>(static_cast<const void*>(program), argsBuffer, argsOffset);
    else
        m_RealDevice->DispatchComputeProgramIndirect(RealComputeProgram(program), argsBuffer, argsOffset);
}

// ---- compute constant buffers: the caller holds client ids, the commands carry the handles ----

namespace
{
constexpr int32_t kConstantBuffersPerCommand = 8;
} // namespace

const ComputeConstantBufferHandle* GfxDeviceClient::FindConstantBuffer(uint32_t id) const
{
    auto found = m_ConstantBuffers.find(id);
    return found != m_ConstantBuffers.end() ? found->second : nullptr;
}

void GfxDeviceClient::CreateComputeConstantBuffers(int32_t count, const uint32_t* sizes, uint32_t* out)
{
    if (count <= 0 || sizes == nullptr || out == nullptr)
        return;
    std::vector<uint32_t> reals(size_t(count), 0u);
    if (!m_Serialize)
        m_RealDevice->CreateComputeConstantBuffers(count, sizes, reals.data());
    ComputeConstantBufferHandle* handles[kConstantBuffersPerCommand];
    for (int32_t first = 0; first < count; first += kConstantBuffersPerCommand)
    {
        const int32_t n = std::min(count - first, kConstantBuffersPerCommand);
        for (int32_t i = 0; i < n; ++i)
        {
            const int32_t index = first + i;
            // A device without compute buffers keeps answering 0.
            if (!m_Serialize && reals[size_t(index)] == 0)
            {
                out[index] = 0;
                handles[i] = nullptr;
                continue;
            }
            auto* handle = VX_NEW(ComputeConstantBufferHandle, kMemGfxThread);
            handle->real = reals[size_t(index)];
            handle->size = int32_t(sizes[index]);
            const uint32_t id = m_NextConstantBufferId++;
            m_ConstantBuffers[id] = handle;
            out[index] = id;
            handles[i] = handle;
        }
        if (m_Serialize)
        {
            gfxcmd::WriteHead<gfxcmd::CreateComputeConstantBuffers>(*m_CurrentStream, uint32_t(n));
            gfxcmd::WriteBytes(*m_CurrentStream, handles, uint32_t(n * sizeof(void*)), 8);
            gfxcmd::FinishCommand(*m_CurrentStream, gfxcmd::CreateComputeConstantBuffers::kPublication);
        }
    }
}

void GfxDeviceClient::DestroyComputeConstantBuffers(int32_t count, uint32_t* buffers)
{
    if (count <= 0 || buffers == nullptr)
        return;
    ComputeConstantBufferHandle* handles[kConstantBuffersPerCommand];
    for (int32_t first = 0; first < count; first += kConstantBuffersPerCommand)
    {
        int32_t n = 0;
        for (int32_t i = first; i < std::min(count, first + kConstantBuffersPerCommand); ++i)
        {
            auto found = m_ConstantBuffers.find(buffers[i]);
            if (found == m_ConstantBuffers.end())
                continue;
            handles[n++] = found->second;
            m_ConstantBuffers.erase(found);
        }
        if (n == 0)
            continue;
        if (m_Serialize)
        {
            gfxcmd::WriteHead<gfxcmd::DestroyComputeConstantBuffers>(*m_CurrentStream, uint32_t(n));
            gfxcmd::WriteBytes(*m_CurrentStream, handles, uint32_t(n * sizeof(void*)), 8);
            gfxcmd::FinishCommand(*m_CurrentStream, gfxcmd::DestroyComputeConstantBuffers::kPublication);
            continue;
        }
        uint32_t reals[kConstantBuffersPerCommand];
        for (int32_t i = 0; i < n; ++i)
        {
            reals[i] = handles[i]->real;
            VX_DELETE(handles[i], kMemGfxThread);
        }
        m_RealDevice->DestroyComputeConstantBuffers(n, reals);
    }
    std::fill(buffers, buffers + count, 0u);
}

void GfxDeviceClient::UpdateComputeConstantBuffers(int32_t count, const uint32_t* buffers, uint32_t dirtyMask, const uint8_t* data, const uint32_t* sizes,
                                                   const uint32_t* offsets, const int32_t* bindings)
{
    if (count <= 0 || buffers == nullptr || sizes == nullptr || offsets == nullptr || bindings == nullptr)
        return;
    const int32_t n = std::min(count, kConstantBuffersPerCommand);
    if (!m_Serialize)
    {
        uint32_t reals[kConstantBuffersPerCommand];
        for (int32_t i = 0; i < n; ++i)
        {
            const ComputeConstantBufferHandle* handle = FindConstantBuffer(buffers[i]);
            reals[i] = handle != nullptr ? handle->real : 0u;
        }
        m_RealDevice->UpdateComputeConstantBuffers(n, reals, dirtyMask, data, sizes, offsets, bindings);
        return;
    }
    uint64_t dataSize = 0;
    ClientConstantBufferUpdate updates[kConstantBuffersPerCommand];
    for (int32_t i = 0; i < n; ++i)
    {
        updates[i] = ClientConstantBufferUpdate{const_cast<ComputeConstantBufferHandle*>(FindConstantBuffer(buffers[i])), sizes[i], offsets[i], bindings[i], 0};
        if (data != nullptr && (dirtyMask >> i & 1) != 0)
            dataSize = std::max<uint64_t>(dataSize, uint64_t(offsets[i]) + sizes[i]);
    }
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    gfxcmd::WriteHead<gfxcmd::UpdateComputeConstantBuffers>(stream, uint32_t(n), dirtyMask);
    gfxcmd::WriteBytes(stream, updates, uint32_t(n * sizeof(ClientConstantBufferUpdate)), 8);
    gfxcmd::U64::Write(stream, dataSize);
    if (dataSize != 0)
        gfxcmd::WriteBufferData(stream, data, uint32_t(dataSize), false);
    else
        gfxcmd::FinishCommand(stream, gfxcmd::UpdateComputeConstantBuffers::kPublication);
}
