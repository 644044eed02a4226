#include "Managed/Packages/UI/Core/Slider.h"
#include "Managed/Engine/Canvas/RectTransformUtility.h"

namespace VexalEngine::UI
{
void FlipForDirection(RectTransform* rect, SliderDirection oldDirection, SliderDirection newDirection)
{
    if (AxisOf(newDirection) != AxisOf(oldDirection))
        RectTransformUtility::FlipLayoutAxes(rect, true, true);
    if (IsReversed(newDirection) != IsReversed(oldDirection))
        RectTransformUtility::FlipLayoutOnAxis(rect, AxisOf(newDirection), true, true);
}

bool StepAlongAxis(Selectable* widget, MoveDirection move, SliderDirection direction, float value, float step, float& stepped)
{
    if (!vexrt::Ref(widget)->IsActive() || !widget->IsInteractable())
        return false;
    const int32_t axis = AxisOf(direction);
    // Right and up raise the value unless it runs backwards.
    const float sign = IsReversed(direction) ? -1.0f : 1.0f;
    switch (move)
    {
        case MoveDirection::Left:
            if (axis != 0 || !IsNull(widget->FindSelectableOnLeft()))
                return false;
            stepped = value - sign * step;
            return true;
        case MoveDirection::Right:
            if (axis != 0 || !IsNull(widget->FindSelectableOnRight()))
                return false;
            stepped = value + sign * step;
            return true;
        case MoveDirection::Up:
            if (axis != 1 || !IsNull(widget->FindSelectableOnUp()))
                return false;
            stepped = value + sign * step;
            return true;
        case MoveDirection::Down:
            if (axis != 1 || !IsNull(widget->FindSelectableOnDown()))
                return false;
            stepped = value - sign * step;
            return true;
        default: return false;
    }
}

RectTransform* ContainerOf(RectTransform* part)
{
    Transform* parent = IsNull(part) ? nullptr : part->get_parent();
    return IsNull(parent) ? nullptr : parent->GetComponent<RectTransform>();
}

void Slider::Ctor()
{
    m_MaxValue = 1.0f;
    m_OnValueChanged = vexrt::New<SliderEvent>();
    m_OnValueChanged->Ctor();
    Selectable::Ctor();
}

void Slider::set_fillRect(RectTransform* value)
{
    if (!SetPropertyUtility::SetClass(m_FillRect, value))
        return;
    UpdateCachedReferences();
    UpdateVisuals();
}

void Slider::set_handleRect(RectTransform* value)
{
    if (!SetPropertyUtility::SetClass(m_HandleRect, value))
        return;
    UpdateCachedReferences();
    UpdateVisuals();
}

void Slider::set_direction(SliderDirection value)
{
    if (SetStruct(m_Direction, value))
        UpdateVisuals();
}

void Slider::set_minValue(float value)
{
    if (!SetStruct(m_MinValue, value))
        return;
    Set(m_Value, true);
    UpdateVisuals();
}

void Slider::set_maxValue(float value)
{
    if (!SetStruct(m_MaxValue, value))
        return;
    Set(m_Value, true);
    UpdateVisuals();
}

void Slider::set_wholeNumbers(bool value)
{
    if (!SetStruct(m_WholeNumbers, value))
        return;
    Set(m_Value, true);
    UpdateVisuals();
}

float Slider::get_value() { return m_WholeNumbers ? Mathf::Round(m_Value) : m_Value; }

float Slider::get_normalizedValue()
{
    if (Mathf::Approximately(m_MinValue, m_MaxValue))
        return 0;
    return Mathf::InverseLerp(m_MinValue, m_MaxValue, get_value());
}

float Slider::ClampValue(float input)
{
    const float newValue = Mathf::Clamp(input, m_MinValue, m_MaxValue);
    return m_WholeNumbers ? Mathf::Round(newValue) : newValue;
}

void Slider::Set(float input, bool sendCallback)
{
    const float newValue = ClampValue(input);
    if (m_Value == newValue)
        return;
    m_Value = newValue;
    UpdateVisuals();
    if (sendCallback)
    {
        UISystemProfilerApi::AddMarker(vexrt::NewStringUTF8("Slider.value"), this);
        m_OnValueChanged->Invoke(newValue);
    }
}

void Slider::SetDirection(SliderDirection direction, bool includeRectLayouts)
{
    const SliderDirection oldDirection = m_Direction;
    set_direction(direction);
    if (includeRectLayouts)
        FlipForDirection(static_cast<RectTransform*>(get_transform()), oldDirection, direction);
}

void Slider::UpdateCachedReferences()
{
    m_FillContainerRect = ContainerOf(m_FillRect);
    m_HandleContainerRect = ContainerOf(m_HandleRect);
}

void Slider::UpdateVisuals()
{
    const int32_t axis = AxisOf(m_Direction);
    const bool reverse = IsReversed(m_Direction);
    const float normalized = get_normalizedValue();
    if (!IsNull(m_FillContainerRect))
    {
        Vector2 anchorMin{0, 0};
        Vector2 anchorMax{1, 1};
        if (reverse)
            anchorMin.set_Item(axis, 1 - normalized);
        else
            anchorMax.set_Item(axis, normalized);
        m_FillRect->set_anchorMin(anchorMin);
        m_FillRect->set_anchorMax(anchorMax);
    }
    if (!IsNull(m_HandleContainerRect))
    {
        Vector2 anchorMin{0, 0};
        Vector2 anchorMax{1, 1};
        const float at = reverse ? 1 - normalized : normalized;
        anchorMin.set_Item(axis, at);
        anchorMax.set_Item(axis, at);
        m_HandleRect->set_anchorMin(anchorMin);
        m_HandleRect->set_anchorMax(anchorMax);
    }
}

void Slider::OnEnable()
{
    Selectable::OnEnable();
    UpdateCachedReferences();
    Set(m_Value, false);
    UpdateVisuals();
}

void Slider::OnRectTransformDimensionsChange()
{
    Selectable::OnRectTransformDimensionsChange();
    if (IsActive())
        UpdateVisuals();
}

void Slider::UpdateDrag(PointerEventData* eventData, Camera* cam)
{
    RectTransform* clickRect = !IsNull(m_HandleContainerRect) ? m_HandleContainerRect : m_FillContainerRect;
    const int32_t axis = AxisOf(m_Direction);
    if (IsNull(clickRect) || clickRect->get_rect().get_size().get_Item(axis) <= 0)
        return;
    Vector2 localCursor{};
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(clickRect, vexrt::Ref(eventData)->position, cam, localCursor))
        return;
    const Rect r = clickRect->get_rect();
    localCursor = localCursor - Vector2{r.x, r.y};
    const float val = Mathf::Clamp01((localCursor - m_Offset).get_Item(axis) / r.get_size().get_Item(axis));
    set_normalizedValue(IsReversed(m_Direction) ? 1 - val : val);
}

void Slider::OnPointerDown(PointerEventData* eventData)
{
    if (!MayDrag(eventData))
        return;
    Selectable::OnPointerDown(eventData);
    m_Offset = Vector2{0, 0};
    // Grabbed by the handle: it keeps where it was taken; elsewhere the value jumps there.
    if (!IsNull(m_HandleContainerRect) && RectTransformUtility::RectangleContainsScreenPoint(m_HandleRect, vexrt::Ref(eventData)->position, eventData->get_enterEventCamera()))
    {
        Vector2 localMousePos{};
        if (RectTransformUtility::ScreenPointToLocalPointInRectangle(m_HandleRect, eventData->position, eventData->get_pressEventCamera(), localMousePos))
            m_Offset = localMousePos;
    }
    else
        UpdateDrag(eventData, eventData->get_pressEventCamera());
}

void Slider::OnDrag(PointerEventData* eventData)
{
    if (MayDrag(eventData))
        UpdateDrag(eventData, vexrt::Ref(eventData)->get_pressEventCamera());
}

void Slider::OnMove(AxisEventData* eventData)
{
    float stepped = 0;
    if (StepAlongAxis(this, vexrt::Ref(eventData)->get_moveDir(), m_Direction, get_value(), StepSize(), stepped))
        return Set(stepped, true);
    Selectable::OnMove(eventData);
}
} // namespace VexalEngine::UI
