#include "Managed/Packages/Timeline/ActivationTrack.h"
#include "Managed/Packages/Timeline/ObjectChecks.h"

namespace VexalEngine::Timeline
{
using Playables::FrameData;
using Playables::Playable;
using Playables::PlayableGraph;

void ApplyAfterPlayback(GameObject* gameObject, int32_t state, bool wasActive)
{
    switch (state)
    {
        case kAfterPlaybackActivate:
            vexrt::Ref(gameObject)->SetActive(true);
            break;
        case kAfterPlaybackDeactivate:
            gameObject->SetActive(false);
            break;
        case kAfterPlaybackRestoreInitial:
            gameObject->SetActive(wasActive);
            break;
        default:
            break;
    }
}

// ---- The control clip's behaviour ----
ActiveStateControlPlayable ActiveStateControlBehaviour::Create(PlayableGraph graph, GameObject* gameObject, int32_t afterPlayback)
{
    if (!Live(gameObject))
        return ActiveStateControlPlayable::get_Null();
    ActiveStateControlPlayable playable = ActiveStateControlPlayable::Create(graph, 0);
    if (ActiveStateControlBehaviour* behaviour = playable.GetBehaviour())
    {
        behaviour->gameObject = gameObject;
        behaviour->afterPlayback = afterPlayback;
    }
    return playable;
}

void ActiveStateControlBehaviour::OnBehaviourPlay(Playable, FrameData)
{
    if (Live(gameObject))
        gameObject->SetActive(true);
}

void ActiveStateControlBehaviour::OnBehaviourPause(Playable, FrameData info)
{
    // A pause that comes from the parent's delay or from a still-playing graph keeps the object.
    if (Live(gameObject) && info.get_effectivePlayState() == 0)
        gameObject->SetActive(false);
}

void ActiveStateControlBehaviour::ProcessFrame(Playable, FrameData, vexrt::Object*)
{
    if (Live(gameObject))
        gameObject->SetActive(true);
}

void ActiveStateControlBehaviour::OnGraphStart(Playable)
{
    if (Live(gameObject) && initialState == kStateUnknown)
        initialState = gameObject->get_activeSelf() ? kStateWasActive : kStateWasInactive;
}

void ActiveStateControlBehaviour::OnPlayableDestroy(Playable)
{
    if (Live(gameObject) && initialState != kStateUnknown)
        ApplyAfterPlayback(gameObject, afterPlayback, initialState == kStateWasActive);
}

// ---- The track's mixer ----
ActiveStateMixerPlayable ActiveStateMixerBehaviour::Create(PlayableGraph graph, int32_t inputCount) { return ActiveStateMixerPlayable::Create(graph, inputCount); }

void ActiveStateMixerBehaviour::ProcessFrame(Playable playable, FrameData, vexrt::Object* playerData)
{
    if (!Live(boundObject))
    {
        // Exactly a game object: a component bound to the track is not switched.
        boundObject = playerData && playerData->GetClass() == vexrt::ClassOf<GameObject>() ? static_cast<GameObject*>(playerData) : nullptr;
        if (Live(boundObject))
            initialActive = boundObject->get_activeSelf();
    }
    if (!Live(boundObject))
        return;
    Playables::PlayableHandle handle = playable.GetHandle();
    const int32_t inputs = handle.GetInputCount();
    bool active = false;
    for (int32_t i = 0; i < inputs && !active; ++i)
        active = handle.GetInputWeight(i) > 0.0f;
    boundObject->SetActive(active);
}

void ActiveStateMixerBehaviour::OnPlayableDestroy(Playable)
{
    if (Live(boundObject))
        ApplyAfterPlayback(boundObject, afterPlayback, initialActive);
}

// ---- The track ----
void ActiveStateTrack::Ctor()
{
    TimelineTrack::Ctor();
    m_PostPlaybackState = kAfterPlaybackLeaveUnchanged;
}

Playable ActiveStateTrack::CreateTrackMixer(PlayableGraph graph, GameObject*, int32_t inputCount)
{
    ActiveStateMixerPlayable mixer = ActiveStateMixerBehaviour::Create(graph, inputCount);
    m_ActivationMixer = mixer.GetBehaviour();
    UpdateTrackMode();
    return ActiveStateMixerPlayable::ToPlayable(mixer);
}

void ActiveStateTrack::set_postPlaybackState(int32_t value)
{
    m_PostPlaybackState = value;
    UpdateTrackMode();
}

void ActiveStateTrack::UpdateTrackMode()
{
    if (m_ActivationMixer)
        m_ActivationMixer->set_afterPlayback(m_PostPlaybackState);
}

void ActiveStateTrack::CollectPreviewProperties(Playables::PlayableDirector* director, vexrt::Object* collector)
{
    GameObject* go = GetGameObjectBinding(director);
    if (Live(go))
        IPreviewPropertyCollector::AddFromName(collector, go, vexrt::NewStringUTF8(kActiveStatePropertyName));
}

void ActiveStateTrack::OnClipCreated(TrackClip* clip) { vexrt::Ref(clip)->set_displayName(vexrt::NewStringUTF8(kClipName)); }
} // namespace VexalEngine::Timeline
