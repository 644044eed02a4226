// The kit's input module for the UI's event system: navigation, submit and cancel come from kit
// actions instead of the engine's named axes and buttons; touches are pointer events.
#pragma once
#include "Managed/Packages/Input/InputKit.h"
#include "Managed/Packages/UI/EventSystem/PointerInputModule.h"

namespace InputKit
{
#define VX_MEMBERS_ActionInputModule(F, S, M, X) \
    F(Action*, submitAction, FieldAttr::Public | FieldAttr::NotSerialized) \
    F(Action*, cancelAction, FieldAttr::Public | FieldAttr::NotSerialized) \
    F(TwoAxisAction*, moveAction, FieldAttr::Public | FieldAttr::NotSerialized) \
    F(bool, moveHeld, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(float, repeatDelay, FieldAttr::Public) \
    F(float, repeatRate, FieldAttr::Public) \
    F(float, nextMoveTime, FieldAttr::Private | FieldAttr::NotSerialized) \
    M(".ctor", &ActionInputModule::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName)
class ActionInputModule : public VexalEngine::EventSystems::PointerInputModule
{
    VX_CLASS(ActionInputModule, VexalEngine::EventSystems::PointerInputModule, "InputKit", "ActionInputModule", "InputKit.dll", TypeAttr::Public)
    void Ctor()
    {
        PointerInputModule::Ctor();
        repeatDelay = 0.5f;
        repeatRate = 0.1f;
    }
    // Touches first, as pointer presses, moves and drags; then the selection's update event, a
    // move event when the move action leaves its dead zone and again while it is held (after
    // `repeatDelay`, then every `repeatRate` seconds of unscaled time, so a paused game still
    // navigates), then submit and cancel on the frame their action is pressed. Actions left unset
    // send nothing.
    void Process() override;
    // The event system's first selected object is selected when the module takes over with
    // nothing selected, as under the engine's own modules.
    void ActivateModule() override;
    void ProcessTouchPress(VexalEngine::EventSystems::PointerEventData* pointerEvent, bool pressed, bool released) override;
    // Whether the move held this frame sends an event: on entering, then at the repeat times.
    bool MoveDue(bool moving, float now);
};
} // namespace InputKit
