#include "Runtime/GfxDevice/metal/MetalPluginInterface.h"

#include "Runtime/GfxDevice/PluginInterface.h"
#include "Runtime/GfxDevice/PluginTextureUpdate.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalMainDisplay.h"
#include "Runtime/GfxDevice/metal/MetalPixelFormats.h"
#include "Runtime/GfxDevice/metal/MetalRenderSurfaces.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

using namespace host::metal;

RuntimeInitCleanupNode s_MetalPluginInterfacesNode;

namespace
{
MetalCommandContext* Context()
{
    GfxDeviceMetal* device = GetMetalGfxDevice();
    return device != nullptr ? &device->GetContext() : nullptr;
}

// The shell loads no framework bundle of its own here.
void* PluginMetalBundle() { return nullptr; }
Device* PluginMetalDevice() { return GetMetalDevice(); }
CommandBuffer* PluginCommandBuffer()
{
    MetalCommandContext* c = Context();
    return c != nullptr ? c->currentCommandBuffer.Get() : nullptr;
}
RenderCommandEncoder* PluginCommandEncoder()
{
    MetalCommandContext* c = Context();
    return c != nullptr && c->renderEncoderOpen ? c->renderEncoder.Get() : nullptr;
}
void PluginEndCommandEncoder()
{
    if (GfxDeviceMetal* device = GetMetalGfxDevice())
        device->FinishPendingRenderTargetWork(true);
}
RenderPassDescriptor* PluginCopyRenderPassDescriptor()
{
    MetalCommandContext* c = Context();
    if (c == nullptr || !c->renderEncoderOpen || !c->renderPassDescriptor)
        return nullptr;
    auto* copy = new RenderPassDescriptor();
    static_cast<RenderPassAttachments&>(*copy) = *c->renderPassDescriptor;
    return copy;
}
RenderSurfaceBase* PluginSurfaceFromHandle(void* handle) { return ResolveSurfaceAlias(static_cast<RenderSurfaceBase*>(handle)); }
Texture* PluginTextureFromSurface(RenderSurfaceBase* surface)
{
    MetalRenderSurface* s = AsMetal(surface);
    if (s == nullptr)
        return nullptr;
    AcquirePendingDrawable(*s);
    return s->texture.Get();
}
Texture* PluginResolvedTextureFromSurface(RenderSurfaceBase* surface)
{
    MetalRenderSurface* s = AsMetal(surface);
    if (s == nullptr || s->isColor == 0)
        return nullptr;
    AcquirePendingDrawable(*s);
    return s->resolveTexture.Get();
}
Texture* PluginStencilTextureFromSurface(RenderSurfaceBase* surface)
{
    MetalRenderSurface* s = AsMetal(surface);
    return s != nullptr && s->isColor == 0 ? static_cast<MetalDepthSurface*>(s)->stencilTexture.Get() : nullptr;
}

const MetalPluginInterface kInterface = {&PluginMetalBundle,
                                         &PluginMetalDevice,
                                         &PluginCommandBuffer,
                                         &PluginCommandEncoder,
                                         &PluginEndCommandEncoder,
                                         &PluginCopyRenderPassDescriptor,
                                         &PluginSurfaceFromHandle,
                                         &PluginTextureFromSurface,
                                         &PluginResolvedTextureFromSurface,
                                         &PluginStencilTextureFromSurface};
// Two identical copies, one per identifier.
MetalPluginInterface s_Tables[2];

void RegisterTables(void*) { RegisterMetalPluginInterfaces(); }
void ForgetTables(void*) {} // the registry that holds them goes away on its own
} // namespace

bool AcquirePendingDrawable(MetalRenderSurface& surface)
{
    if (surface.pendingDrawable == nullptr)
        return false;
    IMetalMainDisplay* display = gMetalMainDisplay.Get();
    Texture* drawable = display != nullptr ? display->AcquireDrawableTexture(surface.pendingDrawable) : nullptr;
    if (drawable == nullptr)
        return false;
    (surface.resolveTexture ? surface.resolveTexture : surface.texture) = Ref<Texture>(drawable);
    surface.pendingDrawable = nullptr;
    return true;
}

void RegisterMetalPluginInterfaces()
{
    PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry();
    if (registry == nullptr)
        return;
    s_Tables[0] = s_Tables[1] = kInterface;
    registry->RegisterPluginInterface(kMetalPluginInterfaceGUID, reinterpret_cast<IVexalInterface*>(&s_Tables[0]));
    registry->RegisterPluginInterface(kMetalPluginInterfaceGUIDv2, reinterpret_cast<IVexalInterface*>(&s_Tables[1]));
}

void GfxDeviceMetal::IssuePluginCustomTextureUpdate(PluginTextureUpdateFunc callback, void* parameters)
{
    if (callback == nullptr || parameters == nullptr)
        return;
    PluginTextureUpdate update(parameters);
    const TextureID id = update.Texture();
    if (uint32_t(id.m_ID) > kMaxTextureIdValue)
        PrintfConsole("Resource ID out of range in %s: %u (max is %u)\n", "GetResource", uint32_t(id.m_ID), kMaxTextureIdValue);
    Texture* texture = uint32_t(id.m_ID) <= kMaxTextureIdValue ? GetTextureForId(id) : nullptr;
    if (texture == nullptr)
        return;
    const int32_t format = MetalToTextureFormat(texture->pixelFormat());
    const uint32_t width = uint32_t(texture->width()), height = uint32_t(texture->height());
    const uint32_t bytesPerPixel = uint32_t(GetRowBytesFromWidthAndFormat(1, TextureFormat(format)));
    update.Run(callback, uint32_t(format), width, height, bytesPerPixel, [&](const uint8_t* data) {
        UploadTextureImage(id, 2, format, data, 0, int32_t(width), int32_t(height), 1, 1, GetActiveColorSpace() != 1, uint64_t(bytesPerPixel) * width * height);
    });
}

// After the registry (order -10) exists.
REGISTER_RUNTIME_INIT_CLEANUP(s_MetalPluginInterfacesNode, &RegisterTables, &ForgetTables, -8, nullptr);
