#include "Classes/Vexal/GlesHelper.h"
// The GL headers as the GL layer includes them: its function table needs the extension
// prototypes, which a plain earlier include of gl2ext.h would leave out of the unit.
#include "Runtime/GfxDevice/opengles/FunctionTableGLES.h"
#include <string>
#include "Classes/ShellAssert.h"
#include "Classes/Vexal/CVTextureCache.h"
#include "Classes/Vexal/DisplayManager.h"
#include "Classes/VexalAppController.h"
#include "PlatformDependent/iPhonePlayer/RenderSurfaceBridges.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
host::gl::Context* gMasterContext = nullptr;
CapabilitiesGLES gCaps;

// The extension entry points an OpenGL ES 2 context may offer; null when the driver has none.
template <typename Function>
Function Extension(const char* name)
{
    return reinterpret_cast<Function>(host::gl::GetProcAddress(name));
}

bool AboveES2(const VexalDisplaySurfaceGLES& surface) { return surface.context != nullptr && surface.context->GetAPI() > 2; }

void RenderbufferStorageMultisample(const VexalDisplaySurfaceGLES& surface, GLsizei samples, GLenum format, GLsizei width, GLsizei height)
{
    if (AboveES2(surface))
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
    else if (gCaps.discard)
        if (auto storage = Extension<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEAPPLEPROC>("glRenderbufferStorageMultisampleAPPLE"))
            storage(GL_RENDERBUFFER, samples, format, width, height);
}

void DiscardFramebuffer(const VexalDisplaySurfaceGLES& surface, GLenum target, GLsizei count, const GLenum* attachments)
{
    if (AboveES2(surface))
        glInvalidateFramebuffer(target, count, attachments);
    else if (auto discard = Extension<PFNGLDISCARDFRAMEBUFFEREXTPROC>("glDiscardFramebufferEXT"))
        discard(target, count, attachments);
}

GLenum ReadTarget(const VexalDisplaySurfaceGLES& surface) { return AboveES2(surface) ? GL_READ_FRAMEBUFFER : GL_READ_FRAMEBUFFER_APPLE; }

DisplaySurfaceDesc TargetDesc(const VexalDisplaySurfaceGLES& s) { return {s.targetWidth, s.targetHeight, 1, s.msaaSamples > 1 ? s.msaaSamples : 1, true}; }
DisplaySurfaceDesc SystemDesc(const VexalDisplaySurfaceGLES& s) { return {s.systemWidth, s.systemHeight, 1, 1, true}; }

void Release(RenderSurfaceBase*& record)
{
    if (record != nullptr)
        ReleaseEngineSurface(record);
    record = nullptr;
}
} // namespace

// ---- Contexts ----

bool TryCreateMasterContextGLES(int api)
{
    std::string error;
    std::unique_ptr<host::gl::Context> context = host::gl::Context::Create(api, nullptr, &error);
    if (!context)
    {
        PrintfConsole("OpenGL ES %d is not available: %s\n", api, error.c_str());
        return false;
    }
    DestroyMasterContextGLES();
    gMasterContext = context.release();
    return true;
}

host::gl::Context* GetMasterContextGLES() { return gMasterContext; }

void DestroyMasterContextGLES()
{
    delete gMasterContext;
    gMasterContext = nullptr;
}

host::gl::Context* CreateContextLike(host::gl::Context* context)
{
    if (context == nullptr)
        return nullptr;
    return host::gl::Context::Create(context->GetAPI(), context).release();
}

void SetCurrentContextGLES(host::gl::Context* context) { host::gl::Context::SetCurrent(context); }
host::gl::Context* CurrentContextGLES() { return host::gl::Context::GetCurrent(); }

ScopedContextGLES::ScopedContextGLES(host::gl::Context* context) : m_Previous(CurrentContextGLES()), m_Switched(context != m_Previous)
{
    if (!m_Switched)
        return;
    SetCurrentContextGLES(context);
    SetCurrentContextForGLState(context);
}

ScopedContextGLES::ScopedContextGLES(const VexalDisplaySurfaceGLES& surface)
    : ScopedContextGLES(surface.api == apiMetal ? nullptr : surface.context)
{
}

ScopedContextGLES::~ScopedContextGLES()
{
    if (!m_Switched)
        return;
    SetCurrentContextGLES(m_Previous);
    SetCurrentContextForGLState(m_Previous);
}

// ---- Capabilities ----

const CapabilitiesGLES& GetCapabilitiesGLES() { return gCaps; }
void SetCapabilitiesGLES(const CapabilitiesGLES& caps) { gCaps = caps; }

void InitRenderingGLES()
{
    const int api = VexalSelectedRenderingAPI();
    if (api != apiOpenGLES2 && api != apiOpenGLES3)
        ShellAssertionFailure("Classes/Vexal/GlesHelper", 44, "api == apiOpenGLES2 || api == apiOpenGLES3");
    if (api == apiOpenGLES2)
    {
        gCaps.discard = HasGLExtension("GL_EXT_discard_framebuffer");
        gCaps.multisample = HasGLExtension("GL_APPLE_framebuffer_multisample");
        gCaps.packedDepthStencil = HasGLExtension("GL_OES_packed_depth_stencil");
    }
    else
        gCaps = CapabilitiesGLES{true, true, true};
}

// ---- System framebuffer ----

void CreateSystemFramebufferGLES(VexalDisplaySurfaceGLES* surface)
{
    ScopedContextGLES scope(*surface);
    DestroySystemFramebufferGLES(surface);
    // The host's layers are always opaque, unretained RGBA8.
    surface->colorFormat = GL_RGBA8;
    glGenRenderbuffers(1, &surface->systemColorRB);
    glBindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRB);
    surface->context->RenderbufferStorageFromLayer(GL_RENDERBUFFER, surface->layer);
    glGenFramebuffers(1, &surface->systemFB);
    BindFramebufferGLES(0, surface->systemFB);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface->systemColorRB);
}

void DestroySystemFramebufferGLES(VexalDisplaySurfaceGLES* surface)
{
    ScopedContextGLES scope(*surface);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    BindFramebufferGLES(0, 0);
    if (surface->systemColorRB != 0)
    {
        glDeleteRenderbuffers(1, &surface->systemColorRB);
        surface->systemColorRB = 0;
    }
    // Without an inner framebuffer the depth buffer hangs on this one.
    if (surface->targetFB == 0 && surface->msaaFB == 0 && surface->depthRB != 0)
    {
        glDeleteRenderbuffers(1, &surface->depthRB);
        surface->depthRB = 0;
    }
    if (surface->systemFB != 0)
    {
        glDeleteFramebuffers(1, &surface->systemFB);
        surface->systemFB = 0;
    }
}

// ---- Target and MSAA framebuffers ----

void CreateTargetFramebufferGLES(VexalDisplaySurfaceGLES* surface)
{
    ScopedContextGLES scope(*surface);
    DestroyTargetFramebufferGLES(surface);
    const GLsizei width = GLsizei(surface->targetWidth), height = GLsizei(surface->targetHeight);
    if (surface->targetWidth != surface->systemWidth || surface->targetHeight != surface->systemHeight || surface->useTextureCache)
    {
        if (surface->useTextureCache)
            surface->textureCache = CreateTextureCache();
        if (surface->textureCache != nullptr)
        {
            surface->textureCacheTexture = CreateTextureFromNewPixelBuffer(surface->textureCache, width, height, &surface->pixelBuffer);
            surface->targetColorRT = surface->textureCacheTexture != nullptr ? GetGLTextureFromCVTextureCache(surface->textureCacheTexture) : 0;
        }
        else
            glGenTextures(1, &surface->targetColorRT);
        GLint previous = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glBindTexture(GL_TEXTURE_2D, surface->targetColorRT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (surface->textureCache == nullptr)
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &surface->targetFB);
        BindFramebufferGLES(0, surface->targetFB);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, surface->targetColorRT, 0);
        glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    }
    if (gCaps.multisample && surface->msaaSamples > 1)
    {
        glGenRenderbuffers(1, &surface->msaaColorRB);
        glBindRenderbuffer(GL_RENDERBUFFER, surface->msaaColorRB);
        glGenFramebuffers(1, &surface->msaaFB);
        BindFramebufferGLES(0, surface->msaaFB);
        RenderbufferStorageMultisample(*surface, surface->msaaSamples, surface->colorFormat, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface->msaaColorRB);
    }
}

void DestroyTargetFramebufferGLES(VexalDisplaySurfaceGLES* surface)
{
    ScopedContextGLES scope(*surface);
    if (surface->targetColorRT != 0)
    {
        // A cache texture's name goes with the cache objects below.
        if (surface->textureCache == nullptr)
            glDeleteTextures(1, &surface->targetColorRT);
        ForgetTextureGLES(surface->targetColorRT);
    }
    surface->targetColorRT = 0;
    BindFramebufferGLES(0, 0);
    BindFramebufferGLES(1, 0);
    ReleaseTextureCacheObjects(surface->textureCacheTexture, surface->pixelBuffer, surface->textureCache);
    for (uint32_t* framebuffer : {&surface->targetFB, &surface->msaaFB})
        if (*framebuffer != 0)
        {
            glDeleteFramebuffers(1, framebuffer);
            *framebuffer = 0;
        }
    if (surface->msaaColorRB != 0)
    {
        glDeleteRenderbuffers(1, &surface->msaaColorRB);
        surface->msaaColorRB = 0;
    }
}

// ---- Depth ----

void CreateDepthBufferGLES(VexalDisplaySurfaceGLES* surface)
{
    ScopedContextGLES scope(*surface);
    DestroyDepthBufferGLES(surface);
    if (surface->disableDepthAndStencil)
        return;
    surface->depthFormat = gCaps.packedDepthStencil ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT24;
    glGenRenderbuffers(1, &surface->depthRB);
    glBindRenderbuffer(GL_RENDERBUFFER, surface->depthRB);
    const GLsizei width = GLsizei(surface->targetWidth), height = GLsizei(surface->targetHeight);
    if (!gCaps.multisample || surface->msaaSamples <= 1)
        glRenderbufferStorage(GL_RENDERBUFFER, surface->depthFormat, width, height);
    else
        RenderbufferStorageMultisample(*surface, surface->msaaSamples, surface->depthFormat, width, height);
    const uint32_t innermost = surface->msaaFB != 0 ? surface->msaaFB : surface->targetFB != 0 ? surface->targetFB
                                                                                               : surface->systemFB;
    BindFramebufferGLES(0, innermost);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, surface->depthRB);
    if (gCaps.packedDepthStencil)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, surface->depthRB);
}

void DestroyDepthBufferGLES(VexalDisplaySurfaceGLES* surface)
{
    ScopedContextGLES scope(*surface);
    if (surface->depthRB == 0)
        return;
    // GL detaches a deleted renderbuffer only from the bound framebuffer: the one it hung on
    // may no longer be the innermost, and would keep it.
    for (uint32_t framebuffer : {surface->systemFB, surface->targetFB, surface->msaaFB})
        if (framebuffer != 0)
        {
            BindFramebufferGLES(0, framebuffer);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glDeleteRenderbuffers(1, &surface->depthRB);
    surface->depthRB = 0;
}

// ---- Engine surfaces ----

void BindEngineSurfacesGLES(VexalDisplaySurfaceGLES* s)
{
    ScopedContextGLES scope(*s);
    const DisplaySurfaceDesc target = TargetDesc(*s), system = SystemDesc(*s);
    uint32_t framebuffer;
    if (s->msaaFB != 0)
    {
        s->engineColorBuffer = WrapNativeBufferGLES(s->engineColorBuffer, true, 0, s->msaaColorRB, s->colorFormat, target);
        framebuffer = s->msaaFB;
    }
    else if (s->targetFB != 0)
    {
        s->engineColorBuffer = WrapNativeBufferGLES(s->engineColorBuffer, true, s->targetColorRT, 0, s->colorFormat, target);
        framebuffer = s->targetFB;
    }
    else
    {
        s->engineColorBuffer = WrapNativeBufferGLES(s->engineColorBuffer, true, 0, s->systemColorRB, s->colorFormat, target);
        framebuffer = s->systemFB;
    }
    s->engineDepthBuffer = s->depthRB != 0 ? WrapNativeBufferGLES(s->engineDepthBuffer, false, 0, s->depthRB, s->depthFormat, target)
                                           : UpdatePlaceholderDepth(s->engineDepthBuffer, false, target);
    RegisterFramebufferGLES(s->engineColorBuffer, s->engineDepthBuffer, framebuffer);

    if (s->targetFB != 0 || s->msaaFB != 0)
    {
        s->systemColorBuffer = WrapNativeBufferGLES(s->systemColorBuffer, true, 0, s->systemColorRB, s->colorFormat, system);
        s->systemDepthBuffer = UpdatePlaceholderDepth(s->systemDepthBuffer, false, system);
        RegisterFramebufferGLES(s->systemColorBuffer, s->systemDepthBuffer, s->systemFB);
        if (s->msaaFB != 0 && s->targetFB != 0)
            s->resolvedColorBuffer = WrapNativeBufferGLES(s->resolvedColorBuffer, true, s->targetColorRT, 0, s->colorFormat, target);
        else
            Release(s->resolvedColorBuffer);
    }
    else
    {
        Release(s->systemColorBuffer);
        Release(s->systemDepthBuffer);
        Release(s->resolvedColorBuffer);
    }
}

void ReleaseEngineSurfacesGLES(VexalDisplaySurfaceGLES* s)
{
    ScopedContextGLES scope(*s);
    Release(s->engineColorBuffer);
    Release(s->systemColorBuffer);
    Release(s->engineDepthBuffer);
    Release(s->systemDepthBuffer);
    Release(s->resolvedColorBuffer);
}

// ---- Present ----

void PreparePresentGLES(VexalDisplaySurfaceGLES* s)
{
    {
        ScopedContextGLES scope(*s);
        if (gCaps.multisample && s->msaaSamples > 1 && s->msaaFB != 0)
        {
            BindFramebufferGLES(1, s->msaaFB);
            BindFramebufferGLES(0, s->targetFB != 0 ? s->targetFB : s->systemFB);
            const GLenum depthStencil[] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
            DiscardFramebuffer(*s, ReadTarget(*s), 2, depthStencil);
            if (AboveES2(*s))
            {
                const GLint w = GLint(s->targetWidth), h = GLint(s->targetHeight);
                glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            }
            else if (auto resolve = Extension<PFNGLRESOLVEMULTISAMPLEFRAMEBUFFERAPPLEPROC>("glResolveMultisampleFramebufferAPPLE"))
                resolve();
        }
    }

    NotifyRenderDelegateFrameResolved();

    if (s->targetColorRT != 0)
    {
        ScopedContextGLES scope(GetMainDisplayContextGLES());
        if (s->systemColorBuffer == nullptr || s->systemDepthBuffer == nullptr)
            ShellAssertionFailure("GlesHelper", 327, "surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0");
        else
            BlitToSystemBuffers(s->resolvedColorBuffer != nullptr ? s->resolvedColorBuffer : s->engineColorBuffer, s->systemColorBuffer, s->systemDepthBuffer);
    }

    if (gCaps.discard)
    {
        ScopedContextGLES scope(*s);
        const GLenum all[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
        if (s->msaaFB != 0)
            DiscardFramebuffer(*s, ReadTarget(*s), 3, all);
        if (s->targetFB != 0)
        {
            BindFramebufferGLES(0, s->targetFB);
            DiscardFramebuffer(*s, GL_FRAMEBUFFER, 3, all);
        }
        BindFramebufferGLES(0, s->systemFB);
        DiscardFramebuffer(*s, GL_FRAMEBUFFER, 2, all + 1);
    }
}

void PresentSurfaceGLES(VexalDisplaySurfaceGLES* s)
{
    if (s->context == nullptr || s->systemColorRB == 0)
        return;
    ScopedContextGLES scope(*s);
    glBindRenderbuffer(GL_RENDERBUFFER, s->systemColorRB);
    s->context->PresentRenderbuffer(GL_RENDERBUFFER);
}

// ---- The device's hooks ----

bool ShellMainContextGLES::SetupMainContext(int32_t)
{
    if (GetMasterContextGLES() == nullptr)
        return false;
    InitMainDisplayRendering();
    host::gl::Context* context = GetMainDisplayContextGLES();
    SetCurrentContextGLES(context);
    return context != nullptr;
}

bool ShellMainContextGLES::MakeMainContextCurrent()
{
    host::gl::Context* context = GetMainDisplayContextGLES();
    return context != nullptr && host::gl::Context::SetCurrent(context);
}

host::gl::Context* ShellMainContextGLES::GetMainContext() { return GetMainDisplayContextGLES(); }

void ShellMainContextGLES::GetMainSurface(uint32_t& framebuffer, int32_t& width, int32_t& height)
{
    const VexalDisplaySurfaceGLES* surface = GetMainDisplaySurfaceGLES();
    framebuffer = surface != nullptr ? surface->systemFB : 0;
    width = surface != nullptr ? int32_t(surface->systemWidth) : 0;
    height = surface != nullptr ? int32_t(surface->systemHeight) : 0;
}

void ShellMainContextGLES::PresentMainDisplay(const GfxFrameStats& stats) { NotifyShellPresent(&stats); }

ShellMainContextGLES& GetShellMainContextGLES()
{
    static ShellMainContextGLES context;
    return context;
}
