// The older touch-only module: on a device without touch the left mouse button stands in for
// one touch. Code that names it is told to move to the standalone module (the attribute in
// the compilers' own spelling, which the formatter reads as one).
#pragma once
#include "Managed/Packages/UI/EventSystem/PointerInputModule.h"

namespace VexalEngine::EventSystems
{
#define VX_MEMBERS_TouchInputModule(F, S, M, X) \
    F(Vector2, m_LastMousePosition, FieldAttr::Private) \
    F(Vector2, m_MousePosition, FieldAttr::Private) \
    F(PointerEventData*, m_InputPointerEvent, FieldAttr::Private) \
    F(bool, m_ForceModuleActive, FieldAttr::Private, SerializeField) \
    M(".ctor", &TouchInputModule::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName)
class __attribute__((deprecated("TouchInputModule is no longer required as Touch input is now handled in StandaloneInputModule."))) TouchInputModule : public PointerInputModule
{
    VX_CLASS(TouchInputModule, PointerInputModule, "VexalEngine.EventSystems", "TouchInputModule", kUIImage, TypeAttr::Public)
    void Ctor() { PointerInputModule::Ctor(); }

    bool get_forceModuleActive() const { return m_ForceModuleActive; }
    void set_forceModuleActive(bool value) { m_ForceModuleActive = value; }
    // The older name of forceModuleActive.
    bool get_allowActivation() const { return m_ForceModuleActive; }
    void set_allowActivation(bool value) { m_ForceModuleActive = value; }

    void UpdateModule() override;
    bool IsModuleSupported() override;
    bool ShouldActivateModule() override;
    void DeactivateModule() override;
    void Process() override;
    vexrt::String* ToString() override;

    bool UseFakeInput();
    void FakeTouches();
    void ProcessTouchEvents() { ProcessTouches(); }
    void ProcessTouchPress(PointerEventData* pointerEvent, bool pressed, bool released) override;
};
} // namespace VexalEngine::EventSystems
