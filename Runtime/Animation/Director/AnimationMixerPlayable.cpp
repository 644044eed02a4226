#include "Runtime/Animation/Director/AnimationMixerPlayable.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Director/AnimationBlendTreePlayback.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationPosePlayable.h"
#include "Runtime/Animation/Evaluation/BlendTreeEvaluation.h"
#include "Runtime/Export/FeatureModuleScriptingClasses.h"

namespace
{
const ValueArray* MixDefaults(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input)
{
    if (input.additive)
        return nullptr;
    return input.defaultValues != nullptr ? input.defaultValues : constant.defaultValues;
}
} // namespace

// The steps of the root-motion pass.
struct MixerRootMotionPass
{
    static void Evaluate(AnimationPlayable& in, const AnimationPlayableEvaluationConstant& c, const AnimationPlayableEvaluationInput& i,
                         AnimationPlayableEvaluationOutput& o)
    {
        in.ProcessRootMotion(c, i, o);
    }
    static void Clear(AnimationMixerPlayable&, const AnimationPlayableEvaluationConstant& c, const AnimationPlayableEvaluationInput& i, AnimationNodeOutput& out)
    {
        if (c.hasRootMotion)
            ValueArrayMaskSetSlots(c.rootPositionIndex, c.rootRotationIndex, c.rootScaleIndex, *out.m_ValuesMask, false);
        if (i.evaluateGenericValues)
            ValueArrayMaskClearFloats(*out.m_ValuesMask);
        ClearMotion(out);
    }
    static void Begin(AnimationMixerPlayable&, const AnimationPlayableEvaluationConstant& c, const AnimationPlayableEvaluationInput& i, AnimationNodeOutput& out)
    {
        if (i.rootMotion)
            MotionOutputClear(*out.m_MotionOutput, c.isHuman);
        if (c.hasRootMotion)
            ValueArrayMaskSetSlots(c.rootPositionIndex, c.rootRotationIndex, c.rootScaleIndex, *out.m_ValuesMask, false);
        if (i.evaluateGenericValues)
            ValueArrayMaskClearFloats(*out.m_ValuesMask);
    }
    static void Add(AnimationMixerPlayable& m, const AnimationPlayableEvaluationConstant& c, const AnimationPlayableEvaluationInput& i, AnimationPlayableEvaluationOutput& o,
                    const AnimationPlayableEvaluationOutput& work, float w)
    {
        AnimationNodeOutput& out = *o.nodeOutput;
        const AnimationNodeOutput& in = *work.nodeOutput;
        out.m_RootMotionWritten |= in.m_RootMotionWritten;
        if (i.rootMotion)
            MotionOutputAccumulate(*out.m_MotionOutput, *in.m_MotionOutput, c.isHuman, i.bodyMask, w);
        if (c.hasRootMotion)
            ValueArrayBlendAddSlots(c.rootPositionIndex, c.rootRotationIndex, c.rootScaleIndex, *in.m_Values, *in.m_ValuesMask, *out.m_Values, *out.m_ValuesMask,
                                    *m.m_Weights, w);
        if (i.evaluateGenericValues)
            ValueArrayBlendAddFloats(*in.m_Values, *in.m_ValuesMask, *out.m_Values, *out.m_ValuesMask, *m.m_Weights, w);
    }
    static void End(AnimationMixerPlayable& m, const AnimationPlayableEvaluationConstant& c, const AnimationPlayableEvaluationInput& i, AnimationNodeOutput& out,
                    float sum)
    {
        const ValueArray* defaults = MixDefaults(c, i);
        if (c.hasRootMotion)
            ValueArrayBlendEndSlots(c.rootPositionIndex, c.rootRotationIndex, c.rootScaleIndex, defaults, *out.m_ValuesMask, *m.m_Weights, *out.m_Values);
        if (i.evaluateGenericValues)
            ValueArrayBlendEndFloats(defaults, *out.m_ValuesMask, *m.m_Weights, *out.m_Values);
        if (i.rootMotion)
            MotionOutputAccumulateEnd(*out.m_MotionOutput, c.isHuman, i.bodyMask, sum);
    }
};

// The steps of the animation pass.
struct MixerAnimationPass
{
    static void Evaluate(AnimationPlayable& in, const AnimationPlayableEvaluationConstant& c, const AnimationPlayableEvaluationInput& i,
                         AnimationPlayableEvaluationOutput& o)
    {
        in.ProcessAnimation(c, i, o);
    }
    static void Clear(AnimationMixerPlayable&, const AnimationPlayableEvaluationConstant&, const AnimationPlayableEvaluationInput&, AnimationNodeOutput& out)
    {
        ValueArrayMaskSetAll(*out.m_ValuesMask, false);
        ClearHuman(out);
    }
    static void Begin(AnimationMixerPlayable& m, const AnimationPlayableEvaluationConstant& c, const AnimationPlayableEvaluationInput& i, AnimationNodeOutput& out)
    {
        if (i.evaluateGenericValues)
            ValueArrayMaskCopyFloats(*out.m_ValuesMask, *m.m_SavedMask);
        ValueArrayMaskClear(*out.m_ValuesMask);
        if (c.isHuman)
        {
            if (out.m_HumanPose != nullptr)
                HumanPoseZero(*out.m_HumanPose);
            if (out.m_HumanPoseBase != nullptr)
                HumanPoseZero(*out.m_HumanPoseBase);
        }
    }
    static void Add(AnimationMixerPlayable& m, const AnimationPlayableEvaluationConstant& c, const AnimationPlayableEvaluationInput&, AnimationPlayableEvaluationOutput& o,
                    const AnimationPlayableEvaluationOutput& work, float w)
    {
        AnimationNodeOutput& out = *o.nodeOutput;
        const AnimationNodeOutput& in = *work.nodeOutput;
        ValueArrayBlendAdd(*in.m_Values, *in.m_ValuesMask, *out.m_Values, *out.m_ValuesMask, *m.m_Weights, w);
        if (!c.isHuman)
            return;
        o.applyFootIK |= work.applyFootIK;
        o.secondFlag |= work.secondFlag;
        out.m_HumanWritten |= in.m_HumanWritten;
        if (out.m_HumanPose != nullptr && in.m_HumanPose != nullptr)
            HumanPoseAccumulate(*out.m_HumanPose, *in.m_HumanPose, w);
        if (out.m_HumanPoseBase != nullptr && in.m_HumanPoseBase != nullptr)
            HumanPoseAccumulate(*out.m_HumanPoseBase, *in.m_HumanPoseBase, w);
    }
    static void End(AnimationMixerPlayable& m, const AnimationPlayableEvaluationConstant& c, const AnimationPlayableEvaluationInput& i, AnimationNodeOutput& out,
                    float sum)
    {
        ValueArrayBlendEnd(MixDefaults(c, i), *out.m_ValuesMask, *m.m_Weights, *out.m_Values);
        if (i.evaluateGenericValues)
            ValueArrayMaskOrFloats(*m.m_SavedMask, *out.m_ValuesMask);
        if (c.isHuman)
        {
            if (out.m_HumanPose != nullptr)
                HumanPoseAccumulateEnd(*out.m_HumanPose, sum);
            if (out.m_HumanPoseBase != nullptr)
                HumanPoseAccumulateEnd(*out.m_HumanPoseBase, sum);
        }
    }
};

AnimationMixerPlayable::AnimationMixerPlayable(int32_t outputType)
    : AnimationPlayable(outputType), m_ActiveWeights(kMemAnimation), m_ActiveInputs(kMemAnimation)
{
    plainNative = true;
}

AnimationMixerPlayable::~AnimationMixerPlayable() { DeallocateBindings(); }

ScriptingClassPtr AnimationMixerPlayable::GetScriptClass() const { return GetAnimationModuleScriptingClasses().animationMixerPlayable; }

bool AnimationMixerPlayable::IsOfScriptType(ScriptingClassPtr klass) const { return klass == GetScriptClass() || Playable::IsOfScriptType(klass); }

bool AnimationMixerPlayable::ConnectInput(Playable* source, int32_t port, int32_t sourcePort)
{
    const bool connected = AnimationPlayable::ConnectInput(source, port, sourcePort);
    m_ActiveWeights.reserve(GetInputCount());
    m_ActiveInputs.reserve(GetInputCount());
    return connected;
}

void AnimationMixerPlayable::AllocateBindings(const AnimationPlayableEvaluationConstant& constant)
{
    if (m_Bound)
        return;
    if (!constant.loneInputs)
        MakeMixingRecords(constant);
    m_Bound = true;
    m_BindingsDirty = false;
}

void AnimationMixerPlayable::MakeMixingRecords(const AnimationPlayableEvaluationConstant& constant)
{
    m_Weights = CreateValueArrayWeight(constant.valuesConstant, BindingAllocator());
    m_SavedMask = CreateValueArrayMask(constant.valuesConstant, BindingAllocator());
    m_WorkNode = CreateAnimationNodeOutput(constant.valuesConstant, constant.isHuman, constant.onePose, BindingAllocator());
}

void AnimationMixerPlayable::DeallocateBindings()
{
    if (!m_Bound)
        return;
    if (m_WorkNode != nullptr)
    {
        DestroyValueArrayWeight(m_Weights, BindingAllocator());
        DestroyValueArrayMask(m_SavedMask, BindingAllocator());
        DestroyAnimationNodeOutput(m_WorkNode, BindingAllocator());
    }
    m_Weights = nullptr;
    m_SavedMask = nullptr;
    m_WorkNode = nullptr;
    m_Bound = false;
}

template <class Pass>
void AnimationMixerPlayable::Mix(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                                 AnimationPlayableEvaluationOutput& output)
{
    m_ActiveInputs.clear();
    m_ActiveWeights.clear();
    // The lists are filled from the second active input on: a lone input, the common case,
    // leaves their storage untouched.
    AnimationPlayable* first = nullptr;
    float firstWeight = 0.0f;
    for (int32_t i = 0; i < GetInputCount(); ++i)
    {
        float w;
        AnimationPlayable* in = GetMixedInput(*this, i, w);
        if (in == nullptr)
            continue;
        if (first == nullptr)
        {
            first = in;
            firstWeight = w;
            continue;
        }
        if (m_ActiveInputs.empty())
        {
            m_ActiveInputs.push_back(first);
            m_ActiveWeights.push_back(firstWeight);
        }
        m_ActiveInputs.push_back(in);
        m_ActiveWeights.push_back(w);
    }
    AnimationNodeOutput& out = *output.nodeOutput;
    if (first == nullptr || !m_Bound)
    {
        Pass::Clear(*this, constant, input, out);
        return;
    }
    if (m_ActiveInputs.empty())
    {
        if (firstWeight == 1.0f)
        {
            Pass::Evaluate(*first, constant, input, output);
            return;
        }
        m_ActiveInputs.push_back(first);
        m_ActiveWeights.push_back(firstWeight);
    }
    // Bound for a lone input, it mixes after all: the records come from its own heap, as a
    // rebind from a pass would make them.
    if (m_WorkNode == nullptr)
    {
        m_BindingAllocator = &m_Allocator;
        MakeMixingRecords(constant);
    }
    Pass::Begin(*this, constant, input, out);
    // The accumulator restarts each value at its first write under the cleared mask.
    ValueArrayMaskClear(*m_WorkNode->m_ValuesMask);
    float sum = 0.0f;
    for (size_t j = 0; j < m_ActiveInputs.size(); ++j)
    {
        AnimationPlayableEvaluationOutput work;
        work.nodeOutput = m_WorkNode;
        Pass::Evaluate(*m_ActiveInputs[j], constant, input, work);
        Pass::Add(*this, constant, input, output, work, m_ActiveWeights[j]);
        sum += m_ActiveWeights[j];
    }
    Pass::End(*this, constant, input, out, sum);
}

AnimationPlayable* AnimationMixerPlayable::SoleInput() const
{
    // As Mix chooses: unbound (without its work node), it evaluates nothing. The flag lies in
    // the lines a visit reads already; the work node does not.
    if (!m_Bound)
        return nullptr;
    AnimationPlayable* sole = nullptr;
    for (int32_t i = 0; i < GetInputCount(); ++i)
    {
        float w;
        AnimationPlayable* in = GetMixedInput(*this, i, w);
        if (in == nullptr)
            continue;
        if (sole != nullptr || w != 1.0f)
            return nullptr;
        sole = in;
    }
    return sole;
}

void AnimationMixerPlayable::ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                                               AnimationPlayableEvaluationOutput& output)
{
    Mix<MixerRootMotionPass>(constant, input, output);
}

void AnimationMixerPlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                                              AnimationPlayableEvaluationOutput& output)
{
    Mix<MixerAnimationPass>(constant, input, output);
}

// ---- blend-tree playable ----

void AnimationBlendTreePlayable::CreateClipInputs(PlayableGraph& graph, int32_t clipCount)
{
    SetInputCount(clipCount);
    for (int32_t i = 0; i < clipCount; ++i)
    {
        AnimationClipPlayable* clip = CreateAnimationPlayable<AnimationClipPlayable>(graph);
        ConnectInternal(clip, this, 0, i);
        SetInputWeight(i, 0.0f);
    }
}

AnimationClipPlayable* AnimationBlendTreePlayable::GetClipInput(int32_t index) const
{
    return index >= 0 && index < GetInputCount() ? AnimationPlayableAs<AnimationClipPlayable>(GetInput(index)) : nullptr;
}

AnimationPosePlayable* AnimationBlendTreePlayable::GetDefaultPoseInput() const
{
    return GetInputCount() > 0 ? AnimationPlayableAs<AnimationPosePlayable>(GetInput(GetInputCount() - 1)) : nullptr;
}

void AnimationBlendTreePlayable::ConnectBlendTree(const BlendTreeConstant* tree, const StateConstant* state, const AnimationSetClip* clips, uint32_t clipCount)
{
    if (tree == nullptr || state == nullptr)
        return;
    ClipPlayableStateIdentity identity{state->m_NameID, state->m_PathID, state->m_FullPathID, state->m_TagID, state->m_Loop};
    int32_t next = 0;
    for (uint32_t n = 0; n < tree->m_NodeCount; ++n)
    {
        const BlendTreeNodeConstant& node = *tree->m_NodeArray[n];
        if (node.m_ChildCount != 0 || node.m_ClipID == kNoClip)
            continue;
        if (AnimationClipPlayable* clip = GetClipInput(next))
        {
            AnimationClip* asset = node.m_ClipID < clipCount ? const_cast<AnimationClip*>(static_cast<const AnimationClip*>(clips[node.m_ClipID].m_Clip)) : nullptr;
            clip->SetClip(asset);
            clip->SetStateIdentity(identity);
        }
        ++next;
    }
    m_ActiveClipCount = next;
    for (int32_t i = next; i < GetInputCount() - 1; ++i)
        if (AnimationClipPlayable* clip = GetClipInput(i))
            clip->SetClip(nullptr);
    m_IKOnFeet = state->m_IKOnFeet;
    m_WriteDefaults = state->m_WriteDefaultValues;
    m_StateSpeed = state->m_Speed;
}

void AnimationBlendTreePlayable::SetLeafWeights(const BlendTreeConstant& tree, const StateConstant& state, const BlendTreeInput& input, BlendTreeOutput& output,
                                                BlendTreeWorkspace& workspace, const AnimationSetClip* clips, uint32_t clipCount, bool mirror, float cycleOffset)
{
    EvaluateBlendTree(tree, input, output, workspace, clips, clipCount);
    for (int32_t k = 0; k < int32_t(output.m_MaxBlendedClip) && k < m_ActiveClipCount; ++k)
    {
        const BlendTreeNodeOutput& leaf = output.m_OutputBlendArray[k];
        if (leaf.m_ID == kNoClip)
            break;
        const int32_t index = int32_t(leaf.m_LeafOrder);
        AnimationClipPlayable* clip = GetClipInput(index);
        if (clip == nullptr)
            continue;
        SetInputWeight(index, leaf.m_BlendValue);
        SetLeafPlayback(*clip, leaf, state, mirror, cycleOffset);
    }
}

bool AnimationBlendTreePlayable::SetClipTimes(const float& duration, const float& speedModifier, bool driven, float timeSource, float normalizedTime,
                                              float previousNormalizedTime)
{
    bool anyWeighted = false;
    for (int32_t i = 0; i < GetInputCount() - 1; ++i)
    {
        const float w = GetInputWeight(i);
        AnimationClipPlayable* clip = GetClipInput(i);
        if (w == 0.0f || clip == nullptr || clip->GetClip() == nullptr)
            continue;
        anyWeighted |= w > 0.0f;
        SetClipTime(*clip, duration, speedModifier, driven, timeSource, normalizedTime, previousNormalizedTime);
    }
    return anyWeighted;
}

int32_t AnimationBlendTreePlayable::CountWeightedClips() const
{
    int32_t count = 0;
    for (int32_t i = 0; i < GetInputCount() - 1; ++i)
        count += GetInputWeight(i) != 0.0f;
    return count;
}

// ---- state-machine mixer ----

AnimationBlendTreePlayable* AnimationStateMachineMixerPlayable::StatePlayable(int32_t k) const
{
    const int32_t index = k ^ 1;
    return index < GetInputCount() ? AnimationPlayableAs<AnimationBlendTreePlayable>(GetInput(index)) : nullptr;
}

AnimationPosePlayable* AnimationStateMachineMixerPlayable::PosePlayable() const
{
    return m_PoseInputIndex < GetInputCount() ? AnimationPlayableAs<AnimationPosePlayable>(GetInput(m_PoseInputIndex)) : nullptr;
}

void AnimationStateMachineMixerPlayable::Reconnect(Playable* input, int32_t port)
{
    if (input != nullptr)
        ConnectInternal(input, this, 0, port);
}

void AnimationStateMachineMixerPlayable::CompleteTransition()
{
    if (GetInputCount() < 3)
        return;
    Playable* in0 = GetInput(0);
    Playable* in1 = GetInput(1);
    Playable* in2 = GetInput(2);
    if (m_PoseInputIndex != 0)
    {
        Disconnect(this, 0);
        Disconnect(this, 1);
        Reconnect(in1, 0);
        Reconnect(in0, 1);
        if (AnimationBlendTreePlayable* old = AnimationPlayableAs<AnimationBlendTreePlayable>(in0))
            for (int32_t i = 0; i < old->GetInputCount() - 1; ++i)
            {
                old->SetInputWeight(i, 0.0f);
                if (AnimationClipPlayable* clip = old->GetClipInput(i))
                    clip->SetClip(nullptr);
            }
    }
    else
    {
        Disconnect(this, 0);
        Disconnect(this, 1);
        Disconnect(this, 2);
        Reconnect(in1, 0);
        Reconnect(in2, 1);
        Reconnect(in0, 2);
        m_PoseInputIndex = 2;
        if (AnimationPosePlayable* pose = AnimationPlayableAs<AnimationPosePlayable>(in0))
            pose->SetIKOnFeet(false);
    }
    m_TopologyChanged = false;
    SetInputWeight(1, 0.0f);
    SetInputWeight(2, 0.0f);
}

void AnimationStateMachineMixerPlayable::Interrupt(bool ikOnFeet, bool currentHadNoWeightedMotion)
{
    if (GetInputCount() < 3)
        return;
    m_InterruptedNoMotion = currentHadNoWeightedMotion ? 1 : 0;
    Playable* pose = GetInput(m_PoseInputIndex);
    if (AnimationPosePlayable* p = AnimationPlayableAs<AnimationPosePlayable>(pose))
        p->SetIKOnFeet(ikOnFeet);
    Playable* current = GetInput(0);
    const int32_t poseIndex = m_PoseInputIndex;
    Disconnect(this, 0);
    Disconnect(this, poseIndex);
    Reconnect(pose, 0);
    Reconnect(current, 2);
    m_TopologyChanged = false;
    SetInputWeight(2, 0.0f);
    m_PoseInputIndex = 0;
}

void AnimationStateMachineMixerPlayable::AdoptInterruptState(bool interruptedPoseActive, bool ikOnFeet)
{
    if (!interruptedPoseActive && m_PoseInputIndex == 0)
        CompleteTransition();
    else if (interruptedPoseActive && m_PoseInputIndex != 0)
        Interrupt(ikOnFeet, false);
}
