#pragma once
// The Metal device's render surfaces: the record behind each colour or depth surface with the
// textures it owns (main, resolve, a separate stencil, the single-sample depth pair a
// multisampled depth surface needs to survive a resolve), how they are made, named, remade at
// a new dynamic-resolution size and released.
#include <cstdint>
#include "Host/Metal/MetalDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDeviceMetal;

// The low byte of the surface flags (texture flags) and the next one (memory flags).
enum MetalSurfaceFlags : uint32_t
{
    kMetalSurfaceMipmapped = 0x02,
    kMetalSurfaceSRGB = 0x04,
    kMetalSurfaceRandomWrite = 0x10,
    kMetalSurfaceNoTexture = 0x40,
    kMetalSurfaceAutoMips = 0x80,
    kMetalSurfaceDynamicScale = 0x100,
    kMetalSurfaceMemoryless = 0x2000,
    kMetalSurfaceNoResolveTarget = 0x4000,
};
// Usage flag: the multisampled contents stay available after a resolve.
constexpr uint32_t kMetalUsageKeepMultisampled = 0x04;

struct MetalRenderSurface : RenderSurfaceBase
{
    uint32_t usageFlags = 0;
    // Recorded for dynamically scaled surfaces, which are remade from it.
    uint32_t pixelFormat = 0;
    host::metal::Ref<host::metal::Texture> texture;
    // Colour: the single-sample texture a multisampled surface resolves into.
    host::metal::Ref<host::metal::Texture> resolveTexture;
    // Back buffer still wrapping a stand-in: the shell's display surface, asked for the
    // drawable's texture when a pass first renders into it.
    void* pendingDrawable = nullptr;
};

struct MetalDepthSurface : MetalRenderSurface
{
    host::metal::Ref<host::metal::Texture> stencilTexture;
    int32_t depthParameter = 0;
    host::metal::Ref<host::metal::Texture> secondaryDepth, secondaryStencil;
};

inline MetalRenderSurface* AsMetal(RenderSurfaceBase* surface) { return static_cast<MetalRenderSurface*>(ResolveSurfaceAlias(surface)); }
inline MetalDepthSurface* AsMetalDepth(RenderSurfaceBase* surface)
{
    RenderSurfaceBase* s = ResolveSurfaceAlias(surface);
    return s != nullptr && s->isColor == 0 ? static_cast<MetalDepthSurface*>(s) : nullptr;
}

// The depth code (0 none, 1 depth, 2 depth and stencil) of a depth surface's graphics format.
int32_t DepthCodeForGraphicsFormat(int32_t graphicsFormat);

// Makes the descriptor for the surface's textures, and the main texture when it has none yet
// or is dynamically scaled; width or height 0 takes the surface's own.
host::metal::Ref<host::metal::TextureDescriptor> NewSurfaceTextureDescriptor(GfxDeviceMetal& device, MetalRenderSurface& surface, uint32_t pixelFormat,
                                                                             uint32_t width, uint32_t height);
host::metal::Ref<host::metal::Texture> NewResolveTexture(GfxDeviceMetal& device, MetalRenderSurface& surface, const host::metal::TextureDescriptor& descriptor);
void CreateColorSurfaceTextures(GfxDeviceMetal& device, MetalRenderSurface& surface, int32_t renderTextureFormat, uint32_t width, uint32_t height);
void CreateDepthSurfaceTextures(GfxDeviceMetal& device, MetalDepthSurface& surface, int32_t depthCode, uint32_t width, uint32_t height);
void CreateSecondaryDepthTextures(GfxDeviceMetal& device, MetalDepthSurface& surface, int32_t depthCode);
void ReleaseSurfaceTextures(MetalRenderSurface& surface);
void DestroySurfaceTextures(GfxDeviceMetal& device, MetalRenderSurface& surface);
void RescaleSurfaceTextures(GfxDeviceMetal& device, MetalRenderSurface& surface, float widthScale, float heightScale);
uint32_t GetSurfacePixelFormat(const RenderSurfaceBase* surface);
uint32_t GetSurfaceStencilPixelFormat(const RenderSurfaceBase* surface);
// The texture a pass renders into: the surface's own, else what its id stands for (the shell's).
host::metal::Texture* GetSurfaceTexture(GfxDeviceMetal& device, RenderSurfaceBase* surface);
// Multisampled targets the switch leaves lose their keep-multisampled usage.
void ResetOutgoingSurfaceUsage(RenderSurfaceBase* const* currentColors, int32_t currentCount, RenderSurfaceBase* currentDepth,
                               RenderSurfaceBase* const* newColors, int32_t newCount, RenderSurfaceBase* newDepth, bool force);
void SetRenderSurfaceLabels(MetalRenderSurface& surface, const char* name);
