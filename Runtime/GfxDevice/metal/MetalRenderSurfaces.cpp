#include "Runtime/GfxDevice/metal/MetalRenderSurfaces.h"
#include <algorithm>
#include <cmath>
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalPixelFormats.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/Texture/MipMaps.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

using namespace host::metal;

namespace
{
uint32_t SurfaceTextureType(uint32_t dimension)
{
    switch (dimension)
    {
        case 3: return kTextureType3D;
        case 4: return kTextureTypeCube;
        case 5: return kTextureType2DArray;
        default: return kTextureType2D;
    }
}

Ref<Texture> NewTexture(const TextureDescriptor& descriptor)
{
    Device* device = GetMetalDevice();
    return device != nullptr ? Ref<Texture>::Adopt(device->newTextureWithDescriptor(descriptor)) : Ref<Texture>();
}

Ref<TextureDescriptor> CopyDescriptor(const TextureDescriptor& d)
{
    Ref<TextureDescriptor> copy = Ref<TextureDescriptor>::Adopt(new TextureDescriptor());
    copy->textureType = d.textureType;
    copy->pixelFormat = d.pixelFormat;
    copy->width = d.width;
    copy->height = d.height;
    copy->depth = d.depth;
    copy->mipmapLevelCount = d.mipmapLevelCount;
    copy->sampleCount = d.sampleCount;
    copy->arrayLength = d.arrayLength;
    copy->storageMode = d.storageMode;
    copy->usage = d.usage;
    return copy;
}

bool MultisampledWithDepthResolve(const MetalRenderSurface& s)
{
    return s.samples > 1 && (s.flags & kMetalSurfaceNoResolveTarget) == 0 && GetGraphicsCaps().metal.hasDepthResolve;
}
} // namespace

int32_t DepthCodeForGraphicsFormat(int32_t graphicsFormat)
{
    if (graphicsFormat == kFormatNone)
        return 0;
    return IsStencilFormat(GraphicsFormat(graphicsFormat)) ? 2 : 1;
}

Ref<TextureDescriptor> NewSurfaceTextureDescriptor(GfxDeviceMetal& device, MetalRenderSurface& surface, uint32_t pixelFormat, uint32_t width,
                                                   uint32_t height)
{
    if (surface.isColor == 0 && surface.dimension == 3)
        surface.dimension = 2;
    Ref<TextureDescriptor> d = Ref<TextureDescriptor>::Adopt(new TextureDescriptor());
    d->depth = 1;
    d->arrayLength = 1;
    d->textureType = SurfaceTextureType(surface.dimension);
    const uint32_t samples = (surface.usageFlags & kMetalUsageKeepMultisampled) != 0 ? 1u : surface.samples;
    if (samples > 1 && surface.dimension == 2)
        d->textureType = kTextureType2DMultisample;
    if (surface.dimension == 3)
        d->depth = std::max<uint32_t>(surface.depth, 1);
    if (surface.dimension == 5 || surface.dimension == 6)
        d->arrayLength = std::max<uint32_t>(surface.depth, 1);
    d->width = width != 0 && height != 0 ? width : surface.width;
    d->height = width != 0 && height != 0 ? height : surface.height;
    d->pixelFormat = pixelFormat;
    d->mipmapLevelCount = (surface.flags & kMetalSurfaceMipmapped) != 0
                              ? uint32_t(CalculateMipMapCount3D(int(d->width), int(d->height), surface.dimension == 3 ? int(d->depth) : 1))
                              : 1u;
    const uint32_t wanted = samples == 0 ? 1u : std::min(samples, 4u);
    Device* gpu = GetMetalDevice();
    d->sampleCount = gpu != nullptr && gpu->supportsTextureSampleCount(int32_t(wanted)) ? wanted : 4u;
    d->usage = 5 | ((surface.flags & kMetalSurfaceRandomWrite) != 0 ? 2u : 0u);
    const GraphicsCaps& caps = GetGraphicsCaps();
    d->storageMode = caps.hasMemorylessRenderTextures && (surface.flags & kMetalSurfaceMemoryless) != 0 ? kStorageModeMemoryless : kStorageModePrivate;
    if (!surface.texture || (surface.flags & kMetalSurfaceDynamicScale) != 0)
    {
        if (caps.supportsDynamicResolution && (surface.flags & kMetalSurfaceDynamicScale) != 0)
            surface.pixelFormat = pixelFormat;
        surface.texture = NewTexture(*d);
        if (surface.texture && surface.textureID.m_ID != 0)
            device.SetTextureForId(surface.textureID, surface.texture.Get());
    }
    return d;
}

namespace
{
Ref<Texture> NewSingleSampleTexture(const TextureDescriptor& descriptor)
{
    Ref<TextureDescriptor> single = CopyDescriptor(descriptor);
    single->sampleCount = 1;
    single->textureType = kTextureType2D;
    if (GetGraphicsCaps().hasMemorylessRenderTextures && single->storageMode == kStorageModeMemoryless)
        single->storageMode = kStorageModePrivate;
    return NewTexture(*single);
}
} // namespace

Ref<Texture> NewResolveTexture(GfxDeviceMetal& device, MetalRenderSurface& surface, const TextureDescriptor& descriptor)
{
    Ref<Texture> texture = NewSingleSampleTexture(descriptor);
    if (!texture)
        return texture;
    if (surface.texture && !surface.texture->label().empty())
        texture->setLabel(surface.texture->label() + " resolved");
    if (surface.textureID.m_ID != 0)
        device.SetResolvedTextureForId(surface.textureID, texture.Get());
    return texture;
}

void CreateColorSurfaceTextures(GfxDeviceMetal& device, MetalRenderSurface& surface, int32_t renderTextureFormat, uint32_t width, uint32_t height)
{
    const uint32_t pixelFormat = RenderTextureFormatToMetal(renderTextureFormat, (surface.flags & kMetalSurfaceSRGB) != 0);
    if ((surface.flags & kMetalSurfaceNoTexture) != 0)
        return;
    Ref<TextureDescriptor> d = NewSurfaceTextureDescriptor(device, surface, pixelFormat, width, height);
    surface.resolveTexture.Reset();
    if (d->sampleCount > 1)
        surface.resolveTexture = NewResolveTexture(device, surface, *d);
}

void CreateDepthSurfaceTextures(GfxDeviceMetal& device, MetalDepthSurface& surface, int32_t depthCode, uint32_t width, uint32_t height)
{
    const uint32_t depthFormat = DepthCodeToMetal(depthCode);
    Ref<TextureDescriptor> d;
    if ((surface.flags & kMetalSurfaceNoTexture) == 0)
    {
        d = NewSurfaceTextureDescriptor(device, surface, depthFormat, width, height);
        surface.stencilTexture.Reset();
        surface.secondaryDepth.Reset();
        surface.secondaryStencil.Reset();
    }
    if (!d || depthFormat == 0)
    {
        // Code 0: no depth texture at all.
        if (depthFormat == 0)
            surface.texture.Reset();
        return;
    }
    const bool resolvable = MultisampledWithDepthResolve(surface);
    if (resolvable)
        surface.secondaryDepth = NewResolveTexture(device, surface, *d);
    if (const uint32_t stencilFormat = StencilCodeToMetal(depthCode); stencilFormat != 0)
    {
        Ref<TextureDescriptor> stencil = CopyDescriptor(*d);
        stencil->pixelFormat = stencilFormat;
        surface.stencilTexture = NewTexture(*stencil);
        // The id's resolved texture stays the depth one: copies read depth, not stencil.
        if (resolvable)
            surface.secondaryStencil = NewSingleSampleTexture(*stencil);
    }
    if ((surface.flags & kMetalSurfaceNoResolveTarget) == 0 && !GetGraphicsCaps().metal.hasDepthResolve)
        CreateSecondaryDepthTextures(device, surface, depthCode);
}

void CreateSecondaryDepthTextures(GfxDeviceMetal& device, MetalDepthSurface& surface, int32_t depthCode)
{
    surface.depthParameter = depthCode;
    if (!surface.texture || (surface.usageFlags & kMetalUsageKeepMultisampled) == 0)
        return;
    // Only the descriptor is wanted: a dynamically scaled surface would get a new main texture.
    const uint32_t flags = surface.flags;
    surface.flags &= ~uint32_t(kMetalSurfaceDynamicScale);
    Ref<TextureDescriptor> d = NewSurfaceTextureDescriptor(device, surface, DepthCodeToMetal(depthCode), surface.width, surface.height);
    surface.flags = flags;
    surface.secondaryDepth = NewTexture(*d);
    if (surface.secondaryDepth && !surface.texture->label().empty())
        surface.secondaryDepth->setLabel(surface.texture->label());
    if (const uint32_t stencilFormat = StencilCodeToMetal(depthCode); stencilFormat != 0)
    {
        Ref<TextureDescriptor> stencil = CopyDescriptor(*d);
        stencil->pixelFormat = stencilFormat;
        surface.secondaryStencil = NewTexture(*stencil);
        if (surface.secondaryStencil && surface.stencilTexture && !surface.stencilTexture->label().empty())
            surface.secondaryStencil->setLabel(surface.stencilTexture->label());
    }
}

void ReleaseSurfaceTextures(MetalRenderSurface& surface)
{
    surface.texture.Reset();
    surface.resolveTexture.Reset();
    if (MetalDepthSurface* depth = AsMetalDepth(&surface))
    {
        depth->stencilTexture.Reset();
        depth->secondaryDepth.Reset();
        depth->secondaryStencil.Reset();
    }
}

void DestroySurfaceTextures(GfxDeviceMetal& device, MetalRenderSurface& surface)
{
    if (surface.textureID.m_ID != 0)
        device.DeleteTextureId(surface.textureID);
    ReleaseSurfaceTextures(surface);
}

void RescaleSurfaceTextures(GfxDeviceMetal& device, MetalRenderSurface& surface, float widthScale, float heightScale)
{
    const uint16_t width = uint16_t(std::ceil(float(surface.width) * widthScale));
    const uint16_t height = uint16_t(std::ceil(float(surface.height) * heightScale));
    if (width == surface.scaledWidth && height == surface.scaledHeight)
        return;
    surface.scaledWidth = width;
    surface.scaledHeight = height;
    const uint32_t recorded = surface.pixelFormat != 0 ? surface.pixelFormat : surface.texture ? surface.texture->pixelFormat()
                                                                                               : 0u;
    if (surface.isColor != 0)
    {
        DestroySurfaceTextures(device, surface);
        CreateColorSurfaceTextures(device, surface, MetalToRenderTextureFormat(recorded), width, height);
        return;
    }
    // The depth format is always 252, which alone would lose the stencil: the textures tell.
    MetalDepthSurface& depth = static_cast<MetalDepthSurface&>(surface);
    const int32_t code = depth.stencilTexture ? 2 : depth.texture ? 1
                                                                  : MetalToDepthCode(recorded);
    DestroySurfaceTextures(device, surface);
    CreateDepthSurfaceTextures(device, depth, code, width, height);
}

uint32_t GetSurfacePixelFormat(const RenderSurfaceBase* surface)
{
    const auto* s = static_cast<const MetalRenderSurface*>(ResolveSurfaceAlias(const_cast<RenderSurfaceBase*>(surface)));
    if (s == nullptr || (s->flags & kMetalSurfaceNoTexture) != 0 || !s->texture)
        return 0;
    return s->texture->pixelFormat();
}

uint32_t GetSurfaceStencilPixelFormat(const RenderSurfaceBase* surface)
{
    const MetalDepthSurface* s = AsMetalDepth(const_cast<RenderSurfaceBase*>(surface));
    if (s == nullptr || !s->texture || !s->stencilTexture)
        return 0;
    return s->stencilTexture->pixelFormat();
}

Texture* GetSurfaceTexture(GfxDeviceMetal& device, RenderSurfaceBase* surface)
{
    MetalRenderSurface* s = AsMetal(surface);
    if (s == nullptr || (s->flags & kMetalSurfaceNoTexture) != 0)
        return nullptr;
    if (s->texture)
        return s->texture.Get();
    return s->textureID.m_ID != 0 ? device.GetTextureForId(s->textureID) : nullptr;
}

void ResetOutgoingSurfaceUsage(RenderSurfaceBase* const* currentColors, int32_t currentCount, RenderSurfaceBase* currentDepth,
                               RenderSurfaceBase* const* newColors, int32_t newCount, RenderSurfaceBase* newDepth, bool force)
{
    for (int32_t i = 0; i < currentCount && i < 8; ++i)
    {
        MetalRenderSurface* s = AsMetal(currentColors[i]);
        if (s == nullptr || s->samples < 2)
            continue;
        if (force || i >= newCount || AsMetal(newColors[i]) != s)
            s->usageFlags = 0;
    }
    MetalRenderSurface* depth = AsMetal(currentDepth);
    if (depth != nullptr && depth->samples >= 2 && (force || AsMetal(newDepth) != depth))
        depth->usageFlags = 0;
}

void SetRenderSurfaceLabels(MetalRenderSurface& surface, const char* name)
{
    if ((surface.flags & kMetalSurfaceNoTexture) != 0 || !surface.texture || name == nullptr)
        return;
    const auto labelOf = [name](const Texture& t) { return std::string(name) + (t.sampleCount() > 1 ? " MSAA" : ""); };
    surface.texture->setLabel(labelOf(*surface.texture));
    if (MetalDepthSurface* depth = AsMetalDepth(&surface))
    {
        if (depth->stencilTexture)
            depth->stencilTexture->setLabel(labelOf(*depth->stencilTexture));
        if (depth->secondaryDepth)
            depth->secondaryDepth->setLabel(surface.texture->label() + " resolved");
        if (depth->secondaryStencil && depth->stencilTexture)
            depth->secondaryStencil->setLabel(depth->stencilTexture->label() + " resolved");
    }
    else if (surface.resolveTexture)
        surface.resolveTexture->setLabel(surface.texture->label() + " resolved");
}
