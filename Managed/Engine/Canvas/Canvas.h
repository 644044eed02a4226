// The canvas module as scripts see it ("VexalEngine.UIModule.dll"): canvases with the will-render
// event the engine's canvas update raises by name, canvas groups as raycast filters, canvas
// renderers with their vertex-stream utilities, and the UI profiler brackets.
#pragma once
#include <algorithm>
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Managed/Engine/Camera.h"
#include "Managed/Engine/Component.h"
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Material.h"
#include "Managed/Engine/Mesh.h"
#include "Managed/Engine/Rect.h"
#include "Managed/Engine/TextRendering/UIVertex.h"
#include "Managed/Engine/Texture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/RaycastCandidate.h"

namespace VexalEngine::icalls
{
using CanvasSelf = ScriptingObjectPtr;
VX_MANAGED_ICALL(Canvas_get_renderMode, "VexalEngine.Canvas::get_renderMode()", int32_t (*)(CanvasSelf));
VX_MANAGED_ICALL(Canvas_get_isRootCanvas, "VexalEngine.Canvas::get_isRootCanvas()", ScriptingBool (*)(CanvasSelf));
VX_MANAGED_ICALL(Canvas_get_scaleFactor, "VexalEngine.Canvas::get_scaleFactor()", float (*)(CanvasSelf));
VX_MANAGED_ICALL(Canvas_set_scaleFactor, "VexalEngine.Canvas::set_scaleFactor(System.Single)", void (*)(CanvasSelf, float));
VX_MANAGED_ICALL(Canvas_get_referencePixelsPerUnit, "VexalEngine.Canvas::get_referencePixelsPerUnit()", float (*)(CanvasSelf));
VX_MANAGED_ICALL(Canvas_set_referencePixelsPerUnit, "VexalEngine.Canvas::set_referencePixelsPerUnit(System.Single)", void (*)(CanvasSelf, float));
VX_MANAGED_ICALL(Canvas_get_pixelPerfect, "VexalEngine.Canvas::get_pixelPerfect()", ScriptingBool (*)(CanvasSelf));
VX_MANAGED_ICALL(Canvas_get_renderOrder, "VexalEngine.Canvas::get_renderOrder()", int32_t (*)(CanvasSelf));
VX_MANAGED_ICALL(Canvas_get_overrideSorting, "VexalEngine.Canvas::get_overrideSorting()", ScriptingBool (*)(CanvasSelf));
VX_MANAGED_ICALL(Canvas_set_overrideSorting, "VexalEngine.Canvas::set_overrideSorting(System.Boolean)", void (*)(CanvasSelf, ScriptingBool));
VX_MANAGED_ICALL(Canvas_get_sortingOrder, "VexalEngine.Canvas::get_sortingOrder()", int32_t (*)(CanvasSelf));
VX_MANAGED_ICALL(Canvas_set_sortingOrder, "VexalEngine.Canvas::set_sortingOrder(System.Int32)", void (*)(CanvasSelf, int32_t));
VX_MANAGED_ICALL(Canvas_get_targetDisplay, "VexalEngine.Canvas::get_targetDisplay()", int32_t (*)(CanvasSelf));
VX_MANAGED_ICALL(Canvas_get_sortingLayerID, "VexalEngine.Canvas::get_sortingLayerID()", int32_t (*)(CanvasSelf));
VX_MANAGED_ICALL(Canvas_set_sortingLayerID, "VexalEngine.Canvas::set_sortingLayerID(System.Int32)", void (*)(CanvasSelf, int32_t));
VX_MANAGED_ICALL(Canvas_get_rootCanvas, "VexalEngine.Canvas::get_rootCanvas()", ScriptingObjectPtr (*)(CanvasSelf));
VX_MANAGED_ICALL(Canvas_get_worldCamera, "VexalEngine.Canvas::get_worldCamera()", ScriptingObjectPtr (*)(CanvasSelf));
VX_MANAGED_ICALL(Canvas_GetDefaultCanvasMaterial, "VexalEngine.Canvas::GetDefaultCanvasMaterial()", ScriptingObjectPtr (*)());
VX_MANAGED_ICALL(Canvas_GetETC1SupportedCanvasMaterial, "VexalEngine.Canvas::GetETC1SupportedCanvasMaterial()", ScriptingObjectPtr (*)());

VX_MANAGED_ICALL(CanvasGroup_get_alpha, "VexalEngine.CanvasGroup::get_alpha()", float (*)(CanvasSelf));
VX_MANAGED_ICALL(CanvasGroup_set_alpha, "VexalEngine.CanvasGroup::set_alpha(System.Single)", void (*)(CanvasSelf, float));
VX_MANAGED_ICALL(CanvasGroup_get_interactable, "VexalEngine.CanvasGroup::get_interactable()", ScriptingBool (*)(CanvasSelf));
VX_MANAGED_ICALL(CanvasGroup_get_blocksRaycasts, "VexalEngine.CanvasGroup::get_blocksRaycasts()", ScriptingBool (*)(CanvasSelf));
VX_MANAGED_ICALL(CanvasGroup_get_ignoreParentGroups, "VexalEngine.CanvasGroup::get_ignoreParentGroups()", ScriptingBool (*)(CanvasSelf));

VX_MANAGED_ICALL(CanvasRenderer_set_hasPopInstruction, "VexalEngine.CanvasRenderer::set_hasPopInstruction(System.Boolean)", void (*)(CanvasSelf, ScriptingBool));
VX_MANAGED_ICALL(CanvasRenderer_get_materialCount, "VexalEngine.CanvasRenderer::get_materialCount()", int32_t (*)(CanvasSelf));
VX_MANAGED_ICALL(CanvasRenderer_set_materialCount, "VexalEngine.CanvasRenderer::set_materialCount(System.Int32)", void (*)(CanvasSelf, int32_t));
VX_MANAGED_ICALL(CanvasRenderer_set_popMaterialCount, "VexalEngine.CanvasRenderer::set_popMaterialCount(System.Int32)", void (*)(CanvasSelf, int32_t));
VX_MANAGED_ICALL(CanvasRenderer_get_absoluteDepth, "VexalEngine.CanvasRenderer::get_absoluteDepth()", int32_t (*)(CanvasSelf));
VX_MANAGED_ICALL(CanvasRenderer_get_hasMoved, "VexalEngine.CanvasRenderer::get_hasMoved()", ScriptingBool (*)(CanvasSelf));
VX_MANAGED_ICALL(CanvasRenderer_FindRaycastCandidate_Injected,
                 "VexalEngine.CanvasRenderer::FindRaycastCandidate_Injected(System.IntPtr,System.Int32,VexalEngine.Vector2&,VexalEngine.Camera,System.IntPtr)",
                 int32_t (*)(const RaycastCandidate*, int32_t, const Vector2f*, ScriptingObjectPtr, int32_t*));
VX_MANAGED_ICALL(CanvasRenderer_get_cull, "VexalEngine.CanvasRenderer::get_cull()", ScriptingBool (*)(CanvasSelf));
VX_MANAGED_ICALL(CanvasRenderer_set_cull, "VexalEngine.CanvasRenderer::set_cull(System.Boolean)", void (*)(CanvasSelf, ScriptingBool));
VX_MANAGED_ICALL(CanvasRenderer_SetColor_Injected, "VexalEngine.CanvasRenderer::SetColor_Injected(VexalEngine.Color&)", void (*)(CanvasSelf, const ColorRGBAf*));
VX_MANAGED_ICALL(CanvasRenderer_GetColor_Injected, "VexalEngine.CanvasRenderer::GetColor_Injected(VexalEngine.Color&)", void (*)(CanvasSelf, ColorRGBAf*));
VX_MANAGED_ICALL(CanvasRenderer_EnableRectClipping_Injected, "VexalEngine.CanvasRenderer::EnableRectClipping_Injected(VexalEngine.Rect&)",
                 void (*)(CanvasSelf, const Rectf*));
VX_MANAGED_ICALL(CanvasRenderer_DisableRectClipping, "VexalEngine.CanvasRenderer::DisableRectClipping()", void (*)(CanvasSelf));
VX_MANAGED_ICALL(CanvasRenderer_SetMaterial, "VexalEngine.CanvasRenderer::SetMaterial(VexalEngine.Material,System.Int32)",
                 void (*)(CanvasSelf, ScriptingObjectPtr, int32_t));
VX_MANAGED_ICALL(CanvasRenderer_SetPopMaterial, "VexalEngine.CanvasRenderer::SetPopMaterial(VexalEngine.Material,System.Int32)",
                 void (*)(CanvasSelf, ScriptingObjectPtr, int32_t));
VX_MANAGED_ICALL(CanvasRenderer_SetTexture, "VexalEngine.CanvasRenderer::SetTexture(VexalEngine.Texture)", void (*)(CanvasSelf, ScriptingObjectPtr));
VX_MANAGED_ICALL(CanvasRenderer_SetAlphaTexture, "VexalEngine.CanvasRenderer::SetAlphaTexture(VexalEngine.Texture)", void (*)(CanvasSelf, ScriptingObjectPtr));
VX_MANAGED_ICALL(CanvasRenderer_SetMesh, "VexalEngine.CanvasRenderer::SetMesh(VexalEngine.Mesh)", void (*)(CanvasSelf, ScriptingObjectPtr));
VX_MANAGED_ICALL(CanvasRenderer_Clear, "VexalEngine.CanvasRenderer::Clear()", void (*)(CanvasSelf));
using StreamList = ScriptingObjectPtr;
VX_MANAGED_ICALL(CanvasRenderer_SplitUIVertexStreamsInternal,
                 "VexalEngine.CanvasRenderer::SplitUIVertexStreamsInternal(System.Object,System.Object,System.Object,System.Object,System.Object,System.Object,"
                 "System.Object,System.Object,System.Object)",
                 void (*)(StreamList, StreamList, StreamList, StreamList, StreamList, StreamList, StreamList, StreamList, StreamList));
VX_MANAGED_ICALL(CanvasRenderer_SplitIndicesStreamsInternal, "VexalEngine.CanvasRenderer::SplitIndicesStreamsInternal(System.Object,System.Object)",
                 void (*)(StreamList, StreamList));
VX_MANAGED_ICALL(CanvasRenderer_CreateUIVertexStreamInternal,
                 "VexalEngine.CanvasRenderer::CreateUIVertexStreamInternal(System.Object,System.Object,System.Object,System.Object,System.Object,System.Object,"
                 "System.Object,System.Object,System.Object,System.Object)",
                 void (*)(StreamList, StreamList, StreamList, StreamList, StreamList, StreamList, StreamList, StreamList, StreamList, StreamList));

VX_MANAGED_ICALL(UISystemProfilerApi_BeginSample, "VexalEngine.UISystemProfilerApi::BeginSample(VexalEngine.UISystemProfilerApi/SampleType)", void (*)(int32_t));
VX_MANAGED_ICALL(UISystemProfilerApi_EndSample, "VexalEngine.UISystemProfilerApi::EndSample(VexalEngine.UISystemProfilerApi/SampleType)", void (*)(int32_t));
VX_MANAGED_ICALL(UISystemProfilerApi_AddMarker, "VexalEngine.UISystemProfilerApi::AddMarker(System.String,VexalEngine.Object)",
                 void (*)(ScriptingStringPtr, ScriptingObjectPtr));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
inline constexpr const char* kUIModuleImage = "VexalEngine.UIModule.dll";

using WillRenderCanvases = vexrt::Action<>;

#define VX_MEMBERS_Canvas(F, S, M, X) \
    S(WillRenderCanvases*, willRenderCanvases, FieldAttr::Private) \
    M("add_willRenderCanvases", &Canvas::add_willRenderCanvases, MethodAttr::Public | MethodAttr::SpecialName) \
    M("remove_willRenderCanvases", &Canvas::remove_willRenderCanvases, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_renderMode", &Canvas::get_renderMode, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_isRootCanvas", &Canvas::get_isRootCanvas, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_scaleFactor", &Canvas::get_scaleFactor, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_scaleFactor", &Canvas::set_scaleFactor, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_referencePixelsPerUnit", &Canvas::get_referencePixelsPerUnit, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_referencePixelsPerUnit", &Canvas::set_referencePixelsPerUnit, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_pixelPerfect", &Canvas::get_pixelPerfect, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_renderOrder", &Canvas::get_renderOrder, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_overrideSorting", &Canvas::get_overrideSorting, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_overrideSorting", &Canvas::set_overrideSorting, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_sortingOrder", &Canvas::get_sortingOrder, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_sortingOrder", &Canvas::set_sortingOrder, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_targetDisplay", &Canvas::get_targetDisplay, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_sortingLayerID", &Canvas::get_sortingLayerID, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_sortingLayerID", &Canvas::set_sortingLayerID, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_rootCanvas", &Canvas::get_rootCanvas, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_worldCamera", &Canvas::get_worldCamera, MethodAttr::Public | MethodAttr::SpecialName) \
    M("GetDefaultCanvasMaterial", &Canvas::GetDefaultCanvasMaterial, MethodAttr::Public) \
    M("GetETC1SupportedCanvasMaterial", &Canvas::GetETC1SupportedCanvasMaterial, MethodAttr::Public) \
    M("SendWillRenderCanvases", &Canvas::SendWillRenderCanvases, MethodAttr::Private) \
    M("ForceUpdateCanvases", &Canvas::ForceUpdateCanvases, MethodAttr::Public)
class Canvas : public Behaviour
{
    VX_CLASS(Canvas, Behaviour, "VexalEngine", "Canvas", kUIModuleImage, TypeAttr::Public | TypeAttr::Sealed)

    static void add_willRenderCanvases(WillRenderCanvases* listener) { Publish(listener, true); }
    static void remove_willRenderCanvases(WillRenderCanvases* listener) { Publish(listener, false); }

    int32_t get_renderMode() { return icalls::Canvas_get_renderMode(this); }
    bool get_isRootCanvas() { return icalls::Canvas_get_isRootCanvas(this) != 0; }
    float get_scaleFactor() { return icalls::Canvas_get_scaleFactor(this); }
    void set_scaleFactor(float value) { icalls::Canvas_set_scaleFactor(this, value); }
    float get_referencePixelsPerUnit() { return icalls::Canvas_get_referencePixelsPerUnit(this); }
    void set_referencePixelsPerUnit(float value) { icalls::Canvas_set_referencePixelsPerUnit(this, value); }
    bool get_pixelPerfect() { return icalls::Canvas_get_pixelPerfect(this) != 0; }
    int32_t get_renderOrder() { return icalls::Canvas_get_renderOrder(this); }
    bool get_overrideSorting() { return icalls::Canvas_get_overrideSorting(this) != 0; }
    void set_overrideSorting(bool value) { icalls::Canvas_set_overrideSorting(this, value ? 1 : 0); }
    int32_t get_sortingOrder() { return icalls::Canvas_get_sortingOrder(this); }
    void set_sortingOrder(int32_t value) { icalls::Canvas_set_sortingOrder(this, value); }
    int32_t get_targetDisplay() { return icalls::Canvas_get_targetDisplay(this); }
    int32_t get_sortingLayerID() { return icalls::Canvas_get_sortingLayerID(this); }
    void set_sortingLayerID(int32_t value) { icalls::Canvas_set_sortingLayerID(this, value); }
    Canvas* get_rootCanvas() { return static_cast<Canvas*>(FromScripting(icalls::Canvas_get_rootCanvas(this))); }
    Camera* get_worldCamera() { return static_cast<Camera*>(FromScripting(icalls::Canvas_get_worldCamera(this))); }
    static Material* GetDefaultCanvasMaterial() { return static_cast<Material*>(FromScripting(icalls::Canvas_GetDefaultCanvasMaterial())); }
    static Material* GetETC1SupportedCanvasMaterial() { return static_cast<Material*>(FromScripting(icalls::Canvas_GetETC1SupportedCanvasMaterial())); }

    // Raised by the engine before the canvases are batched; a listener's exception reaches the
    // native invocation, which logs it.
    static void SendWillRenderCanvases();
    static void ForceUpdateCanvases() { SendWillRenderCanvases(); }

private:
    static void Publish(WillRenderCanvases* listener, bool add);
};

// What a raycaster asks of a component before it counts a hit at a screen point.
struct ICanvasRaycastFilterTable
{
    bool (*IsRaycastLocationValid)(vexrt::Object* self, Vector2 screenPoint, Camera* eventCamera);
};
#define VX_MEMBERS_ICanvasRaycastFilter(F, S, M, X) \
    M("IsRaycastLocationValid", &ICanvasRaycastFilter::IsRaycastLocationValid, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
struct ICanvasRaycastFilter
{
    using VTable = ICanvasRaycastFilterTable;
    VX_INTERFACE(ICanvasRaycastFilter, "VexalEngine", "ICanvasRaycastFilter", kUIModuleImage)
    static bool IsRaycastLocationValid(vexrt::Object* self, Vector2 screenPoint, Camera* eventCamera)
    {
        return TableOf(self)->IsRaycastLocationValid(self, screenPoint, eventCamera);
    }
    template <class T>
    static constexpr VTable kTableFor = {[](vexrt::Object* o, Vector2 p, Camera* c) { return static_cast<T*>(o)->IsRaycastLocationValid(p, c); }};
};

#define VX_MEMBERS_CanvasGroup(F, S, M, X) \
    M("get_alpha", &CanvasGroup::get_alpha, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_alpha", &CanvasGroup::set_alpha, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_interactable", &CanvasGroup::get_interactable, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_blocksRaycasts", &CanvasGroup::get_blocksRaycasts, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_ignoreParentGroups", &CanvasGroup::get_ignoreParentGroups, MethodAttr::Public | MethodAttr::SpecialName) \
    M("IsRaycastLocationValid", &CanvasGroup::IsRaycastLocationValid, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    X(vexrt::Implements<ICanvasRaycastFilter>)
class CanvasGroup : public Behaviour
{
    VX_CLASS(CanvasGroup, Behaviour, "VexalEngine", "CanvasGroup", kUIModuleImage, TypeAttr::Public | TypeAttr::Sealed)
    float get_alpha() { return icalls::CanvasGroup_get_alpha(this); }
    void set_alpha(float value) { icalls::CanvasGroup_set_alpha(this, value); }
    bool get_interactable() { return icalls::CanvasGroup_get_interactable(this) != 0; }
    bool get_blocksRaycasts() { return icalls::CanvasGroup_get_blocksRaycasts(this) != 0; }
    bool get_ignoreParentGroups() { return icalls::CanvasGroup_get_ignoreParentGroups(this) != 0; }
    // A group only says whether it blocks at all: where and through which camera do not matter.
    bool IsRaycastLocationValid(Vector2, Camera*) { return get_blocksRaycasts(); }
};

using UIVertexList = vexrt::List<UIVertex>;
using Vector3List = vexrt::List<Vector3>;
using Vector2List = vexrt::List<Vector2>;
using Vector4List = vexrt::List<Vector4>;
using Color32List = vexrt::List<Color32>;
using IndexList = vexrt::List<int32_t>;

#define VX_MEMBERS_CanvasRenderer(F, S, M, X) \
    M("set_hasPopInstruction", &CanvasRenderer::set_hasPopInstruction, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_materialCount", &CanvasRenderer::get_materialCount, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_materialCount", &CanvasRenderer::set_materialCount, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_popMaterialCount", &CanvasRenderer::set_popMaterialCount, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_absoluteDepth", &CanvasRenderer::get_absoluteDepth, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_hasMoved", &CanvasRenderer::get_hasMoved, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_cull", &CanvasRenderer::get_cull, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_cull", &CanvasRenderer::set_cull, MethodAttr::Public | MethodAttr::SpecialName) \
    M("SetColor", &CanvasRenderer::SetColor, MethodAttr::Public) \
    M("GetColor", &CanvasRenderer::GetColor, MethodAttr::Public) \
    M("EnableRectClipping", &CanvasRenderer::EnableRectClipping, MethodAttr::Public) \
    M("DisableRectClipping", &CanvasRenderer::DisableRectClipping, MethodAttr::Public) \
    M("SetMaterial", static_cast<void (CanvasRenderer::*)(Material*, int32_t)>(&CanvasRenderer::SetMaterial), MethodAttr::Public) \
    M("SetMaterial", static_cast<void (CanvasRenderer::*)(Material*, Texture*)>(&CanvasRenderer::SetMaterial), MethodAttr::Public) \
    M("SetPopMaterial", &CanvasRenderer::SetPopMaterial, MethodAttr::Public) \
    M("SetTexture", &CanvasRenderer::SetTexture, MethodAttr::Public) \
    M("SetAlphaTexture", &CanvasRenderer::SetAlphaTexture, MethodAttr::Public) \
    M("SetMesh", &CanvasRenderer::SetMesh, MethodAttr::Public) \
    M("Clear", &CanvasRenderer::Clear, MethodAttr::Public) \
    M("SplitUIVertexStreams", &CanvasRenderer::SplitUIVertexStreams, MethodAttr::Public) \
    M("CreateUIVertexStream", &CanvasRenderer::CreateUIVertexStream, MethodAttr::Public) \
    M("AddUIVertexStream", &CanvasRenderer::AddUIVertexStream, MethodAttr::Public)
class CanvasRenderer : public Component
{
    VX_CLASS(CanvasRenderer, Component, "VexalEngine", "CanvasRenderer", kUIModuleImage, TypeAttr::Public | TypeAttr::Sealed)
    void set_hasPopInstruction(bool value) { icalls::CanvasRenderer_set_hasPopInstruction(this, value ? 1 : 0); }
    int32_t get_materialCount() { return icalls::CanvasRenderer_get_materialCount(this); }
    void set_materialCount(int32_t value) { icalls::CanvasRenderer_set_materialCount(this, value); }
    void set_popMaterialCount(int32_t value) { icalls::CanvasRenderer_set_popMaterialCount(this, value); }
    int32_t get_absoluteDepth() { return icalls::CanvasRenderer_get_absoluteDepth(this); }
    bool get_hasMoved() { return icalls::CanvasRenderer_get_hasMoved(this) != 0; }
    // For the graphic raycaster: tests candidates in turn as RectangleContainsScreenPoint and
    // the renderer's absoluteDepth and cull answer them, stopping at the first that passes, one
    // it cannot test, or one whose test ran code (outcome: why, and the depth of a hit). Answers
    // where it stopped, count when nowhere.
    static int32_t FindRaycastCandidate(const RaycastCandidate* candidates, int32_t count, Vector2 screenPoint, Camera* cam, int32_t (&outcome)[2])
    {
        return icalls::CanvasRenderer_FindRaycastCandidate_Injected(candidates, count, reinterpret_cast<const Vector2f*>(&screenPoint), cam, outcome);
    }
    bool get_cull() { return icalls::CanvasRenderer_get_cull(this) != 0; }
    void set_cull(bool value) { icalls::CanvasRenderer_set_cull(this, value ? 1 : 0); }
    void SetColor(Color color) { icalls::CanvasRenderer_SetColor_Injected(this, reinterpret_cast<const ColorRGBAf*>(&color)); }
    Color GetColor()
    {
        Color color{};
        icalls::CanvasRenderer_GetColor_Injected(this, reinterpret_cast<ColorRGBAf*>(&color));
        return color;
    }
    void EnableRectClipping(Rect rect) { icalls::CanvasRenderer_EnableRectClipping_Injected(this, reinterpret_cast<const Rectf*>(&rect)); }
    void DisableRectClipping() { icalls::CanvasRenderer_DisableRectClipping(this); }
    void SetMaterial(Material* material, int32_t index) { icalls::CanvasRenderer_SetMaterial(this, material, index); }
    // The one-material form: a first slot made when there is none, then its texture.
    void SetMaterial(Material* material, Texture* texture)
    {
        set_materialCount(std::max(1, get_materialCount()));
        SetMaterial(material, 0);
        SetTexture(texture);
    }
    void SetPopMaterial(Material* material, int32_t index) { icalls::CanvasRenderer_SetPopMaterial(this, material, index); }
    void SetTexture(Texture* texture) { icalls::CanvasRenderer_SetTexture(this, texture); }
    void SetAlphaTexture(Texture* texture) { icalls::CanvasRenderer_SetAlphaTexture(this, texture); }
    void SetMesh(Mesh* mesh) { icalls::CanvasRenderer_SetMesh(this, mesh); }
    void Clear() { icalls::CanvasRenderer_Clear(this); }

    // The vertex list is a triangle list, so its split indices simply count up.
    static void SplitUIVertexStreams(UIVertexList* verts, Vector3List* positions, Color32List* colors, Vector2List* uv0S, Vector2List* uv1S,
                                     Vector2List* uv2S, Vector2List* uv3S, Vector3List* normals, Vector4List* tangents, IndexList* indices)
    {
        AddUIVertexStream(verts, positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents);
        icalls::CanvasRenderer_SplitIndicesStreamsInternal(verts, indices);
    }
    static void CreateUIVertexStream(UIVertexList* verts, Vector3List* positions, Color32List* colors, Vector2List* uv0S, Vector2List* uv1S,
                                     Vector2List* uv2S, Vector2List* uv3S, Vector3List* normals, Vector4List* tangents, IndexList* indices)
    {
        icalls::CanvasRenderer_CreateUIVertexStreamInternal(verts, positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents, indices);
    }
    static void AddUIVertexStream(UIVertexList* verts, Vector3List* positions, Color32List* colors, Vector2List* uv0S, Vector2List* uv1S, Vector2List* uv2S,
                                  Vector2List* uv3S, Vector3List* normals, Vector4List* tangents)
    {
        icalls::CanvasRenderer_SplitUIVertexStreamsInternal(verts, positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents);
    }
};

#define VX_VALUES_UISystemProfilerSampleType(V) V(Layout, 0) V(Render, 1)
VX_ENUM(UISystemProfilerSampleType, int32_t, "VexalEngine", "SampleType", kUIModuleImage)

// The engine records nothing for these samples, so the calls only have to be accepted.
#define VX_MEMBERS_UISystemProfilerApi(F, S, M, X) \
    M("BeginSample", &UISystemProfilerApi::BeginSample, MethodAttr::Public) \
    M("EndSample", &UISystemProfilerApi::EndSample, MethodAttr::Public) \
    M("AddMarker", &UISystemProfilerApi::AddMarker, MethodAttr::Public)
class UISystemProfilerApi : public vexrt::Object
{
    VX_CLASS(UISystemProfilerApi, vexrt::Object, "VexalEngine", "UISystemProfilerApi", kUIModuleImage, TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Sealed)
    using SampleType = UISystemProfilerSampleType;
    static void BeginSample(SampleType type) { icalls::UISystemProfilerApi_BeginSample(int32_t(type)); }
    static void EndSample(SampleType type) { icalls::UISystemProfilerApi_EndSample(int32_t(type)); }
    static void AddMarker(vexrt::String* name, Object* context) { icalls::UISystemProfilerApi_AddMarker(ToScripting(name), context); }
};
} // namespace VexalEngine

// The vertex streams' lists, described once (Canvas.cpp).
#define VX_CANVAS_SHARED_INSTANCES(X) \
    X(VexalEngine::UIVertexList) \
    X(VexalEngine::Vector3List) \
    X(VexalEngine::Vector2List) \
    X(VexalEngine::Vector4List) \
    X(VexalEngine::Color32List)
VX_CANVAS_SHARED_INSTANCES(VX_INSTANCE_DESCRIBED_ELSEWHERE)
