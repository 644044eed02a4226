#pragma once
// Each platform context's framebuffer objects: a cache from attachment sets to framebuffers, the
// context's back buffer, the requested and the active render target with their load and store
// actions, viewport and scissor. Target switches are lazy: a request only records, and the
// first operation that needs the target binds it and applies its load actions.
#include <array>
#include <map>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"
#include "Runtime/GfxDevice/opengles/PlatformContextGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"

class GLWrapperGLES;
class ContextRegistryGLES;
struct ContextRecordGLES;

// What the manager needs of the device that owns it.
class FramebufferDeviceGLES
{
public:
    virtual ~FramebufferDeviceGLES() = default;
    // The device's clear of the active target's attachments (flags 1 colour, 2 depth, 4 stencil),
    // with the write masks the clear needs.
    virtual void ClearAttachments(uint32_t flags, const float colour[4], float depth, int32_t stencil) = 0;
    virtual void GeneratePendingMips() = 0;
    virtual void QueueMipGeneration(RenderSurfaceGLES* surface) = 0;
    virtual void ForgetMipGeneration(RenderSurfaceGLES* surface) = 0;
    virtual void DestroySurfaceObjects(RenderSurfaceGLES* surface) = 0;
};

// Colour count, per colour (texture id, renderbuffer), has-depth, depth renderbuffer, depth
// texture id, stencil renderbuffer, mip level, depth slice, cube face; ordered word by word.
struct FramebufferKeyGLES
{
    std::array<uint32_t, 24> words{};
    static FramebufferKeyGLES FromSetup(const RenderTargetSetup& setup);
    bool UsesTexture(uint32_t id) const;
    bool UsesRenderbuffer(uint32_t name) const;
    friend bool operator<(const FramebufferKeyGLES& a, const FramebufferKeyGLES& b) { return a.words < b.words; }
};

// One colour (count 0 when it is null) and a depth surface, level 0, no cube face.
RenderTargetSetup MakeRenderTargetSetup(RenderSurfaceBase* colour, RenderSurfaceBase* depth);

class FramebufferManagerGLES
{
public:
    FramebufferManagerGLES(GLWrapperGLES& gl, ContextRecordGLES& record);
    ~FramebufferManagerGLES();
    FramebufferManagerGLES(const FramebufferManagerGLES&) = delete;
    FramebufferManagerGLES& operator=(const FramebufferManagerGLES&) = delete;

    void SetDevice(FramebufferDeviceGLES* device) { m_Device = device; }

    ContextBoundName GetFramebuffer(const RenderTargetSetup& setup);
    ContextBoundName GetFramebufferForColor(RenderSurfaceGLES* colour, int32_t depthSlice = -1);
    ContextBoundName GetFramebufferForDepth(RenderSurfaceGLES* depth);
    void RegisterFramebuffer(const RenderTargetSetup& setup, const ContextBoundName& framebuffer);

    void InitBackBuffer(RenderSurfaceGLES*& colour, RenderSurfaceGLES*& depth, const ContextBoundName& framebuffer);
    void SetBackBufferFromDisplay(const RenderSurfaceGLES& colour, const RenderSurfaceGLES& depth, const ContextBoundName& framebuffer);
    void SetBackBufferSurfaces(RenderSurfaceGLES* colour, RenderSurfaceGLES* depth);

    void RequestTarget(const RenderTargetSetup& setup);
    void ApplyTargets();
    void ActivateBackBuffer();
    void BeginFrame();
    void ApplyPendingLoadActions(bool fullClearFollows);
    void Clear(uint32_t flags, const float colour[4], float depth, int32_t stencil);

    void DiscardContents(RenderSurfaceGLES* surface);
    void Invalidate(uint32_t colourFlags, bool depth, bool separateStencil);
    void InvalidateBackBufferDepthStencil(bool onlyCurrent, bool separateStencil);

    void SetViewport(const RectInt& rect);
    void SetScissor(const RectInt& rect);

    void ReleaseSurface(RenderSurfaceGLES* surface, ContextRegistryGLES& registry);
    // Another context let the surface go: forget it now, drop its framebuffers when current.
    void ForgetSurface(RenderSurfaceGLES* surface);
    void OnContextCurrent(RenderSurfaceGLES*& colour, RenderSurfaceGLES*& depth);
    void InvalidateCache();
    // Context loss: the GL objects are gone, nothing is deleted.
    void Reset();

    const RenderTargetSetup& GetActiveSetup() const { return m_Active; }
    const RenderTargetSetup& GetRequestedSetup() const { return m_Requested; }
    ContextBoundName GetActiveFramebuffer() const { return m_ActiveFramebuffer; }
    ContextBoundName GetBackBufferFramebuffer() const { return m_BackBufferFramebuffer; }
    bool AreLoadActionsPending() const { return m_LoadActionsPending; }
    size_t GetCachedCount() const { return m_Cache.size(); }
    BlitProgram& GetBlitProgram() { return m_Blit; }

private:
    void Activate(bool backBuffer);
    void SendViewportAndScissor();
    void SendViewport();
    void SendScissor();
    void ApplyStoreActions();
    void LabelFramebuffer(GLuint framebuffer, const RenderTargetSetup& setup);
    // Binds, detaches, deletes and forgets every cached framebuffer the predicate picks.
    template <typename Uses>
    void DropFramebuffers(Uses uses);

    std::map<FramebufferKeyGLES, ContextBoundName> m_Cache;
    RenderTargetSetup m_BackBuffer{};
    ContextBoundName m_BackBufferFramebuffer{0, kNoContext};
    RenderTargetSetup m_Active{};
    ContextBoundName m_ActiveFramebuffer{0, kNoContext};
    bool m_ActiveValid = false;
    RectInt m_AppliedViewport{-1, -1, -1, -1}, m_AppliedScissor{-1, -1, -1, -1};
    RenderTargetSetup m_Requested{};
    ContextBoundName m_RequestedFramebuffer{0, kNoContext};
    bool m_RequestedPending = false;
    bool m_RequestedDropped = false;
    RectInt m_RequestedViewport, m_RequestedScissor;
    uint8_t m_LoadActions[9] = {};
    uint8_t m_StoreActions[9] = {};
    bool m_LoadActionsPending = false;
    ContextRecordGLES& m_Record;
    GLWrapperGLES& m_GL;
    BlitProgram m_Blit;
    RenderSurfaceGLES m_BackBufferColor{}, m_BackBufferDepth{};
    std::vector<uint32_t> m_PendingTextureIds, m_PendingRenderbuffers;
    ContextBoundName m_Auxiliary{0, kNoContext};
    FramebufferDeviceGLES* m_Device = nullptr;
};
