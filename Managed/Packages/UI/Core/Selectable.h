// Widgets the pointer and the navigation keys select: the colour block and animation trigger
// records of their looks, the navigation record of their links, and the selectable base that
// turns pointer, selection and interactable state into one of four looks.
#pragma once
#include "Managed/Packages/UI/Core/Graphic.h"
#include "Managed/Packages/UI/EventSystem/EventSystem.h"

namespace VexalEngine::UI
{
using namespace EventSystems;

// Plain properties: the serializer's colour-group formatter finds the six values by these names.
#define VX_COLOR_BLOCK_PROPERTY(M, Name) \
    M("get_" #Name, &ColorBlock::get_##Name, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_" #Name, &ColorBlock::set_##Name, MethodAttr::Public | MethodAttr::SpecialName)
#define VX_MEMBERS_ColorBlock(F, S, M, X) \
    F(Color, m_NormalColor, FieldAttr::Private, SerializeField) \
    F(Color, m_HighlightedColor, FieldAttr::Private, SerializeField) \
    F(Color, m_PressedColor, FieldAttr::Private, SerializeField) \
    F(Color, m_DisabledColor, FieldAttr::Private, SerializeField) \
    F(float, m_ColorMultiplier, FieldAttr::Private, SerializeField) \
    F(float, m_FadeDuration, FieldAttr::Private, SerializeField) \
    VX_COLOR_BLOCK_PROPERTY(M, normalColor) \
    VX_COLOR_BLOCK_PROPERTY(M, highlightedColor) \
    VX_COLOR_BLOCK_PROPERTY(M, pressedColor) \
    VX_COLOR_BLOCK_PROPERTY(M, disabledColor) \
    VX_COLOR_BLOCK_PROPERTY(M, colorMultiplier) \
    VX_COLOR_BLOCK_PROPERTY(M, fadeDuration) \
    M("get_defaultColorBlock", &ColorBlock::get_defaultColorBlock, MethodAttr::Public | MethodAttr::SpecialName) \
    M("op_Equality", &ColorBlock::op_Equality, MethodAttr::Public | MethodAttr::SpecialName) \
    M("op_Inequality", &ColorBlock::op_Inequality, MethodAttr::Public | MethodAttr::SpecialName)
struct ColorBlock
{
    VX_STRUCT(ColorBlock, "VexalEngine.UI", "ColorBlock", kUIImage, TypeAttr::Public | TypeAttr::Serializable)
    static ColorBlock get_defaultColorBlock();

    Color get_normalColor() const { return m_NormalColor; }
    void set_normalColor(Color value) { m_NormalColor = value; }
    Color get_highlightedColor() const { return m_HighlightedColor; }
    void set_highlightedColor(Color value) { m_HighlightedColor = value; }
    Color get_pressedColor() const { return m_PressedColor; }
    void set_pressedColor(Color value) { m_PressedColor = value; }
    Color get_disabledColor() const { return m_DisabledColor; }
    void set_disabledColor(Color value) { m_DisabledColor = value; }
    float get_colorMultiplier() const { return m_ColorMultiplier; }
    void set_colorMultiplier(float value) { m_ColorMultiplier = value; }
    float get_fadeDuration() const { return m_FadeDuration; }
    void set_fadeDuration(float value) { m_FadeDuration = value; }
    // The tint of a selection state, 0 normal to 3 disabled.
    Color ForState(int32_t state) const;

    // Colours with the engine's colour equality, the two floats exactly.
    static bool op_Equality(ColorBlock a, ColorBlock b);
    static bool op_Inequality(ColorBlock a, ColorBlock b) { return !op_Equality(a, b); }
    friend bool operator==(const ColorBlock& a, const ColorBlock& b) { return op_Equality(a, b); }
};

#define VX_MEMBERS_AnimationTriggers(F, S, M, X) \
    F(vexrt::String*, m_NormalTrigger, FieldAttr::Private, SerializeField) \
    F(vexrt::String*, m_HighlightedTrigger, FieldAttr::Private, SerializeField) \
    F(vexrt::String*, m_PressedTrigger, FieldAttr::Private, SerializeField) \
    F(vexrt::String*, m_DisabledTrigger, FieldAttr::Private, SerializeField) \
    M(".ctor", &AnimationTriggers::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
// The animator trigger of each look, for widgets animated rather than tinted.
class AnimationTriggers : public vexrt::Object
{
    VX_CLASS(AnimationTriggers, vexrt::Object, "VexalEngine.UI", "AnimationTriggers", kUIImage, TypeAttr::Public | TypeAttr::Serializable)
    void Ctor();
    vexrt::String* get_normalTrigger() { return m_NormalTrigger; }
    void set_normalTrigger(vexrt::String* value) { m_NormalTrigger = value; }
    vexrt::String* get_highlightedTrigger() { return m_HighlightedTrigger; }
    void set_highlightedTrigger(vexrt::String* value) { m_HighlightedTrigger = value; }
    vexrt::String* get_pressedTrigger() { return m_PressedTrigger; }
    void set_pressedTrigger(vexrt::String* value) { m_PressedTrigger = value; }
    vexrt::String* get_disabledTrigger() { return m_DisabledTrigger; }
    void set_disabledTrigger(vexrt::String* value) { m_DisabledTrigger = value; }
    // The trigger of a selection state, 0 normal to 3 disabled.
    vexrt::String* ForState(int32_t state);
};

class Selectable;

#define VX_VALUES_NavigationMode(V) V(None, 0) V(Horizontal, 1) V(Vertical, 2) V(Automatic, 3) V(Explicit, 4)
VX_ENUM(NavigationMode, int32_t, "VexalEngine.UI", "Mode", kUIImage)

#define VX_MEMBERS_Navigation(F, S, M, X) \
    F(NavigationMode, m_Mode, FieldAttr::Private, SerializeField) \
    F(Selectable*, m_SelectOnUp, FieldAttr::Private, SerializeField) \
    F(Selectable*, m_SelectOnDown, FieldAttr::Private, SerializeField) \
    F(Selectable*, m_SelectOnLeft, FieldAttr::Private, SerializeField) \
    F(Selectable*, m_SelectOnRight, FieldAttr::Private, SerializeField) \
    M("get_mode", &Navigation::get_mode, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_mode", &Navigation::set_mode, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_selectOnUp", &Navigation::get_selectOnUp, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_selectOnUp", &Navigation::set_selectOnUp, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_selectOnDown", &Navigation::get_selectOnDown, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_selectOnDown", &Navigation::set_selectOnDown, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_selectOnLeft", &Navigation::get_selectOnLeft, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_selectOnLeft", &Navigation::set_selectOnLeft, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_selectOnRight", &Navigation::get_selectOnRight, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_selectOnRight", &Navigation::set_selectOnRight, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_defaultNavigation", &Navigation::get_defaultNavigation, MethodAttr::Public | MethodAttr::SpecialName)
// Where a move from a selectable goes: searched by axis, or along explicit links.
struct Navigation
{
    VX_STRUCT(Navigation, "VexalEngine.UI", "Navigation", kUIImage, TypeAttr::Public | TypeAttr::Serializable)
    NavigationMode get_mode() const { return m_Mode; }
    void set_mode(NavigationMode value) { m_Mode = value; }
    Selectable* get_selectOnUp() const { return m_SelectOnUp; }
    void set_selectOnUp(Selectable* value) { m_SelectOnUp = value; }
    Selectable* get_selectOnDown() const { return m_SelectOnDown; }
    void set_selectOnDown(Selectable* value) { m_SelectOnDown = value; }
    Selectable* get_selectOnLeft() const { return m_SelectOnLeft; }
    void set_selectOnLeft(Selectable* value) { m_SelectOnLeft = value; }
    Selectable* get_selectOnRight() const { return m_SelectOnRight; }
    void set_selectOnRight(Selectable* value) { m_SelectOnRight = value; }
    static Navigation get_defaultNavigation() { return Navigation{NavigationMode::Automatic, nullptr, nullptr, nullptr, nullptr}; }
    friend bool operator==(const Navigation& a, const Navigation& b)
    {
        return a.m_Mode == b.m_Mode && a.m_SelectOnUp == b.m_SelectOnUp && a.m_SelectOnDown == b.m_SelectOnDown && a.m_SelectOnLeft == b.m_SelectOnLeft &&
               a.m_SelectOnRight == b.m_SelectOnRight;
    }
};

#define VX_VALUES_SelectableTransition(V) V(None, 0) V(ColorTint, 1) V(SpriteSwap, 2) V(Animation, 3)
VX_ENUM(SelectableTransition, int32_t, "VexalEngine.UI", "Transition", kUIImage)
#define VX_VALUES_SelectionState(V) V(Normal, 0) V(Highlighted, 1) V(Pressed, 2) V(Disabled, 3)
VX_ENUM(SelectionState, int32_t, "VexalEngine.UI", "SelectionState", kUIImage)

using SelectableList = vexrt::List<Selectable*>;
using CanvasGroupList = vexrt::List<CanvasGroup*>;

#define VX_MEMBERS_Selectable(F, S, M, X) \
    S(SelectableList*, s_List, FieldAttr::Private) \
    F(Navigation, m_Navigation, FieldAttr::Private, SerializeField) \
    F(SelectableTransition, m_Transition, FieldAttr::Private, SerializeField) \
    F(ColorBlock, m_Colors, FieldAttr::Private, SerializeField) \
    F(AnimationTriggers*, m_AnimationTriggers, FieldAttr::Private, SerializeField) \
    F(bool, m_Interactable, FieldAttr::Private, SerializeField) \
    F(Graphic*, m_TargetGraphic, FieldAttr::Private, SerializeField) \
    F(bool, m_GroupsAllowInteraction, FieldAttr::Private) \
    F(bool, isPointerInside, FieldAttr::Private) \
    F(bool, isPointerDown, FieldAttr::Private) \
    F(bool, hasSelection, FieldAttr::Private) \
    F(CanvasGroupList*, m_CanvasGroupCache, FieldAttr::Private | FieldAttr::InitOnly) \
    M(".ctor", &Selectable::Ctor, kProtected | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("get_allSelectables", &Selectable::get_allSelectables, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_navigation", &Selectable::get_navigation, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_navigation", &Selectable::set_navigation, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_transition", &Selectable::get_transition, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_transition", &Selectable::set_transition, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_colors", &Selectable::get_colors, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_colors", &Selectable::set_colors, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_animationTriggers", &Selectable::get_animationTriggers, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_targetGraphic", &Selectable::get_targetGraphic, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_targetGraphic", &Selectable::set_targetGraphic, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_interactable", &Selectable::get_interactable, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_interactable", &Selectable::set_interactable, MethodAttr::Public | MethodAttr::SpecialName) \
    M("IsInteractable", &Selectable::IsInteractable, MethodAttr::Public | MethodAttr::Virtual) \
    M("FindSelectableOnLeft", &Selectable::FindSelectableOnLeft, MethodAttr::Public | MethodAttr::Virtual) \
    M("FindSelectableOnRight", &Selectable::FindSelectableOnRight, MethodAttr::Public | MethodAttr::Virtual) \
    M("FindSelectableOnUp", &Selectable::FindSelectableOnUp, MethodAttr::Public | MethodAttr::Virtual) \
    M("FindSelectableOnDown", &Selectable::FindSelectableOnDown, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnMove", &Selectable::OnMove, MethodAttr::Public | MethodAttr::Virtual) \
    M("DoStateTransition", &Selectable::DoStateTransition, kProtected | MethodAttr::Virtual) \
    M("OnPointerDown", &Selectable::OnPointerDown, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnPointerUp", &Selectable::OnPointerUp, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnPointerEnter", &Selectable::OnPointerEnter, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnPointerExit", &Selectable::OnPointerExit, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnSelect", &Selectable::OnSelect, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnDeselect", &Selectable::OnDeselect, MethodAttr::Public | MethodAttr::Virtual) \
    M("Select", &Selectable::Select, MethodAttr::Public | MethodAttr::Virtual) \
    X(EventHandlers<IMoveHandler, IPointerDownHandler, IPointerUpHandler, IPointerEnterHandler, IPointerExitHandler, ISelectHandler, IDeselectHandler>)
class Selectable : public UIBehaviour
{
    VX_CLASS(Selectable, UIBehaviour, "VexalEngine.UI", "Selectable", kUIImage, TypeAttr::Public)
    void Ctor();

    static SelectableList* get_allSelectables();
    Navigation get_navigation() const { return m_Navigation; }
    void set_navigation(Navigation value);
    SelectableTransition get_transition() const { return m_Transition; }
    void set_transition(SelectableTransition value);
    ColorBlock get_colors() const { return m_Colors; }
    void set_colors(ColorBlock value);
    AnimationTriggers* get_animationTriggers() { return m_AnimationTriggers; }
    Graphic* get_targetGraphic() { return m_TargetGraphic; }
    void set_targetGraphic(Graphic* value);
    bool get_interactable() const { return m_Interactable; }
    void set_interactable(bool value);
    // Its flag, and allowed by the canvas groups above.
    virtual bool IsInteractable() { return m_GroupsAllowInteraction && m_Interactable; }
    SelectionState get_currentSelectionState();

    // The explicit link in explicit mode; in a searching mode that covers the axis, the nearest
    // selectable that way; otherwise none.
    virtual Selectable* FindSelectableOnLeft() { return Along(m_Navigation.get_selectOnLeft(), NavigationMode::Horizontal, Vector3::get_left()); }
    virtual Selectable* FindSelectableOnRight() { return Along(m_Navigation.get_selectOnRight(), NavigationMode::Horizontal, Vector3::get_right()); }
    virtual Selectable* FindSelectableOnUp() { return Along(m_Navigation.get_selectOnUp(), NavigationMode::Vertical, Vector3::get_up()); }
    virtual Selectable* FindSelectableOnDown() { return Along(m_Navigation.get_selectOnDown(), NavigationMode::Vertical, Vector3::get_down()); }
    // Of the other interactable, navigable selectables ahead in the world direction, the one
    // whose centre is nearest this one's edge that way, favouring those straight ahead; none
    // when nothing lies ahead.
    Selectable* FindSelectable(Vector3 direction);
    virtual void OnMove(AxisEventData* eventData);

    virtual void OnPointerDown(PointerEventData* eventData);
    virtual void OnPointerUp(PointerEventData* eventData);
    virtual void OnPointerEnter(PointerEventData* eventData);
    virtual void OnPointerExit(PointerEventData* eventData);
    virtual void OnSelect(BaseEventData* eventData);
    virtual void OnDeselect(BaseEventData* eventData);
    virtual void Select();

    void OnEnable() override;
    void OnDisable() override;
    void OnTransformParentChanged() override;
    void OnCanvasGroupChanged() override;
    void OnDidApplyAnimationProperties() override { OnSetProperty(); }

    virtual void DoStateTransition(SelectionState state, bool instant);

protected:
    void OnSetProperty() { DoStateTransition(get_currentSelectionState(), false); }
    void InstantClearState();

private:
    // `local` is the direction in the selectable's own frame; searches turn it by the rotation.
    Selectable* Along(Selectable* link, NavigationMode axis, Vector3 local);
    bool ParentGroupAllowsInteraction();
    void StartColorTween(Color targetColor, bool instant);
    // Sets the look's trigger on the animator beside this widget, the other looks' cleared.
    void TriggerAnimation(vexrt::String* trigger);
};
} // namespace VexalEngine::UI
