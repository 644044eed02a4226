// The meeting of cameras and render textures, in both directions: what render textures ask of
// the cameras (the current one, its viewports, the targets cameras keep) and what cameras ask of
// render textures (their surfaces and the temporary pool). Installed with the camera class.
#include "Runtime/Camera/CameraRenderTextures.h"
#include <atomic>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CameraTextureFormat.h"
#include "Runtime/Camera/DeviceMatrixScopes.h"
#include "Runtime/Camera/ICameraTargets.h"
#include "Runtime/Camera/IXRCameraDevice.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Graphics/TextureClasses/RenderTextureServices.h"

namespace
{
Camera* CurrentCamera()
{
    RenderManager* manager = GetRenderManagerPtr();
    return manager != nullptr ? manager->GetCurrentCamera() : nullptr;
}

RenderTexture& AsRenderTexture(Object& o) { return static_cast<RenderTexture&>(o); }

class CamerasForRenderTextures final : public IRenderTextureCameras
{
public:
    bool IsCurrentCameraRendering() override
    {
        Camera* camera = CurrentCamera();
        return camera != nullptr && camera->IsRendering();
    }
    RectInt GetCurrentCameraViewport(bool normalized, int32_t width, int32_t height) override
    {
        Camera* camera = CurrentCamera();
        if (camera == nullptr)
            return RectInt{0, 0, width, height};
        if (!normalized)
            return RoundRectToPixelRect(camera->GetScreenViewportRect());
        const Rectf& n = camera->GetNormalizedViewportRect();
        return RoundRectToPixelRect(Rectf{n.x * float(width), n.y * float(height), n.width * float(width), n.height * float(height)});
    }
    bool GetCurrentCameraScreenRect(RectInt& out) override
    {
        Camera* camera = CurrentCamera();
        if (camera == nullptr)
            return false;
        out = camera->GetScreenViewportRectInt();
        return true;
    }
    bool GetCurrentCameraNormalizedRect(float out[4]) override
    {
        Camera* camera = CurrentCamera();
        if (camera == nullptr)
            return false;
        const Rectf& n = camera->GetNormalizedViewportRect();
        out[0] = n.x, out[1] = n.y, out[2] = n.width, out[3] = n.height;
        return true;
    }
    bool GetEyeViewport(int32_t eye, const float* normalized, float* out) override
    {
        IXRCameraDevice* xr = gXRCameraDevice.Get();
        Rectf r;
        if (xr == nullptr || !xr->GetEyeViewport(eye, Rectf{normalized[0], normalized[1], normalized[2], normalized[3]}, r))
            return false;
        out[0] = r.x, out[1] = r.y, out[2] = r.width, out[3] = r.height;
        return true;
    }
    bool GetCurrentCameraIntermediate(int32_t& colorFormat, bool& defaultHDRFormat, bool& allowDynamicResolution) override
    {
        Camera* camera = CurrentCamera();
        if (camera == nullptr)
            return false;
        colorFormat = ChooseCameraRenderTextureFormat(camera->GetHDR() && ActiveTierAllowsHDR(), false, kCameraFormatAllowDefault);
        GfxDevice* device = GetUncheckedGfxDevice();
        defaultHDRFormat = device != nullptr && colorFormat == device->GetDefaultHDRRenderTextureFormat();
        allowDynamicResolution = camera->GetAllowDynamicResolution();
        return true;
    }
    void ReleaseTargetBuffers(RenderSurfaceBase* surface, RenderTexture& texture) override { Camera::OnRenderSurfaceReleased(&texture, surface); }
    void ReleaseTargetTexture(RenderTexture& texture) override
    {
        Camera::OnRenderTextureDestroyed(&texture);
        if (RenderManager* manager = GetRenderManagerPtr())
            if (CameraStackRenderingState* stack = manager->GetCurrentCameraStack(); stack != nullptr && stack->key.targetTexture == &texture)
                manager->SetCurrentStackTargetTexture(nullptr);
    }
};

class RenderTexturesForCameras final : public ICameraTargets
{
public:
    Object* ResolveRenderTexture(int32_t instanceID) override
    {
        Object* o = instanceID != 0 ? Object::IDToPointer(instanceID) : nullptr;
        return o != nullptr && o->Is<RenderTexture>() ? o : nullptr;
    }
    void GetSize(Object& t, bool scaled, int32_t& width, int32_t& height) override
    {
        RenderTexture& r = AsRenderTexture(t);
        width = scaled ? r.GetScaledWidth() : r.GetDescriptor().width;
        height = scaled ? r.GetScaledHeight() : r.GetDescriptor().height;
    }
    bool IsDynamicallyScalable(Object& t) override { return AsRenderTexture(t).IsDynamicallyScaled(); }
    void Create(Object& t) override { AsRenderTexture(t).Create(false); }
    RenderSurfaceBase* GetColorSurface(Object& t) override { return AsRenderTexture(t).GetColorSurface(); }
    RenderSurfaceBase* GetDepthSurface(Object& t) override { return AsRenderTexture(t).GetDepthSurface(); }
    void Release(Object& t) override { AsRenderTexture(t).Release(); }
    int32_t GetColorFormat(Object& t) override { return AsRenderTexture(t).GetResolvedColorFormat(); }
    int32_t GetSampleCount(Object& t) override { return AsRenderTexture(t).GetDescriptor().antiAliasing; }
    bool IsHDRFormat(int32_t format) override { return IsHalfOrFloatRenderTextureFormat(RenderTextureFormat(format)); }
    bool IsDepthFormat(int32_t format) override { return IsDepthRenderTextureFormat(RenderTextureFormat(format)); }
    int32_t ChooseCameraFormat(bool hdr, bool) override
    {
        GfxDevice* device = GetUncheckedGfxDevice();
        if (device == nullptr)
            return hdr ? kRTFormatDefaultHDR : kRTFormatDefault;
        return hdr ? device->GetDefaultHDRRenderTextureFormat() : device->GetDefaultRenderTextureFormat();
    }
    Object* GetTemporary(const RenderTextureDescriptor& d) override
    {
        RenderBufferManager* pool = GetRenderBufferManager();
        return pool != nullptr ? pool->GetTextures().GetTempBuffer(d) : nullptr;
    }
    void ReleaseTemporary(Object& t) override
    {
        if (RenderBufferManager* pool = GetRenderBufferManager())
            pool->GetTextures().ReleaseTempBuffer(&AsRenderTexture(t));
    }
    Object* GetActive() override { return GetActiveRenderTexture(0); }
};

CamerasForRenderTextures s_Cameras;
RenderTexturesForCameras s_Targets;
// Read from render jobs as well.
std::atomic<bool> s_TargetsInstalled{false};
} // namespace

TestHook<ICameraTargets> gCameraTargetsHook;

ICameraTargets* GetCameraTargets() { return gCameraTargetsHook.Resolve(s_TargetsInstalled.load(std::memory_order_acquire) ? &s_Targets : nullptr); }

void InstallCameraRenderTextures()
{
    gRenderTextureCameras.Install(&s_Cameras);
    s_TargetsInstalled.store(true, std::memory_order_release);
}

void UninstallCameraRenderTextures()
{
    s_TargetsInstalled.store(false, std::memory_order_release);
    gRenderTextureCameras.Uninstall(&s_Cameras);
}
