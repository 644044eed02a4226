// The first scene's music as a director plays it: the script that starts the director, reports
// the timeline's first frame and the pad it shows and hides, and mutes the music through the
// mixer on the M key; an asset whose graph is the looping clip on one audio stream, kept as the
// clip asset of the music track the script reads back; and the slider's reporter.
#pragma once
#include "Managed/Engine/Audio/AudioMixer.h"
#include "Managed/Engine/Audio/AudioPlayables.h"
#include "Managed/Engine/MonoBehaviour.h"
#include "Managed/Packages/Timeline/TimelineTrack.h"

namespace Brellix::Samples
{
namespace FieldAttr = vexrt::FieldAttr;
namespace MethodAttr = vexrt::MethodAttr;
namespace TypeAttr = vexrt::TypeAttr;

// Its one stream is keyed by the asset itself: the director binds that key to the source.
#define VX_MEMBERS_SampleMusicTimeline(F, S, M, X) \
    F(VexalEngine::AudioClip*, clip, FieldAttr::Public) \
    M("CreatePlayable", &SampleMusicTimeline::CreatePlayable, MethodAttr::Public | MethodAttr::Virtual) \
    M("get_outputs", &SampleMusicTimeline::get_outputs, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName)
class SampleMusicTimeline : public VexalEngine::Playables::PlayableAsset
{
    VX_CLASS(SampleMusicTimeline, VexalEngine::Playables::PlayableAsset, "Brellix.Samples", "SampleMusicTimeline", "Brellix.Samples.dll", TypeAttr::Public)
    VexalEngine::Playables::Playable CreatePlayable(VexalEngine::Playables::PlayableGraph graph, VexalEngine::GameObject* owner) override;
    vexrt::ArrayOf<VexalEngine::Playables::PlayableBinding>* get_outputs() override;
};

// Plays its object's director at start and says on which output sample, and what its timeline
// track of the tone holds; says at which director time the pad its timeline switches was shown
// or hidden; on M sets the mixer's exposed music volume to -80 dB and says on which sample that
// was.
#define VX_MEMBERS_SampleMusicDirector(F, S, M, X) \
    F(VexalEngine::Audio::AudioMixer*, mixer, FieldAttr::Public) \
    F(VexalEngine::Timeline::TimelineTrack*, track, FieldAttr::Public) \
    F(VexalEngine::GameObject*, pad, FieldAttr::Public) \
    F(bool, m_Muted, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(int32_t, m_PadState, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(bool, m_TimelineStarted, FieldAttr::Private | FieldAttr::NotSerialized) \
    M("Start", &SampleMusicDirector::Start, MethodAttr::Private) \
    M("Update", &SampleMusicDirector::Update, MethodAttr::Private) \
    M("LateUpdate", &SampleMusicDirector::LateUpdate, MethodAttr::Private)
class SampleMusicDirector : public VexalEngine::MonoBehaviour
{
    VX_CLASS(SampleMusicDirector, VexalEngine::MonoBehaviour, "Brellix.Samples", "SampleMusicDirector", "Brellix.Samples.dll", TypeAttr::Public)
    void Start();
    void Update();
    void LateUpdate();
};
// Says where the timeline's animator track has moved its object every 15 frames, and the
// director's time on the frame it starts counting from, so the positions can be worked out.
#define VX_MEMBERS_SampleTimelineSlider(F, S, M, X) \
    F(bool, m_Playing, FieldAttr::Private | FieldAttr::NotSerialized) \
    M("LateUpdate", &SampleTimelineSlider::LateUpdate, MethodAttr::Private)
class SampleTimelineSlider : public VexalEngine::MonoBehaviour
{
    VX_CLASS(SampleTimelineSlider, VexalEngine::MonoBehaviour, "Brellix.Samples", "SampleTimelineSlider", "Brellix.Samples.dll", TypeAttr::Public)
    void LateUpdate();
};
} // namespace Brellix::Samples
