// The audio playables and the audio output as scripts hold them: value records over one handle,
// and the binding that gives a playable asset's audio stream its output.
#pragma once
#include "Managed/Engine/Audio/Audio.h"
#include "Managed/Engine/PlayableBehaviour.h"

namespace VexalEngine::icalls
{
#define VX_AUDIO_CLIP_PLAYABLE_ICALL(Call, Params, FunctionType) \
    VX_MANAGED_ICALL(AudioClipPlayable_##Call, "VexalEngine.Audio.AudioClipPlayable::" #Call "(" Params ")", FunctionType)
VX_AUDIO_CLIP_PLAYABLE_ICALL(InternalCreateAudioClipPlayable,
                             "VexalEngine.Playables.PlayableGraph&,VexalEngine.AudioClip,System.Boolean,VexalEngine.Playables.PlayableHandle&",
                             ScriptingBool (*)(HPlayableGraph*, ScriptingObjectPtr, ScriptingBool, HPlayable*));
VX_AUDIO_CLIP_PLAYABLE_ICALL(GetClipInternal, "VexalEngine.Playables.PlayableHandle&", ScriptingObjectPtr (*)(HPlayable*));
VX_AUDIO_CLIP_PLAYABLE_ICALL(GetLoopedInternal, "VexalEngine.Playables.PlayableHandle&", ScriptingBool (*)(HPlayable*));
VX_AUDIO_CLIP_PLAYABLE_ICALL(GetIsChannelPlayingInternal, "VexalEngine.Playables.PlayableHandle&", ScriptingBool (*)(HPlayable*));
VX_AUDIO_CLIP_PLAYABLE_ICALL(GetStartDelayInternal, "VexalEngine.Playables.PlayableHandle&", double (*)(HPlayable*));
VX_AUDIO_CLIP_PLAYABLE_ICALL(GetPauseDelayInternal, "VexalEngine.Playables.PlayableHandle&", double (*)(HPlayable*));
VX_AUDIO_CLIP_PLAYABLE_ICALL(SetStartDelayInternal, "VexalEngine.Playables.PlayableHandle&,System.Double", void (*)(HPlayable*, double));
VX_AUDIO_CLIP_PLAYABLE_ICALL(SetPauseDelayInternal, "VexalEngine.Playables.PlayableHandle&,System.Double", void (*)(HPlayable*, double));
#undef VX_AUDIO_CLIP_PLAYABLE_ICALL

VX_MANAGED_ICALL(AudioMixerPlayable_CreateAudioMixerPlayableInternal,
                 "VexalEngine.Audio.AudioMixerPlayable::CreateAudioMixerPlayableInternal(VexalEngine.Playables.PlayableGraph&,System.Int32,System.Boolean,"
                 "VexalEngine.Playables.PlayableHandle&)",
                 ScriptingBool (*)(HPlayableGraph*, int32_t, ScriptingBool, HPlayable*));

VX_MANAGED_ICALL(AudioPlayableGraphExtensions_InternalCreateAudioOutput,
                 "VexalEngine.Audio.AudioPlayableGraphExtensions::InternalCreateAudioOutput(VexalEngine.Playables.PlayableGraph&,System.String,"
                 "VexalEngine.Playables.PlayableOutputHandle&)",
                 ScriptingBool (*)(HPlayableGraph*, ScriptingStringPtr, HPlayableOutput*));
#define VX_AUDIO_OUTPUT_ICALL(Call, Params, FunctionType) \
    VX_MANAGED_ICALL(AudioPlayableOutput_##Call, "VexalEngine.Audio.AudioPlayableOutput::" #Call "(VexalEngine.Playables.PlayableOutputHandle&" Params ")", \
                     FunctionType)
VX_AUDIO_OUTPUT_ICALL(InternalGetTarget, "", ScriptingObjectPtr (*)(HPlayableOutput*));
VX_AUDIO_OUTPUT_ICALL(InternalSetTarget, ",VexalEngine.AudioSource", void (*)(HPlayableOutput*, ScriptingObjectPtr));
VX_AUDIO_OUTPUT_ICALL(InternalGetEvaluateOnSeek, "", ScriptingBool (*)(HPlayableOutput*));
VX_AUDIO_OUTPUT_ICALL(InternalSetEvaluateOnSeek, ",System.Boolean", void (*)(HPlayableOutput*, ScriptingBool));
#undef VX_AUDIO_OUTPUT_ICALL
} // namespace VexalEngine::icalls

namespace VexalEngine::Audio
{
using Playables::Playable;
using Playables::PlayableBinding;
using Playables::PlayableGraph;
using Playables::PlayableHandle;
using Playables::PlayableOutput;
using Playables::PlayableOutputHandle;

#define VX_MEMBERS_AudioClipPlayable(F, S, M, X) \
    VX_TYPED_PLAYABLE_RECORD_MEMBERS(F, M, AudioClipPlayable) \
    M("Create", &AudioClipPlayable::Create, MethodAttr::Public) \
    M("GetClip", &AudioClipPlayable::GetClip, MethodAttr::Public) \
    M("GetLooped", &AudioClipPlayable::GetLooped, MethodAttr::Public) \
    M("IsChannelPlaying", &AudioClipPlayable::IsChannelPlaying, MethodAttr::Public) \
    M("GetStartDelay", &AudioClipPlayable::GetStartDelay, MethodAttr::Public) \
    M("GetPauseDelay", &AudioClipPlayable::GetPauseDelay, MethodAttr::Public) \
    M("Seek", &AudioClipPlayable::Seek, MethodAttr::Public)
struct AudioClipPlayable : Playables::TypedPlayableRecord<AudioClipPlayable>
{
    VX_STRUCT(AudioClipPlayable, "VexalEngine.Audio", "AudioClipPlayable", "VexalEngine.AudioModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    static constexpr const char* kName = "AudioClipPlayable";
    VX_TYPED_PLAYABLE_RECORD_METHODS(AudioClipPlayable)
    // Lasts as long as the clip; the null playable when the graph made none.
    static AudioClipPlayable Create(PlayableGraph graph, AudioClip* clip, bool looping);

    AudioClip* GetClip();
    bool GetLooped() { return icalls::AudioClipPlayable_GetLoopedInternal(handle.Native()) != 0; }
    bool IsChannelPlaying() { return icalls::AudioClipPlayable_GetIsChannelPlayingInternal(handle.Native()) != 0; }
    double GetStartDelay() { return icalls::AudioClipPlayable_GetStartDelayInternal(handle.Native()); }
    double GetPauseDelay() { return icalls::AudioClipPlayable_GetPauseDelayInternal(handle.Native()); }
    // Plays from `startTime` after `startDelay` seconds, for `duration` seconds (0 or less: on).
    void Seek(double startTime, double startDelay, double duration);
};

#define VX_MEMBERS_AudioMixerPlayable(F, S, M, X) \
    VX_TYPED_PLAYABLE_RECORD_MEMBERS(F, M, AudioMixerPlayable) \
    M("Create", &AudioMixerPlayable::Create, MethodAttr::Public)
struct AudioMixerPlayable : Playables::TypedPlayableRecord<AudioMixerPlayable>
{
    VX_STRUCT(AudioMixerPlayable, "VexalEngine.Audio", "AudioMixerPlayable", "VexalEngine.AudioModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    static constexpr const char* kName = "AudioMixerPlayable";
    VX_TYPED_PLAYABLE_RECORD_METHODS(AudioMixerPlayable)
    static AudioMixerPlayable Create(PlayableGraph graph, int32_t inputCount, bool normalizeInputVolumes);
};

#define VX_MEMBERS_AudioPlayableOutput(F, S, M, X) \
    F(PlayableOutputHandle, handle, FieldAttr::Private) \
    M("Create", &AudioPlayableOutput::Create, MethodAttr::Public) \
    M("get_Null", &AudioPlayableOutput::get_Null, MethodAttr::Public | MethodAttr::SpecialName) \
    M("GetHandle", &AudioPlayableOutput::GetHandle, MethodAttr::Public) \
    M("op_Implicit", &AudioPlayableOutput::op_Implicit, MethodAttr::Public | MethodAttr::SpecialName) \
    M("op_Explicit", &AudioPlayableOutput::op_Explicit, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Equals", &AudioPlayableOutput::Equals, MethodAttr::Public) \
    M("GetTarget", &AudioPlayableOutput::GetTarget, MethodAttr::Public) \
    M("SetTarget", &AudioPlayableOutput::SetTarget, MethodAttr::Public) \
    M("GetEvaluateOnSeek", &AudioPlayableOutput::GetEvaluateOnSeek, MethodAttr::Public) \
    M("SetEvaluateOnSeek", &AudioPlayableOutput::SetEvaluateOnSeek, MethodAttr::Public)
struct AudioPlayableOutput
{
    VX_STRUCT(AudioPlayableOutput, "VexalEngine.Audio", "AudioPlayableOutput", "VexalEngine.AudioModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    // A valid handle of another output kind is refused; an invalid one is kept unchecked.
    static AudioPlayableOutput Make(PlayableOutputHandle handle);
    // The null output, its target untouched, when the graph made none.
    static AudioPlayableOutput Create(PlayableGraph graph, vexrt::String* name, AudioSource* target);
    static AudioPlayableOutput get_Null() { return {PlayableOutputHandle::get_Null()}; }
    PlayableOutputHandle GetHandle() const { return handle; }
    static PlayableOutput op_Implicit(AudioPlayableOutput output) { return PlayableOutput::Make(output.handle); }
    static AudioPlayableOutput op_Explicit(PlayableOutput output) { return Make(output.GetHandle()); }
    bool Equals(AudioPlayableOutput other) const { return PlayableOutputHandle::CompareVersion(handle, other.handle); }

    AudioSource* GetTarget();
    void SetTarget(AudioSource* target);
    bool GetEvaluateOnSeek() { return icalls::AudioPlayableOutput_InternalGetEvaluateOnSeek(handle.Native()) != 0; }
    void SetEvaluateOnSeek(bool value) { icalls::AudioPlayableOutput_InternalSetEvaluateOnSeek(handle.Native(), value ? 1 : 0); }
};

// Gives an asset's audio stream an audio output when the director builds its graph.
#define VX_MEMBERS_AudioPlayableBinding(F, S, M, X) \
    S(Playables::CreateOutputMethod*, s_CreateAudioOutput, FieldAttr::Private) \
    M("Create", &AudioPlayableBinding::Create, MethodAttr::Public) \
    M("CreateAudioOutput", &AudioPlayableBinding::CreateAudioOutput, MethodAttr::Private)
class AudioPlayableBinding : public vexrt::Object
{
    VX_CLASS(AudioPlayableBinding, vexrt::Object, "VexalEngine.Audio", "AudioPlayableBinding", "VexalEngine.AudioModule.dll",
             TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Sealed)
    static PlayableBinding Create(vexrt::String* name, VexalEngine::Object* key);
    static PlayableOutput CreateAudioOutput(PlayableGraph graph, vexrt::String* name)
    {
        return AudioPlayableOutput::op_Implicit(AudioPlayableOutput::Create(graph, name, nullptr));
    }
};
} // namespace VexalEngine::Audio
