#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include <algorithm>
#include <cstring>
#include <string>
#include "Runtime/GfxDevice/opengles/ContextRegistryGLES.h"
#include "Runtime/GfxDevice/opengles/DetectCapabilitiesGLES.h"
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/GfxDevice/opengles/TranslationTablesGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

namespace
{
enum : size_t
{
    kKeyColorCount = 0,
    kKeyColors = 1, // texture id, renderbuffer per colour
    kKeyHasDepth = 17,
    kKeyDepthRenderbuffer,
    kKeyDepthTexture,
    kKeyStencilRenderbuffer,
    kKeyMipLevel,
    kKeyDepthSlice,
    kKeyCubeFace,
};
constexpr uint8_t kDontCareLoad = 2;
constexpr uint8_t kDontCareStore = 3;

RenderSurfaceGLES* Surface(RenderSurfaceBase* surface) { return static_cast<RenderSurfaceGLES*>(surface); }
bool IsPresent(RenderSurfaceBase* surface) { return surface != nullptr && !Surface(surface)->IsPlaceholder(); }

// The device's record for the surface's texture, when it has one the framebuffer can attach.
const TextureRecordGLES* AttachableTexture(const RenderSurfaceGLES& surface)
{
    if (surface.textureID.m_ID == 0 || surface.format == 0)
        return nullptr;
    const auto* record = static_cast<const TextureRecordGLES*>(LookupTextureResourceGLES(surface.textureID));
    return record != nullptr && record->name != 0 ? record : nullptr;
}

bool UsesSurface(const RenderTargetSetup& setup, const RenderSurfaceBase* surface)
{
    for (uint32_t i = 0; i < setup.colorCount && i < 8; ++i)
        if (setup.color[i] == surface)
            return true;
    return setup.depth == surface;
}

RectInt SizeRect(const RenderTargetSetup& setup)
{
    const RenderSurfaceBase* first = setup.color[0] != nullptr ? setup.color[0] : setup.depth;
    return first != nullptr ? RectInt{0, 0, first->width, first->height} : RectInt{};
}
} // namespace

FramebufferKeyGLES FramebufferKeyGLES::FromSetup(const RenderTargetSetup& setup)
{
    FramebufferKeyGLES key;
    uint32_t count = std::min<uint32_t>(setup.colorCount, 8);
    if (count == 1 && setup.color[0] != nullptr && Surface(setup.color[0])->IsPlaceholder())
        count = 0;
    key.words[kKeyColorCount] = count;
    for (uint32_t i = 0; i < count; ++i)
        if (const RenderSurfaceGLES* colour = Surface(setup.color[i]))
        {
            key.words[kKeyColors + 2 * i] = uint32_t(colour->textureID.m_ID);
            key.words[kKeyColors + 2 * i + 1] = colour->renderbuffer;
        }
    if (IsPresent(setup.depth))
    {
        const RenderSurfaceGLES& depth = *Surface(setup.depth);
        key.words[kKeyHasDepth] = 1;
        key.words[kKeyDepthRenderbuffer] = depth.renderbuffer;
        key.words[kKeyDepthTexture] = uint32_t(depth.textureID.m_ID);
        key.words[kKeyStencilRenderbuffer] = depth.stencilRenderbuffer;
    }
    key.words[kKeyMipLevel] = uint32_t(setup.mipLevel);
    key.words[kKeyDepthSlice] = uint32_t(setup.depthSlice);
    key.words[kKeyCubeFace] = uint32_t(setup.cubemapFace);
    return key;
}

bool FramebufferKeyGLES::UsesTexture(uint32_t id) const
{
    if (id == 0)
        return false;
    for (uint32_t i = 0; i < words[kKeyColorCount]; ++i)
        if (words[kKeyColors + 2 * i] == id)
            return true;
    return words[kKeyHasDepth] != 0 && words[kKeyDepthTexture] == id;
}

bool FramebufferKeyGLES::UsesRenderbuffer(uint32_t name) const
{
    if (name == 0)
        return false;
    for (uint32_t i = 0; i < words[kKeyColorCount]; ++i)
        if (words[kKeyColors + 2 * i + 1] == name)
            return true;
    return words[kKeyHasDepth] != 0 && (words[kKeyDepthRenderbuffer] == name || words[kKeyStencilRenderbuffer] == name);
}

RenderTargetSetup MakeRenderTargetSetup(RenderSurfaceBase* colour, RenderSurfaceBase* depth)
{
    RenderTargetSetup setup;
    std::memset(&setup, 0, sizeof(setup));
    setup.color[0] = colour;
    setup.colorCount = colour != nullptr ? 1 : 0;
    setup.depth = depth;
    setup.cubemapFace = -1;
    return setup;
}

FramebufferManagerGLES::FramebufferManagerGLES(GLWrapperGLES& gl, ContextRecordGLES& record) : m_Record(record), m_GL(gl)
{
    m_BackBuffer = m_Active = m_Requested = MakeRenderTargetSetup(nullptr, nullptr);
}

FramebufferManagerGLES::~FramebufferManagerGLES() = default;

ContextBoundName FramebufferManagerGLES::GetFramebuffer(const RenderTargetSetup& setup)
{
    const FramebufferKeyGLES key = FramebufferKeyGLES::FromSetup(setup);
    if (auto found = m_Cache.find(key); found != m_Cache.end())
        return found->second;

    const GraphicsCaps& caps = GetGraphicsCaps();
    const ContextBoundName framebuffer = m_GL.GenFramebuffer();
    const ContextBoundName previous = m_GL.GetFramebufferBinding(0);
    m_GL.BindFramebuffer(0, framebuffer);
    const GLenum target = m_GL.GetTables().GetFramebufferTarget(0);

    const uint32_t count = key.words[kKeyColorCount];
    for (uint32_t i = 0; i < count; ++i)
    {
        RenderSurfaceGLES* colour = Surface(setup.color[i]);
        if (!IsPresent(colour))
            continue;
        const GLenum attachment = GL_COLOR_ATTACHMENT0 + i;
        if (const TextureRecordGLES* texture = AttachableTexture(*colour))
            m_GL.AttachTexture(setup, *colour, attachment, *texture, target, (colour->flags & kSurfaceGLESMultiview) != 0);
        else
            m_GL.glFramebufferRenderbuffer(target, attachment, GL_RENDERBUFFER, colour->renderbuffer);
    }

    if (IsPresent(setup.depth))
    {
        const RenderSurfaceGLES& depth = *Surface(setup.depth);
        const bool stencil = IsStencilFormat(depth.format);
        if (const TextureRecordGLES* texture = AttachableTexture(depth))
        {
            const bool multiview = (depth.flags & kSurfaceGLESMultiview) != 0;
            m_GL.AttachTexture(setup, depth, GL_DEPTH_ATTACHMENT, *texture, target, multiview);
            if (stencil && caps.gles.isLegacyAdrenoES2)
                m_GL.glFramebufferTexture2D(target, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
            else if (stencil && depth.stencilRenderbuffer != 0)
                m_GL.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth.stencilRenderbuffer);
            else if (stencil)
                m_GL.AttachTexture(setup, depth, GL_STENCIL_ATTACHMENT, *texture, target, multiview);
            else
                m_GL.glFramebufferTexture2D(target, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        }
        else
        {
            m_GL.glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth.renderbuffer);
            const GLuint stencilBuffer = !stencil ? 0 : depth.stencilRenderbuffer != 0 ? depth.stencilRenderbuffer
                                                                                       : depth.renderbuffer;
            m_GL.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencilBuffer);
        }
    }

    if (count == 0 && caps.gles.drawBufferNoneWithoutColor)
    {
        const GLenum none = GL_NONE;
        m_GL.SetDrawBuffers(1, &none);
    }
    else if (count > 0 && caps.gles.hasDrawBuffers)
    {
        GLenum buffers[8];
        for (uint32_t i = 0; i < count; ++i)
            buffers[i] = IsPresent(setup.color[i]) ? GLenum(GL_COLOR_ATTACHMENT0 + i) : GLenum(GL_NONE);
        m_GL.SetDrawBuffers(static_cast<GLsizei>(count), buffers);
    }

    LabelFramebuffer(framebuffer.name, setup);
    m_GL.BindFramebuffer(0, previous);
    m_Cache.emplace(key, framebuffer);
    return framebuffer;
}

void FramebufferManagerGLES::LabelFramebuffer(GLuint framebuffer, const RenderTargetSetup& setup)
{
    if (!GetGraphicsCapsGLES().hasDebugLabels)
        return;
    constexpr uint32_t kLargestId = 0xFFFFF;
    std::string common;
    bool first = true;
    auto agree = [&](const RenderSurfaceGLES& surface) {
        // An id the resource table cannot hold was reported while attaching; no label then.
        if (uint32_t(surface.textureID.m_ID) > kLargestId)
            return false;
        char label[128] = {};
        if (const TextureRecordGLES* texture = AttachableTexture(surface))
            m_GL.GetObjectLabel(kLabelTexture, texture->name, sizeof(label), label);
        else
            m_GL.GetObjectLabel(kLabelRenderbuffer, surface.renderbuffer, sizeof(label), label);
        label[sizeof(label) - 1] = '\0';
        if (first)
            common = label;
        first = false;
        return common == label;
    };
    for (uint32_t i = 0; i < setup.colorCount && i < 8; ++i)
        if (IsPresent(setup.color[i]) && !agree(*Surface(setup.color[i])))
            return;
    if (IsPresent(setup.depth) && !agree(*Surface(setup.depth)))
        return;
    if (!first && !common.empty())
        m_GL.SetObjectLabel(kLabelFramebuffer, framebuffer, common.c_str());
}

ContextBoundName FramebufferManagerGLES::GetFramebufferForColor(RenderSurfaceGLES* colour, int32_t depthSlice)
{
    RenderTargetSetup setup = MakeRenderTargetSetup(colour, nullptr);
    setup.depthSlice = depthSlice;
    return GetFramebuffer(setup);
}

ContextBoundName FramebufferManagerGLES::GetFramebufferForDepth(RenderSurfaceGLES* depth)
{
    return GetFramebuffer(MakeRenderTargetSetup(nullptr, depth));
}

void FramebufferManagerGLES::RegisterFramebuffer(const RenderTargetSetup& setup, const ContextBoundName& framebuffer)
{
    m_Cache[FramebufferKeyGLES::FromSetup(setup)] = framebuffer;
}

void FramebufferManagerGLES::InitBackBuffer(RenderSurfaceGLES*& colour, RenderSurfaceGLES*& depth, const ContextBoundName& framebuffer)
{
    m_BackBufferColor.textureID = m_BackBufferDepth.textureID = TextureID{};
    m_BackBufferColor.isBackBuffer = m_BackBufferDepth.isBackBuffer = 1;
    m_BackBufferColor.isColor = 1;
    m_BackBufferDepth.isColor = 0;
    m_BackBuffer = MakeRenderTargetSetup(&m_BackBufferColor, &m_BackBufferDepth);
    m_BackBufferFramebuffer = framebuffer;
    m_Record.backBufferFramebuffer = framebuffer;
    RegisterFramebuffer(m_BackBuffer, framebuffer);
    colour = &m_BackBufferColor;
    depth = &m_BackBufferDepth;
}

void FramebufferManagerGLES::SetBackBufferFromDisplay(const RenderSurfaceGLES& colour, const RenderSurfaceGLES& depth,
                                                      const ContextBoundName& framebuffer)
{
    m_BackBufferColor = colour;
    m_BackBufferDepth = depth;
    RenderSurfaceGLES* unusedColour;
    RenderSurfaceGLES* unusedDepth;
    InitBackBuffer(unusedColour, unusedDepth, framebuffer);
}

void FramebufferManagerGLES::SetBackBufferSurfaces(RenderSurfaceGLES* colour, RenderSurfaceGLES* depth)
{
    m_BackBuffer = MakeRenderTargetSetup(colour, depth);
}

void FramebufferManagerGLES::ApplyStoreActions()
{
    // The store actions belong to the active target only once its load actions were applied.
    if (!m_ActiveValid || m_LoadActionsPending)
        return;
    uint32_t colours = 0;
    for (uint32_t i = 0; i < m_Active.colorCount && i < 8; ++i)
    {
        const RenderSurfaceGLES* colour = Surface(m_Active.color[i]);
        const bool resolvesByRenderToTexture =
            colour != nullptr && colour->samples > 1 && (colour->flags & kSurfaceGLESResolvesByRenderToTexture) != 0;
        if (m_StoreActions[i] == kDontCareStore && !resolvesByRenderToTexture)
            colours |= 1u << i;
    }
    const bool depth = m_StoreActions[8] == kDontCareStore;
    const bool separateStencil = m_Active.depth != nullptr && Surface(m_Active.depth)->stencilRenderbuffer != 0;
    if (colours != 0 || depth)
        Invalidate(colours, depth, separateStencil);
}

void FramebufferManagerGLES::RequestTarget(const RenderTargetSetup& setup)
{
    ApplyStoreActions();
    m_Requested = setup;
    m_RequestedPending = true;
    m_RequestedDropped = false;
    m_LoadActionsPending = true;
    m_RequestedViewport = m_RequestedScissor = SizeRect(setup);
    m_RequestedFramebuffer = GetFramebuffer(setup);
    std::memcpy(m_LoadActions, setup.colorLoadAction, 8);
    m_LoadActions[8] = setup.depthLoadAction;
    std::memcpy(m_StoreActions, setup.colorStoreAction, 8);
    m_StoreActions[8] = setup.depthStoreAction;
    const RenderSurfaceBase* first = setup.color[0];
    if (first != nullptr && first->samples > 1 && first->depth > 1 && m_Auxiliary.name == 0)
        m_Auxiliary = m_GL.GenFramebuffer();
}

void FramebufferManagerGLES::Activate(bool backBuffer)
{
    m_Active = backBuffer ? m_BackBuffer : m_Requested;
    m_ActiveFramebuffer = backBuffer ? m_BackBufferFramebuffer : m_RequestedFramebuffer;
    m_ActiveValid = true;
    m_RequestedPending = false;
    m_GL.BindFramebuffer(0, m_ActiveFramebuffer);
    SendViewportAndScissor();
}

void FramebufferManagerGLES::SendViewportAndScissor()
{
    SendViewport();
    SendScissor();
}

void FramebufferManagerGLES::SendViewport()
{
    if (m_RequestedViewport == m_AppliedViewport)
        return;
    m_AppliedViewport = m_RequestedViewport;
    m_GL.glViewport(m_AppliedViewport.x, m_AppliedViewport.y, m_AppliedViewport.width, m_AppliedViewport.height);
}

void FramebufferManagerGLES::SendScissor()
{
    if (m_RequestedScissor == m_AppliedScissor)
        return;
    m_AppliedScissor = m_RequestedScissor;
    m_GL.glScissor(m_AppliedScissor.x, m_AppliedScissor.y, m_AppliedScissor.width, m_AppliedScissor.height);
}

void FramebufferManagerGLES::ApplyTargets()
{
    if (m_RequestedDropped)
    {
        // The requested target lost a surface: draw into the back buffer, keeping its contents.
        m_RequestedDropped = false;
        RenderTargetSetup backBuffer = m_BackBuffer;
        std::memset(backBuffer.colorLoadAction, kGfxLoadActionLoad, 8);
        backBuffer.depthLoadAction = kGfxLoadActionLoad;
        m_ActiveValid = false;
        RequestTarget(backBuffer);
    }
    if (m_LoadActionsPending)
        ApplyPendingLoadActions(false);
    else if (m_RequestedPending)
        Activate(false);
}

void FramebufferManagerGLES::ActivateBackBuffer()
{
    ApplyStoreActions();
    m_LoadActionsPending = false;
    m_Requested = m_BackBuffer;
    m_RequestedFramebuffer = m_BackBufferFramebuffer;
    m_RequestedViewport = m_RequestedScissor = SizeRect(m_BackBuffer);
    Activate(true);
}

void FramebufferManagerGLES::BeginFrame()
{
    RenderTargetSetup setup = m_BackBuffer;
    std::memset(setup.colorLoadAction, kDontCareLoad, 8);
    setup.depthLoadAction = kDontCareLoad;
    RequestTarget(setup);
}

void FramebufferManagerGLES::ApplyPendingLoadActions(bool fullClearFollows)
{
    if (!m_LoadActionsPending)
        return;
    uint32_t dontCareColours = 0, allColours = 0;
    for (uint32_t i = 0; i < m_Requested.colorCount && i < 8; ++i)
    {
        allColours |= 1u << i;
        if (m_LoadActions[i] == kDontCareLoad)
            dontCareColours |= 1u << i;
    }
    const bool depthDontCare = m_LoadActions[8] == kDontCareLoad;
    Activate(false);

    if (m_Device != nullptr)
    {
        m_Device->GeneratePendingMips();
        for (uint32_t i = 0; i < m_Active.colorCount && i < 8; ++i)
            if (RenderSurfaceGLES* colour = Surface(m_Active.color[i]);
                colour != nullptr && (colour->flags & kSurfaceGLESAutoMipmaps) == kSurfaceGLESAutoMipmaps)
                m_Device->QueueMipGeneration(colour);
    }

    const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    if (gles.useFramebufferInvalidate)
        Invalidate(dontCareColours, depthDontCare, m_Active.depth != nullptr && Surface(m_Active.depth)->stencilRenderbuffer != 0);
    else if (gles.clearDontCareLoads && !fullClearFollows && dontCareColours == allColours && m_Device != nullptr)
    {
        const float black[4] = {0, 0, 0, 1};
        m_Device->ClearAttachments(1u | (depthDontCare ? 2u | 4u : 0u), black, 1.0f, 0);
    }
    m_LoadActionsPending = false;
}

void FramebufferManagerGLES::Clear(uint32_t flags, const float colour[4], float depth, int32_t stencil)
{
    const RenderSurfaceGLES* depthSurface = IsPresent(m_Requested.depth) ? Surface(m_Requested.depth) : nullptr;
    bool fullClear = false;
    if (GetGraphicsCaps().gles.clearDontCareLoads && m_LoadActionsPending)
    {
        const RectInt whole = SizeRect(m_Requested);
        const bool wholeTarget = m_RequestedViewport.x == 0 && m_RequestedViewport.y == 0 && m_RequestedViewport.width == whole.width &&
                                 m_RequestedViewport.height == whole.height;
        const bool colourCleared = (flags & 1) != 0 || m_Requested.colorCount == 0;
        const bool depthCleared = depthSurface == nullptr || (flags & 2) != 0;
        const bool stencilCleared = depthSurface == nullptr || !IsStencilFormat(depthSurface->format) || (flags & 4) != 0;
        fullClear = wholeTarget && colourCleared && depthCleared && stencilCleared;
    }
    ApplyPendingLoadActions(fullClear);
    uint32_t present = 0;
    if ((flags & 1) && IsPresent(m_Active.color[0]))
        present |= 1;
    if ((flags & 2) && IsPresent(m_Active.depth))
        present |= 2;
    if ((flags & 4) && IsPresent(m_Active.depth) && IsStencilFormat(Surface(m_Active.depth)->format))
        present |= 4;
    if (present != 0 && m_Device != nullptr)
        m_Device->ClearAttachments(present, colour, depth, stencil);
}

void FramebufferManagerGLES::DiscardContents(RenderSurfaceGLES* surface)
{
    if (surface == nullptr || m_LoadActionsPending)
        return;
    for (uint32_t i = 0; i < m_Active.colorCount && i < 8; ++i)
        if (m_Active.color[i] == surface)
            m_StoreActions[i] = kDontCareStore;
    if (m_Active.depth == surface)
        m_StoreActions[8] = kDontCareStore;
    surface->loadAction = kDontCareLoad;
}

void FramebufferManagerGLES::Invalidate(uint32_t colourFlags, bool depth, bool separateStencil)
{
    (void)separateStencil;
    if (!GetGraphicsCaps().gles.hasFramebufferDiscard)
        return;
    GLenum attachments[10];
    GLsizei count = 0;
    const bool defaultFramebuffer = m_ActiveFramebuffer.name == 0;
    if (defaultFramebuffer)
    {
        if (colourFlags != 0)
            attachments[count++] = GL_COLOR;
    }
    else
        for (uint32_t i = 0; i < 8; ++i)
            if (colourFlags & (1u << i))
                attachments[count++] = GL_COLOR_ATTACHMENT0 + i;
    if (depth)
    {
        if (!defaultFramebuffer)
        {
            attachments[count++] = GL_DEPTH_ATTACHMENT;
            attachments[count++] = GL_STENCIL_ATTACHMENT;
        }
        else if (m_Active.depth != nullptr && IsDepthFormat(Surface(m_Active.depth)->format))
        {
            attachments[count++] = GL_DEPTH;
            attachments[count++] = GL_STENCIL;
        }
    }
    if (count != 0)
        m_GL.glInvalidateFramebuffer(GL_FRAMEBUFFER, count, attachments);
}

void FramebufferManagerGLES::InvalidateBackBufferDepthStencil(bool onlyCurrent, bool separateStencil)
{
    if (!GetGraphicsCaps().gles.hasFramebufferDiscard)
        return;
    if (onlyCurrent && !(m_ActiveFramebuffer == m_BackBufferFramebuffer))
        return;
    Invalidate(0, true, separateStencil);
}

void FramebufferManagerGLES::SetViewport(const RectInt& rect)
{
    m_RequestedViewport = rect;
    if (!m_LoadActionsPending && !m_RequestedPending)
        SendViewport();
}

void FramebufferManagerGLES::SetScissor(const RectInt& rect)
{
    m_RequestedScissor = rect;
    if (!m_LoadActionsPending && !m_RequestedPending)
        SendScissor();
}

template <typename Uses>
void FramebufferManagerGLES::DropFramebuffers(Uses uses)
{
    const GLenum target = m_GL.GetTables().GetFramebufferTarget(0);
    for (auto it = m_Cache.begin(); it != m_Cache.end();)
    {
        if (!uses(it->first))
        {
            ++it;
            continue;
        }
        ContextBoundName framebuffer = it->second;
        m_GL.BindFramebuffer(0, framebuffer);
        for (uint32_t i = 0; i < it->first.words[kKeyColorCount]; ++i)
            m_GL.glFramebufferTexture2D(target, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, 0, 0);
        if (it->first.words[kKeyHasDepth] != 0)
        {
            m_GL.glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
            m_GL.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        }
        m_GL.DeleteFramebuffer(framebuffer, m_BackBufferFramebuffer);
        it = m_Cache.erase(it);
    }
}

void FramebufferManagerGLES::ReleaseSurface(RenderSurfaceGLES* surface, ContextRegistryGLES& registry)
{
    if (surface == nullptr)
        return;
    if (m_Auxiliary.name != 0 && m_Auxiliary.name != kNoGLName)
        m_GL.DeleteFramebuffer(m_Auxiliary, m_BackBufferFramebuffer);
    m_Auxiliary = {0, kNoContext};
    registry.ForgetSurfaceInOtherContexts(surface);
    if (m_Device != nullptr)
        m_Device->ForgetMipGeneration(surface);

    const ContextBoundName previous = m_GL.GetFramebufferBinding(0);
    bool previousDropped = false;
    const uint32_t id = uint32_t(surface->textureID.m_ID);
    DropFramebuffers([&](const FramebufferKeyGLES& key) {
        const bool uses = key.UsesTexture(id) || key.UsesRenderbuffer(surface->renderbuffer) || key.UsesRenderbuffer(surface->stencilRenderbuffer);
        previousDropped |= uses && m_Cache.at(key) == previous;
        return uses;
    });
    if (!previousDropped)
        m_GL.BindFramebuffer(0, previous);

    m_ActiveFramebuffer = m_GL.GetFramebufferBinding(0);
    if (UsesSurface(m_Requested, surface))
    {
        ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");
        m_RequestedDropped = true;
    }
    if (m_Device != nullptr)
        m_Device->DestroySurfaceObjects(surface);
}

void FramebufferManagerGLES::ForgetSurface(RenderSurfaceGLES* surface)
{
    if (surface == nullptr)
        return;
    for (RenderTargetSetup* setup : {&m_Requested, &m_Active})
    {
        uint32_t kept = 0;
        for (uint32_t i = 0; i < setup->colorCount && i < 8; ++i)
            if (setup->color[i] != surface)
                setup->color[kept++] = setup->color[i];
        for (uint32_t i = kept; i < 8; ++i)
            setup->color[i] = nullptr;
        setup->colorCount = kept;
        if (setup->depth == surface)
            setup->depth = nullptr;
    }
    m_RequestedPending = true;
    m_ActiveValid = false;
    if (surface->textureID.m_ID != 0)
        m_PendingTextureIds.push_back(uint32_t(surface->textureID.m_ID));
    for (uint32_t name : {surface->renderbuffer, surface->stencilRenderbuffer})
        if (name != 0)
            m_PendingRenderbuffers.push_back(name);
}

void FramebufferManagerGLES::OnContextCurrent(RenderSurfaceGLES*& colour, RenderSurfaceGLES*& depth)
{
    if (!m_PendingTextureIds.empty() || !m_PendingRenderbuffers.empty())
    {
        DropFramebuffers([&](const FramebufferKeyGLES& key) {
            for (uint32_t id : m_PendingTextureIds)
                if (key.UsesTexture(id))
                    return true;
            for (uint32_t name : m_PendingRenderbuffers)
                if (key.UsesRenderbuffer(name))
                    return true;
            return false;
        });
        m_PendingTextureIds.clear();
        m_PendingRenderbuffers.clear();
    }
    colour = &m_BackBufferColor;
    depth = &m_BackBufferDepth;
}

void FramebufferManagerGLES::InvalidateCache()
{
    m_ActiveValid = false;
    m_RequestedPending = true;
    m_AppliedViewport = m_AppliedScissor = RectInt{-1, -1, -1, -1};
}

void FramebufferManagerGLES::Reset()
{
    m_Cache.clear();
    m_Blit = BlitProgram();
    m_Auxiliary = {0, kNoContext};
    m_PendingTextureIds.clear();
    m_PendingRenderbuffers.clear();
    InvalidateCache();
}
