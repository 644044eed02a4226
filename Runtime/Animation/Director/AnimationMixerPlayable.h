#pragma once
// The weighted mixing engine and its three playables: the script mixer, a controller state's
// blend tree (one clip input per leaf and a default pose) and a controller layer's
// state-machine mixer (current state, next state, interrupted pose).
#include <cstdint>
#include "Runtime/Animation/Director/AnimationPlayable.h"

class AnimationClipPlayable;
class AnimationPosePlayable;

class AnimationMixerPlayable : public AnimationPlayable
{
public:
    explicit AnimationMixerPlayable(int32_t outputType);
    ~AnimationMixerPlayable() override;

    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfScriptType(ScriptingClassPtr klass) const override;
    bool ConnectInput(Playable* source, int32_t port, int32_t sourcePort) override;
    void ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                           AnimationPlayableEvaluationOutput& output) override;
    void ProcessAnimation(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                          AnimationPlayableEvaluationOutput& output) override;
    void AllocateBindings(const AnimationPlayableEvaluationConstant& constant) override;
    void DeallocateBindings() override;
    // The input a pass hands its whole frame to (the only weighted one, at weight 1), or null.
    AnimationPlayable* SoleInput() const;

private:
    void MakeMixingRecords(const AnimationPlayableEvaluationConstant& constant);
    template <class Pass>
    void Mix(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output);

    ValueArrayWeight* m_Weights = nullptr;
    ValueArrayMask* m_SavedMask = nullptr;
    AnimationNodeOutput* m_WorkNode = nullptr;
    dynamic_array<float> m_ActiveWeights;
    dynamic_array<AnimationPlayable*> m_ActiveInputs;

    friend struct MixerRootMotionPass;
    friend struct MixerAnimationPass;
};

class AnimationBlendTreePlayable final : public AnimationMixerPlayable
{
public:
    static constexpr AnimationPlayableKind kKind = AnimationPlayableKind::kBlendTree;
    explicit AnimationBlendTreePlayable(int32_t outputType) : AnimationMixerPlayable(outputType) { m_Kind = kKind; }

    // K clip inputs of weight 0 (the default-pose input comes after them).
    void CreateClipInputs(PlayableGraph& graph, int32_t clipCount);
    // The state's leaves onto the first clip inputs, the rest cleared.
    void ConnectBlendTree(const BlendTreeConstant* tree, const StateConstant* state, const AnimationSetClip* clips, uint32_t clipCount);
    void SetLeafWeights(const BlendTreeConstant& tree, const StateConstant& state, const BlendTreeInput& input, BlendTreeOutput& output,
                        BlendTreeWorkspace& workspace, const AnimationSetClip* clips, uint32_t clipCount, bool mirror, float cycleOffset);
    // Gives the weighted clips the state's time; true when any has weight.
    bool SetClipTimes(const float& duration, const float& speedModifier, bool driven, float timeSource, float normalizedTime, float previousNormalizedTime);
    // What SetClipTimes gives one weighted clip that has an asset.
    // The three below are defined in AnimationBlendTreePlayback.h, for the state steps to inline.
    inline void SetClipTime(AnimationClipPlayable& clip, const float& duration, const float& speedModifier, bool driven, float timeSource, float normalizedTime,
                            float previousNormalizedTime);
    // What SetLeafWeights gives the clip of leaf output `leaf`, besides its weight.
    static inline void SetLeafPlayback(AnimationClipPlayable& clip, const BlendTreeNodeOutput& leaf, const StateConstant& state, bool mirror, float cycleOffset);
    inline void SetDefaultPoseInput(bool on);

    AnimationClipPlayable* GetClipInput(int32_t index) const;
    AnimationPosePlayable* GetDefaultPoseInput() const;
    int32_t GetActiveClipCount() const { return m_ActiveClipCount; }
    bool GetIKOnFeet() const { return m_IKOnFeet; }
    void SetStateMachineMemory(const StateMachineMemory* memory) { m_StateMachineMemory = memory; }
    // Inputs other than the default pose whose weight is not 0.
    int32_t CountWeightedClips() const;

private:
    bool m_IKOnFeet = false;
    bool m_WriteDefaults = false;
    float m_StateSpeed = 1.0f;
    int32_t m_ActiveClipCount = 0;
    const StateMachineMemory* m_StateMachineMemory = nullptr;
};

class AnimationStateMachineMixerPlayable final : public AnimationMixerPlayable
{
public:
    using AnimationMixerPlayable::AnimationMixerPlayable;

    // 1 the current state, 0 the next one.
    AnimationBlendTreePlayable* StatePlayable(int32_t k) const;
    AnimationPosePlayable* PosePlayable() const;
    int32_t GetPoseInputIndex() const { return m_PoseInputIndex; }
    void SetPoseInputIndex(int32_t index) { m_PoseInputIndex = index % 3; }
    bool InterruptedStateHadNoWeightedMotion() const { return m_InterruptedNoMotion != 0; }
    void CompleteTransition();
    void Interrupt(bool ikOnFeet, bool currentHadNoWeightedMotion);
    void AdoptInterruptState(bool interruptedPoseActive, bool ikOnFeet);

private:
    void Reconnect(Playable* input, int32_t port);

    int32_t m_PoseInputIndex = 0;
    int32_t m_InterruptedNoMotion = 0;
};
