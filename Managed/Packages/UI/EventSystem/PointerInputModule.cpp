#include "Managed/Packages/UI/EventSystem/PointerInputModule.h"
#include "Managed/Engine/Display.h"
#include "Managed/Engine/Time.h"

namespace VexalEngine::EventSystems
{
namespace
{
constexpr int32_t kCursorLocked = 1;
bool CursorLocked() { return Cursor::get_lockState() == kCursorLocked; }
} // namespace

MouseState* MouseState::Create()
{
    auto* state = vexrt::New<MouseState>();
    state->m_TrackedButtons = ButtonStateList::Create();
    return state;
}

bool MouseState::AnyPressesThisFrame()
{
    for (int32_t i = 0; i < m_TrackedButtons->get_Count(); ++i)
        if (vexrt::Ref(m_TrackedButtons->get_Item(i))->get_eventData()->PressedThisFrame())
            return true;
    return false;
}

bool MouseState::AnyReleasesThisFrame()
{
    for (int32_t i = 0; i < m_TrackedButtons->get_Count(); ++i)
        if (vexrt::Ref(m_TrackedButtons->get_Item(i))->get_eventData()->ReleasedThisFrame())
            return true;
    return false;
}

ButtonState* MouseState::GetButtonState(InputButton button)
{
    for (int32_t i = 0; i < m_TrackedButtons->get_Count(); ++i)
        if (vexrt::Ref(m_TrackedButtons->get_Item(i))->get_button() == button)
            return m_TrackedButtons->get_Item(i);
    auto* tracked = vexrt::New<ButtonState>();
    tracked->set_button(button);
    tracked->set_eventData(vexrt::New<MouseButtonEventData>());
    m_TrackedButtons->Add(tracked);
    return tracked;
}

void MouseState::SetButtonState(InputButton button, ButtonPressState stateForMouseButton, PointerEventData* data)
{
    MouseButtonEventData* eventData = GetButtonState(button)->get_eventData();
    eventData->buttonState = stateForMouseButton;
    eventData->buttonData = data;
}

void PointerInputModule::Ctor()
{
    BaseInputModule::Ctor();
    m_PointerData = PointerDataTable::Create();
    m_MouseState = MouseState::Create();
}

bool PointerInputModule::GetPointerData(int32_t id, PointerEventData*& data, bool create)
{
    if (m_PointerData->TryGetValue(id, data))
        return false;
    data = nullptr;
    if (!create)
        return false;
    data = PointerEventData::Create(get_eventSystem());
    data->pointerId = id;
    m_PointerData->Add(id, data);
    return true;
}

void PointerInputModule::RemovePointerData(PointerEventData* data) { m_PointerData->Remove(vexrt::Ref(data)->pointerId); }

PointerEventData* PointerInputModule::GetTouchPointerEventData(const Touch& input, bool& pressed, bool& released)
{
    PointerEventData* pointerData = nullptr;
    const bool created = GetPointerData(input.get_fingerId(), pointerData, true);
    pointerData->Reset();
    pressed = created || input.get_phase() == TouchPhase::Began;
    released = input.get_phase() == TouchPhase::Canceled || input.get_phase() == TouchPhase::Ended;
    if (created)
        pointerData->position = input.get_position();
    pointerData->delta = pressed ? Vector2{0.0f, 0.0f} : input.get_position() - pointerData->position;
    pointerData->position = input.get_position();
    pointerData->button = InputButton::Left;
    if (input.get_phase() == TouchPhase::Canceled)
        pointerData->pointerCurrentRaycast = RaycastResult{};
    else
    {
        get_eventSystem()->RaycastAll(pointerData, m_RaycastResultCache);
        pointerData->pointerCurrentRaycast = FindFirstRaycast(m_RaycastResultCache);
        m_RaycastResultCache->Clear();
    }
    return pointerData;
}

void PointerInputModule::CopyFromTo(PointerEventData* from, PointerEventData* to)
{
    vexrt::Ref(to)->position = vexrt::Ref(from)->position;
    to->delta = from->delta;
    to->scrollDelta = from->scrollDelta;
    to->pointerCurrentRaycast = from->pointerCurrentRaycast;
    to->pointerEnter = from->pointerEnter;
}

ButtonPressState PointerInputModule::StateForMouseButton(int32_t buttonId)
{
    const bool pressed = get_input()->GetMouseButtonDown(buttonId);
    const bool released = get_input()->GetMouseButtonUp(buttonId);
    if (pressed && released)
        return ButtonPressState::PressedAndReleased;
    if (pressed)
        return ButtonPressState::Pressed;
    if (released)
        return ButtonPressState::Released;
    return ButtonPressState::NotChanged;
}

MouseState* PointerInputModule::GetMousePointerEventData(int32_t)
{
    PointerEventData* leftData = nullptr;
    const bool created = GetPointerData(kMouseLeftId, leftData, true);
    leftData->Reset();
    if (created)
        leftData->position = get_input()->get_mousePosition();
    const Vector2 pos = get_input()->get_mousePosition();
    if (CursorLocked())
    {
        leftData->position = Vector2{-1.0f, -1.0f};
        leftData->delta = Vector2{0.0f, 0.0f};
    }
    else
    {
        leftData->delta = pos - leftData->position;
        leftData->position = pos;
    }
    leftData->scrollDelta = get_input()->get_mouseScrollDelta();
    leftData->button = InputButton::Left;
    get_eventSystem()->RaycastAll(leftData, m_RaycastResultCache);
    leftData->pointerCurrentRaycast = FindFirstRaycast(m_RaycastResultCache);
    m_RaycastResultCache->Clear();

    PointerEventData* rightData = nullptr;
    GetPointerData(kMouseRightId, rightData, true);
    CopyFromTo(leftData, rightData);
    rightData->button = InputButton::Right;
    PointerEventData* middleData = nullptr;
    GetPointerData(kMouseMiddleId, middleData, true);
    CopyFromTo(leftData, middleData);
    middleData->button = InputButton::Middle;

    m_MouseState->SetButtonState(InputButton::Left, StateForMouseButton(0), leftData);
    m_MouseState->SetButtonState(InputButton::Right, StateForMouseButton(1), rightData);
    m_MouseState->SetButtonState(InputButton::Middle, StateForMouseButton(2), middleData);
    return m_MouseState;
}

PointerEventData* PointerInputModule::GetLastPointerEventData(int32_t id)
{
    PointerEventData* data = nullptr;
    GetPointerData(id, data, false);
    return data;
}

bool PointerInputModule::ShouldStartDrag(Vector2 pressPos, Vector2 currentPos, float threshold, bool useDragThreshold)
{
    if (!useDragThreshold)
        return true;
    return Vector2::SqrMagnitude(pressPos - currentPos) >= threshold * threshold;
}

void PointerInputModule::ProcessMove(PointerEventData* pointerEvent)
{
    GameObject* targetGO = CursorLocked() ? nullptr : vexrt::Ref(pointerEvent)->pointerCurrentRaycast.get_gameObject();
    HandlePointerExitAndEnter(pointerEvent, targetGO);
}

void PointerInputModule::ProcessDrag(PointerEventData* pointerEvent)
{
    if (!vexrt::Ref(pointerEvent)->IsPointerMoving() || CursorLocked() || IsNull(pointerEvent->pointerDrag))
        return;
    if (!pointerEvent->dragging &&
        ShouldStartDrag(pointerEvent->pressPosition, pointerEvent->position, float(get_eventSystem()->get_pixelDragThreshold()), pointerEvent->useDragThreshold))
    {
        EventExecution::Execute(pointerEvent->pointerDrag, pointerEvent, EventExecution::beginDragHandler);
        pointerEvent->dragging = true;
    }
    if (pointerEvent->dragging)
    {
        if (!Same(pointerEvent->get_pointerPress(), pointerEvent->pointerDrag))
        {
            EventExecution::Execute(pointerEvent->get_pointerPress(), pointerEvent, EventExecution::pointerUpHandler);
            pointerEvent->eligibleForClick = false;
            pointerEvent->set_pointerPress(nullptr);
            pointerEvent->rawPointerPress = nullptr;
        }
        EventExecution::Execute(pointerEvent->pointerDrag, pointerEvent, EventExecution::dragHandler);
    }
}

bool PointerInputModule::IsPointerOverGameObject(int32_t pointerId)
{
    PointerEventData* lastPointer = GetLastPointerEventData(pointerId);
    return lastPointer && !IsNull(lastPointer->pointerEnter);
}

void PointerInputModule::ClearSelection()
{
    BaseEventData* baseEventData = GetBaseEventData();
    for (auto pair : *m_PointerData)
        HandlePointerExitAndEnter(pair.value, nullptr);
    m_PointerData->Clear();
    get_eventSystem()->SetSelectedGameObject(nullptr, baseEventData);
}

void PointerInputModule::DeselectIfSelectionChanged(GameObject* currentOverGo, BaseEventData* pointerEvent)
{
    GameObject* selectHandlerGO = EventExecution::GetEventHandler<ISelectHandler>(currentOverGo);
    if (!Same(selectHandlerGO, get_eventSystem()->get_currentSelectedGameObject()))
        get_eventSystem()->SetSelectedGameObject(nullptr, pointerEvent);
}

void PointerInputModule::PressPointer(PointerEventData* pointerEvent, bool touch)
{
    GameObject* currentOverGo = vexrt::Ref(pointerEvent)->pointerCurrentRaycast.get_gameObject();
    pointerEvent->eligibleForClick = true;
    pointerEvent->delta = Vector2{0.0f, 0.0f};
    pointerEvent->dragging = false;
    pointerEvent->useDragThreshold = true;
    pointerEvent->pressPosition = pointerEvent->position;
    pointerEvent->pointerPressRaycast = pointerEvent->pointerCurrentRaycast;
    DeselectIfSelectionChanged(currentOverGo, pointerEvent);
    if (touch && !Same(pointerEvent->pointerEnter, currentOverGo))
    {
        HandlePointerExitAndEnter(pointerEvent, currentOverGo);
        pointerEvent->pointerEnter = currentOverGo;
    }
    GameObject* newPressed = EventExecution::ExecuteHierarchy(currentOverGo, pointerEvent, EventExecution::pointerDownHandler);
    if (IsNull(newPressed))
        newPressed = EventExecution::GetEventHandler<IPointerClickHandler>(currentOverGo);
    const float time = Time::get_unscaledTime();
    if (Same(newPressed, pointerEvent->lastPress))
        pointerEvent->clickCount = time - pointerEvent->clickTime < 0.3f ? pointerEvent->clickCount + 1 : 1;
    else
        pointerEvent->clickCount = 1;
    pointerEvent->set_pointerPress(newPressed);
    pointerEvent->rawPointerPress = currentOverGo;
    pointerEvent->clickTime = time;
    pointerEvent->pointerDrag = EventExecution::GetEventHandler<IDragHandler>(currentOverGo);
    if (!IsNull(pointerEvent->pointerDrag))
        EventExecution::Execute(pointerEvent->pointerDrag, pointerEvent, EventExecution::initializePotentialDrag);
}

void PointerInputModule::ReleasePointer(PointerEventData* pointerEvent, bool touch)
{
    GameObject* currentOverGo = vexrt::Ref(pointerEvent)->pointerCurrentRaycast.get_gameObject();
    EventExecution::Execute(pointerEvent->get_pointerPress(), pointerEvent, EventExecution::pointerUpHandler);
    GameObject* pointerUpHandler = EventExecution::GetEventHandler<IPointerClickHandler>(currentOverGo);
    if (Same(pointerEvent->get_pointerPress(), pointerUpHandler) && pointerEvent->eligibleForClick)
        EventExecution::Execute(pointerEvent->get_pointerPress(), pointerEvent, EventExecution::pointerClickHandler);
    else if (!IsNull(pointerEvent->pointerDrag) && pointerEvent->dragging)
        EventExecution::ExecuteHierarchy(currentOverGo, pointerEvent, EventExecution::dropHandler);
    pointerEvent->eligibleForClick = false;
    pointerEvent->set_pointerPress(nullptr);
    pointerEvent->rawPointerPress = nullptr;
    if (!IsNull(pointerEvent->pointerDrag) && pointerEvent->dragging)
        EventExecution::Execute(pointerEvent->pointerDrag, pointerEvent, EventExecution::endDragHandler);
    pointerEvent->dragging = false;
    pointerEvent->pointerDrag = nullptr;
    if (touch)
    {
        EventExecution::ExecuteHierarchy(pointerEvent->pointerEnter, pointerEvent, EventExecution::pointerExitHandler);
        pointerEvent->pointerEnter = nullptr;
    }
    else if (!Same(currentOverGo, pointerEvent->pointerEnter))
    {
        HandlePointerExitAndEnter(pointerEvent, nullptr);
        HandlePointerExitAndEnter(pointerEvent, currentOverGo);
    }
}

void PointerInputModule::ProcessTouches()
{
    BaseInput* in = get_input();
    for (int32_t i = 0; i < in->get_touchCount(); ++i)
    {
        const Touch touch = in->GetTouch(i);
        if (touch.get_type() == TouchType::Indirect)
            continue;
        bool pressed = false, released = false;
        PointerEventData* pointer = GetTouchPointerEventData(touch, pressed, released);
        ProcessTouchPress(pointer, pressed, released);
        if (!released)
        {
            ProcessMove(pointer);
            ProcessDrag(pointer);
        }
        else
            RemovePointerData(pointer);
    }
}

vexrt::String* PointerInputModule::ToString()
{
    std::string text = "<b>Pointer Input Module of type: </b>" + std::string(GetClass()->name) + "\n\n";
    for (auto pair : *m_PointerData)
    {
        if (!pair.value)
            continue;
        text += "<B>Pointer:</b> " + std::to_string(pair.key) + "\n" + TextOf(pair.value) + "\n";
    }
    return vexrt::NewStringUTF8(text.c_str());
}
} // namespace VexalEngine::EventSystems

VX_POINTER_INPUT_SHARED_INSTANCES(VX_DESCRIBE_INSTANCE)
