#include "Managed/Packages/UI/EventSystem/StandaloneInputModule.h"
#include "Managed/Engine/Mathf.h"
#include "Managed/Engine/SystemInfo.h"
#include "Managed/Engine/Time.h"

namespace VexalEngine::EventSystems
{
namespace
{
bool NearZero(float value) { return Mathf::Approximately(value, 0.0f); }
} // namespace

void StandaloneInputModule::Ctor()
{
    PointerInputModule::Ctor();
    // The input manager's default axes.
    m_HorizontalAxis = vexrt::NewStringUTF8("Horizontal");
    m_VerticalAxis = vexrt::NewStringUTF8("Vertical");
    m_SubmitButton = vexrt::NewStringUTF8("Submit");
    m_CancelButton = vexrt::NewStringUTF8("Cancel");
    m_InputActionsPerSecond = 10.0f;
    m_RepeatDelay = 0.5f;
}

bool StandaloneInputModule::ShouldIgnoreEventsOnNoFocus()
{
    const OperatingSystemFamily family = SystemInfo::get_operatingSystemFamily();
    return family == OperatingSystemFamily::MacOSX || family == OperatingSystemFamily::Windows || family == OperatingSystemFamily::Linux;
}

bool StandaloneInputModule::Ignoring() { return !get_eventSystem()->get_isFocused() && ShouldIgnoreEventsOnNoFocus(); }

void StandaloneInputModule::UpdateModule()
{
    if (Ignoring())
    {
        if (m_InputPointerEvent && !IsNull(m_InputPointerEvent->pointerDrag) && m_InputPointerEvent->dragging)
            EventExecution::Execute(m_InputPointerEvent->pointerDrag, m_InputPointerEvent, EventExecution::endDragHandler);
        m_InputPointerEvent = nullptr;
        return;
    }
    m_LastMousePosition = m_MousePosition;
    m_MousePosition = get_input()->get_mousePosition();
}

bool StandaloneInputModule::IsModuleSupported() { return m_ForceModuleActive || get_input()->get_mousePresent() || get_input()->get_touchSupported(); }

bool StandaloneInputModule::ShouldActivateModule()
{
    if (!BaseInputModule::ShouldActivateModule())
        return false;
    BaseInput* in = get_input();
    bool shouldActivate = m_ForceModuleActive;
    shouldActivate |= in->GetButtonDown(m_SubmitButton);
    shouldActivate |= in->GetButtonDown(m_CancelButton);
    shouldActivate |= !NearZero(in->GetAxisRaw(m_HorizontalAxis));
    shouldActivate |= !NearZero(in->GetAxisRaw(m_VerticalAxis));
    shouldActivate |= Vector2::SqrMagnitude(m_MousePosition - m_LastMousePosition) > 0.0f;
    shouldActivate |= in->GetMouseButtonDown(0);
    shouldActivate |= in->get_touchCount() > 0;
    return shouldActivate;
}

void StandaloneInputModule::ActivateModule()
{
    if (Ignoring())
        return;
    PointerInputModule::ActivateModule();
    m_MousePosition = get_input()->get_mousePosition();
    m_LastMousePosition = m_MousePosition;
    SelectCurrentOrFirst();
}

void StandaloneInputModule::DeactivateModule()
{
    PointerInputModule::DeactivateModule();
    ClearSelection();
}

void StandaloneInputModule::Process()
{
    if (Ignoring())
        return;
    bool usedEvent = SendUpdateEventToSelectedObject();
    if (get_eventSystem()->get_sendNavigationEvents())
    {
        if (!usedEvent)
            usedEvent |= SendMoveEventToSelectedObject();
        if (!usedEvent)
            SendSubmitEventToSelectedObject();
    }
    // Touches take precedence: in a frame with touches the mouse is not processed.
    if (!ProcessTouchEvents() && get_input()->get_mousePresent())
        ProcessMouseEvent();
}

bool StandaloneInputModule::ProcessTouchEvents()
{
    ProcessTouches();
    return get_input()->get_touchCount() > 0;
}

void StandaloneInputModule::ProcessTouchPress(PointerEventData* pointerEvent, bool pressed, bool released)
{
    if (pressed)
    {
        PressPointer(pointerEvent, true);
        m_InputPointerEvent = pointerEvent;
    }
    if (released)
    {
        ReleasePointer(pointerEvent, true);
        m_InputPointerEvent = pointerEvent;
    }
}

bool StandaloneInputModule::SendSubmitEventToSelectedObject()
{
    if (IsNull(get_eventSystem()->get_currentSelectedGameObject()))
        return false;
    BaseEventData* data = GetBaseEventData();
    if (get_input()->GetButtonDown(m_SubmitButton))
        EventExecution::Execute(get_eventSystem()->get_currentSelectedGameObject(), data, EventExecution::submitHandler);
    if (get_input()->GetButtonDown(m_CancelButton))
        EventExecution::Execute(get_eventSystem()->get_currentSelectedGameObject(), data, EventExecution::cancelHandler);
    return data->get_used();
}

Vector2 StandaloneInputModule::GetRawMoveVector()
{
    BaseInput* in = get_input();
    Vector2 move{in->GetAxisRaw(m_HorizontalAxis), in->GetAxisRaw(m_VerticalAxis)};
    if (in->GetButtonDown(m_HorizontalAxis))
    {
        if (move.x < 0.0f)
            move.x = -1.0f;
        if (move.x > 0.0f)
            move.x = 1.0f;
    }
    if (in->GetButtonDown(m_VerticalAxis))
    {
        if (move.y < 0.0f)
            move.y = -1.0f;
        if (move.y > 0.0f)
            move.y = 1.0f;
    }
    return move;
}

bool StandaloneInputModule::SendMoveEventToSelectedObject()
{
    const float time = Time::get_unscaledTime();
    const Vector2 movement = GetRawMoveVector();
    if (NearZero(movement.x) && NearZero(movement.y))
    {
        m_ConsecutiveMoveCount = 0;
        return false;
    }
    bool allow = get_input()->GetButtonDown(m_HorizontalAxis);
    if (!allow)
        allow = get_input()->GetButtonDown(m_VerticalAxis);
    const bool similarDir = Vector2::Dot(movement, m_LastMoveVector) > 0.0f;
    if (!allow)
    {
        if (similarDir && m_ConsecutiveMoveCount == 1)
            allow = time > m_PrevActionTime + m_RepeatDelay;
        else
            allow = time > m_PrevActionTime + 1.0f / m_InputActionsPerSecond;
    }
    if (!allow)
        return false;
    AxisEventData* axisEventData = GetAxisEventData(movement.x, movement.y, 0.6f);
    if (axisEventData->get_moveDir() != MoveDirection::None)
    {
        EventExecution::Execute(get_eventSystem()->get_currentSelectedGameObject(), axisEventData, EventExecution::moveHandler);
        if (!similarDir)
            m_ConsecutiveMoveCount = 0;
        ++m_ConsecutiveMoveCount;
        m_PrevActionTime = time;
        m_LastMoveVector = movement;
    }
    else
        m_ConsecutiveMoveCount = 0;
    return axisEventData->get_used();
}

void StandaloneInputModule::ProcessMouseEvent(int32_t id)
{
    MouseState* mouseData = GetMousePointerEventData(id);
    MouseButtonEventData* leftButtonData = mouseData->GetButtonState(InputButton::Left)->get_eventData();
    m_CurrentFocusedGameObject = leftButtonData->buttonData->pointerCurrentRaycast.get_gameObject();
    ProcessMousePress(leftButtonData);
    ProcessMove(leftButtonData->buttonData);
    ProcessDrag(leftButtonData->buttonData);
    for (InputButton button : {InputButton::Right, InputButton::Middle})
    {
        MouseButtonEventData* buttonData = mouseData->GetButtonState(button)->get_eventData();
        ProcessMousePress(buttonData);
        ProcessDrag(buttonData->buttonData);
    }
    if (!NearZero(Vector2::SqrMagnitude(leftButtonData->buttonData->scrollDelta)))
    {
        GameObject* scrollHandler = EventExecution::GetEventHandler<IScrollHandler>(leftButtonData->buttonData->pointerCurrentRaycast.get_gameObject());
        EventExecution::ExecuteHierarchy(scrollHandler, leftButtonData->buttonData, EventExecution::scrollHandler);
    }
}

void StandaloneInputModule::ProcessMousePress(MouseButtonEventData* data)
{
    PointerEventData* pointerEvent = vexrt::Ref(data)->buttonData;
    if (data->PressedThisFrame())
    {
        PressPointer(pointerEvent, false);
        m_InputPointerEvent = pointerEvent;
    }
    if (data->ReleasedThisFrame())
    {
        ReleasePointer(pointerEvent, false);
        m_InputPointerEvent = pointerEvent;
    }
}

bool StandaloneInputModule::SendUpdateEventToSelectedObject()
{
    if (IsNull(get_eventSystem()->get_currentSelectedGameObject()))
        return false;
    BaseEventData* data = GetBaseEventData();
    EventExecution::Execute(get_eventSystem()->get_currentSelectedGameObject(), data, EventExecution::updateSelectedHandler);
    return data->get_used();
}
} // namespace VexalEngine::EventSystems
