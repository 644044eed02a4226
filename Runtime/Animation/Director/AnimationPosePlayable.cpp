#include "Runtime/Animation/Director/AnimationPosePlayable.h"
#include "Runtime/Export/FeatureModuleScriptingClasses.h"

AnimationPosePlayable::~AnimationPosePlayable() { DeallocateBindings(); }

ScriptingClassPtr AnimationPosePlayable::GetScriptClass() const { return GetAnimationModuleScriptingClasses().animationPosePlayable; }

bool AnimationPosePlayable::IsOfScriptType(ScriptingClassPtr klass) const { return klass == GetScriptClass() || Playable::IsOfScriptType(klass); }

void AnimationPosePlayable::AllocateBindings(const AnimationPlayableEvaluationConstant& constant)
{
    if (m_Bound)
        return;
    if (!constant.loneInputs)
    {
        m_StoredPose = CreateAnimationNodeOutput(constant.valuesConstant, constant.isHuman, constant.onePose, BindingAllocator());
        if (constant.defaultValues != nullptr)
            ValueArrayCopy(*constant.defaultValues, *m_StoredPose->m_Values);
    }
    m_Bound = true;
    m_BindingsDirty = false;
}

void AnimationPosePlayable::DeallocateBindings()
{
    if (!m_Bound)
        return;
    DestroyAnimationNodeOutput(m_StoredPose, BindingAllocator());
    m_StoredPose = nullptr;
    m_Bound = false;
}

void AnimationPosePlayable::CapturePose(const AnimationPlayableEvaluationConstant& constant, const AnimationNodeOutput* source)
{
    if (m_CaptureRequested && source != nullptr && m_StoredPose != nullptr)
    {
        CopyAnimationNodeOutput(*source, *m_StoredPose, constant.isHuman, HumanPoseMask::Full());
        if (constant.hasRootMotion)
            ValueArrayMaskSetSlots(constant.rootPositionIndex, constant.rootRotationIndex, constant.rootScaleIndex, *m_StoredPose->m_ValuesMask, true);
        m_CaptureRequested = false;
    }
    AnimationPlayable::CapturePose(constant, source);
}

void AnimationPosePlayable::ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                                              AnimationPlayableEvaluationOutput& output)
{
    if (m_StoredPose == nullptr)
        return;
    AnimationNodeOutput& node = *output.nodeOutput;
    const ValueArray& defaults = input.defaultValues != nullptr ? *input.defaultValues : *constant.defaultValues;
    const ValueArray& source = m_UseDefaultValues ? defaults : *m_StoredPose->m_Values;
    if (input.rootMotion)
        MotionOutputCopy(*node.m_MotionOutput, *m_StoredPose->m_MotionOutput, constant.isHuman, input.bodyMask);
    if (constant.hasRootMotion)
    {
        const int32_t pos = constant.rootPositionIndex, rot = constant.rootRotationIndex, scl = constant.rootScaleIndex;
        ValueArrayMaskCopySlots(pos, rot, scl, *m_StoredPose->m_ValuesMask, *node.m_ValuesMask);
        ValueArrayCopySlots(pos, rot, scl, source, *node.m_Values);
    }
    if (input.evaluateGenericValues)
    {
        ValueArrayMaskOrFloats(*m_StoredPose->m_ValuesMask, *node.m_ValuesMask);
        ValueArrayCopyFloatsMasked(source, *node.m_Values, *m_StoredPose->m_ValuesMask);
    }
    node.m_RootMotionWritten = input.rootMotion;
}

void AnimationPosePlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                                             AnimationPlayableEvaluationOutput& output)
{
    if (m_StoredPose == nullptr)
        return;
    AnimationNodeOutput& node = *output.nodeOutput;
    ValueArrayMaskOr(*m_StoredPose->m_ValuesMask, *node.m_ValuesMask);
    if (constant.hasRootMotion)
        ValueArrayMaskSetSlots(constant.rootPositionIndex, constant.rootRotationIndex, constant.rootScaleIndex, *node.m_ValuesMask, false);
    const ValueArray& defaults = input.defaultValues != nullptr ? *input.defaultValues : *constant.defaultValues;
    ValueArrayCopyMasked(m_UseDefaultValues ? defaults : *m_StoredPose->m_Values, *node.m_Values, *node.m_ValuesMask);
    if (constant.isHuman && node.m_HumanPose != nullptr && m_StoredPose->m_HumanPose != nullptr)
    {
        HumanPoseCopyMasked(*node.m_HumanPose, *m_StoredPose->m_HumanPose, input.bodyMask);
        if (node.m_HumanPoseBase != nullptr && m_StoredPose->m_HumanPoseBase != nullptr)
            HumanPoseCopyMasked(*node.m_HumanPoseBase, *m_StoredPose->m_HumanPoseBase, input.bodyMask);
        node.m_HumanWritten = 1;
        output.applyFootIK = m_IKOnFeet;
    }
}
