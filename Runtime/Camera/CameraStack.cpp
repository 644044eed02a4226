#include "Runtime/Camera/CameraStack.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ICameraTargets.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Camera/IXRCameraDevice.h"
#include "Runtime/Graphics/Quality/QualitySettings.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Math/IntegerConversion.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/Utilities/Word.h"


namespace
{
constexpr int32_t kDefaultHDRFormat = 9;

bool IsDeferredPath(int32_t path) { return path == 2 || path == 3; }

bool CameraNeedsIntermediate(Camera& c) { return c.HasImageEffects() || c.GetForceIntoRT(); }
bool CameraWantsDynamicResolution(Camera& c) { return c.GetAllowDynamicResolution() && GetGraphicsCaps().supportsDynamicResolution; }

bool FullViewport(const Rectf& r)
{
    return std::fabs(r.x) <= 1e-6f && std::fabs(r.y) <= 1e-6f && std::fabs(r.width - 1.0f) <= 1e-6f && std::fabs(r.height - 1.0f) <= 1e-6f;
}

Camera* ResolveCamera(int32_t id) { return dynamic_cast<Camera*>(Object::IDToPointer(id)); }

bool StackUsesDynamicScaling(const CameraStackRenderingState& s)
{
    ICameraTargets* targets = GetCameraTargets();
    if (s.key.targetTexture != nullptr)
        return targets != nullptr && targets->IsDynamicallyScalable(*s.key.targetTexture) && GetGraphicsCaps().supportsDynamicResolution;
    const RenderSurfaceBase* surface = s.key.colorBuffers[0] != nullptr ? s.key.colorBuffers[0] : s.key.depthBuffer;
    if (surface != nullptr)
        return (surface->flags & 0x400u) != 0;
    return s.dynamicResolution;
}

int32_t StereoTargetType(const CameraStackRenderingState& s, bool msaaWithCameraTargetCommands)
{
    IXRCameraDevice* vr = gXRCameraDevice.Get();
    if (!FullViewport(s.key.viewport) || vr == nullptr || !vr->HasEyeTexture(0) || s.needsIntermediate || s.hdr || s.deferred ||
        msaaWithCameraTargetCommands || !s.firstStack)
        return kStackTargetStereoIntermediate;
    if (!s.msaa)
        return kStackTargetXREyeTexture;
    const int32_t dimension = vr->GetEyeTextureDimension();
    if (dimension == 5)
        return vr->CanMultisampleTextureArrays() ? kStackTargetXREyeTexture : kStackTargetStereoIntermediateArray;
    if (dimension == 2)
        return vr->CanMultisampleEyeTexture() ? kStackTargetXREyeTexture : kStackTargetStereoIntermediateArray;
    return kStackTargetXREyeTexture;
}

int32_t ComputeTargetType(const CameraStackRenderingState& s, bool msaaWithCameraTargetCommands)
{
    if (s.key.stereoEnabled)
        return StereoTargetType(s, msaaWithCameraTargetCommands);
    ICameraTargets* targets = GetCameraTargets();
    if (s.key.targetTexture != nullptr && targets != nullptr)
    {
        const int32_t format = targets->GetColorFormat(*s.key.targetTexture);
        if (!targets->IsHDRFormat(format) && format != kDefaultHDRFormat && s.hdr && !targets->IsDepthFormat(format))
            return kStackTargetIntermediate;
        return s.deferred && targets->GetSampleCount(*s.key.targetTexture) > 1 ? kStackTargetIntermediate : kStackTargetCamera;
    }
    if (!s.deferred && s.key.explicitColorBufferCount > 0)
        return kStackTargetCamera;
    if (s.needsIntermediate || s.hdr || s.deferred || s.dynamicResolution || (!s.msaa && GetQualityMSAASamples() != 1))
        return kStackTargetIntermediate;
    return kStackTargetBackBuffer;
}

void FindEyeCameras(CameraStackRenderingState& s, Camera* last, Camera* previous)
{
    s.leftEyeCamera = s.rightEyeCamera = nullptr;
    if (last == nullptr)
        return;
    if (last->GetTargetEye() == 2)
        s.rightEyeCamera = last;
    else if (last->GetTargetEye() == 1)
        s.leftEyeCamera = last;
    if (previous == nullptr || !previous->IsStereoEnabled())
        return;
    if (s.leftEyeCamera == last)
        s.rightEyeCamera = previous;
    else if (s.rightEyeCamera == last)
        s.leftEyeCamera = previous;
}

RenderTextureDescriptor IntermediateDescriptor(const CameraStackRenderingState& s)
{
    RenderTextureDescriptor d;
    ICameraTargets* targets = GetCameraTargets();
    const bool scaling = StackUsesDynamicScaling(s);
    d.antiAliasing = s.msaa ? GetQualityMSAASamples() : 1;
    d.colorFormat = targets != nullptr ? targets->ChooseCameraFormat(s.hdr, s.deferred) : 0;
    d.depthFormat = 2;
    IXRCameraDevice* vr = gXRCameraDevice.Get();
    if (s.targetType == kStackTargetIntermediate || vr == nullptr)
    {
        d.width = d.height = -1;
        d.flags = scaling ? 0x486u : 0x86u;
        return d;
    }
    const RenderTextureDescriptor eye = vr->GetEyeTextureDescriptor();
    d.width = RoundHalfUpToInt32(float(eye.width) * s.key.viewport.width);
    d.height = RoundHalfUpToInt32(float(eye.height) * s.key.viewport.height);
    d.volumeDepth = eye.volumeDepth;
    d.dimension = eye.dimension;
    d.usageMode = eye.usageMode;
    d.flags = s.targetType == kStackTargetStereoIntermediateArray ? 0x186u : 0x86u;
    if (!vr->HasEyeTextureCapability() && (eye.flags & 0x80u) == 0)
        d.flags = 0x106u;
    if (vr->WantsIntermediateFlag())
        d.flags |= 0x1000u;
    d.flags = scaling ? (d.flags | 0x400u) : (d.flags & ~0x400u);
    return d;
}

Object* PairTexture(const CameraStackRenderingState& s) { return s.intermediate.GetEyeTexture(s.currentEye); }

// The stack's pair comes from the camera targets' pool, which tests send elsewhere.
class CameraTargetsPool final : public IStereoTexturePool
{
public:
    RenderTexture* Take(const RenderTextureDescriptor& desc) override
    {
        ICameraTargets* targets = GetCameraTargets();
        return targets != nullptr ? static_cast<RenderTexture*>(targets->GetTemporary(desc)) : nullptr;
    }
    void GiveBack(RenderTexture& texture) override
    {
        if (ICameraTargets* targets = GetCameraTargets())
            targets->ReleaseTemporary(texture);
    }
};
CameraTargetsPool s_TargetsPool;

void FillFlagsFromCamera(CameraStackRenderingState& s, Camera& c)
{
    s.needsIntermediate = CameraNeedsIntermediate(c);
    s.hdr = c.GetHDR() && ActiveTierAllowsHDR();
    s.deferred = IsDeferredPath(c.GetEffectiveRenderingPath());
    s.msaa = !s.deferred && c.GetAllowMSAA() && GetQualityMSAASamples() > 1;
    s.dynamicResolution = CameraWantsDynamicResolution(c);
    s.hasCommandBuffers = c.HasCommandBuffers();
}
} // namespace

bool CameraStackKey::operator==(const CameraStackKey& o) const
{
    if (!(viewport == o.viewport) || targetTexture != o.targetTexture || depthBuffer != o.depthBuffer || targetDisplay != o.targetDisplay ||
        stereoEnabled != o.stereoEnabled || singlePassStereo != o.singlePassStereo)
        return false;
    for (int i = 0; i < 8; ++i)
        if (colorBuffers[i] != o.colorBuffers[i])
            return false;
    return true;
}

TestHook<QualityAntiAliasingQuery> gQualityAntiAliasingHook;

int32_t GetQualityMSAASamples()
{
    if (!GetGraphicsCaps().hasMultiSampleRenderTargets)
        return 1;
    QualityAntiAliasingQuery* quality = gQualityAntiAliasingHook.Resolve(&CurrentQualityAntiAliasing);
    return std::clamp(quality != nullptr ? quality() : 1, 1, 8);
}

bool ActiveTierAllowsHDR()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr && settings->GetTierSettings(GetGraphicsCaps().activeTier).useHDR;
}

CameraStackKey MakeCameraStackKey(Camera& camera)
{
    CameraStackKey key;
    key.viewport = camera.GetNormalizedViewportRect();
    key.targetTexture = camera.GetTargetTexture();
    GfxDevice* device = GetUncheckedGfxDevice();
    const RenderSurfaceBase* backBuffer = device != nullptr ? device->GetBackBufferColorSurface() : nullptr;
    for (int i = 0; i < camera.GetTargetColorBufferCount() && i < 8; ++i)
    {
        key.colorBuffers[i] = camera.GetTargetColorBuffer(i);
        if (key.colorBuffers[i] != nullptr && key.colorBuffers[i] != backBuffer)
            ++key.explicitColorBufferCount;
    }
    key.depthBuffer = camera.GetTargetDepthBuffer();
    key.targetDisplay = camera.GetTargetDisplay();
    key.stereoEnabled = camera.IsStereoEnabled();
    key.singlePassStereo = key.stereoEnabled && device != nullptr ? device->GetSinglePassStereo() : 0;
    // A stereo camera draws where the device puts its first eye.
    if (IXRCameraDevice* xr = gXRCameraDevice.Get(); xr != nullptr && key.stereoEnabled)
    {
        Rectf eye;
        if (xr->GetEyeViewport((camera.GetTargetEye() & 1) != 0 ? 0 : 1, key.viewport, eye))
            key.viewport = eye;
    }
    return key;
}

void BuildCameraStacks(const dynamic_array<Camera*>& cameras, dynamic_array<CameraStack>& out)
{
    out.clear();
    const bool deviceScales = GetGraphicsCaps().supportsDynamicResolution;
    CameraStackKey previous;
    for (Camera* camera : cameras)
    {
        if (camera == nullptr || !camera->GetEnabled())
            continue;
        CameraStackKey key = MakeCameraStackKey(*camera);
        if (out.empty() || !(key == previous))
            out.push_back(CameraStack());
        CameraStack& stack = out.back();
        stack.cameras.push_back(camera->GetInstanceID());
        stack.needsIntermediate |= CameraNeedsIntermediate(*camera);
        stack.hdr |= camera->GetHDR();
        stack.msaa |= camera->GetAllowMSAA();
        stack.dynamicResolution |= camera->GetAllowDynamicResolution() && deviceScales;
        stack.hasCommandBuffers |= camera->HasCommandBuffers();
        stack.deferred |= IsDeferredPath(camera->GetEffectiveRenderingPath());
        stack.key = key;
        previous = key;
    }
    const bool tierHDR = ActiveTierAllowsHDR();
    for (CameraStack& stack : out)
    {
        if (stack.deferred || GetQualityMSAASamples() <= 1)
            stack.msaa = false;
        stack.hdr = stack.hdr && tierHDR;
    }
}

void BeginCameraStack(CameraStackRenderingState& s, const CameraStack& stack, bool firstStack)
{
    s.needsIntermediate = stack.needsIntermediate;
    s.hdr = stack.hdr;
    s.deferred = stack.deferred;
    s.msaa = stack.msaa;
    s.dynamicResolution = stack.dynamicResolution;
    s.hasCommandBuffers = stack.hasCommandBuffers;
    s.key = stack.key;
    s.firstStack = firstStack;
    const size_t n = stack.cameras.size();
    Camera* last = n > 0 ? ResolveCamera(stack.cameras[n - 1]) : nullptr;
    Camera* previous = n > 1 ? ResolveCamera(stack.cameras[n - 2]) : nullptr;
    FindEyeCameras(s, last, previous);
    s.firstCamera = n > 0 ? ResolveCamera(stack.cameras[0]) : nullptr;
    s.lastCamera = last;
    bool msaaWithCameraTargetCommands = false;
    for (int32_t id : stack.cameras)
        if (Camera* c = ResolveCamera(id))
            msaaWithCameraTargetCommands |= s.msaa && c->HasCommandBufferWithFlag();
    s.targetType = ComputeTargetType(s, msaaWithCameraTargetCommands);
    if (IXRCameraDevice* vr = gXRCameraDevice.Get())
        vr->SetStackForwardRendered(!s.deferred);
}

void SetCurrentStackCamera(CameraStackRenderingState& state, Camera* camera) { state.currentCamera = camera; }

void FinishStereoCameraStack(CameraStackRenderingState& s)
{
    IXRCameraDevice* vr = gXRCameraDevice.Get();
    if (vr == nullptr || s.targetType < kStackTargetStereoIntermediate)
        return;
    RenderTexture* left = s.intermediate.GetEyeTexture(0);
    RenderTexture* right = s.intermediate.GetEyeTexture(1);
    vr->SubmitStereoIntermediate(left, right != left ? right : nullptr, s.targetType == kStackTargetStereoIntermediateArray);
    vr->SetStackCamera(s.currentCamera);
    vr->StackFinished();
}

void EndCameraStack(CameraStackRenderingState& s)
{
    ICameraTargets* targets = GetCameraTargets();
    for (Object*& t : s.builtinTemporaries)
    {
        if (t != nullptr && targets != nullptr)
            targets->ReleaseTemporary(*t);
        t = nullptr;
    }
    if (s.intermediate.IsAllocated())
        s.intermediate.Release();
}

bool IsLastCameraInStack(const CameraStackRenderingState& s) { return s.currentCamera == s.lastCamera; }
Camera* GetCurrentStackCamera(const CameraStackRenderingState& s) { return s.currentCamera; }
void SetStackTargetTexture(CameraStackRenderingState& s, Object* texture) { s.key.targetTexture = texture; }

Object* GetCameraStackTarget(CameraStackRenderingState& s, bool intermediate)
{
    IXRCameraDevice* vr = gXRCameraDevice.Get();
    switch (s.targetType)
    {
        case kStackTargetBackBuffer:
            return nullptr;
        case kStackTargetCamera:
            if (s.key.targetTexture != nullptr)
                return s.key.targetTexture;
            return s.currentCamera != nullptr && !IsLastCameraInStack(s) ? s.currentCamera->GetCurrentTarget() : nullptr;
        case kStackTargetIntermediate:
            if (!intermediate && IsLastCameraInStack(s))
                return s.currentCamera != nullptr ? s.currentCamera->GetTargetTexture() : nullptr;
            return PairTexture(s);
        default:
        {
            const bool neither = s.currentCamera != s.leftEyeCamera && s.currentCamera != s.rightEyeCamera && !IsLastCameraInStack(s);
            Object* eye = vr != nullptr ? vr->GetEyeTexture(s.currentEye) : nullptr;
            if (s.targetType == kStackTargetStereoIntermediateArray)
                return PairTexture(s);
            if (s.targetType == kStackTargetXREyeTexture)
                return eye;
            return intermediate || neither ? PairTexture(s) : eye;
        }
    }
}

Object* GetCameraStackFinalTarget(CameraStackRenderingState& s)
{
    if (s.targetType == kStackTargetBackBuffer)
        return nullptr;
    if (s.targetType >= kStackTargetStereoIntermediate)
    {
        IXRCameraDevice* vr = gXRCameraDevice.Get();
        return vr != nullptr ? vr->GetEyeTexture(s.currentEye) : nullptr;
    }
    return s.currentCamera != nullptr ? s.currentCamera->GetTargetTexture() : nullptr;
}

Object* EnsureCameraStackTarget(CameraStackRenderingState& s)
{
    IXRCameraDevice* vr = gXRCameraDevice.Get();
    switch (s.targetType)
    {
        case kStackTargetCamera:
            return s.key.targetTexture;
        case kStackTargetBackBuffer:
            return nullptr;
        case kStackTargetXREyeTexture:
            return vr != nullptr ? vr->GetEyeTexture(s.currentEye) : nullptr;
        default:
            break;
    }
    if (!s.intermediate.IsAllocated())
    {
        if (GetCameraTargets() == nullptr)
            return nullptr;
        s.intermediate.Allocate(IntermediateDescriptor(s), &s_TargetsPool);
    }
    return PairTexture(s);
}

bool StackStartsWithoutColorClear(const CameraStackRenderingState& s)
{
    if (s.targetType == kStackTargetCamera || s.targetType == kStackTargetBackBuffer)
        return false;
    return s.currentCamera != nullptr && s.currentCamera == s.firstCamera &&
           (s.currentCamera->GetClearFlags() == kCameraClearDepth || s.currentCamera->GetClearFlags() == kCameraClearNothing);
}

Object* GetBuiltinTemporary(const CameraStackRenderingState& s, int32_t type)
{
    if (type == kBuiltinTemporaryActive)
    {
        ICameraTargets* targets = GetCameraTargets();
        return targets != nullptr ? targets->GetActive() : nullptr;
    }
    return type >= 0 && type < kBuiltinTemporaryCount ? s.builtinTemporaries[type] : nullptr;
}

Object* CreateBuiltinTemporary(CameraStackRenderingState& s, int32_t type, int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat,
                               int32_t readWrite, uint32_t flags, int32_t samples)
{
    ICameraTargets* targets = GetCameraTargets();
    if (type == kBuiltinTemporaryActive)
        return targets != nullptr ? targets->GetActive() : nullptr;
    if (type < 0 || type >= kBuiltinTemporaryCount)
        return nullptr;
    if (s.builtinTemporaries[type] != nullptr)
        return s.builtinTemporaries[type];
    RenderTextureDescriptor d;
    d.width = width;
    d.height = height;
    d.depthFormat = depthFormat;
    d.colorFormat = colorFormat;
    d.antiAliasing = samples;
    // The pool reads and writes sRGB unless the linear read-write mode is asked for.
    d.flags = readWrite == 1 ? (flags & ~uint32_t(kRTFlagSRGB)) : (flags | kRTFlagSRGB);
    if (StackUsesDynamicScaling(s))
        d.flags |= 0x40u;
    d.volumeDepth = 1;
    IXRCameraDevice* vr = gXRCameraDevice.Get();
    if (s.targetType == kStackTargetStereoIntermediate && vr != nullptr)
    {
        const RenderTextureDescriptor eye = vr->GetEyeTextureDescriptor();
        if (d.width == -1)
            d.width = RoundHalfUpToInt32(float(eye.width) * s.key.viewport.width);
        if (d.height == -1)
            d.height = RoundHalfUpToInt32(float(eye.height) * s.key.viewport.height);
        if (eye.dimension == 5)
        {
            d.volumeDepth = 2;
            d.flags |= 0x20u;
        }
    }
    Object* texture = targets != nullptr ? targets->GetTemporary(d) : nullptr;
    if (texture == nullptr)
        AssertString(Format("Failed to create temporary builtin render texture (type %i size %ix%i color format %i depth format %i)", type, width, height,
                            colorFormat, depthFormat)
                         .c_str());
    s.builtinTemporaries[type] = texture;
    return texture;
}

CameraStackScope::CameraStackScope(Camera& camera)
{
    RenderManager& manager = GetRenderManager();
    m_PreviousCamera = manager.GetCurrentCamera();
    m_PreviousState = manager.GetCurrentCameraStack();
    CameraStackRenderingState& s = m_State;
    s.firstStack = true;
    FillFlagsFromCamera(s, camera);
    s.key = MakeCameraStackKey(camera);
    s.currentCamera = s.firstCamera = s.lastCamera = &camera;
    FindEyeCameras(s, &camera, nullptr);
    s.targetType = ComputeTargetType(s, s.msaa && camera.HasCommandBufferWithFlag());
    manager.SetCurrentCamera(&camera, &s);
    camera.SetCurrentTargetFromStack(EnsureCameraStackTarget(s));
}

CameraStackScope::~CameraStackScope()
{
    EndCameraStack(m_State);
    GetRenderManager().SetCurrentCamera(m_PreviousCamera, m_PreviousState);
}
