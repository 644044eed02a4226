#pragma once
// The OpenGL ES device's render surface: the shared description followed by the GL objects
// behind it. Colour and depth surfaces use the same record.
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"

enum RenderSurfaceFlagsGLES : uint32_t
{
    kSurfaceGLESPlaceholder = 0x40, // no storage of its own, attached nowhere
    kSurfaceGLESMultiview = 0x200,
    kSurfaceGLESVREyeTexture = 0x400, // its storage may come from the XR device
    kSurfaceGLESResolvesByRenderToTexture = 0x2000,
    kSurfaceGLESMultisampleTexture = 0x4000,
    kSurfaceGLESAutoMipmaps = 0x2 | 0x80, // mipmapped with automatic mip generation
};

struct RenderSurfaceGLES : RenderSurfaceBase
{
    int32_t* sharedReferences = nullptr; // owned by all aliases of the surface
    uint32_t renderbuffer = 0;
    GraphicsFormat format = GraphicsFormat(0);
    uint32_t stencilRenderbuffer = 0;

    bool IsPlaceholder() const { return (flags & kSurfaceGLESPlaceholder) != 0; }
};
