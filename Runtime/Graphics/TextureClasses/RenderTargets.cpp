#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include <algorithm>
#include <cmath>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/Misc/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RenderSurfaceOwners.h"
#include "Runtime/GfxDevice/ScaledSurfaceRegistry.h"
#include "Runtime/Graphics/Texture/MipMaps.h"
#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Graphics/TextureClasses/RenderTextureServices.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/IntegerConversion.h"
#include "Runtime/Misc/ScreenManager.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Utilities/Word.h"

namespace
{
RenderTexture* FindOwner(RenderSurfaceBase* surface)
{
    const RenderSurfaceOwners* owners = GetRenderSurfaceOwners();
    return owners != nullptr && surface != nullptr ? owners->Find(surface) : nullptr;
}

bool IsMemoryless(const RenderSurfaceBase* s) { return (s->flags & kSurfaceCreateMemoryless) != 0; }


// The surface's stored actions go into the setup; a surface with storage forgets them.
void TakeActions(RenderSurfaceBase* s, bool dontLoad, uint8_t& load, uint8_t& store, bool evenMemoryless = false)
{
    load = dontLoad ? uint8_t(kGfxLoadActionDontCare) : s->loadAction;
    store = s->storeAction;
    if (evenMemoryless || !IsMemoryless(s))
        s->loadAction = s->storeAction = 0;
}

void ResolvePreviousTargets(GfxDevice& device, const RenderTargetSetup& setup)
{
    if ((setup.flags & kSetupNoResolve) != 0)
        return;
    const int32_t active = device.GetActiveRenderTargetCount();
    for (int32_t i = 0; i < active && i < 8; ++i)
    {
        RenderSurfaceBase* surface = device.GetActiveRenderColorSurface(i);
        bool stays = false;
        for (uint32_t k = 0; k < setup.colorCount; ++k)
            stays = stays || setup.color[k] == surface;
        if (stays && (setup.flags & kSetupResolveBound) == 0)
            continue;
        RenderTexture* owner = FindOwner(surface);
        if (owner != nullptr && owner->GetDescriptor().antiAliasing >= 2 && (owner->GetDescriptor().flags & (kRTFlagNoResolve | kRTFlagBindMS)) == 0)
            ResolveAntiAliasedSurface(*owner);
    }
}

void SetViewportForSetup(GfxDevice& device, const RenderTargetSetup& setup, RenderTexture* first, uint32_t flags)
{
    const RenderSurfaceBase* surface = setup.color[0];
    int32_t width = surface->width >> setup.mipLevel, height = surface->height >> setup.mipLevel;
    width = width < 1 ? 1 : width;
    height = height < 1 ? 1 : height;
    if ((surface->flags & kSurfaceCreateDynamicScale) != 0)
    {
        const ScaledSurfaceRegistry& scaler = GetScaledSurfaceRegistry();
        width = int32_t(std::ceil(float(width) * scaler.GetWidthScale()));
        height = int32_t(std::ceil(float(height) * scaler.GetHeightScale()));
    }
    const bool backBuffer = surface->isBackBuffer != 0;
    const int32_t stereo = GetRenderBufferStereoMode();
    IRenderTextureCameras* cameras = gRenderTextureCameras.Get();
    if ((flags & kSetActiveKeepViewport) == 0)
    {
        if (!backBuffer && stereo == 0)
            device.SetViewport(RectInt{0, 0, width, height});
        else if (cameras != nullptr && cameras->IsCurrentCameraRendering())
            device.SetViewport(cameras->GetCurrentCameraViewport(!(backBuffer || stereo == 0), width, height));
        else if (stereo != 0 && first != nullptr)
            device.SetViewport(RectInt{0, 0, first->GetDescriptor().width, first->GetDescriptor().height});
        else
        {
            int32_t screenWidth = 0, screenHeight = 0;
            if (ScreenManager* screen = GetScreenManagerPtr())
                screenWidth = screen->GetWidth(), screenHeight = screen->GetHeight();
            else if (const RenderSurfaceBase* back = device.GetBackBufferColorSurface())
                screenWidth = back->width, screenHeight = back->height;
            device.SetViewport(RectInt{0, 0, screenWidth, screenHeight});
        }
    }
    if (device.GetSinglePassStereo() == 1 && cameras != nullptr)
    {
        float normalized[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        if (stereo != 0 && !cameras->GetCurrentCameraNormalizedRect(normalized))
            normalized[0] = normalized[1] = 0.0f, normalized[2] = normalized[3] = 1.0f;
        for (int32_t eye = 0; eye < 2; ++eye)
        {
            float r[4];
            if (cameras->GetEyeViewport(eye, normalized, r))
                device.SetStereoEyeViewport(eye, RectInt{RoundHalfUpToInt32(r[0] * float(width)), RoundHalfUpToInt32(r[1] * float(height)),
                                                         RoundHalfUpToInt32(r[2] * float(width)), RoundHalfUpToInt32(r[3] * float(height))});
        }
    }
}

void ApplySetup(GfxDevice& device, const RenderTargetSetup& setup, RenderTexture* first, uint32_t flags)
{
    ResolvePreviousTargets(device, setup);
    device.SetRenderTargets(setup);
    SetViewportForSetup(device, setup, first, flags);
    if (setup.color[0]->isBackBuffer)
        device.SetInvertProjectionMatrix(false);
    else
        device.SetInvertProjectionMatrix(first != nullptr && (first->GetDescriptor().flags & kRTFlagAllowVerticalFlip) != 0 &&
                                         !GetGraphicsCaps().uvStartsAtTop);
}

uint32_t SetupFlagsFor(uint32_t flags)
{
    uint32_t setup = flags & kSetActivePassThrough;
    setup |= (flags & kSetActiveResolveBound) != 0 ? uint32_t(kSetupResolveBound) : 0u;
    setup |= (flags & kSetActiveDontLoadColor) != 0 ? uint32_t(kSetupDontLoadColor) : 0u;
    setup |= (flags & kSetActiveDontLoadDepth) != 0 ? uint32_t(kSetupDontLoadDepth) : 0u;
    return setup;
}

// A script's render buffer is sound while the texture of its ID still owns the surface, or it
// is one of the back buffer's; a kept buffer of a released texture points at freed memory.
bool IsLiveBuffer(GfxDevice& device, const RenderBuffer& b)
{
    if (b.surface == nullptr)
        return false;
    if (b.surface == device.GetBackBufferColorSurface() || b.surface == device.GetBackBufferDepthSurface())
        return true;
    Object* object = Object::IDToPointer(b.instanceID);
    if (object == nullptr || !object->Is<RenderTexture>())
        return false;
    const RenderTexture& t = static_cast<const RenderTexture&>(*object);
    return b.surface == t.GetColorSurface() || b.surface == t.GetResolveSurface() || b.surface == t.GetDepthSurface();
}

bool SetActiveFromSlot(RenderTexture* texture, int32_t mip, int32_t face, int32_t slice, uint32_t flags)
{
    return SetActiveRenderTexture(texture, mip, face, slice, flags);
}
} // namespace

SavedRenderTargets::SavedRenderTargets(GfxDevice& device)
{
    colorCount = std::min(device.GetActiveRenderTargetCount(), 8);
    for (int32_t i = 0; i < colorCount; ++i)
    {
        colors[i] = device.GetActiveRenderColorSurface(i);
        textures[i] = GetActiveRenderTexture(i);
    }
    depth = device.GetActiveRenderDepthSurface();
    mip = device.GetActiveMipLevel();
    face = device.GetActiveCubeFace();
    slice = device.GetActiveDepthSlice();
}

bool SetActiveRenderTextureMRT(int32_t count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, RenderTexture* const* textures, int32_t mip,
                               int32_t face, int32_t slice, uint32_t flags)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return true;
    RenderTargetSetup setup{};
    setup.colorCount = uint32_t(count < 1 ? 1 : (count > 8 ? 8 : count));
    for (uint32_t i = 0; i < setup.colorCount; ++i)
    {
        RenderSurfaceBase* c = i < uint32_t(count) && colors != nullptr && colors[i] != nullptr ? colors[i] : device->GetBackBufferColorSurface();
        setup.color[i] = c;
        TakeActions(c, (flags & kSetActiveDontLoadColor) != 0, setup.colorLoadAction[i], setup.colorStoreAction[i]);
    }
    setup.depth = depth != nullptr ? depth : device->GetBackBufferDepthSurface();
    TakeActions(setup.depth, (flags & kSetActiveDontLoadDepth) != 0, setup.depthLoadAction, setup.depthStoreAction);
    setup.cubemapFace = face;
    setup.depthSlice = slice;
    const RenderSurfaceBase* first = setup.color[0];
    const int32_t mips = first->isBackBuffer ? 1 : CalculateMipMapCount3D(first->width > 0 ? first->width : 1, first->height > 0 ? first->height : 1, 1);
    setup.mipLevel = mip < 0 ? 0 : (mip > mips - 1 ? mips - 1 : mip);
    setup.flags = SetupFlagsFor(flags);
    ApplySetup(*device, setup, textures != nullptr ? textures[0] : nullptr, flags);
    return true;
}

bool SetActiveRenderTexture(RenderTexture* texture, int32_t mip, int32_t face, int32_t slice, uint32_t flags)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return true;
    if (texture != nullptr && !texture->IsCreated())
        texture->Create(false);
    if (texture != nullptr && !texture->IsCreated())
        texture = nullptr;
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    if (texture != nullptr)
    {
        color = texture->GetColorSurface();
        depth = texture->GetDepthSurface();
        const int32_t top = texture->GetMipmapCount() - 1;
        mip = texture->HasMipMap() ? (mip < 0 ? 0 : (mip > top ? top : mip)) : 0;
    }
    else
        mip = 0;
    return SetActiveRenderTextureMRT(1, &color, depth, &texture, mip, face, slice, flags);
}

RenderTexture* GetActiveRenderTexture(int32_t index)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return nullptr;
    if (RenderTexture* owner = FindOwner(device->GetActiveRenderColorSurface(index)))
        return owner;
    return FindOwner(device->GetActiveRenderDepthSurface());
}

void ResolveAntiAliasedSurface(RenderTexture& texture)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device != nullptr && texture.GetResolveSurface() != nullptr)
        device->ResolveColorSurface(texture.GetColorSurface(), texture.GetResolveSurface());
}

void ResolveAntiAliasedSurface(RenderTexture& source, RenderTexture& target)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device != nullptr && target.GetColorSurface() != nullptr && source.GetColorSurface() != nullptr)
        device->ResolveColorSurface(source.GetColorSurface(), target.GetColorSurface());
}

void DiscardContents(RenderTexture& texture, bool color, bool depth)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr || !texture.IsCreated())
        return;
    if (color && texture.GetColorSurface() != nullptr)
        device->DiscardContents(texture.GetColorSurface());
    if (color && texture.GetResolveSurface() != nullptr)
        device->DiscardContents(texture.GetResolveSurface());
    if (depth && texture.GetDepthSurface() != nullptr)
        device->DiscardContents(texture.GetDepthSurface());
}

void MarkSurfacesUsed(RenderTexture& texture, uint32_t parts, int32_t value0, int32_t value1, int32_t value2, float value3)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr || !texture.IsCreated())
        return;
    if ((parts & kSurfacePartColor) != 0 && texture.GetColorSurface() != nullptr)
        device->MarkColorSurfaceUsed(texture.GetColorSurface(), value0, value1, value2, value3);
    if ((parts & kSurfacePartResolve) != 0 && texture.GetResolveSurface() != nullptr)
        device->MarkColorSurfaceUsed(texture.GetResolveSurface(), value0, value1, value2, value3);
    const bool depth = (parts & kSurfacePartDepth) != 0, stencil = (parts & kSurfacePartStencil) != 0;
    if ((depth || stencil) && texture.GetDepthSurface() != nullptr)
        device->MarkDepthSurfaceUsed(texture.GetDepthSurface(), depth, stencil, value0, value1, value2, value3);
}

void MarkSurfacesUnused(RenderTexture& texture, int32_t value)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr || !texture.IsCreated())
        return;
    if (texture.GetColorSurface() != nullptr)
        device->MarkColorSurfaceUnused(texture.GetColorSurface(), value);
    if (texture.GetResolveSurface() != nullptr)
        device->MarkColorSurfaceUnused(texture.GetResolveSurface(), value);
    if (texture.GetDepthSurface() != nullptr)
        device->MarkDepthSurfaceUnused(texture.GetDepthSurface(), value);
}

void GenerateMips(RenderTexture& texture)
{
    const int32_t id = texture.GetInstanceID();
    if (texture.GetColorSurface() == nullptr)
        ErrorStringObject("RenderTexture.GenerateMips failed: render texture is not rendered into yet, or does not have a color surface.", id);
    else if ((texture.GetDescriptor().flags & kRTFlagMipMap) == 0)
        ErrorStringObject("RenderTexture.GenerateMips failed: render texture does not have mip maps (set useMipMap to true).", id);
    else if ((texture.GetDescriptor().flags & kRTFlagAutoGenerateMips) != 0)
        ErrorStringObject("RenderTexture.GenerateMips failed:  mipmaps for this render texture are generated automatically (set autoGenerateMips to "
                          "false to disable that behavior).",
                          id);
    else if (GfxDevice* device = GetUncheckedGfxDevice())
        device->GenerateMips(texture.GetColorSurface()->textureID);
}

void ClampGrabRectangle(const RenderTexture& texture, int32_t& x, int32_t& y, int32_t& width, int32_t& height)
{
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    width = width > texture.GetDescriptor().width ? texture.GetDescriptor().width : width;
    height = height > texture.GetDescriptor().height ? texture.GetDescriptor().height : height;
}

void GrabPixels(RenderTexture& texture, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!texture.IsCreated())
        texture.Create(false);
    RenderSurfaceBase* target = texture.GetDescriptor().antiAliasing < 2 ? texture.GetColorSurface() : texture.GetResolveSurface();
    GfxDevice* device = GetUncheckedGfxDevice();
    if (target == nullptr || device == nullptr)
        return;
    ClampGrabRectangle(texture, x, y, width, height);
    if (IsMemoryless(target))
    {
        ErrorString("Cannot grab pixels into RenderTexture from memoryless texture. Remove memoryless flag from Texture.");
        return;
    }
    device->GrabIntoRenderTexture(target, texture.GetDepthSurface(), x, y, width, height);
    ++device->GetFrameStats().grabPixels;
}

void CorrectVerticalTexelSize(RenderTexture& texture, bool upright)
{
    if (!GetGraphicsCaps().uvStartsAtTop)
        texture.SetTexelHeightSign(upright);
}

void SetTextureProperty(RenderTexture& texture, const FastTexturePropertyName& name, ShaderPropertySheet& owner)
{
    owner.SetTextureAndScaleOffset(name, &texture, Vector2f(1, 1), Vector2f(0, 0));
}

RenderBuffer GetColorBuffer(RenderTexture* texture)
{
    if (texture == nullptr)
        return RenderBuffer{};
    texture->Create(false);
    return RenderBuffer{texture->GetInstanceID(), texture->GetColorSurface()};
}

RenderBuffer GetDepthBuffer(RenderTexture* texture)
{
    if (texture == nullptr)
        return RenderBuffer{};
    texture->Create(false);
    return RenderBuffer{texture->GetInstanceID(), texture->GetDepthSurface()};
}

core::string SetRenderTargetBuffers(const RenderBuffer* colors, int32_t count, const RenderBuffer& depth, int32_t mip, int32_t face, int32_t slice)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (colors == nullptr || count < 1)
        return "Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array.";
    if (device == nullptr || !IsLiveBuffer(*device, depth))
        return "Graphics.SetRenderTarget called with bad depth RenderBuffer.";
    const int32_t n = count > 8 ? 8 : count;
    for (int32_t i = 0; i < n; ++i)
    {
        if (!IsLiveBuffer(*device, colors[i]))
            return "Graphics.SetRenderTarget called with bad color RenderBuffer.";
        if (colors[i].surface->isBackBuffer != colors[0].surface->isBackBuffer)
            return "Graphics.SetRenderTarget called with the color RenderBuffer array having both from-RT and from-Screen RenderBuffers.";
        if (colors[i].surface->isBackBuffer != depth.surface->isBackBuffer)
            return colors[i].surface->isBackBuffer
                       ? "Graphics.SetRenderTarget called with color RenderBuffer from screen and depth RenderBuffer from RenderTexture"
                       : "Graphics.SetRenderTarget called with depth RenderBuffer from screen and color RenderBuffer from RenderTexture";
    }
    RenderTargetSetup setup{};
    RenderTexture* textures[8] = {};
    setup.colorCount = uint32_t(n);
    for (int32_t i = 0; i < n; ++i)
    {
        setup.color[i] = colors[i].surface;
        TakeActions(colors[i].surface, false, setup.colorLoadAction[i], setup.colorStoreAction[i], true);
        Object* object = Object::IDToPointer(colors[i].instanceID);
        textures[i] = object != nullptr && object->Is<RenderTexture>() ? static_cast<RenderTexture*>(object) : nullptr;
    }
    setup.depth = depth.surface;
    TakeActions(depth.surface, false, setup.depthLoadAction, setup.depthStoreAction, true);
    for (int32_t i = 0; i < n; ++i)
        if (IsMemoryless(setup.color[i]) && (setup.colorLoadAction[i] == 0 || setup.colorStoreAction[i] == 0))
            return Format("Memoryless color RenderBuffer with index %d can't be used with load/store action.", i);
    if (IsMemoryless(setup.depth) && (setup.depthLoadAction == 0 || setup.depthStoreAction == 0))
        return "Memoryless depth RenderBuffer can't be used with load/store action.";
    setup.mipLevel = mip;
    setup.cubemapFace = face;
    setup.depthSlice = slice;
    setup.flags = 0;
    ApplySetup(*device, setup, textures[0], 0);
    return core::string();
}

namespace
{
const RenderTargetServices kRenderTargetServices = {&RenderTexture::ReleaseAll, &SetActiveFromSlot};
}

void InitializeRenderTargetServices()
{
    gRenderTargetServices.Install(&kRenderTargetServices);
    InitializeRenderBufferManagerServices();
}

void CleanupRenderTargetServices()
{
    CleanupRenderBufferManagerServices();
    gRenderTargetServices.Uninstall(&kRenderTargetServices);
}
