#pragma once
// How the shell's display surfaces become the engine's render surfaces, how the shell keeps
// the OpenGL ES device's cached GL state right around its own GL calls, and the blit that
// stretches a frame rendered at a lower resolution onto the screen-sized buffers. Without an
// OpenGL ES device the bridges do nothing (answer null / false).
#include <cstdint>
#include "Runtime/Utilities/Slot.h"

struct RenderSurfaceBase;
namespace host::metal
{
class Texture;
}

// What a wrapped surface is: always depth 1 and a back buffer here.
struct DisplaySurfaceDesc
{
    uint32_t width, height;
    int32_t depth;
    int32_t samples;
    bool backBuffer;
};

bool HasGLExtension(const char* name);
// `which` 0 draw, 1 read.
void BindFramebufferGLES(int which, uint32_t name);
void SetCurrentContextForGLState(void* context);
void ForgetTextureGLES(uint32_t name);

// Creates (record null) or updates in place a 2D surface over the shell's GL texture or
// renderbuffer; the engine never deletes the shell's GL objects.
RenderSurfaceBase* WrapNativeBufferGLES(RenderSurfaceBase* record, bool isColor, uint32_t textureName, uint32_t renderbufferName, uint32_t glFormat,
                                        const DisplaySurfaceDesc& desc);
// A surface with no storage standing in for an absent depth buffer.
RenderSurfaceBase* UpdatePlaceholderDepth(RenderSurfaceBase* record, bool isColor, const DisplaySurfaceDesc& desc);
void ReleaseEngineSurface(RenderSurfaceBase* record);
// The device renders into `framebufferName` (of the current context) whenever this pair is the target.
void RegisterFramebufferGLES(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebufferName);
// After the main display's surface was rebuilt: the pair becomes the device's back buffer and
// the current target, and the screen takes its size. The calling thread holds the real device
// meanwhile (the Metal form's too).
void SetMainDisplayBackBuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth);
// Tests: called inside SetMainDisplayBackBuffer while the device is held.
extern Slot<void()> gMainDisplayBackBufferProbe;
void ActivateMainDisplayBuffers(RenderSurfaceBase* color, RenderSurfaceBase* depth);
// Draws `source` stretched over the system colour and depth buffers.
void BlitToSystemBuffers(RenderSurfaceBase* source, RenderSurfaceBase* systemColor, RenderSurfaceBase* systemDepth);

// Metal: creates (record null) or updates in place a surface over the shell's textures (the
// second is a colour surface's resolve texture or a depth surface's stencil); `pending` is the
// display surface that hands out the drawable when a pass first renders into a stand-in. No
// texture makes a placeholder. Without a Metal device these do nothing.
RenderSurfaceBase* WrapNativeTextureMTL(RenderSurfaceBase* record, bool isColor, host::metal::Texture* texture, host::metal::Texture* second, void* pending,
                                        const DisplaySurfaceDesc& desc);
void ReleaseEngineSurfaceMTL(RenderSurfaceBase* record);
void SetMainDisplayBackBufferMTL(RenderSurfaceBase* color, RenderSurfaceBase* depth);
// Draws `source` stretched over the system colour buffer with the final blit.
void BlitToSystemBuffersMTL(RenderSurfaceBase* source, RenderSurfaceBase* systemColor);
