#include "Runtime/Camera/RenderLoops/ImageEffects/ImageEffects.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CameraTextureFormat.h"
#include "Runtime/Camera/ICameraTargets.h"
#include "Runtime/Camera/RenderLoops/ImageEffects/GraphicsBlit.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/DeviceMatrixScopes.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Helpers/GraphicsBlitServices.h"
#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"

namespace
{
constexpr int32_t kDim2D = 2, kDim2DArray = 5;
constexpr uint32_t kBlitFlagsLastCamera = kBlitSetRenderTarget | 4; // bind, keeping the viewport set here

RenderTexture* AsRenderTexture(Object* o) { return o != nullptr && o->Is<RenderTexture>() ? static_cast<RenderTexture*>(o) : nullptr; }

CameraStackRenderingState* CurrentStack()
{
    RenderManager* manager = GetRenderManagerPtr();
    return manager != nullptr ? manager->GetCurrentCameraStack() : nullptr;
}

int32_t SliceFor(const RenderTexture* destination) { return destination != nullptr && destination->GetDimension() == kDim2DArray ? -1 : 0; }

RenderTexture* TakeTemporary(RenderTextureDescriptor descriptor, bool hdr)
{
    RenderBufferManager* pool = GetRenderBufferManager();
    if (pool == nullptr)
        return nullptr;
    descriptor.antiAliasing = 1;
    descriptor.depthFormat = 0;
    descriptor.colorFormat = ChooseCameraRenderTextureFormat(hdr, false, kCameraFormatAllowDefault);
    RenderTexture* texture = pool->GetTextures().GetTempBuffer(descriptor);
    if (texture != nullptr)
    {
        CorrectVerticalTexelSize(*texture, true);
        texture->SetName("ImageEffects Temp");
    }
    return texture;
}

void ReleaseTemporary(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    if (RenderBufferManager* pool = GetRenderBufferManager())
        pool->GetTextures().ReleaseTempBuffer(texture);
}

void CreateTarget(RenderTexture* texture)
{
    if (texture != nullptr && !texture->IsCreated())
        texture->Create();
}

bool IsLinear() { return GetActiveColorSpace() == 1; }

// The copy a chain without effects makes: for the last camera of its stack into a texture, over
// the camera's whole-pixel rectangle.
void CopyWithoutEffects(ShaderStateContext& context, RenderTexture* source, RenderTexture* destination)
{
    PrepareMultisampleTarget(destination, true);
    DiscardTargetContents(destination);
    GfxDevice& device = GetGfxDevice();
    const RectInt viewport = device.GetViewport();
    uint32_t flags = kBlitSetRenderTarget;
    CameraStackRenderingState* stack = CurrentStack();
    if (destination != nullptr && stack != nullptr && IsLastCameraInStack(*stack))
        if (Camera* camera = GetCurrentStackCamera(*stack))
        {
            device.SetViewport(camera->GetScreenViewportRectInt());
            flags = kBlitFlagsLastCamera;
        }
    GraphicsBlit(context, source, destination, SliceFor(destination), Vector2f(1, 1), Vector2f(0, 0), flags);
    device.SetViewport(viewport);
}
} // namespace

RenderTexture* AllocateImageEffectTemp(const RenderTextureDescriptor& descriptor, bool hdr) { return TakeTemporary(descriptor, hdr); }

RenderTexture* AllocateScreenImageEffectTemp(bool hdr, bool twoEyes)
{
    RenderTextureDescriptor descriptor;
    descriptor.width = -1;
    descriptor.height = -1;
    descriptor.volumeDepth = twoEyes ? 2 : 1;
    descriptor.dimension = twoEyes ? kDim2DArray : kDim2D;
    return TakeTemporary(descriptor, hdr);
}

void PrepareMultisampleTarget(RenderTexture* texture, bool forWriting)
{
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceBase* color = texture != nullptr ? texture->GetColorSurface() : device.GetBackBufferColorSurface();
    RenderSurfaceBase* depth = texture != nullptr ? texture->GetDepthSurface() : device.GetBackBufferDepthSurface();
    if (color == nullptr || color->samples <= 1)
        return;
    const uint32_t mode = forWriting ? 4 : 0;
    device.PrepareSurfaceForUse(color, mode);
    if (depth != nullptr)
        device.PrepareSurfaceForUse(depth, mode);
}

void DiscardTargetContents(RenderTexture* texture)
{
    GfxDevice& device = GetGfxDevice();
    if (texture != nullptr && !texture->IsCreated() && !texture->Create())
        return;
    RenderSurfaceBase* color = texture != nullptr ? texture->GetColorSurface() : device.GetBackBufferColorSurface();
    RenderSurfaceBase* depth = texture != nullptr ? texture->GetDepthSurface() : device.GetBackBufferDepthSurface();
    if (color != nullptr && color->isBackBuffer == 0)
        device.DiscardContents(color);
    if (depth != nullptr)
        depth->loadAction = kGfxLoadActionDontCare;
}

void RenderImageFilters(ShaderStateContext& context, RenderTexture* source, RenderTexture* destination, const dynamic_array<ImageFilter>& list)
{
    if (GetGraphicsCaps().renderTextureSupport == 0)
        return;
    // A callback may add or remove effects; this run keeps the list it started with.
    const dynamic_array<ImageFilter> filters(list, kMemTempAlloc);
    const size_t n = filters.size();
    if (n == 0)
    {
        if (source != destination)
            CopyWithoutEffects(context, source, destination);
        return;
    }
    ICameraTargets* targets = GetCameraTargets();
    bool hdr = source != nullptr && targets != nullptr && targets->IsHDRFormat(source->GetDescriptor().colorFormat);
    RenderTexture* current = source;

    if (filters[0].placement == kImageFilterAfterScale && (source != destination || n >= 2))
    {
        RenderTexture* copy = AllocateScreenImageEffectTemp(hdr, source != nullptr && source->GetDimension() == kDim2DArray);
        DiscardTargetContents(copy);
        GraphicsBlit(context, source, copy, 0, Vector2f(1, 1), Vector2f(0, 0), kBlitSetRenderTarget);
        current = copy;
    }

    auto temporaryAfter = [&](const RenderTexture* like, bool nextAfterScale) {
        if (like == nullptr)
            return AllocateScreenImageEffectTemp(hdr, false);
        RenderTextureDescriptor descriptor = like->GetDescriptor();
        if (nextAfterScale)
            descriptor.flags &= ~uint32_t(kRTFlagDynamicallyScaled);
        if (IsLinear())
            descriptor.flags |= kRTFlagSRGB;
        return AllocateImageEffectTemp(descriptor, hdr);
    };

    for (size_t i = 0; i + 1 < n; ++i)
    {
        hdr = hdr && filters[i].transformsToLDR == 0;
        RenderTexture* next = temporaryAfter(current, filters[i + 1].placement == kImageFilterAfterScale);
        DiscardTargetContents(next);
        CreateTarget(next);
        filters[i].callback(filters[i].behaviour, current, next);
        if (current != source)
            ReleaseTemporary(current);
        current = next;
    }

    const ImageFilter& last = filters[n - 1];
    const bool inPlace = destination == current;
    RenderTexture* target = inPlace ? temporaryAfter(destination, last.placement == kImageFilterAfterScale) : destination;
    PrepareMultisampleTarget(target, true);
    DiscardTargetContents(target);
    CreateTarget(target);
    last.callback(last.behaviour, current, target);
    if (current != source && current != destination)
        ReleaseTemporary(current);
    if (inPlace)
    {
        PrepareMultisampleTarget(target, true);
        DiscardTargetContents(destination);
        GraphicsBlit(context, target, destination, SliceFor(destination), Vector2f(1, 1), Vector2f(0, 0), kBlitSetRenderTarget);
        ReleaseTemporary(target);
    }
}

Object* RenderImageFiltersAfterOpaque(CameraStackRenderingState& stack, CameraRenderLoop& loop)
{
    RenderTexture* target = AsRenderTexture(GetCameraStackTarget(stack, true));
    RenderImageFilters(GetRenderPassContext(), target, target, loop.afterOpaqueEffects);
    return EnsureCameraStackTarget(stack);
}

Object* RenderImageFiltersAfterEverything(CameraStackRenderingState& stack, CameraRenderLoop& loop)
{
    RenderTexture* source = AsRenderTexture(GetCameraStackTarget(stack, true));
    RenderTexture* destination = AsRenderTexture(GetCameraStackTarget(stack, false));
    RenderImageFilters(GetRenderPassContext(), source, destination, loop.finalEffects);
    return IsLastCameraInStack(stack) ? GetCameraStackFinalTarget(stack) : EnsureCameraStackTarget(stack);
}
