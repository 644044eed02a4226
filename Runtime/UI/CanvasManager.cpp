#include "Runtime/UI/CanvasManager.h"
#include <algorithm>
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLoops/CameraBuiltins.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ScreenManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/Utilities/Word.h"

namespace UI
{
namespace
{
CanvasManager* s_Manager = nullptr;

int16_t RootSortingOrder(const Canvas& c) { return c.GetSortingCanvas().GetSortingOrder(); }

void SetGUIZTestMode(float mode)
{
    if (ShaderStateContext* context = ShaderStateContext::GetGlobal())
        context->properties.SetFloat(GetUIDrawCallProperties().guiZTestMode, 0, mode);
}

void EmitForCamera(Canvas& canvas, Camera& camera, uint16_t& counter, bool force) { canvas.AddBatchRenderers(&camera, counter, force); }

void HookUpdateCanvasRectTransforms() { CanvasManager::UpdateCanvasRectTransforms(); }
void HookEmitTextureCameras() { CanvasManager::EmitCanvasGeometry(2, -1); }
void HookEmitScreenCameras() { CanvasManager::EmitCanvasGeometry(1, -1); }

constexpr uint32_t kClearStencil = 4;
} // namespace

// ---- list ----

void CanvasManager::AddCanvas(Canvas& canvas)
{
    if (std::find(m_Canvases.begin(), m_Canvases.end(), &canvas) != m_Canvases.end())
        return;
    if (canvas.GetRenderMode() != kRenderModeScreenSpaceOverlay)
    {
        m_Canvases.push_back(&canvas);
        return;
    }
    const int16_t order = RootSortingOrder(canvas);
    auto at = std::find_if(m_Canvases.begin(), m_Canvases.end(), [order](const Canvas* c) { return RootSortingOrder(*c) > order; });
    m_Canvases.insert(at, &canvas);
}

void CanvasManager::RemoveCanvas(Canvas& canvas)
{
    auto it = std::find(m_Canvases.begin(), m_Canvases.end(), &canvas);
    if (it == m_Canvases.end())
        return;
    m_Canvases.erase(it);
    m_DirtyRenderers.erase(&canvas);
}

void CanvasManager::SortCanvases()
{
    std::sort(m_Canvases.begin(), m_Canvases.end(), [](const Canvas* a, const Canvas* b) {
        const int32_t ma = a->GetRenderMode(), mb = b->GetRenderMode();
        if (ma != mb)
            return ma < mb;
        if (ma == kRenderModeScreenSpaceCamera && a->GetPlaneDistance() != b->GetPlaneDistance())
            return a->GetPlaneDistance() > b->GetPlaneDistance();
        if (ma == kRenderModeScreenSpaceOverlay && RootSortingOrder(*a) != RootSortingOrder(*b))
            return RootSortingOrder(*a) < RootSortingOrder(*b);
        return a->GetInstanceID() < b->GetInstanceID();
    });
}

int32_t CanvasManager::GetRenderOrder(const Canvas& canvas) const
{
    return int32_t(std::find(m_Canvases.begin(), m_Canvases.end(), &canvas) - m_Canvases.begin());
}

// ---- dirty renderers ----

void CanvasManager::AddDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer)
{
    if (canvas == nullptr || canvas->GetGameObjectPtr() == nullptr || !canvas->GetGameObject().IsActiveInHierarchy())
        return;
    m_DirtyRenderers[canvas].insert(renderer);
}

void CanvasManager::RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer)
{
    if (canvas != nullptr)
        m_DirtyRenderers[canvas].erase(renderer);
}

void CanvasManager::RemoveDirtyRenderers(Canvas* canvas)
{
    if (canvas != nullptr)
        m_DirtyRenderers.erase(canvas);
}

size_t CanvasManager::GetDirtyRendererCount(Canvas* canvas)
{
    auto it = m_DirtyRenderers.find(canvas);
    return it != m_DirtyRenderers.end() ? it->second.size() : 0;
}

void CanvasManager::SyncDirtyRenderers(JobFence& fence, Canvas* canvas)
{
    if (canvas == nullptr)
        return;
    SyncJobFence(fence);
    std::set<CanvasRenderer*>& renderers = m_DirtyRenderers[canvas];
    // A renderer's sync never adds to this set: it only copies into its sources.
    for (CanvasRenderer* renderer : renderers)
        renderer->SyncToCanvas();
    renderers.clear();
}

// ---- hooks ----

void CanvasManager::UpdateCanvasRectTransforms()
{
    if (s_Manager == nullptr)
        return;
    const std::vector<Canvas*> canvases = s_Manager->m_Canvases;
    for (Canvas* canvas : canvases)
        canvas->UpdateCanvasRectTransform(false);
}

void CanvasManager::PlaceCameraCanvases()
{
    if (s_Manager == nullptr)
        return;
    for (Canvas* canvas : s_Manager->m_Canvases)
        if (canvas->GetRenderMode() == kRenderModeScreenSpaceCamera)
            canvas->UpdateCameraCanvasPlacement();
}

static void SendWillRenderCanvases()
{
    // Managed exceptions are logged by the invocation; the canvases update regardless.
    if (!IsScriptingRuntimeStarted())
        return;
    if (ScriptingMethodPtr method = FindScriptingMethodByClassName("VexalEngine.UIModule.dll", "VexalEngine", "Canvas", "SendWillRenderCanvases"))
        ScriptingInvocation(method).Invoke();
}

void CanvasManager::WillRenderCanvases()
{
    SendWillRenderCanvases();
    if (s_Manager == nullptr)
        return;
    const std::vector<Canvas*> canvases = s_Manager->m_Canvases;
    for (Canvas* canvas : canvases)
        canvas->UpdateBatches(false);
}

void CanvasManager::EmitCanvasGeometry(int32_t cameraSet, int32_t display)
{
    if (s_Manager == nullptr)
        return;
    RenderManager* renders = GetRenderManagerPtr();
    if (renders == nullptr)
        return;
    SetGUIZTestMode(4.0f);
    uint16_t counter = 0;
    for (Canvas* canvas : s_Manager->m_Canvases)
    {
        const int32_t mode = canvas->GetRenderMode();
        if (mode != kRenderModeScreenSpaceCamera && mode != kRenderModeWorldSpace)
            continue;
        const int32_t worldCamera = canvas->GetWorldCamera();
        auto walk = [&](const RenderManager::CameraList& cameras) {
            for (int32_t id : cameras)
            {
                Camera* camera = static_cast<Camera*>(Object::IDToPointer(id));
                if (camera == nullptr || (display != -1 && camera->GetTargetDisplay() != display))
                    continue;
                if (mode == kRenderModeScreenSpaceCamera && camera->GetInstanceID() != worldCamera)
                    continue;
                EmitForCamera(*canvas, *camera, counter, false);
            }
        };
        if (cameraSet & 2)
            walk(renders->GetOffScreenCameras());
        if (cameraSet & 1)
            walk(renders->GetOnScreenCameras());
    }
}

void CanvasManager::EmitGeometryForCamera(Camera* camera)
{
    if (s_Manager == nullptr || camera == nullptr)
        return;
    SetGUIZTestMode(4.0f);
    uint16_t counter = 0;
    for (Canvas* canvas : s_Manager->m_Canvases)
    {
        const int32_t mode = canvas->GetRenderMode();
        if (mode == kRenderModeWorldSpace || (mode == kRenderModeScreenSpaceCamera && canvas->GetWorldCamera() == camera->GetInstanceID()))
            EmitForCamera(*canvas, *camera, counter, true);
    }
}

void CanvasManager::RenderOverlayCanvases(int32_t display)
{
    if (s_Manager == nullptr)
        return;
    bool begun = false;
    const std::vector<Canvas*> canvases = s_Manager->m_Canvases;
    for (Canvas* canvas : canvases)
    {
        if (canvas->GetTargetDisplay() != display || canvas->GetRenderMode() != kRenderModeScreenSpaceOverlay)
            continue;
        if (!begun)
        {
            BeginOverlayRendering(display);
            begun = true;
        }
        s_Manager->WarnOverlayCanvasInVR(*canvas);
        canvas->RenderOverlay();
    }
}

void CanvasManager::BeginOverlayRendering(int32_t display)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return;
    device->Clear(kClearStencil, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    const Vector2f size = GetDisplaySize(display);
    const int32_t x0 = int32_t(std::floor(0.0f + 0.5f)), y0 = int32_t(std::floor(0.0f + 0.5f));
    const RectInt viewport{x0, y0, int32_t(size.x + 0.5f) - x0, int32_t(size.y + 0.5f) - y0};
    device->SetViewport(viewport);
    BuiltinParamValues& builtins = device->GetBuiltinParamValues();
    const float w = float(viewport.width), h = float(viewport.height);
    builtins.vectors[kCameraBuiltinScreenParams] = Vector4f(w, h, 1.0f + 1.0f / w, 1.0f + 1.0f / h);
    builtins.changed = 1;
    SetGUIZTestMode(8.0f);
}

void CanvasManager::WarnOverlayCanvasInVR(Canvas& canvas)
{
    // An installed VR device counts as active: its interface asks nothing more of it here.
    if (GetIVRDevice() == nullptr || m_OverlayWarningGiven)
        return;
    const char* name = canvas.GetGameObjectPtr() != nullptr ? canvas.GetGameObject().GetName() : nullptr;
    if (name != nullptr)
        WarningStringObject(Format("A Canvas named \"%s\" with a render mode of ScreenSpaceOverlay is being used while VR is also enabled. This Canvas will "
                                   "continue to incur a rendering cost, but will not be visible while in VR. Is this intentional?",
                                   name)
                                .c_str(),
                            canvas.GetGameObject().GetInstanceID());
    else
        WarningStringObject("A Canvas with a render mode of ScreenSpaceOverlay is being used while VR is also enabled. This Canvas will continue to incur a "
                            "rendering cost, but will not be visible while in VR. Is this intentional?",
                            canvas.GetGameObjectPtr() != nullptr ? canvas.GetGameObject().GetInstanceID() : 0);
    m_OverlayWarningGiven = true;
}

// ---- life ----

void InitializeCanvasManager()
{
    if (s_Manager != nullptr)
        return;
    s_Manager = new CanvasManager();
    PlayerLoopCallbackTable& table = GetPlayerLoopCallbacks();
    table.canvasUpdate1.Install(&CanvasManager::PlaceCameraCanvases);
    table.canvasUpdate2.Install(&CanvasManager::WillRenderCanvases);
    table.canvasGeometry2.Install(&HookEmitTextureCameras);
    table.canvasGeometry1.Install(&HookEmitScreenCameras);
    table.afterCamerasPerDisplay.Install(&CanvasManager::RenderOverlayCanvases);
    table.Slot(PlayerLoopSystem::EarlyUpdate_UpdateCanvasRectTransform) = &HookUpdateCanvasRectTransforms;
    table.Slot(PlayerLoopSystem::PostLateUpdate_UpdateCanvasRectTransform) = &HookUpdateCanvasRectTransforms;
    GlobalCallbacks::Get().cameraStandaloneRender.Register(&CanvasManager::EmitGeometryForCamera);
}

void CleanupCanvasManager()
{
    if (s_Manager == nullptr)
        return;
    GlobalCallbacks::Get().cameraStandaloneRender.Unregister(&CanvasManager::EmitGeometryForCamera);
    PlayerLoopCallbackTable& table = GetPlayerLoopCallbacks();
    table.Slot(PlayerLoopSystem::EarlyUpdate_UpdateCanvasRectTransform) = nullptr;
    table.Slot(PlayerLoopSystem::PostLateUpdate_UpdateCanvasRectTransform) = nullptr;
    table.canvasUpdate1.Uninstall(&CanvasManager::PlaceCameraCanvases);
    table.canvasUpdate2.Uninstall(&CanvasManager::WillRenderCanvases);
    table.canvasGeometry2.Uninstall(&HookEmitTextureCameras);
    table.canvasGeometry1.Uninstall(&HookEmitScreenCameras);
    table.afterCamerasPerDisplay.Uninstall(&CanvasManager::RenderOverlayCanvases);
    delete s_Manager;
    s_Manager = nullptr;
}

CanvasManager* GetCanvasManager() { return s_Manager; }

Vector2f GetDisplaySize(int32_t display)
{
    int32_t w = 0, h = 0;
    if (display >= 1)
        if (DisplayRenderingSizeFunction* size = gDisplayRenderingSize.Get())
            if (size(display, w, h))
                return Vector2f(float(w), float(h));
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? Vector2f(float(screen->GetWidth()), float(screen->GetHeight())) : Vector2f(0.0f, 0.0f);
}
} // namespace UI
