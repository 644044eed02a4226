#pragma once
// The leaf that plays one animation clip into the graph: binds its curves to the animation
// set, samples it at the playable's time (root motion, generic values, the human pose) and
// reports the event window it crossed.
#include <cstdint>
#include "Runtime/Animation/DependentCallbacks.h"
#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Animation/Evaluation/ClipMuscleEvaluation.h"
#include "Runtime/Animation/Evaluation/ClipSampling.h"
#include "Runtime/Animation/Evaluation/Skeleton.h"

// The state a controller's clip playable plays for.
struct ClipPlayableStateIdentity
{
    uint32_t nameID = 0;
    uint32_t pathID = 0;
    uint32_t fullPathID = 0;
    uint32_t tagID = 0;
    bool loop = false;
};

class AnimationClipPlayable final : public AnimationPlayable
{
public:
    static constexpr AnimationPlayableKind kKind = AnimationPlayableKind::kClip;
    explicit AnimationClipPlayable(int32_t outputType);
    ~AnimationClipPlayable() override;

    // Inline: a state sets its clip's time every frame.
    void SetTime(double t) override
    {
        m_PreviousTime = float(time);
        Playable::SetTime(t);
    }
    void AdvanceTime(double delta) override;
    void* GetAsset() const override;
    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfScriptType(ScriptingClassPtr klass) const override;
    void ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                           AnimationPlayableEvaluationOutput& output) override;
    void ProcessAnimation(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                          AnimationPlayableEvaluationOutput& output) override;
    void CollectAnimationClips(dynamic_array<AnimationClip*>& clips) override;
    void CollectAnimationEvents(dynamic_array<AnimationEventWindow>& events, float weight) override;
    void CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& playables) override;
    void AllocateBindings(const AnimationPlayableEvaluationConstant& constant) override;
    void DeallocateBindings() override;
    void SetEventWeight(float weight) override { m_EventWeight = weight; }

    AnimationClip* GetClip() const { return m_Clip; }
    void SetClip(AnimationClip* clip);
    // Joins the clip's dependents, so that its changes rebind this playable.
    void AttachClip(AnimationClip* clip);
    // Normalized previous time; fills the sampler's input from the playable's time.
    float GetClipInput(const AnimationPlayableEvaluationInput& input, ClipMuscleInput& clipInput) const;

    void SetApplyFootIK(bool on) { m_ApplyFootIK = on; }
    bool GetApplyFootIK() const { return m_ApplyFootIK; }
    void SetRemoveStartOffset(bool on) { m_RemoveStartOffset = on; }
    void SetWriteDefaults(bool on) { m_WriteDefaults = on; }
    // Only a clip that writes no defaults reads the values below it.
    bool GetWriteDefaults() const { return m_WriteDefaults; }
    void SetTimeOverride(float previous, float current) { m_TimeOverride[0] = previous, m_TimeOverride[1] = current; }
    const float* GetTimeOverride() const { return m_TimeOverride; }
    void SetStateMachineMemory(const StateMachineMemory* memory) { m_StateMachineMemory = memory; }
    void SetStateIdentity(const ClipPlayableStateIdentity& identity) { m_State = identity; }
    const ClipPlayableStateIdentity& GetStateIdentity() const { return m_State; }
    void SetStateNormalizedTime(float t) { m_StateNormalizedTime = t; }
    void SetStateDuration(float d) { m_StateDuration = d; }
    void SetStateSpeed(float s) { m_StateSpeed = s; }
    void SetSpeedModifier(float s) { m_SpeedModifier = s; }
    void SetClipSpeed(float s) { m_Speed = s; }
    float GetClipSpeed() const { return m_Speed; }
    void SetMirror(bool on) { m_Mirror = on; }
    bool GetMirror() const { return m_Mirror; }
    void SetCycleOffset(float offset) { m_CycleOffset = offset; }
    float GetCycleOffset() const { return m_CycleOffset; }
    void SetPreviousTime(float t) { m_PreviousTime = t; }
    float GetEventWeight() const { return m_EventWeight; }
    bool HasHumanCurves() const { return m_HasHumanCurves; }
    const ClipMuscleConstant* GetClipConstant() const { return m_ClipConstant; }
    const ClipBindings* GetClipBindings() const { return m_ClipBinding; }
    // The clip time the values pass samples at the playable's time, remembering its normalized time.
    float SampleTime();

private:
    static void OnClipChanged(void* userData, int32_t reason);
    float ClipLength() const;
    // Without `floats` the generic float values are left to the values pass that follows.
    void RootMotionPass(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output,
                        bool floats);
    // The values pass of a clip whose dense curves are the set's floats in order, sampled
    // straight into them; false, with nothing written, where the general pass is needed.
    bool SampleFloatsDirect(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input, AnimationNodeOutput& node);
    void SampleIKTarget(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output);
    // The clip's start, stop and reference poses in value form, made on first need and reset
    // before each use, so that an additive or loop-blended clip allocates nothing per frame.
    ValueArray* const* StartStopValues(const AnimationPlayableEvaluationConstant& constant);
    void DestroyStartStopValues();

    // What a frame's state step and values pass read and write, together after the base's
    // fields; the root-motion, pose and binding records follow.
    const ClipMuscleConstant* m_ClipConstant = nullptr;
    AnimationClip* m_Clip = nullptr;
    const StateMachineMemory* m_StateMachineMemory = nullptr;
    float m_NormalizedTime = 0.0f;
    float m_PreviousTime = 0.0f;
    float m_Speed = 1.0f;
    float m_CycleOffset = 0.0f;
    float m_TimeOverride[2] = {-1.0f, -1.0f};
    float m_StateNormalizedTime = 0.0f;
    float m_StateDuration = 0.0f;
    float m_StateSpeed = 0.0f;
    float m_SpeedModifier = 0.0f;
    bool m_Mirror = false;
    bool m_WriteDefaults = true;
    bool m_ApplyFootIK = true;
    bool m_RootMotionCurvesPresent = false;
    bool m_RootMotionDone = false;
    // Found at binding: the dense curve of float value 0 when the set's floats read the dense
    // curves in order (see DenseFloatRunStart), else -1; and the set's float count.
    int32_t m_DenseFloatRun = -1;
    uint32_t m_FloatCount = 0;
    uint32_t m_RootMotionFrame = 0;
    float m_EventWeight = 0.0f;
    const ClipBindings* m_ClipBinding = nullptr;
    ClipMemory* m_ClipMemory = nullptr;
    ClipOutput* m_ClipOutput = nullptr;
    ClipMotionX* m_ClipMotion = nullptr;
    ClipMemory* m_PreviousClipMemory = nullptr;
    ClipOutput* m_PreviousClipOutput = nullptr;
    // The root-motion chain of a generic avatar with a root-motion bone; null otherwise.
    SkeletonPose* m_RootMotionLocal = nullptr;
    SkeletonPose* m_RootMotionGlobal = nullptr;
    ValueArray* m_StartStop[3] = {};
    const ValueArrayConstant* m_StartStopConstant = nullptr;
    GenericRootValues m_GenericRoot;
    ClipPlayableStateIdentity m_State;
    DependentCallback m_ClipNode;
    bool m_RemoveStartOffset = false;
    bool m_HasHumanCurves = false;
    bool m_AnimatesGenericRoot = false;
};
