#include "Runtime/Camera/RenderManager.h"
#include <algorithm>
#include "Runtime/Camera/Camera.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/CameraRenderServices.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/IXRCameraDevice.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbes.h"
#include "Runtime/Camera/ScriptableRenderPipelineService.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Misc/GraphicsJobs.h"
#include "Runtime/GfxDevice/IShaders.h"
#include "Runtime/Interfaces/IEnlighten.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

Slot<IXRCameraDevice> gXRCameraDevice("IXRCameraDevice", SlotUse::kOptional);
Slot<IScriptableRenderPipeline> gScriptableRenderPipeline("ScriptableRenderPipeline");

int32_t GetPipelineDefaultMaterialID(int32_t kind)
{
    IScriptableRenderPipeline* pipeline = gScriptableRenderPipeline.Get();
    return pipeline != nullptr ? pipeline->GetDefaultMaterialID(kind) : 0;
}

namespace
{
RenderManager* s_RenderManager = nullptr;

void RemoveAll(RenderManager::CameraList& list, int32_t id) { list.remove(id); }

void UpdateAspectsAfterScreenChange()
{
    if (s_RenderManager != nullptr)
        s_RenderManager->UpdateImplicitAspects();
}
} // namespace

bool FillCurrentCameraView(RendererViewContext& context)
{
    Camera* camera = s_RenderManager != nullptr ? s_RenderManager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return false;
    context.viewerKind = camera->GetState().m_CameraKind;
    context.viewMatrix = camera->GetWorldToCameraMatrix();
    context.worldToView = context.viewMatrix;
    context.cullingMatrix = camera->GetWorldToClipMatrix();
    Transform* t = camera->GetGameObjectPtr() != nullptr ? camera->GetGameObjectPtr()->QueryComponent<Transform>() : nullptr;
    if (t != nullptr)
        t->GetPositionAndRotation(context.viewPosition, context.viewRotation);
    context.fieldOfView = camera->GetFieldOfView();
    context.nearClip = camera->GetNear();
    context.farClip = camera->GetFar();
    context.orthographic = camera->GetOrthographic();
    context.shadowPass = false;
    return true;
}

void CreateRenderManager()
{
    if (s_RenderManager != nullptr)
        return;
    s_RenderManager = VX_NEW(RenderManager, kMemRenderer);
    gRenderManager.Install(s_RenderManager);
    GlobalCallbacks::Get().screenSizeChanged.Register(&UpdateAspectsAfterScreenChange);
}

void DestroyRenderManager()
{
    if (s_RenderManager == nullptr)
        return;
    GlobalCallbacks::Get().screenSizeChanged.Unregister(&UpdateAspectsAfterScreenChange);
    gRenderManager.Uninstall(s_RenderManager);
    VX_DELETE(s_RenderManager, kMemRenderer);
    s_RenderManager = nullptr;
}

RenderManager& GetRenderManager() { return *s_RenderManager; }
RenderManager* GetRenderManagerPtr() { return s_RenderManager; }

RenderManager::RenderManager() = default;

RenderManager::~RenderManager()
{
    while (!m_RenderObjectBehaviours.empty())
        m_RenderObjectBehaviours.begin()->RemoveFromList();
}

Camera* RenderManager::Resolve(int32_t id) { return id != 0 ? dynamic_cast<Camera*>(Object::IDToPointer(id)) : nullptr; }

Camera* RenderManager::GetCurrentCamera() const { return Resolve(m_CurrentCamera); }

void RenderManager::SetCurrentCamera(Camera* camera, CameraStackRenderingState* stack)
{
    m_CurrentCamera = camera != nullptr ? camera->GetInstanceID() : 0;
    m_CurrentStack = stack;
}

void RenderManager::SetCurrentStackTargetTexture(Object* texture)
{
    if (m_CurrentStack != nullptr)
        SetStackTargetTexture(*m_CurrentStack, texture);
}

void RenderManager::AddCamera(Camera& camera)
{
    const int32_t id = camera.GetInstanceID();
    if (m_InCameraLoop)
    {
        RemoveAll(m_PendingRemove, id);
        m_PendingAdd.push_back(id);
        return;
    }
    RemoveAll(m_PendingAdd, id);
    RemoveAll(m_PendingRemove, id);
    RemoveAll(m_OnScreen, id);
    RemoveAll(m_OffScreen, id);
    CameraList& list = camera.GetTargetTexture() != nullptr ? m_OffScreen : m_OnScreen;
    // Equal depths keep the order in which they were added.
    auto position = std::find_if(list.begin(), list.end(), [&](int32_t other) {
        Camera* c = Resolve(other);
        return c != nullptr && c->GetDepth() > camera.GetDepth();
    });
    list.insert(position, id);
}

void RenderManager::RemoveCamera(Camera& camera)
{
    const int32_t id = camera.GetInstanceID();
    RemoveAll(m_PendingAdd, id);
    RemoveAll(m_PendingRemove, id);
    if (m_InCameraLoop)
        m_PendingRemove.push_back(id);
    else
        RemoveFromLists(id);
}

void RenderManager::RemoveFromLists(int32_t id)
{
    RemoveAll(m_OnScreen, id);
    RemoveAll(m_OffScreen, id);
    if (m_CurrentCamera == id)
        m_CurrentCamera = m_OnScreen.empty() ? 0 : m_OnScreen.front();
}

void RenderManager::ApplyPendingChanges()
{
    const CameraList removals = std::move(m_PendingRemove);
    m_PendingRemove.clear();
    // A camera destroyed during the loop is gone by now: it leaves by its ID.
    for (int32_t id : removals)
        RemoveFromLists(id);
    const CameraList additions = std::move(m_PendingAdd);
    m_PendingAdd.clear();
    for (int32_t id : additions)
        if (Camera* c = Resolve(id))
            AddCamera(*c);
}

void RenderManager::DestroyIntermediateRenderers(Camera& camera) { m_Intermediate.Trim(camera.GetInstanceID(), 0); }

void RenderManager::RenderList(const CameraList& list, bool onScreen, CameraPostRenderCallback* postRender)
{
    dynamic_array<Camera*> cameras(kMemTempAlloc);
    for (int32_t id : list)
        cameras.push_back(Resolve(id));
    RendererScene* scene = GetRendererScenePtr();
    if (IScriptableRenderPipeline* pipeline = gScriptableRenderPipeline.Get(); pipeline != nullptr && pipeline->IsActive())
    {
        // The display's cameras go to the pipeline even when there are none; render textures
        // only when some exist.
        if (!onScreen && cameras.empty())
            return;
        if (scene != nullptr)
            scene->SyncBeforeCamera();
        pipeline->RenderCameras(cameras);
        if (scene != nullptr)
            scene->SyncAfterCamera();
        return;
    }
    dynamic_array<CameraStack> stacks(kMemTempAlloc);
    BuildCameraStacks(cameras, stacks);
    for (size_t s = 0; s < stacks.size(); ++s)
    {
        CameraStackRenderingState state;
        m_CurrentStack = &state;
        BeginCameraStack(state, stacks[s], s == 0);
        for (int32_t id : stacks[s].cameras)
        {
            Camera* camera = Resolve(id);
            if (!onScreen)
                SetCurrentStackCamera(state, camera);
            if (camera == nullptr || !camera->GetEnabled())
                continue;
            if (scene != nullptr)
                scene->SyncBeforeCamera();
            SetCurrentStackCamera(state, camera);
            m_CurrentCamera = id;
            IXRCameraDevice* xr = gXRCameraDevice.Get();
            if (onScreen && camera->IsStereoEnabled())
            {
                if (xr != nullptr && xr->ShouldRender())
                    CallTableEntry(gCameraRendering, &CameraRendering::stereoRender, *camera, 4);
            }
            else
            {
                CullResults results;
                results.intermediateRendererLists[0] = scene != nullptr ? &scene->GetIntermediateRenderers() : nullptr;
                results.intermediateRendererLists[1] = m_Intermediate.Find(id);
                if (camera->GetEnabled())
                    CallTableEntry(gCameraRendering, &CameraRendering::cull, *camera, results, 0u);
                // The pre-cull message may have disabled the camera.
                if (camera->GetEnabled())
                {
                    camera->UpdateVelocity();
                    CallTableEntry(gCameraRendering, &CameraRendering::render, *camera, results, 4);
                    // A shader whose programs failed in this camera falls back before the next one draws.
                    if (IShaders* shaders = gShaders.Get())
                        shaders->HandleErrors();
                    if (IEnlighten* enlighten = GetIEnlighten())
                        enlighten->DrawDebugAfterCamera();
                    if (postRender != nullptr)
                        postRender(*camera);
                }
            }
            DestroyIntermediateRenderers(*camera);
            if (scene != nullptr)
                scene->SyncAfterCamera();
        }
        FinishStereoCameraStack(state);
        EndCameraStack(state);
        m_CurrentStack = nullptr;
    }
}

bool RenderManager::IsScriptableRenderPipelineActive()
{
    IScriptableRenderPipeline* pipeline = gScriptableRenderPipeline.Get();
    return pipeline != nullptr && pipeline->IsActive();
}

void RenderManager::RenderOffscreenCameras()
{
    m_InCameraLoop = 1;
    // The probes refresh first, so that the cameras of this frame see them.
    if (FrameFunction* tick = gTickReflectionProbesHook.Resolve(&TickReflectionProbesForFrame))
        tick();
    RenderList(m_OffScreen, false, nullptr);
    m_InCameraLoop = 0;
    ApplyPendingChanges();
}

void RenderManager::RenderCameras(int32_t display, CameraPostRenderCallback* postRender)
{
    m_InCameraLoop = 1;
    // Every camera targets display 0.
    if (display == 0)
        RenderList(m_OnScreen, true, postRender);
    m_InCameraLoop = 0;
    ApplyPendingChanges();
}

void RenderManager::UpdateImplicitAspects()
{
    for (int32_t id : m_OnScreen)
        if (Camera* c = Resolve(id); c != nullptr && c->GetImplicitAspect())
            c->UpdateImplicitAspect();
}

bool RenderManager::AnyCameraNeedsMotionVectors() const
{
    for (const CameraList* list : {&m_OnScreen, &m_OffScreen})
        for (int32_t id : *list)
            if (Camera* c = Resolve(id); c != nullptr && c->GetEnabled() && (c->GetDepthTextureMode() & kDepthTextureMotionVectors) != 0)
                return true;
    return false;
}

void RenderManager::StoreLastFrameMatrices()
{
    for (const CameraList* list : {&m_OnScreen, &m_OffScreen})
        for (int32_t id : *list)
            if (Camera* c = Resolve(id))
                c->StoreLastViewProjection();
}

void RenderManager::PrepareMotionVectors()
{
    if (!AnyCameraNeedsMotionVectors())
        return;
    StoreLastFrameMatrices();
}

void RenderManager::ReleasePerCameraCaches()
{
    m_Intermediate.TrimAll();
    FlushPlayerGfxJobsAtSyncPoint(0);
}

void RenderManager::InvokeOnRenderObject()
{
    // Behaviours may unlink themselves while the list runs.
    MonoBehaviourListNode pending;
    pending.append(m_RenderObjectBehaviours);
    while (!pending.empty())
    {
        MonoBehaviourListNode* node = pending.begin();
        m_RenderObjectBehaviours.push_back(*node);
        node->GetOwner()->CallOnRenderObject();
    }
}

void RenderManager::GetAllCameras(dynamic_array<Camera*>& out) const
{
    for (const CameraList* list : {&m_OnScreen, &m_OffScreen})
        for (int32_t id : *list)
            if (Camera* c = Resolve(id))
                out.push_back(c);
}

const RuntimeTypeInfo* RenderManager::GetCameraType() { return Camera::GetTypeStatic(); }

void RenderManager::AddImageFilter(Vexal::Component& camera, const ImageFilter& filter)
{
    static_cast<Camera&>(camera).AddImageEffect(filter, filter.placement == kImageFilterAfterOpaque);
}

void RenderManager::RemoveImageFilter(Vexal::Component& camera, const ImageFilter& filter) { static_cast<Camera&>(camera).RemoveImageEffect(filter); }
