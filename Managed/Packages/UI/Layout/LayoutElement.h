// Overrides the layout sizes a rect transform reports to its parent's group; a negative value
// gives none. Its default priority 1 ranks it above the groups' 0.
#pragma once
#include "Managed/Engine/RectTransform.h"
#include "Managed/Packages/UI/Layout/LayoutInterfaces.h"
#include "Runtime/BaseClasses/ChangeEpoch.h"

namespace VexalEngine::UI
{
// Moves whenever any layout element's stored value changes through its setter: sizes read from
// elements' fields hold while it stays the same.
inline ChangeEpoch gLayoutElementValuesEpoch;

inline constexpr uint16_t kProperty = MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName;

// K(field, member, type): the stored sizes, in field order.
#define VX_LAYOUT_ELEMENT_FIELDS(K) \
    K(m_MinWidth, minWidth, float) \
    K(m_MinHeight, minHeight, float) \
    K(m_PreferredWidth, preferredWidth, float) \
    K(m_PreferredHeight, preferredHeight, float) \
    K(m_FlexibleWidth, flexibleWidth, float) \
    K(m_FlexibleHeight, flexibleHeight, float) \
    K(m_LayoutPriority, layoutPriority, int32_t)

#define VX_MEMBERS_LayoutElement(F, S, M, X) \
    F(bool, m_IgnoreLayout, FieldAttr::Private) \
    F(float, m_MinWidth, FieldAttr::Private) \
    F(float, m_MinHeight, FieldAttr::Private) \
    F(float, m_PreferredWidth, FieldAttr::Private) \
    F(float, m_PreferredHeight, FieldAttr::Private) \
    F(float, m_FlexibleWidth, FieldAttr::Private) \
    F(float, m_FlexibleHeight, FieldAttr::Private) \
    F(int32_t, m_LayoutPriority, FieldAttr::Private) \
    M(".ctor", &LayoutElement::Ctor, kProtected | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("get_ignoreLayout", &LayoutElement::get_ignoreLayout, kProperty) \
    M("set_ignoreLayout", &LayoutElement::set_ignoreLayout, kProperty) \
    M("get_minWidth", &LayoutElement::get_minWidth, kProperty) \
    M("set_minWidth", &LayoutElement::set_minWidth, kProperty) \
    M("get_minHeight", &LayoutElement::get_minHeight, kProperty) \
    M("set_minHeight", &LayoutElement::set_minHeight, kProperty) \
    M("get_preferredWidth", &LayoutElement::get_preferredWidth, kProperty) \
    M("set_preferredWidth", &LayoutElement::set_preferredWidth, kProperty) \
    M("get_preferredHeight", &LayoutElement::get_preferredHeight, kProperty) \
    M("set_preferredHeight", &LayoutElement::set_preferredHeight, kProperty) \
    M("get_flexibleWidth", &LayoutElement::get_flexibleWidth, kProperty) \
    M("set_flexibleWidth", &LayoutElement::set_flexibleWidth, kProperty) \
    M("get_flexibleHeight", &LayoutElement::get_flexibleHeight, kProperty) \
    M("set_flexibleHeight", &LayoutElement::set_flexibleHeight, kProperty) \
    M("get_layoutPriority", &LayoutElement::get_layoutPriority, kProperty) \
    M("set_layoutPriority", &LayoutElement::set_layoutPriority, kProperty) \
    M("CalculateLayoutInputHorizontal", &LayoutElement::CalculateLayoutInputHorizontal, MethodAttr::Public | MethodAttr::Virtual) \
    M("CalculateLayoutInputVertical", &LayoutElement::CalculateLayoutInputVertical, MethodAttr::Public | MethodAttr::Virtual) \
    M("SetDirty", &LayoutElement::SetDirty, kProtected) \
    X(vexrt::Implements<ILayoutElement>) \
    X(vexrt::Implements<ILayoutIgnorer>)
class LayoutElement : public EventSystems::UIBehaviour
{
    VX_CLASS(LayoutElement, EventSystems::UIBehaviour, "VexalEngine.UI", "LayoutElement", kUIImage, TypeAttr::Public)
    void Ctor();

    bool get_ignoreLayout() { return m_IgnoreLayout; }
    void set_ignoreLayout(bool value) { Store(m_IgnoreLayout, value); }
#define VX_LAYOUT_ELEMENT_PROPERTY(field, member, type) \
    type get_##member() { return field; } \
    void set_##member(type value) { Store(field, value); }
    VX_LAYOUT_ELEMENT_FIELDS(VX_LAYOUT_ELEMENT_PROPERTY)
#undef VX_LAYOUT_ELEMENT_PROPERTY

    // The values are stored, not computed.
    void CalculateLayoutInputHorizontal() {}
    void CalculateLayoutInputVertical() {}

    void OnEnable() override;
    void OnTransformParentChanged() override { SetDirty(); }
    void OnDisable() override;
    void OnDidApplyAnimationProperties() override { SetDirty(); }
    void OnBeforeTransformParentChanged() override { SetDirty(); }
    void SetDirty();

private:
    template <class T>
    void Store(T& field, T value)
    {
        if (!SetStruct(field, value))
            return;
        gLayoutElementValuesEpoch.Advance();
        SetDirty();
    }
};

// The managed "as" to a rect transform, which layout asks of every child in every pass: an
// object of the class itself needs no walk up its bases.
inline RectTransform* AsRectTransform(vexrt::Object* object)
{
    if (object && object->GetClass() == vexrt::ClassOf<RectTransform>())
        return static_cast<RectTransform*>(object);
    return AsManaged<RectTransform>(object);
}
// The rect transform of a layout component's own game object; null when it has none.
RectTransform* OwnRectTransform(Component* component);
} // namespace VexalEngine::UI
