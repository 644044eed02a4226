// A stencil mask: the graphic on its object writes one stencil bit per nesting level, a closing
// draw puts the outer value back, and the maskable graphics below draw only inside it.
#pragma once
#include "Managed/Packages/UI/Core/Graphic.h"

namespace VexalEngine::UI
{
#define VX_MEMBERS_Mask(F, S, M, X) \
    F(RectTransform*, m_RectTransform, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(bool, m_ShowMaskGraphic, FieldAttr::Private, SerializeField) \
    F(Graphic*, m_Graphic, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(Material*, m_MaskMaterial, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(Material*, m_UnmaskMaterial, FieldAttr::Private | FieldAttr::NotSerialized) \
    M(".ctor", &Mask::Ctor, kProtected | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("get_rectTransform", &Mask::get_rectTransform, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_showMaskGraphic", &Mask::get_showMaskGraphic, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_showMaskGraphic", &Mask::set_showMaskGraphic, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_graphic", &Mask::get_graphic, MethodAttr::Public | MethodAttr::SpecialName) \
    M("MaskEnabled", &Mask::MaskEnabled, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnSiblingGraphicEnabledDisabled", &Mask::OnSiblingGraphicEnabledDisabled, MethodAttr::Public | MethodAttr::Virtual) \
    M("IsRaycastLocationValid", &Mask::IsRaycastLocationValid, MethodAttr::Public | MethodAttr::Virtual) \
    M("GetModifiedMaterial", &Mask::GetModifiedMaterial, MethodAttr::Public | MethodAttr::Virtual) \
    X(vexrt::Implements<ICanvasRaycastFilter>) \
    X(vexrt::Implements<IMaterialModifier>)
class Mask : public EventSystems::UIBehaviour
{
    VX_CLASS(Mask, EventSystems::UIBehaviour, "VexalEngine.UI", "Mask", kUIImage, TypeAttr::Public)
    void Ctor()
    {
        m_ShowMaskGraphic = true;
        MonoBehaviour::Ctor();
    }

    RectTransform* get_rectTransform();
    bool get_showMaskGraphic() const { return m_ShowMaskGraphic; }
    void set_showMaskGraphic(bool value);
    Graphic* get_graphic();
    virtual bool MaskEnabled() { return IsActive() && !EventSystems::IsNull(get_graphic()); }
    // Kept for old callers; the graphic's own enabling tells the mask what it needs.
    virtual void OnSiblingGraphicEnabledDisabled() {}
    virtual bool IsRaycastLocationValid(Vector2 sp, Camera* eventCamera);
    virtual Material* GetModifiedMaterial(Material* baseMaterial);

protected:
    void OnEnable() override;
    void OnDisable() override;
};
} // namespace VexalEngine::UI
