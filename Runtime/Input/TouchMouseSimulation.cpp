#include <cfloat>
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/InputPlatform.h"

MouseSimulationState& GetMouseSimulationState()
{
    static MouseSimulationState state;
    return state;
}

void FillMouseEvent(int32_t display, InputEvent& event)
{
    const InputManager& input = GetInputManager();
    event = InputEvent(display);
    const Vector2f& position = input.GetMousePosition();
    event.mousePosition = Vector2f(position.x, float(GetScreenHeight()) - position.y);
    event.delta = input.GetMouseDelta();
    event.pressure = 1;
    event.clickCount = 1;
    const int32_t pressed = GetPressedTouchCount();
    for (int32_t i = 0; i < pressed; ++i)
    {
        TouchRecord touch;
        if (GetTouch(i, touch) && touch.tapCount > event.clickCount)
            event.clickCount = touch.tapCount;
    }
}

void QueueMouseButtonEvent(int32_t display, int32_t button, bool pressed)
{
    InputEvent event;
    FillMouseEvent(display, event);
    event.button = button;
    event.rawType = pressed ? InputEvent::kMouseDown : InputEvent::kMouseUp;
    GUIEventManager& queue = GetGUIEventManager();
    queue.QueueEvent(event);
    if (!pressed)
    {
        // Moves the GUI's idea of the pointer away from every control.
        InputEvent away(display);
        away.rawType = InputEvent::kMouseUp;
        away.mousePosition = Vector2f(FLT_MAX, FLT_MAX);
        queue.QueueEvent(away);
    }
}

void InputManager::QueueMouseEvents(int32_t display, const bool pressed[3])
{
    MouseSimulationState& state = GetMouseSimulationState();
    const float movement = mouseDelta.x * mouseDelta.x + mouseDelta.y * mouseDelta.y + scrollDelta.x * scrollDelta.x + scrollDelta.y * scrollDelta.y;
    if (movement > 0.000001f)
    {
        InputEvent event;
        FillMouseEvent(display, event);
        event.rawType = InputEvent::kMouseMove;
        event.button = 0;
        if (pressed[0] && state.previousButton[0])
            event.rawType = InputEvent::kMouseDrag;
        if (pressed[1] && state.previousButton[1])
        {
            event.rawType = InputEvent::kMouseDrag;
            event.button = 1;
        }
        event.modifiers = GetModifierBits();
        GetGUIEventManager().QueueEvent(event);
    }
    for (int32_t b = 0; b < 2; ++b)
    {
        if (pressed[b] != state.previousButton[b])
        {
            QueueMouseButtonEvent(display, b, pressed[b]);
            state.previousButton[b] = pressed[b];
        }
    }
}

void InputManager::SimulateMouseWithTouches(int32_t display)
{
    MouseSimulationState& state = GetMouseSimulationState();
    bool pressed[3];
    for (int32_t i = 0; i < 3; ++i)
    {
        const int32_t count = GetPressedTouchCount();
        pressed[i] = i < count;
        if (i < count)
            SetKeyState(kMouseButton0KeyCode + i, true);
        else if (i < state.previousPressedCount)
            SetKeyState(kMouseButton0KeyCode + i, false);
    }
    state.previousPressedCount = GetPressedTouchCount();

    const int32_t count = GetTouchCount();
    Vector2f sum;
    for (int32_t i = 0; i < count; ++i)
    {
        TouchRecord touch;
        if (!GetTouch(i, touch) || touch.type == TouchRecord::kIndirect)
            continue;
        if (touch.phase == TouchRecord::kCancelled)
        {
            sum = Vector2f(FLT_MAX, FLT_MAX);
            break;
        }
        sum.x += touch.position.x;
        sum.y += touch.position.y;
    }
    if (count > 0)
    {
        const float scale = 1.0f / float(count);
        mousePosition = Vector2f(sum.x * scale, sum.y * scale);
        mouseDelta = Vector2f(mousePosition.x - state.lastMousePosition.x, mousePosition.y - state.lastMousePosition.y);
        scrollDelta = Vector2f();
        state.lastMousePosition = mousePosition;
    }

    QueueMouseEvents(display, pressed);
}
