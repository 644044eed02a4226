#include "Runtime/Animation/Evaluation/StateMachineEvaluation.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Director/AnimationBlendTreePlayback.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationPosePlayable.h"
#include "Runtime/Animation/Evaluation/BlendTreeEvaluation.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr float kInfinity = INFINITY;

const StateConstant* GetState(const StateMachineConstant& constant, uint32_t index)
{
    return index < constant.m_StateConstantCount ? constant.m_StateConstantArray[index].Get() : nullptr;
}

const ValueConstant* FindParameter(const ValueArrayConstant* valuesConstant, uint32_t id)
{
    const int32_t index = FindValueIndex(valuesConstant, id);
    return index < 0 ? nullptr : &valuesConstant->m_ValueArray[index];
}

// Reads a parameter of the machine's controller; false (value untouched) for ID 0 or none.
template <class T>
bool ReadParameter(const ValueArrayConstant* valuesConstant, uint32_t id, const T* values, T& value)
{
    const ValueConstant* parameter = id != 0 ? FindParameter(valuesConstant, id) : nullptr;
    if (parameter == nullptr)
        return false;
    value = values[parameter->m_Index];
    return true;
}

bool FloatParameter(const ValueArrayConstant* valuesConstant, const ValueArray& values, uint32_t id, float& value)
{
    return ReadParameter(valuesConstant, id, values.m_FloatValues.Get(), value);
}

bool BoolParameter(const ValueArrayConstant* valuesConstant, const ValueArray& values, uint32_t id, bool& value)
{
    return ReadParameter(valuesConstant, id, values.m_BoolValues.Get(), value);
}

AnimationStateMachineMixerPlayable* const* MixersOf(const StateMachineOutput& output)
{
    return static_cast<AnimationStateMachineMixerPlayable* const*>(output.m_StateMixers);
}

AnimationBlendTreePlayable* StatePlayableOf(const StateMachineOutput& output, uint32_t layer, bool isCurrent)
{
    AnimationStateMachineMixerPlayable* const* mixers = MixersOf(output);
    AnimationStateMachineMixerPlayable* mixer = mixers != nullptr ? mixers[layer] : nullptr;
    return mixer != nullptr ? mixer->StatePlayable(isCurrent ? 1 : 0) : nullptr;
}

bool SenderPresent(const StateMachineInput& input) { return input.m_BehaviourContext != nullptr && input.m_BehaviourContext->sender != nullptr; }

template <class F>
void ForEachMixer(const StateMachineConstant& constant, const StateMachineOutput& output, F f)
{
    AnimationStateMachineMixerPlayable* const* mixers = MixersOf(output);
    for (uint32_t i = 0; mixers != nullptr && i < constant.m_SynchronizedLayerCount; ++i)
        if (mixers[i] != nullptr)
            f(*mixers[i], i);
}

void SetMixerWeights(AnimationStateMachineMixerPlayable& mixer, float current, float next)
{
    if (mixer.GetInputCount() < 2)
        return;
    mixer.SetInputWeight(0, current);
    mixer.SetInputWeight(1, next);
}

void SetAutoWeights(const StateMachineConstant& constant, const StateMachineOutput& output, StateMachineMemory& memory)
{
    for (uint32_t i = 0; i < constant.m_SynchronizedLayerCount && i < memory.m_SynchronizedLayerCount; ++i)
        memory.m_SynchronizedLayerAutoWeightArray[i] = HasWeightedMotion(output, memory, i, true) ? 1.0f : 0.0f;
}

// Which transition lists a running transition lets interrupt it, in the order they are tried.
enum TransitionGroup
{
    kAnyStateGroup,
    kSourceGroup,
    kDestinationGroup,
};
} // namespace

bool EvaluationAborted(const StateMachineInput& input) { return SenderPresent(input) && !input.m_BehaviourContext->sender->IsValid(); }

const BlendTreeConstant* GetStateBlendTree(const StateConstant& state, uint32_t motionSet)
{
    if (motionSet >= state.m_BlendTreeConstantIndexCount)
        return nullptr;
    const int32_t index = state.m_BlendTreeConstantIndexArray[motionSet];
    if (index < 0 || uint32_t(index) >= state.m_BlendTreeCount)
        return nullptr;
    return state.m_BlendTreeConstantArray[index].Get();
}

bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* valuesConstant, const ValueArray& values)
{
    const uint32_t mode = condition.m_ConditionMode;
    if (mode == 0 || mode == 5 || mode > 7)
        return false;
    const ValueConstant* parameter = FindParameter(valuesConstant, condition.m_EventID);
    if (parameter == nullptr)
        return false;
    const float threshold = condition.m_EventThreshold;
    switch (parameter->m_Type)
    {
        case kIntType:
        {
            const float v = float(values.m_IntValues[parameter->m_Index]);
            return mode == 6 ? v == threshold : mode == 7 ? v != threshold
                                            : mode == 3   ? v > threshold
                                            : mode == 4   ? v < threshold
                                                          : false;
        }
        case kBoolType:
        {
            const bool v = values.m_BoolValues[parameter->m_Index];
            return mode == 1 ? v : mode == 2 ? !v
                                             : false;
        }
        case kTriggerType:
            return mode == 1 && values.m_BoolValues[parameter->m_Index];
        case kFloatType:
        {
            const float v = values.m_FloatValues[parameter->m_Index];
            return mode == 3 ? v > threshold : mode == 4 ? v < threshold
                                                         : false;
        }
        default:
            return false;
    }
}

bool EvaluateTransition(const TransitionConstant& transition, const StateMachineTimeContext& time, TransitionResult& result,
                        const StateMachineConditionContext& conditions)
{
    result.passed = transition.m_ConditionConstantCount > 0;
    result.timePastExit = 0.0f;
    if (transition.m_HasExitTime)
    {
        result.passed = false;
        const float e = transition.m_ExitTime;
        const float t = time.t, p = time.p;
        const bool forward = time.s >= 0.0f;
        if (e > 1.0f)
        {
            if (forward ? (p < e && t >= e) : (p > e && t <= e))
                result.passed = true, result.timePastExit = t - e;
        }
        else
        {
            const float a = std::trunc(p), b = std::trunc(t);
            auto crossed = [&](float whole) { return forward ? (p - whole < e && t - whole >= e) : (p - whole > e && t - whole <= e); };
            if (crossed(a))
                result.passed = true, result.timePastExit = (t - a) - e;
            else if (a != b && crossed(b))
                result.passed = true, result.timePastExit = (t - b) - e;
        }
        if (!result.passed)
            return false;
    }
    else if (transition.m_ConditionConstantCount == 0)
        return false;
    for (uint32_t i = 0; i < transition.m_ConditionConstantCount; ++i)
    {
        result.passed = EvaluateCondition(*transition.m_ConditionConstantArray[i], conditions.valuesConstant, *conditions.values);
        if (!result.passed)
            break;
    }
    return result.passed;
}

bool AllConditionsPass(const SelectorTransitionConstant& transition, const ValueArrayConstant* valuesConstant, const ValueArray& values)
{
    for (uint32_t i = 0; i < transition.m_ConditionConstantCount; ++i)
        if (!EvaluateCondition(*transition.m_ConditionConstantArray[i], valuesConstant, values))
            return false;
    return true;
}

void MarkTriggersToReset(const OffsetPtr<ConditionConstant>* conditions, uint32_t count, const ValueArrayConstant* valuesConstant, StateMachineWorkspace& workspace)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const ConditionConstant& condition = *conditions[i];
        if (condition.m_ConditionMode != 1)
            continue;
        const ValueConstant* parameter = FindParameter(valuesConstant, condition.m_EventID);
        if (parameter != nullptr && parameter->m_Type == kTriggerType && workspace.m_TriggerResets != nullptr)
            workspace.m_TriggerResets[parameter->m_Index] = 1;
    }
}

uint32_t ResolveDestination(const StateMachineConstant& constant, const ValueArrayConstant* valuesConstant, const ValueArray& values, uint32_t destination,
                            const StateMachineInput& input, StateMachineMemory& memory, StateMachineWorkspace& workspace)
{
    // Each selector can be passed once on a chain that ends; more hops mean a circle.
    uint32_t hops = 0;
    for (;;)
    {
        if (EvaluationAborted(input) || destination == kNoDestination)
            return 0;
        if (destination < kSelectorStateEncodeKey)
            return destination;
        const uint32_t index = destination - kSelectorStateEncodeKey;
        if (index >= constant.m_SelectorStateConstantCount)
            return 0;
        if (hops++ >= constant.m_SelectorStateConstantCount)
        {
            ErrorString(Format("The selector transitions of the Animator Controller (%s) lead round in a circle; the state machine goes to its first state",
                               input.m_ControllerName)
                            .c_str());
            return 0;
        }
        const SelectorStateConstant& selector = *constant.m_SelectorStateConstantArray[index];
        memory.m_TransitionType |= selector.m_IsEntry ? 2u : 4u;
        StateMachineBehaviourContext* context = input.m_BehaviourContext;
        if (SenderPresent(input) && context->sender->HasBehaviours() && !context->messagesSuppressed)
        {
            if (context->sendMessage != nullptr)
                context->sendMessage(*context, selector.m_FullPathID, input.m_LayerIndex, selector.m_IsEntry ? kOnStateMachineEnter : kOnStateMachineExit);
            if (EvaluationAborted(input))
                return 0;
        }
        const SelectorTransitionConstant* taken = nullptr;
        for (uint32_t i = 0; i < selector.m_TransitionConstantCount && taken == nullptr; ++i)
            if (AllConditionsPass(*selector.m_TransitionConstantArray[i], valuesConstant, values))
                taken = selector.m_TransitionConstantArray[i].Get();
        if (taken == nullptr)
            return 0;
        MarkTriggersToReset(taken->m_ConditionConstantArray.Get(), taken->m_ConditionConstantCount, valuesConstant, workspace);
        destination = taken->m_Destination;
    }
}

float GetStateSpeed(const ValueArrayConstant* valuesConstant, const StateConstant& state, const StateMachineInput& input, StateMachineMemory& memory, bool isCurrent)
{
    float modifier = 1.0f;
    if (!FloatParameter(valuesConstant, *input.m_Values, state.m_SpeedParamID, modifier))
        modifier = 1.0f;
    (isCurrent ? memory.m_CurrentStateSpeedModifier : memory.m_NextStateSpeedModifier) = modifier;
    return input.m_Speed * modifier * std::fabs(state.m_Speed);
}

float EvaluateStateMotions(const StateConstant& state, AnimationStateMachineMixerPlayable* const* mixers, StateMotionWorkspace& workspace,
                           const ValueArrayConstant* valuesConstant, const StateMachineInput& input, bool isCurrent)
{
    bool mirror = state.m_Mirror;
    BoolParameter(valuesConstant, *input.m_Values, state.m_MirrorParamID, mirror);
    float cycleOffset = state.m_CycleOffset;
    FloatParameter(valuesConstant, *input.m_Values, state.m_CycleOffsetParamID, cycleOffset);
    cycleOffset = std::min(std::max(cycleOffset, 0.0f), 1.0f);
    const uint32_t sets = std::min(state.m_BlendTreeConstantIndexCount, workspace.m_Count);
    for (uint32_t i = 0; i < sets; ++i)
    {
        AnimationStateMachineMixerPlayable* mixer = mixers != nullptr ? mixers[i] : nullptr;
        AnimationBlendTreePlayable* playable = mixer != nullptr ? mixer->StatePlayable(isCurrent ? 1 : 0) : nullptr;
        if (playable == nullptr)
            continue;
        for (int32_t k = 0; k < playable->GetInputCount(); ++k)
            playable->SetInputWeight(k, 0.0f);
        if (const BlendTreeConstant* tree = GetStateBlendTree(state, i))
        {
            BlendTreeInput& treeInput = *workspace.m_BlendTreeInputArray[i];
            treeInput.m_ValuesConstant = valuesConstant;
            treeInput.m_Values = input.m_Values;
            playable->SetLeafWeights(*tree, state, treeInput, *workspace.m_BlendTreeOutputArray[i], *workspace.m_BlendTreeWorkspaceArray[i], input.m_Clips,
                                     input.m_ClipCount, mirror, cycleOffset);
        }
    }
    float length = 0.0f;
    for (uint32_t i = 0; i < sets; ++i)
    {
        if (GetStateBlendTree(state, i) == nullptr)
            continue;
        float share = workspace.m_BlendTreeOutputArray[i]->m_Duration * (input.m_SyncLayerTimingWeights ? input.m_SyncLayerTimingWeights[i] : 1.0f);
        for (uint32_t j = i + 1; j < sets; ++j)
            if (GetStateBlendTree(state, j) != nullptr)
                share *= 1.0f - (input.m_SyncLayerTimingWeights ? input.m_SyncLayerTimingWeights[j] : 1.0f);
        length += share;
    }
    return length;
}

void EvaluateState(const ValueArrayConstant* valuesConstant, const StateConstant& state, StateMachineInput& input, StateMachineOutput& output, int32_t& messages,
                   StateMachineMemory& memory, AnimationStateMachineMixerPlayable* const* mixers, StateMotionWorkspace& workspace, bool isCurrent, bool gotoStarted)
{
    float& timeField = isCurrent ? memory.m_CurrentStatePreviousTime : memory.m_NextStatePreviousTime;
    float& durationField = isCurrent ? memory.m_CurrentStateDuration : memory.m_NextStateDuration;
    float& modifierField = isCurrent ? memory.m_CurrentStateSpeedModifier : memory.m_NextStateSpeedModifier;
    float length = EvaluateStateMotions(state, mixers, workspace, valuesConstant, input, isCurrent);
    if (length == 0.0f)
        length = 1.0f;
    if (!isCurrent)
        memory.m_NextStateBaseDuration = length;
    const float speed = GetStateSpeed(valuesConstant, state, input, memory, isCurrent);
    const float duration = speed == 0.0f ? kInfinity : length / std::fabs(speed);
    durationField = duration;
    const float delta = speed * input.m_DeltaTime / length;
    GotoStateInfo& jump = *input.m_GotoStateInfo;
    float l, previous;
    if (memory.m_StartTimePending && jump.m_StateID == 0)
    {
        l = jump.m_NormalizedTime + (speed < 0.0f ? -jump.m_TimeOffset : jump.m_TimeOffset) / duration;
        previous = l - delta;
        memory.m_StartTimePending = false;
        jump.m_TimeOffset = 0.0f;
    }
    else if (gotoStarted)
    {
        l = memory.m_NextStatePreviousTime + jump.m_TimeOffset / duration;
        previous = l - delta;
        jump.m_TimeOffset = 0.0f;
    }
    else
    {
        previous = timeField;
        l = timeField + delta;
    }
    const uint32_t sets = std::min(state.m_BlendTreeConstantIndexCount, workspace.m_Count);
    for (uint32_t i = 0; i < sets; ++i)
    {
        AnimationStateMachineMixerPlayable* mixer = mixers != nullptr ? mixers[i] : nullptr;
        AnimationBlendTreePlayable* playable = mixer != nullptr ? mixer->StatePlayable(isCurrent ? 1 : 0) : nullptr;
        if (playable == nullptr)
            continue;
        float source = l;
        const bool driven = FloatParameter(valuesConstant, *input.m_Values, state.m_TimeParamID, source);
        const bool weighted = playable->SetClipTimes(durationField, modifierField, driven, source, l, previous);
        const bool defaultPose = !state.m_WriteDefaultValues && !weighted;
        playable->SetDefaultPoseInput(defaultPose);
        output.m_DefaultPose = defaultPose;
    }
    if (messages == kStateMachineNoMessage)
        messages = input.m_FirstEval == 1 ? kStateEnterMessages : kStateUpdateMessages;
    timeField = l;
    output.m_IKOnFeet |= state.m_IKOnFeet;
}

void ConnectStateMotions(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output, const StateMachineMemory& memory,
                         bool isCurrent)
{
    const StateConstant* state = GetState(constant, isCurrent ? memory.m_CurrentStateIndex : memory.m_NextStateIndex);
    for (uint32_t i = 0; i < constant.m_SynchronizedLayerCount; ++i)
        if (AnimationBlendTreePlayable* playable = StatePlayableOf(output, i, isCurrent))
        {
            playable->SetStateMachineMemory(&memory);
            playable->ConnectBlendTree(state != nullptr ? GetStateBlendTree(*state, i) : nullptr, state, input.m_Clips, input.m_ClipCount);
        }
}

namespace
{
// Counts the weighted inputs of the state's playable, stopping at `limit`.
int32_t CountWeightedMotionsUpTo(const StateMachineOutput& output, const StateMachineMemory& memory, uint32_t layer, bool isCurrent, int32_t limit)
{
    if (isCurrent && memory.m_InterruptedPoseActive)
        return 1;
    const AnimationBlendTreePlayable* playable = StatePlayableOf(output, layer, isCurrent);
    if (playable == nullptr)
        return 0;
    int32_t count = 0;
    for (int32_t i = 0; i < playable->GetInputCount() && count < limit; ++i)
        count += playable->GetInputWeight(i) != 0.0f;
    return count;
}
} // namespace

int32_t CountWeightedMotions(const StateMachineOutput& output, const StateMachineMemory& memory, uint32_t layer, bool isCurrent)
{
    return CountWeightedMotionsUpTo(output, memory, layer, isCurrent, INT32_MAX);
}

bool HasWeightedMotion(const StateMachineOutput& output, const StateMachineMemory& memory, uint32_t layer, bool isCurrent)
{
    return CountWeightedMotionsUpTo(output, memory, layer, isCurrent, 1) > 0;
}

int32_t FindStateByID(const StateMachineConstant& constant, uint32_t id)
{
    for (uint32_t i = 0; i < constant.m_StateConstantCount; ++i)
    {
        const StateConstant& state = *constant.m_StateConstantArray[i];
        if (state.m_FullPathID == id || state.m_PathID == id || state.m_NameID == id)
            return int32_t(i);
    }
    return -1;
}

const TransitionConstant* GetActiveTransition(const StateMachineConstant& constant, const StateMachineMemory& memory)
{
    if (memory.m_TransitionIndex < 0)
        return nullptr;
    const uint32_t index = uint32_t(memory.m_TransitionIndex);
    if (memory.m_TransitionSourceStateIndex < 0)
        return index < constant.m_AnyStateTransitionConstantCount ? constant.m_AnyStateTransitionConstantArray[index].Get() : nullptr;
    const StateConstant* state = GetState(constant, uint32_t(memory.m_TransitionSourceStateIndex));
    return state != nullptr && index < state->m_TransitionConstantCount ? state->m_TransitionConstantArray[index].Get() : nullptr;
}

namespace
{
bool TryTransitions(const OffsetPtr<TransitionConstant>* transitions, uint32_t count, const StateMachineTimeContext& time, TransitionResult& result,
                    StateMachineConditionContext& conditions, const StateMachineConstant& constant, StateMachineInput& input, StateMachineOutput& output,
                    StateMachineMemory& memory, StateMachineWorkspace& workspace, int32_t sourceState)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const TransitionConstant& transition = *transitions[i];
        conditions.inTransition = memory.m_InTransition;
        if (!EvaluateTransition(transition, time, result, conditions))
            continue;
        if (transition.m_DestinationState == memory.m_CurrentStateIndex && !transition.m_CanTransitionToSelf && !memory.m_InTransition)
        {
            result.passed = false;
            continue;
        }
        MarkTriggersToReset(transition.m_ConditionConstantArray.Get(), transition.m_ConditionConstantCount, conditions.valuesConstant, workspace);
        memory.m_InTransition = true;
        memory.m_TransitionType = 1;
        memory.m_NextStateIndex = ResolveDestination(constant, conditions.valuesConstant, *input.m_Values, transition.m_DestinationState, input, memory, workspace);
        if (EvaluationAborted(input))
            return false;
        memory.m_TransitionIndex = int32_t(i);
        memory.m_TransitionSourceStateIndex = sourceState;
        memory.m_TransitionDuration = transition.m_TransitionDuration;
        memory.m_TransitionOffset = transition.m_TransitionOffset;
        memory.m_TransitionTime = 0.0f;
        memory.m_TransitionStartTime = transition.m_HasExitTime ? transition.m_ExitTime : time.t;
        memory.m_StartTimePending = true;
        memory.m_TransitionFixedDuration = transition.m_HasFixedDuration;
        GotoStateInfo& jump = *input.m_GotoStateInfo;
        jump.m_StateID = 0;
        jump.m_NormalizedTime = transition.m_TransitionOffset;
        jump.m_TimeOffset = std::isinf(memory.m_CurrentStateDuration) ? 0.0f : result.timePastExit * memory.m_CurrentStateDuration;
        output.m_NextStateMessages = kStateEnterMessages;
        return true;
    }
    return false;
}
} // namespace

void EvaluateStateMachineInitial(const StateMachineConstant& constant, StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory,
                                 StateMachineWorkspace& workspace)
{
    const StateConstant* current = GetState(constant, memory.m_CurrentStateIndex);
    if (constant.m_StateConstantCount == 0 || current == nullptr)
        return;
    ConnectStateMotions(constant, input, output, memory, true);
    EvaluateState(workspace.m_ValuesConstant, *current, input, output, output.m_CurrentStateMessages, memory, MixersOf(output), *workspace.m_StateMotionWorkspace,
                  true, false);
    SetAutoWeights(constant, output, memory);
}

void EvaluateStateMachine(const StateMachineConstant& constant, StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory,
                          StateMachineWorkspace& workspace)
{
    output.m_Interrupted = false;
    if (constant.m_StateConstantCount == 0)
    {
        for (uint32_t i = 0; i < memory.m_SynchronizedLayerCount; ++i)
            memory.m_SynchronizedLayerAutoWeightArray[i] = 0.0f;
        return;
    }
    output.m_TransitionEnded = false;
    output.m_CurrentStateMessages = output.m_NextStateMessages = output.m_InterruptedStateMessages = kStateMachineNoMessage;
    const float dt = input.m_DeltaTime, speed = input.m_Speed;
    const ValueArrayConstant* valuesConstant = workspace.m_ValuesConstant;
    AnimationStateMachineMixerPlayable* const* mixers = MixersOf(output);
    StateMotionWorkspace& motions = *workspace.m_StateMotionWorkspace;

    if (memory.m_TransitionEnded)
    {
        ForEachMixer(constant, output, [](AnimationStateMachineMixerPlayable& mixer, uint32_t) { mixer.CompleteTransition(); });
        memory.m_TransitionEnded = false;
        memory.m_InterruptedPoseActive = false;
    }
    if (!HasWeightedMotion(output, memory, 0, true) || (memory.m_PlayablesDirty && !memory.m_InterruptedPoseActive))
        ConnectStateMotions(constant, input, output, memory, true);
    ForEachMixer(constant, output, [](AnimationStateMachineMixerPlayable& mixer, uint32_t) { SetMixerWeights(mixer, 1.0f, 0.0f); });

    const float timeBefore = memory.m_CurrentStatePreviousTime;
    const StateConstant* current = GetState(constant, memory.m_CurrentStateIndex);
    if (current == nullptr)
        return;
    if (memory.m_InterruptedPoseActive)
    {
        const float stateSpeed = std::fabs(GetStateSpeed(valuesConstant, *current, input, memory, true));
        memory.m_CurrentStateDuration = stateSpeed == 0.0f ? kInfinity : memory.m_NextStateBaseDuration / stateSpeed;
        output.m_CurrentStateMessages = kStateUpdateMessages;
    }
    else
        EvaluateState(valuesConstant, *current, input, output, output.m_CurrentStateMessages, memory, mixers, motions, true, false);

    const bool wasInTransition = memory.m_InTransition;
    if (wasInTransition)
    {
        memory.m_InterruptedStateIndex = memory.m_NextStateIndex;
        memory.m_InterruptedStatePreviousTime = memory.m_NextStatePreviousTime;
        memory.m_InterruptedStateDuration = memory.m_NextStateDuration;
        memory.m_InterruptedStateSpeedModifier = memory.m_NextStateSpeedModifier;
    }
    SetAutoWeights(constant, output, memory);

    GotoStateInfo& jump = *input.m_GotoStateInfo;
    bool gotoStarted = false;
    bool interrupted = false;
    if (memory.m_StartTimePending)
    {
        const int32_t found = FindStateByID(constant, jump.m_StateID);
        if (found >= 0)
        {
            memory.m_StartTimePending = false;
            memory.m_InTransition = memory.m_GotoTransition = true;
            memory.m_NextStateIndex = uint32_t(found);
            memory.m_TransitionIndex = memory.m_TransitionSourceStateIndex = -1;
            memory.m_TransitionDuration = jump.m_TransitionDuration;
            memory.m_TransitionOffset = jump.m_NormalizedTime;
            memory.m_TransitionStartTime = memory.m_CurrentStatePreviousTime;
            memory.m_TransitionTime = jump.m_TransitionTime;
            memory.m_TransitionFixedDuration = jump.m_FixedDuration;
            memory.m_NextStatePreviousTime = jump.m_NormalizedTime;
            interrupted = wasInTransition;
            output.m_NextStateMessages = kStateEnterMessages;
            gotoStarted = true;
        }
    }
    if (!SenderPresent(input))
        return;
    // Out of a transition with nothing that could start one, the search below finds nothing.
    if (!memory.m_InTransition && current->m_TransitionConstantCount == 0 && constant.m_AnyStateTransitionConstantCount == 0)
        return;

    const TransitionConstant* active = GetActiveTransition(constant, memory);
    TransitionGroup groups[3] = {kAnyStateGroup, kSourceGroup, kDestinationGroup};
    int32_t groupCount = 2;
    const int32_t source = active != nullptr ? active->m_InterruptionSource : -1;
    if (active != nullptr)
    {
        switch (source)
        {
            case 1:
                groupCount = 2;
                break;
            case 2:
                groupCount = 2, groups[1] = kDestinationGroup;
                break;
            case 3:
                groupCount = 3;
                break;
            case 4:
                groupCount = 3, groups[1] = kDestinationGroup, groups[2] = kSourceGroup;
                break;
            default:
                groupCount = 0;
                break;
        }
    }
    const int32_t d = memory.m_TransitionSourceStateIndex == -1 ? 0 : uint32_t(memory.m_TransitionSourceStateIndex) == memory.m_CurrentStateIndex ? 1
                                                                                                                                                  : 2;
    int32_t ownGroup = -1;
    if (d == 0)
        ownGroup = 0;
    else if (d == 1)
        ownGroup = source == 1 || source == 3 ? 1 : source == 4 ? 2
                                                                : -1;
    else
        ownGroup = source == 2 || source == 4 ? 1 : source == 3 ? 2
                                                                : -1;
    int32_t limitInOwnGroup = -1;
    if (active != nullptr && wasInTransition && active->m_OrderedInterruption && ownGroup >= 0)
    {
        groupCount = std::min(groupCount, ownGroup + 1);
        if (d != 2)
            limitInOwnGroup = memory.m_TransitionIndex;
    }

    TransitionResult result;
    bool started = false;
    if (!gotoStarted && !memory.m_GotoTransition)
    {
        StateMachineConditionContext conditions{valuesConstant, input.m_Values, false};
        for (int32_t g = 0; g < groupCount && !started; ++g)
        {
            const OffsetPtr<TransitionConstant>* list = nullptr;
            uint32_t count = 0;
            StateMachineTimeContext time;
            int32_t from = -1;
            if (groups[g] == kDestinationGroup)
            {
                const StateConstant* next = GetState(constant, memory.m_NextStateIndex);
                if (next != nullptr)
                    list = next->m_TransitionConstantArray.Get(), count = next->m_TransitionConstantCount;
                time.t = memory.m_NextStatePreviousTime;
                time.p = time.t - (dt * speed) / memory.m_NextStateDuration;
                time.s = memory.m_NextStateSpeedModifier;
                from = int32_t(memory.m_NextStateIndex);
            }
            else
            {
                if (groups[g] == kAnyStateGroup)
                    list = constant.m_AnyStateTransitionConstantArray.Get(), count = constant.m_AnyStateTransitionConstantCount;
                else
                {
                    list = current->m_TransitionConstantArray.Get(), count = current->m_TransitionConstantCount;
                    from = int32_t(memory.m_CurrentStateIndex);
                }
                time.t = memory.m_CurrentStatePreviousTime;
                time.p = timeBefore;
                time.s = memory.m_CurrentStateSpeedModifier;
            }
            if (g == ownGroup && limitInOwnGroup >= 0)
                count = std::min(count, uint32_t(limitInOwnGroup));
            started = TryTransitions(list, count, time, result, conditions, constant, input, output, memory, workspace, from);
            if (EvaluationAborted(input))
                return;
            interrupted = wasInTransition && started;
        }
    }

    if (interrupted)
    {
        output.m_InterruptedStateMessages = kStateExitMessages;
        if (!memory.m_InterruptedPoseActive)
        {
            ForEachMixer(constant, output, [&](AnimationStateMachineMixerPlayable& mixer, uint32_t layer) {
                mixer.Interrupt(output.m_IKOnFeet, !HasWeightedMotion(output, memory, layer, true));
            });
            memory.m_InterruptedPoseActive = true;
        }
        ForEachMixer(constant, output, [](AnimationStateMachineMixerPlayable& mixer, uint32_t) {
            if (AnimationPosePlayable* pose = mixer.PosePlayable())
                pose->SetCaptureRequested(true);
        });
    }
    output.m_Interrupted = interrupted;

    if (!memory.m_InTransition)
        return;
    if (started || gotoStarted || memory.m_PlayablesDirty)
        ConnectStateMotions(constant, input, output, memory, false);
    // The transition running now: the one just started, if any.
    const TransitionConstant* running = GetActiveTransition(constant, memory);
    const bool fixed = memory.m_TransitionFixedDuration || (running != nullptr && running->m_HasFixedDuration);
    float advance = 0.0f;
    if (!started)
    {
        const float currentDuration = memory.m_CurrentStateDuration == 0.0f ? 1.0f : memory.m_CurrentStateDuration;
        advance = dt * speed / (fixed ? 1.0f : currentDuration);
    }
    const float scale = fixed ? (std::isinf(memory.m_CurrentStateDuration) ? 1.0f : memory.m_CurrentStateDuration) : 1.0f;
    const float pastExit = started ? result.timePastExit : 0.0f;
    memory.m_TransitionTime += memory.m_TransitionDuration == 0.0f ? 1.0f : (advance + pastExit * scale) / memory.m_TransitionDuration;
    if (const StateConstant* next = GetState(constant, memory.m_NextStateIndex))
    {
        EvaluateState(valuesConstant, *next, input, output, output.m_NextStateMessages, memory, mixers, motions, false, gotoStarted);
        output.m_IKOnFeet |= next->m_IKOnFeet;
    }
    const float w = std::min(std::max(memory.m_TransitionTime, 0.0f), 1.0f);
    ForEachMixer(constant, output, [&](AnimationStateMachineMixerPlayable& mixer, uint32_t layer) {
        const bool cur = !mixer.InterruptedStateHadNoWeightedMotion() && HasWeightedMotion(output, memory, layer, true);
        const bool nxt = HasWeightedMotion(output, memory, layer, false);
        float* autoWeight = layer < memory.m_SynchronizedLayerCount ? &memory.m_SynchronizedLayerAutoWeightArray[layer] : nullptr;
        if (cur && nxt)
            SetMixerWeights(mixer, 1.0f - w, w);
        else if (cur)
        {
            SetMixerWeights(mixer, 1.0f, 0.0f);
            if (autoWeight)
                *autoWeight = 1.0f - w;
        }
        else if (nxt)
        {
            SetMixerWeights(mixer, 0.0f, 1.0f);
            if (autoWeight)
                *autoWeight = w;
        }
        else
        {
            SetMixerWeights(mixer, 1.0f - w, w);
            if (autoWeight)
                *autoWeight = 0.0f;
        }
    });
    if (memory.m_TransitionTime >= 1.0f)
    {
        output.m_TransitionEnded = true;
        memory.m_ExitStateIndex = memory.m_CurrentStateIndex;
        memory.m_ExitStatePreviousTime = memory.m_CurrentStatePreviousTime;
        memory.m_ExitStateDuration = memory.m_CurrentStateDuration;
        memory.m_ExitStateSpeedModifier = memory.m_CurrentStateSpeedModifier;
        output.m_CurrentStateMessages = kStateExitMessages;
        memory.m_InTransition = memory.m_GotoTransition = false;
        memory.m_TransitionTime = 0.0f;
        memory.m_TransitionIndex = memory.m_TransitionSourceStateIndex = -1;
        memory.m_TransitionOffset = 0.0f;
        memory.m_CurrentStateIndex = memory.m_NextStateIndex;
        memory.m_CurrentStatePreviousTime = memory.m_NextStatePreviousTime;
        memory.m_CurrentStateDuration = memory.m_NextStateDuration;
        memory.m_CurrentStateSpeedModifier = memory.m_NextStateSpeedModifier;
        memory.m_TransitionEnded = true;
    }
}

bool IsPlainState(const StateMachineConstant& constant, const StateMotionWorkspace& motions, const ValueArrayConstant* valuesConstant, uint32_t index)
{
    const StateConstant* state = GetState(constant, index);
    if (state == nullptr || constant.m_SynchronizedLayerCount != 1 || constant.m_AnyStateTransitionConstantCount != 0 || state->m_TransitionConstantCount != 0)
        return false;
    if (std::min(state->m_BlendTreeConstantIndexCount, motions.m_Count) != 1 || motions.m_BlendTreeOutputArray[0]->m_MaxBlendedClip == 0)
        return false;
    const BlendTreeConstant* tree = GetStateBlendTree(*state, 0);
    if (tree == nullptr || tree->m_NodeCount != 1 || tree->m_NodeArray[0]->m_ClipID == kNoClip)
        return false;
    for (uint32_t id : {state->m_SpeedParamID, state->m_MirrorParamID, state->m_CycleOffsetParamID, state->m_TimeParamID})
        if (id != 0 && FindParameter(valuesConstant, id) != nullptr)
            return false;
    return true;
}

bool PlaysOneClip(const ControllerConstant& constant)
{
    if (constant.m_LayerCount != 1 || constant.m_StateMachineCount != 1)
        return false;
    const LayerConstant& layer = *constant.m_LayerArray[0];
    if (layer.m_StateMachineIndex != 0 || layer.m_LayerBlendingMode != 0)
        return false;
    const StateMachineConstant& machine = *constant.m_StateMachineArray[0];
    if (machine.m_StateConstantCount != 1 || machine.m_AnyStateTransitionConstantCount != 0 || machine.m_SynchronizedLayerCount != 1)
        return false;
    const StateConstant& state = *machine.m_StateConstantArray[0];
    if (state.m_TransitionConstantCount != 0 || !state.m_WriteDefaultValues || state.m_BlendTreeConstantIndexCount != 1)
        return false;
    const BlendTreeConstant* tree = GetStateBlendTree(state, 0);
    return tree != nullptr && tree->m_NodeCount == 1 && tree->m_NodeArray[0]->m_ChildCount == 0 && tree->m_NodeArray[0]->m_ClipID != kNoClip;
}

namespace
{
// Whether the plain step's last writes of the state's structure still stand: the weights it
// gave, and the leaf the tree gave for the clip lengths of now.
bool PlainStructureStands(const BlendTreeConstant& tree, const BlendTreeOutput& treeOutput, const StateMachineInput& input,
                          const AnimationStateMachineMixerPlayable& mixer, const AnimationBlendTreePlayable& playable)
{
    const int32_t inputs = playable.GetInputCount();
    if (mixer.GetInputWeight(0) != 1.0f || mixer.GetInputWeight(1) != 0.0f || inputs < 2 || playable.GetInputWeight(0) != 1.0f)
        return false;
    for (int32_t k = 1; k < inputs - 1; ++k)
        if (playable.GetInputWeight(k) != 0.0f)
            return false;
    const BlendTreeNodeConstant& node = *tree.m_NodeArray[0];
    return treeOutput.m_OutputBlendArray[0].m_ID == node.m_ClipID &&
           treeOutput.m_Duration == std::fabs(BlendTreeClipLength(input.m_Clips, input.m_ClipCount, node.m_ClipID) * node.m_Duration);
}
} // namespace

bool EvaluatePlainStateMachine(const StateMachineConstant& constant, const StateConstant& state, const StateMachineInput& input, StateMachineOutput& output,
                               StateMachineMemory& memory, StateMachineWorkspace& workspace, uint32_t topology, PlainStepPlayables& kept)
{
    // A changed graph may have moved other playables under the machine's mixer.
    const bool wasSteady = kept.steady && kept.version == topology;
    kept.steady = false;
    if (memory.m_TransitionEnded || memory.m_InTransition || memory.m_InterruptedPoseActive || memory.m_StartTimePending || memory.m_PlayablesDirty)
        return false;
    if (kept.version != topology)
    {
        AnimationStateMachineMixerPlayable* const* mixers = MixersOf(output);
        kept.mixer = mixers != nullptr ? mixers[0] : nullptr;
        kept.playable = kept.mixer != nullptr ? kept.mixer->StatePlayable(1) : nullptr;
        kept.clip = kept.playable != nullptr ? kept.playable->GetClipInput(0) : nullptr;
        kept.version = topology;
    }
    AnimationStateMachineMixerPlayable* mixer = kept.mixer;
    AnimationBlendTreePlayable* playable = kept.playable;
    AnimationClipPlayable* clip = kept.clip;
    StateMotionWorkspace& motions = *workspace.m_StateMotionWorkspace;
    if (kept.treeState != &state)
    {
        kept.tree = GetStateBlendTree(state, 0);
        kept.treeState = &state;
    }
    const BlendTreeConstant& tree = *kept.tree;
    BlendTreeOutput& treeOutput = *motions.m_BlendTreeOutputArray[0];
    // From the second plain frame on the weights and the tree's leaf are what they were: only
    // the clip's playback and times are given again. A weighted leaf is a weighted motion.
    const bool standing = wasSteady && clip != nullptr && clip->GetClip() != nullptr && PlainStructureStands(tree, treeOutput, input, *mixer, *playable);
    // Without a weighted input the general walk connects the state's motions first.
    if (!standing && (playable == nullptr || !HasWeightedMotion(output, memory, 0, true)))
        return false;
    const float cycleOffset = std::min(std::max(state.m_CycleOffset, 0.0f), 1.0f);
    output.m_Interrupted = false;
    output.m_TransitionEnded = false;
    output.m_CurrentStateMessages = output.m_NextStateMessages = output.m_InterruptedStateMessages = kStateMachineNoMessage;
    if (standing)
        AnimationBlendTreePlayable::SetLeafPlayback(*clip, treeOutput.m_OutputBlendArray[0], state, state.m_Mirror, cycleOffset);
    else
    {
        SetMixerWeights(*mixer, 1.0f, 0.0f);
        for (int32_t k = 0; k < playable->GetInputCount(); ++k)
            playable->SetInputWeight(k, 0.0f);
        BlendTreeInput& treeInput = *motions.m_BlendTreeInputArray[0];
        treeInput.m_ValuesConstant = workspace.m_ValuesConstant;
        treeInput.m_Values = input.m_Values;
        playable->SetLeafWeights(tree, state, treeInput, treeOutput, *motions.m_BlendTreeWorkspaceArray[0], input.m_Clips, input.m_ClipCount, state.m_Mirror,
                                 cycleOffset);
    }
    const float length = PlainStateLength(treeOutput.m_Duration);
    memory.m_CurrentStateSpeedModifier = 1.0f;
    const float speed = PlainStateSpeed(input.m_Speed, state.m_Speed);
    memory.m_CurrentStateDuration = speed == 0.0f ? kInfinity : length / std::fabs(speed);
    const float previous = memory.m_CurrentStatePreviousTime;
    const float l = PlainStateTimeAfter(previous, speed, input.m_DeltaTime, length);
    bool weighted = true;
    if (standing)
        playable->SetClipTime(*clip, memory.m_CurrentStateDuration, memory.m_CurrentStateSpeedModifier, false, l, l, previous);
    else
        weighted = playable->SetClipTimes(memory.m_CurrentStateDuration, memory.m_CurrentStateSpeedModifier, false, l, l, previous);
    const bool defaultPose = !state.m_WriteDefaultValues && !weighted;
    playable->SetDefaultPoseInput(defaultPose);
    output.m_DefaultPose = defaultPose;
    output.m_CurrentStateMessages = input.m_FirstEval == 1 ? kStateEnterMessages : kStateUpdateMessages;
    memory.m_CurrentStatePreviousTime = l;
    output.m_IKOnFeet |= state.m_IKOnFeet;
    if (standing)
    {
        if (memory.m_SynchronizedLayerCount > 0)
            memory.m_SynchronizedLayerAutoWeightArray[0] = 1.0f;
    }
    else
        SetAutoWeights(constant, output, memory);
    kept.steady = true;
    return true;
}
