// Calls the state-machine behaviours' script methods ("OnStateEnter" and its six siblings)
// of a controller playable's states, with the argument lists the methods declare.
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Export/FeatureModuleScriptingClasses.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace
{
const char* const kStateMachineMethods[7] = {"OnStateEnter", "OnStateExit", "OnStateUpdate", "OnStateMove", "OnStateIK", "OnStateMachineEnter", "OnStateMachineExit"};

// The cache slot of a message bit, -1 for anything else.
int32_t SlotOfMessage(int32_t message)
{
    for (int32_t bit = 0; bit < 7; ++bit)
        if (message == (1 << bit))
            return kScriptMethodFirstModuleSlot + bit;
    return -1;
}

ScriptingClassPtr AnimationClass(ScriptingClassPtr AnimationModuleScriptingClasses::*member)
{
    return GetMonoManagerPtr() ? GetAnimationModuleScriptingClasses().*member : nullptr;
}

ScriptingClassPtr IntClass() { return GetMonoManagerPtr() ? GetMonoManager().GetCommonClasses().system_Int32 : nullptr; }

ScriptingMethodPtr ValidateStateMethod(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* host)
{
    ScriptingClassPtr animator = AnimationClass(&AnimationModuleScriptingClasses::animator);
    ScriptingClassPtr info = AnimationClass(&AnimationModuleScriptingClasses::animatorStateInfo);
    ScriptingClassPtr playable = AnimationClass(&AnimationModuleScriptingClasses::animatorControllerPlayable);
    // A method taking the controller playable is checked against that form only: checking the
    // short form first would log its count error for a method that is right.
    const bool valid = ScriptingMethodGetParamCount(method) == 4 ? ValidateMethodParameters(method, klass, animator, info, IntClass(), playable, host)
                                                                 : ValidateMethodParameters(method, klass, animator, info, IntClass(), host);
    return valid ? method : nullptr;
}

ScriptingMethodPtr ValidateStateMachineMethod(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* host)
{
    ScriptingClassPtr animator = AnimationClass(&AnimationModuleScriptingClasses::animator);
    ScriptingClassPtr playable = AnimationClass(&AnimationModuleScriptingClasses::animatorControllerPlayable);
    const bool valid = ScriptingMethodGetParamCount(method) == 3 ? ValidateMethodParameters(method, klass, animator, IntClass(), playable, host)
                                                                 : ValidateMethodParameters(method, klass, animator, IntClass(), host);
    return valid ? method : nullptr;
}

// The state-machine messages of selector states, as the step sends them.
void SendSelectorMessage(StateMachineBehaviourContext& context, uint32_t pathHash, int32_t layer, int32_t message)
{
    SendStateMachineMessage(context, int32_t(pathHash), layer, message);
}

// The behaviours of one range, each called with `fill`'s arguments.
template <class Fill>
bool SendToRange(StateMachineBehaviourContext& context, uint32_t key, int32_t layer, int32_t message, int32_t plainCount, Fill&& fill)
{
    IStateMachineBehaviourSender* sender = context.sender;
    if (sender == nullptr || sender->GetBehaviourRanges() == nullptr)
        return false;
    const StateRange* range = sender->GetBehaviourRanges()->FindRange(key, layer);
    if (range == nullptr)
        return false;
    const int32_t slot = SlotOfMessage(message);
    const int32_t animatorID = context.animator ? context.animator->GetInstanceID() : 0;
    if (slot < 0)
    {
        WarningStringObject(Format("Unknow Message ID: %x", message).c_str(), animatorID);
        return false;
    }
    bool any = false;
    ScriptingObjectPtr animatorObject = context.animator ? Scripting::ScriptingWrapperFor(context.animator) : nullptr;
    for (uint32_t i = 0; i < range->m_Count; ++i)
    {
        if (!sender->IsValid())
            break;
        const dynamic_array<int32_t>& behaviours = sender->GetBehaviours();
        const uint32_t index = sender->GetBehaviourRanges()->m_StateMachineBehaviourIndices.size() > range->m_StartIndex + i
                                   ? sender->GetBehaviourRanges()->m_StateMachineBehaviourIndices[range->m_StartIndex + i]
                                   : uint32_t(-1);
        if (index >= behaviours.size())
            continue;
        MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(Object::IDToPointer(behaviours[index]));
        if (behaviour == nullptr || behaviour->GetInstance() == nullptr || !behaviour->GetEnabled())
            continue;
        ScriptingMethodPtr method = behaviour->GetMethod(slot);
        if (method == nullptr)
            continue;
        ScriptingInvocation call(behaviour->GetInstance(), method);
        call.logException = false;
        call.arguments.AddObject(animatorObject);
        fill(call);
        // The call reads the handle through its address, so it lives until the call is made.
        HPlayable handle{};
        if (ScriptingMethodGetParamCount(method) == plainCount + 1 && context.playable != nullptr)
        {
            handle = context.playable->GetHandle();
            call.arguments.AddStruct(&handle);
        }
        ScriptingExceptionPtr exception = nullptr;
        call.Invoke(&exception);
        if (exception)
            Scripting::LogException(exception, behaviour->GetInstanceID(), nullptr, true);
        else
            any = true;
    }
    return any;
}
} // namespace

void RegisterStateMachineBehaviourMethods()
{
    for (int32_t i = 0; i < 7; ++i)
        RegisterScriptCacheMethod(kScriptMethodFirstModuleSlot + i, i < 5 ? &ValidateStateMethod : &ValidateStateMachineMethod, kStateMachineMethods[i]);
}

bool IsSenderValid(const StateMachineBehaviourContext& context) { return context.sender != nullptr && context.sender->IsValid(); }

bool SendStateMessage(StateMachineBehaviourContext& context, const AnimatorStateInfo& info, int32_t layer, int32_t message)
{
    AnimatorStateInfo copy = info;
    return SendToRange(context, info.fullPathID, layer, message, 3,
                       [&](ScriptingInvocation& call) {
                           call.arguments.AddStruct(&copy);
                           call.arguments.AddInt(layer);
                       });
}

bool SendStateMachineMessage(StateMachineBehaviourContext& context, int32_t pathHash, int32_t layer, int32_t message)
{
    return SendToRange(context, uint32_t(pathHash), layer, message, 2, [&](ScriptingInvocation& call) { call.arguments.AddInt(pathHash); });
}

bool Animator::SendStateMachineMessages(uint32_t mask, int32_t onlyLayer)
{
    if (!m_HasStateMachineBehaviours)
        return false;
    bool any = false;
    dynamic_array<AnimatorControllerPlayable*> playables(m_ControllerPlayables);
    for (AnimatorControllerPlayable* playable : playables)
    {
        if (playable == nullptr || !playable->IsValid())
            continue;
        const HPlayable handle = playable->GetHandle();
        StateMachineBehaviourContext& context = playable->GetBehaviourContext();
        context.animator = this;
        context.sendMessage = &SendSelectorMessage;
        const ControllerConstant& constant = *playable->GetControllerConstant();
        for (uint32_t layer = 0; layer < constant.m_LayerCount; ++layer)
        {
            if (onlyLayer != -1 && int32_t(layer) != onlyLayer)
                continue;
            const StateMachineOutput* output = playable->GetStateMachineOutput(constant.m_LayerArray[layer]->m_StateMachineIndex);
            if (output == nullptr)
                continue;
            auto send = [&](int32_t messages, int32_t which) {
                const uint32_t bits = uint32_t(messages) & mask;
                if (messages == kStateMachineNoMessage || bits == 0 || !m_Bound || !IsValidHandle(handle))
                    return;
                AnimatorStateInfo info;
                if (!playable->GetAnimatorStateInfo(int32_t(layer), which, info))
                    return;
                for (int32_t bit = 0; bit < 7; ++bit)
                    if ((bits & (1u << bit)) != 0 && m_Bound && IsValidHandle(handle))
                        any |= SendStateMessage(context, info, int32_t(layer), 1 << bit);
            };
            send(output->m_CurrentStateMessages, output->m_TransitionEnded ? kExitState : kCurrentState);
            send(output->m_InterruptedStateMessages, kInterruptedState);
            send(output->m_NextStateMessages, output->m_TransitionEnded ? kCurrentState : kNextState);
        }
    }
    return any;
}
