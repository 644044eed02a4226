// Sound on a timeline: the clip asset holding one audio clip, and the track that mixes one clip
// playable per clip, each scheduled a little ahead of its clip's start so it starts on time.
#pragma once
#include "Managed/Engine/Audio/AudioPlayables.h"
#include "Managed/Packages/Timeline/TimelineTrack.h"

namespace VexalEngine::Timeline
{
// How far ahead of its start a clip's sound is readied, and how long it is heard past its end.
inline constexpr double kDefaultAudioStartLead = 0.1;
inline constexpr double kAudioFinishTail = 0.1;

#define VX_MEMBERS_TimelineAudioAsset(F, S, M, X) \
    F(AudioClip*, m_Clip, FieldAttr::Private, SerializeField) \
    F(bool, m_Loop, FieldAttr::Private, SerializeField) \
    F(float, m_StartLead, FieldAttr::Private, SerializeField) \
    M(".ctor", &TimelineAudioAsset::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("CreatePlayable", &TimelineAudioAsset::CreatePlayable, MethodAttr::Public | MethodAttr::Virtual) \
    M("get_duration", &TimelineAudioAsset::get_duration, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("get_outputs", &TimelineAudioAsset::get_outputs, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("get_clipFeatures", &TimelineAudioAsset::get_clipFeatures, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("get_clip", &TimelineAudioAsset::get_clip, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_clip", &TimelineAudioAsset::set_clip, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_loop", &TimelineAudioAsset::get_loop, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_loop", &TimelineAudioAsset::set_loop, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_startLead", &TimelineAudioAsset::get_startLead, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_startLead", &TimelineAudioAsset::set_startLead, MethodAttr::Public | MethodAttr::SpecialName) \
    X(vexrt::Implements<IClipFeatures>)
class TimelineAudioAsset : public Playables::PlayableAsset
{
    VX_CLASS(TimelineAudioAsset, Playables::PlayableAsset, "VexalEngine.Timeline", "TimelineAudioAsset", "VexalEngine.Timeline.dll", TypeAttr::Public)
    void Ctor()
    {
        PlayableAsset::Ctor();
        m_StartLead = float(kDefaultAudioStartLead);
    }
    Playables::Playable CreatePlayable(Playables::PlayableGraph graph, GameObject* owner) override;
    double get_duration() override;
    vexrt::ArrayOf<Playables::PlayableBinding>* get_outputs() override;
    int32_t get_clipFeatures() const;
    AudioClip* get_clip() const { return m_Clip; }
    void set_clip(AudioClip* value) { m_Clip = value; }
    bool get_loop() const { return m_Loop; }
    void set_loop(bool value) { m_Loop = value; }
    float get_startLead() const { return m_StartLead; }
    void set_startLead(float value) { m_StartLead = value; }
};

#define VX_MEMBERS_AcceptsAudioAssets(F, S, M, X) M(".ctor", &AcceptsAudioAssets::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class AcceptsAudioAssets : public AcceptsClipTypeAttribute
{
    VX_CLASS(AcceptsAudioAssets, AcceptsClipTypeAttribute, "VexalEngine.Timeline", "AcceptsAudioAssets", "VexalEngine.Timeline.dll", TypeAttr::NotPublic)
    void Ctor() { AcceptsClipTypeAttribute::Ctor(vexrt::TypeObjectOf(vexrt::ClassOf<TimelineAudioAsset>())); }
};
#define VX_MEMBERS_BindsToAudioSources(F, S, M, X) M(".ctor", &BindsToAudioSources::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class BindsToAudioSources : public BindsToTypeAttribute
{
    VX_CLASS(BindsToAudioSources, BindsToTypeAttribute, "VexalEngine.Timeline", "BindsToAudioSources", "VexalEngine.Timeline.dll", TypeAttr::NotPublic)
    void Ctor() { BindsToTypeAttribute::Ctor(vexrt::TypeObjectOf(vexrt::ClassOf<AudioSource>())); }
};

#define VX_MEMBERS_AudioSourceTrack(F, S, M, X) \
    M("CompileClips", &AudioSourceTrack::CompileClips, MethodAttr::Public | MethodAttr::Virtual) \
    M("get_outputs", &AudioSourceTrack::get_outputs, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("CreateClipFromAudio", &AudioSourceTrack::CreateClipFromAudio, MethodAttr::Public) \
    X(vexrt::WithAttribute<AcceptsAudioAssets>) \
    X(vexrt::WithAttribute<BindsToAudioSources>)
class AudioSourceTrack : public TimelineTrack
{
    VX_CLASS(AudioSourceTrack, TimelineTrack, "VexalEngine.Timeline", "AudioSourceTrack", "VexalEngine.Timeline.dll", TypeAttr::Public)
    Playables::Playable CompileClips(Playables::PlayableGraph graph, GameObject* owner, RuntimeElementTree* tree) override;
    vexrt::ArrayOf<Playables::PlayableBinding>* get_outputs() override;
    TrackClip* CreateClipFromAudio(AudioClip* sound);
};
} // namespace VexalEngine::Timeline
