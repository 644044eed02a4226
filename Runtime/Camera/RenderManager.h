#pragma once
// Knows which cameras render and renders them each frame: the on-screen and off-screen
// camera lists in depth order, the camera and stack being rendered, the changes asked for
// while a loop runs (applied at its end), the behaviours with "OnRenderObject", each
// camera's one-frame renderers and the projectors every camera's queue ends with.
#include <cstdint>
#include <list>
#include <map>
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Scripting/IRenderManager.h"
#include "Runtime/Scripting/MonoBehaviour.h"

class Camera;
struct CameraStackRenderingState;
struct PageAllocationCursor;
struct RenderNodeQueue;

// A projector as the render manager keeps it: after a camera's renderer nodes, it adds at
// most one node of its own at `nodeIndex` and answers how many it added.
class RenderNodeProjector
{
public:
    virtual ~RenderNodeProjector() = default;
    virtual int32_t AddProjectorNode(int32_t key, int32_t nodeIndex, RenderNodeQueue& queue, PageAllocationCursor& cursor) = 0;
};

typedef void CameraPostRenderCallback(Camera& camera);

class RenderManager : public IRenderManager
{
public:
    typedef std::list<int32_t> CameraList;

    RenderManager();
    ~RenderManager() override;
    RenderManager(const RenderManager&) = delete;
    RenderManager& operator=(const RenderManager&) = delete;

    void AddCamera(Camera& camera);
    void RemoveCamera(Camera& camera);
    Camera* GetCurrentCamera() const;
    Camera* GetCurrentCameraUnchecked() const { return GetCurrentCamera(); }
    void SetCurrentCamera(Camera* camera, CameraStackRenderingState* stack);
    CameraStackRenderingState* GetCurrentCameraStack() const { return m_CurrentStack; }
    // A camera retargeted while it renders redirects only the stack it renders in.
    void SetCurrentStackTargetTexture(Object* texture);

    void RenderOffscreenCameras() override;
    void RenderCameras(int32_t display) override { RenderCameras(display, nullptr); }
    void RenderCameras(int32_t display, CameraPostRenderCallback* postRender);
    void UpdateImplicitAspects();
    bool AnyCameraNeedsMotionVectors() const;
    void StoreLastFrameMatrices();
    void ReleasePerCameraCaches();
    void InvokeOnRenderObject();

    // The camera's one-frame renderers are dropped.
    void DestroyIntermediateRenderers(Camera& camera);
    PerCameraIntermediateRenderers& GetIntermediateRenderers() { return m_Intermediate; }

    // Projectors by key, in key order; the owner removes its entry before it goes.
    typedef std::map<int32_t, RenderNodeProjector*> ProjectorMap;
    void AddProjector(int32_t key, RenderNodeProjector& projector) { m_Projectors[key] = &projector; }
    void RemoveProjector(int32_t key) { m_Projectors.erase(key); }
    const ProjectorMap& GetProjectors() const { return m_Projectors; }

    int32_t GetCameraCount() const { return int32_t(m_OnScreen.size() + m_OffScreen.size()); }
    // On-screen cameras in list order, then the off-screen ones; destroyed ones are left out.
    void GetAllCameras(dynamic_array<Camera*>& out) const;
    const CameraList& GetOnScreenCameras() const { return m_OnScreen; }
    const CameraList& GetOffScreenCameras() const { return m_OffScreen; }
    bool IsInCameraLoop() const { return m_InCameraLoop != 0; }

    // IRenderManager
    const RuntimeTypeInfo* GetCameraType() override;
    void AddImageFilter(Vexal::Component& camera, const ImageFilter& filter) override;
    void RemoveImageFilter(Vexal::Component& camera, const ImageFilter& filter) override;
    void AddRenderObjectReceiver(MonoBehaviourListNode& node) override { m_RenderObjectBehaviours.push_back(node); }
    void PrepareMotionVectors() override;
    void ClearPerCameraIntermediateRenderers() override { ReleasePerCameraCaches(); }
    bool IsScriptableRenderPipelineActive() override;

private:
    static Camera* Resolve(int32_t id);
    void ApplyPendingChanges();
    void RemoveFromLists(int32_t cameraID);
    void RenderList(const CameraList& list, bool onScreen, CameraPostRenderCallback* postRender);

    int32_t m_CurrentCamera = 0;
    CameraStackRenderingState* m_CurrentStack = nullptr;
    CameraList m_OnScreen;
    CameraList m_OffScreen;
    CameraList m_PendingAdd;
    CameraList m_PendingRemove;
    uint8_t m_InCameraLoop = 0;
    MonoBehaviourListNode m_RenderObjectBehaviours;
    PerCameraIntermediateRenderers m_Intermediate;
    ProjectorMap m_Projectors;
};

// Made by the graphics settings' class set-up, destroyed by its clean-up.
void CreateRenderManager();
void DestroyRenderManager();
RenderManager& GetRenderManager();
RenderManager* GetRenderManagerPtr();
