// The kit's input module for the UI's event system: navigation, submit and cancel come from kit
// actions instead of the engine's named axes and buttons.
#pragma once
#include "Managed/Packages/Input/InputKit.h"
#include "Managed/Packages/UI/EventSystem/BaseInputModule.h"

namespace InputKit
{
#define VX_MEMBERS_ActionInputModule(F, S, M, X) \
    F(Action*, submitAction, FieldAttr::Public | FieldAttr::NotSerialized) \
    F(Action*, cancelAction, FieldAttr::Public | FieldAttr::NotSerialized) \
    F(TwoAxisAction*, moveAction, FieldAttr::Public | FieldAttr::NotSerialized) \
    F(bool, moveHeld, FieldAttr::Private | FieldAttr::NotSerialized) \
    M(".ctor", &ActionInputModule::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName)
class ActionInputModule : public VexalEngine::EventSystems::BaseInputModule
{
    VX_CLASS(ActionInputModule, VexalEngine::EventSystems::BaseInputModule, "InputKit", "ActionInputModule", "InputKit.dll", TypeAttr::Public)
    void Ctor() { BaseInputModule::Ctor(); }
    // The selection's update event, then one move event each time the move action leaves its
    // dead zone, then submit and cancel on the frame their action is pressed. Actions left unset
    // send nothing.
    void Process() override;
};
} // namespace InputKit
