#include "PlatformDependent/iPhonePlayer/RenderSurfaceBridges.h"
#include <GLES3/gl3.h>
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/GfxDevice/GfxDeviceIds.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GLErrorsGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/GfxDevice/opengles/TranslationTablesGLES.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalCommandContext.h"
#include "Runtime/GfxDevice/metal/MetalMainDisplay.h"
#include "Runtime/GfxDevice/metal/MetalRenderSurfaces.h"
#include "Runtime/Graphics/TextureClasses/LowerResBlitTexture.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
// The real device when it is the OpenGL ES one.
GfxDeviceGLES* DeviceGLES()
{
    GfxDevice* device = GetUncheckedRealGfxDevice();
    if (device == nullptr)
        return nullptr;
    const int32_t renderer = device->GetRenderer();
    const bool gles = renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
    return gles ? static_cast<GfxDeviceGLES*>(device) : nullptr;
}

RenderSurfaceGLES* AsGLES(RenderSurfaceBase* surface) { return static_cast<RenderSurfaceGLES*>(surface); }

GraphicsFormat FormatForGL(uint32_t glFormat)
{
    switch (glFormat)
    {
        case GL_DEPTH24_STENCIL8: return GraphicsFormat(92);
        case GL_DEPTH_COMPONENT24: return GraphicsFormat(91);
        default: return kFormatR8G8B8A8_UNorm;
    }
}

void Describe(RenderSurfaceBase& surface, const DisplaySurfaceDesc& desc)
{
    surface.width = surface.scaledWidth = uint16_t(desc.width);
    surface.height = surface.scaledHeight = uint16_t(desc.height);
    surface.depth = uint16_t(desc.depth);
    surface.samples = uint8_t(desc.samples > 1 ? desc.samples : 1);
    surface.mipCount = 1;
    surface.dimension = kTexDim2D;
    surface.isBackBuffer = desc.backBuffer ? 1 : 0;
}

// The shell owns the GL objects behind its surfaces: the device forgets a wrapped texture
// without deleting it.
void ForgetWrappedTexture(GfxDeviceGLES& device, RenderSurfaceBase& surface)
{
    if (surface.textureID.m_ID != 0)
        device.UnregisterNativeTexture(surface.textureID);
    surface.textureID = TextureID{};
}
} // namespace

bool HasGLExtension(const char* name)
{
    GfxDeviceGLES* device = DeviceGLES();
    if (device == nullptr || name == nullptr || IsCommandLineFlagSet("no-extensions"))
        return false;
    return device->GetGL().HasExtension(name);
}

void BindFramebufferGLES(int which, uint32_t name)
{
    if (GfxDeviceGLES* device = DeviceGLES())
        device->GetGL().BindFramebuffer(which, ContextBoundName{name, GetCurrentPlatformContext()});
    else
        glBindFramebuffer(which == 1 ? GL_READ_FRAMEBUFFER : GL_DRAW_FRAMEBUFFER, name);
}

void SetCurrentContextForGLState(void* context)
{
    if (GfxDeviceGLES* device = DeviceGLES())
        device->GetGL().SetCurrentContext(context != nullptr ? reinterpret_cast<PlatformContextGLES>(context) : kNoContext);
}

void ForgetTextureGLES(uint32_t name)
{
    if (GfxDeviceGLES* device = DeviceGLES())
        device->GetDeviceState().ForgetTexture(name);
}

RenderSurfaceBase* WrapNativeBufferGLES(RenderSurfaceBase* record, bool isColor, uint32_t textureName, uint32_t renderbufferName, uint32_t glFormat,
                                        const DisplaySurfaceDesc& desc)
{
    GfxDeviceGLES* device = DeviceGLES();
    if (device == nullptr)
        return record;
    if (record == nullptr)
        record = device->AllocRenderSurface(isColor);
    RenderSurfaceGLES& surface = *AsGLES(record);
    Describe(surface, desc);
    surface.isColor = isColor ? 1 : 0;
    surface.flags &= ~kSurfaceGLESPlaceholder;
    surface.format = FormatForGL(glFormat);
    surface.renderbuffer = renderbufferName;
    surface.stencilRenderbuffer = 0;
    if (textureName != 0)
        surface.textureID = device->RegisterExternalTexture(&surface, textureName);
    else
        ForgetWrappedTexture(*device, surface);
    return record;
}

RenderSurfaceBase* UpdatePlaceholderDepth(RenderSurfaceBase* record, bool isColor, const DisplaySurfaceDesc& desc)
{
    GfxDeviceGLES* device = DeviceGLES();
    if (device == nullptr)
        return record;
    if (record == nullptr)
        record = device->AllocRenderSurface(isColor);
    else if (record->textureID.m_ID != 0)
    {
        device->DeleteTexture(record->textureID);
        record->textureID = TextureID{};
    }
    RenderSurfaceGLES& surface = *AsGLES(record);
    Describe(surface, desc);
    surface.renderbuffer = surface.stencilRenderbuffer = 0;
    surface.flags |= kSurfaceGLESPlaceholder;
    return record;
}

void ReleaseEngineSurface(RenderSurfaceBase* record)
{
    GfxDeviceGLES* device = DeviceGLES();
    if (record == nullptr || device == nullptr)
        return;
    ForgetWrappedTexture(*device, *record);
    device->DeallocRenderSurface(record);
}

void RegisterFramebufferGLES(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebufferName)
{
    GfxDeviceGLES* device = DeviceGLES();
    FramebufferManagerGLES* manager = device != nullptr ? device->GetFramebufferManager() : nullptr;
    if (manager == nullptr || color == nullptr)
        return;
    manager->RegisterFramebuffer(MakeRenderTargetSetup(color, depth), ContextBoundName{framebufferName, GetCurrentPlatformContext()});
}

void ActivateMainDisplayBuffers(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (GfxDeviceGLES* device = DeviceGLES(); device != nullptr && color != nullptr)
        device->SetRenderTargets(MakeRenderTargetSetup(color, depth));
}

Slot<void()> gMainDisplayBackBufferProbe("MainDisplayBackBufferProbe", SlotUse::kOptional);

void SetMainDisplayBackBuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    const RealGfxDeviceHold hold;
    if (auto probe = gMainDisplayBackBufferProbe.Get())
        probe();
    GfxDeviceGLES* device = DeviceGLES();
    FramebufferManagerGLES* manager = device != nullptr ? device->GetFramebufferManager() : nullptr;
    if (manager == nullptr || color == nullptr || depth == nullptr)
        return;
    // The pair's framebuffer is the shell's, registered when the surfaces were bound.
    const ContextBoundName framebuffer = manager->GetFramebuffer(MakeRenderTargetSetup(color, depth));
    manager->SetBackBufferFromDisplay(*AsGLES(color), *AsGLES(depth), framebuffer);
    device->SetBackBufferColorDepthSurface(device->GetBackBufferColorSurface(), device->GetBackBufferDepthSurface());
    SetCurrentScreenSize(color->width, color->height);
    ActivateMainDisplayBuffers(color, depth);
}

void BlitToSystemBuffers(RenderSurfaceBase* source, RenderSurfaceBase* systemColor, RenderSurfaceBase* systemDepth)
{
    GfxDeviceGLES* device = DeviceGLES();
    LowerResBlitTexture* blit = GetLowerResBlitTexture();
    if (device == nullptr || blit == nullptr || source == nullptr || systemColor == nullptr)
        return;
    // An id the resource table cannot hold names no texture: report it and draw nothing.
    if (!IsTextureIdInRangeGLES(source->textureID))
        return;
    const auto* from = static_cast<const TextureRecordGLES*>(LookupTextureResourceGLES(source->textureID));
    TextureRecordGLES* record = device->GetOrCreateTextureRecord(blit->GetTextureID());
    if (record == nullptr)
        return;
    record->name = from != nullptr ? from->name : 0;
    record->target = GL_TEXTURE_2D;
    record->width = source->width, record->height = source->height;
    blit->SetSize(source->width, source->height);

    RenderTargetSetup setup = MakeRenderTargetSetup(systemColor, systemDepth);
    setup.flags |= 0x10; // bind now: the blit draws straight away
    device->SetRenderTargets(setup);
    device->InvalidateState();
    FramebufferManagerGLES* manager = device->GetFramebufferManager();
    if (manager == nullptr)
        return;
    manager->ApplyTargets();
    device->SetViewport(RectInt{0, 0, systemColor->width, systemColor->height});
    BlitProgram& program = manager->GetBlitProgram();
    if (program.Create(*device, device->GetGL(), false, false))
        program.DrawFullTexture(*device, device->GetGL(), device->GetDeviceState(), blit->GetTextureID());
}

// ---- Metal ----

RenderSurfaceBase* WrapNativeTextureMTL(RenderSurfaceBase* record, bool isColor, host::metal::Texture* texture, host::metal::Texture* second, void* pending,
                                        const DisplaySurfaceDesc& desc)
{
    GfxDeviceMetal* device = GetMetalGfxDevice();
    if (device == nullptr)
        return record;
    if (record == nullptr)
        record = device->AllocRenderSurface(isColor);
    auto& surface = *static_cast<MetalRenderSurface*>(record);
    Describe(surface, desc);
    surface.isColor = isColor ? 1 : 0;
    surface.flags = texture != nullptr ? 0u : uint32_t(kSurfaceCreateNeverUsed);
    // The device decides loads, stores and grabs from this mark, not from the texture.
    if (texture != nullptr && GetGraphicsCaps().hasMemorylessRenderTextures && texture->storageMode() == host::metal::kStorageModeMemoryless)
        surface.flags |= kMetalSurfaceMemoryless;
    surface.texture = host::metal::Ref<host::metal::Texture>(texture);
    surface.samples = uint8_t(texture != nullptr ? texture->sampleCount() : 1);
    surface.pendingDrawable = pending;
    if (isColor)
        surface.resolveTexture = host::metal::Ref<host::metal::Texture>(second);
    else
        static_cast<MetalDepthSurface&>(surface).stencilTexture = host::metal::Ref<host::metal::Texture>(second);
    return record;
}

void ReleaseEngineSurfaceMTL(RenderSurfaceBase* record)
{
    if (GfxDeviceMetal* device = GetMetalGfxDevice(); device != nullptr && record != nullptr)
        device->DeallocRenderSurface(record);
}

void SetMainDisplayBackBufferMTL(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    const RealGfxDeviceHold hold;
    GfxDeviceMetal* device = GetMetalGfxDevice();
    if (device == nullptr || color == nullptr || depth == nullptr)
        return;
    device->SetBackBufferColorDepthSurface(color, depth);
    SetCurrentScreenSize(color->width, color->height);
    device->SetRenderTargets(MakeRenderTargetSetup(device->GetBackBufferColorSurface(), device->GetBackBufferDepthSurface()));
}

void BlitToSystemBuffersMTL(RenderSurfaceBase* source, RenderSurfaceBase* systemColor)
{
    GfxDeviceMetal* device = GetMetalGfxDevice();
    if (device == nullptr || source == nullptr || systemColor == nullptr)
        return;
    auto& from = *static_cast<MetalRenderSurface*>(source);
    auto& to = *static_cast<MetalRenderSurface*>(systemColor);
    host::metal::Texture* texture = from.resolveTexture ? from.resolveTexture.Get() : from.texture.Get();
    // The system buffer still wraps a stand-in: the drawable is taken now.
    if (to.pendingDrawable != nullptr)
        if (IMetalMainDisplay* display = gMetalMainDisplay.Get())
            if (host::metal::Texture* drawable = display->AcquireDrawableTexture(to.pendingDrawable))
            {
                to.texture = host::metal::Ref<host::metal::Texture>(drawable);
                to.pendingDrawable = nullptr;
            }
    host::metal::Texture* target = to.texture.Get();
    if (texture == nullptr || target == nullptr)
        return;
    // The same size and format need no stretch: a copy does it without a draw.
    if (texture->width() == target->width() && texture->height() == target->height() && texture->pixelFormat() == target->pixelFormat() &&
        texture->sampleCount() == target->sampleCount())
    {
        device->FinishPendingRenderTargetWork(false);
        host::metal::Ref<host::metal::BlitCommandEncoder> copy = host::metal::Ref<host::metal::BlitCommandEncoder>::Adopt(NewBlitEncoder(device->GetContext()));
        if (copy)
        {
            copy->copyFromTexture(texture, 0, 0, 0, 0, texture->width(), texture->height(), target, 0, 0, 0, 0);
            copy->endEncoding();
        }
        return;
    }
    static MetalFinalBlit blit;
    device->BlitTextureToTarget(blit, texture, 0, 0, target, 0, 0, false);
}
