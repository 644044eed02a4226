// The module a UI normally runs: the selection's update, navigation, submit and cancel events
// from named axes and buttons, then touches, or the mouse's three buttons and wheel when there
// are none.
#pragma once
#include "Managed/Packages/UI/EventSystem/PointerInputModule.h"

namespace VexalEngine::EventSystems
{
#define VX_MEMBERS_StandaloneInputModule(F, S, M, X) \
    F(float, m_PrevActionTime, FieldAttr::Private) \
    F(Vector2, m_LastMoveVector, FieldAttr::Private) \
    F(int32_t, m_ConsecutiveMoveCount, FieldAttr::Private) \
    F(Vector2, m_LastMousePosition, FieldAttr::Private) \
    F(Vector2, m_MousePosition, FieldAttr::Private) \
    F(GameObject*, m_CurrentFocusedGameObject, FieldAttr::Private) \
    F(PointerEventData*, m_InputPointerEvent, FieldAttr::Private) \
    F(vexrt::String*, m_HorizontalAxis, FieldAttr::Private, SerializeField) \
    F(vexrt::String*, m_VerticalAxis, FieldAttr::Private, SerializeField) \
    F(vexrt::String*, m_SubmitButton, FieldAttr::Private, SerializeField) \
    F(vexrt::String*, m_CancelButton, FieldAttr::Private, SerializeField) \
    F(float, m_InputActionsPerSecond, FieldAttr::Private, SerializeField) \
    F(float, m_RepeatDelay, FieldAttr::Private, SerializeField) \
    F(bool, m_ForceModuleActive, FieldAttr::Private, SerializeField) \
    M(".ctor", &StandaloneInputModule::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName)
class StandaloneInputModule : public PointerInputModule
{
    VX_CLASS(StandaloneInputModule, PointerInputModule, "VexalEngine.EventSystems", "StandaloneInputModule", kUIImage, TypeAttr::Public)
    void Ctor();

    vexrt::String* get_horizontalAxis() const { return m_HorizontalAxis; }
    void set_horizontalAxis(vexrt::String* value) { m_HorizontalAxis = value; }
    vexrt::String* get_verticalAxis() const { return m_VerticalAxis; }
    void set_verticalAxis(vexrt::String* value) { m_VerticalAxis = value; }
    vexrt::String* get_submitButton() const { return m_SubmitButton; }
    void set_submitButton(vexrt::String* value) { m_SubmitButton = value; }
    vexrt::String* get_cancelButton() const { return m_CancelButton; }
    void set_cancelButton(vexrt::String* value) { m_CancelButton = value; }
    float get_inputActionsPerSecond() const { return m_InputActionsPerSecond; }
    void set_inputActionsPerSecond(float value) { m_InputActionsPerSecond = value; }
    float get_repeatDelay() const { return m_RepeatDelay; }
    void set_repeatDelay(float value) { m_RepeatDelay = value; }
    bool get_forceModuleActive() const { return m_ForceModuleActive; }
    void set_forceModuleActive(bool value) { m_ForceModuleActive = value; }
    // The older name of forceModuleActive.
    bool get_allowActivation() const { return m_ForceModuleActive; }
    void set_allowActivation(bool value) { m_ForceModuleActive = value; }
    [[deprecated("Mode is no longer needed on input module as it handles both mouse and keyboard simultaneously.")]] int32_t get_inputMode() const { return 0; }

    void UpdateModule() override;
    bool IsModuleSupported() override;
    bool ShouldActivateModule() override;
    void ActivateModule() override;
    void DeactivateModule() override;
    void Process() override;

    bool ShouldIgnoreEventsOnNoFocus();
    bool SendUpdateEventToSelectedObject();
    bool SendMoveEventToSelectedObject();
    bool SendSubmitEventToSelectedObject();
    Vector2 GetRawMoveVector();
    bool ProcessTouchEvents();
    void ProcessTouchPress(PointerEventData* pointerEvent, bool pressed, bool released) override;
    void ProcessMouseEvent() { ProcessMouseEvent(0); }
    void ProcessMouseEvent(int32_t id);
    void ProcessMousePress(MouseButtonEventData* data);
    GameObject* GetCurrentFocusedGameObject() const { return m_CurrentFocusedGameObject; }

private:
    bool Ignoring();
};
} // namespace VexalEngine::EventSystems
