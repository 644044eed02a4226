#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include <algorithm>
#include <cstring>
#include "Host/Metal/MetalDevice.h"
#include "Runtime/GfxDevice/DeviceFrameCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceIds.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/metal/MetalMainDisplay.h"
#include "Runtime/GfxDevice/metal/MetalRenderSurfaces.h"
#include "Runtime/GfxDevice/metal/MetalTextureEntryPool.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/Base/ShaderPropertyLookup.h"
#include "Runtime/Threads/AtomicSemaphore.h"
#include "Runtime/Utilities/Word.h"

using namespace host::metal;

Slot<IMetalMainDisplay> gMetalMainDisplay("MetalMainDisplay");

namespace
{
GfxDeviceMetal* s_MetalDevice = nullptr;
// The two back-buffer surface records the shell's surfaces are copied into.
MetalRenderSurface s_BackBufferColor;
MetalDepthSurface s_BackBufferDepth;
} // namespace

GfxDeviceMetal* GetMetalGfxDevice() { return s_MetalDevice; }

GfxDevice* CreateMetalGfxDevice()
{
    LookUpMetalClasses();
    IMetalMainDisplay* display = gMetalMainDisplay.Get();
    Device* device = display != nullptr ? display->InitRenderingMTL() : nullptr;
    SetMetalDevice(device);
    if (device == nullptr)
        return nullptr;
    // Later code sets the heap descriptor's size and storage on systems without heaps too.
    if (ClassInfo* heap = GetMetalClass(kMTLHeapDescriptor))
    {
        if (!heap->HasProperty("storageMode"))
            heap->AddMethod("setStorageMode:", "v24@0:8Q16");
        if (!heap->HasProperty("size"))
            heap->AddMethod("setSize:", "v24@0:8Q16");
    }
    InitMetalGraphicsCaps(GetGraphicsCaps(), *device, display->OSVersion(), display->PhysicalMemoryMB(), display->DisplayGamut());
    return VX_NEW(GfxDeviceMetal, kMemGfxDevice);
}

// ---- GfxDeviceMetalBase ----

GfxDeviceMetalBase::GfxDeviceMetalBase() : GfxThreadableDevice(kMemGfxDevice), m_StateCaches(std::make_unique<DeviceStateCaches>())
{
    ClearRandomWriteTargets();
    InvalidateState();
    ResetFrameStats();
    m_Renderer = kGfxRendererMetal;
    m_MaxBufferedFrames = 4;
    m_UserBackfaceMode = 0;
    m_GlobalDepthBias = m_GlobalSlopeDepthBias = 0.0f;
    m_StateDirty = 1;
    m_StereoSupport.Init(this, *this);
}

GfxDeviceMetalBase::~GfxDeviceMetalBase()
{
    m_Context.renderEncoder.Reset();
    m_Context.computeEncoder.Reset();
    m_Context.renderPassDescriptor.Reset();
    m_Context.currentCommandBuffer.Reset();
    m_Context.earlyCommandBuffer.Reset();
    m_DepthStencilCache.ForEach([](const DepthStencilKey&, host::metal::DepthStencilState* state) { state->Release(); });
    m_DepthStencilCache.Clear();
}

DeviceBlendState* GfxDeviceMetalBase::CreateBlendState(const GfxBlendState& desc) { return const_cast<MetalBlendState*>(m_StateCaches->Get(desc)); }
DeviceDepthState* GfxDeviceMetalBase::CreateDepthState(const GfxDepthState& desc) { return const_cast<MetalDepthState*>(m_StateCaches->Get(desc)); }
DeviceStencilState* GfxDeviceMetalBase::CreateStencilState(const GfxStencilState& desc) { return const_cast<MetalStencilState*>(m_StateCaches->Get(desc)); }
DeviceRasterState* GfxDeviceMetalBase::CreateRasterState(const GfxRasterState& desc) { return const_cast<MetalRasterState*>(m_StateCaches->Get(desc)); }

// The blend state enters the pipeline key at the next draw, so it raises no flag.
void GfxDeviceMetalBase::SetBlendState(const DeviceBlendState* state) { m_CurrentBlend = static_cast<const MetalBlendState*>(state); }

void GfxDeviceMetalBase::SetRasterState(const DeviceRasterState* state)
{
    if (state == m_CurrentRaster)
        return;
    m_CurrentRaster = static_cast<const MetalRasterState*>(state);
    m_RasterDirty = true;
}

void GfxDeviceMetalBase::SetDepthState(const DeviceDepthState* state)
{
    if (state == m_CurrentDepth)
        return;
    m_CurrentDepth = static_cast<const MetalDepthState*>(state);
    m_DepthStencilDirty = true;
}

void GfxDeviceMetalBase::SetStencilState(const DeviceStencilState* state, int32_t stencilRef)
{
    if (state == m_CurrentStencil && stencilRef == m_StencilRef)
        return;
    m_CurrentStencil = static_cast<const MetalStencilState*>(state);
    m_StencilRef = stencilRef;
    m_DepthStencilDirty = true;
}

DepthStencilKey GfxDeviceMetalBase::CurrentDepthStencilKey(bool hasDepth, bool hasStencil) const
{
    return MakeDepthStencilKey(m_CurrentDepth, m_CurrentStencil, GetInvertProjectionMatrix(), hasDepth, hasStencil);
}

host::metal::DepthStencilState* GfxDeviceMetalBase::GetOrCreateDepthStencilState(const DepthStencilKey& key)
{
    return m_DepthStencilCache.FindOrCreate(key, [](const DepthStencilKey& k) -> host::metal::DepthStencilState* {
        host::metal::Device* device = GetMetalDevice();
        return device != nullptr ? NewDepthStencilStateObject(*device, k, GetGraphicsCaps().metal.swapsStencilFrontBack) : nullptr;
    });
}

void GfxDeviceMetalBase::InvalidateState()
{
    GfxDevice::InvalidateState();
    m_RasterDirty = m_DepthStencilDirty = true;
    m_StencilRef = -1;
}

void GfxDeviceMetalBase::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    // Multi-pass stereo draws each eye in its own viewport.
    if (GetSinglePassStereo() == 1)
        return;
    RectInt device = rect;
    FlipRectForSurface(m_Context.colorSurfaces[0], device);
    m_Context.viewport = device;
    ApplyViewport();
}

void GfxDeviceMetalBase::StereoSetViewport(const RectInt& rect)
{
    m_Context.viewport = rect;
    ApplyViewport();
}

void GfxDeviceMetalBase::SetScissorRect(const RectInt& rect)
{
    m_Context.scissorEnabled = true;
    StereoSetScissorRect(rect);
}

void GfxDeviceMetalBase::StereoSetScissorRect(const RectInt& rect)
{
    RectInt device = rect;
    FlipRectForSurface(m_Context.colorSurfaces[0], device);
    m_Context.scissor = device;
    ApplyScissor();
}

void GfxDeviceMetalBase::DisableScissor()
{
    if (const RenderSurfaceBase* first = m_Context.colorSurfaces[0])
    {
        m_Context.scissor = RectInt{0, 0, int32_t(first->width), int32_t(first->height)};
        m_Context.scissorEnabled = true;
        ApplyScissor();
    }
    m_Context.scissorEnabled = false;
}

void GfxDeviceMetalBase::ApplyViewport()
{
    if (host::metal::RenderCommandEncoder* encoder = m_Context.renderEncoderOpen ? m_Context.renderEncoder.Get() : nullptr)
    {
        const RectInt& v = m_Context.viewport;
        encoder->setViewport(double(float(v.x)), double(float(v.y)), double(float(std::max(v.width, 0))), double(float(std::max(v.height, 0))), 0.0, 1.0);
    }
}

void GfxDeviceMetalBase::ApplyScissor()
{
    host::metal::RenderCommandEncoder* encoder = m_Context.renderEncoderOpen ? m_Context.renderEncoder.Get() : nullptr;
    if (encoder == nullptr || !m_Context.scissorEnabled)
        return;
    const RectInt& s = m_Context.scissor;
    encoder->setScissorRect(uint32_t(std::max(s.x, 0)), uint32_t(std::max(s.y, 0)), uint32_t(std::max(s.width, 0)), uint32_t(std::max(s.height, 0)));
}

void GfxDeviceMetalBase::DestroySubProgram(void* subProgram) { FreeShaderSubProgram(subProgram); }

// ---- Programs ----

GpuProgram* GfxDeviceMetalBase::CreateGpuProgram(int32_t programType, const char* source, void* createInfo)
{
    if (createInfo == nullptr)
        return nullptr;
    auto& info = *static_cast<GpuProgramCreateInfo*>(createInfo);
    const uint8_t* code = info.code != nullptr ? info.code : reinterpret_cast<const uint8_t*>(source);
    const size_t size = info.code != nullptr ? info.codeSize : source != nullptr ? std::strlen(source)
                                                                                 : 0;
    // A code-less vertex program is the shared stand-in.
    if ((programType != 23 && programType != 24) || (programType == 23 && size == 0))
        return GfxDevice::CreateGpuProgram(programType, size == 0 ? nullptr : source, createInfo);
    GpuProgram* program = CreateMetalGpuProgram(programType, code, size);
    program->channelMask = info.channelMask;
    std::copy(std::begin(info.channelBindings), std::end(info.channelBindings), program->channelBindings);
    return program;
}

void GfxDeviceMetalBase::InstallProgram(int32_t stage, GpuProgram* program, const void* parameters)
{
    if (stage < 0 || stage >= 6)
        return;
    m_InstalledPrograms[stage] = program;
    m_InstalledParameters[stage] = parameters;
}

void GfxDeviceMetalBase::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    for (int32_t stage = 0; stage < 6; ++stage)
        if (m_InstalledPrograms[stage] == program)
            InstallProgram(stage, nullptr, nullptr);
    VX_DELETE(program, kMemGfxDevice);
}

void GfxDeviceMetalBase::SetGpuProgramName(GpuProgram* program, const char* name)
{
    auto* metal = dynamic_cast<GpuProgramMetal*>(program);
    if (metal == nullptr || name == nullptr)
        return;
    metal->label = name;
    if (metal->patchKernel && GetGraphicsCaps().metal.hasSetLabel)
        metal->patchKernel->setLabel(name);
}

bool GfxDeviceMetalBase::IsShaderActive(int32_t stage)
{
    // The two tessellation stages are the vertex program's patch.
    if (stage == 4 || stage == 5)
    {
        const auto* vertex = dynamic_cast<const GpuProgramMetal*>(m_InstalledPrograms[0]);
        return vertex != nullptr && vertex->patchType != 0;
    }
    return GetInstalledProgram(stage) != nullptr;
}

VertexDeclaration* GfxDeviceMetalBase::GetVertexDeclaration(const VertexChannelsInfo& layout) { return m_VertexDeclarations.GetVertexDeclaration(layout); }

void GfxDeviceMetalBase::ClearRandomWriteTargets()
{
    std::fill(std::begin(m_RandomWriteTextures), std::end(m_RandomWriteTextures), TextureID{});
    std::fill(std::begin(m_RandomWriteBuffers), std::end(m_RandomWriteBuffers), 0u);
    m_RandomWriteHighest = -1;
}

void* GfxDeviceMetalBase::GetNativeGfxDevice() { return GetMetalDevice(); }

RenderSurfaceBase* GfxDeviceMetalBase::GetActiveRenderColorSurface(int32_t index)
{
    return index >= 0 && index < 8 ? m_Context.colorSurfaces[index] : nullptr;
}

void GfxDeviceMetalBase::SetBackBufferColorDepthSurface(const RenderSurfaceBase* color, const RenderSurfaceBase* depth)
{
    GfxDevice::SetBackBufferColorDepthSurface(color, depth);
    FinishPendingRenderTargetWork(true);
}

void GfxDeviceMetalBase::BeginFrame()
{
    m_InsideFrame = 1;
    m_StateDirty = 1;
    if (m_FrameTiming != nullptr)
        m_FrameTiming->BeginFrame();
}

void GfxDeviceMetalBase::EndFrame()
{
    m_InsideFrame = 0;
    m_StateDirty = 1;
    if (m_FrameTiming != nullptr)
        m_FrameTiming->EndFrame();
}

void GfxDeviceMetalBase::SetRenderTargetsImpl(const RenderTargetSetup& setup)
{
    FinishPendingRenderTargetWork(false);
    StoreTargetSetup(setup);
    CommitIfSplitting();
}

void GfxDeviceMetalBase::CommitIfSplitting()
{
    if (!GetGraphicsCaps().metal.splitsCommandBuffers)
        return;
    if (!m_Context.renderEncoderOpen)
        CommitCommandBuffer(m_Context, WaitNone);
    else
        m_Context.commitAfterRenderEncoder = true;
}

BufferMetal* GfxDeviceMetalBase::FindComputeBuffer(uint32_t id) const
{
    auto found = m_ComputeBuffers.find(id);
    return found != m_ComputeBuffers.end() ? found->second : nullptr;
}

// ---- GfxDeviceMetal ----

GfxDeviceMetal::GfxDeviceMetal()
{
    s_MetalDevice = this;
    m_FrameTiming = VX_NEW(FrameTimingManagerMetal, kMemGfxDevice);
    m_FrameTimingManager = m_FrameTiming;
    // Four permits (the semaphore's cap), whatever an earlier device left.
    GetMetalFrameSemaphore().Signal(m_MaxBufferedFrames);
    // isColor tells the release which record it has.
    s_BackBufferColor.isColor = 1;
    s_BackBufferDepth.isColor = 0;
    ReleaseSurfaceTextures(s_BackBufferColor);
    ReleaseSurfaceTextures(s_BackBufferDepth);
    static_cast<RenderSurfaceBase&>(s_BackBufferColor) = RenderSurfaceBase{};
    static_cast<RenderSurfaceBase&>(s_BackBufferDepth) = RenderSurfaceBase{};
    s_BackBufferColor.isColor = 1;
    s_BackBufferColor.isBackBuffer = s_BackBufferDepth.isBackBuffer = 1;
    m_BackBufferColor = &s_BackBufferColor;
    m_BackBufferDepth = &s_BackBufferDepth;
    FinishPendingRenderTargetWork(true);
    m_ConstantScratch = std::make_unique<MetalScratchBuffer>(kMetalScratchConstants, 4194304u, 16u, 4u);
    m_ComputeScratch = std::make_unique<MetalScratchBuffer>(kMetalScratchComputeData, 4194304u, 1u, 4u, 67108864u);
    CreateDefaultChannelBuffers();
    ::InvokeDeviceEventCallbacks(kGfxRendererMetal, 0);
}

GfxDeviceMetal::~GfxDeviceMetal()
{
    ::InvokeDeviceEventCallbacks(kGfxRendererMetal, 1);
    ReleaseDefaultBuffers();
    while (GfxBuffer* buffer = GetBufferListFirst())
        DeleteBuffer(buffer);
    // What was recorded goes to the GPU, so the frame numbers the scratch chunks wait on move.
    FinishPendingRenderTargetWork(false);
    CommitCommandBuffer(m_Context, WaitCompleted);
    m_ConstantScratch.reset();
    m_ComputeScratch.reset();
    ReleaseDeferredChunks(m_DeferredChunks, true);
    m_PendingMirrors.clear();
    m_HandedOut.ForEach([](const TextureID&, host::metal::Texture* texture) { texture->Release(); });
    m_HandedOut.Clear();
    m_ClearShader.vertexProgram.reset();
    m_ClearShader.fragmentProgram.reset();
    while (!m_LiveTextureIds.empty())
        DeleteTextureId(TextureID{*m_LiveTextureIds.begin()});
    m_TextureBindings.ReleaseAll();
    m_BackBufferColor = m_BackBufferDepth = nullptr;
    s_MetalDevice = nullptr;
    ResetMetalCommandQueue();
    // Completion handlers reach the timing through the device, which is gone now.
    m_FrameTimingManager = nullptr;
    VX_DELETE(m_FrameTiming, kMemGfxDevice);
    m_FrameTiming = nullptr;
}

void GfxDeviceMetal::SubmitPendingWork()
{
    FinishPendingRenderTargetWork(true);
    EndMetalFrameSubmit();
    RecycleFrameScratchMemory();
}

void GfxDeviceMetal::EndMetalFrameSubmit()
{
    AtomicSemaphore& permits = GetMetalFrameSemaphore();
    permits.Wait();
    if (m_Context.currentCommandBuffer)
    {
        const int32_t frame = MetalFrameCounter.load(std::memory_order_relaxed);
        // Whatever the buffer's status, the frame is published and the permit returns.
        m_Context.currentCommandBuffer->addCompletedHandler([frame](CommandBuffer&) {
            MetalCompletedFrame.store(frame, std::memory_order_release);
            GetMetalFrameSemaphore().Signal(1);
        });
    }
    else
        permits.Signal(1);
    CommitCommandBuffer(m_Context, WaitNone);
}

void GfxDeviceMetal::SubmitMetalFrame(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    MetalFrameCounter.fetch_add(1, std::memory_order_relaxed);
    EnsureCommandBuffer(m_Context);
    SetBackBufferColorDepthSurface(ResolveSurfaceAlias(color), ResolveSurfaceAlias(depth));
    for (RenderSurfaceBase* surface : {m_BackBufferColor, m_BackBufferDepth})
    {
        surface->loadAction = 1;
        if (GetGraphicsCaps().metal.hasDepthResolve)
            surface->flags = 0;
    }
    RenderTargetSetup setup{};
    setup.color[0] = m_BackBufferColor;
    setup.depth = m_BackBufferDepth;
    setup.colorCount = 1;
    setup.mipLevel = 0;
    setup.cubemapFace = -1;
    setup.depthSlice = 0;
    setup.colorLoadAction[0] = m_BackBufferColor->loadAction;
    setup.depthLoadAction = m_BackBufferDepth->loadAction;
    SetRenderTargets(setup);
    RecycleFrameScratchMemory();
}

void GfxDeviceMetal::RecycleFrameScratchMemory()
{
    BeginScratchFrame(*m_ConstantScratch);
    BeginScratchFrame(*m_ComputeScratch);
    m_ConstantBuffers.Reset();
    ReleaseDeferredChunks(m_DeferredChunks, false);
}

void GfxDeviceMetal::SubmitFrameTimingData(const GfxFrameTimingRecord* record) { m_FrameTiming->SubmitFrameData(record); }

void GfxDeviceMetal::PresentFrame(int32_t)
{
    FinishPendingRenderTargetWork(true);
    m_FrameTiming->PresentFrame();
    IMetalMainDisplay* display = gMetalMainDisplay.Get();
    if (display != nullptr)
    {
        const GfxFrameStats& stats = GetFrameStats();
        VexalFrameStats shown;
        shown.frameStartTime = stats.frameStartTime;
        shown.frameTime = stats.frameTime;
        shown.renderThreadFrameTime = stats.renderThreadFrameTime;
        shown.drawCalls = stats.drawCalls;
        shown.batches = stats.batches;
        shown.setPassCalls = stats.setPassCalls;
        shown.triangles = stats.triangles;
        shown.vertices = stats.vertices;
        display->CallbackPresent(shown);
    }
    EndMetalFrameSubmit();
    if (display != nullptr)
    {
        display->EndFrameRendering();
        display->StartFrameRendering();
    }
    SubmitMetalFrame(display != nullptr ? display->ColorSurface() : nullptr, display != nullptr ? display->DepthSurface() : nullptr);
}

void GfxDeviceMetal::FlushCommands()
{
    FinishPendingRenderTargetWork(false);
    CommitCommandBuffer(m_Context, WaitNone);
}

void GfxDeviceMetal::FinishCommands()
{
    FlushCommands();
    EnsureCommandBuffer(m_Context);
}

void GfxDeviceMetal::FlushCommandsAndWait(MetalCommitWait wait)
{
    FinishPendingRenderTargetWork(false);
    CommitCommandBuffer(m_Context, wait);
}

// ---- Back-buffer surfaces ----

Texture* GfxDeviceMetal::GetTextureForId(TextureID texture) const
{
    const MetalTextureEntry* entry = const_cast<GfxDeviceMetal*>(this)->FindTextureEntry(texture);
    return entry != nullptr ? entry->texture.Get() : nullptr;
}

MetalTextureEntry* GfxDeviceMetal::FindTextureEntry(TextureID texture)
{
    // Only ids this device filled hold its entries (others may hold another device's records).
    if (texture.m_ID == 0 || m_LiveTextureIds.count(texture.m_ID) == 0)
    {
        if (uint32_t(texture.m_ID) > kMaxTextureIdValue)
            LookupResource(texture); // reports the id
        return nullptr;
    }
    return static_cast<MetalTextureEntry*>(LookupResource(texture));
}

MetalTextureEntry* GfxDeviceMetal::FindOrMakeTextureEntry(TextureID texture)
{
    if (MetalTextureEntry* entry = FindTextureEntry(texture))
        return entry;
    if (uint32_t(texture.m_ID) > kMaxTextureIdValue)
        return nullptr;
    MetalTextureEntry* entry = GetMetalTextureEntryPool().Allocate();
    UpdateResource(texture, entry);
    m_LiveTextureIds.insert(texture.m_ID);
    return entry;
}

void GfxDeviceMetal::DeleteTextureId(TextureID id)
{
    MetalTextureEntry* entry = FindTextureEntry(id);
    if (entry == nullptr)
        return;
    if ((entry->handedOut & 1) != 0)
        ForgetHandedOutTexture(id);
    UpdateResource(id, nullptr);
    m_LiveTextureIds.erase(id.m_ID);
    GetMetalTextureEntryPool().Free(entry);
}

bool TextureIdInRange(TextureID texture, const char* caller)
{
    constexpr uint32_t kMaxTextureId = kMaxTextureIdValue;
    if (uint32_t(texture.m_ID) <= kMaxTextureId)
        return true;
    ErrorString(Format("Resource ID out of range in %s: %u (max is %u)", caller, uint32_t(texture.m_ID), kMaxTextureId).c_str());
    return false;
}

void GfxDeviceMetal::SetTextures(int32_t stage, int32_t count, const GfxTextureParam* textures)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const GfxTextureParam& t = textures[i];
        const TextureID id{int32_t(t.textureID)};
        if (id.m_ID == 0)
            continue; // binds nothing
        MetalTextureEntry* entry = TextureIdInRange(id, "SetTextures") ? FindTextureEntry(id) : nullptr;
        m_TextureBindings.SetStageTexture(stage, t.unit, t.samplerIndex, -1, entry);
    }
    if (m_Context.renderEncoder && m_Context.renderEncoderOpen)
        m_TextureBindings.FlushStageBindings(stage, *m_Context.renderEncoder, stage, false);
}

void GfxDeviceMetal::SetTextureParams(TextureID texture, int32_t, const GfxTextureSettings* settings)
{
    if (settings == nullptr || !TextureIdInRange(texture, "SetTextureParams"))
        return;
    MetalTextureEntry* entry = FindTextureEntry(texture);
    if (entry == nullptr)
        return;
    entry->sampler.filterMode = uint8_t(settings->filterMode);
    entry->sampler.wrapU = uint8_t(settings->wrapU);
    entry->sampler.wrapV = uint8_t(settings->wrapV);
    entry->sampler.wrapW = uint8_t(settings->wrapW);
    entry->sampler.anisoLevel = uint8_t(std::clamp(settings->anisoLevel, 0, 255));
    entry->sampler.samplerFlags = uint8_t((entry->sampler.samplerFlags & ~1u) | (settings->hasMips != 0 ? 1u : 0u));
}

void GfxDeviceMetal::SetTextureForId(TextureID texture, Texture* value)
{
    if (value == nullptr)
    {
        DeleteTextureId(texture);
        return;
    }
    if (MetalTextureEntry* entry = FindOrMakeTextureEntry(texture))
    {
        entry->texture = Ref<Texture>(value);
        entry->resolvedTexture.Reset();
    }
}

// The texture object knows its own kind.
void GfxDeviceMetal::RegisterNativeTexture(TextureID texture, void* resource, int32_t) { SetTextureForId(texture, static_cast<Texture*>(resource)); }
void GfxDeviceMetal::UnregisterNativeTexture(TextureID texture) { DeleteTextureId(texture); }

void GfxDeviceMetal::SetResolvedTextureForId(TextureID texture, Texture* value)
{
    if (MetalTextureEntry* entry = FindTextureEntry(texture))
        entry->resolvedTexture = Ref<Texture>(value);
}

TextureID GfxDeviceMetal::RegisterSurfaceTexture(RenderSurfaceBase* surface, Texture* texture)
{
    TextureID id = surface != nullptr ? surface->textureID : TextureID{};
    if (surface == nullptr && texture != nullptr)
        id = CreateTextureID();
    if (id.m_ID != 0)
        SetTextureForId(id, texture);
    return id;
}

namespace
{
uint8_t MipCount(uint32_t width, uint32_t height, uint32_t depth)
{
    uint32_t largest = std::max({width, height, depth, 1u});
    uint8_t count = 1;
    while (largest > 1)
    {
        largest >>= 1;
        ++count;
    }
    return count;
}
} // namespace

RenderSurfaceBase* GfxDeviceMetal::SetupBackBufferSurface(RenderSurfaceBase* surface, bool isColor, uint32_t dimension, TextureID texture, int32_t,
                                                          uint32_t flags, const RenderSurfaceBase& description)
{
    if (flags & kSurfaceCreateNeverUsed)
        return SetupTexturelessSurface(surface, isColor, description);
    if (surface == nullptr)
    {
        AcquireThreadOwnership();
        surface = AllocRenderSurface(isColor);
        ReleaseThreadOwnership();
    }
    int32_t samples = std::clamp<int32_t>(description.samples == 0 ? 1 : description.samples, 1, 4);
    if (Device* device = GetMetalDevice(); device != nullptr && !device->supportsTextureSampleCount(samples))
        samples = 4;
    RenderSurfaceBase* targets[2] = {surface, ResolveSurfaceAlias(surface)};
    for (RenderSurfaceBase* s : targets)
    {
        s->textureID = texture;
        s->width = s->scaledWidth = description.width;
        s->height = s->scaledHeight = description.height;
        s->depth = description.depth;
        s->samples = uint8_t(samples);
        s->flags = flags;
        s->dimension = dimension;
        s->isColor = isColor ? 1 : 0;
        if (flags & kSurfaceCreateMemoryless)
        {
            s->loadAction = 2;
            s->storeAction = 3;
        }
        if (flags & kSurfaceCreateMipmap)
            s->mipCount = MipCount(description.width, description.height, dimension == 3 ? description.depth : 1);
        if (s == targets[1] && targets[0] == targets[1])
            break;
    }
    return surface;
}

RenderSurfaceBase* GfxDeviceMetal::SetupTexturelessSurface(RenderSurfaceBase* surface, bool isColor, const RenderSurfaceBase& description)
{
    if (surface == nullptr)
    {
        AcquireThreadOwnership();
        surface = AllocRenderSurface(isColor);
        ReleaseThreadOwnership();
    }
    RenderSurfaceBase* targets[2] = {surface, ResolveSurfaceAlias(surface)};
    for (RenderSurfaceBase* s : targets)
    {
        SetTextureForId(s->textureID, nullptr);
        s->width = s->scaledWidth = description.width;
        s->height = s->scaledHeight = description.height;
        s->flags = kSurfaceCreateNeverUsed;
    }
    return surface;
}
