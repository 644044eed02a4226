#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Evaluation/ClipMusclePrecompute.h"
#include "Runtime/Animation/Human/HumanEvaluation.h"
#include "Runtime/Export/FeatureModuleScriptingClasses.h"

namespace
{
const ValueArray& DefaultsOf(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input)
{
    return input.defaultValues != nullptr ? *input.defaultValues : *constant.defaultValues;
}

} // namespace

AnimationClipPlayable::AnimationClipPlayable(int32_t outputType) : AnimationPlayable(outputType)
{
    m_Kind = kKind;
    SetFlag(kPlayableSilentFrame, true);
}

AnimationClipPlayable::~AnimationClipPlayable()
{
    m_ClipNode.Reset();
    DeallocateBindings();
}

void AnimationClipPlayable::AdvanceTime(double delta)
{
    if (!HasFlag(kPlayableTimeSetThisFrame))
        m_PreviousTime = float(time);
    Playable::AdvanceTime(delta);
}

void* AnimationClipPlayable::GetAsset() const { return m_Clip; }

ScriptingClassPtr AnimationClipPlayable::GetScriptClass() const { return GetAnimationModuleScriptingClasses().animationClipPlayable; }

bool AnimationClipPlayable::IsOfScriptType(ScriptingClassPtr klass) const { return klass == GetScriptClass() || Playable::IsOfScriptType(klass); }

void AnimationClipPlayable::SetClip(AnimationClip* clip)
{
    if (clip == m_Clip)
        return;
    m_Clip = clip;
    MarkBindingsDirty(*this);
}

void AnimationClipPlayable::AttachClip(AnimationClip* clip)
{
    m_ClipNode.Reset();
    if (clip == nullptr)
        return;
    m_ClipNode.userData = this;
    m_ClipNode.function = &AnimationClipPlayable::OnClipChanged;
    clip->GetDependents().Register(m_ClipNode);
}

void AnimationClipPlayable::OnClipChanged(void* userData, int32_t reason)
{
    AnimationClipPlayable& playable = *static_cast<AnimationClipPlayable*>(userData);
    MarkBindingsDirty(playable);
    if (reason == DependentCallbackList::kCleared)
        playable.m_Clip = nullptr;
}

float AnimationClipPlayable::SampleTime()
{
    const ClipMuscleConstant& muscle = *m_ClipConstant;
    // The normalized time GetClipInput gives; the rest of its record is for motion.
    const float length = ClipLength();
    const float current = length != 0.0f ? float(time) / length : 0.0f;
    float cycle = 0.0f;
    return ComputeClipTime(muscle.m_LoopTime, current, muscle.m_StartTime, muscle.m_StopTime, muscle.m_CycleOffset + m_CycleOffset, m_Speed, current < 0.0f,
                           m_NormalizedTime, cycle);
}

float AnimationClipPlayable::ClipLength() const { return m_ClipConstant != nullptr ? m_ClipConstant->m_StopTime - m_ClipConstant->m_StartTime : 0.0f; }

float AnimationClipPlayable::GetClipInput(const AnimationPlayableEvaluationInput& input, ClipMuscleInput& clipInput) const
{
    const float length = ClipLength();
    clipInput.m_Time = length != 0.0f ? float(time) / length : 0.0f;
    clipInput.m_PreviousTime = length != 0.0f ? m_PreviousTime / length : 0.0f;
    clipInput.m_Speed = m_Speed;
    clipInput.m_Mirror = m_Mirror;
    clipInput.m_CycleOffset = m_CycleOffset;
    clipInput.m_MotionAcrossCycles = input.absoluteRoot;
    clipInput.m_RemoveStartOffset = m_RemoveStartOffset;
    return clipInput.m_PreviousTime;
}

void AnimationClipPlayable::AllocateBindings(const AnimationPlayableEvaluationConstant& constant)
{
    if (m_Bound)
        return;
    const AnimationSetClip* entry = nullptr;
    for (int32_t i = 0; i < constant.clipCount && m_Clip != nullptr; ++i)
        if (constant.clips[i].m_Clip == m_Clip)
        {
            entry = &constant.clips[i];
            break;
        }
    const ClipMuscleConstant* muscle = m_Clip != nullptr ? m_Clip->GetValidMuscleClip() : nullptr;
    if (entry != nullptr && muscle != nullptr && muscle->m_Clip.Get() != nullptr)
    {
        m_ClipConstant = muscle;
        m_EventWeight = 0.0f;
        m_RootMotionCurvesPresent |= HasMotionCurves(*muscle) || HasRootCurves(*muscle);
        const ClipBindings& maps = entry->m_Bindings;
        const bool mapsRootPosition = constant.rootPositionIndex >= 0 && maps.m_PositionIndex && maps.m_PositionIndex[constant.rootPositionIndex] >= 0;
        const bool mapsRootRotation = constant.rootRotationIndex >= 0 && maps.m_QuaternionIndex && maps.m_QuaternionIndex[constant.rootRotationIndex] >= 0;
        m_AnimatesGenericRoot |= mapsRootPosition || mapsRootRotation;
        m_HasHumanCurves |= ::HasHumanCurves(*muscle);
        m_ClipBinding = &entry->m_Bindings;
        const Clip& clip = *muscle->m_Clip;
        const uint32_t curveCount = constant.boundCurvesOnly ? uint32_t(entry->m_CurveCount) : GetClipCurveCount(clip);
        m_ClipMemory = CreateClipMemoryForCount(clip, curveCount, BindingAllocator());
        m_PreviousClipMemory = CreateClipMemoryForCount(clip, curveCount, BindingAllocator());
        m_ClipOutput = CreateClipOutput(clip, BindingAllocator());
        m_PreviousClipOutput = CreateClipOutput(clip, BindingAllocator());
        m_FloatCount = 0;
        for (uint32_t v = 0; constant.valuesConstant != nullptr && v < constant.valuesConstant->m_Count; ++v)
            m_FloatCount += constant.valuesConstant->m_ValueArray[v].m_Type == kFloatType ? 1 : 0;
        m_DenseFloatRun = DenseFloatRunStart(clip, maps.m_FloatIndex, m_FloatCount);
        m_ClipMotion = static_cast<ClipMotionX*>(BindingAllocator().Allocate(sizeof(ClipMotionX), 16));
        new (m_ClipMotion) ClipMotionX();
        if (constant.rootMotionBoneIndex != -1 && constant.avatar != nullptr && !constant.avatar->m_AvatarSkeleton.IsNull())
        {
            const Skeleton& skeleton = *constant.avatar->m_AvatarSkeleton;
            m_RootMotionLocal = CreateSkeletonPose(skeleton, BindingAllocator());
            m_RootMotionGlobal = CreateSkeletonPose(skeleton, BindingAllocator());
            for (uint32_t i = 0; i < skeleton.m_Count; ++i)
                m_RootMotionLocal->m_X[i] = m_RootMotionGlobal->m_X[i] = XformIdentity();
        }
    }
    m_Bound = true;
    m_BindingsDirty = false;
}

void AnimationClipPlayable::DeallocateBindings()
{
    if (!m_Bound)
        return;
    DestroyClipMemory(m_ClipMemory, BindingAllocator());
    DestroyClipMemory(m_PreviousClipMemory, BindingAllocator());
    DestroyClipOutput(m_ClipOutput, BindingAllocator());
    DestroyClipOutput(m_PreviousClipOutput, BindingAllocator());
    if (m_ClipMotion != nullptr)
        BindingAllocator().Deallocate(m_ClipMotion);
    for (SkeletonPose* pose : {m_RootMotionLocal, m_RootMotionGlobal})
        if (pose != nullptr)
            DestroySkeletonPose(pose, BindingAllocator());
    DestroyStartStopValues();
    m_RootMotionLocal = m_RootMotionGlobal = nullptr;
    m_ClipMemory = m_PreviousClipMemory = nullptr;
    m_ClipOutput = m_PreviousClipOutput = nullptr;
    m_ClipMotion = nullptr;
    m_ClipConstant = nullptr;
    m_ClipBinding = nullptr;
    m_DenseFloatRun = -1;
    m_FloatCount = 0;
    m_Bound = false;
}

ValueArray* const* AnimationClipPlayable::StartStopValues(const AnimationPlayableEvaluationConstant& constant)
{
    if (m_StartStopConstant != constant.valuesConstant)
    {
        DestroyStartStopValues();
        for (ValueArray*& values : m_StartStop)
            values = CreateValueArray(constant.valuesConstant, m_Allocator);
        m_StartStopConstant = constant.valuesConstant;
    }
    else
        for (ValueArray* values : m_StartStop)
            ValueArrayReset(*values);
    return m_StartStop;
}

void AnimationClipPlayable::DestroyStartStopValues()
{
    for (ValueArray*& values : m_StartStop)
    {
        DestroyValueArray(values, m_Allocator);
        values = nullptr;
    }
    m_StartStopConstant = nullptr;
}

void AnimationClipPlayable::ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                                              AnimationPlayableEvaluationOutput& output)
{
    RootMotionPass(constant, input, output, true);
    SampleIKTarget(constant, input, output);
    m_RootMotionDone = true;
    m_RootMotionFrame = input.frame;
}

void AnimationClipPlayable::RootMotionPass(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                                           AnimationPlayableEvaluationOutput& output, bool floats)
{
    AnimationNodeOutput& node = *output.nodeOutput;
    const int32_t pos = constant.rootPositionIndex, rot = constant.rootRotationIndex, scl = constant.rootScaleIndex;
    node.m_RootMotionWritten |= m_RootMotionCurvesPresent || (input.rootMotion && m_AnimatesGenericRoot);
    if (m_ClipConstant == nullptr)
    {
        ClearMotion(node);
        if (constant.hasRootMotion || input.evaluateGenericValues)
        {
            ValueArrayMaskSetAll(*node.m_ValuesMask, false);
            ValueArrayMaskSetSlots(pos, rot, scl, *node.m_ValuesMask, !m_WriteDefaults);
        }
        if (!m_WriteDefaults && input.valuesBelow != nullptr)
        {
            ValueArrayCopySlots(pos, rot, scl, *input.valuesBelow, *node.m_Values);
            if (input.evaluateGenericValues && input.bindingMask != nullptr)
            {
                ValueArrayMaskCopyFloats(*input.bindingMask, *node.m_ValuesMask);
                ValueArrayCopyFloatsMasked(*input.valuesBelow, *node.m_Values, *node.m_ValuesMask);
            }
        }
        return;
    }
    const ClipMuscleConstant& muscle = *m_ClipConstant;
    const Clip& clip = *muscle.m_Clip;
    ClipMuscleInput clipInput;
    const float previous = GetClipInput(input, clipInput);
    float normalized = 0.0f, cycle = 0.0f;
    if (input.rootMotion)
    {
        ClearClipOutput(*m_PreviousClipOutput, m_PreviousClipOutput->m_Count);
        const float t = ComputeClipTime(muscle.m_LoopTime, previous, muscle.m_StartTime, muscle.m_StopTime, muscle.m_CycleOffset + m_CycleOffset, m_Speed,
                                        previous < 0.0f, normalized, cycle);
        EvaluateClip(clip, t, *m_ClipMemory, *m_PreviousClipOutput);
    }
    const float t = SampleTime();
    EvaluateClip(clip, t, *m_ClipMemory, *m_ClipOutput);

    if (constant.hasRootMotion || input.evaluateGenericValues)
    {
        const ValueArray* defaults = &DefaultsOf(constant, input);
        if (!input.additive && !m_WriteDefaults && input.valuesBelow != nullptr)
            defaults = input.valuesBelow;
        ValueArrayMaskSetAll(*node.m_ValuesMask, false);
        // A set without root slots, as most generic ones are, has nothing to write here.
        if (pos >= 0 || rot >= 0 || scl >= 0)
            RootValuesFromClip(pos, rot, scl, *defaults, *m_ClipOutput, *m_ClipBinding, *node.m_Values, *node.m_ValuesMask, m_WriteDefaults);
        if (input.evaluateGenericValues && floats)
            FloatValuesFromClip(*defaults, *m_ClipOutput, *m_ClipBinding, *node.m_Values, *node.m_ValuesMask, m_WriteDefaults, input.bindingMask);
        if (constant.hasRootMotion && input.bindingMask != nullptr && (input.additive || (muscle.m_LoopTime && muscle.m_LoopBlend)))
        {
            xform start, stop, reference;
            ClipRootStartStop(pos, rot, scl, muscle, *m_ClipBinding, *input.bindingMask, start, stop, reference);
            if (input.additive)
                ValueArraySubSlots(pos, rot, scl, reference, *node.m_ValuesMask, *node.m_Values);
            if (muscle.m_LoopTime && muscle.m_LoopBlend)
                ValueArrayLoopSlots(pos, rot, scl, start, stop, *node.m_ValuesMask, *node.m_Values, m_NormalizedTime);
        }
    }

    const bool human = constant.isHuman;
    if (input.rootMotion)
    {
        // Only the motion takes the gravity weight.
        float gravity = human ? (muscle.m_LoopBlendPositionY ? 1.0f : 0.0f)
                              : (AvatarHasHumanDescription(constant.avatar) || constant.rootMotionBoneIndex < 0 ? 1.0f : (muscle.m_LoopBlendPositionY ? 1.0f : 0.0f));
        if (input.evaluateGenericValues && constant.gravityWeightIndex >= 0 && node.m_ValuesMask->m_FloatValues[constant.gravityWeightIndex])
            gravity = node.m_Values->m_FloatValues[constant.gravityWeightIndex];
        FillGenericRootValues(pos, rot, muscle, *m_PreviousClipOutput, *m_ClipOutput, *m_ClipBinding, m_GenericRoot);
        EvaluateClipMuscle(muscle, clipInput, m_PreviousClipOutput->m_Values, m_ClipOutput->m_Values, &m_GenericRoot, *node.m_MotionOutput, *m_ClipMotion, human,
                           false);
        node.m_MotionOutput->m_GravityWeight = gravity;
        if (input.additive)
            MotionOutputResetKeepWeights(*node.m_MotionOutput);
    }
    else if (human || input.absoluteRoot)
    {
        MotionOutput scratch;
        ClipMuscleInput current = clipInput;
        current.m_PreviousTime = current.m_Time;
        EvaluateClipMuscle(muscle, current, m_ClipOutput->m_Values, m_ClipOutput->m_Values, nullptr, scratch, *m_ClipMotion, human, !human);
    }

    if (input.absoluteRoot)
    {
        if (m_ClipMotion->m_HasPosition && pos >= 0)
        {
            node.m_Values->m_PositionValues[pos] = m_ClipMotion->m_MotionX.t;
            node.m_ValuesMask->m_PositionValues[pos] = true;
        }
        if (m_ClipMotion->m_HasRotation && rot >= 0)
        {
            node.m_Values->m_QuaternionValues[rot] = m_ClipMotion->m_MotionX.q;
            node.m_ValuesMask->m_QuaternionValues[rot] = true;
        }
    }

    if (floats && input.evaluateGenericValues && input.bindingMask != nullptr && (input.additive || (muscle.m_LoopTime && muscle.m_LoopBlend)))
    {
        ValueArray* const* poses = StartStopValues(constant);
        ValueArray &start = *poses[0], &stop = *poses[1], &reference = *poses[2];
        ClipStartStopFloats(muscle, *m_ClipBinding, *input.bindingMask, start, stop, reference);
        if (input.additive)
            ValueArraySubFloats(reference, *node.m_ValuesMask, *node.m_Values);
        if (muscle.m_LoopTime && muscle.m_LoopBlend)
            ValueArrayLoopFloats(start, stop, *node.m_ValuesMask, *node.m_Values, m_NormalizedTime);
    }
}

// Inline into the values pass, its one caller.
[[gnu::always_inline]] inline bool AnimationClipPlayable::SampleFloatsDirect(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                                                                             AnimationNodeOutput& node)
{
    // What the two passes would do beyond copying the floats out of the sample: motion, root
    // slots, corrections, poses, or a value the binding mask holds back.
    if (m_DenseFloatRun < 0 || input.rootMotion || input.additive || input.absoluteRoot || constant.isHuman)
        return false;
    const ClipMuscleConstant& muscle = *m_ClipConstant;
    if ((muscle.m_LoopTime && muscle.m_LoopBlend) || constant.rootPositionIndex >= 0 || constant.rootRotationIndex >= 0 || constant.rootScaleIndex >= 0)
        return false;
    ValueArray& values = *node.m_Values;
    const uint32_t count = m_FloatCount;
    if (values.m_FloatCount != count || values.m_PositionCount != 0 || values.m_QuaternionCount != 0 || values.m_ScaleCount != 0 || values.m_IntCount != 0)
        return false;
    if (input.bindingMask != nullptr && std::memchr(input.bindingMask->m_FloatValues.Get(), 0, count) != nullptr)
        return false;
    node.m_RootMotionWritten |= m_RootMotionCurvesPresent;
    const float t = SampleTime();
    EvaluateDenseCurves(muscle.m_Clip->m_DenseClip, t, uint32_t(m_DenseFloatRun), count, values.m_FloatValues.Get());
    std::fill_n(node.m_ValuesMask->m_FloatValues.Get(), count, true);
    return true;
}

void AnimationClipPlayable::SampleIKTarget(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                                           AnimationPlayableEvaluationOutput& output)
{
    if (m_ClipConstant == nullptr || input.pass.ikPassIndex == -1 || !input.rootMotion)
        return;
    const ClipMuscleConstant& muscle = *m_ClipConstant;
    ClearClipOutput(*m_PreviousClipOutput, m_PreviousClipOutput->m_Count);
    ClipMuscleInput clipInput;
    GetClipInput(input, clipInput);
    clipInput.m_MotionAcrossCycles = 1;
    clipInput.m_Time = clipInput.m_PreviousTime = input.pass.ikPassTime;
    float normalized = 0.0f, cycle = 0.0f;
    const float t = ComputeClipTime(muscle.m_LoopTime, clipInput.m_Time, muscle.m_StartTime, muscle.m_StopTime, muscle.m_CycleOffset + m_CycleOffset, m_Speed,
                                    clipInput.m_Time < 0.0f, normalized, cycle);
    EvaluateClip(*muscle.m_Clip, t, *m_PreviousClipMemory, *m_PreviousClipOutput);
    MotionOutput scratch;
    ClipMotionX local;
    GenericRootValues root;
    FillGenericRootValues(constant.rootPositionIndex, constant.rootRotationIndex, muscle, *m_PreviousClipOutput, *m_PreviousClipOutput, *m_ClipBinding, root);
    EvaluateClipMuscle(muscle, clipInput, m_PreviousClipOutput->m_Values, m_PreviousClipOutput->m_Values, &root, scratch, local, constant.isHuman, false);
    xform target = local.m_MotionX;
    const int32_t pass = input.pass.ikPassIndex;
    if (constant.isHuman && pass >= 1 && pass <= 5)
    {
        HumanPose pose;
        EvaluateClipHumanPose(muscle, clipInput, m_PreviousClipOutput->m_Values, local, pose);
        const xform& g = pass == 1 ? pose.m_RootX : pose.m_GoalArray[pass - 2].m_X;
        target = XformMul(target, g);
    }
    output.nodeOutput->m_MotionOutput->m_MotionX = XformInvMul(m_ClipMotion->m_MotionX, target);
}

void AnimationClipPlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                                             AnimationPlayableEvaluationOutput& output)
{
    // A sample left from a root-motion pass whose values pass never came is stale.
    if (!m_RootMotionDone || m_RootMotionFrame != input.frame)
    {
        if (SampleFloatsDirect(constant, input, *output.nodeOutput))
        {
            m_RootMotionDone = false;
            return;
        }
        // The values below write every selected float again; only root motion reads one first.
        RootMotionPass(constant, input, output, input.rootMotion);
        // Only a root-motion pass samples an IK target; the call alone costs the values pass.
        if (input.rootMotion)
            SampleIKTarget(constant, input, output);
    }
    AnimationNodeOutput& node = *output.nodeOutput;
    const int32_t pos = constant.rootPositionIndex, rot = constant.rootRotationIndex, scl = constant.rootScaleIndex;
    if (m_ClipConstant == nullptr)
    {
        if (m_WriteDefaults)
            ValueArrayMaskSetAll(*node.m_ValuesMask, false);
        else
        {
            ValueArrayMaskSetAll(*node.m_ValuesMask, true);
            ValueArrayMaskSetSlots(pos, rot, scl, *node.m_ValuesMask, false);
            if (input.bindingMask != nullptr)
                ValueArrayMaskCopyFloats(*input.bindingMask, *node.m_ValuesMask);
            if (input.valuesBelow != nullptr)
                ValueArrayCopyMasked(*input.valuesBelow, *node.m_Values, *node.m_ValuesMask);
        }
        if (constant.isHuman)
        {
            ClearMotion(node);
            ClearHuman(node);
        }
        m_RootMotionDone = false;
        return;
    }
    const ClipMuscleConstant& muscle = *m_ClipConstant;
    const ValueArray* defaults = constant.defaultValues;
    if (!input.additive && !m_WriteDefaults && input.valuesBelow != nullptr)
        defaults = input.valuesBelow;
    ValuesFromClip(*defaults, *m_ClipOutput, *m_ClipBinding, kClipObjectReferenceStride, *node.m_Values, *node.m_ValuesMask, m_WriteDefaults, input.bindingMask);
    const bool loopBlend = muscle.m_LoopTime && muscle.m_LoopBlend;
    ValueArray* start = nullptr;
    ValueArray* stop = nullptr;
    ValueArray* reference = nullptr;
    if ((input.additive || loopBlend) && input.bindingMask != nullptr)
    {
        ValueArray* const* poses = StartStopValues(constant);
        start = poses[0], stop = poses[1], reference = poses[2];
        ClipStartStopValues(muscle, *m_ClipBinding, *input.bindingMask, *start, *stop, *reference);
    }
    if (input.rootMotion && !input.additive && m_RootMotionLocal != nullptr && !AvatarIsHuman(constant.avatar))
    {
        ComputeGenericRootMotion(*constant.avatar, constant.nodeSlots, m_ClipMotion->m_MotionX, *node.m_Values, *m_RootMotionLocal, *m_RootMotionGlobal);
        if (start != nullptr && loopBlend)
        {
            ComputeGenericRootMotion(*constant.avatar, constant.nodeSlots, m_GenericRoot.start, *start, *m_RootMotionLocal, *m_RootMotionGlobal);
            ComputeGenericRootMotion(*constant.avatar, constant.nodeSlots, m_GenericRoot.stop, *stop, *m_RootMotionLocal, *m_RootMotionGlobal);
        }
    }
    if (start != nullptr)
    {
        if (input.additive)
            ValueArraySub(*reference, *node.m_ValuesMask, *node.m_Values);
        if (loopBlend)
            ValueArrayLoop(*start, *stop, *node.m_ValuesMask, *node.m_Values, m_NormalizedTime);
    }
    if (constant.isHuman)
    {
        output.applyFootIK |= m_ApplyFootIK;
        node.m_HumanWritten |= m_HasHumanCurves ? 1u : 0u;
        if (node.m_HumanPose != nullptr)
        {
            ClipMuscleInput clipInput;
            GetClipInput(input, clipInput);
            EvaluateClipHumanPose(muscle, clipInput, m_ClipOutput->m_Values, *m_ClipMotion, *node.m_HumanPose);
            if (node.m_HumanPoseBase != nullptr)
                HumanPoseCopy(*node.m_HumanPoseBase, *node.m_HumanPose);
        }
    }
    m_RootMotionDone = false;
}

void AnimationClipPlayable::CollectAnimationClips(dynamic_array<AnimationClip*>& clips)
{
    if (m_Clip != nullptr)
        clips.push_back(m_Clip);
    AnimationPlayable::CollectAnimationClips(clips);
}

void AnimationClipPlayable::CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& playables)
{
    playables.push_back(this);
    AnimationPlayable::CollectClipPlayables(playables);
}

void AnimationClipPlayable::CollectAnimationEvents(dynamic_array<AnimationEventWindow>& events, float weight)
{
    if (m_Clip == nullptr || m_ClipConstant == nullptr || m_Clip->GetEvents().empty())
        return;
    const bool starting = weight > 0.0f && m_EventWeight == 0.0f;
    const bool stopping = weight == 0.0f && m_EventWeight > 0.0f;
    m_EventWeight = weight;
    if (weight > 0.0f || stopping)
    {
        const ClipMuscleConstant& muscle = *m_ClipConstant;
        const float length = ClipLength();
        const float divisor = length != 0.0f ? length : 1.0f;
        const bool overridden = m_TimeOverride[0] != -1.0f;
        const float from = overridden ? m_TimeOverride[0] : m_PreviousTime / divisor;
        const float to = overridden ? m_TimeOverride[1] : float(time) / divisor;
        const float cycleOffset = muscle.m_CycleOffset + m_CycleOffset;
        const bool negative = time < 0.0;
        float normalized = 0.0f, fromCycle = 0.0f, toCycle = 0.0f;
        AnimationEventWindow window;
        window.fromTime = ComputeClipTime(muscle.m_LoopTime, from, muscle.m_StartTime, muscle.m_StopTime, cycleOffset, m_Speed, negative, normalized, fromCycle);
        window.toTime = ComputeClipTime(muscle.m_LoopTime, to, muscle.m_StartTime, muscle.m_StopTime, cycleOffset, m_Speed, negative, normalized, toCycle);
        const float direction = m_Speed * (m_StateMachineMemory != nullptr ? m_SpeedModifier : 1.0f);
        if (toCycle > fromCycle && direction > 0.0f)
            window.toTime += length * (toCycle - fromCycle);
        else if (toCycle < fromCycle && direction < 0.0f)
            window.toTime -= length * (fromCycle - toCycle);
        if (starting)
            window.fromTime -= std::copysign(1e-6f, direction);
        if (stopping && muscle.m_LoopTime && m_StateMachineMemory != nullptr)
        {
            const float startTime = m_StateMachineMemory->m_TransitionStartTime;
            float endCycle = 0.0f;
            float end = ComputeClipTime(muscle.m_LoopTime, startTime, muscle.m_StartTime, muscle.m_StopTime, cycleOffset, m_Speed, startTime < 0.0f, normalized, endCycle);
            if (endCycle != 0.0f && end == 0.0f)
                end += length;
            end += m_StateMachineMemory->m_TransitionFixedDuration ? m_StateMachineMemory->m_TransitionDuration : m_StateMachineMemory->m_TransitionDuration * length;
            if (std::fabs(end - muscle.m_StopTime) <= 1e-6f)
                end = muscle.m_StopTime;
            if (window.toTime >= end)
            {
                window.toTime = end;
                float whole;
                if (length != 0.0f && std::modf(end / length, &whole) == 0.0f)
                    window.fire = false;
                if (window.fromTime > end)
                    window.fromTime = end;
            }
        }
        window.clip = m_Clip;
        window.nameID = m_State.nameID;
        window.pathID = m_State.pathID;
        window.fullPathID = m_State.fullPathID;
        window.stateNormalizedTime = m_StateNormalizedTime;
        window.stateDuration = m_StateDuration;
        window.stateSpeed = m_StateSpeed;
        window.speedModifier = m_SpeedModifier;
        window.tagID = m_State.tagID;
        window.loop = m_State.loop;
        window.clipInstanceID = m_Clip->GetInstanceID();
        window.weight = weight;
        window.direction = direction;
        events.push_back(window);
    }
    AnimationPlayable::CollectAnimationEvents(events, weight);
}
