// Render targets and passes on the Metal device: the target set-up kept until a draw or clear
// needs an encoder, the pass's load and store actions, clears by load action or by a quad
// inside an open pass, resolves, the pass format ids of pipeline keys, and the final blit.
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalMainDisplay.h"
#include "Runtime/GfxDevice/metal/MetalRenderSurfaces.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Utilities/Word.h"

using namespace host::metal;

namespace
{
// Engine load action (0 load, 1 clear, 2 don't care) to the framework's.
uint32_t MetalLoadAction(uint8_t engineAction)
{
    return engineAction == kGfxLoadActionClear ? kLoadActionClear : engineAction == kGfxLoadActionDontCare ? kLoadActionDontCare
                                                                                                           : kLoadActionLoad;
}

bool KeepsMultisampledWithoutStoreAndResolve(const MetalRenderSurface* s)
{
    return s != nullptr && (s->usageFlags & kMetalUsageKeepMultisampled) != 0 && !GetGraphicsCaps().metal.hasStoreAndMultisampleResolve;
}

constexpr float kBlitVertices[16] = {-1, 1, 0, 0, -1, -1, 0, 1, 1, -1, 1, 1, 1, 1, 1, 0};
constexpr uint16_t kBlitIndices[6] = {0, 1, 2, 2, 3, 0};
constexpr const char* kFinalBlitSource = "struct VertexIn { float4 position [[attribute(0)]]; };\n"
                                         "struct VertexOut { float4 position [[position]]; float2 uv; };\n"
                                         "vertex VertexOut vprog(VertexIn in [[stage_in]])\n"
                                         "{ VertexOut out; out.position = float4(in.position.xy, 0, 1); out.uv = in.position.zw; return out; }\n"
                                         "fragment float4 fshader(VertexOut in [[stage_in]], texture2d<float> tex [[texture(0)]])\n"
                                         "{ constexpr sampler s(address::clamp_to_edge, filter::linear); return tex.sample(s, in.uv); }\n";
} // namespace

void SetAttachmentLevelAndSlice(RenderPassAttachmentDescriptor& attachment, const RenderSurfaceBase& surface, int32_t mip, int32_t face, int32_t slice,
                                const Texture* texture)
{
    attachment.level = mip < 0 || texture == nullptr ? 0u : std::min(uint32_t(mip), texture->mipmapLevelCount() - 1);
    attachment.slice = 0;
    attachment.depthPlane = 0;
    switch (surface.dimension)
    {
        case 5:
        case 6: attachment.slice = uint32_t(std::max(slice, 0)); break;
        case 3: attachment.depthPlane = uint32_t(std::max(slice, 0)); break;
        case 4: attachment.slice = uint32_t(std::clamp(face, 0, 5)); break;
        default: break;
    }
}

uint32_t GetMetalStoreAction(uint8_t engineStoreAction, uint32_t usageFlags, uint32_t storageMode, bool hasResolveTexture, bool forceResolve)
{
    const bool storeAndResolve = GetGraphicsCaps().metal.hasStoreAndMultisampleResolve;
    uint8_t action = engineStoreAction;
    if ((usageFlags & kMetalUsageKeepMultisampled) != 0 && !storeAndResolve)
        action = kGfxStoreActionStore;
    if (hasResolveTexture)
    {
        if (storageMode == kStorageModeMemoryless || action == kGfxStoreActionDontCare)
            return kStoreActionMultisampleResolve;
        if (action == kGfxStoreActionStore || action == kGfxStoreActionStoreAndResolve || forceResolve)
            return storeAndResolve ? kStoreActionStoreAndMultisampleResolve : kStoreActionMultisampleResolve;
        return kStoreActionMultisampleResolve;
    }
    switch (action)
    {
        case kGfxStoreActionResolve:
        case kGfxStoreActionStoreAndResolve:
        case kGfxStoreActionStore: return kStoreActionStore;
        default: return kStoreActionDontCare;
    }
}

RectInt AspectFitRect(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth, int32_t targetHeight)
{
    if (sourceWidth <= 0 || sourceHeight <= 0)
        return RectInt{0, 0, 0, 0};
    int32_t width = targetWidth, height = targetHeight;
    if (int64_t(sourceWidth) * targetHeight < int64_t(sourceHeight) * targetWidth)
        width = int32_t(int64_t(sourceWidth) * targetHeight / sourceHeight);
    else
        height = int32_t(int64_t(sourceHeight) * targetWidth / sourceWidth);
    return RectInt{(targetWidth - width) / 2, (targetHeight - height) / 2, width, height};
}

// ---- Target set-up ----

void GfxDeviceMetal::SetRenderTargetsImpl(const RenderTargetSetup& setup)
{
    MetalCommandContext& c = m_Context;
    const uint32_t count = std::min<uint32_t>(setup.colorCount, 8);
    bool same = int32_t(count) == c.colorCount && setup.depth == c.depthSurface && setup.mipLevel == c.mipLevel && setup.cubemapFace == c.cubeFace &&
                setup.depthSlice == c.slice;
    for (uint32_t i = 0; same && i < count; ++i)
        same = setup.color[i] == c.colorSurfaces[i];
    if (same)
    {
        // The open pass stays; the new actions apply when it ends or the next one starts.
        StoreTargetSetup(setup);
        return;
    }
    ++GetFrameStats().renderTargetChanges;
    if (GetSinglePassStereo() != 0)
        m_StereoSupport.OnRenderTargetsChanged(GetSinglePassStereo());
    SwitchRenderTargets(setup, nullptr, nullptr, nullptr);
    CommitIfSplitting();
}

void GfxDeviceMetalBase::StoreTargetSetup(const RenderTargetSetup& setup)
{
    MetalCommandContext& c = m_Context;
    const int32_t count = int32_t(std::min<uint32_t>(setup.colorCount, 8));
    for (int32_t i = 0; i < 8; ++i)
    {
        c.colorSurfaces[i] = i < count ? setup.color[i] : nullptr;
        c.colorLoadActions[i] = i < count ? setup.colorLoadAction[i] : 0;
        c.colorStoreActions[i] = i < count ? setup.colorStoreAction[i] : 0;
    }
    c.colorCount = count;
    c.depthSurface = setup.depth;
    c.depthLoadAction = setup.depthLoadAction;
    c.depthStoreAction = setup.depthStoreAction;
    c.mipLevel = setup.mipLevel;
    c.cubeFace = setup.cubemapFace;
    c.slice = setup.depthSlice;
}

void GfxDeviceMetal::SwitchRenderTargets(const RenderTargetSetup& setup, const ColorRGBAf* clearColors, const float* clearDepth, const uint32_t* clearStencil)
{
    MetalCommandContext& c = m_Context;
    if (GetGraphicsCaps().metal.needsExplicitMSAAResolve)
        ResetOutgoingSurfaceUsage(c.colorSurfaces, c.colorCount, c.depthSurface, setup.color, int32_t(std::min<uint32_t>(setup.colorCount, 8)), setup.depth,
                                  false);
    FinishPendingRenderTargetWork(false);
    StoreTargetSetup(setup);
    SetDefaultViewportAndScissor(false);
    for (int32_t i = 0; i < 8; ++i)
        m_ClearColors[i] = clearColors != nullptr && i < c.colorCount ? clearColors[i] : ColorRGBAf();
    m_ClearDepth = clearDepth != nullptr ? *clearDepth : 0.0f;
    m_ClearStencil = clearStencil != nullptr ? *clearStencil : 0u;
}

void GfxDeviceMetalBase::SetDefaultViewportAndScissor(bool scaled)
{
    const RenderSurfaceBase* first = ResolveSurfaceAlias(m_Context.colorSurfaces[0]);
    if (first == nullptr)
        return;
    const int32_t mip = std::max(m_Context.mipLevel, 0);
    const bool useScaled = scaled && first->scaledWidth != 0 && first->scaledHeight != 0;
    const int32_t width = int32_t(useScaled ? first->scaledWidth : first->width) >> mip;
    const int32_t height = int32_t(useScaled ? first->scaledHeight : first->height) >> mip;
    m_Context.viewport = m_Viewport = RectInt{0, 0, width, height};
    m_Context.scissor = m_Context.viewport;
}

void GfxDeviceMetalBase::FinishPendingRenderTargetWork(bool resetToBackBuffer)
{
    MetalCommandContext& c = m_Context;
    const bool open = c.renderEncoderOpen;
    if (open)
        EndRenderEncoder(c);
    for (int32_t i = 0; open && i < c.colorCount && i < 8; ++i)
    {
        MetalRenderSurface* s = AsMetal(c.colorSurfaces[i]);
        const uint32_t both = kMetalSurfaceMipmapped | kMetalSurfaceAutoMips;
        if (s == nullptr || !s->texture || (s->flags & both) != both)
            continue;
        if (Ref<BlitCommandEncoder> blit = Ref<BlitCommandEncoder>::Adopt(NewBlitEncoder(c)))
        {
            blit->generateMipmapsForTexture(s->texture.Get());
            blit->endEncoding();
        }
    }
    if (resetToBackBuffer)
        ResetTargetsToBackBuffer();
    SetDefaultViewportAndScissor(true);
}

void GfxDeviceMetalBase::ResetTargetsToBackBuffer()
{
    std::fill(std::begin(m_Context.colorSurfaces), std::end(m_Context.colorSurfaces), nullptr);
    m_Context.colorSurfaces[0] = m_BackBufferColor;
    m_Context.depthSurface = m_BackBufferDepth;
    m_Context.colorCount = 1;
    m_Context.mipLevel = 0;
    m_Context.cubeFace = -1;
    m_Context.slice = 0;
}

// ---- Passes ----

void GfxDeviceMetal::BeginRenderPassImpl(const RenderPassSetup& pass)
{
    RenderTargetSetup setup{};
    setup.cubemapFace = -1;
    ColorRGBAf colors[8];
    float depth = 0.0f;
    uint32_t stencil = 0;
    uint32_t count = 0;
    for (size_t i = 0; i < pass.attachments.size(); ++i)
    {
        const RenderPassAttachment& a = pass.attachments[i];
        if (int32_t(i) == pass.depthAttachmentIndex)
        {
            setup.depth = a.surface;
            setup.depthLoadAction = uint8_t(a.loadAction);
            setup.depthStoreAction = uint8_t(a.storeAction);
            std::memcpy(&depth, a.clearValue, 4);
            std::memcpy(&stencil, a.clearValue + 4, 4);
            continue;
        }
        if (count >= 8)
            continue;
        setup.color[count] = a.surface;
        setup.colorLoadAction[count] = uint8_t(a.loadAction);
        setup.colorStoreAction[count] = uint8_t(a.storeAction);
        std::memcpy(&colors[count], a.clearValue, sizeof(ColorRGBAf));
        ++count;
    }
    setup.colorCount = count;
    if (!pass.attachments.empty())
    {
        const RenderPassAttachment& first = pass.attachments[0];
        setup.mipLevel = first.MipLevel();
        setup.cubemapFace = first.CubeFace();
        setup.depthSlice = first.DepthSlice();
    }
    m_RenderPassDepthIndex = pass.depthAttachmentIndex;
    ++GetFrameStats().renderTargetChanges;
    SwitchRenderTargets(setup, colors, &depth, &stencil);
    CommitIfSplitting();
    NextSubPassImpl();
}

void GfxDeviceMetal::NextSubPassImpl()
{
    const int32_t current = GetCurrentSubPass();
    const std::vector<SubPassDesc>& subPasses = GetActiveSubPasses();
    if (current < 0 || size_t(current) >= subPasses.size())
        return;
    m_SubPassRemap[0] = MetalSubPassRemapWord(subPasses[size_t(current)].colors, m_RenderPassDepthIndex, false);
    m_SubPassRemap[1] = MetalSubPassRemapWord(subPasses[size_t(current)].inputs, m_RenderPassDepthIndex, true);
}

uint32_t MetalSubPassRemapWord(const std::vector<int32_t>& indices, int32_t depthIndex, bool inputs)
{
    // Entry i sits in the i-th nibble from the top, so 0x01234567 is the identity.
    uint32_t word = 0;
    for (uint32_t i = 0; i < 8; ++i)
    {
        uint32_t entry = i;
        if (i < indices.size())
        {
            entry = uint32_t(indices[i]);
            if (inputs && entry == uint32_t(depthIndex))
                entry = 7;
            if (entry > uint32_t(depthIndex))
                --entry;
        }
        word |= (entry & 0xF) << (28 - 4 * i);
    }
    return word;
}

void GfxDeviceMetal::EndRenderPassImpl() { m_SubPassRemap[0] = m_SubPassRemap[1] = 0x01234567u; }

void GfxDeviceMetal::EnsureRenderPass()
{
    if (!m_Context.renderEncoderOpen)
        SetupRenderPass(0, ColorRGBAf(), 0, 0.0f);
}

void GfxDeviceMetal::SetupRenderPass(uint32_t clearFlags, const ColorRGBAf& color, uint32_t stencil, float depth)
{
    MetalCommandContext& c = m_Context;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool storeAndResolve = caps.metal.hasStoreAndMultisampleResolve;
    const bool deferred = caps.metal.hasDeferredStoreAction;
    Ref<RenderPassDescriptor> pass = Ref<RenderPassDescriptor>::Adopt(new RenderPassDescriptor());
    bool resolves[8] = {};
    for (int32_t i = 0; i < c.colorCount && i < 8; ++i)
    {
        MetalRenderSurface* s = AsMetal(c.colorSurfaces[i]);
        Texture* texture = GetSurfaceTexture(*this, s);
        if (texture == nullptr)
            continue;
        auto& a = pass->colorAttachments[size_t(i)];
        // What the surface's id resolves into (a render texture's), else its own resolve texture.
        const MetalTextureEntry* entry = s->textureID.m_ID != 0 ? FindTextureEntry(s->textureID) : nullptr;
        Texture* registered = entry != nullptr && entry->resolvedTexture ? entry->resolvedTexture.Get() : s->resolveTexture.Get();
        Texture* resolve = s->samples >= 2 && (s->flags & kMetalSurfaceNoResolveTarget) == 0 ? registered : nullptr;
        if (s->samples >= 2 && KeepsMultisampledWithoutStoreAndResolve(s) && s->resolveTexture)
        {
            // Renders single-sampled into the resolve texture.
            texture = s->resolveTexture.Get();
            resolve = nullptr;
        }
        if (s->pendingDrawable != nullptr)
        {
            // The back buffer renders into the drawable from its first pass on.
            IMetalMainDisplay* display = gMetalMainDisplay.Get();
            if (Texture* drawable = display != nullptr ? display->AcquireDrawableTexture(s->pendingDrawable) : nullptr)
            {
                if (resolve != nullptr)
                    s->resolveTexture = resolve = drawable;
                else
                    s->texture = texture = drawable;
                s->pendingDrawable = nullptr;
            }
        }
        a.texture = Ref<Texture>(texture);
        SetAttachmentLevelAndSlice(a, *s, c.mipLevel, c.cubeFace, c.slice, texture);
        const ColorRGBAf& clear = (clearFlags & 1) != 0 ? color : m_ClearColors[i];
        a.clearColor = {clear.r, clear.g, clear.b, clear.a};
        a.loadAction = (clearFlags & 1) != 0 ? uint32_t(kLoadActionClear) : MetalLoadAction(c.colorLoadActions[i]);
        a.storeAction = deferred ? uint32_t(kStoreActionUnknown)
                                 : GetMetalStoreAction(c.colorStoreActions[i], s->usageFlags, texture->storageMode(), resolve != nullptr, false);
        a.resolveTexture = Ref<Texture>(resolve != nullptr ? resolve : registered);
        resolves[i] = resolve != nullptr;
        c.colorUsageFlags[i] = s->usageFlags;
    }

    if (MetalDepthSurface* d = AsMetalDepth(c.depthSurface))
    {
        const bool single = KeepsMultisampledWithoutStoreAndResolve(d);
        if (d->samples > 1 && single && !d->secondaryDepth)
            CreateSecondaryDepthTextures(*this, *d, d->depthParameter != 0 ? d->depthParameter : 2);
        if (Texture* depthTexture = GetSurfaceTexture(*this, d))
        {
            const bool secondary = single && d->secondaryDepth;
            auto& a = pass->depthAttachment;
            a.texture = Ref<Texture>(secondary ? d->secondaryDepth.Get() : depthTexture);
            SetAttachmentLevelAndSlice(a, *d, c.mipLevel, c.cubeFace, c.slice, a.texture.Get());
            // Depth is stored reversed.
            a.clearDepth = 1.0 - double((clearFlags & 2) != 0 ? depth : m_ClearDepth);
            a.loadAction = (clearFlags & 2) != 0 ? uint32_t(kLoadActionClear) : MetalLoadAction(c.depthLoadAction);
            a.storeAction = c.depthStoreAction == kGfxStoreActionDontCare ? kStoreActionDontCare : kStoreActionStore;
            if (d->secondaryDepth && (d->usageFlags & kMetalUsageKeepMultisampled) == 0 && caps.metal.hasDepthResolve && !storeAndResolve)
            {
                a.storeAction = kStoreActionMultisampleResolve;
                a.resolveTexture = d->secondaryDepth;
            }
            if (deferred)
                a.storeAction = kStoreActionUnknown;
        }
        Texture* stencilTexture = single && d->secondaryStencil ? d->secondaryStencil.Get() : d->stencilTexture.Get();
        if (stencilTexture != nullptr)
        {
            auto& a = pass->stencilAttachment;
            a.texture = Ref<Texture>(stencilTexture);
            SetAttachmentLevelAndSlice(a, *d, c.mipLevel, c.cubeFace, c.slice, stencilTexture);
            a.clearStencil = (clearFlags & 4) != 0 ? stencil : m_ClearStencil;
            a.loadAction = (clearFlags & 4) != 0 ? uint32_t(kLoadActionClear) : MetalLoadAction(c.depthLoadAction);
            a.storeAction = c.depthStoreAction == kGfxStoreActionDontCare ? kStoreActionDontCare : kStoreActionStore;
            if (d->secondaryStencil && (d->usageFlags & kMetalUsageKeepMultisampled) != 0 && caps.metal.hasDepthResolve && !storeAndResolve)
                a.loadAction = kLoadActionClear;
            if (deferred)
                a.storeAction = kStoreActionUnknown;
        }
    }

    EnsureCommandBuffer(c);
    EndComputeEncoder(c);
    BeginRenderEncoder(c, pass.Get());
    if (!c.renderEncoderOpen || !c.renderEncoder)
        return;
    std::copy(std::begin(resolves), std::end(resolves), c.attachmentResolve);
    InvalidateState();
    UpdateRenderPassFormatId();
    ApplyViewport();
    // A new encoder's scissor is the viewport until one is set.
    const RectInt& s = m_Context.scissorEnabled ? m_Context.scissor : m_Context.viewport;
    c.renderEncoder->setScissorRect(uint32_t(std::max(s.x, 0)), uint32_t(std::max(s.y, 0)), uint32_t(std::max(s.width, 0)), uint32_t(std::max(s.height, 0)));
}

void GfxDeviceMetal::UpdateRenderPassFormatId()
{
    const MetalCommandContext& c = m_Context;
    MetalRenderPassFormatKey key{};
    for (int32_t i = 0; i < c.colorCount && i < 8; ++i)
        key.words[size_t(i)] = uint16_t(GetSurfacePixelFormat(c.colorSurfaces[i]));
    key.words[8] = uint16_t(GetSurfacePixelFormat(c.depthSurface));
    key.words[9] = uint16_t(GetSurfaceStencilPixelFormat(c.depthSurface));
    const MetalRenderSurface* first = AsMetal(c.colorSurfaces[0]);
    const uint8_t samples = first == nullptr ? 1 : KeepsMultisampledWithoutStoreAndResolve(first) ? 1
                                                                                                  : std::max<uint8_t>(first->samples, 1);
    key.words[10] = uint16_t(samples | uint32_t(uint8_t(c.colorCount)) << 8);
    m_RenderPassFormatId = GetRenderPassFormatId(key);
}

uint16_t GfxDeviceMetal::GetRenderPassFormatId(const MetalRenderPassFormatKey& key)
{
    auto found = m_RenderPassFormats.find(key);
    if (found != m_RenderPassFormats.end())
        return found->second;
    const uint16_t id = uint16_t(m_RenderPassFormatKeys.size());
    m_RenderPassFormats.emplace(key, id);
    m_RenderPassFormatKeys.push_back(key);
    return id;
}

// ---- Clears ----

void GfxDeviceMetal::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    if (!m_Context.renderEncoderOpen)
        SetupRenderPass(clearFlags, color, stencil, depth);
    else
        ClearWithQuad(clearFlags, color, depth, stencil);
}

namespace
{
// Reads the colour as half precision, as the built-in shaders' colour inputs do.
const char kInternalClearSource[] = "#include <metal_stdlib>\n"
                                    "using namespace metal;\n"
                                    "struct VGlobals { float4 hlslcc_mtx4x4vexal_ObjectToWorld[4]; float4 hlslcc_mtx4x4vexal_MatrixVP[4]; };\n"
                                    "struct ClearIn { float3 position [[attribute(0)]]; half4 color [[attribute(3)]]; };\n"
                                    "struct ClearOut { float4 position [[position]]; half4 color; };\n"
                                    "vertex ClearOut mtlClearVertexShader(ClearIn input [[stage_in]], constant VGlobals& globals [[buffer(0)]])\n"
                                    "{\n"
                                    "    float4x4 objectToWorld = float4x4(globals.hlslcc_mtx4x4vexal_ObjectToWorld[0], globals.hlslcc_mtx4x4vexal_ObjectToWorld[1],\n"
                                    "        globals.hlslcc_mtx4x4vexal_ObjectToWorld[2], globals.hlslcc_mtx4x4vexal_ObjectToWorld[3]);\n"
                                    "    float4x4 viewProjection = float4x4(globals.hlslcc_mtx4x4vexal_MatrixVP[0], globals.hlslcc_mtx4x4vexal_MatrixVP[1],\n"
                                    "        globals.hlslcc_mtx4x4vexal_MatrixVP[2], globals.hlslcc_mtx4x4vexal_MatrixVP[3]);\n"
                                    "    ClearOut output;\n"
                                    "    output.position = viewProjection * (objectToWorld * float4(input.position, 1.0));\n"
                                    "    output.color = input.color;\n"
                                    "    return output;\n"
                                    "}\n"
                                    "fragment half4 mtlClearFragmentShader(ClearOut input [[stage_in]]) { return input.color; }\n";
constexpr uint32_t kClearGlobalsSize = 128;
constexpr uint32_t kClearVertexStride = 7 * sizeof(float);
// The engine's vertex channels the clear reads: position and colour.
constexpr int32_t kClearPositionChannel = 0, kClearColorChannel = 3;
} // namespace

bool GfxDeviceMetal::LoadInternalClearShader()
{
    MetalClearShaderResources& r = m_ClearShader;
    if (r.attempted)
        return r.vertexProgram != nullptr;
    r.attempted = true;
    auto vertex = std::make_unique<GpuProgramMetal>();
    auto fragment = std::make_unique<GpuProgramMetal>();
    const size_t length = sizeof(kInternalClearSource) - 1;
    if (!vertex->CreateFromSource(1, kInternalClearSource, length, "mtlClearVertexShader") ||
        !fragment->CreateFromSource(2, kInternalClearSource, length, "mtlClearFragmentShader"))
    {
        PrintfConsole("Metal: Failed to compile the internal clear shader\n");
        return false;
    }
    vertex->label = fragment->label = "Hidden/InternalClearMetal";
    vertex->channelMask = 1 << kClearPositionChannel | 1 << kClearColorChannel;
    vertex->channelBindings[kClearPositionChannel] = 0;
    vertex->channelBindings[kClearColorChannel] = 3;
    fragment->channelMask = 0;
    ConstantBuffer globals;
    globals.nameId = ResolveFastPropertyName("VGlobals").index;
    globals.size = int32_t(kClearGlobalsSize);
    globals.binding = 0;
    r.vertexParameters.constantBuffers.push_back(std::move(globals));
    AddMatrixParam(r.vertexParameters, "vexal_ObjectToWorld", 0, 0, kGpuValueFloat, 4, 4, 0, -1, 0, nullptr);
    AddMatrixParam(r.vertexParameters, "vexal_MatrixVP", 64, 0, kGpuValueFloat, 4, 4, 0, -1, 0, nullptr);
    FinalizeParameterTable(r.vertexParameters);
    FinalizeParameterTable(r.fragmentParameters);
    r.vertexProgram = std::move(vertex);
    r.fragmentProgram = std::move(fragment);
    return true;
}

void GfxDeviceMetal::ClearWithQuad(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    if (m_Context.renderEncoder.Get() == nullptr || !LoadInternalClearShader())
        return;
    const MetalBlendState* savedBlend = m_CurrentBlend;
    const MetalRasterState* savedRaster = m_CurrentRaster;
    const MetalDepthState* savedDepth = m_CurrentDepth;
    const MetalStencilState* savedStencil = m_CurrentStencil;
    const int32_t savedRef = m_StencilRef;
    const uint8_t savedFill = m_FillMode;
    GpuProgram* const savedPrograms[2] = {m_InstalledPrograms[0], m_InstalledPrograms[1]};
    const void* const savedParameters[2] = {m_InstalledParameters[0], m_InstalledParameters[1]};

    InstallProgram(0, m_ClearShader.vertexProgram.get(), &m_ClearShader.vertexParameters);
    InstallProgram(1, m_ClearShader.fragmentProgram.get(), &m_ClearShader.fragmentParameters);
    GfxBlendState blend;
    blend.targets[0].writeMask = (clearFlags & 1) != 0 ? 15 : 0;
    GfxDepthState depthState;
    depthState.depthFunc = 8;
    depthState.depthWrite = (clearFlags & 2) != 0 ? 1 : 0;
    // The stencil takes the clear value by replace with it as reference, so a clear inside a
    // pass leaves what the load-action clear leaves.
    GfxStencilState stencilState;
    stencilState.enabled = (clearFlags & 4) != 0 ? 1 : 0;
    stencilState.readMask = stencilState.writeMask = 255;
    stencilState.front[0] = stencilState.back[0] = 8;
    stencilState.front[1] = stencilState.back[1] = (clearFlags & 4) != 0 ? 2 : 0;
    GfxRasterState raster;
    raster.cullMode = 0;
    raster.depthClip = 1;
    SetBlendState(CreateBlendState(blend));
    SetDepthState(CreateDepthState(depthState));
    SetStencilState(CreateStencilState(stencilState), (clearFlags & 4) != 0 ? int32_t(stencil & 0xFF) : 0);
    SetRasterState(CreateRasterState(raster));
    SetWireframe(false);

    // The unit square over the target (object-to-world identity, a view-projection taking
    // 0..1 to clip space and keeping z), at the requested depth stored reversed.
    float globals[32] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1};
    const float z = 1.0f - depth;
    const float corners[6][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 1}, {1, 0}, {0, 0}};
    float vertices[6][7];
    for (int32_t i = 0; i < 6; ++i)
    {
        const float v[7] = {corners[i][0], corners[i][1], z, color.r, color.g, color.b, color.a};
        std::memcpy(vertices[i], v, sizeof(v));
    }
    VertexChannelsInfo layout{};
    layout.channels[kClearPositionChannel] = {0, 0, 0, 3};
    layout.channels[kClearColorChannel] = {0, 12, 0, 4};
    const uint32_t stride = kClearVertexStride;
    MetalPipelineInfo info;
    MetalScratchAllocation globalsBlock, vertexBlock;
    // No draw preparation: the installed programs' constant buffers are not the clear's.
    if (ApplyRenderEncoderState(GetVertexDeclaration(layout), &stride, 1, false, info))
    {
        void* g = ScratchAllocate(GetConstantScratch(), kClearGlobalsSize, &globalsBlock, 64);
        void* v = ScratchAllocate(GetConstantScratch(), sizeof(vertices), &vertexBlock, 64);
        if (g != nullptr && v != nullptr)
        {
            std::memcpy(g, globals, sizeof(globals));
            std::memcpy(v, vertices, sizeof(vertices));
            SetBufferBinding(kMetalStageVertex, 0, globalsBlock.buffer.Get(), globalsBlock.offset, false);
            SetBufferBinding(kMetalStageVertex, info.vertexBufferBase, vertexBlock.buffer.Get(), vertexBlock.offset, false);
            FlushBufferBindings(kMetalStageVertex, kMetalStageVertex);
            m_Context.renderEncoder->drawPrimitives(3, 0, 6, 1);
        }
    }

    InstallProgram(0, savedPrograms[0], savedParameters[0]);
    InstallProgram(1, savedPrograms[1], savedParameters[1]);
    SetWireframe(savedFill != 0);
    SetBlendState(savedBlend);
    SetDepthState(savedDepth);
    SetStencilState(savedStencil, savedRef);
    SetRasterState(savedRaster);
    // The encoder holds the clear's states and globals now: the next draw sets its own again.
    m_RasterDirty = m_DepthStencilDirty = true;
    m_ConstantBuffers.Invalidate();
}

// ---- Discards and resolves ----

void GfxDeviceMetal::DiscardContents(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    surface->loadAction = kGfxLoadActionDontCare;
    for (int32_t i = 0; i < m_Context.colorCount && i < 8; ++i)
        if (m_Context.colorSurfaces[i] == surface)
            m_Context.colorStoreActions[i] = kGfxStoreActionDontCare;
    if (m_Context.depthSurface == surface)
        m_Context.depthStoreAction = kGfxStoreActionDontCare;
}

void GfxDeviceMetal::ResolveColorSurface(RenderSurfaceBase* sourceSurface, RenderSurfaceBase* destinationSurface)
{
    MetalRenderSurface* source = AsMetal(sourceSurface);
    MetalRenderSurface* destination = AsMetal(destinationSurface);
    if (source == nullptr || destination == nullptr)
        return;
    Texture* from = source->resolveTexture ? source->resolveTexture.Get() : GetSurfaceTexture(*this, source);
    if ((source->flags & kMetalSurfaceMemoryless) != 0)
    {
        if (from != nullptr && destination->textureID.m_ID != 0)
            SetTextureForId(destination->textureID, from);
        return;
    }
    if (source->textureID.m_ID != 0)
    {
        if (Texture* resolved = GetSurfaceResolveTexture(m_Context, sourceSurface); resolved != nullptr && destination->textureID.m_ID != 0)
            SetTextureForId(destination->textureID, resolved);
        return;
    }
    Texture* to = GetSurfaceTexture(*this, destination);
    SetSurfaceResolve(m_Context, sourceSurface, true);
    FinishPendingRenderTargetWork(false);
    if (from == nullptr || to == nullptr)
        return;
    if (Ref<BlitCommandEncoder> blit = Ref<BlitCommandEncoder>::Adopt(NewBlitEncoder(m_Context)))
    {
        blit->copyFromTexture(from, 0, 0, 0, 0, source->width, source->height, to, 0, 0, 0, 0);
        blit->endEncoding();
    }
}

void GfxDeviceMetal::ResolveDepthIntoTexture(RenderSurfaceBase*, RenderSurfaceBase* destination)
{
    FinishPendingRenderTargetWork(false);
    MetalRenderSurface* depth = AsMetal(m_Context.depthSurface);
    Texture* from = GetSurfaceTexture(*this, depth);
    Texture* to = GetSurfaceTexture(*this, destination);
    if (from == nullptr || to == nullptr)
        return;
    if (Ref<BlitCommandEncoder> blit = Ref<BlitCommandEncoder>::Adopt(NewBlitEncoder(m_Context)))
    {
        blit->copyFromTexture(from, 0, 0, 0, 0, depth->width, depth->height, to, 0, 0, 0, 0);
        blit->endEncoding();
    }
}

// ---- Surfaces ----

size_t GfxDeviceMetal::GetRenderSurfaceStructSize(bool isColor) { return isColor ? sizeof(MetalRenderSurface) : sizeof(MetalDepthSurface); }

RenderSurfaceBase* GfxDeviceMetal::AllocRenderSurface(bool isColor)
{
    void* memory = VX_MALLOC_ALIGNED(kMemGfxDevice, GetRenderSurfaceStructSize(isColor), 16);
    std::memset(memory, 0, GetRenderSurfaceStructSize(isColor));
    MetalRenderSurface* surface = isColor ? new (memory) MetalRenderSurface() : new (memory) MetalDepthSurface();
    surface->samples = 1;
    surface->isColor = isColor ? 1 : 0;
    return surface;
}

void GfxDeviceMetal::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    auto* s = static_cast<MetalRenderSurface*>(surface);
    ReleaseSurfaceTextures(*s);
    if (s->isColor != 0)
        s->~MetalRenderSurface();
    else
        static_cast<MetalDepthSurface*>(s)->~MetalDepthSurface();
    VX_FREE(kMemGfxDevice, surface);
}

bool GfxDeviceMetal::CreateColorSurfacePlatform(RenderSurfaceBase* surface, int32_t format)
{
    CreateColorSurfaceTextures(*this, *AsMetal(surface), format, surface->width, surface->height);
    return true;
}

bool GfxDeviceMetal::CreateDepthSurfacePlatform(RenderSurfaceBase* surface, int32_t format)
{
    CreateDepthSurfaceTextures(*this, *AsMetalDepth(surface), DepthCodeForGraphicsFormat(format), surface->width, surface->height);
    return true;
}

void GfxDeviceMetal::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    // A target going away ends its pass and leaves the back buffer as the target, so the
    // context keeps no pointer to it.
    bool active = m_Context.depthSurface == surface;
    for (int32_t i = 0; i < m_Context.colorCount && i < 8; ++i)
        active = active || m_Context.colorSurfaces[i] == surface;
    if (active)
        FinishPendingRenderTargetWork(true);
    if (MetalRenderSurface* s = AsMetal(surface))
        DestroySurfaceTextures(*this, *s);
}

void GfxDeviceMetal::CopyRenderSurfaceDesc(RenderSurfaceBase* destinationSurface, const RenderSurfaceBase* sourceSurface)
{
    auto* destination = static_cast<MetalRenderSurface*>(destinationSurface);
    const auto* source = static_cast<const MetalRenderSurface*>(sourceSurface);
    const bool sameTexture = destination->textureID == source->textureID && destination->width == source->width && destination->height == source->height;
    const uint32_t keptUsage = destination->usageFlags;
    static_cast<RenderSurfaceBase&>(*destination) = static_cast<const RenderSurfaceBase&>(*source);
    destination->usageFlags = sameTexture ? keptUsage : source->usageFlags;
    destination->pixelFormat = source->pixelFormat;
    destination->texture = source->texture;
    destination->resolveTexture = source->resolveTexture;
    if (source->isColor != 0)
    {
        destination->pendingDrawable = source->pendingDrawable;
        return;
    }
    auto* d = static_cast<MetalDepthSurface*>(destination);
    const auto* s = static_cast<const MetalDepthSurface*>(source);
    d->stencilTexture = s->stencilTexture;
    if (!sameTexture)
        d->depthParameter = s->depthParameter;
    d->secondaryDepth = s->secondaryDepth;
    d->secondaryStencil = s->secondaryStencil;
}

void GfxDeviceMetal::AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID)
{
    MetalRenderSurface* s = AsMetal(surface);
    if (s != nullptr && s->texture && s->textureID.m_ID != 0)
        SetTextureForId(s->textureID, s->texture.Get());
}

void GfxDeviceMetal::PrepareSurfaceForUse(RenderSurfaceBase* surface, uint32_t flags)
{
    MetalRenderSurface* s = AsMetal(surface);
    if (s == nullptr)
        return;
    // A target in use cannot switch to rendering single-sampled into its resolve texture now.
    if ((flags & kMetalUsageKeepMultisampled) != 0 && !GetGraphicsCaps().metal.hasStoreAndMultisampleResolve && s->texture)
    {
        bool active = AsMetal(m_Context.depthSurface) != nullptr && AsMetal(m_Context.depthSurface)->texture.Get() == s->texture.Get();
        for (int32_t i = 0; i < m_Context.colorCount && i < 8; ++i)
            active = active || (AsMetal(m_Context.colorSurfaces[i]) != nullptr && AsMetal(m_Context.colorSurfaces[i])->texture.Get() == s->texture.Get());
        if (active)
            flags &= ~kMetalUsageKeepMultisampled;
    }
    s->usageFlags = flags;
}

void GfxDeviceMetal::ScaleRenderSurface(RenderSurfaceBase* surface, float widthScale, float heightScale)
{
    if (GetGraphicsCaps().supportsDynamicResolution && surface != nullptr)
        RescaleSurfaceTextures(*this, *AsMetal(surface), widthScale, heightScale);
}

void GfxDeviceMetal::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    if (MetalRenderSurface* s = AsMetal(surface))
        SetRenderSurfaceLabels(*s, name);
}

// ---- Final blit ----

bool GfxDeviceMetal::PrepareFinalBlit(MetalFinalBlit& blit, Texture& target)
{
    Device* gpu = GetMetalDevice();
    if (gpu == nullptr)
        return false;
    if (!blit.vertexFunction)
    {
        Ref<Library> library = Ref<Library>::Adopt(gpu->newLibraryWithSource(kFinalBlitSource, nullptr));
        if (library)
        {
            blit.vertexFunction = Ref<Function>::Adopt(library->newFunctionWithName("vprog"));
            blit.fragmentFunction = Ref<Function>::Adopt(library->newFunctionWithName("fshader"));
        }
        blit.vertexBuffer = Ref<Buffer>::Adopt(gpu->newBufferWithLength(sizeof(kBlitVertices), 0));
        blit.indexBuffer = Ref<Buffer>::Adopt(gpu->newBufferWithLength(sizeof(kBlitIndices), 0));
        if (blit.vertexBuffer && blit.indexBuffer)
        {
            std::memcpy(blit.vertexBuffer->contents(), kBlitVertices, sizeof(kBlitVertices));
            std::memcpy(blit.indexBuffer->contents(), kBlitIndices, sizeof(kBlitIndices));
        }
        blit.vertexDescriptor = Ref<VertexDescriptor>::Adopt(new VertexDescriptor());
        blit.vertexDescriptor->attributes[0] = {31, 0, 0};
        blit.vertexDescriptor->layouts[0] = {16, 1, 1};
    }
    if (blit.pipeline && blit.targetPixelFormat == target.pixelFormat())
        return true;
    Ref<RenderPipelineDescriptor> d = Ref<RenderPipelineDescriptor>::Adopt(new RenderPipelineDescriptor());
    d->colorAttachments[0].pixelFormat = target.pixelFormat();
    d->sampleCount = 1;
    d->vertexFunction = blit.vertexFunction;
    d->fragmentFunction = blit.fragmentFunction;
    d->vertexDescriptor = blit.vertexDescriptor;
    d->pipelineLabel = "Final Blit";
    std::string description, reason;
    blit.pipeline = Ref<RenderPipelineState>::Adopt(gpu->newRenderPipelineStateWithDescriptor(*d, &description, &reason));
    blit.targetPixelFormat = target.pixelFormat();
    if (!blit.pipeline)
        ErrorString(Format("Metal: Error creating pipeline state: %s\n%s\n", description.c_str(), reason.c_str()).c_str());
    return bool(blit.pipeline);
}

void GfxDeviceMetal::BlitTextureToTarget(MetalFinalBlit& blit, Texture* texture, uint32_t slice, uint32_t level, Texture* target, uint32_t targetSlice,
                                         uint32_t targetLevel, bool fit)
{
    if (texture == nullptr || target == nullptr)
        return;
    Ref<Texture> source(texture);
    if (texture->textureType() != kTextureType2D || slice != 0 || level != 0)
    {
        const uint32_t type = texture->textureType();
        if (!GetGraphicsCaps().metal.hasTextureViews || (type != kTextureType2D && type != kTextureType2DArray && type != kTextureTypeCube))
            return;
        source = Ref<Texture>::Adopt(texture->newTextureViewWithPixelFormat(texture->pixelFormat(), kTextureType2D, level, 1, slice, 1));
        if (!source)
            return;
    }
    FinishPendingRenderTargetWork(false);
    if (!PrepareFinalBlit(blit, *target))
        return;
    const int32_t width = int32_t(target->LevelWidth(targetLevel)), height = int32_t(target->LevelHeight(targetLevel));
    RectInt fitted{0, 0, width, height};
    if (fit)
        fitted = AspectFitRect(int32_t(source->width()), int32_t(source->height()), width, height);
    const bool letterbox = fitted.width != width || fitted.height != height;
    Ref<RenderPassDescriptor> pass = Ref<RenderPassDescriptor>::Adopt(new RenderPassDescriptor());
    auto& a = pass->colorAttachments[0];
    a.texture = Ref<Texture>(target);
    a.slice = targetSlice;
    a.level = targetLevel;
    a.loadAction = letterbox ? kLoadActionClear : kLoadActionDontCare;
    a.clearColor = {0, 0, 0, 1};
    a.storeAction = kStoreActionStore;
    EnsureCommandBuffer(m_Context);
    if (!m_Context.currentCommandBuffer)
        return;
    Ref<RenderCommandEncoder> encoder = Ref<RenderCommandEncoder>::Adopt(m_Context.currentCommandBuffer->renderCommandEncoderWithDescriptor(*pass));
    if (!encoder)
        return;
    InvalidateState();
    if (letterbox)
        encoder->setViewport(fitted.x, fitted.y, fitted.width, fitted.height, 0.0, 1.0);
    encoder->setRenderPipelineState(blit.pipeline.Get());
    encoder->setCullMode(0);
    encoder->setVertexBuffer(blit.vertexBuffer.Get(), 0, 0);
    encoder->setFragmentTexture(source.Get(), 0);
    encoder->drawIndexedPrimitives(3, 6, 0, blit.indexBuffer.Get(), 0, 1);
    encoder->endEncoding();
}
