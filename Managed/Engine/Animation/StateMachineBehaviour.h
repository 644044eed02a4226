// The script base of the behaviours a controller's states carry, and the event record native
// code hands to scripts.
#pragma once
#include "Managed/Engine/Animation/AnimationPlayables.h"

namespace VexalEngine
{
// The two handlers of each state message: without and with the controller playable that sent it.
#define VX_STATE_MACHINE_HANDLER_PAIR(M, Name, Params) \
    M(#Name, static_cast<void(StateMachineBehaviour::*) Params>(&StateMachineBehaviour::Name), MethodAttr::Public | MethodAttr::Virtual) \
    M(#Name, static_cast<void (StateMachineBehaviour::*)(VX_STATE_MACHINE_UNPAREN Params, Animations::AnimatorControllerPlayable)>(&StateMachineBehaviour::Name), \
      MethodAttr::Public | MethodAttr::Virtual)
#define VX_STATE_MACHINE_UNPAREN(...) __VA_ARGS__
#define VX_STATE_HANDLER_PARAMS (Animator*, AnimatorStateInfo, int32_t)
#define VX_STATE_MACHINE_HANDLER_PARAMS (Animator*, int32_t)
#define VX_MEMBERS_StateMachineBehaviour(F, S, M, X) \
    M(".ctor", &StateMachineBehaviour::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    VX_STATE_MACHINE_HANDLER_PAIR(M, OnStateEnter, VX_STATE_HANDLER_PARAMS) \
    VX_STATE_MACHINE_HANDLER_PAIR(M, OnStateUpdate, VX_STATE_HANDLER_PARAMS) \
    VX_STATE_MACHINE_HANDLER_PAIR(M, OnStateExit, VX_STATE_HANDLER_PARAMS) \
    VX_STATE_MACHINE_HANDLER_PAIR(M, OnStateMove, VX_STATE_HANDLER_PARAMS) \
    VX_STATE_MACHINE_HANDLER_PAIR(M, OnStateIK, VX_STATE_HANDLER_PARAMS) \
    VX_STATE_MACHINE_HANDLER_PAIR(M, OnStateMachineEnter, VX_STATE_MACHINE_HANDLER_PARAMS) \
    VX_STATE_MACHINE_HANDLER_PAIR(M, OnStateMachineExit, VX_STATE_MACHINE_HANDLER_PARAMS)
// Script base of the behaviours a controller's states carry; every handler does nothing here.
class StateMachineBehaviour : public ScriptableObject
{
    VX_CLASS(StateMachineBehaviour, ScriptableObject, "VexalEngine", "StateMachineBehaviour", "VexalEngine.AnimationModule.dll",
             TypeAttr::Public | TypeAttr::Abstract)
    void Ctor() { ScriptableObject::Ctor(); }
#define VX_STATE_HANDLERS(Name) \
    virtual void Name(Animator*, AnimatorStateInfo, int32_t) {} \
    virtual void Name(Animator*, AnimatorStateInfo, int32_t, Animations::AnimatorControllerPlayable) {}
#define VX_STATE_MACHINE_HANDLERS(Name) \
    virtual void Name(Animator*, int32_t) {} \
    virtual void Name(Animator*, int32_t, Animations::AnimatorControllerPlayable) {}
    VX_STATE_HANDLERS(OnStateEnter)
    VX_STATE_HANDLERS(OnStateUpdate)
    VX_STATE_HANDLERS(OnStateExit)
    VX_STATE_HANDLERS(OnStateMove)
    VX_STATE_HANDLERS(OnStateIK)
    VX_STATE_MACHINE_HANDLERS(OnStateMachineEnter)
    VX_STATE_MACHINE_HANDLERS(OnStateMachineExit)
#undef VX_STATE_HANDLERS
#undef VX_STATE_MACHINE_HANDLERS
};

// The record native code fills when it hands an event to a script.
#define VX_MEMBERS_AnimationEvent(F, S, M, X) \
    F(float, m_Time, FieldAttr::Assembly) \
    F(vexrt::String*, m_FunctionName, FieldAttr::Assembly) \
    F(vexrt::String*, m_StringParameter, FieldAttr::Assembly) \
    F(Object*, m_ObjectReferenceParameter, FieldAttr::Assembly) \
    F(float, m_FloatParameter, FieldAttr::Assembly) \
    F(int32_t, m_IntParameter, FieldAttr::Assembly) \
    F(int32_t, m_MessageOptions, FieldAttr::Assembly) \
    F(int32_t, m_Source, FieldAttr::Assembly) \
    F(StateMachineBehaviour*, m_StateSender, FieldAttr::Assembly) \
    F(AnimatorStateInfo, m_AnimatorStateInfo, FieldAttr::Assembly) \
    F(AnimatorClipInfo, m_AnimatorClipInfo, FieldAttr::Assembly) \
    M(".ctor", &AnimationEvent::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("get_time", &AnimationEvent::get_time, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_functionName", &AnimationEvent::get_functionName, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_stringParameter", &AnimationEvent::get_stringParameter, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_floatParameter", &AnimationEvent::get_floatParameter, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_intParameter", &AnimationEvent::get_intParameter, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_objectReferenceParameter", &AnimationEvent::get_objectReferenceParameter, MethodAttr::Public | MethodAttr::SpecialName)
class AnimationEvent : public vexrt::Object
{
    VX_CLASS(AnimationEvent, vexrt::Object, "VexalEngine", "AnimationEvent", "VexalEngine.AnimationModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    void Ctor();
    float get_time() const { return m_Time; }
    vexrt::String* get_functionName() const { return m_FunctionName; }
    vexrt::String* get_stringParameter() const { return m_StringParameter; }
    float get_floatParameter() const { return m_FloatParameter; }
    int32_t get_intParameter() const { return m_IntParameter; }
    Object* get_objectReferenceParameter() const { return m_ObjectReferenceParameter; }
};

} // namespace VexalEngine
