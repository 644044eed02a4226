#include "Managed/Packages/UI/EventSystem/TouchInputModule.h"

namespace VexalEngine::EventSystems
{
void TouchInputModule::UpdateModule()
{
    if (!get_eventSystem()->get_isFocused())
    {
        if (m_InputPointerEvent && !IsNull(m_InputPointerEvent->pointerDrag) && m_InputPointerEvent->dragging)
            EventExecution::Execute(m_InputPointerEvent->pointerDrag, m_InputPointerEvent, EventExecution::endDragHandler);
        m_InputPointerEvent = nullptr;
    }
    m_LastMousePosition = m_MousePosition;
    m_MousePosition = get_input()->get_mousePosition();
}

bool TouchInputModule::IsModuleSupported() { return m_ForceModuleActive || get_input()->get_touchSupported(); }

bool TouchInputModule::UseFakeInput() { return !get_input()->get_touchSupported(); }

bool TouchInputModule::ShouldActivateModule()
{
    if (!BaseInputModule::ShouldActivateModule())
        return false;
    if (m_ForceModuleActive)
        return true;
    if (UseFakeInput())
        return get_input()->GetMouseButtonDown(0) || Vector2::SqrMagnitude(m_MousePosition - m_LastMousePosition) > 0.0f;
    return get_input()->get_touchCount() > 0;
}

void TouchInputModule::Process()
{
    if (UseFakeInput())
        FakeTouches();
    else
        ProcessTouchEvents();
}

void TouchInputModule::FakeTouches()
{
    MouseButtonEventData* pointerData = GetMousePointerEventData(0)->GetButtonState(InputButton::Left)->get_eventData();
    if (pointerData->PressedThisFrame())
        pointerData->buttonData->delta = Vector2{0.0f, 0.0f};
    ProcessTouchPress(pointerData->buttonData, pointerData->PressedThisFrame(), pointerData->ReleasedThisFrame());
    if (get_input()->GetMouseButton(0))
    {
        ProcessMove(pointerData->buttonData);
        ProcessDrag(pointerData->buttonData);
    }
}

void TouchInputModule::ProcessTouchPress(PointerEventData* pointerEvent, bool pressed, bool released)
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

void TouchInputModule::DeactivateModule()
{
    PointerInputModule::DeactivateModule();
    ClearSelection();
}

vexrt::String* TouchInputModule::ToString()
{
    std::string text = UseFakeInput() ? "Input: Faked" : "Input: Touch";
    text += "\n";
    if (UseFakeInput())
    {
        if (PointerEventData* pointerData = GetLastPointerEventData(kMouseLeftId))
            text += TextOf(pointerData) + "\n";
    }
    else
        for (auto pair : *m_PointerData)
            text += std::to_string(pair.key) + ": " + TextOf(pair.value) + "\n";
    return vexrt::NewStringUTF8(text.c_str());
}
} // namespace VexalEngine::EventSystems
