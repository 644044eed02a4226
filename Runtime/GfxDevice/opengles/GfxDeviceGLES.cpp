#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxReadbackRequest.h"
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GfxDeviceIds.h"
#include "Runtime/GfxDevice/PluginTextureUpdate.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/PluginInterface.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/DetectCapabilitiesGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/GLErrorsGLES.h"
#include "Runtime/GfxDevice/opengles/SamplersGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinningGLES.h"
#include "Runtime/GfxDevice/opengles/TranslationTablesGLES.h"
#include "Runtime/Graphics/Texture/Image.h"
#include "Runtime/Interfaces/IVRDeviceShim.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/MainContextGLES.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr const char* kPluginErrorTag = "OPENGL NATIVE PLUG-IN ERROR";
constexpr const char* kDeviceFile = "Runtime/GfxDevice/opengles/GfxDeviceGLES";

IMainContextGLES* MainContext() { return gMainContextGLES.Get(); }

RenderSurfaceGLES* AsGLES(RenderSurfaceBase* surface) { return static_cast<RenderSurfaceGLES*>(surface); }

TextureRecordGLES* FindTextureRecord(TextureID texture) { return static_cast<TextureRecordGLES*>(LookupTextureResourceGLES(texture)); }

void FreeTextureRecord(TextureID texture, TextureRecordGLES* record)
{
    UpdateResource(texture, nullptr);
    VX_DELETE(record, kMemGfxDevice);
}

int32_t DeviceKindForLevel(int32_t level, int32_t kind)
{
    if (level == kGLContextLevelES20)
        return kGfxRendererOpenGLES20;
    if (level >= kGLContextLevelES30 && level <= kGLContextLevelES31AEP)
        return kGfxRendererOpenGLES3x;
    if (level >= kGLContextLevelGL32 && level <= kGLContextLevelGL45)
        return kGfxRendererOpenGLCore;
    return kind;
}

// The format a texture of `format` is stored in: itself when it can be sampled, else the first
// sampled format of its fallback chain. Block-compressed data cannot be converted row by row, so
// it keeps its format.
GraphicsFormat GetUploadFormat(GraphicsFormat format)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.IsFormatSupported(format, kUsageSample, 0) || IsCompressedFormat(format))
        return format;
    const GraphicsFormat fallback = caps.FindFallbackFormat(format, kUsageSample);
    return fallback != kFormatNone && !IsCompressedFormat(fallback) ? fallback : format;
}

// Converts `rows` rows of `width` pixels between two uncompressed formats.
void ConvertLevel(const uint8_t* source, GraphicsFormat sourceFormat, uint8_t* destination, GraphicsFormat destinationFormat, int32_t width, int32_t rows)
{
    const ImageReference from(width, rows, int(GetRowSize(width, sourceFormat)), GetTextureFormat(sourceFormat), const_cast<uint8_t*>(source));
    ImageReference to(width, rows, int(GetRowSize(width, destinationFormat)), GetTextureFormat(destinationFormat), destination);
    to.BlitImage(from, kImageBlitCopy);
}

// A texture made with sparse storage: its size, tile size, levels below the packed tail, format.
struct SparseTextureGLES
{
    int32_t width, height, tileWidth, tileHeight, sparseLevels;
    GraphicsFormat format;
};
std::map<int32_t, SparseTextureGLES>& GetSparseTextures()
{
    static std::map<int32_t, SparseTextureGLES> textures;
    return textures;
}
void ForgetSparseTexture(TextureID texture) { GetSparseTextures().erase(texture.m_ID); }

// Mip levels of a full chain for the largest extent.
int32_t FullMipCount(int32_t width, int32_t height, int32_t depth)
{
    int32_t largest = std::max({width, height, depth, 1});
    int32_t levels = 1;
    while (largest > 1)
        largest >>= 1, ++levels;
    return levels;
}
} // namespace

const char* GetContextLevelNameGLES(int32_t level, bool forceClamped)
{
    static const char* const kNames[2][13] = {
        {" <OpenGL>", " <OpenGL ES 2.0>", " <OpenGL ES 3.0>", " <OpenGL ES 3.1>", " <OpenGL ES 3.1 AEP>", " <OpenGL 3.2>", " <OpenGL 3.3>",
         " <OpenGL 4.0>", " <OpenGL 4.1>", " <OpenGL 4.2>", " <OpenGL 4.3>", " <OpenGL 4.4>", " <OpenGL 4.5>"},
        {" <OpenGL>", " <OpenGL ES 2.0 (no extensions)>", " <OpenGL ES 3.0 (no extensions)>", " <OpenGL ES 3.1 (no extensions)>",
         " <OpenGL ES 3.1 AEP (no extensions)>", " <OpenGL 3.2 (no extensions)>", " <OpenGL 3.3 (no extensions)>", " <OpenGL 4.0 (no extensions)>",
         " <OpenGL 4.1 (no extensions)>", " <OpenGL 4.2 (no extensions)>", " <OpenGL 4.3 (no extensions)>", " <OpenGL 4.4 (no extensions)>",
         " <OpenGL 4.5 (no extensions)>"},
    };
    if (level < 0 || level > 12)
        level = 0;
    return kNames[forceClamped ? 1 : 0][level];
}

int32_t GetRequestedContextLevelGLES(int32_t kind, int32_t shellAPI)
{
    int32_t level = 0;
    switch (kind)
    {
        case kGfxRendererOpenGLES20: level = kGLContextLevelES20; break;
        case kGfxRendererOpenGLES3x: level = kGLContextLevelES31AEP; break;
        case kGfxRendererOpenGLCore: level = kGLContextLevelGL45; break;
        default: break;
    }
    if (level == kGLContextLevelES31AEP && shellAPI >= 2 && shellAPI <= 5)
        level = shellAPI - 1;
    return level;
}

GfxDevice* CreateGfxDeviceGLES(int32_t kind)
{
    auto* shellAPI = gSelectedRenderingAPI.Get();
    const int32_t level = GetRequestedContextLevelGLES(kind, shellAPI != nullptr ? shellAPI() : 0);
    GfxDeviceGLES* device = VX_NEW(GfxDeviceGLES, kMemGfxDevice);
    if (!device->Init(level))
    {
        VX_DELETE(device, kMemGfxDevice);
        return nullptr;
    }
    return device;
}

// ---- Life ----

GfxDeviceGLES::GfxDeviceGLES() : GfxThreadableDevice(kMemGfxDevice)
{
    for (DeviceStateGLES::TextureUnit& unit : m_State.units)
        unit.samplerKey = 0;
    m_State.renderStates.viewport = m_State.renderStates.scissor = RectInt{0, 0, 0, 0};
    m_FrameTimingManager = VX_NEW(FrameTimingManager, kMemGfxDevice);
}

bool GfxDeviceGLES::Init(int32_t level, GLEntryPointResolver resolve)
{
    if (IMainContextGLES* shell = MainContext())
    {
        shell->SetupMainContext(level == kGLContextLevelES20 ? 2 : 3);
        // Without a current context no GL call would reach a driver.
        if (!shell->MakeMainContextCurrent())
            return false;
    }
    SetCurrentDeviceStateGLES(&m_State);
    m_Registry = std::make_unique<ContextRegistryGLES>();
    m_GL.Init(*m_Registry, level, resolve);
    m_Level = level;
    m_Renderer = DeviceKindForLevel(level, m_Renderer);

    SetActiveContext(reinterpret_cast<void*>(kPlatformCurrentContext));
    AdoptMainSurface();

    const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    const bool isES = level >= kGLContextLevelES20 && level <= kGLContextLevelES31AEP;
    PrintfConsole("OPENGL LOG: Creating OpenGL%s%d.%d graphics device ; Context level %s ; Context handle %d\n", isES ? " ES " : " ",
                  gles.glMajorVersion, gles.glMinorVersion, GetContextLevelNameGLES(level, IsCommandLineFlagSet("force-clamped")),
                  static_cast<int>(m_GL.GetCurrentContext()));

    ResetStateCaches();
    InvalidateState();
    m_GlobalDepthBias = m_GlobalSlopeDepthBias = 0.0f;
    m_UserBackfaceMode = 0;
    m_StateDirty = 1;
    m_CounterBuffer = nullptr;
    std::fill(std::begin(m_CounterBindings), std::end(m_CounterBindings), nullptr);
    m_StereoSupport.Init(&m_Stereo, *this);
    CreateDefaultChannelBuffers();
    NotifyPluginGraphicsDeviceEvent(m_Renderer, 0);
    return true;
}

GfxDeviceGLES::~GfxDeviceGLES()
{
    if (m_Registry)
    {
        AcquireThreadOwnership();
        NotifyPluginGraphicsDeviceEvent(m_Renderer, 1);
    }
    ReleaseDefaultBuffers();
    while (GfxBuffer* buffer = GetBufferListFirst())
        DeleteBuffer(buffer);
    m_ConstantBuffers.Clear();
    if (m_CounterBuffer != nullptr)
        m_CounterBuffer->Release();
    for (auto& [id, buffer] : m_ComputeConstantBuffers)
        buffer->Release();
    m_ComputeConstantBuffers.clear();
    DestroyDataBufferManager();
    VX_DELETE(m_FrameTimingManager, kMemGfxDevice);
    m_FrameTimingManager = nullptr;
    if (m_Registry)
    {
        if (GetGraphicsCapsGLES().hasSamplerObjects)
            for (GLuint& sampler : m_State.samplers)
                if (sampler != 0)
                    m_GL.DeleteSamplerObject(sampler);
        if (FramebufferManagerGLES* manager = GetFramebufferManager())
            manager->GetBlitProgram().Destroy(m_GL);
        ReleaseSkinningPrograms(m_GL);
        m_Registry.reset();
        if (IMainContextGLES* shell = MainContext())
            shell->ReleaseMainSurface();
    }
    m_BackBufferColor = m_BackBufferDepth = nullptr;
    if (GetCurrentDeviceStateGLES() == &m_State)
        SetCurrentDeviceStateGLES(nullptr);
}

// The shell's main surface is the back buffer of the master context.
void GfxDeviceGLES::AdoptMainSurface()
{
    FramebufferManagerGLES* manager = GetFramebufferManager();
    IMainContextGLES* shell = MainContext();
    if (manager == nullptr || shell == nullptr)
        return;
    uint32_t framebuffer = 0;
    int32_t width = 0, height = 0;
    shell->GetMainSurface(framebuffer, width, height);
    RenderSurfaceGLES* colour = nullptr;
    RenderSurfaceGLES* depth = nullptr;
    manager->InitBackBuffer(colour, depth, {framebuffer, m_GL.GetCurrentContext()});
    for (RenderSurfaceGLES* surface : {colour, depth})
    {
        surface->width = surface->scaledWidth = uint16_t(width);
        surface->height = surface->scaledHeight = uint16_t(height);
        surface->depth = 1, surface->samples = 1, surface->mipCount = 1, surface->dimension = 2;
    }
    colour->format = kFormatR8G8B8A8_UNorm;
    depth->format = GraphicsFormat(92);
    m_BackBufferColor = colour;
    m_BackBufferDepth = depth;
    manager->ActivateBackBuffer();
}

FramebufferManagerGLES* GfxDeviceGLES::GetFramebufferManager() const
{
    FramebufferManagerGLES* manager = m_Registry ? m_Registry->GetFramebufferManager() : nullptr;
    if (manager != nullptr)
        manager->SetDevice(const_cast<GfxDeviceGLES*>(this));
    return manager;
}

void GfxDeviceGLES::ResetStateCaches()
{
    RenderStatesGLES& states = m_State.renderStates;
    GfxDepthState depth;
    depth.depthWrite = 0;
    depth.depthFunc = 0;
    states.defaultDepth = states.CreateDepthState(depth);
    GfxBlendState noColour;
    for (auto& target : noColour.targets)
        target.writeMask = 0;
    states.defaultNoColorBlend = states.CreateBlendState(noColour);
    m_State.Reset(m_GL, *m_Registry);
    states.scissorEnabled = false;
    std::fill(std::begin(m_State.samplers), std::end(m_State.samplers), 0u);
}

void GfxDeviceGLES::ResetDeviceState()
{
    m_State.Reset(m_GL, *m_Registry);
    RenderStatesGLES& states = m_State.renderStates;
    states.stencilRef = -1;
    states.oddNegativeScale = false;
    states.scissorEnabled = false;
    states.framebufferSRGB = -1;
    states.linearTarget = -1;
}

void GfxDeviceGLES::SyncFramebufferSRGB() { m_State.renderStates.SyncFramebufferSRGB(m_GL, m_SRGBWriteRequested); }

void GfxDeviceGLES::InvalidateState()
{
    // The front face is decided by the user back-face mode the caller had set, which the base
    // reset clears.
    const bool userBackface = m_UserBackfaceMode != 0;
    GfxThreadableDevice::InvalidateState();
    m_State.dirty = true;
    ForgetShaderBindings();
    ResetDeviceState();
    RenderStatesGLES::ApplyFrontFace(m_GL, userBackface, m_State.renderStates.oddNegativeScale);
    SyncFramebufferSRGB();
    if (FramebufferManagerGLES* manager = GetFramebufferManager())
        manager->InvalidateCache();
}

void GfxDeviceGLES::BeginPluginEvent()
{
    ApplyPendingTargets();
    CheckGLErrorsForPlugin(m_GL, kPluginErrorTag, kDeviceFile, 340);
}

void GfxDeviceGLES::EndPluginEvent()
{
    CheckGLErrorsForPlugin(m_GL, kPluginErrorTag, kDeviceFile, 345);
    InvalidateState();
}

int32_t GfxDeviceGLES::GetApiLevel() { return GetGraphicsCapsGLES().featureLevel; }

void GfxDeviceGLES::ApplyPendingTargets()
{
    if (FramebufferManagerGLES* manager = GetFramebufferManager())
        manager->ApplyTargets();
}

// ---- Frames ----

void GfxDeviceGLES::BeginFrame()
{
    m_InsideFrame = 1;
    m_StateDirty = 1;
    if (FramebufferManagerGLES* manager = GetFramebufferManager())
        manager->BeginFrame();
}

void GfxDeviceGLES::EndFrame()
{
    if (FramebufferManagerGLES* manager = GetFramebufferManager())
    {
        const RenderSurfaceGLES* depth = AsGLES(m_BackBufferDepth);
        manager->InvalidateBackBufferDepthStencil(true, depth != nullptr && depth->stencilRenderbuffer != 0);
    }
    GetDataBufferManager().AdvanceFrame();
    m_InsideFrame = 0;
    m_StateDirty = 1;
}

void GfxDeviceGLES::PresentFrame(int32_t)
{
    if (IMainContextGLES* shell = MainContext())
        shell->PresentMainDisplay(m_FrameStats);
}

bool GfxDeviceGLES::IsValidState()
{
    IMainContextGLES* shell = MainContext();
    return shell == nullptr || shell->IsContextValid();
}

bool GfxDeviceGLES::HandleInvalidState()
{
    bool lost = false;
    if (IMainContextGLES* shell = MainContext(); shell != nullptr && !shell->CheckContextLost(lost))
        return false;
    if (lost)
    {
        GetDataBufferManager().DropAll();
        ReleaseSkinningPrograms(m_GL);
        ReloadGraphicsResources(7);
        m_Registry->ResetAll(m_GL);
        InvalidateState();
    }
    InvalidateState();
    return true;
}

void GfxDeviceGLES::FlushCommands() { m_GL.Submit(0); }
void GfxDeviceGLES::FinishCommands() { m_GL.Submit(1); }

void GfxDeviceGLES::AcquireThreadOwnership()
{
    if (IMainContextGLES* shell = MainContext())
        shell->MakeMainContextCurrent();
}

void GfxDeviceGLES::ReleaseThreadOwnership()
{
    if (IsValidState())
        m_GL.Submit(0);
    if (IMainContextGLES* shell = MainContext())
        shell->ClearCurrentContext();
}

void GfxDeviceGLES::SetActiveContext(void* context)
{
    m_Registry->MakeCurrent(m_GL, reinterpret_cast<PlatformContextGLES>(context));
    ResetDeviceState();
    SyncFramebufferSRGB();
    GeneratePendingMips();
    RebindBackBuffer();
}

void GfxDeviceGLES::RebindBackBuffer()
{
    FramebufferManagerGLES* manager = GetFramebufferManager();
    if (manager == nullptr)
        return;
    RenderSurfaceGLES* colour = nullptr;
    RenderSurfaceGLES* depth = nullptr;
    manager->OnContextCurrent(colour, depth);
    m_BackBufferColor = colour;
    m_BackBufferDepth = depth;
    manager->InvalidateCache();
}

// ---- Pending mips ----

void GfxDeviceGLES::QueueMipGeneration(RenderSurfaceGLES* surface) { m_PendingMips.push_back(surface); }

void GfxDeviceGLES::ForgetMipGeneration(RenderSurfaceGLES* surface)
{
    m_PendingMips.erase(std::remove(m_PendingMips.begin(), m_PendingMips.end(), surface), m_PendingMips.end());
}

void GfxDeviceGLES::GeneratePendingMips()
{
    for (RenderSurfaceGLES* surface : m_PendingMips)
        if (const TextureRecordGLES* record = FindTextureRecord(surface->textureID); record != nullptr && record->name != 0)
            m_GL.GenerateMipmaps(record->name, record->target);
    std::vector<RenderSurfaceGLES*>().swap(m_PendingMips);
}

void GfxDeviceGLES::ClearAttachments(uint32_t flags, const float colour[4], float depth, int32_t stencil)
{
    const FramebufferManagerGLES* manager = GetFramebufferManager();
    const int32_t targets = manager != nullptr ? int32_t(std::max(1u, manager->GetActiveSetup().colorCount)) : 1;
    m_State.renderStates.ClearWithStateOverrides(m_GL, (flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0, colour, stencil, targets, depth);
}

// ---- Names and native pointers ----

void GfxDeviceGLES::SetTextureName(TextureID texture, const char* name)
{
    if (!GetGraphicsCapsGLES().hasDebugLabels)
        return;
    if (const TextureRecordGLES* record = FindTextureRecord(texture); record != nullptr && record->name != 0)
        m_GL.SetObjectLabel(kLabelTexture, record->name, name);
}

void GfxDeviceGLES::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    if (surface == nullptr || !GetGraphicsCapsGLES().hasDebugLabels)
        return;
    if (const TextureRecordGLES* record = FindTextureRecord(surface->textureID); record != nullptr && record->name != 0)
        m_GL.SetObjectLabel(kLabelTexture, record->name, name);
    else if (AsGLES(surface)->renderbuffer != 0)
        m_GL.SetObjectLabel(kLabelRenderbuffer, AsGLES(surface)->renderbuffer, name);
}

void GfxDeviceGLES::SetBufferName(GfxBuffer* buffer, const char* name)
{
    if (buffer == nullptr || !GetGraphicsCapsGLES().hasDebugLabels)
        return;
    if (const DataBufferGLES* data = static_cast<BufferGLES*>(buffer)->GetData())
        m_GL.SetObjectLabel(kLabelBuffer, data->GetName(), name);
}

void GfxDeviceGLES::SetGpuProgramName(GpuProgram* program, const char* name)
{
    if (program != nullptr && program->kind == kGpuProgramKindGLES && program->IsSupported())
        static_cast<GlslGpuProgramGLES*>(program)->SetName(name);
}

GpuProgram* GfxDeviceGLES::CreateGpuProgram(int32_t programType, const char* source, void* createInfo)
{
    if (createInfo == nullptr)
        return nullptr;
    auto& info = *static_cast<GpuProgramCreateInfo*>(createInfo);
    if (programType >= 2 && programType <= 8)
        return CreateGlslGpuProgramGLES(programType, source, info);
    return GfxDevice::CreateGpuProgram(programType, source, createInfo);
}

void* GfxDeviceGLES::GetNativeTexturePointer(TextureID texture)
{
    const TextureRecordGLES* record = FindTextureRecord(texture);
    return record != nullptr ? reinterpret_cast<void*>(uintptr_t(record->name)) : nullptr;
}

void* GfxDeviceGLES::GetNativeBufferPointer(GfxBuffer* buffer)
{
    const DataBufferGLES* data = buffer != nullptr ? static_cast<BufferGLES*>(buffer)->GetData() : nullptr;
    return data != nullptr ? reinterpret_cast<void*>(uintptr_t(data->GetName())) : nullptr;
}

// ---- Render state objects and fixed-function state ----

void GfxDeviceGLES::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    const float colour[4] = {color.r, color.g, color.b, color.a};
    if (FramebufferManagerGLES* manager = GetFramebufferManager())
        manager->Clear(clearFlags, colour, depth, int32_t(stencil));
}

void GfxDeviceGLES::BlendBarrier() { RenderStatesGLES::BlendBarrier(m_GL); }

DeviceBlendState* GfxDeviceGLES::CreateBlendState(const GfxBlendState& state)
{
    return const_cast<BlendStateGLES*>(m_State.renderStates.CreateBlendState(state));
}
DeviceDepthState* GfxDeviceGLES::CreateDepthState(const GfxDepthState& state)
{
    return const_cast<DepthStateGLES*>(m_State.renderStates.CreateDepthState(state));
}
DeviceStencilState* GfxDeviceGLES::CreateStencilState(const GfxStencilState& state)
{
    return const_cast<StencilStateObjectGLES*>(m_State.renderStates.CreateStencilState(state));
}
DeviceRasterState* GfxDeviceGLES::CreateRasterState(const GfxRasterState& state)
{
    return const_cast<RasterStateGLES*>(m_State.renderStates.CreateRasterState(state));
}

void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state)
{
    const FramebufferManagerGLES* manager = GetFramebufferManager();
    const int32_t targets = manager != nullptr ? int32_t(manager->GetActiveSetup().colorCount) : 1;
    m_State.renderStates.SetBlendState(m_GL, manager, static_cast<const BlendStateGLES*>(state), targets);
}

void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    m_State.renderStates.SetRasterState(m_GL, static_cast<const RasterStateGLES*>(state), m_GlobalDepthBias, m_GlobalSlopeDepthBias, m_ForcedCullMode);
}

void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    m_State.renderStates.SetDepthState(m_GL, GetFramebufferManager(), static_cast<const DepthStateGLES*>(state));
}

void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int32_t stencilRef)
{
    m_State.renderStates.SetStencilState(m_GL, static_cast<const StencilStateObjectGLES*>(state), stencilRef);
}

void GfxDeviceGLES::SetSRGBWrite(bool enable)
{
    m_SRGBWriteRequested = enable;
    SyncFramebufferSRGB();
}

bool GfxDeviceGLES::GetSRGBWrite()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.hasSRGBTextures && caps.gles.srgbWriteControl && m_SRGBWriteRequested;
}

void GfxDeviceGLES::SetUserBackfaceMode(bool enable)
{
    if ((m_UserBackfaceMode != 0) == enable)
        return;
    m_UserBackfaceMode = enable ? 1 : 0;
    m_StateDirty = 1;
    RenderStatesGLES::ApplyFrontFace(m_GL, enable, m_State.renderStates.oddNegativeScale);
}

void GfxDeviceGLES::SetOddNegativeScale(bool oddNegative)
{
    if (m_State.renderStates.oddNegativeScale == oddNegative)
        return;
    m_State.renderStates.oddNegativeScale = oddNegative;
    RenderStatesGLES::ApplyFrontFace(m_GL, m_UserBackfaceMode != 0, oddNegative);
}

void GfxDeviceGLES::SetForceCullMode(int32_t cullMode)
{
    if (m_ForcedCullMode == cullMode)
        return;
    m_ForcedCullMode = cullMode;
    m_StateDirty = 1;
    SetRasterState(nullptr);
}

void GfxDeviceGLES::SetViewport(const RectInt& rect)
{
    m_State.renderStates.SetViewport(GetFramebufferManager(), rect, m_SinglePassStereoMode);
}

void GfxDeviceGLES::SetScissorRect(const RectInt& rect) { m_State.renderStates.SetScissorRect(m_GL, GetFramebufferManager(), rect); }

void GfxDeviceGLES::DisableScissor() { m_State.renderStates.DisableScissor(m_GL); }

// ---- Render surfaces ----

namespace
{
GLenum SurfaceTarget(const RenderSurfaceGLES& surface)
{
    if ((surface.flags & kSurfaceGLESMultisampleTexture) != 0 || (surface.dimension == kTexDim2DArray && surface.samples >= 2 && !GetGraphicsCapsGLES().hasMultiview))
        return surface.dimension == kTexDim2DArray ? GL_TEXTURE_2D_MULTISAMPLE_ARRAY : GL_TEXTURE_2D_MULTISAMPLE;
    return GetDefaultTextureTargetGLES(int32_t(surface.dimension));
}

// Equal when the same targets would be bound: colours by texture and renderbuffer, depth by
// presence, texture and renderbuffers, then level, slice and face.
bool SameTargets(const RenderTargetSetup& a, const RenderTargetSetup& b)
{
    auto count = [](const RenderTargetSetup& s) {
        if (s.colorCount == 1 && s.color[0] != nullptr && AsGLES(s.color[0])->IsPlaceholder())
            return 0u;
        return std::min<uint32_t>(s.colorCount, 8);
    };
    const uint32_t n = count(a);
    if (n != count(b))
        return false;
    for (uint32_t i = 0; i < n; ++i)
    {
        const RenderSurfaceGLES* x = AsGLES(a.color[i]);
        const RenderSurfaceGLES* y = AsGLES(b.color[i]);
        if ((x == nullptr) != (y == nullptr))
            return false;
        if (x != nullptr && (x->textureID.m_ID != y->textureID.m_ID || x->renderbuffer != y->renderbuffer))
            return false;
    }
    auto depth = [](const RenderTargetSetup& s) { return s.depth != nullptr && !AsGLES(s.depth)->IsPlaceholder() ? AsGLES(s.depth) : nullptr; };
    const RenderSurfaceGLES* x = depth(a);
    const RenderSurfaceGLES* y = depth(b);
    if ((x == nullptr) != (y == nullptr))
        return false;
    if (x != nullptr && (x->textureID.m_ID != y->textureID.m_ID || x->renderbuffer != y->renderbuffer || x->stencilRenderbuffer != y->stencilRenderbuffer))
        return false;
    return a.mipLevel == b.mipLevel && a.depthSlice == b.depthSlice && a.cubemapFace == b.cubemapFace;
}
} // namespace

TextureRecordGLES* GfxDeviceGLES::GetOrCreateTextureRecord(TextureID texture)
{
    if (!IsTextureIdInRangeGLES(texture))
        return nullptr;
    auto* record = static_cast<TextureRecordGLES*>(LookupResource(texture));
    if (record == nullptr)
    {
        record = VX_NEW(TextureRecordGLES, kMemGfxDevice);
        UpdateResource(texture, record);
    }
    return record;
}

size_t GfxDeviceGLES::GetRenderSurfaceStructSize(bool) { return sizeof(RenderSurfaceGLES); }

void GfxDeviceGLES::AllocateSurfaceTextureID(RenderSurfaceBase* surface)
{
    if (surface->textureID.m_ID == 0 && surface->depth >= 2 && surface->samples >= 2)
        surface->textureID = CreateTextureID();
}

bool GfxDeviceGLES::CreateColorSurfacePlatform(RenderSurfaceBase* surface, int32_t format)
{
    AllocateSurfaceTextureID(surface);
    const RenderTextureFormat renderFormat = RenderTextureFormat(format);
    GraphicsFormat graphicsFormat = GetGraphicsFormatFromRenderTextureFormat(renderFormat, false);
    if ((surface->flags & 0x4) != 0)
        if (const GraphicsFormat srgb = GetGraphicsFormatFromRenderTextureFormat(renderFormat, true); srgb != kFormatNone)
            graphicsFormat = srgb;
    CreateSurfaceStorage(*AsGLES(surface), graphicsFormat, false);
    return true;
}

bool GfxDeviceGLES::CreateDepthSurfacePlatform(RenderSurfaceBase* surface, int32_t format)
{
    AllocateSurfaceTextureID(surface);
    CreateSurfaceStorage(*AsGLES(surface), GraphicsFormat(format), true);
    return true;
}

void GfxDeviceGLES::CreateSurfaceStorage(RenderSurfaceGLES& surface, GraphicsFormat format, bool isDepth)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    surface.format = format;
    surface.sharedReferences = VX_NEW(int32_t, kMemGfxDevice, 1);
    if (caps.gles.maxSamples > 0)
        surface.samples = uint8_t(std::clamp<int32_t>(surface.samples, 1, caps.gles.maxSamples));
    TextureRecordGLES* record = surface.textureID.m_ID != 0 ? GetOrCreateTextureRecord(surface.textureID) : nullptr;
    const GLenum target = SurfaceTarget(surface);
    if (record != nullptr)
    {
        if (record->name == 0)
        {
            record->name = m_GL.GenTexture();
            record->target = target;
        }
        record->format = uint32_t(format);
        record->internalFormat = m_GL.GetTables().GetFormat(format).internalFormat;
    }
    if (surface.IsPlaceholder())
        return;
    const int32_t width = surface.width, height = surface.height;
    const int32_t depth = std::max<int32_t>(surface.depth, 1);
    if (record != nullptr)
    {
        m_State.BindTexture(m_GL, record->name, record->target, 0, kNoGLName);
        bool madeByDevice = false;
        if (IVRDeviceShim* vr = (surface.flags & kSurfaceGLESVREyeTexture) != 0 ? GetIVRDevice() : nullptr)
        {
            uint32_t name = record->name;
            madeByDevice = vr->CreateEyeTextureStorage(&surface, name);
            if (name != record->name)
            {
                m_State.ForgetTexture(record->name);
                m_GL.DeleteTexture(record->name);
                record->name = name;
            }
        }
        if (!madeByDevice)
        {
            const int32_t mips = (surface.flags & kSurfaceCreateMipmap) != 0 ? FullMipCount(width, height, surface.dimension == kTexDim3D ? depth : 1) : 1;
            record->mipCount = uint32_t(m_GL.AllocateTextureStorage(record->name, record->target, format, mips, surface.samples, width, height, depth));
            record->width = uint32_t(width), record->height = uint32_t(height);
            record->depth = surface.dimension == kTexDimCube ? 6u : uint32_t(depth);
        }
        if (surface.dimension == kTexDim2D && record->target == GL_TEXTURE_2D)
            m_GL.ApplySamplerState(record->target, SamplerStateGLES(), false);
        if (isDepth && (surface.flags & 0x8) != 0 && surface.samples < 2)
        {
            m_GL.glTexParameteri(record->target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            m_GL.glTexParameteri(record->target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
    }
    // A texture is what framebuffers attach; a surface without one renders into a renderbuffer.
    if (surface.renderbuffer == 0 && record == nullptr)
        surface.renderbuffer = m_GL.CreateRenderbuffer(surface.samples, format, width, height);
    const bool needsSeparateStencil = isDepth && surface.stencilRenderbuffer == 0 && !caps.gles.isLegacyAdrenoES2 && !caps.gles.hasPackedDepthStencil &&
                                      (IsDepthFormat(format) || IsStencilFormat(format));
    if (needsSeparateStencil)
        surface.stencilRenderbuffer = m_GL.CreateRenderbuffer(surface.samples, GraphicsFormat(95), width, height);
}

void GfxDeviceGLES::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    if (FramebufferManagerGLES* manager = GetFramebufferManager())
        manager->ReleaseSurface(AsGLES(surface), *m_Registry);
    else
    {
        ForgetMipGeneration(AsGLES(surface));
        DestroySurfaceObjects(AsGLES(surface));
    }
}

void GfxDeviceGLES::DestroySurfaceObjects(RenderSurfaceGLES* surface)
{
    if (surface->sharedReferences == nullptr)
        return;
    if (--*surface->sharedReferences > 0)
    {
        // Another alias still uses the GL objects: only this surface's copied record goes.
        if (TextureRecordGLES* record = surface->textureID.m_ID != 0 ? FindTextureRecord(surface->textureID) : nullptr)
            FreeTextureRecord(surface->textureID, record);
        surface->sharedReferences = nullptr;
        return;
    }
    VX_DELETE(surface->sharedReferences, kMemGfxDevice);
    surface->sharedReferences = nullptr;
    IVRDeviceShim* vr = (surface->flags & kSurfaceGLESVREyeTexture) != 0 ? GetIVRDevice() : nullptr;
    if (vr != nullptr && vr->DestroyEyeTexture(surface))
    {
        // The XR device releases the texture: only the record goes.
        if (TextureRecordGLES* record = surface->textureID.m_ID != 0 ? FindTextureRecord(surface->textureID) : nullptr)
            FreeTextureRecord(surface->textureID, record);
    }
    else if (surface->textureID.m_ID != 0)
        DeleteTexture(surface->textureID);
    m_GL.DeleteRenderbuffer(surface->renderbuffer);
    m_GL.DeleteRenderbuffer(surface->stencilRenderbuffer);
    surface->renderbuffer = surface->stencilRenderbuffer = 0;
}

void GfxDeviceGLES::AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID sourceTexture)
{
    RenderSurfaceGLES& alias = *AsGLES(surface);
    if (alias.sharedReferences != nullptr)
        ++*alias.sharedReferences;
    const TextureRecordGLES* source = sourceTexture.m_ID != 0 ? FindTextureRecord(sourceTexture) : nullptr;
    if (source == nullptr)
        return;
    if (TextureRecordGLES* copy = GetOrCreateTextureRecord(alias.textureID))
        *copy = *source;
}

void GfxDeviceGLES::SetBackBufferColorDepthSurface(const RenderSurfaceBase* color, const RenderSurfaceBase* depth)
{
    // The device's own back-buffer records take copies; the manager binds those, not the caller's.
    GfxThreadableDevice::SetBackBufferColorDepthSurface(color, depth);
    if (FramebufferManagerGLES* manager = GetFramebufferManager())
        manager->SetBackBufferSurfaces(AsGLES(m_BackBufferColor), AsGLES(m_BackBufferDepth));
}

void GfxDeviceGLES::SetRenderTargetsImpl(const RenderTargetSetup& setup)
{
    FramebufferManagerGLES* manager = GetFramebufferManager();
    if (manager == nullptr)
        return;
    if (SameTargets(setup, manager->GetRequestedSetup()) && (setup.flags & 0x10) == 0)
        return;
    GfxDevice* real = GetUncheckedRealGfxDevice();
    ++(real != nullptr ? real : this)->GetFrameStats().renderTargetChanges;
    manager->RequestTarget(setup);
    if ((setup.flags & 0x10) != 0)
        manager->ApplyTargets();
    if (GetGraphicsCapsGLES().srgbWriteFollowsLinearTargets)
    {
        bool anySRGB = false;
        for (uint32_t i = 0; i < setup.colorCount && i < 8; ++i)
            anySRGB |= setup.color[i] != nullptr && (setup.color[i]->flags & 0x4) != 0;
        const bool firstIsBackBuffer = setup.color[0] != nullptr && setup.color[0]->isBackBuffer != 0;
        m_State.renderStates.linearTarget = !anySRGB && !firstIsBackBuffer ? 1 : 0;
        SyncFramebufferSRGB();
    }
    if (m_SinglePassStereoMode != 0)
        m_StereoSupport.SetMode(m_SinglePassStereoMode);
}

RenderSurfaceBase* GfxDeviceGLES::GetActiveRenderColorSurface(int32_t index)
{
    const FramebufferManagerGLES* manager = GetFramebufferManager();
    return manager != nullptr && index >= 0 && index < 8 ? manager->GetRequestedSetup().color[index] : nullptr;
}

RenderSurfaceBase* GfxDeviceGLES::GetActiveRenderDepthSurface()
{
    const FramebufferManagerGLES* manager = GetFramebufferManager();
    return manager != nullptr ? manager->GetRequestedSetup().depth : nullptr;
}

int32_t GfxDeviceGLES::GetActiveRenderTargetCount()
{
    const FramebufferManagerGLES* manager = GetFramebufferManager();
    return manager != nullptr ? int32_t(manager->GetRequestedSetup().colorCount) : 0;
}

void GfxDeviceGLES::DiscardContents(RenderSurfaceBase* surface)
{
    if (FramebufferManagerGLES* manager = GetFramebufferManager(); manager != nullptr && surface != nullptr)
        manager->DiscardContents(AsGLES(surface));
}

void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    if (source == nullptr || destination == nullptr || !source->isColor || !destination->isColor)
    {
        WarningString("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    const TextureRecordGLES* target = FindTextureRecord(destination->textureID);
    if (target == nullptr || target->name == 0)
    {
        WarningString("RenderTexture: Resolving NULL buffers.");
        return;
    }
    FramebufferManagerGLES* manager = GetFramebufferManager();
    if (manager == nullptr)
        return;
    m_State.barriers.IssueIfNewer(m_GL, target->lastWriteEpoch, kBarrierFramebuffer);
    ApplyPendingTargets();
    ResolveInto(*AsGLES(destination), *AsGLES(source), *manager);
}

void GfxDeviceGLES::ResolveInto(RenderSurfaceGLES& destination, RenderSurfaceGLES& source, FramebufferManagerGLES& manager)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCapsGLES& gles = caps.gles;
    const bool multisampleRenderbuffers = gles.maxSamples > 1;
    // The driver resolves surfaces rendered to textures with multisampling itself.
    if ((!multisampleRenderbuffers || caps.hasMultiSampleAutoResolve) && !gles.forceExplicitResolve && !gles.resolveWithoutMultisample)
        return;
    const ContextBoundName read = manager.GetFramebufferForColor(&source);
    const ContextBoundName draw = manager.GetFramebufferForColor(&destination);
    const ContextBoundName previousDraw = m_GL.GetFramebufferBinding(0), previousRead = m_GL.GetFramebufferBinding(1);
    const int32_t size[2] = {source.width, source.height};
    if (m_Level == kGLContextLevelES20 && multisampleRenderbuffers && source.samples >= 2)
    {
        m_GL.BindFramebuffer(1, read);
        m_GL.BindFramebuffer(0, draw);
        m_GL.glResolveMultisampleFramebufferAPPLE();
    }
    else if (gles.forceExplicitResolve && !gles.hasBlitFramebuffer && source.textureID.m_ID != 0)
    {
        m_GL.BindFramebuffer(0, draw);
        BlitProgram& blit = manager.GetBlitProgram();
        blit.Create(*this, m_GL, true, false);
        blit.DrawRegion(*this, m_GL, m_State, source.width, source.height, source.textureID, 0, 0, source.width, source.height,
                        RectInt{0, 0, destination.width, destination.height});
    }
    else if (source.depth > 1 && source.dimension != kTexDim3D)
    {
        // Layered surfaces resolve slice by slice through the read framebuffer's first attachment.
        const TextureRecordGLES* layers = FindTextureRecord(source.textureID);
        for (int32_t slice = 0; layers != nullptr && slice < source.depth; ++slice)
        {
            m_GL.BindFramebuffer(1, read);
            m_GL.glFramebufferTextureLayer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, layers->name, 0, slice);
            m_GL.BlitFullFramebuffer(read, 3, manager.GetFramebufferForColor(&destination, slice), size, 0);
        }
    }
    else
        m_GL.BlitFullFramebuffer(read, 3, draw, size, 0);
    m_GL.BindFramebuffer(0, previousDraw);
    m_GL.BindFramebuffer(1, previousRead);
}

void GfxDeviceGLES::ResolveDepthIntoTexture(RenderSurfaceBase*, RenderSurfaceBase* destination)
{
    FramebufferManagerGLES* manager = GetFramebufferManager();
    if (manager == nullptr || destination == nullptr || !GetGraphicsCapsGLES().hasBlitFramebuffer)
        return;
    if (const TextureRecordGLES* target = FindTextureRecord(destination->textureID))
        m_State.barriers.IssueIfNewer(m_GL, target->lastWriteEpoch, kBarrierFramebuffer);
    ApplyPendingTargets();
    const ContextBoundName draw = manager->GetFramebufferForDepth(AsGLES(destination));
    const int32_t size[2] = {destination->width, destination->height};
    const ContextBoundName previous = m_GL.GetFramebufferBinding(0);
    m_GL.BlitFullFramebuffer(manager->GetActiveFramebuffer(), 0, draw, size, 1);
    m_GL.BindFramebuffer(0, previous);
}

// ---- Readback and grabs ----

bool GfxDeviceGLES::ReadbackImage(GfxImage& image, int32_t left, int32_t bottom, int32_t width, int32_t height, int32_t destX, int32_t destY)
{
    // Only pixels of the caller's image are ever written.
    if (width <= 0 || height <= 0 || destX < 0 || destY < 0 || int64_t(destX) + width > image.GetWidth() || int64_t(destY) + height > image.GetHeight() ||
        image.GetImageData() == nullptr)
    {
        ErrorString(Format("ReadbackImage: a %dx%d rectangle at (%d, %d) does not fit the %dx%d image", width, height, destX, destY, image.GetWidth(),
                           image.GetHeight())
                        .c_str());
        return false;
    }
    FramebufferManagerGLES* manager = GetFramebufferManager();
    if (manager == nullptr)
        return false;
    ApplyPendingTargets();
    const ContextBoundName previousRead = m_GL.GetFramebufferBinding(1);
    // Float and half sources are read as floats, everything else as 8-bit RGBA; the rows are then
    // converted into the image's format. Multisampled pixels are read from a resolved copy.
    RenderSurfaceGLES* source = AsGLES(manager->GetActiveSetup().color[0]);
    const GraphicsFormat sourceFormat = source == nullptr || source->format == kFormatNone ? kFormatR8G8B8A8_UNorm : source->format;
    RenderSurfaceBase* temporary = nullptr;
    ContextBoundName readFrom = manager->GetActiveFramebuffer();
    if (source != nullptr && !source->isBackBuffer && source->samples >= 2 && GetGraphicsCapsGLES().maxSamples > 1)
    {
        temporary = CreateRenderColorSurface(TextureID{}, source->width, source->height, 1, 1, kTexDim2D,
                                             GetRenderTextureFormatFromGraphicsFormat(sourceFormat), 0);
        ResolveInto(*AsGLES(temporary), *source, *manager);
        readFrom = manager->GetFramebufferForColor(AsGLES(temporary));
    }
    m_GL.BindFramebuffer(1, readFrom);
    const bool asFloat = IsFloatFormat(sourceFormat) || IsHalfFormat(sourceFormat);
    const int32_t pixelBytes = asFloat ? 16 : 4;
    std::vector<uint8_t> scratch(size_t(width) * size_t(height) * size_t(pixelBytes));
    m_GL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    m_GL.glReadPixels(left, bottom, width, height, GL_RGBA, asFloat ? GL_FLOAT : GL_UNSIGNED_BYTE, scratch.data());
    m_GL.BindFramebuffer(1, previousRead);
    if (temporary != nullptr)
        DestroyRenderSurface(&temporary);
    const ImageReference read(width, height, width * pixelBytes, asFloat ? kTexFormatRGBAFloat : kTexFormatRGBA32, scratch.data());
    ImageReference destination = image.ClipImage(destX, destY, width, height);
    destination.BlitImage(read, kImageBlitCopy);
    return true;
}

bool GfxDeviceGLES::CaptureScreenshot(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* rgba32)
{
    if (rgba32 == nullptr || width <= 0 || height <= 0)
        return false;
    GfxImage image(ImageReference(width, height, width * 4, kTexFormatRGBA32, rgba32));
    return ReadbackImage(image, left, bottom, width, height, 0, 0);
}

void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase*, int32_t x, int32_t y, int32_t width, int32_t height)
{
    FramebufferManagerGLES* manager = GetFramebufferManager();
    if (color == nullptr || color->isBackBuffer || manager == nullptr)
        return;
    const TextureRecordGLES* target = FindTextureRecord(color->textureID);
    if (target == nullptr || target->name == 0)
        return;
    ApplyPendingTargets();
    const ContextBoundName previousDraw = m_GL.GetFramebufferBinding(0), previousRead = m_GL.GetFramebufferBinding(1);
    ContextBoundName readFrom = manager->GetActiveFramebuffer();
    RenderSurfaceGLES* source = AsGLES(manager->GetActiveSetup().color[0]);
    const GraphicsFormat sourceFormat = source == nullptr || source->format == kFormatNone ? kFormatR8G8B8A8_UNorm : source->format;
    const GraphicsFormat targetFormat = GraphicsFormat(target->format);
    const bool sameClass = GetBlockSize(sourceFormat) == GetBlockSize(targetFormat) && IsFloatFormat(sourceFormat) == IsFloatFormat(targetFormat);

    // A multisampled source is resolved first: straight into the target when the grab is the
    // whole source in a matching format, else into a temporary surface that is read instead.
    RenderSurfaceBase* temporary = nullptr;
    if (source != nullptr && !source->isBackBuffer && source->samples >= 2 && GetGraphicsCapsGLES().maxSamples > 1)
    {
        const bool whole = x == 0 && y == 0 && width == source->width && height == source->height;
        if (whole && (sourceFormat == targetFormat || GetBlockSize(sourceFormat) >= GetBlockSize(targetFormat)))
        {
            ResolveInto(*AsGLES(color), *source, *manager);
            m_GL.BindFramebuffer(0, previousDraw);
            m_GL.BindFramebuffer(1, previousRead);
            return;
        }
        temporary = CreateRenderColorSurface(TextureID{}, source->width, source->height, 1, 1, kTexDim2D,
                                             GetRenderTextureFormatFromGraphicsFormat(sourceFormat), 0);
        ResolveInto(*AsGLES(temporary), *source, *manager);
        readFrom = manager->GetFramebufferForColor(AsGLES(temporary));
    }
    else if (source != nullptr && source->isBackBuffer && source->samples >= 2 && GetGraphicsCapsGLES().maxSamples > 1 &&
             GetGraphicsCapsGLES().hasBlitFramebuffer)
    {
        // A multisampled back buffer cannot be copied from: its resolved pixels are.
        temporary = CreateRenderColorSurface(TextureID{}, source->width, source->height, 1, 1, kTexDim2D,
                                             GetRenderTextureFormatFromGraphicsFormat(sourceFormat), 0);
        const ContextBoundName resolved = manager->GetFramebufferForColor(AsGLES(temporary));
        const int32_t size[2] = {source->width, source->height};
        m_GL.BlitFullFramebuffer(readFrom, 3, resolved, size, 0);
        readFrom = resolved;
    }
    m_GL.BindFramebuffer(1, readFrom);
    if ((source != nullptr && source->isBackBuffer) || sourceFormat == targetFormat || (sameClass && !GetGraphicsCapsGLES().isES))
    {
        m_State.BindTexture(m_GL, target->name, target->target, 0, kNoGLName);
        m_GL.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
    }
    else if (GetGraphicsCapsGLES().hasBlitFramebuffer && sameClass)
    {
        const int32_t origin[2] = {x, y}, size[2] = {width, height}, zero[2] = {0, 0};
        m_GL.BlitFramebuffer(readFrom, 3, manager->GetFramebufferForColor(AsGLES(color)), {0, kNoContext}, origin, size, zero, size, 0);
    }
    else if (temporary == nullptr && source != nullptr && source->textureID.m_ID != 0)
    {
        // A texture of another class is drawn into the target.
        m_GL.BindFramebuffer(0, manager->GetFramebufferForColor(AsGLES(color)));
        BlitProgram& blit = manager->GetBlitProgram();
        blit.Create(*this, m_GL, true, false);
        blit.DrawRegion(*this, m_GL, m_State, source->width, source->height, source->textureID, x, y, width, height, RectInt{0, 0, width, height});
    }
    else
    {
        std::vector<uint8_t> scratch(size_t(width) * size_t(height) * 4);
        m_GL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        m_GL.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, scratch.data());
        m_GL.UploadSubImage(target->name, target->target, kFormatR8G8B8A8_UNorm, 0, 0, 0, 0, width, height, 1, GLsizei(scratch.size()), scratch.data());
    }
    m_GL.BindFramebuffer(0, previousDraw);
    m_GL.BindFramebuffer(1, previousRead);
    if (temporary != nullptr)
        DestroyRenderSurface(&temporary);
}

// ---- Textures ----

void GfxDeviceGLES::UploadTextureLevels(TextureID texture, GLenum target, const GfxTextureUpload& upload, int32_t faces, int32_t depth)
{
    TextureRecordGLES* record = GetOrCreateTextureRecord(texture);
    if (record == nullptr)
        return;
    if (record->name == 0)
    {
        record->name = m_GL.GenTexture();
        record->target = target;
    }
    // A texture a shader wrote must be done before the CPU's bytes replace it.
    m_State.barriers.IssueIfNewer(m_GL, record->lastWriteEpoch, kBarrierTextureUpdate);
    const GraphicsFormat format = GraphicsFormat(upload.format);
    const GraphicsFormat uploadFormat = GetUploadFormat(format);
    m_State.BindTexture(m_GL, record->name, record->target, 0, kNoGLName);
    if (uploadFormat == format && GetGraphicsCapsGLES().hasTextureSwizzle)
    {
        const uint32_t* swizzle = GetGraphicsFormatDesc(format).swizzle;
        if (swizzle[0] != 0 || swizzle[1] != 1 || swizzle[2] != 2 || swizzle[3] != 3)
            m_GL.SetSwizzle(record->target, int32_t(swizzle[0]), int32_t(swizzle[1]), int32_t(swizzle[2]), int32_t(swizzle[3]));
    }
    const int32_t mips = std::max(upload.mipCount, 1);
    record->format = uint32_t(uploadFormat);
    record->internalFormat = m_GL.GetTables().GetFormat(uploadFormat).internalFormat;
    record->width = uint32_t(upload.width), record->height = uint32_t(upload.height);
    record->depth = uint32_t(target == GL_TEXTURE_3D ? depth : faces), record->mipCount = uint32_t(mips);
    const bool layered = target == GL_TEXTURE_2D_ARRAY || target == GL_TEXTURE_CUBE_MAP_ARRAY;
    if (layered || (m_GL.GetTables().GetFormat(uploadFormat).flags & kFormatImmutable) != 0)
        m_GL.AllocateTextureStorage(record->name, record->target, uploadFormat, mips, 1, upload.width, upload.height, layered ? faces : depth);
    const uint8_t* data = upload.data;
    const uint8_t* end = upload.data != nullptr ? upload.data + upload.size : nullptr;
    std::vector<uint8_t> converted;
    for (int32_t face = 0; face < faces; ++face)
        for (int32_t level = 0; level < mips; ++level)
        {
            const int32_t w = std::max(upload.width >> level, 1), h = std::max(upload.height >> level, 1);
            const int32_t d = target == GL_TEXTURE_3D ? std::max(depth >> level, 1) : 1;
            const int64_t bytes = ComputeTextureSizeForDepth(w, h, d, format);
            // Levels the caller's data does not hold are left unfilled rather than read past it.
            if (data != nullptr && bytes > end - data)
            {
                ErrorString(Format("Texture upload: the data of %llu bytes ends before level %d of face %d", (unsigned long long)upload.size, level, face).c_str());
                return;
            }
            const uint8_t* pixels = data;
            int64_t uploadBytes = bytes;
            if (data != nullptr && uploadFormat != format)
            {
                uploadBytes = ComputeTextureSizeForDepth(w, h, d, uploadFormat);
                converted.resize(size_t(uploadBytes));
                ConvertLevel(data, format, converted.data(), uploadFormat, w, h * d);
                pixels = converted.data();
            }
            m_GL.UploadImage(record->name, record->target, face, uploadFormat, level, w, h, d, GLsizei(uploadBytes), pixels);
            if (data != nullptr)
                data += bytes;
        }
}

void GfxDeviceGLES::UploadTexture2D(TextureID texture, const GfxTextureUpload& upload)
{
    UploadTextureLevels(texture, GetDefaultTextureTargetGLES(upload.dimension), upload, 1, 1);
}
void GfxDeviceGLES::UploadTextureCube(TextureID texture, const GfxTextureUpload& upload)
{
    GfxTextureUpload square = upload;
    square.height = upload.width;
    UploadTextureLevels(texture, GL_TEXTURE_CUBE_MAP, square, 6, 1);
}
void GfxDeviceGLES::UploadTexture3D(TextureID texture, const GfxTextureUpload& upload)
{
    UploadTextureLevels(texture, GL_TEXTURE_3D, upload, 1, upload.depth);
}
void GfxDeviceGLES::UploadTexture2DArray(TextureID texture, const GfxTextureUpload& upload)
{
    UploadTextureLevels(texture, GL_TEXTURE_2D_ARRAY, upload, upload.depth, 1);
}
void GfxDeviceGLES::UploadTextureCubeArray(TextureID texture, const GfxTextureUpload& upload)
{
    UploadTextureLevels(texture, GL_TEXTURE_CUBE_MAP_ARRAY, upload, upload.depth * 6, 1);
}

void GfxDeviceGLES::UploadTextureSubData2D(TextureID texture, const GfxTextureUpload& upload, const RectInt& region)
{
    TextureRecordGLES* record = GetOrCreateTextureRecord(texture);
    if (record == nullptr)
        return;
    if (record->name == 0)
    {
        record->name = m_GL.GenTexture();
        record->target = GL_TEXTURE_2D;
    }
    m_State.barriers.IssueIfNewer(m_GL, record->lastWriteEpoch, kBarrierTextureUpdate);
    const GraphicsFormat format = GraphicsFormat(upload.format);
    const int64_t bytes = ComputeTextureSizeForDepth(region.width, region.height, 1, format);
    if (upload.data == nullptr || region.width <= 0 || region.height <= 0 || bytes > int64_t(upload.size))
        return;
    const GraphicsFormat uploadFormat = GetUploadFormat(format);
    std::vector<uint8_t> converted;
    const uint8_t* pixels = upload.data;
    int64_t uploadBytes = bytes;
    if (uploadFormat != format)
    {
        uploadBytes = ComputeTextureSizeForDepth(region.width, region.height, 1, uploadFormat);
        converted.resize(size_t(uploadBytes));
        ConvertLevel(upload.data, format, converted.data(), uploadFormat, region.width, region.height);
        pixels = converted.data();
    }
    m_State.BindTexture(m_GL, record->name, record->target, 0, kNoGLName);
    m_GL.UploadSubImage(record->name, record->target, uploadFormat, upload.mip, region.x, region.y, 0, region.width, region.height, 1, GLsizei(uploadBytes),
                        pixels);
}

GfxSparseTextureInfo GfxDeviceGLES::CreateSparseTexture(TextureID texture, int32_t width, int32_t height, int32_t format, int32_t mipCount)
{
    ForgetSparseTexture(texture);
    TextureRecordGLES* record = GetOrCreateTextureRecord(texture);
    if (record == nullptr)
        return {1, 1};
    if (record->name == 0)
    {
        record->name = m_GL.GenTexture();
        record->target = GL_TEXTURE_2D;
    }
    record->format = uint32_t(format), record->width = uint32_t(width), record->height = uint32_t(height);
    record->depth = 1, record->mipCount = uint32_t(std::max(mipCount, 1));
    record->internalFormat = m_GL.GetTables().GetFormat(GraphicsFormat(format)).internalFormat;
    m_State.BindTexture(m_GL, record->name, record->target, 0, kNoGLName);
    SparseTextureGLES entry{width, height, 1, 1, 0, GraphicsFormat(format)};
    if (!m_GL.CreateSparseTexture(record->target, int32_t(record->mipCount), entry.format, width, height, entry.tileWidth, entry.tileHeight,
                                  entry.sparseLevels))
        return {1, 1};
    GetSparseTextures()[texture.m_ID] = entry;
    return {entry.tileWidth, entry.tileHeight};
}

void GfxDeviceGLES::UploadSparseTextureTile(TextureID texture, int32_t tileX, int32_t tileY, int32_t mip, const void* data, int32_t size)
{
    const auto found = GetSparseTextures().find(texture.m_ID);
    const TextureRecordGLES* record = FindTextureRecord(texture);
    if (found == GetSparseTextures().end() || record == nullptr || mip < 0)
        return;
    const SparseTextureGLES& entry = found->second;
    m_State.BindTexture(m_GL, record->name, record->target, 0, kNoGLName);
    const int32_t x = tileX * entry.tileWidth, y = tileY * entry.tileHeight;
    if (mip < entry.sparseLevels)
        m_GL.CommitSparsePages(record->target, mip, x, y, 0, entry.tileWidth, entry.tileHeight, 1, data != nullptr ? GL_TRUE : GL_FALSE);
    if (data == nullptr)
        return;
    // The tile clipped to the level.
    const int32_t levelWidth = std::max(entry.width >> mip, 1), levelHeight = std::max(entry.height >> mip, 1);
    const int32_t width = std::min(entry.tileWidth, levelWidth - x), height = std::min(entry.tileHeight, levelHeight - y);
    if (width <= 0 || height <= 0)
        return;
    const int64_t bytes = ComputeTextureSize(width, height, entry.format);
    if (bytes > size)
        return;
    m_GL.UploadSubImage(record->name, record->target, entry.format, mip, x, y, 0, width, height, 1, GLsizei(bytes), data);
}

void GfxDeviceGLES::DeleteTexture(TextureID texture)
{
    TextureRecordGLES* record = FindTextureRecord(texture);
    if (record == nullptr)
        return;
    ForgetSparseTexture(texture);
    m_State.ForgetTexture(record->name);
    UpdateResource(texture, nullptr);
    m_GL.DeleteTexture(record->name);
    if (record->linearView != 0)
        m_GL.DeleteTexture(record->linearView);
    VX_DELETE(record, kMemGfxDevice);
}

void GfxDeviceGLES::RegisterNativeTexture(TextureID texture, void* resource, int32_t dimension)
{
    TextureRecordGLES* record = GetOrCreateTextureRecord(texture);
    if (record == nullptr)
        return;
    record->name = uint32_t(reinterpret_cast<uintptr_t>(resource));
    record->target = m_GL.GetTextureTarget(dimension, record->name);
}

TextureID GfxDeviceGLES::RegisterExternalTexture(RenderSurfaceBase* surface, uint32_t name)
{
    TextureID texture = surface != nullptr ? surface->textureID : TextureID{};
    if (texture.m_ID == 0 && name != 0)
        texture = AllocateOwnedTextureID();
    TextureRecordGLES* record = texture.m_ID != 0 ? GetOrCreateTextureRecord(texture) : nullptr;
    if (record == nullptr)
        return texture;
    *record = TextureRecordGLES();
    record->name = name;
    if (surface != nullptr)
    {
        record->format = uint32_t(AsGLES(surface)->format);
        record->width = surface->width, record->height = surface->height;
    }
    return texture;
}

void GfxDeviceGLES::UnregisterNativeTexture(TextureID texture)
{
    TextureRecordGLES* record = FindTextureRecord(texture);
    if (record == nullptr)
        return;
    m_State.ForgetTexture(record->name);
    FreeTextureRecord(texture, record);
}

void GfxDeviceGLES::GenerateMips(TextureID texture)
{
    if (const TextureRecordGLES* record = FindTextureRecord(texture); record != nullptr && record->name != 0)
        m_GL.GenerateMipmaps(record->name, record->target);
}

bool GfxDeviceGLES::CheckCopyFormats(TextureID source, TextureID destination, TextureRecordGLES*& from, TextureRecordGLES*& to)
{
    from = FindTextureRecord(source);
    if (from == nullptr || from->name == 0)
    {
        ErrorString("Graphics.CopyTexture could not find source GL texture object. Maybe it is a RenderTexture that is not created yet?");
        return false;
    }
    to = FindTextureRecord(destination);
    if (to == nullptr || to->name == 0)
    {
        ErrorString("Graphics.CopyTexture could not find destination GL texture object. Maybe it is a RenderTexture that is not created yet?");
        return false;
    }
    const uint32_t sourceBlock = GetBlockSize(GraphicsFormat(from->format));
    const uint32_t destinationBlock = GetBlockSize(GraphicsFormat(to->format));
    if (sourceBlock != destinationBlock)
    {
        const TranslationTablesGLES& tables = m_GL.GetTables();
        ErrorString(Format("Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal formats: src=%i, blockSize=%i ; "
                           "dst=%i, blockSize=%i)",
                           int(tables.GetFormat(GraphicsFormat(from->format)).internalFormat), int(sourceBlock),
                           int(tables.GetFormat(GraphicsFormat(to->format)).internalFormat), int(destinationBlock))
                        .c_str());
        return false;
    }
    return true;
}

void GfxDeviceGLES::CopyTexture(TextureID source, TextureID destination)
{
    TextureRecordGLES *from, *to;
    if (!CheckCopyFormats(source, destination, from, to))
        return;
    const bool volume = to->target == GL_TEXTURE_3D;
    m_GL.CopyImage(from->name, from->target, 0, 0, 0, 0, to->name, to->target, 0, 0, 0, 0, int32_t(from->width), int32_t(from->height),
                   volume ? int32_t(from->depth) : 1, int32_t(from->mipCount), volume ? 1 : int32_t(from->depth));
}

void GfxDeviceGLES::CopyTextureElement(TextureID source, int32_t sourceElement, TextureID destination, int32_t destinationElement)
{
    TextureRecordGLES *from, *to;
    if (!CheckCopyFormats(source, destination, from, to))
        return;
    m_GL.CopyImage(from->name, from->target, 0, 0, 0, sourceElement, to->name, to->target, 0, 0, 0, destinationElement, int32_t(from->width),
                   int32_t(from->height), 1, 1, 1);
}

void GfxDeviceGLES::CopyTextureRegion(TextureID source, TextureID destination, const GfxTextureRegion& region)
{
    TextureRecordGLES *from, *to;
    if (!CheckCopyFormats(source, destination, from, to))
        return;
    m_GL.CopyImage(from->name, from->target, region.sourceMip, region.sourceX, region.sourceY, region.sourceElement, to->name, to->target,
                   region.destinationMip, region.destinationX, region.destinationY, region.destinationElement, region.width, region.height, 1, 1, 1);
}

void GfxDeviceGLES::RequestAsyncReadbackData(GfxAsyncReadbackData* data, const GfxReadbackRequest* request)
{
    const bool rgba8 = request != nullptr && (request->graphicsFormat == kFormatR8G8B8A8_UNorm || request->graphicsFormat == kFormatR8G8B8A8_SRGB);
    const TextureRecordGLES* record = rgba8 && request->kind == 1 ? FindTextureRecord(TextureID{int32_t(request->sourceID)}) : nullptr;
    if (data == nullptr || record == nullptr || record->name == 0 || request->destination == nullptr || request->depth != 1)
    {
        GfxDevice::RequestAsyncReadbackData(data, request);
        return;
    }
    const ContextBoundName previous = m_GL.GetFramebufferBinding(1);
    ContextBoundName framebuffer = m_GL.GenFramebuffer();
    m_GL.BindFramebuffer(1, framebuffer);
    m_GL.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, record->name, GLint(request->mipIndex));
    m_GL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    m_GL.glReadPixels(GLint(request->x), GLint(request->y), GLsizei(request->width), GLsizei(request->height), GL_RGBA, GL_UNSIGNED_BYTE,
                      request->destination);
    m_GL.BindFramebuffer(1, previous);
    m_GL.DeleteFramebuffer(framebuffer, previous);
    data->status = 0;
}

void GfxDeviceGLES::IssuePluginCustomTextureUpdate(PluginTextureUpdateFunc callback, void* parameters)
{
    if (callback == nullptr || parameters == nullptr)
        return;
    PluginTextureUpdate update(parameters);
    TextureRecordGLES* record = FindTextureRecord(update.Texture());
    if (record == nullptr)
        return;
    const GraphicsFormat format = GraphicsFormat(record->format);
    update.Run(callback, record->format, record->width, record->height, uint32_t(GetRowSize(1, format)), [&](const uint8_t* data) {
        m_GL.UploadSubImage(record->name, record->target, format, 0, 0, 0, 0, int32_t(record->width), int32_t(record->height), 1,
                            GLsizei(ComputeTextureSize(int32_t(record->width), int32_t(record->height), format)), data);
    });
}

// ---- Buffers ----

void GfxDeviceGLES::CountBufferUpload(const GfxBuffer& buffer, uint64_t bytes) { AddBufferUploadStats(m_FrameStats, buffer.desc.target, bytes); }

GfxBuffer* GfxDeviceGLES::CreateBuffer(const GfxBufferDesc& desc) { return VX_NEW(BufferGLES, kMemGfxDevice, desc, this); }

void GfxDeviceGLES::ForgetComputeBuffer(uint32_t id, BufferGLES* buffer)
{
    if (auto found = m_ComputeBuffers.find(id); found != m_ComputeBuffers.end() && found->second == buffer)
        m_ComputeBuffers.erase(found);
}

void GfxDeviceGLES::ReleaseCounterSlot(uint32_t slot, BufferGLES* buffer)
{
    if (slot < 256 && m_CounterBindings[slot] == buffer)
        m_CounterBindings[slot] = nullptr;
}

BufferGLES* GfxDeviceGLES::GetComputeBuffer(uint32_t id) const
{
    const auto found = m_ComputeBuffers.find(id);
    return found != m_ComputeBuffers.end() ? found->second : nullptr;
}

void GfxDeviceGLES::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t)
{
    if (buffer == nullptr)
        return;
    MoveBufferToFront(buffer);
    auto* own = static_cast<BufferGLES*>(buffer);
    own->Init(data);
    if (data != nullptr)
        CountBufferUpload(*buffer, buffer->desc.size);
}

void GfxDeviceGLES::UpdateBufferData(GfxBuffer* buffer, const void* data, uint32_t offset, uint32_t size)
{
    auto* own = static_cast<BufferGLES*>(buffer);
    if (own == nullptr || data == nullptr)
        return;
    const uint64_t whole = buffer->desc.size;
    if (uint64_t(offset) + size > whole)
        return;
    if (DataBufferGLES* storage = own->ReplaceData(own->DataSlot(), whole, own->GetUsage()))
        storage->Upload(offset, size, data);
    CountBufferUpload(*buffer, size);
}

void* GfxDeviceGLES::BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t size)
{
    auto* own = static_cast<BufferGLES*>(buffer);
    if (own == nullptr || offset > buffer->desc.size)
        return nullptr;
    if (size == 0)
        size = buffer->desc.size - offset;
    if (size > buffer->desc.size - offset)
        return nullptr;
    if (GetGraphicsCapsGLES().hasMapBufferRange)
    {
        GLbitfield access = 0;
        DataBufferGLES* storage = own->GetData();
        switch (buffer->desc.usage)
        {
            case 1:
                storage = own->ReplaceData(own->DataSlot(), uint64_t(offset) + size, own->GetUsage());
                access = 0x36;
                break;
            case 4: access = 0x32; break;
            case 2:
                if (offset == 0)
                    storage = own->ReplaceData(own->DataSlot(), buffer->desc.size, own->GetUsage());
                access = 0x32;
                break;
            default: return nullptr;
        }
        if (storage == nullptr)
            return nullptr;
        own->writeMapped = true;
        own->writeOffset = offset;
        return storage->Map(offset, size, access);
    }
    own->staging.resize_uninitialized(buffer->desc.size);
    own->writeMapped = false;
    own->writeOffset = offset;
    return own->staging.data() + offset;
}

void GfxDeviceGLES::EndBufferWrite(GfxBuffer* buffer, uint32_t bytesWritten)
{
    auto* own = static_cast<BufferGLES*>(buffer);
    if (own == nullptr)
        return;
    if (own->writeMapped)
    {
        if (DataBufferGLES* storage = own->GetData())
        {
            storage->FlushMapped(0, bytesWritten);
            storage->Unmap();
        }
        own->writeMapped = false;
    }
    else if (own->staging.size() >= own->writeOffset + bytesWritten)
    {
        if (DataBufferGLES* storage = own->ReplaceData(own->DataSlot(), own->writeOffset + bytesWritten, own->GetUsage()))
            storage->Upload(own->writeOffset, bytesWritten, own->staging.data() + own->writeOffset);
        if (buffer->desc.usage == 0)
            own->staging.clear_dealloc();
    }
    CountBufferUpload(*buffer, bytesWritten);
}

void GfxDeviceGLES::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UnlinkBuffer(buffer);
    ForgetSkinningResource(buffer);
    VX_DELETE(static_cast<BufferGLES*>(buffer), kMemGfxDevice);
}
