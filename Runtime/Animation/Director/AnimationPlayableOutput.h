#pragma once
// The output through which a playable graph animates an Animator: it keeps the Animator's
// bound outputs in step with its source and target, finds the animation playable that feeds
// it, and names the animation update's two passes and their stages.
#include <cstdint>
#include "Runtime/Director/Core/PlayableOutput.h"

class AnimationPlayable;
class Animator;
class AnimationPlayableOutput;
class Object;

enum AnimatorUpdatePass : int32_t
{
    kAnimatorFirstPass = 0,  // state machines, root motion, events
    kAnimatorSecondPass = 1, // animation pass and write-back
};

enum AnimatorUpdateMode : int32_t
{
    kAnimatorUpdateNormal = 0,
    kAnimatorUpdateAnimatePhysics = 1,
    kAnimatorUpdateUnscaledTime = 2,
};

// What the output needs of the Animator it drives.
class IAnimationOutputTarget
{
public:
    virtual Object* GetTargetObject() = 0;
    // Ignores an output it already holds.
    virtual void AddBoundOutput(AnimationPlayableOutput& output) = 0;
    virtual void RemoveBoundOutput(AnimationPlayableOutput& output) = 0;
    virtual void OnOutputTopologyChanged(AnimationPlayableOutput& output) = 0;
    virtual int32_t GetUpdateMode() const = 0;
    // The animator behind this target, for the batched update to reach without a cross cast.
    virtual Animator* AsAnimator() { return nullptr; }

protected:
    ~IAnimationOutputTarget() = default;
};

class AnimationPlayableOutput : public PlayableOutput
{
public:
    AnimationPlayableOutput(PlayableGraph& graph, uint32_t nameHash);

    static AnimationPlayableOutput* Create(PlayableGraph& graph, const char* name);
    // The Animator update's passes, run by the graph over every output that registered them.
    static void ProcessFirstPass(PlayableOutput* const* outputs, size_t count, int32_t phase);
    static void ProcessSecondPass(PlayableOutput* const* outputs, size_t count, int32_t phase);

    void Cleanup() override;
    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfScriptType(ScriptingClassPtr klass) const override;
    int32_t GetOutputType() const override { return kOutputAnimation; }
    void GetProcessCallbacks(dynamic_array<ProcessCallbackRequest>& list) const override;
    bool SetSourcePlayable(Playable* playable) override;
    // Only targets that are animators are kept.
    void SetTarget(Object* target) override;
    void SetSourceOutputPort(int32_t port) override;
    void OnSourceChanged() override;
    void OnObjectDestroyed(Object* object);

    IAnimationOutputTarget* GetTarget() const { return m_Target; }
    void SetAnimationTarget(IAnimationOutputTarget* target);
    void ResolveAndAttach();
    AnimationPlayable* GetResolvedSource() const { return m_ResolvedSource; }

private:
    void ResolveSource();
    void Detach();

    IAnimationOutputTarget* m_Target = nullptr;
    AnimationPlayable* m_ResolvedSource = nullptr;
};
