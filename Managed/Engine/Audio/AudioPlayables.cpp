#include "Managed/Engine/Audio/AudioPlayables.h"
#include <limits>
#include <string>

namespace VexalEngine::Audio
{
AudioClipPlayable AudioClipPlayable::Create(PlayableGraph graph, AudioClip* clip, bool looping)
{
    PlayableHandle made = PlayableHandle::get_Null();
    if (!icalls::AudioClipPlayable_InternalCreateAudioClipPlayable(graph.Native(), ToScripting(clip), looping ? 1 : 0, made.Native()))
        made = PlayableHandle::get_Null();
    AudioClipPlayable playable = Make(made);
    if (VexalEngine::Object::op_Inequality(clip, nullptr))
        playable.handle.SetDuration(double(clip->get_length()));
    return playable;
}

AudioClip* AudioClipPlayable::GetClip() { return static_cast<AudioClip*>(FromScripting(icalls::AudioClipPlayable_GetClipInternal(handle.Native()))); }

void AudioClipPlayable::Seek(double startTime, double startDelay, double duration)
{
    icalls::AudioClipPlayable_SetStartDelayInternal(handle.Native(), startDelay);
    if (duration > 0)
    {
        handle.SetDuration(startTime + duration);
        icalls::AudioClipPlayable_SetPauseDelayInternal(handle.Native(), startDelay + duration);
    }
    else
    {
        handle.SetDuration(std::numeric_limits<double>::max());
        icalls::AudioClipPlayable_SetPauseDelayInternal(handle.Native(), 0.0);
    }
    handle.SetTime(startTime);
    handle.Play();
}

AudioMixerPlayable AudioMixerPlayable::Create(PlayableGraph graph, int32_t inputCount, bool normalizeInputVolumes)
{
    PlayableHandle made = PlayableHandle::get_Null();
    if (!icalls::AudioMixerPlayable_CreateAudioMixerPlayableInternal(graph.Native(), inputCount, normalizeInputVolumes ? 1 : 0, made.Native()))
        made = PlayableHandle::get_Null();
    return Make(made);
}

AudioPlayableOutput AudioPlayableOutput::Make(PlayableOutputHandle handle)
{
    if (handle.IsValid() && !handle.IsPlayableOutputOfType<AudioPlayableOutput>())
        Playables::RaiseHandleOfAnotherKind("AudioPlayableOutput");
    return {handle};
}

AudioPlayableOutput AudioPlayableOutput::Create(PlayableGraph graph, vexrt::String* name, AudioSource* target)
{
    PlayableOutputHandle made = PlayableOutputHandle::get_Null();
    if (!icalls::AudioPlayableGraphExtensions_InternalCreateAudioOutput(graph.Native(), ToScripting(name), made.Native()))
        return get_Null();
    AudioPlayableOutput output = Make(made);
    output.SetTarget(target);
    return output;
}

AudioSource* AudioPlayableOutput::GetTarget() { return static_cast<AudioSource*>(FromScripting(icalls::AudioPlayableOutput_InternalGetTarget(handle.Native()))); }
void AudioPlayableOutput::SetTarget(AudioSource* target) { icalls::AudioPlayableOutput_InternalSetTarget(handle.Native(), ToScripting(target)); }

PlayableBinding AudioPlayableBinding::Create(vexrt::String* name, VexalEngine::Object* key)
{
    if (!s_CreateAudioOutput)
        s_CreateAudioOutput =
            Playables::CreateOutputMethod::Create(nullptr, [](vexrt::Object*, PlayableGraph graph, vexrt::String* stream) { return CreateAudioOutput(graph, stream); });
    return PlayableBinding::CreateInternal(name, key, vexrt::TypeObjectOf(vexrt::ClassOf<AudioSource>()), s_CreateAudioOutput);
}
} // namespace VexalEngine::Audio
