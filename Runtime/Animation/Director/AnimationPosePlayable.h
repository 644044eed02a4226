#pragma once
// A playable that stands in for an input with a held pose: one captured from a layer's
// output, or the default values.
#include "Runtime/Animation/Director/AnimationPlayable.h"

class AnimationPosePlayable final : public AnimationPlayable
{
public:
    static constexpr AnimationPlayableKind kKind = AnimationPlayableKind::kPose;
    explicit AnimationPosePlayable(int32_t outputType) : AnimationPlayable(outputType)
    {
        m_Kind = kKind;
        plainNative = true;
    }
    ~AnimationPosePlayable() override;

    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfScriptType(ScriptingClassPtr klass) const override;
    void ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                           AnimationPlayableEvaluationOutput& output) override;
    void ProcessAnimation(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                          AnimationPlayableEvaluationOutput& output) override;
    void CapturePose(const AnimationPlayableEvaluationConstant& constant, const AnimationNodeOutput* source) override;
    void AllocateBindings(const AnimationPlayableEvaluationConstant& constant) override;
    void DeallocateBindings() override;

    void SetCaptureRequested(bool on) { m_CaptureRequested = on; }
    bool IsCaptureRequested() const { return m_CaptureRequested; }
    void SetUseDefaultValues(bool on) { m_UseDefaultValues = on; }
    void SetIKOnFeet(bool on) { m_IKOnFeet = on; }
    bool GetIKOnFeet() const { return m_IKOnFeet; }
    const AnimationNodeOutput* GetStoredPose() const { return m_StoredPose; }

private:
    AnimationNodeOutput* m_StoredPose = nullptr;
    bool m_CaptureRequested = false;
    bool m_UseDefaultValues = false;
    bool m_IKOnFeet = false;
};
