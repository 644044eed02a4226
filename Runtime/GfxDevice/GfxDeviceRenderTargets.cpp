// Render surfaces, render targets, render passes with their load/store decisions, and resolves.
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/ScaledSurfaceRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Runtime/Utilities/Word.h"

namespace
{
ScaledSurfaceRegistry* s_Registry = nullptr;

bool IsScalable(const RenderSurfaceBase& s)
{
    const uint32_t mask = s.isColor ? 0x140u : 0x1140u;
    return (s.flags & mask) == kSurfaceCreateDynamicScale;
}
} // namespace

ScaledSurfaceRegistry::ScaledSurfaceRegistry(GfxDevice* device)
{
    ScaledSurfaceFrameRecord& frame = m_Frames[m_NextFrame];
    IGfxTextureServices* textures = gGfxTextureServices.Get();
    frame = ScaledSurfaceFrameRecord{m_WidthScale, m_HeightScale, textures != nullptr ? textures->GetQualityVSyncCount() : 0};
    if (device != nullptr)
        device->SubmitFrameTimingData(reinterpret_cast<const GfxFrameTimingRecord*>(&frame));
    m_NextFrame = (m_NextFrame + 1) % 3;
}

void ScaledSurfaceRegistry::RegisterScaledSurface(RenderSurfaceBase* surface)
{
    m_Surfaces.insert(surface);
    if ((m_WidthScale != 1.0f || m_HeightScale != 1.0f) && IsGfxDeviceCreated())
        GetGfxDevice().ScaleRenderSurface(surface, m_WidthScale, m_HeightScale);
}

bool ScaledSurfaceRegistry::UnregisterScaledSurface(RenderSurfaceBase* surface, bool restore)
{
    if (restore && (m_WidthScale != 1.0f || m_HeightScale != 1.0f) && IsGfxDeviceCreated())
        GetGfxDevice().ScaleRenderSurface(surface, 1.0f, 1.0f);
    return m_Surfaces.erase(surface) != 0;
}

ScaledSurfaceRegistry& GetScaledSurfaceRegistry()
{
    if (s_Registry == nullptr)
        s_Registry = VX_NEW(ScaledSurfaceRegistry, kMemGfxDevice, GetUncheckedGfxDevice());
    return *s_Registry;
}

void DestroyScaledSurfaceRegistry()
{
    if (s_Registry != nullptr)
        VX_DELETE(s_Registry, kMemGfxDevice);
    s_Registry = nullptr;
}

namespace
{
RuntimeInitCleanupNode s_ScaledSurfaceRegistryNode;
void FreeScaledSurfaceRegistry(void*) { DestroyScaledSurfaceRegistry(); }
} // namespace
REGISTER_RUNTIME_INIT_CLEANUP(s_ScaledSurfaceRegistryNode, nullptr, &FreeScaledSurfaceRegistry, 0, nullptr);

// ---- Surfaces ----

RenderSurfaceBase* GfxDevice::AllocRenderSurface(bool isColor)
{
    const size_t size = GetRenderSurfaceStructSize(isColor);
    auto* surface = static_cast<RenderSurfaceBase*>(VX_MALLOC_ALIGNED(kMemGfxDevice, size, 16));
    std::memset(static_cast<void*>(surface), 0, size);
    surface->samples = 1;
    surface->isColor = isColor ? 1 : 0;
    return surface;
}

void GfxDevice::DeallocRenderSurface(RenderSurfaceBase* surface) { VX_FREE(kMemGfxDevice, surface); }

void GfxDevice::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    std::memcpy(static_cast<void*>(destination), source, GetRenderSurfaceStructSize(source->isColor != 0));
}

namespace
{
RenderSurfaceBase* CreateSurface(GfxDevice& device, bool isColor, TextureID texture, int32_t width, int32_t height, int32_t samples, int32_t depth,
                                 uint32_t dimension, int32_t format, uint32_t flags)
{
    RenderSurfaceBase* s = device.AllocRenderSurface(isColor);
    // The record holds 16-bit sizes: a larger one would make a surface of some other size.
    const bool fits = uint32_t(width) <= 0xFFFFu && uint32_t(height) <= 0xFFFFu && uint32_t(depth) <= 0xFFFFu;
    if (!fits)
    {
        ErrorString(Format("Render surface size %dx%dx%d is out of range (at most 65535 in each direction)", width, height, depth).c_str());
        width = height = depth = 0;
    }
    s->textureID = texture;
    s->width = s->scaledWidth = uint16_t(width);
    s->height = s->scaledHeight = uint16_t(height);
    s->depth = uint16_t(depth);
    s->samples = uint8_t(samples);
    s->flags = flags;
    s->dimension = dimension;
    s->isBackBuffer = 0;
    if ((flags & kSurfaceCreateMemoryless) != 0)
    {
        s->loadAction = kGfxLoadActionDontCare;
        s->storeAction = kGfxStoreActionDontCare;
    }
    if ((flags & kSurfaceCreateMipmap) != 0)
    {
        int32_t largest = width > height ? width : height;
        if (dimension == 3 && depth > largest)
            largest = depth;
        int32_t levels = 1;
        while (largest > 1)
        {
            largest >>= 1;
            ++levels;
        }
        s->mipCount = uint8_t(levels);
    }
    const bool created = fits && (isColor ? device.CreateColorSurfacePlatform(s, format) : device.CreateDepthSurfacePlatform(s, format));
    if (!created)
        s->flags |= kSurfaceCreateNeverUsed;
    if (IsScalable(*s))
        GetScaledSurfaceRegistry().RegisterScaledSurface(s);
    s->loadAction = kGfxLoadActionDontCare;
    return s;
}
} // namespace

RenderSurfaceBase* GfxDevice::CreateRenderColorSurface(TextureID texture, int32_t width, int32_t height, int32_t samples, int32_t depth, uint32_t dimension,
                                                       int32_t format, uint32_t flags)
{
    return CreateSurface(*this, true, texture, width, height, samples, depth, dimension, format, flags);
}

RenderSurfaceBase* GfxDevice::CreateRenderDepthSurface(TextureID texture, int32_t width, int32_t height, int32_t samples, int32_t depth, uint32_t dimension,
                                                       int32_t format, uint32_t flags)
{
    return CreateSurface(*this, false, texture, width, height, samples, depth, dimension, format, flags);
}

RenderSurfaceBase* GfxDevice::AliasRenderSurface(TextureID texture, const RenderSurfaceBase* source)
{
    RenderSurfaceBase* s = AllocRenderSurface(source->isColor != 0);
    CopyRenderSurfaceDesc(s, source);
    const TextureID old = s->textureID;
    s->textureID = texture;
    AliasRenderSurfacePlatform(s, old);
    if (IsScalable(*s))
        GetScaledSurfaceRegistry().RegisterScaledSurface(s);
    return s;
}

void GfxDevice::DestroyRenderSurface(RenderSurfaceBase** handle)
{
    if (handle == nullptr || *handle == nullptr || (*handle)->isBackBuffer)
        return;
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->WaitForPendingJobFences();
    if (s_Registry != nullptr)
        s_Registry->UnregisterScaledSurface(*handle, false);
    DestroyRenderSurfacePlatform(*handle);
    DeallocRenderSurface(*handle);
    *handle = nullptr;
}

int32_t GfxDevice::GetActiveRenderSurfaces(RenderSurfaceBase** colors, RenderSurfaceBase** depth)
{
    const int32_t count = GetActiveRenderTargetCount();
    for (int32_t i = 0; i < count; ++i)
        colors[i] = GetActiveRenderColorSurface(i);
    *depth = GetActiveRenderDepthSurface();
    return count;
}

int32_t GfxDevice::GetCurrentTargetWidth()
{
    RenderSurfaceBase* s = GetActiveRenderColorSurface(0);
    return s != nullptr ? s->width : 0;
}
int32_t GfxDevice::GetCurrentTargetHeight()
{
    RenderSurfaceBase* s = GetActiveRenderColorSurface(0);
    return s != nullptr ? s->height : 0;
}
bool GfxDevice::IsRenderingToBackBuffer()
{
    RenderSurfaceBase* s = GetActiveRenderColorSurface(0);
    return s != nullptr && s->isBackBuffer != 0;
}

RenderSurfaceBase* GfxDevice::GetBackBufferColorSurface() { return m_BackBufferColor; }
RenderSurfaceBase* GfxDevice::GetBackBufferDepthSurface() { return m_BackBufferDepth; }

void GfxDevice::SetBackBufferColorDepthSurface(const RenderSurfaceBase* color, const RenderSurfaceBase* depth)
{
    if (m_BackBufferColor != nullptr && color != nullptr)
    {
        CopyRenderSurfaceDesc(m_BackBufferColor, color);
        m_BackBufferColor->isBackBuffer = 1;
    }
    if (m_BackBufferDepth != nullptr && depth != nullptr)
    {
        CopyRenderSurfaceDesc(m_BackBufferDepth, depth);
        m_BackBufferDepth->isBackBuffer = 1;
    }
}

void GfxDevice::FlipRectForSurface(const RenderSurfaceBase* surface, RectInt& rect)
{
    if (surface == nullptr || (!surface->isBackBuffer && (surface->flags & kSurfaceFlipped) == 0))
        return;
    const int32_t h = surface->height;
    const int32_t y1 = h - rect.y - rect.height, y2 = h - rect.y;
    int32_t y = y1 < y2 ? y1 : y2;
    if (y < 0)
        y = 0;
    int32_t height = (y1 > y2 ? y1 : y2) - y;
    rect.y = y;
    rect.height = height < 0 ? 0 : height;
}

int32_t GetSupportedDepthFormat(int32_t kind)
{
    static const int32_t kCandidates[3][3] = {{0, 0, 0}, {90, 92, 94}, {92, 94, 94}};
    if (kind <= 0 || kind > 2)
        return 0;
    for (int32_t format : kCandidates[kind])
        if (GetGraphicsCaps().IsFormatSupported(GraphicsFormat(format), kUsageRender, 0))
            return format;
    return kCandidates[kind][2];
}

// ---- Render targets ----

void GfxDevice::SetRenderTargets(const RenderTargetSetup& setup)
{
    for (uint32_t i = 0; i < setup.colorCount && i < 8; ++i)
    {
        if (setup.color[i] != nullptr && !setup.color[i]->isColor)
        {
            ErrorString("SetRenderTargets: Cannot set a depth surface as a color render target");
            return;
        }
    }
    if (setup.depth != nullptr && setup.depth->isColor)
    {
        ErrorString("SetRenderTargets: Cannot set a color surface as a depth render target");
        return;
    }
    m_ActiveCubeFace = setup.cubemapFace;
    m_ActiveMipLevel = setup.mipLevel;
    m_ActiveDepthSlice = setup.depthSlice;
    m_StateDirty = 1;
    SetRenderTargetsImpl(setup);
}

// ---- Render passes ----

void GfxDevice::BeginRenderPass(const RenderPassSetup& setup)
{
    const auto& attachments = setup.attachments;
    const int32_t count = int32_t(attachments.size());
    if (attachments.empty())
    {
        ErrorString("BeginRenderPass: No attachments specified");
        return;
    }
    if (setup.subPasses.empty())
    {
        ErrorString("BeginRenderPass: No subpasses specified");
        return;
    }
    int32_t refWidth = 0, refHeight = 0, refSamples = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const RenderSurfaceBase* s = attachments[size_t(i)].surface;
        if (s == nullptr)
        {
            ErrorString("BeginRenderPass: Attachment surface == NULL");
            return;
        }
        if (i == 0 || (refWidth == 0 && refHeight == 0))
        {
            refWidth = s->width;
            refHeight = s->height;
            refSamples = s->samples;
            continue;
        }
        if (s->width != 0 && s->height != 0)
        {
            if (s->width != refWidth || s->height != refHeight)
            {
                ErrorString(Format("BeginRenderPass: Attachment resolutions must match: (%dx%d) vs (%dx%d) in attachment %d", refWidth, refHeight, s->width,
                                   s->height, i)
                                .c_str());
                return;
            }
            if (s->samples != refSamples)
            {
                ErrorString("BeginRenderPass: Attachment AA sample counts must match");
                return;
            }
        }
    }
    // Every index the sub-passes name must be in the attachment list; a stray one would read
    // past it.
    auto inRange = [count](int32_t index) { return index >= 0 && index < count; };
    if (setup.depthAttachmentIndex != -1 && !inRange(setup.depthAttachmentIndex))
    {
        ErrorString(Format("BeginRenderPass: Depth attachment index %d is outside the %d attachments", setup.depthAttachmentIndex, count).c_str());
        return;
    }
    for (const SubPassDesc& sub : setup.subPasses)
    {
        for (int32_t index : sub.colors)
            if (!inRange(index))
            {
                ErrorString(Format("BeginRenderPass: Color attachment index %d is outside the %d attachments", index, count).c_str());
                return;
            }
        for (int32_t index : sub.inputs)
            if (!inRange(index))
            {
                ErrorString(Format("BeginRenderPass: Input attachment index %d is outside the %d attachments", index, count).c_str());
                return;
            }
    }
    if (setup.depthAttachmentIndex != -1 && attachments[size_t(setup.depthAttachmentIndex)].surface->isColor)
    {
        ErrorString("BeginRenderPass: Cannot use color surface as depth attachment");
        return;
    }
    for (const SubPassDesc& sub : setup.subPasses)
        for (int32_t index : sub.colors)
            if (!attachments[size_t(index)].surface->isColor)
            {
                ErrorString("BeginRenderPass: Cannot use depth surface as color attachment");
                return;
            }

    if (&setup.subPasses != &m_SubPasses)
        m_SubPasses = setup.subPasses;
    if (&setup.attachments != &m_Attachments)
        m_Attachments = setup.attachments;
    m_DepthAttachmentIndex = setup.depthAttachmentIndex;
    m_CurrentSubPass = 0;
    BeginRenderPassImpl(setup);
}

void GfxDevice::BeginRenderPassImpl(const RenderPassSetup&)
{
    DecideSubPassActions();
    NextSubPassImpl();
}

void GfxDevice::DecideSubPassActions()
{
    struct Usage
    {
        int32_t first = 0x7FFFFFF, last = 0;
        bool readAsInput = false;
    };
    const int32_t passCount = int32_t(m_SubPasses.size());
    std::vector<Usage> usage(m_Attachments.size());
    if (m_DepthAttachmentIndex != -1)
    {
        usage[size_t(m_DepthAttachmentIndex)].first = 0;
        usage[size_t(m_DepthAttachmentIndex)].last = passCount - 1;
    }
    for (int32_t j = 0; j < passCount; ++j)
    {
        for (int32_t index : m_SubPasses[size_t(j)].inputs)
            usage[size_t(index)].readAsInput = true;
        for (int32_t index : m_SubPasses[size_t(j)].colors)
        {
            Usage& u = usage[size_t(index)];
            if (j < u.first)
                u.first = j;
            if (j > u.last)
                u.last = j;
        }
    }
    auto load = [&](int32_t a, int32_t j) {
        const int32_t requested = m_Attachments[size_t(a)].loadAction;
        if (requested == kGfxLoadActionClear || requested == kGfxLoadActionDontCare)
            return j == usage[size_t(a)].first ? requested : int32_t(kGfxLoadActionLoad);
        return requested;
    };
    auto store = [&](int32_t a, int32_t j) {
        const int32_t requested = m_Attachments[size_t(a)].storeAction;
        if (requested == kGfxStoreActionResolve || requested == kGfxStoreActionStoreAndResolve)
            return int32_t(kGfxStoreActionStore);
        if (requested == kGfxStoreActionDontCare)
            return j == usage[size_t(a)].last && !usage[size_t(a)].readAsInput ? requested : int32_t(kGfxStoreActionStore);
        return requested;
    };
    m_SubPassStates.resize(size_t(passCount));
    for (int32_t j = 0; j < passCount; ++j)
    {
        const SubPassDesc& sub = m_SubPasses[size_t(j)];
        SubPassState& state = m_SubPassStates[size_t(j)];
        state.colorLoadActions.resize(sub.colors.size());
        state.colorStoreActions.resize(sub.colors.size());
        for (size_t c = 0; c < sub.colors.size(); ++c)
        {
            state.colorLoadActions[c] = load(sub.colors[c], j);
            state.colorStoreActions[c] = store(sub.colors[c], j);
        }
        if (m_DepthAttachmentIndex != -1)
        {
            state.depthLoadAction = load(m_DepthAttachmentIndex, j);
            state.depthStoreAction = store(m_DepthAttachmentIndex, j);
        }
    }
}

void GfxDevice::NextSubPassImpl()
{
    const SubPassDesc& sub = m_SubPasses[size_t(m_CurrentSubPass)];
    const SubPassState& state = m_SubPassStates[size_t(m_CurrentSubPass)];
    RenderTargetSetup rt;
    std::memset(&rt, 0, sizeof(rt));
    rt.flags = kFlagRenderPass;
    uint32_t clearFlags = 0;
    ColorRGBAf clearColor;
    float clearDepth = 0.0f;
    uint32_t clearStencil = 0;
    for (size_t c = 0; c < sub.colors.size() && c < 8; ++c)
    {
        const RenderPassAttachment& a = m_Attachments[size_t(sub.colors[c])];
        rt.color[c] = a.surface;
        rt.colorLoadAction[c] = uint8_t(state.colorLoadActions[c]);
        rt.colorStoreAction[c] = uint8_t(state.colorStoreActions[c]);
        if (state.colorLoadActions[c] == kGfxLoadActionClear)
        {
            std::memcpy(&clearColor, a.clearValue, sizeof(clearColor));
            clearFlags |= 1;
        }
    }
    rt.colorCount = uint32_t(sub.colors.size() < 8 ? sub.colors.size() : 8);
    if (!sub.colors.empty())
    {
        const RenderPassAttachment& first = m_Attachments[size_t(sub.colors[0])];
        rt.mipLevel = first.MipLevel();
        rt.cubemapFace = first.CubeFace();
        rt.depthSlice = first.DepthSlice();
    }
    if (m_DepthAttachmentIndex != -1)
    {
        const RenderPassAttachment& d = m_Attachments[size_t(m_DepthAttachmentIndex)];
        rt.depth = d.surface;
        rt.depthLoadAction = uint8_t(state.depthLoadAction);
        rt.depthStoreAction = uint8_t(state.depthStoreAction);
        if (state.depthLoadAction == kGfxLoadActionClear)
        {
            std::memcpy(&clearDepth, d.clearValue, 4);
            std::memcpy(&clearStencil, d.clearValue + 4, 4);
            clearFlags |= 6;
        }
    }
    if (sub.readOnlyDepth)
        rt.flags |= kFlagReadOnlyDepth;
    SetRenderTargets(rt);
    if (clearFlags != 0)
        Clear(clearFlags, clearColor, clearDepth, clearStencil);
    IGfxTextureServices* textures = gGfxTextureServices.Get();
    for (size_t i = 0; i < sub.inputs.size() && i < 8 && textures != nullptr; ++i)
        textures->SetGlobalTextureByID(m_FramebufferFetchInputs[i], m_Attachments[size_t(sub.inputs[i])].surface->textureID);
}

void GfxDevice::NextSubPass()
{
    if (m_CurrentSubPass == -1)
    {
        ErrorString("NextSubPass: Not inside a renderpass");
        return;
    }
    ++m_CurrentSubPass;
    if (m_CurrentSubPass < int32_t(m_SubPasses.size()))
        NextSubPassImpl();
    else
        ErrorString("NextSubPass: Already at the last subpass");
}

void GfxDevice::EndRenderPass()
{
    if (m_CurrentSubPass == -1)
    {
        ErrorString("EndRenderPass: Not inside a renderpass");
        return;
    }
    EndRenderPassImpl();
    m_CurrentSubPass = -1;
}

void GfxDevice::EndRenderPassImpl()
{
    for (const RenderPassAttachment& a : m_Attachments)
    {
        if (a.storeAction != kGfxStoreActionResolve && a.storeAction != kGfxStoreActionStoreAndResolve)
            continue;
        if (a.surface == nullptr || a.surface->resolveSurface == nullptr)
            ErrorString("Error: Attempting to resolve render surface with no resolve target specified.");
        else if (a.surface->samples == 1)
            ErrorString("Error: Attempting to resolve a render surface that isn't antialiased.");
        else if (a.surface->isColor)
            ResolveColorSurface(a.surface, a.surface->resolveSurface);
        else
            ResolveDepthIntoTexture(a.surface, a.surface->resolveSurface);
    }
}
