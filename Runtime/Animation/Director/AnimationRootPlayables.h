#pragma once
// Playables that reshape the root motion their inputs produce: an offset that moves and turns
// the root, absolute root curves turned into per-frame deltas, and the avatar and object scale
// taken out of the motion.
#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Animation/Evaluation/AnimationMath.h"

class AnimationOffsetPlayable : public AnimationPlayable
{
public:
    explicit AnimationOffsetPlayable(int32_t outputType);

    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfScriptType(ScriptingClassPtr klass) const override;
    void ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                           AnimationPlayableEvaluationOutput& output) override;

    void SetPosition(float x, float y, float z) { m_Position = float4(x, y, z, 0.0f); }
    float4 GetPosition() const { return m_Position; }
    void SetRotation(const float4& q) { m_Rotation = q; }
    // Normalised; the identity for a rotation of no length.
    float4 GetRotation() const;

private:
    float4 m_Position;
    float4 m_Rotation = kQuatIdentity;
};

class AnimationMotionXToDeltaPlayable : public AnimationPlayable
{
public:
    explicit AnimationMotionXToDeltaPlayable(int32_t outputType) : AnimationPlayable(outputType) { plainNative = true; }

    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfScriptType(ScriptingClassPtr klass) const override;
    void ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                           AnimationPlayableEvaluationOutput& output) override;
    void CollectAnimationClips(dynamic_array<AnimationClip*>& clips) override;

    bool IsAbsoluteMotion() const { return m_AbsoluteMotion; }
    void SetAbsoluteMotion(bool on) { m_AbsoluteMotion = on; }

    // The hidden clip every motion-to-delta playable shares, so that an Animator binds the
    // root's position and rotation; made on first use.
    static AnimationClip* GetSharedRootClip();
    static void ReleaseSharedRootClip();

private:
    xform m_Reference = XformIdentity();
    bool m_HasReference = false;
    bool m_AbsoluteMotion = true;
};

class AnimationRemoveScalePlayable : public AnimationPlayable
{
public:
    explicit AnimationRemoveScalePlayable(int32_t outputType);

    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfScriptType(ScriptingClassPtr klass) const override;
    void ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                           AnimationPlayableEvaluationOutput& output) override;
};
