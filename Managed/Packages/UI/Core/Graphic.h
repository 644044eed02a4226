// The base of every drawable UI element: colour, material and raycast target, the dirty flags
// the canvas update rebuilds once per frame, mesh building through the shared builder and the
// modifiers on its object, the raycast filter walk, and cross-fades of its renderer's colour.
#pragma once
#include "Managed/Engine/Canvas/Canvas.h"
#include "Managed/Engine/RectTransform.h"
#include "Managed/Engine/Texture2D.h"
#include "Managed/Packages/UI/Core/CanvasUpdateRegistry.h"
#include "Managed/Packages/UI/Core/SetPropertyUtility.h"
#include "Managed/Packages/UI/Core/Tweens.h"
#include "Managed/Packages/UI/Core/VertexHelper.h"
#include "Managed/Packages/UI/EventSystem/UIBehaviour.h"
#include "Runtime/BaseClasses/MessageEpoch.h"

namespace VexalEngine::UI
{
class Graphic;

struct IMeshModifierTable
{
    void (*ModifyMeshLegacy)(vexrt::Object* self, Mesh* mesh);
    void (*ModifyMesh)(vexrt::Object* self, VertexHelper* verts);
};
#define VX_MEMBERS_IMeshModifier(F, S, M, X) \
    M("ModifyMesh", &IMeshModifier::ModifyMeshLegacy, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("ModifyMesh", &IMeshModifier::ModifyMesh, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
// Components that rewrite the mesh a graphic on their object generated.
struct IMeshModifier
{
    using VTable = IMeshModifierTable;
    VX_INTERFACE(IMeshModifier, "VexalEngine.UI", "IMeshModifier", kUIImage)
    static void ModifyMeshLegacy(vexrt::Object* self, Mesh* mesh) { TableOf(self)->ModifyMeshLegacy(self, mesh); }
    static void ModifyMesh(vexrt::Object* self, VertexHelper* verts) { TableOf(self)->ModifyMesh(self, verts); }
    template <class T>
    static constexpr VTable kTableFor = {
        [](vexrt::Object* o, Mesh* m) { static_cast<T*>(o)->ModifyMesh(m); },
        [](vexrt::Object* o, VertexHelper* v) { static_cast<T*>(o)->ModifyMesh(v); },
    };
};

struct IMaterialModifierTable
{
    Material* (*GetModifiedMaterial)(vexrt::Object* self, Material* baseMaterial);
};
#define VX_MEMBERS_IMaterialModifier(F, S, M, X) \
    M("GetModifiedMaterial", &IMaterialModifier::GetModifiedMaterial, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
// Components that replace the material a graphic on their object renders with.
struct IMaterialModifier
{
    using VTable = IMaterialModifierTable;
    VX_INTERFACE(IMaterialModifier, "VexalEngine.UI", "IMaterialModifier", kUIImage)
    static Material* GetModifiedMaterial(vexrt::Object* self, Material* baseMaterial) { return TableOf(self)->GetModifiedMaterial(self, baseMaterial); }
    template <class T>
    static constexpr VTable kTableFor = {[](vexrt::Object* o, Material* m) { return static_cast<T*>(o)->GetModifiedMaterial(m); }};
};

// The material field was stored as "m_Mat" before.
#define VX_MEMBERS_FormerlyMatAttribute(F, S, M, X) M(".ctor", &FormerlyMatAttribute::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class FormerlyMatAttribute : public FormerlySerializedAsAttribute
{
    VX_CLASS(FormerlyMatAttribute, FormerlySerializedAsAttribute, "VexalEngine.UI", "FormerlyMatAttribute", kUIImage, TypeAttr::NotPublic | TypeAttr::Sealed)
    void Ctor() { FormerlySerializedAsAttribute::Ctor(vexrt::NewStringUTF8("m_Mat")); }
};

// What the filter walks of one raycaster pass share: a pooled list, and the transforms above its
// graphics found holding neither a raycast filter nor a canvas that ends the walk, so that the
// next walk through one goes straight to what lies above it. Only the pass's own reads run
// between two walks that share it; the pass forgets what it found whenever other code has run
// (a filter, a graphic's own Raycast or raycastTarget, or a message handler, such as a size
// change the rectangle test's catch-up reports), since that code may add a filter.
class FilterWalkPass
{
public:
    FilterWalkPass();
    ~FilterWalkPass();
    FilterWalkPass(const FilterWalkPass&) = delete;
    FilterWalkPass& operator=(const FilterWalkPass&) = delete;

    void Forget()
    {
        m_KnownCount = 0;
        ++m_CodeRuns;
    }
    // How often code the pass does not know has run in it (each time it forgot).
    uint32_t CodeRuns() const { return m_CodeRuns; }
    // Where a walk goes after t when t is known to hold nothing it asks of; false otherwise.
    bool Passes(Transform* t, Transform*& next) const
    {
        if (GetMessageEpoch() != m_MessageEpoch)
            return false;
        for (int32_t i = 0; i < m_KnownCount; ++i)
            if (m_Known[i].t == t)
            {
                next = m_Known[i].next;
                return true;
            }
        return false;
    }
    void Learn(Transform* t, Transform* next);
    vexrt::List<Component*>* Components() const { return m_Components; }
    vexrt::Object* ComponentType() const { return m_ComponentType; }

private:
    struct Known
    {
        Transform* t;
        Transform* next;
    };
    static constexpr int32_t kKnown = 8; // a screen's panels above its graphics
    Known m_Known[kKnown];
    int32_t m_KnownCount = 0;
    int32_t m_NextSlot = 0;
    uint32_t m_MessageEpoch = 0; // of what is known
    uint32_t m_CodeRuns = 0;
    vexrt::List<Component*>* m_Components;
    vexrt::Object* m_ComponentType;
};

using DirtyCallback = Events::VexalEventCallback<>;
using ColorTweenRunner = TweenRunner<ColorTween>;

#define VX_MEMBERS_Graphic(F, S, M, X) \
    S(Material*, s_DefaultUI, FieldAttr::Family) \
    S(Texture2D*, s_WhiteTexture, FieldAttr::Family) \
    S(Mesh*, s_Mesh, FieldAttr::Private) \
    S(VertexHelper*, s_VertexHelper, FieldAttr::Private | FieldAttr::InitOnly) \
    F(Material*, m_Material, FieldAttr::Family, SerializeField, FormerlyMatAttribute) \
    F(Color, m_Color, FieldAttr::Private, SerializeField) \
    F(bool, m_RaycastTarget, FieldAttr::Private, SerializeField) \
    F(RectTransform*, m_RectTransform, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(CanvasRenderer*, m_CanvasRenderer, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(Canvas*, m_Canvas, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(bool, m_VertsDirty, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(bool, m_MaterialDirty, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(DirtyCallback*, m_OnDirtyLayoutCallback, FieldAttr::Family | FieldAttr::NotSerialized) \
    F(DirtyCallback*, m_OnDirtyVertsCallback, FieldAttr::Family | FieldAttr::NotSerialized) \
    F(DirtyCallback*, m_OnDirtyMaterialCallback, FieldAttr::Family | FieldAttr::NotSerialized) \
    F(ColorTweenRunner*, m_ColorTweenRunner, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(bool, m_UseLegacyMeshGeneration, FieldAttr::Private) \
    F(uint32_t, m_BareObjectEpoch, FieldAttr::Private | FieldAttr::NotSerialized) \
    M(".ctor", &Graphic::Ctor, kProtected | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("get_defaultGraphicMaterial", &Graphic::get_defaultGraphicMaterial, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_color", &Graphic::get_color, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("set_color", &Graphic::set_color, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("get_raycastTarget", &Graphic::get_raycastTarget, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("set_raycastTarget", &Graphic::set_raycastTarget, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("get_depth", &Graphic::get_depth, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_rectTransform", &Graphic::get_rectTransform, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_canvas", &Graphic::get_canvas, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_canvasRenderer", &Graphic::get_canvasRenderer, MethodAttr::Public | MethodAttr::SpecialName) \
    M("SetAllDirty", &Graphic::SetAllDirty, MethodAttr::Public | MethodAttr::Virtual) \
    M("SetLayoutDirty", &Graphic::SetLayoutDirty, MethodAttr::Public | MethodAttr::Virtual) \
    M("SetVerticesDirty", &Graphic::SetVerticesDirty, MethodAttr::Public | MethodAttr::Virtual) \
    M("SetMaterialDirty", &Graphic::SetMaterialDirty, MethodAttr::Public | MethodAttr::Virtual) \
    M("get_defaultMaterial", &Graphic::get_defaultMaterial, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("get_material", &Graphic::get_material, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("set_material", &Graphic::set_material, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("get_materialForRendering", &Graphic::get_materialForRendering, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("get_mainTexture", &Graphic::get_mainTexture, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("OnCullingChanged", &Graphic::OnCullingChanged, MethodAttr::Public | MethodAttr::Virtual) \
    M("Rebuild", &Graphic::Rebuild, MethodAttr::Public | MethodAttr::Virtual) \
    M("LayoutComplete", &Graphic::LayoutComplete, MethodAttr::Public | MethodAttr::Virtual) \
    M("GraphicUpdateComplete", &Graphic::GraphicUpdateComplete, MethodAttr::Public | MethodAttr::Virtual) \
    M("UpdateMaterial", &Graphic::UpdateMaterial, kProtected | MethodAttr::Virtual) \
    M("UpdateGeometry", &Graphic::UpdateGeometry, kProtected | MethodAttr::Virtual) \
    M("OnFillVBO", &Graphic::OnFillVBO, kProtected | MethodAttr::Virtual) \
    M("OnPopulateMesh", static_cast<void (Graphic::*)(Mesh*)>(&Graphic::OnPopulateMesh), kProtected | MethodAttr::Virtual) \
    M("OnPopulateMesh", static_cast<void (Graphic::*)(VertexHelper*)>(&Graphic::OnPopulateMesh), kProtected | MethodAttr::Virtual) \
    M("SetNativeSize", &Graphic::SetNativeSize, MethodAttr::Public | MethodAttr::Virtual) \
    M("Raycast", &Graphic::Raycast, MethodAttr::Public | MethodAttr::Virtual) \
    M("CrossFadeColor", static_cast<void (Graphic::*)(Color, float, bool, bool)>(&Graphic::CrossFadeColor), MethodAttr::Public | MethodAttr::Virtual) \
    M("CrossFadeColor", static_cast<void (Graphic::*)(Color, float, bool, bool, bool)>(&Graphic::CrossFadeColor), MethodAttr::Public | MethodAttr::Virtual) \
    M("CrossFadeAlpha", &Graphic::CrossFadeAlpha, MethodAttr::Public | MethodAttr::Virtual) \
    M("GetPixelAdjustedRect", &Graphic::GetPixelAdjustedRect, MethodAttr::Public) \
    M("PixelAdjustPoint", &Graphic::PixelAdjustPoint, MethodAttr::Public) \
    M("RegisterDirtyLayoutCallback", &Graphic::RegisterDirtyLayoutCallback, MethodAttr::Public) \
    M("UnregisterDirtyLayoutCallback", &Graphic::UnregisterDirtyLayoutCallback, MethodAttr::Public) \
    M("RegisterDirtyVerticesCallback", &Graphic::RegisterDirtyVerticesCallback, MethodAttr::Public) \
    M("UnregisterDirtyVerticesCallback", &Graphic::UnregisterDirtyVerticesCallback, MethodAttr::Public) \
    M("RegisterDirtyMaterialCallback", &Graphic::RegisterDirtyMaterialCallback, MethodAttr::Public) \
    M("UnregisterDirtyMaterialCallback", &Graphic::UnregisterDirtyMaterialCallback, MethodAttr::Public) \
    X(vexrt::Implements<ICanvasElement>)
class Graphic : public EventSystems::UIBehaviour
{
// The description still names the obsolete members, for old code that finds them by name.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    VX_CLASS(Graphic, EventSystems::UIBehaviour, "VexalEngine.UI", "Graphic", EventSystems::kUIImage, vexrt::TypeAttr::Public | vexrt::TypeAttr::Abstract)
#pragma GCC diagnostic pop
    void Ctor();

    static Material* get_defaultGraphicMaterial();
    virtual Color get_color() { return m_Color; }
    virtual void set_color(Color value);
    virtual bool get_raycastTarget() { return m_RaycastTarget; }
    virtual void set_raycastTarget(bool value) { m_RaycastTarget = value; }
    bool get_useLegacyMeshGeneration() const { return m_UseLegacyMeshGeneration; }
    void set_useLegacyMeshGeneration(bool value) { m_UseLegacyMeshGeneration = value; }
    int32_t get_depth() { return get_canvasRenderer()->get_absoluteDepth(); }
    // Found once: the raycaster and the filter walk read both for every graphic.
    RectTransform* get_rectTransform() { return m_RectTransform ? m_RectTransform.Get() : FindRectTransform(); }
    // The graphic's transform: its rect transform whenever it has one, without asking the engine.
    Transform* OwnTransform()
    {
        RectTransform* rect = get_rectTransform();
        return !EventSystems::IsNull(rect) ? static_cast<Transform*>(rect) : get_transform();
    }
    Canvas* get_canvas();
    CanvasRenderer* get_canvasRenderer() { return m_CanvasRenderer ? m_CanvasRenderer.Get() : FindCanvasRenderer(); }
    bool get_vertsDirty() const { return m_VertsDirty; }
    bool get_materialDirty() const { return m_MaterialDirty; }

    virtual void SetAllDirty();
    virtual void SetLayoutDirty();
    virtual void SetVerticesDirty();
    virtual void SetMaterialDirty();

    virtual Material* get_defaultMaterial() { return get_defaultGraphicMaterial(); }
    virtual Material* get_material();
    virtual void set_material(Material* value);
    virtual Material* get_materialForRendering();
    virtual Texture* get_mainTexture() { return s_WhiteTexture; }

    virtual void OnCullingChanged();
    virtual void Rebuild(CanvasUpdate update);
    virtual void LayoutComplete() {}
    virtual void GraphicUpdateComplete() {}
    Transform* get_transform() { return static_cast<Transform*>(Component::get_transform()); }

    virtual void SetNativeSize() {}
    virtual bool Raycast(Vector2 sp, Camera* eventCamera);
    // Raycast as this class answers it, its walk starting at the graphic's transform `own` and
    // sharing the pass's findings: for the raycaster, which calls it only for a graphic whose
    // class keeps Graphic's Raycast.
    bool RaycastInPass(Vector2 sp, Camera* eventCamera, FilterWalkPass& pass, Transform* own);
    // Whether this graphic's class keeps Graphic's own Raycast, or raycastTarget: the object's
    // virtual table still holds Graphic's entry, read as the platform's C++ ABI lays tables out
    // (nothing is called). C++ overrides that the class's members do not list count too.
    bool KeepsOwnRaycast() const;
    bool KeepsOwnRaycastTarget() const;
    // The stored flag, as Graphic's own raycastTarget answers it.
    bool get_raycastTargetField() const { return m_RaycastTarget; }
    virtual void CrossFadeColor(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha)
    {
        CrossFadeColor(targetColor, duration, ignoreTimeScale, useAlpha, true);
    }
    virtual void CrossFadeColor(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB);
    virtual void CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale)
    {
        CrossFadeColor(CreateColorFromAlpha(alpha), duration, ignoreTimeScale, true, false);
    }
    static Color CreateColorFromAlpha(float alpha) { return {0, 0, 0, alpha}; }

    Rect GetPixelAdjustedRect();
    Vector2 PixelAdjustPoint(Vector2 point);

    void RegisterDirtyLayoutCallback(DirtyCallback* action) { m_OnDirtyLayoutCallback = DirtyCallback::Combine(m_OnDirtyLayoutCallback, action); }
    void UnregisterDirtyLayoutCallback(DirtyCallback* action) { m_OnDirtyLayoutCallback = DirtyCallback::Remove(m_OnDirtyLayoutCallback, action); }
    void RegisterDirtyVerticesCallback(DirtyCallback* action) { m_OnDirtyVertsCallback = DirtyCallback::Combine(m_OnDirtyVertsCallback, action); }
    void UnregisterDirtyVerticesCallback(DirtyCallback* action) { m_OnDirtyVertsCallback = DirtyCallback::Remove(m_OnDirtyVertsCallback, action); }
    void RegisterDirtyMaterialCallback(DirtyCallback* action) { m_OnDirtyMaterialCallback = DirtyCallback::Combine(m_OnDirtyMaterialCallback, action); }
    void UnregisterDirtyMaterialCallback(DirtyCallback* action) { m_OnDirtyMaterialCallback = DirtyCallback::Remove(m_OnDirtyMaterialCallback, action); }

    // The one mesh every graphic fills in turn; the renderer copies it.
    static Mesh* get_workerMesh();
    static VertexHelper* SharedVertexHelper();

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override;
    void OnBeforeTransformParentChanged() override;
    void OnTransformParentChanged() override;
    void OnDidApplyAnimationProperties() override { SetAllDirty(); }
    void OnCanvasHierarchyChanged() override;

    virtual void UpdateMaterial();
    virtual void UpdateGeometry();
    // Kept for old derived graphics; nothing calls it.
    [[deprecated("Use OnPopulateMesh instead.")]] virtual void OnFillVBO(vexrt::Object*) {}
    [[deprecated("Use OnPopulateMesh(VertexHelper vh) instead.")]] virtual void OnPopulateMesh(Mesh* m);
    virtual void OnPopulateMesh(VertexHelper* vh);

private:
    bool WalkFilters(Transform* t, Vector2 sp, Camera* eventCamera, vexrt::List<Component*>* components, vexrt::Object* componentType, FilterWalkPass* pass);
    RectTransform* FindRectTransform();
    CanvasRenderer* FindCanvasRenderer();
    void CacheCanvas();
    void DoMeshGeneration();
    void DoLegacyMeshGeneration();
    void SetRendererColor(Color color) { get_canvasRenderer()->SetColor(color); }
};
} // namespace VexalEngine::UI
