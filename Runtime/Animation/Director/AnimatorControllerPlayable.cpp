#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationPosePlayable.h"
#include "Runtime/Animation/GenericAnimationBinding.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Export/FeatureModuleScriptingClasses.h"
#include "Runtime/File/ObjectInstantiation.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr uint32_t kBehaviourHideFlags = 61;

bool IsSharedBetweenAnimators(const MonoBehaviour& behaviour)
{
    ScriptingClassPtr shared = GetAnimationModuleScriptingClasses().sharedBetweenAnimatorsAttribute;
    return shared != nullptr && behaviour.GetClass() != nullptr && ScriptingClassHasAttribute(behaviour.GetClass(), shared);
}

const LayerConstant& LayerAt(const ControllerConstant& constant, int32_t layer) { return *constant.m_LayerArray[layer]; }
} // namespace

AnimatorControllerPlayable::AnimatorControllerPlayable(int32_t outputType)
    : AnimationPlayable(outputType), m_LayerRoutes(kMemAnimation), m_LayerLeaves(kMemAnimation), m_Behaviours(kMemDynamicArray)
{
    m_BehaviourContext.playable = this;
    m_BehaviourContext.sender = this;
}

AnimatorControllerPlayable::~AnimatorControllerPlayable()
{
    DeallocateBindings();
    FreeRecords();
}

void* AnimatorControllerPlayable::GetAsset() const { return m_Controller; }

ScriptingClassPtr AnimatorControllerPlayable::GetScriptClass() const { return GetAnimationModuleScriptingClasses().animatorControllerPlayable; }

bool AnimatorControllerPlayable::IsOfScriptType(ScriptingClassPtr klass) const { return klass == GetScriptClass() || Playable::IsOfScriptType(klass); }

AnimationLayerMixerPlayable* AnimatorControllerPlayable::LayerMixer() const
{
    Playable* playable = HandleTarget<Playable>(m_LayerMixerHandle);
    return playable != nullptr && !playable->HasFlag(kPlayableIsDestroying) ? static_cast<AnimationLayerMixerPlayable*>(playable) : nullptr;
}

const StateMachineBehaviourVectorDescription* AnimatorControllerPlayable::GetBehaviourRanges() const
{
    return m_Controller != nullptr ? &m_Controller->GetStateMachineBehaviourVectorDescription() : nullptr;
}

void AnimatorControllerPlayable::Destroy()
{
    DestroyInternalGraph();
    DestroyBehaviours();
    FreeRecords();
    AnimationPlayable::Destroy();
}

void AnimatorControllerPlayable::SetController(RuntimeAnimatorController* controller)
{
    if (controller == m_Controller)
        return;
    const bool wasSafe = CanEvaluateInJob();
    m_Controller = controller;
    SetAssetReference(*this, controller);
    BuildRecords();
    BuildInternalGraph();
    CreateBehaviours();
    MarkBindingsDirty(*this);
    m_MultiThreaded = controller != nullptr && controller->GetMultiThreadedStateMachine();
    if (graph != nullptr && wasSafe != CanEvaluateInJob())
        PlayableGraph::RecomputeJobSafety(*graph);
}

void AnimatorControllerPlayable::Rebuild()
{
    BuildRecords();
    BuildInternalGraph();
    CreateBehaviours();
}

void AnimatorControllerPlayable::BuildRecords()
{
    FreeRecords();
    m_Constant = m_Controller != nullptr ? m_Controller->GetControllerConstant() : nullptr;
    if (m_Constant == nullptr)
    {
        if (m_Controller != nullptr)
            WarningString(Format("The Animator Controller (%s) you have used is not valid. Animations will not play", m_Controller->GetName()).c_str());
        return;
    }
    // The records a frame reads lie in one block of their own, in about the order it reads them,
    // rather than in some thirty blocks of the heap.
    {
        tessik::memory::SizingAllocator sizer;
        MakeRecords(sizer);
        m_Records.Reserve(sizer.GetSize());
    }
    MakeRecords(m_Records);
    m_SavedSize = 0;
    FindMachineRecords();
}

void AnimatorControllerPlayable::MakeRecords(RuntimeBaseAllocator& allocator)
{
    const uint32_t machines = m_Constant->m_StateMachineCount;
    m_PlainStates = static_cast<PlainStateVerdict*>(allocator.Allocate(sizeof(PlainStateVerdict) * (machines > 0 ? machines : 1), alignof(PlainStateVerdict)));
    m_PlainStateCount = machines;
    for (uint32_t i = 0; i < machines; ++i)
        new (&m_PlainStates[i]) PlainStateVerdict();
    const uint32_t layers = m_Constant->m_LayerCount;
    m_LayerSources = static_cast<LayerWeightSource*>(allocator.Allocate(sizeof(LayerWeightSource) * (layers > 0 ? layers : 1), alignof(LayerWeightSource)));
    m_Input = CreateControllerInput(*m_Constant, allocator);
    m_Memory = CreateControllerMemory(*m_Constant, allocator);
    m_Workspace = CreateControllerWorkspace(*m_Constant, allocator);
}

void AnimatorControllerPlayable::FindMachineRecords()
{
    const ControllerConstant& constant = *m_Constant;
    for (uint32_t i = 0; i < constant.m_StateMachineCount; ++i)
    {
        PlainStateVerdict& machine = m_PlainStates[i];
        machine.constant = constant.m_StateMachineArray[i].Get();
        machine.memory = m_Memory->m_StateMachineMemory[i].Get();
        machine.workspace = m_Workspace->m_StateMachineWorkspace[i];
        machine.output = m_Workspace->m_StateMachineOutput[i];
    }
    for (uint32_t i = 0; i < constant.m_LayerCount; ++i)
    {
        const LayerConstant& layer = *constant.m_LayerArray[i];
        const uint32_t sync = layer.m_StateMachineSynchronizedLayerIndex;
        const StateMachineMemory* memory = layer.m_StateMachineIndex < constant.m_StateMachineCount ? m_Memory->m_StateMachineMemory[layer.m_StateMachineIndex].Get() : nullptr;
        const bool synchronized = memory != nullptr && sync < memory->m_SynchronizedLayerCount;
        m_LayerSources[i] = LayerWeightSource{synchronized ? &memory->m_SynchronizedLayerAutoWeightArray[sync] : nullptr, layer.m_LayerBlendingMode == 1};
    }
    m_LayerWeights = m_Memory->m_LayerWeights.Get();
}

void AnimatorControllerPlayable::FreeRecords()
{
    // A saved memory is a blob of the heap; everything else goes with the records' block.
    if (m_Memory != nullptr && m_SavedSize != 0)
        m_Allocator.Deallocate(m_Memory);
    m_Records.Reset();
    m_PlainStates = nullptr;
    m_PlainStateCount = 0;
    m_LayerSources = nullptr;
    m_LayerWeights = nullptr;
    m_Input = nullptr;
    m_Memory = nullptr;
    m_Workspace = nullptr;
    m_SavedSize = 0;
}

[[gnu::always_inline]] inline void AnimatorControllerPlayable::ClipList(const AnimationSetClip*& clips, uint32_t& count) const
{
    clips = nullptr;
    count = 0;
    const AnimationSetBindings* bindings = m_Controller != nullptr ? m_Controller->GetAnimationSetBindings() : nullptr;
    if (bindings != nullptr && bindings->animationSet != nullptr)
    {
        clips = bindings->animationSet->m_ClipConstant;
        count = bindings->animationSet->m_ClipCount;
    }
}

void AnimatorControllerPlayable::DestroyInternalGraph()
{
    // Deferred, so the old sub-graph goes at the graph's next operations rather than at its end.
    if (graph != nullptr && LayerMixer() != nullptr)
        PlayableGraph::DestroySubgraphDeferred(*graph, m_LayerMixerHandle);
    m_LayerMixerHandle = HPlayable{nullptr, 0};
    // The verdicts may be newer than the mixers, and at shut-down the controller's constant may
    // be gone before this playable: they keep their own count.
    for (uint32_t i = 0; i < m_PlainStateCount; ++i)
        m_PlainStates[i].stateMixers = nullptr;
    for (int32_t i = 0; i < m_StateMachineCount; ++i)
        m_Allocator.Deallocate(m_StateMixers[i]);
    if (m_StateMixers != nullptr)
        m_Allocator.Deallocate(m_StateMixers);
    m_StateMixers = nullptr;
    m_StateMachineCount = 0;
}

void AnimatorControllerPlayable::BuildInternalGraph()
{
    DestroyInternalGraph();
    if (m_Controller == nullptr || m_Constant == nullptr || graph == nullptr)
        return;
    const ControllerConstant& constant = *m_Constant;
    PlayableGraph& g = *graph;
    AnimationLayerMixerPlayable* layerMixer = CreateAnimationPlayable<AnimationLayerMixerPlayable>(g);
    m_LayerMixerHandle = layerMixer->GetHandle();
    ConnectInternal(layerMixer, this, 0, GetInputCount() == 0 ? -1 : 0);
    m_StateMachineCount = int32_t(constant.m_StateMachineCount);
    m_StateMixers = static_cast<AnimationStateMachineMixerPlayable***>(
        m_Allocator.Allocate(sizeof(void*) * size_t(m_StateMachineCount > 0 ? m_StateMachineCount : 1), alignof(void*)));
    for (int32_t j = 0; j < m_StateMachineCount; ++j)
    {
        const uint32_t sync = constant.m_StateMachineArray[j]->m_SynchronizedLayerCount;
        m_StateMixers[j] = static_cast<AnimationStateMachineMixerPlayable**>(m_Allocator.Allocate(sizeof(void*) * (sync > 0 ? sync : 1), alignof(void*)));
        std::memset(m_StateMixers[j], 0, sizeof(void*) * (sync > 0 ? sync : 1));
        if (uint32_t(j) < m_PlainStateCount)
            m_PlainStates[j].stateMixers = m_StateMixers[j];
    }
    for (uint32_t i = 0; i < constant.m_LayerCount; ++i)
    {
        const LayerConstant& layer = *constant.m_LayerArray[i];
        const uint32_t j = layer.m_StateMachineIndex;
        if (j >= constant.m_StateMachineCount)
            continue;
        m_Memory->m_StateMachineMemory[j]->m_InterruptedPoseActive = false;
        AnimationStateMachineMixerPlayable* mixer = CreateAnimationPlayable<AnimationStateMachineMixerPlayable>(g);
        ConnectInternal(mixer, layerMixer, 0, -1);
        layerMixer->SetInputWeight(int32_t(i), i == 0 ? 1.0f : m_Memory->m_LayerWeights[i]);
        const int32_t clipCount = int32_t(m_Workspace->m_StateMachineWorkspace[j]->m_MaxLeafCount);
        for (int32_t k = 0; k < 2; ++k)
        {
            AnimationBlendTreePlayable* tree = CreateAnimationPlayable<AnimationBlendTreePlayable>(g);
            ConnectInternal(tree, mixer, 0, -1);
            tree->CreateClipInputs(g, clipCount);
            AnimationPosePlayable* pose = CreateAnimationPlayable<AnimationPosePlayable>(g);
            ConnectInternal(pose, tree, 0, -1);
            tree->SetInputWeight(clipCount, 0.0f);
        }
        ConnectInternal(CreateAnimationPlayable<AnimationPosePlayable>(g), mixer, 0, -1);
        mixer->SetInputWeight(0, 1.0f);
        mixer->SetInputWeight(1, 0.0f);
        mixer->SetInputWeight(2, 0.0f);
        mixer->SetPoseInputIndex(2);
        if (layer.m_StateMachineSynchronizedLayerIndex < constant.m_StateMachineArray[j]->m_SynchronizedLayerCount)
            m_StateMixers[j][layer.m_StateMachineSynchronizedLayerIndex] = mixer;
    }
    for (int32_t i = 0; i < m_StateMachineCount; ++i)
    {
        StateMachineInput input;
        FillStateMachineInput(uint32_t(i), 0.0f, input);
        EvaluateStateMachineInitial(*constant.m_StateMachineArray[i], input, *m_Workspace->m_StateMachineOutput[i], *m_Memory->m_StateMachineMemory[i],
                                    *m_Workspace->m_StateMachineWorkspace[i]);
    }
    ApplyLayerWeights();
}

AnimationStateMachineMixerPlayable* AnimatorControllerPlayable::GetStateMixer(uint32_t machine, uint32_t synchronizedLayer) const
{
    if (m_StateMixers == nullptr || int32_t(machine) >= m_StateMachineCount || synchronizedLayer >= m_Constant->m_StateMachineArray[machine]->m_SynchronizedLayerCount)
        return nullptr;
    return m_StateMixers[machine][synchronizedLayer];
}

const StateMachineOutput* AnimatorControllerPlayable::GetStateMachineOutput(uint32_t machine) const
{
    return m_Workspace != nullptr && machine < m_Workspace->m_StateMachineCount ? m_Workspace->m_StateMachineOutput[machine] : nullptr;
}

void AnimatorControllerPlayable::FillStateMachineInput(uint32_t machine, float deltaTime, StateMachineInput& input)
{
    const ControllerConstant& constant = *m_Constant;
    input.m_DeltaTime = deltaTime;
    ClipList(input.m_Clips, input.m_ClipCount);
    input.m_Speed = m_Input->m_Speed;
    input.m_Values = m_Memory->m_Values.Get();
    float* timing = m_Workspace->m_SynchronizedLayerTimingWeights;
    int32_t ownLayer = 0;
    for (uint32_t j = 0; j < constant.m_LayerCount; ++j)
    {
        const LayerConstant& layer = *constant.m_LayerArray[j];
        if (layer.m_StateMachineIndex != machine || layer.m_StateMachineSynchronizedLayerIndex >= m_Workspace->m_TimingWeightCount)
            continue;
        const uint32_t sync = layer.m_StateMachineSynchronizedLayerIndex;
        timing[sync] = sync == 0 ? 1.0f : !layer.m_SyncedLayerAffectsTiming ? 0.0f
                                                                            : m_Memory->m_LayerWeights[j];
        if (sync == 0)
            ownLayer = int32_t(j);
    }
    input.m_SyncLayerTimingWeights = timing;
    input.m_GotoStateInfo = &m_Input->m_GotoStateInfos[ownLayer];
    input.m_LayerIndex = ownLayer;
    input.m_FirstEval = m_Memory->m_FirstEval;
    input.m_BehaviourContext = &m_BehaviourContext;
    input.m_ControllerName = m_Controller != nullptr ? m_Controller->GetName() : "";
    StateMachineWorkspace& workspace = *m_Workspace->m_StateMachineWorkspace[machine];
    workspace.m_ValuesConstant = constant.m_Values.Get();
    workspace.m_TriggerResets = m_Workspace->m_TriggerResets;
    m_Workspace->m_StateMachineOutput[machine]->m_StateMixers = m_StateMixers != nullptr ? m_StateMixers[machine] : nullptr;
}

// Inline into the frame step, its one caller, which runs it for every machine.
[[gnu::always_inline]] inline bool AnimatorControllerPlayable::StepPlainMachine(PlainStateVerdict& verdict, const StateMachineInput& input, uint32_t topology)
{
    const StateMachineConstant& machineConstant = *verdict.constant;
    StateMachineMemory& memory = *verdict.memory;
    StateMachineWorkspace& workspace = *verdict.workspace;
    const ValueArrayConstant* values = m_Constant->m_Values.Get();
    if (verdict.state != memory.m_CurrentStateIndex)
    {
        verdict.state = memory.m_CurrentStateIndex;
        verdict.plain = IsPlainState(machineConstant, *workspace.m_StateMotionWorkspace, values, verdict.state);
        verdict.stateConstant = verdict.plain ? machineConstant.m_StateConstantArray[verdict.state].Get() : nullptr;
        verdict.kept.steady = false;
    }
    if (!verdict.plain)
        return false;
    // What the general walk's input fill leaves behind that the plain step reads or others see.
    workspace.m_ValuesConstant = values;
    workspace.m_TriggerResets = m_Workspace->m_TriggerResets;
    StateMachineOutput& output = *verdict.output;
    output.m_StateMixers = verdict.stateMixers;
    return EvaluatePlainStateMachine(machineConstant, *verdict.stateConstant, input, output, memory, workspace, topology, verdict.kept);
}

void AnimatorControllerPlayable::PrepareFrame(const PlayableTraversalContext& context)
{
    if (!IsValid() || GetInputCount() == 0 || GetInput(0) == nullptr || m_Memory->m_Restored)
        return;
    const float dt = float(context.frame != nullptr ? context.frame->deltaTime : context.delta);
    if (dt != 0.0f && m_Memory->m_FirstEval == 0)
        m_Memory->m_FirstEval = 1;
    UpdateStateMachines(dt);
    Playable* root = FindAnimationRoot(*this, kOutputAnimation);
    if (AnimationPlayable* animationRoot = AsAnimationPlayable(root))
    {
        if (m_BindingsDirty || !m_Bound || m_SubtreeBindingsDirty)
            animationRoot->SetSubtreeBindingsDirty(true);
        if (m_PoseCapturePending)
            animationRoot->SetPoseCapturePending(true);
    }
}

void AnimatorControllerPlayable::UpdateStateMachines(float deltaTime)
{
    m_PoseCapturePending = false;
    if (!IsValid())
        return;
    const ControllerConstant& constant = *m_Constant;
    const ValueArray& values = *m_Memory->m_Values;
    // A controller without bool parameters has no reset table.
    if (values.m_BoolCount != 0)
        std::memset(m_Workspace->m_TriggerResets, 0, values.m_BoolCount);
    // The part of the machines' input the plain step reads, the same for every machine.
    StateMachineInput plain;
    plain.m_DeltaTime = deltaTime;
    ClipList(plain.m_Clips, plain.m_ClipCount);
    plain.m_Speed = m_Input->m_Speed;
    plain.m_Values = m_Memory->m_Values.Get();
    plain.m_FirstEval = m_Memory->m_FirstEval;
    // Behaviours hear messages from inside the general walk.
    const bool planned = m_PlanEnabled && m_Behaviours.empty();
    const uint32_t topology = graph != nullptr ? graph->topologyVersion : 0;
    for (uint32_t i = 0; i < constant.m_StateMachineCount; ++i)
    {
        PlainStateVerdict& verdict = m_PlainStates[i];
        StateMachineMemory& memory = *verdict.memory;
        StateMachineOutput& output = *verdict.output;
        if (!planned)
            verdict.kept.steady = false;
        if (!planned || !StepPlainMachine(verdict, plain, topology))
        {
            StateMachineInput input;
            FillStateMachineInput(i, deltaTime, input);
            EvaluateStateMachine(*constant.m_StateMachineArray[i], input, output, memory, *m_Workspace->m_StateMachineWorkspace[i]);
            if (EvaluationAborted(input))
            {
                m_PoseCapturePending |= memory.m_InterruptedPoseActive || output.m_DefaultPose;
                memory.m_PlayablesDirty = false;
                return;
            }
        }
        m_PoseCapturePending |= memory.m_InterruptedPoseActive || output.m_DefaultPose;
        memory.m_PlayablesDirty = false;
    }
    ValueArray& parameters = *m_Memory->m_Values;
    for (uint32_t b = 0; b < parameters.m_BoolCount; ++b)
        if (m_Workspace->m_TriggerResets[b])
            parameters.m_BoolValues[b] = false;
    ApplyLayerWeights();
}

bool AnimatorControllerPlayable::GetPlainStep(StateMachineMemory*& memory, StateMachineOutput*& output, float& speed, float& length) const
{
    if (SteadyPlainClip() == nullptr)
        return false;
    const PlainStateVerdict& verdict = m_PlainStates[0];
    memory = verdict.memory;
    output = verdict.output;
    speed = PlainStateSpeed(m_Input->m_Speed, verdict.stateConstant->m_Speed);
    length = PlainStateLength(verdict.workspace->m_StateMotionWorkspace->m_BlendTreeOutputArray[0]->m_Duration);
    return true;
}

AnimationClipPlayable* AnimatorControllerPlayable::SteadyPlainClip() const
{
    if (!IsValid() || m_PlainStates == nullptr || !m_PlanEnabled || !m_Behaviours.empty() || m_Constant->m_StateMachineCount != 1 || m_Constant->m_LayerCount != 1 ||
        graph == nullptr)
        return nullptr;
    const PlainStateVerdict& verdict = m_PlainStates[0];
    return verdict.plain && verdict.kept.steady && verdict.kept.version == graph->topologyVersion ? verdict.kept.clip : nullptr;
}

void AnimatorControllerPlayable::ApplyLayerWeights()
{
    AnimationLayerMixerPlayable* layerMixer = LayerMixer();
    if (layerMixer == nullptr || GetInputCount() == 0 || GetInput(0) != layerMixer)
        return;
    // The count checks of SetLayerState, once for all layers.
    if (m_Constant->m_LayerCount == 0)
        return;
    if (layerMixer->GetLayerCount() != layerMixer->GetInputCount())
        layerMixer->EnsureLayerCount();
    const uint32_t count = std::min(m_Constant->m_LayerCount, uint32_t(layerMixer->GetLayerCount()));
    for (uint32_t i = 0; i < count; ++i)
    {
        const LayerWeightSource& source = m_LayerSources[i];
        const float autoWeight = source.autoWeight != nullptr ? *source.autoWeight : 0.0f;
        const float layerWeight = i == 0 ? 1.0f : m_LayerWeights[i];
        layerMixer->SetCountedLayerState(int32_t(i), i == 0 ? 1.0f : layerWeight * autoWeight, layerWeight, source.additive);
    }
}

void AnimatorControllerPlayable::AllocateBindings(const AnimationPlayableEvaluationConstant& constant)
{
    if (m_Bound || m_Controller == nullptr || !IsValid())
        return;
    if (m_Constant != nullptr)
    {
        const ValueArrayConstant& parameters = *m_Constant->m_Values;
        m_ParameterCurveMap = static_cast<int32_t*>(BindingAllocator().Allocate(sizeof(int32_t) * (parameters.m_Count > 0 ? parameters.m_Count : 1), alignof(int32_t)));
        for (uint32_t p = 0; p < parameters.m_Count; ++p)
            m_ParameterCurveMap[p] = -1;
        for (uint32_t i = 0; i < constant.floatBindingCount; ++i)
        {
            const GenericBinding& binding = constant.floatBindings[i];
            // A parameter's curve takes the generic road (customType 0); only the class and path tell it.
            if (binding.typeID != kAnimatorClassID || binding.path != 0)
                continue;
            const int32_t parameter = FindValueIndex(&parameters, binding.attribute);
            if (parameter < 0)
                continue;
            // The float slot of binding i, as an entry of the animation set's constant.
            for (uint32_t v = 0; constant.valuesConstant != nullptr && v < constant.valuesConstant->m_Count; ++v)
            {
                const ValueConstant& value = constant.valuesConstant->m_ValueArray[v];
                if (value.m_Type == kFloatType && value.m_Index == i)
                {
                    m_ParameterCurveMap[parameter] = int32_t(v);
                    m_HasCurveDrivenParameters = true;
                    break;
                }
            }
        }
        m_BehaviourContext.animator = constant.animator;
        if (AnimationLayerMixerPlayable* layerMixer = LayerMixer())
            for (uint32_t i = 0; i < m_Constant->m_LayerCount; ++i)
            {
                const LayerConstant& layer = LayerAt(*m_Constant, int32_t(i));
                layerMixer->SetLayerMask(int32_t(i), layer.m_BodyMask, layer.m_SkeletonMask.Get());
            }
        m_ParameterValues = CreateValueArray(constant.valuesConstant, BindingAllocator());
        if (constant.defaultValues != nullptr)
            ValueArrayCopy(*constant.defaultValues, *m_ParameterValues);
        ValueArrayCopyByReverseMap(parameters, *m_Memory->m_Values, *constant.valuesConstant, *m_ParameterValues, m_ParameterCurveMap);
    }
    m_Bound = true;
    m_BindingsDirty = false;
}

void AnimatorControllerPlayable::RestoreParameterDefaults(const ValueArrayConstant& setConstant, const ValueArray& defaults)
{
    if (m_Bound && m_ParameterCurveMap != nullptr && IsValid())
        ValueArrayCopyByMap(setConstant, defaults, *m_Constant->m_Values, *m_Memory->m_Values, m_ParameterCurveMap);
}

void AnimatorControllerPlayable::DeallocateBindings()
{
    if (!m_Bound)
        return;
    if (m_ParameterCurveMap != nullptr)
        BindingAllocator().Deallocate(m_ParameterCurveMap);
    if (m_ParameterValues != nullptr)
        DestroyValueArray(m_ParameterValues, BindingAllocator());
    m_ParameterCurveMap = nullptr;
    m_HasCurveDrivenParameters = false;
    m_ParameterValues = nullptr;
    m_Bound = false;
}

void AnimatorControllerPlayable::ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                                                   AnimationPlayableEvaluationOutput& output)
{
    AnimationPlayableEvaluationInput copy = input;
    if (m_HasCurveDrivenParameters)
    {
        for (uint32_t p = 0; p < m_Constant->m_Values->m_Count; ++p)
            if (m_ParameterCurveMap[p] >= 0 && input.bindingMask != nullptr)
                input.bindingMask->m_FloatValues[constant.valuesConstant->m_ValueArray[m_ParameterCurveMap[p]].m_Index] = true;
        copy.evaluateGenericValues = true;
        ValueArrayCopyByReverseMap(*m_Constant->m_Values, *m_Constant->m_DefaultValues, *constant.valuesConstant, *output.nodeOutput->m_Values,
                                   m_ParameterCurveMap);
    }
    copy.defaultValues = m_ParameterValues;
    AnimationPlayable::ProcessRootMotion(constant, copy, output);
    if (IsValid() && m_Memory->m_StateMachineCount > 0 && m_Memory->m_StateMachineMemory[0]->m_TransitionEnded)
        const_cast<AnimationPlayableEvaluationInput&>(input).pass.ikPassIndex = -1;
    if (m_HasCurveDrivenParameters)
        ValueArrayCopyByMap(*constant.valuesConstant, *output.nodeOutput->m_Values, *m_Constant->m_Values, *m_Memory->m_Values, m_ParameterCurveMap);
}

void AnimatorControllerPlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                                                  AnimationPlayableEvaluationOutput& output)
{
    AnimationPlayableEvaluationInput copy = input;
    if (m_HasCurveDrivenParameters)
    {
        for (uint32_t p = 0; p < m_Constant->m_Values->m_Count; ++p)
            if (m_ParameterCurveMap[p] >= 0 && input.bindingMask != nullptr)
                input.bindingMask->m_FloatValues[constant.valuesConstant->m_ValueArray[m_ParameterCurveMap[p]].m_Index] = false;
        copy.evaluateGenericValues = true;
    }
    copy.defaultValues = m_ParameterValues;
    if (!ProcessAnimationThroughLeaves(constant, copy, output))
        AnimationPlayable::ProcessAnimation(constant, copy, output);
}

// Inline into the animation pass, its one caller.
[[gnu::always_inline]] inline bool AnimatorControllerPlayable::ProcessAnimationThroughLeaves(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                                                                                             AnimationPlayableEvaluationOutput& output)
{
    AnimationLayerMixerPlayable* layerMixer = m_PlanEnabled && IsValid() && GetInputCount() == 1 ? LayerMixer() : nullptr;
    if (layerMixer == nullptr)
        return false;
    const uint32_t version = graph->topologyVersion;
    if (m_LayerRoutesVersion != version || m_RoutedLayerMixer != layerMixer)
    {
        m_RoutedLayerMixer = GetResolvedInput(*this, 0) == layerMixer ? layerMixer : nullptr;
        m_LayerRoutesVersion = version;
        const int32_t inputs = layerMixer->GetInputCount();
        m_LayerRoutes.resize_uninitialized(size_t(inputs));
        m_LayerLeaves.resize_uninitialized(size_t(inputs));
        for (int32_t i = 0; i < inputs; ++i)
        {
            AnimationPlayable* in = GetResolvedInput(*layerMixer, i);
            const LayerConstant* layer = uint32_t(i) < m_Constant->m_LayerCount ? m_Constant->m_LayerArray[i].Get() : nullptr;
            AnimationStateMachineMixerPlayable* mixer = layer != nullptr ? GetStateMixer(layer->m_StateMachineIndex, layer->m_StateMachineSynchronizedLayerIndex) : nullptr;
            m_LayerRoutes[i] = LayerRoute{in, in != nullptr && in == mixer ? mixer : nullptr};
        }
    }
    if (m_RoutedLayerMixer == nullptr)
        return false;
    const int32_t count = int32_t(m_LayerRoutes.size());
    bool valuesBelowRead = false;
    for (int32_t i = 0; i < count; ++i)
    {
        AnimationPlayable* leaf = m_LayerRoutes[i].input;
        if (AnimationStateMachineMixerPlayable* mixer = m_LayerRoutes[i].stateMixer)
            if (AnimationPlayable* state = mixer->SoleInput())
            {
                leaf = state;
                if (AnimationBlendTreePlayable* tree = AnimationPlayableAs<AnimationBlendTreePlayable>(state))
                    if (AnimationPlayable* clip = tree->SoleInput())
                        leaf = clip;
            }
        const AnimationClipPlayable* clip = leaf != nullptr ? AnimationPlayableAs<AnimationClipPlayable>(leaf) : nullptr;
        valuesBelowRead |= clip == nullptr || !clip->GetWriteDefaults();
        m_LayerLeaves[i] = leaf;
    }
    layerMixer->ProcessAnimationThrough(constant, input, output, m_LayerLeaves.data(), valuesBelowRead);
    return true;
}

void AnimatorControllerPlayable::CollectAnimationClips(dynamic_array<AnimationClip*>& clips)
{
    if (!IsValid())
        return;
    for (const PPtr<AnimationClip>& clip : m_Controller->GetAnimationClips())
        if (AnimationClip* resolved = clip)
            clips.push_back(resolved);
}

void AnimatorControllerPlayable::CapturePose(const AnimationPlayableEvaluationConstant& constant, const AnimationNodeOutput*)
{
    AnimationLayerMixerPlayable* layerMixer = LayerMixer();
    if (IsValid() && layerMixer != nullptr)
        for (int32_t i = 0; i < layerMixer->GetInputCount(); ++i)
            if (AnimationPlayable* in = GetResolvedInput(*layerMixer, i))
                in->CapturePose(constant, layerMixer->GetLayerOutput(i));
    m_PoseCapturePending = false;
}

void AnimatorControllerPlayable::CollectAnimationEvents(dynamic_array<AnimationEventWindow>& events, float weight)
{
    AnimationLayerMixerPlayable* layerMixer = LayerMixer();
    if (!IsValid() || layerMixer == nullptr)
        return;
    const ControllerConstant& constant = *m_Constant;
    for (uint32_t i = 0; i < constant.m_LayerCount; ++i)
    {
        const LayerConstant& layer = *constant.m_LayerArray[i];
        AnimationStateMachineMixerPlayable* mixer = GetStateMixer(layer.m_StateMachineIndex, layer.m_StateMachineSynchronizedLayerIndex);
        const float l = layerMixer->GetInputWeight(int32_t(i));
        if (mixer == nullptr || l == 0.0f)
            continue;
        const StateMachineOutput& output = *m_Workspace->m_StateMachineOutput[layer.m_StateMachineIndex];
        for (int32_t j = mixer->GetPoseInputIndex() == 0 ? 1 : 0; j < 2; ++j)
        {
            const float t = weight * l * mixer->GetInputWeight(j);
            AnimationBlendTreePlayable* state = AnimationPlayableAs<AnimationBlendTreePlayable>(mixer->GetInput(j));
            if (state == nullptr)
                continue;
            const int32_t f = j == 0 ? output.m_CurrentStateMessages : output.m_NextStateMessages;
            const bool enterOrExit = f != kStateMachineNoMessage && (f & (kOnStateEnter | kOnStateExit)) != 0;
            const bool exiting = f != kStateMachineNoMessage && (f & kOnStateExit) != 0;
            for (int32_t k = 0; k < state->GetInputCount() - 1; ++k)
            {
                AnimationClipPlayable* clip = state->GetClipInput(k);
                if (clip == nullptr)
                    continue;
                const float u = state->GetInputWeight(k);
                if (u == 0.0f && t > 0.0f)
                    clip->SetEventWeight(t);
                else if (u != 0.0f && (enterOrExit || t * u != 0.0f))
                    clip->CollectAnimationEvents(events, exiting ? 0.0f : t * u);
            }
        }
    }
}

void AnimatorControllerPlayable::CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& playables) { playables.push_back(this); }

void AnimatorControllerPlayable::RegisterControllerUsers(UserList& users)
{
    if (m_Controller != nullptr)
        m_Controller->GetUsers().AddUser(users);
    AnimationPlayable::RegisterControllerUsers(users);
}

void AnimatorControllerPlayable::CreateBehaviours()
{
    if (!IsValid() || !m_Behaviours.empty())
        return;
    const dynamic_array<PPtr<MonoBehaviour>>& list = m_Controller->GetStateMachineBehaviours();
    const bool hadNone = list.empty();
    for (size_t i = 0; i < list.size(); ++i)
    {
        MonoBehaviour* behaviour = list[i];
        if (behaviour == nullptr || behaviour->GetClass() == nullptr)
        {
            m_Behaviours.push_back(list[i].GetInstanceID());
            continue;
        }
        if (IsSharedBetweenAnimators(*behaviour))
            m_Behaviours.push_back(behaviour->GetInstanceID());
        else
        {
            Object* clone = CloneObject(*behaviour);
            m_Behaviours.push_back(dynamic_cast<MonoBehaviour*>(clone) != nullptr ? clone->GetInstanceID() : 0);
        }
        if (Object* last = Object::IDToPointer(m_Behaviours.back()))
            last->SetHideFlags(kBehaviourHideFlags);
    }
    if (!hadNone && m_Controller->GetStateMachineBehaviours().empty() && !m_Behaviours.empty())
    {
        MonoBehaviour* first = Object::IDToPointer(m_Behaviours[0]) != nullptr ? dynamic_cast<MonoBehaviour*>(Object::IDToPointer(m_Behaviours[0])) : nullptr;
        const char* className = first != nullptr && first->GetClass() != nullptr ? ScriptingClassGetName(first->GetClass()) : "";
        m_Behaviours.clear();
        FreeRecords();
        ErrorString(Format("An animator Reset was caused during %s::Awake. This will lead to undefined behaviour", className).c_str());
    }
}

void AnimatorControllerPlayable::DestroyBehaviours()
{
    for (int32_t id : m_Behaviours)
        if (MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(Object::IDToPointer(id)))
            if (!IsSharedBetweenAnimators(*behaviour))
                DestroyObjectHighLevel(behaviour);
    m_Behaviours.clear();
    m_Behaviours.shrink_to_fit();
}

// ---- parameters ----

const ValueConstant* AnimatorControllerPlayable::FindParameter(uint32_t id, int32_t* index) const
{
    const int32_t found = FindValueIndex(m_Constant->m_Values.Get(), id);
    if (index != nullptr)
        *index = found;
    return found < 0 ? nullptr : &m_Constant->m_Values->m_ValueArray[found];
}

int32_t AnimatorControllerPlayable::Lookup(uint32_t id, uint32_t type, bool forWrite, const ValueConstant*& parameter) const
{
    // A parameter set reaches the state that the animator's flat path leaves to the graph.
    if (forWrite)
        if (Animator* animator = dynamic_cast<Animator*>(m_BehaviourContext.animator))
            animator->LeaveFlatPath();
    if (!IsValid())
        return kParameterControllerInvalid;
    int32_t index = -1;
    parameter = FindParameter(id, &index);
    if (parameter == nullptr)
        return kParameterNotFound;
    // Bool access reads and writes triggers too.
    const bool accepted = parameter->m_Type == type || (type == kBoolType && parameter->m_Type == kTriggerType);
    if (!accepted)
        return kParameterWrongType;
    if (forWrite && m_ParameterCurveMap != nullptr && m_ParameterCurveMap[index] != -1)
        return kParameterDrivenByCurve;
    return kParameterDone;
}

int32_t AnimatorControllerPlayable::GetFloat(uint32_t id, float& value) const
{
    const ValueConstant* p = nullptr;
    const int32_t result = Lookup(id, kFloatType, false, p);
    value = result == kParameterDone ? m_Memory->m_Values->m_FloatValues[p->m_Index] : 0.0f;
    return result;
}

int32_t AnimatorControllerPlayable::SetFloat(uint32_t id, float value)
{
    const ValueConstant* p = nullptr;
    const int32_t result = Lookup(id, kFloatType, true, p);
    if (result == kParameterDone)
        m_Memory->m_Values->m_FloatValues[p->m_Index] = value;
    return result;
}

int32_t AnimatorControllerPlayable::GetInteger(uint32_t id, int32_t& value) const
{
    const ValueConstant* p = nullptr;
    const int32_t result = Lookup(id, kIntType, false, p);
    value = result == kParameterDone ? m_Memory->m_Values->m_IntValues[p->m_Index] : 0;
    return result;
}

int32_t AnimatorControllerPlayable::SetInteger(uint32_t id, int32_t value)
{
    const ValueConstant* p = nullptr;
    const int32_t result = Lookup(id, kIntType, true, p);
    if (result == kParameterDone)
        m_Memory->m_Values->m_IntValues[p->m_Index] = value;
    return result;
}

int32_t AnimatorControllerPlayable::GetBool(uint32_t id, bool& value) const
{
    const ValueConstant* p = nullptr;
    const int32_t result = Lookup(id, kBoolType, false, p);
    value = result == kParameterDone ? m_Memory->m_Values->m_BoolValues[p->m_Index] : false;
    return result;
}

int32_t AnimatorControllerPlayable::SetBool(uint32_t id, bool value)
{
    const ValueConstant* p = nullptr;
    const int32_t result = Lookup(id, kBoolType, true, p);
    if (result == kParameterDone)
        m_Memory->m_Values->m_BoolValues[p->m_Index] = value;
    return result;
}

int32_t AnimatorControllerPlayable::SetTriggerValue(uint32_t id, bool value)
{
    const ValueConstant* p = nullptr;
    const int32_t result = Lookup(id, kTriggerType, true, p);
    if (result == kParameterDone)
        m_Memory->m_Values->m_BoolValues[p->m_Index] = value;
    return result;
}

// ---- queries ----

int32_t AnimatorControllerPlayable::GetLayerCount() const { return IsValid() ? int32_t(m_Constant->m_LayerCount) : 0; }

const StateMachineConstant* AnimatorControllerPlayable::GetLayerStateMachineConstant(int32_t layer) const
{
    return m_Constant != nullptr ? m_Constant->m_StateMachineArray[LayerAt(*m_Constant, layer).m_StateMachineIndex].Get() : nullptr;
}

StateMachineMemory* AnimatorControllerPlayable::GetLayerStateMachineMemory(int32_t layer) const
{
    return m_Memory->m_StateMachineMemory[LayerAt(*m_Constant, layer).m_StateMachineIndex].Get();
}

void AnimatorControllerPlayable::EndFirstEvaluation()
{
    if (IsValid() && m_Memory->m_FirstEval == 1)
        m_Memory->m_FirstEval = 2;
}

bool AnimatorControllerPlayable::ValidateLayerIndex(int32_t layer) const
{
    if (!IsValid())
        return false;
    if (layer < 0 || layer >= GetLayerCount())
    {
        WarningStringObject(Format("Invalid Layer Index '%d'", layer).c_str(), m_Controller != nullptr ? m_Controller->GetInstanceID() : 0);
        return false;
    }
    return true;
}

bool AnimatorControllerPlayable::IsInTransition(int32_t layer) const { return ValidateLayerIndex(layer) && GetLayerStateMachineMemory(layer)->m_InTransition; }

bool AnimatorControllerPlayable::GetAnimatorStateInfo(int32_t layer, int32_t which, AnimatorStateInfo& info) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const StateMachineConstant& machine = *GetLayerStateMachineConstant(layer);
    const StateMachineMemory& memory = *GetLayerStateMachineMemory(layer);
    uint32_t index;
    float time, duration, modifier;
    switch (which)
    {
        case kCurrentState:
            index = memory.m_CurrentStateIndex, time = memory.m_CurrentStatePreviousTime, duration = memory.m_CurrentStateDuration,
            modifier = memory.m_CurrentStateSpeedModifier;
            break;
        case kNextState:
            if (!memory.m_InTransition)
                return false;
            index = memory.m_NextStateIndex, time = memory.m_NextStatePreviousTime, duration = memory.m_NextStateDuration, modifier = memory.m_NextStateSpeedModifier;
            break;
        case kExitState:
            index = memory.m_ExitStateIndex, time = memory.m_ExitStatePreviousTime, duration = memory.m_ExitStateDuration, modifier = memory.m_ExitStateSpeedModifier;
            break;
        case kInterruptedState:
            index = memory.m_InterruptedStateIndex, time = memory.m_InterruptedStatePreviousTime, duration = memory.m_InterruptedStateDuration,
            modifier = memory.m_InterruptedStateSpeedModifier;
            break;
        default:
            return false;
    }
    if (index >= machine.m_StateConstantCount)
        return false;
    const StateConstant& state = *machine.m_StateConstantArray[index];
    info = AnimatorStateInfo{state.m_NameID, state.m_PathID, state.m_FullPathID, time, duration, state.m_Speed, modifier, state.m_TagID, uint8_t(state.m_Loop)};
    return true;
}

int32_t AnimatorControllerPlayable::GetAnimatorClipInfoCount(int32_t layer, bool current) const
{
    if (!ValidateLayerIndex(layer))
        return 0;
    const LayerConstant& l = LayerAt(*m_Constant, layer);
    AnimationStateMachineMixerPlayable* mixer = GetStateMixer(l.m_StateMachineIndex, l.m_StateMachineSynchronizedLayerIndex);
    if (mixer == nullptr || mixer->GetPoseInputIndex() == 0)
        return 0;
    const bool ended = m_Workspace->m_StateMachineOutput[l.m_StateMachineIndex]->m_TransitionEnded;
    const AnimationBlendTreePlayable* state = AnimationPlayableAs<AnimationBlendTreePlayable>(mixer->GetInput(current && !ended ? 0 : 1));
    return state != nullptr ? state->CountWeightedClips() : 0;
}

bool AnimatorControllerPlayable::GetAnimatorClipInfo(int32_t layer, bool current, dynamic_array<AnimatorClipInfo>& infos) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const LayerConstant& l = LayerAt(*m_Constant, layer);
    if (current && GetLayerStateMachineMemory(layer)->m_InterruptedPoseActive)
        return false;
    AnimationStateMachineMixerPlayable* mixer = GetStateMixer(l.m_StateMachineIndex, l.m_StateMachineSynchronizedLayerIndex);
    if (mixer == nullptr)
        return false;
    const bool ended = m_Workspace->m_StateMachineOutput[l.m_StateMachineIndex]->m_TransitionEnded;
    const int32_t input = current && !ended ? 0 : 1;
    const AnimationBlendTreePlayable* state = AnimationPlayableAs<AnimationBlendTreePlayable>(mixer->GetInput(input));
    if (state == nullptr)
        return true;
    const float w0 = mixer->GetInputWeight(0);
    const float w = input == 0 ? w0 : 1.0f - w0;
    for (int32_t k = 0; k < state->GetInputCount() - 1; ++k)
    {
        const AnimationClipPlayable* clip = state->GetClipInput(k);
        const float u = state->GetInputWeight(k);
        if (clip != nullptr && clip->GetClip() != nullptr && u != 0.0f)
            infos.push_back(AnimatorClipInfo{clip->GetClip()->GetInstanceID(), w * u});
    }
    return true;
}

void AnimatorControllerPlayable::SaveControllerState(RuntimeBaseAllocator& allocator)
{
    if (m_Memory == nullptr || m_SavedSize != 0)
        return;
    size_t size = 0;
    // The built memory stays in the records' block, unused, until they are freed.
    ControllerMemory* blob = CopyControllerMemoryToBlob(*m_Memory, m_Allocator, &size);
    m_Memory = blob;
    m_SavedSize = size;
    FindMachineRecords();
    (void)allocator;
}

void AnimatorControllerPlayable::RestoreControllerState(const ControllerMemory& saved, size_t savedSize, RuntimeBaseAllocator& allocator)
{
    if (m_Memory == nullptr || m_SavedSize == 0)
        SaveControllerState(allocator);
    if (m_Memory == nullptr)
        return;
    if (savedSize > m_SavedSize)
    {
        m_Allocator.Deallocate(m_Memory);
        m_Memory = static_cast<ControllerMemory*>(m_Allocator.Allocate(savedSize, 16));
        m_SavedSize = savedSize;
    }
    std::memcpy(static_cast<void*>(m_Memory), &saved, savedSize);
    FindMachineRecords();
    m_Memory->m_Restored = true;
    for (uint32_t i = 0; i < m_Constant->m_LayerCount; ++i)
    {
        const LayerConstant& layer = LayerAt(*m_Constant, int32_t(i));
        if (AnimationStateMachineMixerPlayable* mixer = GetStateMixer(layer.m_StateMachineIndex, layer.m_StateMachineSynchronizedLayerIndex))
            mixer->AdoptInterruptState(m_Memory->m_StateMachineMemory[layer.m_StateMachineIndex]->m_InterruptedPoseActive,
                                       m_Workspace->m_StateMachineOutput[layer.m_StateMachineIndex]->m_IKOnFeet);
    }
}

void AnimatorControllerPlayable::RefreshClips()
{
    if (!IsValid())
        return;
    const AnimationSetClip* clips;
    uint32_t clipCount;
    ClipList(clips, clipCount);
    for (int32_t i = 0; i < m_StateMachineCount; ++i)
    {
        const StateMachineConstant& machine = *m_Constant->m_StateMachineArray[i];
        const StateMachineMemory& memory = *m_Memory->m_StateMachineMemory[i];
        for (uint32_t s = 0; s < machine.m_SynchronizedLayerCount; ++s)
        {
            AnimationStateMachineMixerPlayable* mixer = m_StateMixers[i][s];
            if (mixer == nullptr)
                continue;
            for (int32_t current = 1; current >= 0; --current)
            {
                if (current == 1 && mixer->GetPoseInputIndex() == 0)
                    continue;
                const uint32_t index = current ? memory.m_CurrentStateIndex : memory.m_NextStateIndex;
                AnimationBlendTreePlayable* playable = mixer->StatePlayable(current);
                if (playable == nullptr || index >= machine.m_StateConstantCount)
                    continue;
                const BlendTreeConstant* tree = GetStateBlendTree(*machine.m_StateConstantArray[index], s);
                int32_t leaf = 0;
                for (uint32_t n = 0; tree != nullptr && n < tree->m_NodeCount; ++n)
                {
                    const BlendTreeNodeConstant& node = *tree->m_NodeArray[n];
                    if (node.m_ChildCount != 0 || node.m_ClipID == kNoClip)
                        continue;
                    if (AnimationClipPlayable* clip = playable->GetClipInput(leaf++))
                        clip->SetClip(node.m_ClipID < clipCount ? const_cast<AnimationClip*>(static_cast<const AnimationClip*>(clips[node.m_ClipID].m_Clip)) : nullptr);
                }
            }
        }
    }
}
