// Switching game objects on and off from a timeline: the track that keeps its bound object active
// exactly while one of its clips has weight, the behaviour a control clip uses for its object,
// and what both leave behind when their playable is destroyed.
#pragma once
#include "Managed/Engine/Playables.h"
#include "Managed/Packages/Timeline/TimelineTrack.h"

namespace VexalEngine::Timeline
{
// What happens to the object when the playable goes away; any other value leaves it as it is.
enum ActiveStateAfterPlayback : int32_t
{
    kAfterPlaybackActivate = 0,
    kAfterPlaybackDeactivate = 1,
    kAfterPlaybackRestoreInitial = 2,
    kAfterPlaybackLeaveUnchanged = 3,
};

// The property both the activation track and control clips name when gathering preview state.
inline constexpr const char* kActiveStatePropertyName = "m_IsActive";

// Sets the object's state for `state`; `wasActive` is its state when first seen.
void ApplyAfterPlayback(GameObject* gameObject, int32_t state, bool wasActive);

class ActiveStateControlBehaviour;
using ActiveStateControlPlayable = Playables::BehaviourPlayable<ActiveStateControlBehaviour>;
#define VX_MEMBERS_ActiveStateControlBehaviour(F, S, M, X) \
    F(GameObject*, gameObject, FieldAttr::Public) \
    F(int32_t, afterPlayback, FieldAttr::Public) \
    F(int32_t, initialState, FieldAttr::Private) \
    M(".ctor", &ActiveStateControlBehaviour::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("Create", &ActiveStateControlBehaviour::Create, MethodAttr::Public | MethodAttr::Static) \
    M("OnBehaviourPlay", &ActiveStateControlBehaviour::OnBehaviourPlay, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnBehaviourPause", &ActiveStateControlBehaviour::OnBehaviourPause, MethodAttr::Public | MethodAttr::Virtual) \
    M("ProcessFrame", &ActiveStateControlBehaviour::ProcessFrame, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnGraphStart", &ActiveStateControlBehaviour::OnGraphStart, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnPlayableDestroy", &ActiveStateControlBehaviour::OnPlayableDestroy, MethodAttr::Public | MethodAttr::Virtual)
class ActiveStateControlBehaviour : public Playables::PlayableBehaviour
{
    VX_CLASS(ActiveStateControlBehaviour, Playables::PlayableBehaviour, "VexalEngine.Timeline", "ActiveStateControlBehaviour", "VexalEngine.Timeline.dll", TypeAttr::Public)
    enum : int32_t
    {
        kStateUnknown = 0,
        kStateWasActive = 1,
        kStateWasInactive = 2,
    };
    void Ctor() { afterPlayback = kAfterPlaybackRestoreInitial; }
    static ActiveStateControlPlayable Create(Playables::PlayableGraph graph, GameObject* gameObject, int32_t afterPlayback);
    void OnBehaviourPlay(Playables::Playable, Playables::FrameData) override;
    void OnBehaviourPause(Playables::Playable, Playables::FrameData info) override;
    void ProcessFrame(Playables::Playable, Playables::FrameData, vexrt::Object*) override;
    void OnGraphStart(Playables::Playable) override;
    void OnPlayableDestroy(Playables::Playable) override;
    int32_t InitialState() const { return initialState; }
};

class ActiveStateMixerBehaviour;
using ActiveStateMixerPlayable = Playables::BehaviourPlayable<ActiveStateMixerBehaviour>;
#define VX_MEMBERS_ActiveStateMixerBehaviour(F, S, M, X) \
    F(int32_t, afterPlayback, FieldAttr::Private) \
    F(bool, initialActive, FieldAttr::Private) \
    F(GameObject*, boundObject, FieldAttr::Private) \
    M("Create", &ActiveStateMixerBehaviour::Create, MethodAttr::Public | MethodAttr::Static) \
    M("get_afterPlayback", &ActiveStateMixerBehaviour::get_afterPlayback, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_afterPlayback", &ActiveStateMixerBehaviour::set_afterPlayback, MethodAttr::Public | MethodAttr::SpecialName) \
    M("ProcessFrame", &ActiveStateMixerBehaviour::ProcessFrame, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnPlayableDestroy", &ActiveStateMixerBehaviour::OnPlayableDestroy, MethodAttr::Public | MethodAttr::Virtual)
class ActiveStateMixerBehaviour : public Playables::PlayableBehaviour
{
    VX_CLASS(ActiveStateMixerBehaviour, Playables::PlayableBehaviour, "VexalEngine.Timeline", "ActiveStateMixerBehaviour", "VexalEngine.Timeline.dll", TypeAttr::Public)
    static ActiveStateMixerPlayable Create(Playables::PlayableGraph graph, int32_t inputCount);
    int32_t get_afterPlayback() const { return afterPlayback; }
    void set_afterPlayback(int32_t value) { afterPlayback = value; }
    void ProcessFrame(Playables::Playable playable, Playables::FrameData, vexrt::Object* playerData) override;
    void OnPlayableDestroy(Playables::Playable) override;
    GameObject* BoundObject() const { return boundObject; }
};

// Carries nothing: the clip's weight in the mixer is all the track reads.
#define VX_MEMBERS_ActiveStateClipAsset(F, S, M, X) \
    M("CreatePlayable", &ActiveStateClipAsset::CreatePlayable, MethodAttr::Public | MethodAttr::Virtual) \
    M("get_clipFeatures", &ActiveStateClipAsset::get_clipFeatures, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    X(vexrt::Implements<IClipFeatures>)
class ActiveStateClipAsset : public Playables::PlayableAsset
{
    VX_CLASS(ActiveStateClipAsset, Playables::PlayableAsset, "VexalEngine.Timeline", "ActiveStateClipAsset", "VexalEngine.Timeline.dll", TypeAttr::Public)
    Playables::Playable CreatePlayable(Playables::PlayableGraph graph, GameObject*) override { return Playables::Playable::Create(graph, 0); }
    int32_t get_clipFeatures() const { return kClipFeatureNone; }
};

#define VX_MEMBERS_AcceptsActiveStateClips(F, S, M, X) M(".ctor", &AcceptsActiveStateClips::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class AcceptsActiveStateClips : public AcceptsClipTypeAttribute
{
    VX_CLASS(AcceptsActiveStateClips, AcceptsClipTypeAttribute, "VexalEngine.Timeline", "AcceptsActiveStateClips", "VexalEngine.Timeline.dll", TypeAttr::NotPublic)
    void Ctor() { AcceptsClipTypeAttribute::Ctor(vexrt::TypeObjectOf(vexrt::ClassOf<ActiveStateClipAsset>())); }
};
#define VX_MEMBERS_BindsToGameObject(F, S, M, X) M(".ctor", &BindsToGameObject::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class BindsToGameObject : public BindsToTypeAttribute
{
    VX_CLASS(BindsToGameObject, BindsToTypeAttribute, "VexalEngine.Timeline", "BindsToGameObject", "VexalEngine.Timeline.dll", TypeAttr::NotPublic)
    void Ctor() { BindsToTypeAttribute::Ctor(vexrt::TypeObjectOf(vexrt::ClassOf<GameObject>())); }
};

#define VX_MEMBERS_ActiveStateTrack(F, S, M, X) \
    F(int32_t, m_PostPlaybackState, FieldAttr::Private, SerializeField) \
    F(ActiveStateMixerBehaviour*, m_ActivationMixer, FieldAttr::Private | FieldAttr::NotSerialized) \
    M(".ctor", &ActiveStateTrack::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("CanCompile", &ActiveStateTrack::CanCompile, MethodAttr::Public | MethodAttr::Virtual) \
    M("CreateTrackMixer", &ActiveStateTrack::CreateTrackMixer, MethodAttr::Public | MethodAttr::Virtual) \
    M("CollectPreviewProperties", &ActiveStateTrack::CollectPreviewProperties, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnClipCreated", &ActiveStateTrack::OnClipCreated, MethodAttr::Public | MethodAttr::Virtual) \
    M("get_postPlaybackState", &ActiveStateTrack::get_postPlaybackState, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_postPlaybackState", &ActiveStateTrack::set_postPlaybackState, MethodAttr::Public | MethodAttr::SpecialName) \
    M("UpdateTrackMode", &ActiveStateTrack::UpdateTrackMode, MethodAttr::Public) \
    X(vexrt::WithAttribute<AcceptsActiveStateClips>) \
    X(vexrt::WithAttribute<BindsToGameObject>)
class ActiveStateTrack : public TimelineTrack
{
    VX_CLASS(ActiveStateTrack, TimelineTrack, "VexalEngine.Timeline", "ActiveStateTrack", "VexalEngine.Timeline.dll", TypeAttr::Public)
    static constexpr const char* kClipName = "Active";
    void Ctor();
    // An empty track compiles too, and keeps its object inactive.
    bool CanCompile() override { return IsEmpty() || !get_muted(); }
    Playables::Playable CreateTrackMixer(Playables::PlayableGraph graph, GameObject* owner, int32_t inputCount) override;
    void CollectPreviewProperties(Playables::PlayableDirector* director, vexrt::Object* collector) override;
    void OnClipCreated(TrackClip* clip) override;
    int32_t get_postPlaybackState() const { return m_PostPlaybackState; }
    void set_postPlaybackState(int32_t value);
    // Hands the stored state to the mixer of the last compilation again.
    void UpdateTrackMode();
    ActiveStateMixerBehaviour* Mixer() const { return m_ActivationMixer; }
};
} // namespace VexalEngine::Timeline
