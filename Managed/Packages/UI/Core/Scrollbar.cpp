#include "Managed/Packages/UI/Core/Scrollbar.h"
#include "Managed/Engine/Canvas/RectTransformUtility.h"

namespace VexalEngine::UI
{
void Scrollbar::Ctor()
{
    m_Size = 0.2f;
    m_OnValueChanged = vexrt::New<ScrollEvent>();
    m_OnValueChanged->Ctor();
    Selectable::Ctor();
}

void Scrollbar::set_handleRect(RectTransform* value)
{
    if (!SetPropertyUtility::SetClass(m_HandleRect, value))
        return;
    m_ContainerRect = ContainerOf(m_HandleRect);
    UpdateVisuals();
}

void Scrollbar::set_direction(SliderDirection value)
{
    if (SetStruct(m_Direction, value))
        UpdateVisuals();
}

float Scrollbar::get_value()
{
    float val = m_Value;
    if (m_NumberOfSteps > 1)
        val = Mathf::Round(val * float(m_NumberOfSteps - 1)) / float(m_NumberOfSteps - 1);
    return val;
}

void Scrollbar::set_size(float value)
{
    if (SetStruct(m_Size, Mathf::Clamp01(value)))
        UpdateVisuals();
}

void Scrollbar::set_numberOfSteps(int32_t value)
{
    if (!SetStruct(m_NumberOfSteps, value))
        return;
    Set(m_Value, true);
    UpdateVisuals();
}

void Scrollbar::Set(float input, bool sendCallback)
{
    const float currentValue = get_value();
    m_Value = Mathf::Clamp01(input);
    if (currentValue == get_value())
        return;
    UpdateVisuals();
    if (sendCallback)
    {
        UISystemProfilerApi::AddMarker(vexrt::NewStringUTF8("Scrollbar.value"), this);
        m_OnValueChanged->Invoke(get_value());
    }
}

void Scrollbar::SetDirection(SliderDirection direction, bool includeRectLayouts)
{
    const SliderDirection oldDirection = m_Direction;
    set_direction(direction);
    if (includeRectLayouts)
        FlipForDirection(static_cast<RectTransform*>(get_transform()), oldDirection, direction);
}

void Scrollbar::UpdateVisuals()
{
    if (IsNull(m_ContainerRect))
        return;
    const int32_t axis = AxisOf(m_Direction);
    Vector2 anchorMin{0, 0};
    Vector2 anchorMax{1, 1};
    const float movement = Mathf::Clamp01(get_value()) * (1 - m_Size);
    if (IsReversed(m_Direction))
    {
        anchorMin.set_Item(axis, 1 - movement - m_Size);
        anchorMax.set_Item(axis, 1 - movement);
    }
    else
    {
        anchorMin.set_Item(axis, movement);
        anchorMax.set_Item(axis, movement + m_Size);
    }
    m_HandleRect->set_anchorMin(anchorMin);
    m_HandleRect->set_anchorMax(anchorMax);
}

void Scrollbar::OnEnable()
{
    Selectable::OnEnable();
    m_ContainerRect = ContainerOf(m_HandleRect);
    Set(m_Value, false);
    UpdateVisuals();
}

void Scrollbar::OnRectTransformDimensionsChange()
{
    Selectable::OnRectTransformDimensionsChange();
    if (IsActive())
        UpdateVisuals();
}

void Scrollbar::OnBeginDrag(PointerEventData* eventData)
{
    if (!MayDrag(eventData) || IsNull(m_ContainerRect))
        return;
    m_Offset = Vector2{0, 0};
    // Taken by the handle, it keeps the point where it was grabbed under the pointer.
    if (RectTransformUtility::RectangleContainsScreenPoint(m_HandleRect, vexrt::Ref(eventData)->pressPosition, eventData->get_enterEventCamera()))
    {
        Vector2 localMousePos{};
        if (RectTransformUtility::ScreenPointToLocalPointInRectangle(m_HandleRect, eventData->pressPosition, eventData->get_pressEventCamera(), localMousePos))
        {
            const Rect r = m_HandleRect->get_rect();
            m_Offset = localMousePos - Vector2{r.x + r.width * 0.5f, r.y + r.height * 0.5f};
        }
    }
}

void Scrollbar::OnDrag(PointerEventData* eventData)
{
    if (MayDrag(eventData) && !IsNull(m_ContainerRect))
        UpdateDrag(eventData);
}

void Scrollbar::UpdateDrag(PointerEventData* eventData)
{
    Vector2 localCursor{};
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(m_ContainerRect, vexrt::Ref(eventData)->position, eventData->get_pressEventCamera(), localCursor))
        return;
    const Rect container = m_ContainerRect->get_rect();
    const Rect handle = m_HandleRect->get_rect();
    const Vector2 handleCenterRelativeToContainerCorner = localCursor - m_Offset - Vector2{container.x, container.y};
    const Vector2 handleSizeDelta = m_HandleRect->get_sizeDelta();
    const Vector2 handleCorner = handleCenterRelativeToContainerCorner - Vector2{(handle.width - handleSizeDelta.x) * 0.5f, (handle.height - handleSizeDelta.y) * 0.5f};
    const float parentSize = AxisOf(m_Direction) == 0 ? container.width : container.height;
    const float remainingSize = parentSize * (1 - m_Size);
    if (remainingSize <= 0)
        return;
    switch (m_Direction)
    {
        case SliderDirection::LeftToRight: Set(handleCorner.x / remainingSize, true); break;
        case SliderDirection::RightToLeft: Set(1.0f - handleCorner.x / remainingSize, true); break;
        case SliderDirection::BottomToTop: Set(handleCorner.y / remainingSize, true); break;
        case SliderDirection::TopToBottom: Set(1.0f - handleCorner.y / remainingSize, true); break;
    }
}

void Scrollbar::OnMove(AxisEventData* eventData)
{
    float stepped = 0;
    if (StepAlongAxis(this, vexrt::Ref(eventData)->get_moveDir(), m_Direction, get_value(), StepSize(), stepped))
        return Set(stepped, true);
    Selectable::OnMove(eventData);
}
} // namespace VexalEngine::UI
