// Graphics that masks clip: the stencil test against the masks above as a material modifier,
// and the rectangle clipping and culling of the nearest rectangular mask.
#pragma once
#include "Managed/Packages/UI/Core/Graphic.h"

namespace VexalEngine::UI
{
class RectMask2D;

struct IMaskableTable
{
    void (*RecalculateMasking)(vexrt::Object* self);
};
#define VX_MEMBERS_IMaskable(F, S, M, X) M("RecalculateMasking", &IMaskable::RecalculateMasking, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
// The stencil state above changed: recompute the stencil material at the next material rebuild.
struct IMaskable
{
    using VTable = IMaskableTable;
    VX_INTERFACE(IMaskable, "VexalEngine.UI", "IMaskable", kUIImage)
    static void RecalculateMasking(vexrt::Object* self) { TableOf(self)->RecalculateMasking(self); }
    template <class T>
    static constexpr VTable kTableFor = {[](vexrt::Object* o) { static_cast<T*>(o)->RecalculateMasking(); }};
};

struct IClippableTable
{
    void (*RecalculateClipping)(vexrt::Object* self);
    void (*Cull)(vexrt::Object* self, Rect clipRect, bool validRect);
    void (*SetClipRect)(vexrt::Object* self, Rect value, bool validRect);
};
#define VX_MEMBERS_IClippable(F, S, M, X) \
    M("RecalculateClipping", &IClippable::RecalculateClipping, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("Cull", &IClippable::Cull, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("SetClipRect", &IClippable::SetClipRect, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
// What a rectangular mask clips: it finds its mask again, hides when outside, takes the rectangle.
struct IClippable
{
    using VTable = IClippableTable;
    VX_INTERFACE(IClippable, "VexalEngine.UI", "IClippable", kUIImage)
    static void RecalculateClipping(vexrt::Object* self) { TableOf(self)->RecalculateClipping(self); }
    static void Cull(vexrt::Object* self, Rect clipRect, bool validRect) { TableOf(self)->Cull(self, clipRect, validRect); }
    static void SetClipRect(vexrt::Object* self, Rect value, bool validRect) { TableOf(self)->SetClipRect(self, value, validRect); }
    template <class T>
    static constexpr VTable kTableFor = {
        [](vexrt::Object* o) { static_cast<T*>(o)->RecalculateClipping(); },
        [](vexrt::Object* o, Rect r, bool v) { static_cast<T*>(o)->Cull(r, v); },
        [](vexrt::Object* o, Rect r, bool v) { static_cast<T*>(o)->SetClipRect(r, v); },
    };
};

#define VX_MEMBERS_CullStateChangedEvent(F, S, M, X)
class CullStateChangedEvent : public Events::VexalEvent<bool>
{
    VX_CLASS(CullStateChangedEvent, Events::VexalEvent<bool>, "VexalEngine.UI", "CullStateChangedEvent", kUIImage, TypeAttr::Public)
};

#define VX_MEMBERS_MaskableGraphic(F, S, M, X) \
    F(bool, m_ShouldRecalculateStencil, FieldAttr::Family | FieldAttr::NotSerialized) \
    F(Material*, m_MaskMaterial, FieldAttr::Family | FieldAttr::NotSerialized) \
    F(RectMask2D*, m_ParentMask, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(bool, m_Maskable, FieldAttr::Private, SerializeField) \
    F(CullStateChangedEvent*, m_OnCullStateChanged, FieldAttr::Private, SerializeField) \
    F(int32_t, m_StencilValue, FieldAttr::Family | FieldAttr::NotSerialized) \
    M(".ctor", &MaskableGraphic::Ctor, kProtected | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("get_onCullStateChanged", &MaskableGraphic::get_onCullStateChanged, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_maskable", &MaskableGraphic::get_maskable, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_maskable", &MaskableGraphic::set_maskable, MethodAttr::Public | MethodAttr::SpecialName) \
    M("GetModifiedMaterial", &MaskableGraphic::GetModifiedMaterial, MethodAttr::Public | MethodAttr::Virtual) \
    M("Cull", &MaskableGraphic::Cull, MethodAttr::Public | MethodAttr::Virtual) \
    M("SetClipRect", &MaskableGraphic::SetClipRect, MethodAttr::Public | MethodAttr::Virtual) \
    M("RecalculateClipping", &MaskableGraphic::RecalculateClipping, MethodAttr::Public | MethodAttr::Virtual) \
    M("RecalculateMasking", &MaskableGraphic::RecalculateMasking, MethodAttr::Public | MethodAttr::Virtual) \
    X(vexrt::Implements<IClippable>) \
    X(vexrt::Implements<IMaskable>) \
    X(vexrt::Implements<IMaterialModifier>)
class MaskableGraphic : public Graphic
{
    VX_CLASS(MaskableGraphic, Graphic, "VexalEngine.UI", "MaskableGraphic", kUIImage, TypeAttr::Public | TypeAttr::Abstract)
    void Ctor();

    CullStateChangedEvent* get_onCullStateChanged() { return m_OnCullStateChanged; }
    bool get_maskable() const { return m_Maskable; }
    void set_maskable(bool value);
    int32_t get_stencilValue() const { return m_StencilValue; }

    virtual Material* GetModifiedMaterial(Material* baseMaterial);
    virtual void Cull(Rect clipRect, bool validRect);
    virtual void SetClipRect(Rect clipRect, bool validRect);
    virtual void RecalculateClipping() { UpdateClipParent(); }
    virtual void RecalculateMasking();
    // The graphic's rectangle in its root canvas's space.
    Rect rootCanvasRect();

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnTransformParentChanged() override;
    void OnCanvasHierarchyChanged() override;

private:
    void UpdateCull(bool cull);
    void UpdateClipParent();
};
} // namespace VexalEngine::UI
