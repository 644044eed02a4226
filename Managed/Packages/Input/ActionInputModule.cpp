#include "Managed/Packages/Input/ActionInputModule.h"
#include "Managed/Engine/Time.h"
#include "Managed/Packages/UI/EventSystem/EventExecution.h"
#include "Managed/Packages/UI/EventSystem/EventSystem.h"

namespace InputKit
{
using VexalEngine::EventSystems::EventExecution;
using VexalEngine::EventSystems::IsNull;
using VexalEngine::EventSystems::MoveDirection;

void ActionInputModule::ProcessTouchPress(VexalEngine::EventSystems::PointerEventData* pointerEvent, bool pressed, bool released)
{
    if (pressed)
        PressPointer(pointerEvent, true);
    if (released)
        ReleasePointer(pointerEvent, true);
}

void ActionInputModule::ActivateModule()
{
    PointerInputModule::ActivateModule();
    SelectCurrentOrFirst();
}

bool ActionInputModule::MoveDue(bool moving, float now)
{
    if (!moving)
    {
        moveHeld = false;
        return false;
    }
    if (!moveHeld)
    {
        moveHeld = true;
        nextMoveTime = now + repeatDelay;
        return true;
    }
    if (now < nextMoveTime)
        return false;
    nextMoveTime = now + repeatRate;
    return true;
}

void ActionInputModule::Process()
{
    ProcessTouches();
    VexalEngine::EventSystems::EventSystem* system = get_eventSystem();
    VexalEngine::GameObject* selected = system->get_currentSelectedGameObject();
    if (IsNull(selected))
        return;
    VexalEngine::EventSystems::BaseEventData* data = GetBaseEventData();
    EventExecution::Execute(selected, data, EventExecution::updateSelectedHandler);
    if (data->get_used() || !system->get_sendNavigationEvents())
        return;
    if (moveAction)
    {
        const VexalEngine::Vector2 move = moveAction->get_Value();
        VexalEngine::EventSystems::AxisEventData* axis = GetAxisEventData(move.x, move.y, 0.6f);
        if (MoveDue(axis->get_moveDir() != MoveDirection::None, VexalEngine::Time::get_unscaledTime()))
        {
            EventExecution::Execute(selected, axis, EventExecution::moveHandler);
            if (axis->get_used())
                return;
        }
    }
    data = GetBaseEventData();
    if (submitAction && submitAction->get_WasPressed())
        EventExecution::Execute(selected, data, EventExecution::submitHandler);
    if (cancelAction && cancelAction->get_WasPressed())
        EventExecution::Execute(selected, data, EventExecution::cancelHandler);
}
} // namespace InputKit
