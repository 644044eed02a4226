#include "Classes/Vexal/MetalHelper.h"
#include "Runtime/Graphics/TextureClasses/ColorGamut.h"
#include "Classes/ShellAssert.h"
#include "Classes/Vexal/DisplayManager.h"
#include "PlatformDependent/iPhonePlayer/DisplayList.h"
#include "PlatformDependent/iPhonePlayer/RenderSurfaceBridges.h"
#include "Classes/VexalAppController.h"
#include "Runtime/GfxDevice/metal/MetalCommandContext.h"

using namespace host::metal;

namespace
{
Ref<Device> s_Device;
bool s_DeviceTried = false;
bool s_MultisamplingSupported = false;

constexpr uint32_t kUsageShaderReadRenderTarget = 5;

Ref<Texture> NewTexture(Device& device, uint32_t type, uint32_t format, uint32_t width, uint32_t height, uint32_t samples, uint32_t storage)
{
    TextureDescriptor d;
    d.textureType = type;
    d.pixelFormat = format;
    d.width = width;
    d.height = height;
    d.sampleCount = samples;
    d.usage = kUsageShaderReadRenderTarget;
    d.storageMode = storage;
    return Ref<Texture>::Adopt(device.newTextureWithDescriptor(d));
}

uint32_t SupportedSamples(const Device& device, int32_t samples) { return device.supportsTextureSampleCount(samples) ? uint32_t(samples) : 4u; }

DisplaySurfaceDesc TargetDesc(const VexalDisplaySurfaceMTL& s)
{
    return DisplaySurfaceDesc{s.targetWidth, s.targetHeight, 1, s.msaaSamples > 1 ? s.msaaSamples : 1, true};
}
DisplaySurfaceDesc SystemDesc(const VexalDisplaySurfaceMTL& s) { return DisplaySurfaceDesc{s.systemWidth, s.systemHeight, 1, 1, true}; }

// The engine colour buffer: the MSAA texture resolving into the target (or the current proxy),
// else the target texture, else the proxy with the way back to the drawable.
void WrapEngineColor(VexalDisplaySurfaceMTL& s)
{
    Texture* resolve = s.targetColorTexture ? s.targetColorTexture.Get() : s.systemColorTexture.Get();
    if (s.targetAAColorTexture)
        s.engineColorBuffer = WrapNativeTextureMTL(s.engineColorBuffer, true, s.targetAAColorTexture.Get(), resolve, s.targetColorTexture ? nullptr : &s,
                                                   TargetDesc(s));
    else if (s.targetColorTexture)
        s.engineColorBuffer = WrapNativeTextureMTL(s.engineColorBuffer, true, s.targetColorTexture.Get(), nullptr, nullptr, TargetDesc(s));
    else
        s.engineColorBuffer = WrapNativeTextureMTL(s.engineColorBuffer, true, s.systemColorTexture.Get(), nullptr, &s, TargetDesc(s));
}
} // namespace

Device* GetShellMetalDevice()
{
    if (!s_DeviceTried)
    {
        s_DeviceTried = true;
        s_Device = Device::Create(DeviceProfile{});
    }
    return s_Device.Get();
}

void ReleaseShellMetalDevice()
{
    s_Device.Reset();
    s_DeviceTried = false;
}

VexalDisplaySurfaceMTL* NewDisplaySurfaceMTL(uint32_t layerWidth, uint32_t layerHeight)
{
    Device* device = GetShellMetalDevice();
    if (device == nullptr)
        return nullptr;
    auto* s = new VexalDisplaySurfaceMTL();
    static_cast<VexalDisplaySurfaceBase&>(*s) = VexalDisplaySurfaceBase{};
    s->api = apiMetal;
    s->device = Ref<Device>(device);
    s->layer = Ref<MetalLayer>::Adopt(new MetalLayer());
    s->layer->setDrawableSize(layerWidth, layerHeight);
    s->commandQueue = Ref<CommandQueue>::Adopt(device->newCommandQueue());
    s->drawableCommandQueue = Ref<CommandQueue>::Adopt(device->newCommandQueue());
    return s;
}

void DeleteDisplaySurfaceMTL(VexalDisplaySurfaceMTL* surface) { delete surface; }

void InitRenderingMTL() { s_MultisamplingSupported = true; }
bool IsMultisamplingSupportedMTL() { return s_MultisamplingSupported; }

uint32_t ColorFormatMTL(bool srgb, bool wideColor)
{
    if (wideColor && IsWideColorSupported())
        return srgb ? 555u : 554u; // BGR10_XR(_sRGB)
    return srgb ? 81u : 80u;       // BGRA8Unorm(_sRGB)
}

void CreateSystemSurfaceMTL(VexalDisplaySurfaceMTL* s)
{
    s->colorFormat = ColorFormatMTL(s->srgb != 0, s->wideColor != 0);
    MetalLayer& layer = *s->layer;
    layer.setPresentsWithTransaction(false);
    layer.setDrawsAsynchronously(true);
    layer.setDevice(s->device.Get());
    layer.setPixelFormat(s->colorFormat);
    layer.setFramebufferOnly(s->framebufferOnly != 0);
    layer.setDrawableSize(s->systemWidth, s->systemHeight);
    std::lock_guard<std::mutex> lock(layer.Lock());
    int32_t expected = s->proxyReady.load();
    while (!s->proxyReady.compare_exchange_weak(expected, 0))
    {
    }
    for (std::atomic<int32_t>& state : s->proxyState)
    {
        expected = state.load();
        while (!state.compare_exchange_weak(expected, -1))
        {
        }
    }
    for (Ref<Texture>& proxy : s->proxyTextures)
        proxy = NewTexture(*s->device, kTextureType2D, s->colorFormat, s->systemWidth, s->systemHeight, 1, kStorageModePrivate);
}

void CreateTargetSurfaceMTL(VexalDisplaySurfaceMTL* s)
{
    DestroyTargetSurfaceMTL(s);
    Device& device = *s->device;
    if (s->targetWidth != s->systemWidth || s->targetHeight != s->systemHeight || s->useTextureCache != 0)
    {
        // No texture cache on this host: the plain texture stands in.
        s->targetColorTexture = NewTexture(device, kTextureType2D, s->colorFormat, s->targetWidth, s->targetHeight, 1, kStorageModePrivate);
        if (s->targetColorTexture)
            s->targetColorTexture->setLabel("targetColorRT");
    }
    if (s->msaaSamples > 1)
    {
        const uint32_t samples = SupportedSamples(device, s->msaaSamples);
        s->targetAAColorTexture =
            NewTexture(device, kTextureType2DMultisample, s->colorFormat, s->targetWidth, s->targetHeight, samples, kStorageModePrivate);
        if (s->targetAAColorTexture)
            s->targetAAColorTexture->setLabel("targetAAColorRT");
        if (!s->targetColorTexture)
            s->targetColorTexture = NewTexture(device, kTextureType2D, s->colorFormat, s->targetWidth, s->targetHeight, 1, kStorageModePrivate);
    }
}

void DestroyTargetSurfaceMTL(VexalDisplaySurfaceMTL* s)
{
    s->targetColorTexture.Reset();
    s->targetAAColorTexture.Reset();
    s->textureCache = s->textureCacheTexture = s->pixelBuffer = nullptr;
}

void CreateDepthStencilMTL(VexalDisplaySurfaceMTL* s)
{
    DestroyDepthStencilMTL(s);
    if (s->disableDepthAndStencil != 0)
        return;
    Device& device = *s->device;
    const bool multisampled = s->msaaSamples > 1;
    const uint32_t type = multisampled ? kTextureType2DMultisample : kTextureType2D;
    const uint32_t samples = multisampled ? SupportedSamples(device, s->msaaSamples) : 1u;
    s->depthTexture = NewTexture(device, type, 252, s->targetWidth, s->targetHeight, samples, s->memorylessDepth != 0 ? kStorageModeMemoryless : kStorageModePrivate);
    s->stencilTexture = NewTexture(device, type, 253, s->targetWidth, s->targetHeight, samples, kStorageModePrivate);
}

void DestroyDepthStencilMTL(VexalDisplaySurfaceMTL* s)
{
    s->depthTexture.Reset();
    s->stencilTexture.Reset();
}

void BindEngineSurfacesMTL(VexalDisplaySurfaceMTL* s)
{
    s->systemColorTexture = s->proxyTextures[s->proxySwaps % 3];
    WrapEngineColor(*s);
    if (s->depthTexture)
        s->engineDepthBuffer = WrapNativeTextureMTL(s->engineDepthBuffer, false, s->depthTexture.Get(), s->stencilTexture.Get(), nullptr, TargetDesc(*s));
    else
        s->engineDepthBuffer = WrapNativeTextureMTL(s->engineDepthBuffer, false, nullptr, nullptr, nullptr, TargetDesc(*s));
    s->systemColorBuffer = WrapNativeTextureMTL(s->systemColorBuffer, true, s->systemColorTexture.Get(), nullptr, s, SystemDesc(*s));
    s->systemDepthBuffer = WrapNativeTextureMTL(s->systemDepthBuffer, false, nullptr, nullptr, nullptr, SystemDesc(*s));
}

void ReleaseEngineSurfacesMTL(VexalDisplaySurfaceMTL* s)
{
    for (RenderSurfaceBase** record : {&s->engineColorBuffer, &s->systemColorBuffer, &s->engineDepthBuffer, &s->systemDepthBuffer})
    {
        ReleaseEngineSurfaceMTL(*record);
        *record = nullptr;
    }
}

void StartFrameRenderingMTL(VexalDisplaySurfaceMTL* s)
{
    s->drawable.Reset();
    s->systemColorTexture = s->proxyTextures[s->proxySwaps % 3];
    s->systemColorBuffer = WrapNativeTextureMTL(s->systemColorBuffer, true, s->systemColorTexture.Get(), nullptr, s, SystemDesc(*s));
    if (!s->targetColorTexture)
        WrapEngineColor(*s);
}

Texture* AcquireDrawableTextureMTL(VexalDisplaySurfaceMTL* s)
{
    if (s == nullptr)
        return nullptr;
    if (!s->drawable)
    {
        s->drawable = Ref<Drawable>::Adopt(s->layer->nextDrawable());
        if (!s->drawable)
            return nullptr;
    }
    s->systemColorTexture = Ref<Texture>(s->drawable->texture());
    return s->systemColorTexture.Get();
}

void PreparePresentMTL(VexalDisplaySurfaceMTL* s)
{
    if (s->targetColorTexture)
        BlitToSystemBuffersMTL(s->engineColorBuffer, s->systemColorBuffer);
    NotifyRenderDelegateFrameResolved();
}

void PresentMTL(VexalDisplaySurfaceMTL* s)
{
    if (!s->drawable)
        return;
    if (CommandBuffer* buffer = VexalCurrentMTLCommandBuffer())
        buffer->presentDrawable(s->drawable.Get());
}

void PresentNonMainDisplayMTL(VexalDisplaySurfaceMTL* s)
{
    if (!s->drawable)
        return;
    s->presentCommandBuffer = Ref<CommandBuffer>::Adopt(s->drawableCommandQueue->commandBuffer());
    s->presentCommandBuffer->presentDrawable(s->drawable.Get());
}

void EndFrameRenderingMTL(VexalDisplaySurfaceMTL* s)
{
    if (s->presentCommandBuffer)
    {
        if (VexalCurrentMTLCommandBuffer() != nullptr)
            ShellAssertionFailure("MetalHelper", 260, "VexalCurrentMTLCommandBuffer() == nil");
        s->presentCommandBuffer->enqueue();
        s->presentCommandBuffer->commit();
        s->presentCommandBuffer.Reset();
    }
    s->systemColorTexture.Reset();
    s->drawable.Reset();
}

// ---- The device's view of the shell ----

namespace
{
VexalDisplaySurfaceMTL* MainSurfaceMTL()
{
    DisplayConnection* main = GetMainDisplay();
    return main != nullptr ? main->surfaceMTL() : nullptr;
}
} // namespace

float ShellMetalMainDisplay::DisplayRefreshRate()
{
    const DisplayListEntry* entry = GetDisplayRenderingInfo(0);
    return entry != nullptr ? float(entry->refreshRate) : 60.0f;
}

CommandQueue* ShellMetalMainDisplay::MainQueue()
{
    VexalDisplaySurfaceMTL* s = MainSurfaceMTL();
    return s != nullptr ? s->commandQueue.Get() : nullptr;
}

CommandQueue* ShellMetalMainDisplay::DrawableQueue()
{
    VexalDisplaySurfaceMTL* s = MainSurfaceMTL();
    return s != nullptr ? s->drawableCommandQueue.Get() : nullptr;
}

RenderSurfaceBase* ShellMetalMainDisplay::ColorSurface()
{
    VexalDisplaySurfaceMTL* s = MainSurfaceMTL();
    return s != nullptr ? s->engineColorBuffer : nullptr;
}

RenderSurfaceBase* ShellMetalMainDisplay::DepthSurface()
{
    VexalDisplaySurfaceMTL* s = MainSurfaceMTL();
    return s != nullptr ? s->engineDepthBuffer : nullptr;
}

void ShellMetalMainDisplay::CallbackPresent(const VexalFrameStats& stats)
{
    if (VexalAppController* app = GetAppController())
        app->callbackPresent(&stats);
}

void ShellMetalMainDisplay::EndFrameRendering()
{
    if (DisplayConnection* main = GetMainDisplay(); main != nullptr)
        DisplayManager::Instance().endFrameRendering();
}

void ShellMetalMainDisplay::StartFrameRendering()
{
    if (DisplayConnection* main = GetMainDisplay(); main != nullptr)
        DisplayManager::Instance().startFrameRendering();
}

int32_t ShellMetalMainDisplay::OSVersion()
{
    Device* device = GetShellMetalDevice();
    if (device == nullptr)
        return 0;
    const DeviceProfile& p = device->Profile();
    return p.osMajor * 10000 + p.osMinor * 100 + p.osPatch;
}

uint64_t ShellMetalMainDisplay::PhysicalMemoryMB()
{
    Device* device = GetShellMetalDevice();
    return device != nullptr ? device->Profile().physicalMemoryMB : 0;
}

ShellMetalMainDisplay& GetShellMetalMainDisplay()
{
    static ShellMetalMainDisplay display;
    return display;
}
