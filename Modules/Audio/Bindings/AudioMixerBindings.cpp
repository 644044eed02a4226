#include "Modules/Audio/Bindings/AudioMixerBindings.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/Director/AudioClipPlayable.h"
#include "Modules/Audio/Public/Director/AudioMixerPlayable.h"
#include "Modules/Audio/Public/Director/AudioPlayableOutput.h"
#include "Runtime/Director/Core/PlayableBindings.h"
#include "Runtime/Director/Core/PlayableGraph.h"

namespace
{
// A handle of another kind of playable or output answers as if nothing were there.
AudioClipPlayable* ClipPlayable(const HPlayable& handle, ScriptingExceptionPtr* exception)
{
    return dynamic_cast<AudioClipPlayable*>(ValidatePlayable(handle, exception));
}

AudioPlayableOutput* AudioOutput(const HPlayableOutput& handle, ScriptingExceptionPtr* exception)
{
    return dynamic_cast<AudioPlayableOutput*>(ValidateOutputHandle(handle, exception));
}
} // namespace

namespace AudioClipPlayableBindings
{
ScriptingBool GetIsChannelPlayingInternal(HPlayable* handle)
{
    return Raising([&](ScriptingExceptionPtr* e) {
        AudioClipPlayable* p = ClipPlayable(*handle, e);
        return ScriptingBool(p && p->IsChannelPlaying());
    });
}

ScriptingBool GetLoopedInternal(HPlayable* handle)
{
    return Raising([&](ScriptingExceptionPtr* e) {
        AudioClipPlayable* p = ClipPlayable(*handle, e);
        return ScriptingBool(p && p->GetLooped());
    });
}

ScriptingBool InternalCreateAudioClipPlayable(HPlayableGraph* graph, ScriptingObjectPtr clip, ScriptingBool looped, HPlayable* handle)
{
    AudioClip* nativeClip = GetNativeObjectOrNull<AudioClip>(clip);
    return Raising([&](ScriptingExceptionPtr* e) {
        PlayableGraph* g = ValidateGraphHandle(*graph, e);
        if (g == nullptr)
            return ScriptingBool(false);
        *handle = AudioClipPlayable::Create(*g, nativeClip, looped != 0)->GetHandle();
        return ScriptingBool(true);
    });
}

double GetPauseDelayInternal(HPlayable* handle)
{
    return Raising([&](ScriptingExceptionPtr* e) {
        AudioClipPlayable* p = ClipPlayable(*handle, e);
        return p ? p->GetPauseDelay() : 0.0;
    });
}

double GetStartDelayInternal(HPlayable* handle)
{
    return Raising([&](ScriptingExceptionPtr* e) {
        AudioClipPlayable* p = ClipPlayable(*handle, e);
        return p ? p->GetStartDelay() : 0.0;
    });
}

void SetPauseDelayInternal(HPlayable* handle, double delay)
{
    Raising([&](ScriptingExceptionPtr* e) {
        if (AudioClipPlayable* p = ClipPlayable(*handle, e))
            p->SetPauseDelay(delay);
    });
}

void SetStartDelayInternal(HPlayable* handle, double delay)
{
    Raising([&](ScriptingExceptionPtr* e) {
        if (AudioClipPlayable* p = ClipPlayable(*handle, e))
            p->SetStartDelay(delay);
    });
}

ScriptingObjectPtr GetClipInternal(HPlayable* handle)
{
    AudioClip* clip = Raising([&](ScriptingExceptionPtr* e) {
        AudioClipPlayable* p = ClipPlayable(*handle, e);
        return p ? p->GetClip() : nullptr;
    });
    return clip ? Scripting::ScriptingWrapperFor(clip) : nullptr;
}
} // namespace AudioClipPlayableBindings

namespace AudioMixerBindings
{
ScriptingBool GetFloat(ScriptingObjectPtr self, ScriptingStringPtr name, float* value)
{
    AudioMixer& mixer = *RequireNativeObject<AudioMixer>(self);
    return mixer.GetFloat(ScriptingStringToUTF8(name).c_str(), value) ? 1 : 0;
}

ScriptingBool SetFloat(ScriptingObjectPtr self, ScriptingStringPtr name, float value)
{
    AudioMixer& mixer = *RequireNativeObject<AudioMixer>(self);
    return mixer.SetFloat(ScriptingStringToUTF8(name).c_str(), value) ? 1 : 0;
}
} // namespace AudioMixerBindings

namespace AudioMixerPlayableBindings
{
ScriptingBool CreateAudioMixerPlayableInternal(HPlayableGraph* graph, int32_t inputCount, ScriptingBool normalizeInputVolumes, HPlayable* handle)
{
    return Raising([&](ScriptingExceptionPtr* e) {
        PlayableGraph* g = ValidateGraphHandle(*graph, e);
        if (g == nullptr)
            return ScriptingBool(false);
        *handle = AudioMixerPlayable::Create(*g, inputCount, normalizeInputVolumes != 0)->GetHandle();
        return ScriptingBool(true);
    });
}
} // namespace AudioMixerPlayableBindings

namespace AudioPlayableOutputBindings
{
ScriptingBool InternalCreateAudioOutput(HPlayableGraph* graph, ScriptingStringPtr name, HPlayableOutput* handle)
{
    return CreateNamedOutput<AudioPlayableOutput>(*graph, name, handle);
}

ScriptingBool InternalGetEvaluateOnSeek(HPlayableOutput* handle)
{
    return Raising([&](ScriptingExceptionPtr* e) {
        AudioPlayableOutput* o = AudioOutput(*handle, e);
        return ScriptingBool(o && o->GetEvaluateOnSeek());
    });
}

void InternalSetEvaluateOnSeek(HPlayableOutput* handle, ScriptingBool evaluate)
{
    Raising([&](ScriptingExceptionPtr* e) {
        if (AudioPlayableOutput* o = AudioOutput(*handle, e))
            o->SetEvaluateOnSeek(evaluate != 0);
    });
}

void InternalSetTarget(HPlayableOutput* handle, ScriptingObjectPtr source)
{
    AudioSource* target = GetNativeObjectOrNull<AudioSource>(source);
    Raising([&](ScriptingExceptionPtr* e) {
        if (AudioPlayableOutput* o = AudioOutput(*handle, e))
            o->SetTarget(target);
    });
}

ScriptingObjectPtr InternalGetTarget(HPlayableOutput* handle)
{
    AudioSource* target = Raising([&](ScriptingExceptionPtr* e) {
        AudioPlayableOutput* o = AudioOutput(*handle, e);
        return o ? o->GetTarget() : nullptr;
    });
    return target ? Scripting::ScriptingWrapperFor(target) : nullptr;
}
} // namespace AudioPlayableOutputBindings

namespace AudioSampleProviderBindings
{
void InternalSetScriptingPtr(uint32_t providerId, ScriptingObjectPtr provider)
{
    if (AudioSampleProvider* found = AudioSampleProvider::Find(providerId))
    {
        found->SetScriptingObject(provider);
        found->Release();
    }
}
} // namespace AudioSampleProviderBindings
