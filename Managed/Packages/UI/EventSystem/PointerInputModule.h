// The base of the pointer-driven modules: one `PointerEventData` per pointer id, filled from the
// mouse or a touch each frame and cast into the scene, with hover and drag processing.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Dictionary.h"
#include "Managed/Packages/UI/EventSystem/EventSystem.h"

namespace VexalEngine::EventSystems
{
#define VX_VALUES_ButtonPressState(V) V(Pressed, 0) V(Released, 1) V(PressedAndReleased, 2) V(NotChanged, 3)
VX_ENUM(ButtonPressState, int32_t, "VexalEngine.EventSystems", "ButtonPressState", kUIImage)

// What one mouse button did this frame, with its pointer data.
#define VX_MEMBERS_MouseButtonEventData(F, S, M, X) \
    F(ButtonPressState, buttonState, FieldAttr::Public) \
    F(PointerEventData*, buttonData, FieldAttr::Public)
class MouseButtonEventData : public vexrt::Object
{
    VX_CLASS(MouseButtonEventData, vexrt::Object, "VexalEngine.EventSystems", "MouseButtonEventData", kUIImage, TypeAttr::Public)
    bool PressedThisFrame() const { return buttonState == ButtonPressState::Pressed || buttonState == ButtonPressState::PressedAndReleased; }
    bool ReleasedThisFrame() const { return buttonState == ButtonPressState::Released || buttonState == ButtonPressState::PressedAndReleased; }
};

#define VX_MEMBERS_ButtonState(F, S, M, X) \
    F(InputButton, m_Button, FieldAttr::Private) \
    F(MouseButtonEventData*, m_EventData, FieldAttr::Private)
class ButtonState : public vexrt::Object
{
    VX_CLASS(ButtonState, vexrt::Object, "VexalEngine.EventSystems", "ButtonState", kUIImage, TypeAttr::Public)
    InputButton get_button() const { return m_Button; }
    void set_button(InputButton value) { m_Button = value; }
    MouseButtonEventData* get_eventData() const { return m_EventData; }
    void set_eventData(MouseButtonEventData* value) { m_EventData = value; }
};

using ButtonStateList = vexrt::List<ButtonState*>;
#define VX_MEMBERS_MouseState(F, S, M, X) F(ButtonStateList*, m_TrackedButtons, FieldAttr::Private)
class MouseState : public vexrt::Object
{
    VX_CLASS(MouseState, vexrt::Object, "VexalEngine.EventSystems", "MouseState", kUIImage, TypeAttr::Public)
    static MouseState* Create();
    bool AnyPressesThisFrame();
    bool AnyReleasesThisFrame();
    ButtonState* GetButtonState(InputButton button);
    void SetButtonState(InputButton button, ButtonPressState stateForMouseButton, PointerEventData* data);
};

using PointerDataTable = vexrt::Dictionary<int32_t, PointerEventData*>;

#define VX_MEMBERS_PointerInputModule(F, S, M, X) \
    F(PointerDataTable*, m_PointerData, FieldAttr::Family) \
    F(MouseState*, m_MouseState, FieldAttr::Private)
class PointerInputModule : public BaseInputModule
{
    VX_CLASS(PointerInputModule, BaseInputModule, "VexalEngine.EventSystems", "PointerInputModule", kUIImage, TypeAttr::Public | TypeAttr::Abstract)
    static constexpr int32_t kMouseLeftId = -1;
    static constexpr int32_t kMouseRightId = -2;
    static constexpr int32_t kMouseMiddleId = -3;
    static constexpr int32_t kFakeTouchesId = -4;

    void Ctor();

    virtual MouseState* GetMousePointerEventData() { return GetMousePointerEventData(0); }
    virtual MouseState* GetMousePointerEventData(int32_t id);
    virtual void ProcessMove(PointerEventData* pointerEvent);
    virtual void ProcessDrag(PointerEventData* pointerEvent);
    bool IsPointerOverGameObject(int32_t pointerId) override;
    vexrt::String* ToString() override;

    // True when the data was created by this call.
    bool GetPointerData(int32_t id, PointerEventData*& data, bool create);
    void RemovePointerData(PointerEventData* data);
    PointerEventData* GetTouchPointerEventData(const Touch& input, bool& pressed, bool& released);
    static void CopyFromTo(PointerEventData* from, PointerEventData* to);
    ButtonPressState StateForMouseButton(int32_t buttonId);
    PointerEventData* GetLastPointerEventData(int32_t id);
    static bool ShouldStartDrag(Vector2 pressPos, Vector2 currentPos, float threshold, bool useDragThreshold);
    void ClearSelection();
    void DeselectIfSelectionChanged(GameObject* currentOverGo, BaseEventData* pointerEvent);

protected:
    // The press and release handling the standalone and touch modules share; `touch` selects the
    // touch forms of the hover steps.
    void PressPointer(PointerEventData* pointerEvent, bool touch);
    void ReleasePointer(PointerEventData* pointerEvent, bool touch);
    // Touches of the input, indirect ones skipped: press, release, move and drag each.
    void ProcessTouches();
    virtual void ProcessTouchPress(PointerEventData* pointerEvent, bool pressed, bool released) = 0;
};
} // namespace VexalEngine::EventSystems

// Described once (PointerInputModule.cpp).
#define VX_POINTER_INPUT_SHARED_INSTANCES(X) \
    X(VexalEngine::EventSystems::ButtonStateList) \
    X(VexalEngine::EventSystems::PointerDataTable)
VX_POINTER_INPUT_SHARED_INSTANCES(VX_INSTANCE_DESCRIBED_ELSEWHERE)
