// A camera's render: the fixed order of its messages, callbacks and camera events around the
// render loop, the script-requested render and the clean-up of the frame's temporaries.
#include "Runtime/Application/PlayerLoopCallbacks.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraMessages.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/DeviceMatrixScopes.h"
#include "Runtime/Camera/ICameraTargets.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLoops/Flares/FlareManager.h"
#include "Runtime/Camera/RenderLoops/LightProbeProxyVolumes.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Camera/ScriptableRenderPipelineService.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/Camera/Shadows/LightShadowCache.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Interfaces/IParticleSystem.h"
#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Shaders/ShaderLab/GrabPass.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/Utilities/Word.h"

TestHook<PipelineRenderCamerasFunction> gPipelineRenderCamerasHook;

namespace
{
constexpr uint32_t kDontDestroyHideFlag = 0x40;

bool IsPipelineActive()
{
    IScriptableRenderPipeline* pipeline = gScriptableRenderPipeline.Get();
    return pipeline != nullptr && pipeline->IsActive();
}

RendererViewContext MakeViewContext(Camera& camera)
{
    RendererViewContext view{};
    view.viewerKind = camera.GetState().m_CameraKind;
    view.viewMatrix = camera.GetWorldToCameraMatrix();
    view.worldToView = view.viewMatrix;
    view.cullingMatrix = camera.GetCullingMatrix();
    if (Transform* t = camera.GetCameraTransform())
    {
        view.viewRotation = t->GetRotation();
        view.viewPosition = t->GetPosition();
    }
    view.fieldOfView = camera.GetFieldOfView();
    view.nearClip = camera.GetNear();
    view.farClip = camera.GetFar();
    view.orthographic = camera.GetOrthographic();
    view.shadowPass = false;
    return view;
}

// The camera is not destroyed while its pre-render callbacks run.
struct KeepAliveScope
{
    Camera& camera;
    bool had;
    explicit KeepAliveScope(Camera& c) : camera(c), had((c.GetHideFlags() & kDontDestroyHideFlag) != 0)
    {
        camera.SetHideFlags(camera.GetHideFlags() | kDontDestroyHideFlag);
    }
    ~KeepAliveScope()
    {
        if (!had)
            camera.SetHideFlags(camera.GetHideFlags() & ~kDontDestroyHideFlag);
    }
};

struct SceneRenderingScope
{
    RendererScene* scene = GetRendererScenePtr();
    SceneRenderingScope()
    {
        if (scene != nullptr)
            scene->SetPreventAddRemove(true);
    }
    ~SceneRenderingScope()
    {
        if (scene != nullptr)
            scene->SetPreventAddRemove(false);
    }
};

// Over the view, after the final image effects; in single-pass stereo over the device's viewport.
void RenderGUILayer(Camera& camera, ShaderStateContext& passContext, int32_t renderFlags)
{
    GUILayer* layer = camera.GetGameObject().QueryComponent<GUILayer>();
    if (layer == nullptr || !layer->GetEnabled())
        return;
    camera.BeginSinglePassStereo(passContext, renderFlags);
    GfxDevice& device = GetGfxDevice();
    Rectf rect = camera.GetScreenViewportRect();
    if (device.GetSinglePassStereo() != 0)
    {
        const RectInt viewport = device.GetViewport();
        rect = Rectf{float(viewport.x), float(viewport.y), float(viewport.width), float(viewport.height)};
    }
    layer->Render(camera.GetCullingMask(), passContext, rect);
    camera.EndSinglePassStereo(passContext, renderFlags);
}
} // namespace

Camera::DefaultPerformRenderFunction& Camera::DefaultPerformRenderFunction::Instance()
{
    static DefaultPerformRenderFunction instance;
    return instance;
}

void Camera::DefaultPerformRenderFunction::operator()(Camera* camera, int32_t renderingPath, CullResults* results)
{
    if (camera == nullptr || results == nullptr)
        return;
    DoRenderLoop(*camera->m_RenderLoop, renderingPath, *results, camera->m_LightShadowCache);
}

bool Camera::DefaultPerformEyeRenderFunction::operator()(Camera* camera, CullResults* results, int32_t renderFlags)
{
    if (camera == nullptr || results == nullptr || !results->isCulled || !camera->IsValidToRender())
        return false;
    const CameraRenderMatrices matrices = camera->GetRenderMatrices();
    camera->Render(*results, GetRenderPassContext(), &matrices, renderFlags, DefaultPerformRenderFunction::Instance(), nullptr);
    return true;
}

void Camera::PrepareFrameData()
{
    // The particle module and the renderers' transform registry would bring their frame data
    // up to date here too; they do not exist.
    if (LightManager* lights = GetLightManagerPtr())
        lights->UpdateChangedLights();
    LightProbeProxyVolumeManager& volumes = GetLightProbeProxyVolumeManager();
    if (!volumes.volumes.empty())
        UpdateLightProbeProxyVolumes(volumes, GetCurrentProxyVolumeSupport());
}

void Camera::ExecuteCommandBuffers(int32_t event, ShaderStateContext& passContext, RenderNodeQueue& queue)
{
    const int32_t stage = event == 17 ? 2 : event == 16 ? 0
                                        : event == 10   ? 1
                                                        : -1;
    if (stage >= 0)
        for (const CameraRenderCallbackEntry& entry : m_RenderCallbacks)
            if (entry.stage == stage)
                entry.function(*this, entry.userData);
    m_CommandBuffers.Execute(event, -1, passContext, queue);
}

void Camera::RenderHalosAndFlares(ShaderStateContext& passContext, int32_t renderFlags, PostRenderCallback* postRender)
{
    (void)renderFlags;
    RenderNodeQueue queue(kMemTempJobAlloc);
    ExecuteCommandBuffers(23, passContext, queue);
    if (FlareManager* flares = FlareManager::Get())
        flares->RenderFlares(GetWorldToCameraMatrix());
    if (postRender != nullptr)
        postRender(*this);
    ExecuteCommandBuffers(24, passContext, queue);
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->InvokeOnRenderObject();
}

void Camera::CleanupAfterRender()
{
    ReleaseRenderLoopContext(m_RenderLoop->context);
    if (m_LightShadowCache != nullptr)
        LightShadowCache::Clear(*m_LightShadowCache);
    ReleaseDepthTextures();
    ReleaseGrabPassTextures();
    ICameraTargets* targets = GetCameraTargets();
    if (m_ODSWorldTexture != nullptr && targets != nullptr)
        targets->ReleaseTemporary(*m_ODSWorldTexture);
    m_ODSWorldTexture = nullptr;
}

void Camera::Render(CullResults& results, ShaderStateContext& passContext, const CameraRenderMatrices* matrices, int32_t renderFlags,
                    PerformRenderFunction& renderFunction, PostRenderCallback* postRender)
{
    if (!IsValidToRender() || !results.isCulled)
        return;
    if (m_IsRendering)
    {
        WarningStringObject(Format("Attempting to render from camera '%s' that is currently being used to render. Create a copy of the camera "
                                   "(Camera.CopyFrom) if you wish to do this.",
                                   GetCameraName())
                                .c_str(),
                            GetInstanceID());
        return;
    }
    // Particle geometry is read while rendering: every particle update must be done.
    if (IParticleSystem* particles = GetIParticleSystem())
        particles->SyncAllJobs();
    GfxDevice& device = GetGfxDevice();
    if (!device.IsInsideFrame())
        device.BeginFrame();
    m_IsRendering = 1;
    GlobalCallbacks::Get().cameraRenderStart.Invoke(this);
    const bool messages = (renderFlags & kRenderFlagReplacement) == 0;
    if (messages)
    {
        SceneRenderingScope locked;
        KeepAliveScope alive(*this);
        Object* target = m_CurrentTarget;
        SendCameraEngineMessage(*this, kCameraMessagePreRender);
        if (m_CurrentTarget != target)
            SetActiveTargetAndViewport();
        InvokeManagedCameraHook(*this, kCameraMessagePreRender);
    }
    const bool enabledOrExplicit = GetEnabled() || (renderFlags & kRenderFlagExplicit) != 0;
    if (!IsValidToRender())
    {
        WarningStringObject(Format("After executing OnPreRender callback, Camera '%s' is no longer valid to use for rendering.", GetCameraName()).c_str(),
                            GetInstanceID());
        m_IsRendering = 0;
    }
    else
    {
        GetWorldToCameraMatrix();
        results.InvokeRendererTypeCallbacks(MakeViewContext(*this));
        PrepareFrameData();
        m_CurrentTarget = GetTargetTexture();
        SharedRendererScene* scene = results.GetOrCreateSharedRendererScene();
        PrepareDepthTextures(results, *scene, renderFlags);
        RenderManager* manager = GetRenderManagerPtr();
        CameraStackRenderingState* stack = manager != nullptr ? manager->GetCurrentCameraStack() : nullptr;
        if (stack != nullptr)
            m_CurrentTarget = EnsureCameraStackTarget(*stack);
        const CameraRenderMatrices own = GetRenderMatrices();
        SetupRenderWithMatrices(passContext, matrices != nullptr ? *matrices : own, renderFlags);
        if (IsValidToRender())
        {
            CreateRenderLoopContext(this, *scene, m_RenderLoop->context);
            BeginSinglePassStereo(passContext, renderFlags);
            if (stack != nullptr && StackStartsWithoutColorClear(*stack))
                CopyTargetIntoIntermediate(*stack);
            renderFunction(this, results.parameters.renderingPath, &results);
            if (messages)
                SendCameraMessage(*this, kCameraMessagePostRender);
            EndSinglePassStereo(passContext, renderFlags);
        }
        if (enabledOrExplicit)
        {
            BeginSinglePassStereo(passContext, renderFlags);
            if (results.replacementShader == 0)
                RenderHalosAndFlares(passContext, renderFlags, postRender);
            SetRenderBufferStereoMode(!IsStereoEnabled() ? 0 : (device.GetSinglePassStereo() != 0 ? 2 : 1));
            RenderImageEffectsWithEvents(*this, *m_RenderLoop, false);
            SetRenderBufferStereoMode(0);
            EndSinglePassStereo(passContext, renderFlags);
        }
        if (!m_RendersToEyeTexture)
            m_CurrentTarget = GetTargetTexture();
        m_IsRendering = 0;
        if (enabledOrExplicit)
        {
            if ((renderFlags & kRenderFlagReplacement) == 0)
                RenderGUILayer(*this, passContext, renderFlags);
            RenderNodeQueue queue(kMemTempJobAlloc);
            ExecuteCommandBuffers(20, passContext, queue);
        }
    }
    results.SyncAllJobs();
    CleanupAfterRender();
}

void Camera::StandaloneRender(int32_t renderFlags, Object* replacementShader, const char* replacementTag)
{
    if (m_InStandaloneRender)
        return;
    m_InStandaloneRender = 1;
    PrepareFrameData();
    if (m_State.m_CameraKind != 4)
    {
        InvokeCanvasPreRenderHooks();
        GlobalCallbacks::Get().cameraStandaloneRender.Invoke(this);
    }
    GfxDevice& device = GetGfxDevice();
    const bool saveState = (renderFlags & kRenderFlagDontRestoreState) == 0;
    const GfxViewState saved = GfxViewState::Save(device);
    const bool srgb = device.GetSRGBWrite();
    ICameraTargets* targets = GetCameraTargets();
    Object* active = targets != nullptr ? targets->GetActive() : nullptr;
    {
        CameraStackScope stack(*this);
        if (m_State.m_ImplicitAspect)
            UpdateImplicitAspect();
        const bool begun = !device.IsInsideFrame();
        if (begun)
            device.BeginFrame();
        if (device.IsValidState())
        {
            UpdateVelocity();
            if (IsPipelineActive())
                StandaloneRenderWithPipeline(GetRenderPassContext(), renderFlags | kRenderFlagExplicit, nullptr, nullptr);
            else
            {
                CullResults results;
                CullWithReplacement(replacementShader, replacementTag, results);
                const int32_t flags = renderFlags | kRenderFlagExplicit | (replacementShader != nullptr ? 0x41 : 0);
                Render(results, GetRenderPassContext(), nullptr, flags, DefaultPerformRenderFunction::Instance(), nullptr);
                if (RenderManager* manager = GetRenderManagerPtr())
                    manager->DestroyIntermediateRenderers(*this);
            }
        }
        if (saveState)
        {
            saved.Restore(device);
            device.SetSRGBWrite(srgb);
            if (targets != nullptr && active != targets->GetActive())
                SetActiveRenderTexture(dynamic_cast<RenderTexture*>(active), 0, -1, 0, 0);
        }
        if (begun)
            device.EndFrame();
    }
    m_InStandaloneRender = 0;
}

void Camera::StandaloneRenderWithPipeline(ShaderStateContext& passContext, int32_t renderFlags, void (*callback)(void*), void* callbackData)
{
    if (!IsValidToRender())
        return;
    if (m_IsRendering)
    {
        WarningStringObject(Format("Attempting to render from camera '%s' that is current being used for rendering. Create a copy of the camera "
                                   "(Camera.CopyFrom) if you wish to do this.",
                                   GetCameraName())
                                .c_str(),
                            GetInstanceID());
        return;
    }
    GfxDevice& device = GetGfxDevice();
    if (!device.IsInsideFrame())
        device.BeginFrame();
    m_IsRendering = 1;
    GlobalCallbacks::Get().cameraRenderStart.Invoke(this);
    if (!IsValidToRender())
    {
        WarningStringObject(Format("After executing OnPreRender callback, camera '%s' is no longer valid to use for rendering.", GetCameraName()).c_str(),
                            GetInstanceID());
        m_IsRendering = 0;
        return;
    }
    PrepareFrameData();
    {
        dynamic_array<Camera*> cameras(kMemTempAlloc);
        cameras.push_back(this);
        ScriptableRenderContext context;
        PipelineRenderCamerasFunction* render = gPipelineRenderCamerasHook.Resolve(&ScriptableRenderContext::RenderCameras);
        render(context, cameras, callback, callbackData);
    }
    if (!m_RendersToEyeTexture)
        m_CurrentTarget = GetTargetTexture();
    m_IsRendering = 0;
    if (GetEnabled() || (renderFlags & kRenderFlagExplicit) != 0)
    {
        RenderGUILayer(*this, passContext, renderFlags);
        RenderNodeQueue queue(kMemTempJobAlloc);
        ExecuteCommandBuffers(20, passContext, queue);
    }
}
