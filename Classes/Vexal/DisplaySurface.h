#pragma once
// A display's rendering surface: the part both rendering back ends share, the OpenGL ES tail,
// and the request that (re)builds one.
#include <cstdint>
#include "Host/GL/GLContext.h"

struct RenderSurfaceBase;

// The process's rendering API (0 none chosen).
enum RenderingAPI : int32_t
{
    apiOpenGLES2 = 2,
    apiOpenGLES3 = 3,
    apiMetal = 4,
};
int VexalSelectedRenderingAPI();

struct VexalDisplaySurfaceBase
{
    RenderSurfaceBase* engineColorBuffer; // what the engine renders the frame into
    RenderSurfaceBase* engineDepthBuffer;
    RenderSurfaceBase* systemColorBuffer; // the screen's buffer, only behind an intermediate target
    RenderSurfaceBase* systemDepthBuffer; // placeholder paired with it
    void* textureCache;
    void* textureCacheTexture;
    void* pixelBuffer;
    uint32_t targetWidth, targetHeight; // rendering resolution
    uint32_t systemWidth, systemHeight; // the layer in pixels
    int32_t msaaSamples;
    int32_t useTextureCache;
    int32_t srgb;
    int32_t wideColor;
    int32_t disableDepthAndStencil;
    int32_t graphicsReady;
    int32_t memorylessDepth;
    int32_t api;
};

struct VexalDisplaySurfaceGLES : VexalDisplaySurfaceBase
{
    host::gl::Layer layer;
    host::gl::Context* context;       // owned
    uint32_t systemFB, systemColorRB; // colour storage from the layer
    uint32_t targetFB, targetColorRT; // intermediate target at rendering resolution
    uint32_t msaaFB, msaaColorRB;
    RenderSurfaceBase* resolvedColorBuffer; // the engine's view of targetColorRT behind MSAA
    uint32_t depthRB;                       // on the innermost framebuffer
    uint32_t colorFormat, depthFormat;
};

// The request passed to surface (re)creation; sizes of 0 or less take the layer's.
struct RenderingSurfaceParams
{
    int32_t msaaSampleCount;
    int32_t renderWidth;
    int32_t renderHeight;
    int32_t srgb;
    int32_t wideColor;
    int32_t metalFramebufferOnly;
    int32_t metalMemorylessDepth;
    int32_t disableDepthAndStencil;
    int32_t useTextureCache;
};
