// Keeps an animator track's weights consistent after each evaluation: clip mixers renormalised
// when their inputs sum below 1, layers following their mixers, the output following the top.
#pragma once
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Managed/Engine/Animation/AnimationPlayables.h"
#include "Managed/Packages/Timeline/TimeUtilities.h"

namespace VexalEngine::Timeline
{
// What a timeline's root behaviour runs after every evaluation.
struct PostEvaluateHandlerTable
{
    void (*Evaluate)(vexrt::Object* self);
};
#define VX_MEMBERS_IPostEvaluateHandler(F, S, M, X) M("Evaluate", &IPostEvaluateHandler::Evaluate, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
struct IPostEvaluateHandler
{
    using VTable = PostEvaluateHandlerTable;
    VX_INTERFACE(IPostEvaluateHandler, "VexalEngine.Timeline", "IPostEvaluateHandler", "VexalEngine.Timeline.dll")
    static void Evaluate(vexrt::Object* self) { TableOf(self)->Evaluate(self); }
    template <class C>
    static constexpr VTable kTableFor = {[](vexrt::Object* o) { static_cast<C*>(o)->Evaluate(); }};
};

// A mixer below the track's layer mixer and the input of its parent that it feeds.
#define VX_MEMBERS_MixerWeightRecord(F, S, M, X) \
    F(Playables::Playable, mixer, FieldAttr::Public) \
    F(Playables::Playable, parent, FieldAttr::Public) \
    F(int32_t, port, FieldAttr::Public) \
    F(bool, modulate, FieldAttr::Public)
struct MixerWeightRecord
{
    VX_STRUCT(MixerWeightRecord, "VexalEngine.Timeline", "MixerWeightRecord", "VexalEngine.Timeline.dll", TypeAttr::NotPublic)
};
} // namespace VexalEngine::Timeline

VX_INSTANCE_DESCRIBED_ELSEWHERE(vexrt::List<VexalEngine::Timeline::MixerWeightRecord>)

namespace VexalEngine::Timeline
{
#define VX_MEMBERS_MixerWeightUtility(F, S, M, X) M("NormalizeMixerInputWeights", &MixerWeightUtility::NormalizeMixerInputWeights, MethodAttr::Public | MethodAttr::Static)
class MixerWeightUtility : public vexrt::Object
{
    VX_CLASS(MixerWeightUtility, vexrt::Object, "VexalEngine.Timeline", "MixerWeightUtility", "VexalEngine.Timeline.dll", TypeAttr::NotPublic | TypeAttr::Abstract | TypeAttr::Sealed)
    // Divides the inputs by their sum when it lies in (epsilon, 1); answers the sum clamped to [0, 1].
    static float NormalizeMixerInputWeights(Playables::Playable mixer);
};

#define VX_MEMBERS_AnimationOutputWeightBalancer(F, S, M, X) \
    F(Playables::PlayableOutput, m_Output, FieldAttr::Private) \
    F(Animations::AnimationMotionXToDeltaPlayable, m_MotionXToDelta, FieldAttr::Private) \
    F(Animations::AnimationMixerPlayable, m_PoseMixer, FieldAttr::Private) \
    F(Animations::AnimationLayerMixerPlayable, m_LayerMixer, FieldAttr::Private) \
    F(vexrt::List<MixerWeightRecord>*, m_Mixers, FieldAttr::Private) \
    M("FindMixers", &AnimationOutputWeightBalancer::FindMixers, MethodAttr::Public) \
    M("Evaluate", &AnimationOutputWeightBalancer::Evaluate, MethodAttr::Public | MethodAttr::Virtual) \
    X(vexrt::Implements<IPostEvaluateHandler>)
class AnimationOutputWeightBalancer : public vexrt::Object
{
    VX_CLASS(AnimationOutputWeightBalancer, vexrt::Object, "VexalEngine.Timeline", "AnimationOutputWeightBalancer", "VexalEngine.Timeline.dll", TypeAttr::NotPublic)
    // The subtree must be connected to the output already: the mixers are found once, here.
    static AnimationOutputWeightBalancer* Create(Playables::PlayableOutput output);
    void FindMixers();
    void Evaluate();
    // `playing`: whether the application plays (edit mode shares absolute motion with the pose mixer).
    void BalanceWeights(bool playing);

    Animations::AnimationLayerMixerPlayable LayerMixer() const { return m_LayerMixer; }
    Animations::AnimationMotionXToDeltaPlayable MotionXToDelta() const { return m_MotionXToDelta; }
    Animations::AnimationMixerPlayable PoseMixer() const { return m_PoseMixer; }
    vexrt::List<MixerWeightRecord>* Mixers() const { return m_Mixers; }

private:
    void Collect(Playables::Playable parent, int32_t port, Playables::Playable node);
};
} // namespace VexalEngine::Timeline
