// A camera's render for the XR device: culled and rendered eye by eye, or culled once with the
// device's combined matrices and rendered for both eyes in one pass.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/IXRCameraDevice.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Shadows/LightShadowCache.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsEventListeners.h"

namespace
{
// The lists of renderers drawn only this frame: the scene's and the camera's own.
void PrepareResults(Camera& camera, CullResults& results)
{
    RendererScene* scene = GetRendererScenePtr();
    results.intermediateRendererLists[0] = scene != nullptr ? &scene->GetIntermediateRenderers() : nullptr;
    RenderManager* manager = GetRenderManagerPtr();
    results.intermediateRendererLists[1] = manager != nullptr ? manager->GetIntermediateRenderers().Find(camera.GetInstanceID()) : nullptr;
}

int32_t SinglePassRenderFlag(int32_t mode)
{
    switch (mode)
    {
        case 1:
            return kRenderFlagStereoSideBySide;
        case 2:
            return kRenderFlagStereoInstanced;
        case 3:
            return kRenderFlagStereoMultiview;
        default:
            return 0;
    }
}
} // namespace

void Camera::StereoRender(int32_t renderFlags, int32_t cullFlags, PerformEyeRenderFunction& eyeRender)
{
    m_RendersToEyeTexture = 1;
    const CameraMatrixState savedMatrices = GetMatrixState();
    const Rectf savedViewport = m_State.m_NormalizedViewPortRect;
    IXRCameraDevice* xr = gXRCameraDevice.Get();
    CullResults results[2];
    if (xr != nullptr)
    {
        if (m_State.m_StereoViewMode != 0 && ExplicitEyeViewsMatchDevice())
            m_State.m_StereoViewMode = 2;
        const int32_t firstEye = (m_State.m_TargetEye & 1) != 0 ? 0 : 1;
        const int32_t lastEye = (m_State.m_TargetEye & 2) != 0 ? 1 : 0;
        const int32_t singlePassMode = GetSinglePassStereoMode();
        float aspect = m_State.m_Aspect;
        if (xr->GetEyeAspect(firstEye, aspect))
        {
            m_State.m_Aspect = aspect;
            SetDirty();
            m_State.m_ImplicitAspect = 0;
            if (m_State.m_projectionMatrixMode == kProjectionPhysical)
                UpdatePhysicalProjectionValues();
        }

        const bool cullOnce = CanUseSinglePassStereo();
        if (cullOnce)
        {
            Matrix4x4f view, projection;
            xr->GetCullingMatrices(m_State.m_NearClip, m_State.m_FarClip, view, projection);
            SetWorldToCameraMatrix(view);
            SetProjectionMatrix(projection);
            PrepareResults(*this, results[0]);
            Cull(results[0], cullFlags | kCullFlagStereo);
        }
        else
        {
            m_RendersToEyeTexture = 0;
            for (int32_t eye = firstEye; eye <= lastEye; ++eye)
            {
                SetWorldToCameraMatrix(GetStereoViewMatrix(eye));
                SetProjectionMatrix(GetStereoProjectionMatrix(eye));
                PrepareResults(*this, results[eye]);
                Cull(results[eye], cullFlags);
            }
        }
        UpdateVelocity();

        const bool singlePass = singlePassMode != 0 && CanUseSinglePassStereo() && (m_State.m_TargetEye == 3 || xr->SupportsSinglePass());
        if (singlePass)
        {
            // The device draws only the targeted eyes; later cameras get its mask back.
            GfxDevice& device = GetGfxDevice();
            const int32_t previousMask = device.GetActiveStereoEye();
            device.SetActiveStereoEye(m_State.m_TargetEye);
            xr->BeginEye(*this, 0, true);
            SetWorldToCameraMatrix(GetStereoViewMatrix(0));
            SetProjectionMatrix(GetStereoProjectionMatrix(0));
            const bool rendered = eyeRender(this, &results[0], renderFlags | SinglePassRenderFlag(singlePassMode));
            xr->EndSinglePassRender(*this, rendered);
            device.SetActiveStereoEye(previousMask);
        }
        else
            for (int32_t eye = firstEye; eye <= lastEye; ++eye)
            {
                GraphicsEventListeners::Send(GraphicsEventListeners::kEventEyeBegin, eye);
                xr->BeginEye(*this, eye, false);
                GraphicsEventListeners::Send(GraphicsEventListeners::kEventEyeEnd, eye);
                if (m_HasExplicitStereoNonJittered[eye])
                    SetNonJitteredProjectionMatrix(m_ExplicitStereoNonJittered[eye]);
                SetWorldToCameraMatrix(GetStereoViewMatrix(eye));
                SetProjectionMatrix(GetStereoProjectionMatrix(eye));
                const bool rendered = eyeRender(this, &results[cullOnce ? 0 : eye], renderFlags);
                xr->EndEye(*this, eye, rendered);
                SetNormalizedViewportRect(savedViewport);
            }
    }

    m_RendersToEyeTexture = 0;
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->DestroyIntermediateRenderers(*this);
    // The device may have pointed the camera at its eye textures.
    SetTargetTextureInternal(nullptr);
    m_CurrentTarget = GetTargetTexture();
    if (GetUncheckedGfxDevice() != nullptr)
        ActivateTargets();
    if (m_LightShadowCache != nullptr)
        LightShadowCache::Clear(*m_LightShadowCache);
    SetNormalizedViewportRect(savedViewport);
    SetMatrixState(savedMatrices);
    UpdateImplicitAspect();
}
