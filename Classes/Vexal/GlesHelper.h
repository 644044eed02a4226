#pragma once
// The OpenGL ES side of a display surface: the shell's contexts, the four (re)creation steps
// with their inverses, the hand-over of the buffers to the engine, and the per-frame resolve,
// blit, discard and present. Every GL call runs on the surface's own context.
#include <cstdint>
#include "Classes/Vexal/DisplaySurface.h"
#include "Runtime/GfxDevice/MainContextGLES.h"

// The master context every display's context shares its objects with; made once the API is chosen.
bool TryCreateMasterContextGLES(int api);
host::gl::Context* GetMasterContextGLES();
void DestroyMasterContextGLES();
// A new context of the same API version in `context`'s sharegroup; null when EGL refuses.
host::gl::Context* CreateContextLike(host::gl::Context* context);
void SetCurrentContextGLES(host::gl::Context* context);
host::gl::Context* CurrentContextGLES();

// Makes a context current for a scope (telling the device's GL state cache), and puts the
// previous one back afterwards.
class ScopedContextGLES
{
public:
    explicit ScopedContextGLES(host::gl::Context* context);
    explicit ScopedContextGLES(const VexalDisplaySurfaceGLES& surface);
    ~ScopedContextGLES();
    ScopedContextGLES(const ScopedContextGLES&) = delete;
    ScopedContextGLES& operator=(const ScopedContextGLES&) = delete;

private:
    host::gl::Context* m_Previous;
    bool m_Switched;
};

struct CapabilitiesGLES
{
    bool discard = false;
    bool multisample = false;
    bool packedDepthStencil = false;
};
// Set by InitRenderingGLES once the device exists.
const CapabilitiesGLES& GetCapabilitiesGLES();
void InitRenderingGLES();
void SetCapabilitiesGLES(const CapabilitiesGLES& caps); // tests

void CreateSystemFramebufferGLES(VexalDisplaySurfaceGLES* surface);
void DestroySystemFramebufferGLES(VexalDisplaySurfaceGLES* surface);
void CreateTargetFramebufferGLES(VexalDisplaySurfaceGLES* surface);
void DestroyTargetFramebufferGLES(VexalDisplaySurfaceGLES* surface);
void CreateDepthBufferGLES(VexalDisplaySurfaceGLES* surface);
void DestroyDepthBufferGLES(VexalDisplaySurfaceGLES* surface);
void BindEngineSurfacesGLES(VexalDisplaySurfaceGLES* surface);
void ReleaseEngineSurfacesGLES(VexalDisplaySurfaceGLES* surface);

// Presenting one display's frame: resolve, blit onto the screen's buffers and discard, then show.
void PreparePresentGLES(VexalDisplaySurfaceGLES* surface);
void PresentSurfaceGLES(VexalDisplaySurfaceGLES* surface);

// What the OpenGL ES device asks of the shell (installed into gMainContextGLES): the main
// display's context and surface, presenting, and context validity.
class ShellMainContextGLES : public IMainContextGLES
{
public:
    // CreateMasterGraphicsContext: the main display's rendering on the master's sharegroup.
    bool SetupMainContext(int32_t api) override;
    bool MakeMainContextCurrent() override;
    void ClearCurrentContext() override { SetCurrentContextGLES(nullptr); }
    void GetMainSurface(uint32_t& framebuffer, int32_t& width, int32_t& height) override;
    // PresentFrameGLES: the shell's present callback presents every display.
    void PresentMainDisplay(const GfxFrameStats& stats) override;
    // The display connections own their surfaces and release them themselves.
    void ReleaseMainSurface() override {}
    bool IsContextValid() override { return true; }
    bool CheckContextLost(bool& lost) override
    {
        lost = false;
        return true;
    }
    host::gl::Context* GetMainContext() override;
};
ShellMainContextGLES& GetShellMainContextGLES();
