// The animator's two passes over its bound outputs: root motion, then every animated value,
// each output's source evaluated and blended into the animator's final output by its weight.
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Evaluation/HumanPose.h"
#include "Runtime/Animation/Human/HumanEvaluation.h"
#include "Runtime/Animation/Evaluation/MotionOutput.h"
#include <algorithm>
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"

namespace
{
struct PassCallbacks
{
    void (*before)(AnimationPlayable& playable, const AnimationPlayableEvaluationConstant& constant);
    void (*prepare)(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input, AnimationNodeOutput& output);
    void (*blend)(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input, const AnimationNodeOutput& from,
                  AnimationNodeOutput& to, float weight);
    void (*finish)(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input, AnimationNodeOutput& output);
    bool rootMotion;
};

float4 NormalizeOrIdentity(const float4& q)
{
    const float d = dot(q, q);
    return d > 1e-30f ? q * (1.0f / std::sqrt(d)) : kQuatIdentity;
}

// Values the evaluation did not write take the defaults.
void FillUnwritten(const AnimationPlayableEvaluationConstant& c, const AnimationPlayableEvaluationInput& input, AnimationNodeOutput& out)
{
    if (c.defaultValues == nullptr)
        return;
    ValueArrayFillUnwritten(*c.defaultValues, *input.bindingMask, *out.m_Values, *out.m_ValuesMask);
}

void RootBefore(AnimationPlayable& p, const AnimationPlayableEvaluationConstant& c)
{
    if (p.IsPoseCapturePending())
        p.CapturePose(c, nullptr);
}

void RootPrepare(const AnimationPlayableEvaluationConstant& c, const AnimationPlayableEvaluationInput& input, AnimationNodeOutput& out)
{
    ClearMotion(out);
    if (c.hasRootMotion || input.evaluateGenericValues)
        ValueArrayMaskClear(*out.m_ValuesMask);
}

void RootBlend(const AnimationPlayableEvaluationConstant& c, const AnimationPlayableEvaluationInput& input, const AnimationNodeOutput& from, AnimationNodeOutput& to,
               float w)
{
    MotionOutputBlend(*to.m_MotionOutput, *from.m_MotionOutput, c.isHuman, input.bodyMask, w);
    if (c.hasRootMotion)
    {
        ValueArrayMaskSetSlots(c.rootPositionIndex, c.rootRotationIndex, c.rootScaleIndex, *to.m_ValuesMask, false);
        ValueArrayLayerBlendSlots(c.rootPositionIndex, c.rootRotationIndex, c.rootScaleIndex, *c.defaultValues, *from.m_Values, *from.m_ValuesMask, false,
                                  *to.m_Values, *to.m_ValuesMask, w);
    }
    if (input.evaluateGenericValues)
    {
        ValueArrayMaskClearFloats(*to.m_ValuesMask);
        ValueArrayLayerBlendFloats(*c.defaultValues, *from.m_Values, *from.m_ValuesMask, false, *to.m_Values, *to.m_ValuesMask, w);
    }
}

void RootFinish(const AnimationPlayableEvaluationConstant& c, const AnimationPlayableEvaluationInput& input, AnimationNodeOutput& out)
{
    if (c.hasRootMotion || input.evaluateGenericValues)
        FillUnwritten(c, input, out);
}

void AnimationBefore(AnimationPlayable&, const AnimationPlayableEvaluationConstant&) {}

void AnimationPrepare(const AnimationPlayableEvaluationConstant& c, const AnimationPlayableEvaluationInput&, AnimationNodeOutput& out)
{
    ValueArrayMaskClear(*out.m_ValuesMask);
    if (c.isHuman)
        ClearHuman(out);
}

void AnimationBlend(const AnimationPlayableEvaluationConstant& c, const AnimationPlayableEvaluationInput& input, const AnimationNodeOutput& from,
                    AnimationNodeOutput& to, float w)
{
    if (c.isHuman && from.m_HumanWritten && from.m_HumanPose != nullptr && to.m_HumanPose != nullptr)
    {
        HumanPoseBlendOverride(*to.m_HumanPose, *from.m_HumanPose, input.bodyMask, w);
        to.m_HumanWritten |= from.m_HumanWritten;
    }
    ValueArrayLayerBlend(*c.defaultValues, *from.m_Values, *from.m_ValuesMask, false, *to.m_Values, *to.m_ValuesMask, w);
}

void AnimationFinish(const AnimationPlayableEvaluationConstant& c, const AnimationPlayableEvaluationInput& input, AnimationNodeOutput& out) { FillUnwritten(c, input, out); }

constexpr PassCallbacks kRootMotionPass{&RootBefore, &RootPrepare, &RootBlend, &RootFinish, true};
constexpr PassCallbacks kAnimationPass{&AnimationBefore, &AnimationPrepare, &AnimationBlend, &AnimationFinish, false};

// The playable and its inputs get bindings where they have none or they are dirty.
void RebindPlayableTree(AnimationPlayable& p, const AnimationPlayableEvaluationConstant& c)
{
    // From a job: the playable's own heap, never the animator's block.
    if (!p.IsBound() || p.AreBindingsDirty())
        p.Rebind(c);
    for (int32_t i = 0; i < p.GetInputCount(); ++i)
        if (AnimationPlayable* in = AnimationPlayable::GetResolvedInput(p, i))
            RebindPlayableTree(*in, c);
    p.SetSubtreeBindingsDirty(false);
}

// One walk per pass, so that its callbacks are direct calls the compiler can inline.
template <const PassCallbacks& pass>
void EvaluateOutputs(const dynamic_array<AnimatorBoundOutput>& outputs, const AnimationPlayableEvaluationConstant& c, AnimationPlayableEvaluationInput& input,
                     AnimationNodeOutput& final)
{
    if (outputs.empty())
        return;
    auto weightOf = [](const AnimatorBoundOutput& bound) {
        const PlayableOutput* output = HandleTarget<PlayableOutput>(bound.output);
        return output ? output->weight : 0.0f;
    };
    const bool direct = outputs.size() == 1 && weightOf(outputs[0]) == 1.0f;
    tessik::memory::HeapAllocator temporary(kMemTempJobAlloc);
    AnimationNodeOutput* work = direct ? nullptr : CreateAnimationNodeOutput(c.valuesConstant, c.isHuman, c.onePose, temporary);
    bool first = true;
    for (const AnimatorBoundOutput& bound : outputs)
    {
        AnimationPlayable* source = BoundSourceOf(bound);
        if (source == nullptr)
            continue;
        if (source->AreBindingsDirty() || source->AreSubtreeBindingsDirty() || !source->IsBound())
            RebindPlayableTree(*source, c);
        pass.before(*source, c);
        AnimationNodeOutput& target = direct ? final : *work;
        if (!direct)
            input.valuesBelow = first ? nullptr : final.m_Values;
        first = false;
        pass.prepare(c, input, target);
        AnimationPlayableEvaluationOutput output;
        output.nodeOutput = &target;
        if (pass.rootMotion)
            source->ProcessRootMotion(c, input, output);
        else
            source->ProcessAnimation(c, input, output);
        pass.finish(c, input, target);
        if (!direct)
            pass.blend(c, input, *work, final, weightOf(bound));
    }
    if (work != nullptr)
        DestroyAnimationNodeOutput(work, temporary);
}

void PrepareEvaluationInput(const AvatarInput& avatarInput, const AnimationPlayableEvaluationConstant& c, TransformHierarchy* hierarchy, int32_t index,
                            AnimationPlayableEvaluationInput& input, bool rootMotion, int32_t pass)
{
    ValueArrayMaskSetAll(*input.bindingMask, pass == 0);
    // Slots of -1 select nothing; most animators have no root values.
    if (c.rootPositionIndex >= 0 || c.rootRotationIndex >= 0 || c.rootScaleIndex >= 0)
        ValueArrayMaskSetSlots(c.rootPositionIndex, c.rootRotationIndex, c.rootScaleIndex, *input.bindingMask, pass == 1);
    input.evaluateGenericValues = false;
    if (c.gravityWeightIndex != -1 && uint32_t(c.gravityWeightIndex) < input.bindingMask->m_FloatCount)
    {
        input.bindingMask->m_FloatValues[c.gravityWeightIndex] = pass == 1;
        input.evaluateGenericValues = pass == 1;
    }
    input.pass.deltaTime = avatarInput.m_DeltaTime;
    input.pass.ikPassIndex = avatarInput.m_TargetIndex;
    input.pass.ikPassTime = avatarInput.m_TargetTime;
    input.additive = false;
    input.bodyMask = HumanPoseMask::Full();
    input.rootMotion = rootMotion;
    input.absoluteRoot = false;
    input.defaultValues = nullptr;
    input.valuesBelow = nullptr;
    input.hierarchy = hierarchy;
    input.transformIndex = index;
}
} // namespace

void Animator::EvaluateRootMotionPass(TransformHierarchy* hierarchy, int32_t index)
{
    m_RootMotion.deltaPosition = float4();
    m_RootMotion.deltaRotation = kQuatIdentity;
    m_RootMotion.velocity = float4();
    m_RootMotion.angularVelocity = float4();
    if (!m_EvaluationInputMade || m_AvatarOutput == nullptr || m_EvaluationConstant.valuesConstant == nullptr)
        return;
    m_EvaluationInput.frame = ++m_RootMotionPassCount;
    if (RootMotionPassGivesOnlyClearedMotion())
    {
        // The values pass prepares its own input and samples the clips itself; only the pose
        // captures are due now. Nothing reads the output before the values pass, which clears
        // it first: the root pass leaves it untouched.
        m_OutputClearPending = true;
        m_EvaluationInput.rootMotion = false;
        for (const AnimatorBoundOutput& bound : m_BoundOutputs)
            if (AnimationPlayable* source = BoundSourceOf(bound))
                RootBefore(*source, m_EvaluationConstant);
        return;
    }
    ClearMotion(*m_AvatarOutput);
    ValueArrayMaskSetAll(*m_AvatarOutput->m_ValuesMask, false);
    m_OutputClearPending = false;
    const bool rootMotion = m_ApplyRootMotion || HasAnimatorMoveReceiver();
    PrepareEvaluationInput(*m_AvatarInput, m_EvaluationConstant, hierarchy, index, m_EvaluationInput, rootMotion, 1);
    EvaluateOutputs<kRootMotionPass>(m_BoundOutputs, m_EvaluationConstant, m_EvaluationInput, *m_AvatarOutput);
    if (!m_EvaluationInput.rootMotion)
        return;
    MotionOutput& motion = *m_AvatarOutput->m_MotionOutput;
    motion.m_DT = m_EvaluationInput.pass.deltaTime;
    const float s = m_EvaluationConstant.isHuman ? AvatarHumanScale(m_AvatarConstant) : 1.0f;
    motion.m_MotionX.t = motion.m_MotionX.t * s;
    xform& X = m_AvatarMemory->m_AvatarX;
    // A humanoid's delta is first corrected by its feet pivot.
    xform moved = X;
    if (m_EvaluationConstant.isHuman)
        IntegrateRootMotionWithPivot(*m_AvatarConstant, *m_AvatarInput, *m_AvatarMemory, motion, moved);
    m_RootMotion.deltaPosition = quatMulVec(X.q, motion.m_DX * s * X.s);
    m_RootMotion.deltaRotation = NormalizeOrIdentity(motion.m_DQ);
    m_RootMotion.velocity = quatMulVec(X.q, GetVelocity(motion) * s * X.s);
    m_RootMotion.angularVelocity = quatMulVec(X.q, GetAngularVelocity(motion));
    if (m_EvaluationConstant.isHuman)
        X = moved;
    else
        IntegrateRootMotion(*m_AvatarConstant, motion, *m_AvatarMemory);
    m_RootMotion.bodyPosition = X.t + quatMulVec(X.q, motion.m_MotionX.t * X.s);
    m_RootMotion.bodyRotation = NormalizeOrIdentity(quatMul(X.q, motion.m_MotionX.q));
    m_RootMotion.pivotPosition = X.t + quatMulVec(X.q, m_AvatarMemory->m_Pivot * s * X.s);
}

bool Animator::RootMotionPassGivesOnlyClearedMotion() const
{
    const AnimationPlayableEvaluationConstant& c = m_EvaluationConstant;
    // Root motion, root curves, generic values and humanoid motion are what the pass computes;
    // events, behaviours and rebinds between the passes could change what the clips sample.
    if (m_ApplyRootMotion || HasAnimatorMoveReceiver() || c.hasRootMotion || c.isHuman || c.gravityWeightIndex != -1 || m_HasAnimationEvents ||
        m_HasStateMachineBehaviours)
        return false;
    for (const AnimatorControllerPlayable* playable : m_ControllerPlayables)
        if (playable->HasCurveDrivenParameters())
            return false;
    for (const AnimatorBoundOutput& bound : m_BoundOutputs)
        if (const AnimationPlayable* source = BoundSourceOf(bound); source && (source->AreBindingsDirty() || source->AreSubtreeBindingsDirty() || !source->IsBound()))
            return false;
    return true;
}

void Animator::EvaluateAnimationPass(TransformHierarchy* hierarchy, int32_t index)
{
    if (!m_EvaluationInputMade || m_AvatarOutput == nullptr || m_EvaluationConstant.valuesConstant == nullptr)
        return;
    if (m_OutputClearPending)
    {
        ClearMotion(*m_AvatarOutput);
        ValueArrayMaskSetAll(*m_AvatarOutput->m_ValuesMask, false);
        m_OutputClearPending = false;
    }
    PrepareEvaluationInput(*m_AvatarInput, m_EvaluationConstant, hierarchy, index, m_EvaluationInput, m_EvaluationInput.rootMotion, 0);
    EvaluateOutputs<kAnimationPass>(m_BoundOutputs, m_EvaluationConstant, m_EvaluationInput, *m_AvatarOutput);
}

bool Animator::IsHumanEvaluated() const { return m_AvatarHumanOutput != nullptr && m_AvatarOutput != nullptr && m_AvatarOutput->m_HumanPose != nullptr; }

void Animator::EvaluateHumanPose()
{
    if (!m_Bound || !IsHumanEvaluated())
        return;
    AvatarHumanOutput& human = *m_AvatarHumanOutput;
    // Without a separate base pose the evaluated one is kept, and retargeted once.
    const HumanPose* base = m_AvatarOutput->m_HumanPoseBase;
    HumanPoseCopy(human.m_HumanPose[0], *m_AvatarOutput->m_HumanPose);
    HumanPoseCopy(human.m_HumanPose[1], base ? *base : *m_AvatarOutput->m_HumanPose);
    HumanEvaluateToSkeleton(*m_AvatarConstant, *m_AvatarInput, human, *m_AvatarMemory, *m_AvatarWorkspace, base == nullptr);
}

void Animator::ApplyIK()
{
    if (!m_Bound || !IsHumanEvaluated() || !m_AvatarWorkspace->m_IKPending)
        return;
    AvatarHumanOutput& human = *m_AvatarHumanOutput;
    HumanSolveIK(*m_AvatarConstant, human, *m_AvatarWorkspace, m_AvatarWorkspace->m_FirstIK);
    HumanWriteSkeleton(*m_AvatarConstant, human, *m_AvatarWorkspace, m_AvatarMemory->m_AvatarX);
    m_AvatarMemory->m_SkeletonPoseReady = true;
}

int32_t Animator::GetIKPassCount() const
{
    int32_t layers = 0;
    for (const AnimatorControllerPlayable* playable : m_ControllerPlayables)
        layers = std::max(layers, playable->GetLayerCount());
    return layers != 0 ? layers : (m_AvatarInput != nullptr && m_AvatarInput->m_IKOnFeet ? 1 : 0);
}

bool Animator::WantsIKPass(int32_t layer) const
{
    for (const AnimatorControllerPlayable* playable : m_ControllerPlayables)
    {
        const ControllerConstant* constant = playable->GetControllerConstant();
        if (playable->IsValid() && constant != nullptr && uint32_t(layer) < constant->m_LayerCount && constant->m_LayerArray[uint32_t(layer)]->m_IKPass)
            return true;
    }
    return layer == 0 && m_AvatarInput != nullptr && m_AvatarInput->m_IKOnFeet;
}

void Animator::DispatchIK(int32_t layer)
{
    SetActivity(kAnimatorDispatchingIK, true);
    if (GetGameObjectPtr() != nullptr && GetGameObject().WillHandleMessage(kAnimatorIK))
    {
        MessageData argument = MessageData::Int(layer);
        GetGameObject().SendMessageAny(kAnimatorIK, argument);
    }
    {
        ExecutionRestrictionScope restrict(kDisableImmediateDestruction);
        SendStateMachineMessages(kOnStateIK, layer);
    }
    SetActivity(kAnimatorDispatchingIK, false);
}
