#include "Managed/Packages/Timeline/AudioSourceTrack.h"
#include <limits>
#include "Managed/Packages/Timeline/ObjectChecks.h"
#include "Managed/Packages/Timeline/RuntimeElements.h"

namespace VexalEngine::Timeline
{
using Audio::AudioClipPlayable;
using Audio::AudioMixerPlayable;
using Audio::AudioPlayableBinding;
using Playables::Playable;
using Playables::PlayableBinding;
using Playables::PlayableGraph;

namespace
{
vexrt::ArrayOf<PlayableBinding>* OneAudioStream(vexrt::String* name, VexalEngine::Object* key)
{
    auto* outputs = vexrt::ArrayOf<PlayableBinding>::New(1);
    outputs->Elements()[0] = AudioPlayableBinding::Create(name, key);
    return outputs;
}
} // namespace

Playable TimelineAudioAsset::CreatePlayable(PlayableGraph graph, GameObject*)
{
    if (!Live(m_Clip))
        return Playable::get_Null();
    return AudioClipPlayable::op_Implicit(AudioClipPlayable::Create(graph, m_Clip, m_Loop));
}

double TimelineAudioAsset::get_duration()
{
    if (!Live(m_Clip))
        return PlayableAsset::get_duration();
    const int32_t frequency = m_Clip->get_frequency();
    // A sound the kit could not read has no rate: it lasts as long as an asset without one.
    if (frequency <= 0)
        return PlayableAsset::get_duration();
    return double(m_Clip->get_samples()) / double(frequency);
}

vexrt::ArrayOf<PlayableBinding>* TimelineAudioAsset::get_outputs() { return OneAudioStream(get_name(), this); }

int32_t TimelineAudioAsset::get_clipFeatures() const
{
    return (m_Loop ? kClipFeatureLooping : 0) | kClipFeatureClipIn | kClipFeatureSpeedMultiplier | kClipFeatureBlending;
}

Playable AudioSourceTrack::CompileClips(PlayableGraph graph, GameObject* owner, RuntimeElementTree* tree)
{
    TrackClipArray* clips = GetClips();
    const int32_t count = int32_t(clips->Length());
    Playable mixer = AudioMixerPlayable::op_Implicit(AudioMixerPlayable::Create(graph, count, false));
    for (int32_t i = 0; i < count; ++i)
    {
        vexrt::Ref clip = clips->Elements()[i];
        auto* asset = As<Playables::PlayableAsset>(clip->get_asset());
        if (!asset)
            continue;
        auto* audio = As<TimelineAudioAsset>(asset);
        const double lead = audio ? double(audio->get_startLead()) : kDefaultAudioStartLead;
        Playable playable = asset->CreatePlayable(graph, owner);
        if (!playable.GetHandle().IsValid())
            continue;
        vexrt::Ref(tree)->Add(ScheduledClipElement::Create(clip, playable, mixer, lead, kAudioFinishTail));
        graph.Connect(playable, 0, mixer, i);
        playable.GetHandle().SetSpeed(clip->get_timeScale());
        playable.GetHandle().SetDuration(clip->get_extrapolatedDuration());
        // The element, not the weight, starts and stops the sound.
        mixer.GetHandle().SetInputWeight(playable.GetHandle(), 1.0f);
    }
    return mixer;
}

vexrt::ArrayOf<PlayableBinding>* AudioSourceTrack::get_outputs() { return OneAudioStream(get_name(), this); }

TrackClip* AudioSourceTrack::CreateClipFromAudio(AudioClip* sound)
{
    if (!Live(sound))
        return nullptr;
    TrackClip* clip = CreateDefaultClip();
    if (!clip)
        return nullptr;
    if (auto* asset = As<TimelineAudioAsset>(clip->get_asset()))
        asset->set_clip(sound);
    clip->set_duration(double(sound->get_length()));
    clip->set_displayName(sound->get_name());
    return clip;
}
} // namespace VexalEngine::Timeline
