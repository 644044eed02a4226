// Graphics that masks clip: the stencil test against the masks above as a material modifier,
// and the rectangle clipping and culling of the nearest rectangular mask.
#pragma once
#include "Managed/Packages/UI/Core/Graphic.h"
#include "Managed/Packages/UI/Core/RectMask2D.h"

namespace VexalEngine::UI
{

#define VX_MEMBERS_CullStateChangedEvent(F, S, M, X)
class CullStateChangedEvent : public Events::VexalEvent<bool>
{
    VX_CLASS(CullStateChangedEvent, Events::VexalEvent<bool>, "VexalEngine.UI", "CullStateChangedEvent", kUIImage, TypeAttr::Public | TypeAttr::Serializable)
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
