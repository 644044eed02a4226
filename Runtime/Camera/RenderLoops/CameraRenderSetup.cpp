// A camera's device set-up before drawing: targets and viewport, matrices and the camera's
// built-in shader values, clearing by clear mode, the skybox, and single-pass stereo.
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderServices.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/DeviceMatrixScopes.h"
#include "Runtime/Camera/ICameraTargets.h"
#include "Runtime/Camera/IXRCameraDevice.h"
#include "Runtime/Camera/RenderLoops/CameraBuiltins.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPasses.h"
#include "Runtime/Camera/RenderLoops/SkyboxComponent.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsEventListeners.h"
#include "Runtime/Graphics/Helpers/Billboards.h"
#include "Runtime/Graphics/Helpers/GraphicsBlitServices.h"
#include "Runtime/Graphics/Helpers/GraphicsHelper.h"
#include "Runtime/Graphics/Quality/QualitySettings.h"
#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/PassApplication.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Shaders/Base/PropertyIdsOfRun.h"

namespace
{
constexpr int32_t kHDRTargetBit = 23;
constexpr int32_t kSideBySideBit = 27;
constexpr int32_t kInstancedBit = 29;
constexpr int32_t kMultiviewBit = 30;
constexpr int32_t kOmniStereoBit = 31;
constexpr int32_t kNonStereoEye = 2;
constexpr int32_t kLinearColorSpace = 1;

FastPropertyName ReflectionProperty()
{
    static PropertyIdsOfRun<FastPropertyName> name;
    return name.Get([] { return ResolveFastPropertyName("_Reflection"); });
}

Matrix4x4f FlipZ(const Matrix4x4f& view)
{
    Matrix4x4f m = view;
    for (int c = 0; c < 4; ++c)
        m.Get(2, c) = -m.Get(2, c);
    return m;
}

Matrix4x4f Inverse(const Matrix4x4f& m)
{
    Matrix4x4f out;
    InvertMatrixGeneral(m, out);
    return out;
}

bool IsOrthographicProjection(const Matrix4x4f& p)
{
    return p.Get(3, 0) == 0.0f && p.Get(3, 1) == 0.0f && p.Get(3, 2) == 0.0f && p.Get(3, 3) == 1.0f;
}

RenderTexture* AsRenderTexture(Object* o) { return dynamic_cast<RenderTexture*>(o); }
} // namespace

Vector4f CalculateZBufferParams(float zNear, float zFar, bool reversed)
{
    const float r = zFar / zNear, x = 1.0f - r;
    return reversed ? Vector4f(-x, 1.0f, -x / zFar, 1.0f / zFar) : Vector4f(x, r, x / zFar, r / zFar);
}

ColorRGBAf BackgroundToLinear(const ColorRGBAf& c)
{
    auto channel = [](float v) {
        if (v <= 0.04045f)
            return v / 12.92f;
        if (v < 1.0f)
            return powf((v + 0.055f) / 1.055f, 2.4f);
        if (v == 1.0f)
            return 1.0f;
        return powf(v, 2.2f);
    };
    return ColorRGBAf(channel(c.r), channel(c.g), channel(c.b), c.a);
}

CameraRenderMatrices Camera::GetRenderMatrices()
{
    CameraRenderMatrices m;
    m.view = GetWorldToCameraMatrix();
    m.projection = GetProjectionMatrix();
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    m.position = Vector3f(cameraToWorld.Get(0, 3), cameraToWorld.Get(1, 3), cameraToWorld.Get(2, 3));
    m.stereoSeparation = GetStereoSeparation();
    return m;
}

void Camera::SetupRender(ShaderStateContext& passContext, int32_t renderFlags) { SetupRenderWithMatrices(passContext, GetRenderMatrices(), renderFlags); }

void Camera::SetupRenderWithMatrices(ShaderStateContext& passContext, const CameraRenderMatrices& m, int32_t renderFlags)
{
    GfxDevice& device = GetGfxDevice();
    // The temporaries the set-up asks for follow the camera's stereo mode.
    SetRenderBufferStereoMode(!IsStereoEnabled() ? 0 : (device.GetSinglePassStereo() != 0 ? 2 : 1));
    ICameraTargets* targets = GetCameraTargets();
    m_State.m_HDRInUse = m_CurrentTarget != nullptr && targets != nullptr && targets->IsHDRFormat(targets->GetColorFormat(*m_CurrentTarget));
    if (m_State.m_HDRInUse)
        passContext.keywords.Enable(kHDRTargetBit);
    else
        passContext.keywords.Disable(kHDRTargetBit);
    device.SetSRGBWrite(GetActiveColorSpace() == kLinearColorSpace);
    if ((renderFlags & kRenderFlagSetRenderTarget) != 0)
        SetActiveTargetAndViewport();
    device.SetProjectionMatrix(m.projection);
    device.SetViewMatrix(m.view);

    SetShaderTimeValues(-1.0f);
    BuiltinParamValues& builtins = device.GetBuiltinParamValues();
    const float zNear = GetProjectionNear(), zFar = GetProjectionFar();
    builtins.vectors[kCameraBuiltinWorldSpaceCameraPos] = Vector4f(m.position.x, m.position.y, m.position.z, 0.0f);
    builtins.vectors[kCameraBuiltinProjectionParams] =
        Vector4f(device.GetInvertProjectionMatrix() ? -1.0f : 1.0f, zNear, zFar, zFar != 0.0f ? 1.0f / zFar : 1.0f);
    const Rectf screen = GetScreenViewportRect();
    builtins.vectors[kCameraBuiltinScreenParams] = Vector4f(screen.width, screen.height, 1.0f + 1.0f / screen.width, 1.0f + 1.0f / screen.height);
    builtins.vectors[kCameraBuiltinZBufferParams] = CalculateZBufferParams(zNear, zFar, GetGraphicsCaps().usesReversedZBuffer);
    const float size = m_State.m_OrthographicSize;
    builtins.vectors[kCameraBuiltinOrthoParams] = Vector4f(size * m_State.m_Aspect, size, 0.0f, IsOrthographicProjection(m.projection) ? 1.0f : 0.0f);
    const Matrix4x4f worldToCamera = FlipZ(m.view), cameraToWorld = Inverse(worldToCamera), inverseProjection = Inverse(m.projection);
    builtins.matrices[kCameraBuiltinWorldToCamera] = worldToCamera;
    builtins.matrices[kCameraBuiltinCameraToWorld] = cameraToWorld;
    builtins.matrices[kCameraBuiltinCameraProjection] = m.projection;
    builtins.matrices[kCameraBuiltinCameraInvProjection] = inverseProjection;
    if (passContext.keywords.IsEnabled(kOmniStereoBit))
    {
        const float half = m.stereoSeparation * 0.5f;
        const float x = builtins.vectors[kCameraBuiltinStereoEyeIndex].x == 0.0f ? -half : half;
        builtins.vectors[kCameraBuiltinHalfStereoSeparation] = Vector4f(x, 0.0f, 0.0f, 0.0f);
    }
    builtins.changed = 1;
    const QualitySettings* quality = GetQualitySettingsPtr();
    SetupBillboardBuiltins(passContext.keywords, builtins, quality != nullptr && quality->GetCurrent().billboardsFaceCameraPosition, m.view,
                           m.position);
    device.SetStereoMatrix(kNonStereoEye, kCameraBuiltinWorldToCamera, worldToCamera);
    device.SetStereoMatrix(kNonStereoEye, kCameraBuiltinCameraToWorld, cameraToWorld);
    device.SetStereoMatrix(kNonStereoEye, kCameraBuiltinCameraInvProjection, inverseProjection);

    Matrix4x4f reflection = Matrix4x4f::identity;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            reflection.Get(r, c) = worldToCamera.Get(r, c) * (c == 1 ? -1.0f : 1.0f);
    if (const FastPropertyName name = ReflectionProperty(); name.IsValid())
        passContext.properties.SetMatrix(name, reflection, 0);
    SetRenderBufferStereoMode(0);
}

bool Camera::ActivateTargets()
{
    GfxDevice& device = GetGfxDevice();
    ICameraTargets* targets = GetCameraTargets();
    RenderSurfaceBase* colors[kCameraTargetBufferCount];
    RenderSurfaceBase* depth;
    RenderTexture* textures[kCameraTargetBufferCount] = {};
    int32_t count = 1;
    if (m_CurrentTarget != nullptr && targets != nullptr)
    {
        colors[0] = targets->GetColorSurface(*m_CurrentTarget);
        depth = targets->GetDepthSurface(*m_CurrentTarget);
        textures[0] = AsRenderTexture(m_CurrentTarget);
    }
    else
    {
        count = m_State.m_TargetColorBufferCount;
        for (int32_t i = 0; i < count; ++i)
        {
            colors[i] = m_State.m_TargetColorBuffers[i];
            textures[i] = AsRenderTexture(m_State.m_TargetBufferTextures[i]);
        }
        if (colors[0] == nullptr)
            colors[0] = device.GetBackBufferColorSurface();
        depth = m_State.m_TargetDepthBuffer != nullptr ? m_State.m_TargetDepthBuffer : device.GetBackBufferDepthSurface();
    }
    if (m_KeepExplicitDepthBuffer)
        depth = m_State.m_TargetDepthBuffer;
    else if (m_CurrentTarget == nullptr)
        m_CurrentTarget = m_State.m_TargetBufferTextures[0];
    const int32_t mode = GetSinglePassStereoMode();
    const int32_t slice = m_CurrentTarget != nullptr && (mode == 2 || mode == 3) ? -1 : 0;
    SetActiveRenderTextureMRT(count, colors, depth, textures, 0, -1, slice, 0);
    return colors[0] == device.GetBackBufferColorSurface();
}

Rectf Camera::GetCameraTargetRect()
{
    ICameraTargets* targets = GetCameraTargets();
    Object* current = m_CurrentTarget;
    const bool intermediate = current != nullptr && targets != nullptr && current != GetTargetTexture() && current != m_State.m_TargetBufferTextures[0];
    IXRCameraDevice* xr = gXRCameraDevice.Get();
    const bool eyeTexture = xr != nullptr && (xr->GetEyeTexture(0) == current || xr->GetEyeTexture(1) == current);
    if (intermediate && (!eyeTexture || !m_RendersToEyeTexture ||
                         GraphicsEventListeners::Query(GraphicsEventListeners::kQueryWholeEyeTexture, GraphicsEventListeners::kQueryAny)))
    {
        int32_t width = 0, height = 0;
        targets->GetSize(*current, targets->IsDynamicallyScalable(*current), width, height);
        return Rectf{0.0f, 0.0f, float(width), float(height)};
    }
    return GetScreenViewportRect(true);
}

void Camera::SetActiveTargetAndViewport()
{
    const bool backBuffer = ActivateTargets();
    const Rectf rect = backBuffer ? GetScreenViewportRect() : GetCameraTargetRect();
    GetGfxDevice().SetViewport(RoundRectToPixelRect(rect));
}

Object* Camera::GetSkyboxMaterial() const
{
    if (const GameObject* go = GetGameObjectPtr())
        if (const SkyboxComponent* own = go->QueryComponent<SkyboxComponent>(); own != nullptr && own->GetEnabled())
            if (Material* material = own->GetMaterial())
                return material;
    SkyboxMaterialFunction* skybox = GetRenderLoopPasses().renderSettingsSkybox;
    return skybox != nullptr ? skybox() : nullptr;
}

void Camera::ClearTarget(bool colorOnly)
{
    GfxDevice& device = GetGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool skybox = GetSkyboxMaterial() != nullptr;
    const uint32_t mode = m_State.m_ClearFlags;
    ColorRGBAf color(0.0f, 0.0f, 0.0f, 0.0f);
    if (!(skybox && mode == kCameraClearSkybox))
    {
        color = m_State.m_BackGroundColor;
        const int32_t renderer = device.GetRenderer();
        const bool linear = (renderer == 11 || renderer == 16) ? GetActiveColorSpace() == kLinearColorSpace : device.GetSRGBWrite();
        if (linear)
            color = BackgroundToLinear(color);
    }
    uint32_t bits;
    switch (mode)
    {
        case kCameraClearSkybox:
            bits = skybox && !caps.alwaysClearColor ? 6u : 7u;
            break;
        case kCameraClearNothing:
            return;
        case kCameraClearDepth:
            bits = 6u;
            break;
        default:
            bits = 7u;
            break;
    }
    if (colorOnly)
        bits &= kClearTargetColor;
    const Rectf r = GetCameraTargetRect();
    if (device.GetSinglePassStereo() != 0)
    {
        const int32_t w = int32_t(std::floor(r.width + 0.5f)), h = int32_t(std::floor(r.height + 0.5f));
        RectInt left{0, 0, w, h}, right{0, 0, w, h};
        if (device.GetSinglePassStereo() == 1)
        {
            ICameraTargets* targets = GetCameraTargets();
            int32_t targetWidth = 0, targetHeight = 0;
            if (m_CurrentTarget != nullptr && targets != nullptr)
                targets->GetSize(*m_CurrentTarget, false, targetWidth, targetHeight);
            else if (const RenderSurfaceBase* back = device.GetBackBufferColorSurface())
                targetWidth = back->width;
            const int32_t half = std::min(targetWidth / 2, w);
            left.width = right.width = half;
            right.x = half;
        }
        device.GetStereoSupport().SetEyeScissorRects(left, right);
    }
    else
        device.SetScissorRect(RoundRectToPixelRect(r));
    const uint64_t start = GfxStatsNowNanoseconds();
    GraphicsHelper::Clear(bits, color, 1.0f, 0, nullptr);
    device.GetFrameStats().clearTime += GfxStatsNowNanoseconds() - start;
    device.DisableScissor();
}

void Camera::RenderSkybox(ShaderStateContext& passContext)
{
    Object* material = GetSkyboxMaterial();
    if (m_State.m_ClearFlags != kCameraClearSkybox || material == nullptr)
        return;
    RenderNodeQueue queue(kMemTempJobAlloc);
    ExecuteCommandBuffers(14, passContext, queue);
    if (DrawSkyboxFunction* draw = GetRenderLoopPasses().drawSkybox)
        draw(*this, *material);
    ExecuteCommandBuffers(15, passContext, queue);
}

void Camera::CopyTargetIntoIntermediate(CameraStackRenderingState& stack)
{
    ICameraTargets* targets = GetCameraTargets();
    RenderTexture* intermediate = AsRenderTexture(GetCameraStackTarget(stack, true));
    Object* finalObject = GetCameraStackFinalTarget(stack);
    if (targets == nullptr || intermediate == nullptr || intermediate == finalObject)
        return;
    RenderTexture* finalTarget = AsRenderTexture(finalObject);
    GfxDevice& device = GetGfxDevice();
    const SavedRenderTargets previous(device);
    const GfxViewState view = GfxViewState::Save(device);

    int32_t finalWidth = 0, finalHeight = 0, finalFormat, finalSamples;
    bool finalSRGB;
    if (finalTarget != nullptr)
    {
        targets->GetSize(*finalTarget, false, finalWidth, finalHeight);
        finalFormat = targets->GetColorFormat(*finalTarget);
        finalSamples = targets->GetSampleCount(*finalTarget);
        finalSRGB = (finalTarget->GetDescriptor().flags & kRTFlagSRGB) != 0;
    }
    else
    {
        const RenderSurfaceBase* back = device.GetBackBufferColorSurface();
        finalFormat = device.GetDefaultRenderTextureFormat();
        finalSamples = back != nullptr ? back->samples : 1;
        finalSRGB = GetActiveColorSpace() == kLinearColorSpace;
    }
    finalSamples = std::max(finalSamples, 1);
    SetActiveRenderTexture(finalTarget, 0, -1, 0, 0);

    RectInt rect = RoundRectToPixelRect(GetScreenViewportRect());
    // Where texture rows start at the top the grab counts rows from the top; the camera's
    // rectangle counts them from the bottom.
    if (finalTarget != nullptr && GetGraphicsCaps().uvStartsAtTop)
        rect.y = finalHeight - rect.y - rect.height;
    int32_t width = 0, height = 0;
    targets->GetSize(*intermediate, targets->IsDynamicallyScalable(*intermediate), width, height);
    if (width == rect.width && height == rect.height && targets->GetColorFormat(*intermediate) == finalFormat)
        GrabPixels(*intermediate, rect.x, rect.y, rect.width, rect.height);
    else
    {
        // The grab copies texels as they are: it lands in a texture like the final target, and
        // the blit scales and converts.
        RenderTextureDescriptor d;
        d.width = rect.width;
        d.height = rect.height;
        d.colorFormat = finalFormat;
        d.depthFormat = 0;
        d.antiAliasing = finalSamples;
        d.flags = finalSRGB ? (d.flags | kRTFlagSRGB) : (d.flags & ~uint32_t(kRTFlagSRGB));
        if (RenderTexture* temporary = AsRenderTexture(targets->GetTemporary(d)))
        {
            GrabPixels(*temporary, rect.x, rect.y, rect.width, rect.height);
            if (IGraphicsBlit* blit = gGraphicsBlit.Get())
                blit->Blit(temporary, intermediate, 0, Vector2f(1, 1), Vector2f(0, 0), kBlitSetRenderTarget);
            targets->ReleaseTemporary(*temporary);
        }
    }
    // Clearing nothing would leave the fresh intermediate's depth undefined; the final
    // target's depth is not carried over.
    if (m_State.m_ClearFlags == kCameraClearNothing)
    {
        SetActiveRenderTexture(intermediate, 0, -1, 0, 0);
        GraphicsHelper::Clear(kClearTargetDepth | kClearTargetStencil, ColorRGBAf(0, 0, 0, 0), 1.0f, 0, nullptr);
    }
    previous.Restore(kSetActiveKeepViewport);
    view.Restore(device);
}

// ---- stereo ----

int32_t Camera::GetSinglePassStereoMode() const
{
    if (!IsStereoEnabled() || !CanUseSinglePassStereo() || !DeviceSupportsSinglePass())
        return 0;
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    switch (settings != nullptr ? settings->GetStereoRenderingPath() : 0)
    {
        case 1:
            return GetGraphicsCaps().singlePassStereoSupport;
        case 2:
            return gXRCameraDevice.Get()->SupportsSinglePassInstancing() ? 2 : 0;
        default:
            return 0;
    }
}

bool Camera::CanUseSinglePassStereo() const
{
    if (!IsStereoEnabled() || m_State.m_StereoViewMode == 1 || (m_State.m_TargetEye != 3 && !DeviceSupportsSinglePass()))
        return false;
    return m_State.m_ImplicitStereoProjection || (m_HasExplicitStereoNonJittered[0] && m_HasExplicitStereoNonJittered[1]);
}

void Camera::BeginSinglePassStereo(ShaderStateContext& passContext, int32_t renderFlags)
{
    GfxDevice& device = GetGfxDevice();
    const int32_t kind = GetGraphicsCaps().singlePassStereoSupport;
    if ((renderFlags & kRenderFlagStereoSideBySide) != 0)
    {
        device.SetSinglePassStereo(kind);
        passContext.keywords.Enable(kSideBySideBit);
    }
    else if ((renderFlags & kRenderFlagStereoInstanced) != 0)
    {
        device.SetSinglePassStereo(2);
        passContext.keywords.Enable(kInstancedBit);
    }
    else if ((renderFlags & kRenderFlagStereoMultiview) != 0)
    {
        device.SetSinglePassStereo(kind);
        passContext.keywords.Enable(kMultiviewBit);
    }
    else
        return;
    SetupStereoEyes();
}

void Camera::EndSinglePassStereo(ShaderStateContext& passContext, int32_t renderFlags)
{
    GfxDevice& device = GetGfxDevice();
    if (device.GetSinglePassStereo() == 0)
        return;
    device.SetSinglePassStereo(0);
    if ((renderFlags & kRenderFlagStereoSideBySide) != 0)
        passContext.keywords.Disable(kSideBySideBit);
    else if ((renderFlags & kRenderFlagStereoInstanced) != 0)
        passContext.keywords.Disable(kInstancedBit);
    else if ((renderFlags & kRenderFlagStereoMultiview) != 0)
        passContext.keywords.Disable(kMultiviewBit);
}

RectInt Camera::EyeViewport(int32_t eye)
{
    GfxDevice& device = GetGfxDevice();
    IXRCameraDevice* xr = gXRCameraDevice.Get();
    Rectf r;
    if (xr == nullptr || !xr->GetEyeViewport(eye, m_State.m_NormalizedViewPortRect, r))
        return device.GetViewport();
    Rectf target = GetRenderTargetSize(true, false);
    if (ICameraTargets* targets = GetCameraTargets(); targets != nullptr && m_CurrentTarget != nullptr)
    {
        int32_t width = 0, height = 0;
        targets->GetSize(*m_CurrentTarget, false, width, height);
        target = Rectf{0.0f, 0.0f, float(width), float(height)};
    }
    const Rectf pixels{r.x * target.width, r.y * target.height, std::min(std::ceil(r.width * target.width), target.width),
                       std::min(std::ceil(r.height * target.height), target.height)};
    return RoundRectToPixelRect(pixels);
}

void Camera::SetupStereoEyes()
{
    GfxDevice& device = GetGfxDevice();
    const int32_t firstEye = (m_State.m_TargetEye & 1) != 0 ? 0 : 1, lastEye = (m_State.m_TargetEye & 2) != 0 ? 1 : 0;
    for (int32_t eye = firstEye; eye <= lastEye; ++eye)
    {
        const Matrix4x4f& view = GetStereoViewMatrix(eye);
        const Matrix4x4f projection = GetEyeProjection(eye);
        device.SetStereoMatrix(eye, 0, projection);
        device.SetStereoMatrix(eye, 1, view);
        device.SetStereoMatrix(eye, 16, projection);
        device.SetStereoMatrix(eye, 17, Inverse(projection));
        const Matrix4x4f worldToCamera = FlipZ(view);
        device.SetStereoMatrix(eye, 4, worldToCamera);
        device.SetStereoMatrix(eye, 5, Inverse(worldToCamera));
        device.SetStereoEyeViewport(eye, EyeViewport(eye));
    }
}
