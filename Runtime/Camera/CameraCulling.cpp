// A camera's cull: its settings turned into culling parameters, the pre-cull messages, the
// renderer lists handed to culling and the scene culling step.
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraProjection.h"
#include "Runtime/Camera/CameraRenderServices.h"
#include "Runtime/Camera/CameraMessages.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullingGroups/CullingGroup.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ReflectionProbeAnchorManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SceneCullingStep.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Graphics/Quality/LODGroupServices.h"
#include "Runtime/Graphics/Quality/QualitySettings.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/Base/ShaderTags.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Word.h"

namespace
{
uint32_t TagHash(const char* tag) { return tag != nullptr && tag[0] != '\0' ? uint32_t(ShaderTagRegistry::Intern(tag)) : 0u; }

// A cull with lights and shadows on gets the camera's shadow culling data.
void SetupCullShadows(Camera& camera, CullResults& results)
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    if (!results.parameters.cullLights || quality == nullptr || quality->GetCurrent().shadows == 0)
        return;
    const float shadowDistance = std::min(camera.GetFar(), quality->GetCurrent().shadowDistance);
    if (results.shadowCullData == nullptr)
        results.shadowCullData = VX_NEW(ShadowCullData, kMemTempJobAlloc);
    SetupShadowCullData(MakeCameraCullingParameters(camera, results.parameters, shadowDistance), results.replacementShader, results.replacementTagHash,
                        &results.parameters, quality->GetCurrent().shadowProjection, *results.shadowCullData, shadowDistance);
}
} // namespace

void Camera::Cull(CullResults& results, int32_t extraFlags)
{
    CameraCullRequest request;
    request.camera = this;
    request.flags = extraFlags | kCullFlagLights | kCullFlagReflectionProbes | (m_State.m_OcclusionCulling ? kCullFlagOcclusion : 0);
    CustomCull(request, results, true);
}

void Camera::CullWithReplacement(Object* shader, const char* tag, CullResults& results)
{
    CameraCullRequest request;
    request.camera = this;
    request.flags = kCullFlagExplicit | kCullFlagLights | kCullFlagReflectionProbes | (m_State.m_OcclusionCulling ? kCullFlagOcclusion : 0);
    if (shader != nullptr)
    {
        request.replacementShader = shader;
        request.replacementTagHash = TagHash(tag);
    }
    CustomCull(request, results, true);
}

const Matrix4x4f& Camera::GetCullingMatrix()
{
    if (m_State.m_ImplicitCullingMatrix)
        m_State.m_CullingMatrix = GetWorldToClipMatrix();
    return m_State.m_CullingMatrix;
}

uint64_t Camera::GetOwningSceneCullingMask() const { return m_State.m_OwningScene != nullptr ? m_State.m_OwningScene->cullingMask : kDefaultSceneCullingMask; }

void Camera::SetOwningScene(RuntimeScene* scene)
{
    // Held, so an unloaded scene's record outlives the cameras it still owns.
    if (scene != nullptr)
        scene->AddRef();
    if (m_State.m_OwningScene != nullptr)
        m_State.m_OwningScene->Release();
    m_State.m_OwningScene = scene;
}

void Camera::ExtractCullingPlanes(Camera& camera, Plane planes[6], const Matrix4x4f& worldToClip, float& baseDistance, bool force, float farDistance)
{
    FrustumPlanesFromMatrix(worldToClip, planes);
    if (camera.m_State.m_ImplicitWorldToCamera || force)
    {
        const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
        Vector3f f(cameraToWorld.Get(0, 2), cameraToWorld.Get(1, 2), cameraToWorld.Get(2, 2));
        const float length = Magnitude(f);
        f = length > 1e-5f ? f / length : Vector3f(0.0f, 0.0f, 0.0f);
        const Vector3f p(cameraToWorld.Get(0, 3), cameraToWorld.Get(1, 3), cameraToWorld.Get(2, 3));
        const float fp = Dot(f, p);
        planes[kPlaneFrustumNear] = Plane(-f, fp - camera.m_State.m_NearClip);
        planes[kPlaneFrustumFar] = Plane(f, -fp + farDistance);
        baseDistance = -fp;
        return;
    }
    baseDistance = planes[kPlaneFrustumFar].distance - camera.m_State.m_FarClip;
}

LODParameters Camera::GetLODParameters()
{
    LODParameters lod;
    Transform* t = GetCameraTransform();
    lod.cameraPosition = t != nullptr ? t->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    lod.fieldOfView = GetFieldOfView();
    lod.orthographic = GetOrthographic();
    lod.orthoSize = m_State.m_OrthographicSize;
    lod.cameraPixelHeight = GetScreenViewportRectInt().height;
    return lod;
}

void Camera::CalculateCullingParameters(SceneCullingParameters& parameters)
{
    parameters.cullingMatrix = GetCullingMatrix();
    Transform* t = GetCameraTransform();
    parameters.layerCullCentre = t != nullptr ? t->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    Plane planes[6];
    float baseDistance = 0.0f;
    ExtractCullingPlanes(*this, planes, parameters.cullingMatrix, baseDistance, false, m_State.m_FarClip);
    parameters.SetPlanes(GetLODParameters(), m_State.m_CullingMask, GetOwningSceneCullingMask(), planes, 6);
    parameters.secondSceneMask = kDefaultSceneCullingMask;
    if (m_State.m_LayerCullSpherical)
    {
        for (int32_t i = 0; i < kLayerCount; ++i)
            parameters.layerCullDistances[i] = m_State.m_LayerCullDistances[i];
        parameters.layerCullMode = kLayerCullSpherical;
        return;
    }
    for (int32_t i = 0; i < kLayerCount; ++i)
    {
        const float distance = m_State.m_LayerCullDistances[i];
        parameters.layerCullDistances[i] = baseDistance + (distance == 0.0f ? m_State.m_FarClip : distance);
    }
    parameters.layerCullMode = kLayerCullPlanar;
}

int32_t Camera::CalculateRenderingPath()
{
    const int32_t path = GetEffectiveRenderingPath();
    if (path != 2 && path != 3)
        return path;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool supported = path == 3 ? caps.supportsDeferredShading : caps.supportsDeferredLighting;
    if (!supported || GetOrthographic() || HasObliqueTerms(GetProjectionMatrix()))
        return 1;
    return path;
}

void Camera::CustomCull(const CameraCullRequest& request, CullResults& results, bool sendMessages)
{
    if (m_IsCulling)
    {
        ErrorStringObject(Format("Recursive culling with the same camera is not possible for camera with name '%s'.", GetCameraName()).c_str(),
                          GetInstanceID());
        return;
    }
    if (!IsValidToRender())
        return;
    // The guard covers the pre-cull messages too: a camera culling itself from "OnPreCull"
    // would otherwise recurse without end.
    m_IsCulling = 1;
    if (sendMessages)
    {
        RenderManager* manager = GetRenderManagerPtr();
        Camera* current = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
        CameraStackRenderingState* stack = manager != nullptr ? manager->GetCurrentCameraStack() : nullptr;
        SendCameraMessage(*this, kCameraMessagePreCull);
        GameObject* go = GetGameObjectPtr();
        if ((go == nullptr || !go->IsActiveInHierarchy() || !GetEnabled()) && (request.flags & kCullFlagExplicit) == 0)
        {
            m_IsCulling = 0;
            return;
        }
        if (manager != nullptr && manager->GetCurrentCamera() != current)
            manager->SetCurrentCamera(current, stack);
    }

    SceneCullingParameters& parameters = results.parameters;
    // No occlusion data exists in this system, so the occlusion request finds none.
    results.InitOcclusion(nullptr);
    CalculateCullingParameters(parameters);
    parameters.useOcclusionCulling = false;
    parameters.extraPointer = request.extraPointer;
    parameters.extraWord = request.extraWord;
    parameters.cullLights = (request.flags & kCullFlagLights) != 0;
    parameters.cullReflectionProbes = (request.flags & kCullFlagReflectionProbes) != 0;
    parameters.stereo = (request.flags & kCullFlagStereo) != 0;
    parameters.realtimeLightmaps = false;
    parameters.renderingPath = CalculateRenderingPath();
    parameters.optionWord = 256;

    // Scripts hear of their culling groups before the camera's own culling starts.
    ProcessCullingGroups(GetCullingGroupRegistry(), parameters, GetInstanceID(), results.occlusionVisibility, JobFence());
    if (ReflectionProbeAnchorManager* anchors = ReflectionProbeAnchorManager::Get())
        anchors->Update();
    if (const RendererScene* scene = GetRendererScenePtr())
        scene->FillCullData(parameters);
    else
        for (int32_t i = kStaticRenderers; i <= kSceneIntermediateRenderers; ++i)
            parameters.renderers[i] = RendererCullData{};
    IntermediateRendererList* own = nullptr;
    if (RenderManager* manager = GetRenderManagerPtr())
        own = manager->GetIntermediateRenderers().Find(GetInstanceID());
    results.intermediateRendererLists[1] = own;
    parameters.renderers[kCameraIntermediateRenderers] =
        own != nullptr ? RendererCullData{own->GetBounds(), own->GetEntries(), int32_t(own->size())} : RendererCullData{};
    parameters.renderers[kTerrainRenderers0] = parameters.renderers[kTerrainRenderers1] = RendererCullData{};
    results.AllocateVisibleLists();
    results.lodData.clear();
    CallTableEntry(gLODGroupServices, &LODGroupServices::gatherCameraLODData, GetInstanceID(), results);
    parameters.lodDataArrays = results.lodData.empty() ? nullptr : results.lodData.data();

    if (request.replacementShader != nullptr)
    {
        results.replacementShader = request.replacementShader->GetInstanceID();
        results.replacementTagHash = request.replacementTagHash;
    }
    else
    {
        results.replacementShader = m_State.m_ReplacementShader;
        results.replacementTagHash = m_State.m_ReplacementShader != 0 ? TagHash(m_State.m_ReplacementTag.c_str()) : 0u;
    }

    SetupCullShadows(*this, results);
    CullScene(results);
    results.isCulled = true;
    m_IsCulling = 0;
}
