#include "Managed/Packages/UI/Core/Selectable.h"
#include <limits>
#include "Managed/Engine/Animation/Animation.h"
#include "Managed/Engine/Mathf.h"
#include "Managed/Engine/Quaternion.h"
#include "Managed/Packages/UI/Core/ObjectPool.h"
#include "Managed/Serializer/Collections/CompiledCollections.h"
#include "Managed/Serializer/Values/TypeLocators.h"
#include "Runtime/Utilities/GeneratedRegistration.h"

namespace VexalEngine::UI
{
ColorBlock ColorBlock::get_defaultColorBlock()
{
    ColorBlock block{};
    block.m_NormalColor = Color32::ToColor(Color32{255, 255, 255, 255});
    block.m_HighlightedColor = Color32::ToColor(Color32{245, 245, 245, 255});
    block.m_PressedColor = Color32::ToColor(Color32{200, 200, 200, 255});
    block.m_DisabledColor = Color32::ToColor(Color32{200, 200, 200, 128});
    block.m_ColorMultiplier = 1.0f;
    block.m_FadeDuration = 0.1f;
    return block;
}

Color ColorBlock::ForState(int32_t state) const
{
    switch (state)
    {
        case int32_t(SelectionState::Highlighted): return m_HighlightedColor;
        case int32_t(SelectionState::Pressed): return m_PressedColor;
        case int32_t(SelectionState::Disabled): return m_DisabledColor;
        default: return m_NormalColor;
    }
}

bool ColorBlock::op_Equality(ColorBlock a, ColorBlock b)
{
    return Color::op_Equality(a.m_NormalColor, b.m_NormalColor) && Color::op_Equality(a.m_HighlightedColor, b.m_HighlightedColor) &&
           Color::op_Equality(a.m_PressedColor, b.m_PressedColor) && Color::op_Equality(a.m_DisabledColor, b.m_DisabledColor) &&
           a.m_ColorMultiplier == b.m_ColorMultiplier && a.m_FadeDuration == b.m_FadeDuration;
}

void AnimationTriggers::Ctor()
{
    m_NormalTrigger = vexrt::NewStringUTF8("Normal");
    m_HighlightedTrigger = vexrt::NewStringUTF8("Highlighted");
    m_PressedTrigger = vexrt::NewStringUTF8("Pressed");
    m_DisabledTrigger = vexrt::NewStringUTF8("Disabled");
}

vexrt::String* AnimationTriggers::ForState(int32_t state)
{
    switch (state)
    {
        case int32_t(SelectionState::Highlighted): return m_HighlightedTrigger;
        case int32_t(SelectionState::Pressed): return m_PressedTrigger;
        case int32_t(SelectionState::Disabled): return m_DisabledTrigger;
        default: return m_NormalTrigger;
    }
}

SelectableList* Selectable::get_allSelectables()
{
    if (!s_List)
        s_List = SelectableList::Create();
    return s_List;
}

void Selectable::Ctor()
{
    m_Navigation = Navigation::get_defaultNavigation();
    m_Transition = SelectableTransition::ColorTint;
    m_Colors = ColorBlock::get_defaultColorBlock();
    m_AnimationTriggers = vexrt::New<AnimationTriggers>();
    m_AnimationTriggers->Ctor();
    m_Interactable = true;
    m_GroupsAllowInteraction = true;
    m_CanvasGroupCache = CanvasGroupList::Create();
    MonoBehaviour::Ctor();
}

void Selectable::set_navigation(Navigation value)
{
    if (SetStruct(m_Navigation, value))
        OnSetProperty();
}

void Selectable::set_transition(SelectableTransition value)
{
    if (SetStruct(m_Transition, value))
        OnSetProperty();
}

void Selectable::set_colors(ColorBlock value)
{
    if (SetStruct(m_Colors, value))
        OnSetProperty();
}

void Selectable::set_targetGraphic(Graphic* value)
{
    if (SetPropertyUtility::SetClass(m_TargetGraphic, value))
        OnSetProperty();
}

void Selectable::set_interactable(bool value)
{
    if (!SetStruct(m_Interactable, value))
        return;
    EventSystem* current = EventSystem::get_current();
    if (!m_Interactable && !IsNull(current) && Same(current->get_currentSelectedGameObject(), OwnGameObject(this)))
        current->SetSelectedGameObject(nullptr);
    OnSetProperty();
}

SelectionState Selectable::get_currentSelectionState()
{
    if (!IsInteractable())
        return SelectionState::Disabled;
    if (isPointerDown)
        return SelectionState::Pressed;
    if (hasSelection || isPointerInside)
        return SelectionState::Highlighted;
    return SelectionState::Normal;
}

bool Selectable::ParentGroupAllowsInteraction()
{
    for (Transform* t = static_cast<Transform*>(get_transform()); !IsNull(t); t = t->get_parent())
    {
        OwnGameObject(t)->GetComponents(m_CanvasGroupCache.Get());
        bool shouldBreak = false;
        for (int32_t i = 0; i < m_CanvasGroupCache->get_Count(); ++i)
        {
            vexrt::Ref<CanvasGroup> group = m_CanvasGroupCache->get_Item(i);
            if (group->get_enabled() && !group->get_interactable())
                return false;
            shouldBreak |= group->get_ignoreParentGroups();
        }
        if (shouldBreak)
            break;
    }
    return true;
}

void Selectable::OnCanvasGroupChanged()
{
    const bool groupAllowInteraction = ParentGroupAllowsInteraction();
    if (groupAllowInteraction != m_GroupsAllowInteraction)
    {
        m_GroupsAllowInteraction = groupAllowInteraction;
        OnSetProperty();
    }
}

void Selectable::OnEnable()
{
    UIBehaviour::OnEnable();
    get_allSelectables()->Add(this);
    EventSystem* current = EventSystem::get_current();
    if (!IsNull(current) && Same(current->get_currentSelectedGameObject(), OwnGameObject(this)))
        hasSelection = true;
    isPointerDown = false;
    m_GroupsAllowInteraction = ParentGroupAllowsInteraction();
    DoStateTransition(get_currentSelectionState(), true);
}

void Selectable::OnDisable()
{
    get_allSelectables()->Remove(this);
    InstantClearState();
    UIBehaviour::OnDisable();
}

void Selectable::OnTransformParentChanged()
{
    UIBehaviour::OnTransformParentChanged();
    OnCanvasGroupChanged();
}

void Selectable::InstantClearState()
{
    isPointerInside = false;
    isPointerDown = false;
    hasSelection = false;
    if (m_Transition == SelectableTransition::ColorTint)
        StartColorTween(Color::get_white(), true);
    else if (m_Transition == SelectableTransition::Animation)
        TriggerAnimation(m_AnimationTriggers->get_normalTrigger());
}

void Selectable::DoStateTransition(SelectionState state, bool instant)
{
    if (!OwnGameObject(this)->get_activeInHierarchy())
        return;
    if (m_Transition == SelectableTransition::ColorTint)
        StartColorTween(m_Colors.ForState(int32_t(state)) * m_Colors.get_colorMultiplier(), instant);
    else if (m_Transition == SelectableTransition::Animation)
        TriggerAnimation(m_AnimationTriggers->ForState(int32_t(state)));
}

void Selectable::TriggerAnimation(vexrt::String* trigger)
{
    auto* animator = GetComponent<Animator>();
    if (IsNull(animator) || !animator->get_isActiveAndEnabled() || IsNull(animator->get_runtimeAnimatorController()) || vexrt::String::IsNullOrEmpty(trigger))
        return;
    // A trigger set by an earlier look and not yet taken would otherwise win over this one.
    animator->ResetTrigger(m_AnimationTriggers->get_normalTrigger());
    animator->ResetTrigger(m_AnimationTriggers->get_highlightedTrigger());
    animator->ResetTrigger(m_AnimationTriggers->get_pressedTrigger());
    animator->ResetTrigger(m_AnimationTriggers->get_disabledTrigger());
    animator->SetTrigger(trigger);
}

void Selectable::StartColorTween(Color targetColor, bool instant)
{
    if (IsNull(m_TargetGraphic))
        return;
    m_TargetGraphic->CrossFadeColor(targetColor, instant ? 0.0f : m_Colors.get_fadeDuration(), true, true);
}

namespace
{
// The point where a ray from the rectangle's centre along the direction leaves it, in the
// rectangle's own space; the centre of a transform that is no rectangle.
Vector3 PointOnRectEdge(Transform* transform, Vector3 direction)
{
    RectTransform* rect = vexrt::Type::IsInstanceOfType(vexrt::ClassOf<RectTransform>(), transform) ? static_cast<RectTransform*>(transform) : nullptr;
    if (!rect)
        return Vector3{};
    const float longest = Mathf::Max(Mathf::Abs(direction.x), Mathf::Abs(direction.y));
    const Vector2 unit = longest > 0.0f ? Vector2{direction.x / longest, direction.y / longest} : Vector2{};
    const Rect r = rect->get_rect();
    const Vector2 point = r.get_center() + Vector2::Scale(r.get_size(), unit * 0.5f);
    return Vector3{point.x, point.y, 0.0f};
}

Vector3 CentreOf(Transform* transform)
{
    if (!vexrt::Type::IsInstanceOfType(vexrt::ClassOf<RectTransform>(), transform))
        return Vector3{};
    const Vector2 centre = static_cast<RectTransform*>(transform)->get_rect().get_center();
    return Vector3{centre.x, centre.y, 0.0f};
}
} // namespace

Selectable* Selectable::Along(Selectable* link, NavigationMode axis, Vector3 local)
{
    const NavigationMode mode = m_Navigation.get_mode();
    if (mode == NavigationMode::Explicit)
        return link;
    if ((int32_t(mode) & int32_t(axis)) == 0)
        return nullptr;
    return FindSelectable(static_cast<Transform*>(get_transform())->get_rotation() * local);
}

Selectable* Selectable::FindSelectable(Vector3 direction)
{
    direction = direction.get_normalized();
    auto* own = static_cast<Transform*>(get_transform());
    const Vector3 localDirection = Quaternion::Inverse(own->get_rotation()) * direction;
    const Vector3 from = own->TransformPoint(PointOnRectEdge(own, localDirection));
    float bestScore = -std::numeric_limits<float>::infinity();
    Selectable* best = nullptr;
    SelectableList* all = get_allSelectables();
    for (int32_t i = 0; i < all->get_Count(); ++i)
    {
        vexrt::Ref<Selectable> candidate = all->get_Item(i);
        if (candidate == this || IsNull(candidate) || !candidate->IsInteractable() || candidate->m_Navigation.get_mode() == NavigationMode::None)
            continue;
        auto* at = static_cast<Transform*>(candidate->get_transform());
        const Vector3 offset = at->TransformPoint(CentreOf(at)) - from;
        // Nearness over the squared distance: of two at one distance, the one straighter ahead.
        const float ahead = Vector3::Dot(direction, offset);
        if (ahead <= 0.0f)
            continue;
        const float score = ahead / offset.get_sqrMagnitude();
        if (score > bestScore)
        {
            bestScore = score;
            best = candidate;
        }
    }
    return best;
}

void Selectable::OnMove(AxisEventData* eventData)
{
    Selectable* next = nullptr;
    switch (vexrt::Ref(eventData)->get_moveDir())
    {
        case MoveDirection::Right: next = FindSelectableOnRight(); break;
        case MoveDirection::Up: next = FindSelectableOnUp(); break;
        case MoveDirection::Left: next = FindSelectableOnLeft(); break;
        case MoveDirection::Down: next = FindSelectableOnDown(); break;
        default: break;
    }
    // A link to a hidden or locked widget leaves the selection where it is.
    if (!IsNull(next) && next->IsActive() && next->IsInteractable())
        eventData->set_selectedObject(OwnGameObject(next));
}

void Selectable::OnPointerDown(PointerEventData* eventData)
{
    if (vexrt::Ref(eventData)->button != InputButton::Left)
        return;
    EventSystem* current = EventSystem::get_current();
    if (IsInteractable() && m_Navigation.get_mode() != NavigationMode::None && !IsNull(current))
        current->SetSelectedGameObject(OwnGameObject(this), eventData);
    isPointerDown = true;
    OnSetProperty();
}

void Selectable::OnPointerUp(PointerEventData* eventData)
{
    if (vexrt::Ref(eventData)->button != InputButton::Left)
        return;
    isPointerDown = false;
    OnSetProperty();
}

void Selectable::OnPointerEnter(PointerEventData*)
{
    isPointerInside = true;
    OnSetProperty();
}

void Selectable::OnPointerExit(PointerEventData*)
{
    isPointerInside = false;
    OnSetProperty();
}

void Selectable::OnSelect(BaseEventData*)
{
    hasSelection = true;
    OnSetProperty();
}

void Selectable::OnDeselect(BaseEventData*)
{
    hasSelection = false;
    OnSetProperty();
}

void Selectable::Select()
{
    EventSystem* current = EventSystem::get_current();
    if (IsNull(current) || current->get_alreadySelecting())
        return;
    current->SetSelectedGameObject(OwnGameObject(this));
}
} // namespace VexalEngine::UI

// The serializer knows a colour block by its name only, so the code of its formatter is
// compiled here, beside the type, and the type is admitted to what a save may name.
VX_REGISTER_AT_START(ColorBlockFormatter)
{
    using VexalEngine::UI::ColorBlock;
    Parvex::Serialization::CompileSerializer<ColorBlock>();
    vexrt::ClassOf<Parvex::Serialization::ColorGroupFormatter<ColorBlock>>();
    Parvex::Serialization::SerializableTypes::Register(vexrt::ClassOf<ColorBlock>());
}
