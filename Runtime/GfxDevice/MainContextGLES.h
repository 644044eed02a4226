#pragma once
// What the OpenGL ES device asks of the shell's main display: its GL context, the framebuffer
// that stands for the screen, and presenting it. The shell installs one table; the device makes
// no context of its own.
#include <cstdint>
#include "Runtime/Utilities/Slot.h"

struct GfxFrameStats;
class GfxDevice;
namespace host::gl
{
class Context;
}

class IMainContextGLES
{
public:
    virtual ~IMainContextGLES() = default;
    // API 2 (OpenGL ES 2) or 3 (OpenGL ES 3): sets up rendering on the main display and makes its
    // context current; whether a context existed already.
    virtual bool SetupMainContext(int32_t api) = 0;
    virtual bool MakeMainContextCurrent() = 0;
    virtual void ClearCurrentContext() = 0;
    // The framebuffer object that is the main display's surface, with its size in pixels.
    virtual void GetMainSurface(uint32_t& framebuffer, int32_t& width, int32_t& height) = 0;
    // Shows the surface and hands the frame's statistics on to the shell's present.
    virtual void PresentMainDisplay(const GfxFrameStats& stats) = 0;
    // Deletes the main surface's GL objects (the device is going away).
    virtual void ReleaseMainSurface() = 0;
    virtual bool IsContextValid() = 0;
    // False when the question cannot be answered; `lost` tells whether the context was lost.
    virtual bool CheckContextLost(bool& lost) = 0;
    // The main display's context itself (what the platform texture caches make textures in).
    virtual host::gl::Context* GetMainContext() { return nullptr; }
};

extern Slot<IMainContextGLES> gMainContextGLES;
// The rendering API the shell chose (2 OpenGL ES 2, 3 OpenGL ES 3, 4 Metal, 0 none).
extern Slot<int32_t()> gSelectedRenderingAPI;
