#pragma once
// Native halves of the audio module's internal calls: the audio playables, the mixer's exposed
// parameters and the sample provider's managed object. Handles cross by address; a call whose
// handle fails validation raises that exception once it has answered its zero value.
#include "Runtime/Director/Core/HPlayable.h"
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"

namespace AudioClipPlayableBindings
{
ScriptingBool GetIsChannelPlayingInternal(HPlayable* handle);
VX_INTERNAL_CALL("VexalEngine.Audio.AudioClipPlayable::GetIsChannelPlayingInternal", GetIsChannelPlayingInternal);
ScriptingBool GetLoopedInternal(HPlayable* handle);
VX_INTERNAL_CALL("VexalEngine.Audio.AudioClipPlayable::GetLoopedInternal", GetLoopedInternal);
// False when no playable could be made.
ScriptingBool InternalCreateAudioClipPlayable(HPlayableGraph* graph, ScriptingObjectPtr clip, ScriptingBool looped, HPlayable* handle);
VX_INTERNAL_CALL("VexalEngine.Audio.AudioClipPlayable::InternalCreateAudioClipPlayable", InternalCreateAudioClipPlayable);
double GetPauseDelayInternal(HPlayable* handle);
VX_INTERNAL_CALL("VexalEngine.Audio.AudioClipPlayable::GetPauseDelayInternal", GetPauseDelayInternal);
double GetStartDelayInternal(HPlayable* handle);
VX_INTERNAL_CALL("VexalEngine.Audio.AudioClipPlayable::GetStartDelayInternal", GetStartDelayInternal);
void SetPauseDelayInternal(HPlayable* handle, double delay);
VX_INTERNAL_CALL("VexalEngine.Audio.AudioClipPlayable::SetPauseDelayInternal", SetPauseDelayInternal);
void SetStartDelayInternal(HPlayable* handle, double delay);
VX_INTERNAL_CALL("VexalEngine.Audio.AudioClipPlayable::SetStartDelayInternal", SetStartDelayInternal);
ScriptingObjectPtr GetClipInternal(HPlayable* handle);
VX_INTERNAL_CALL("VexalEngine.Audio.AudioClipPlayable::GetClipInternal", GetClipInternal);
} // namespace AudioClipPlayableBindings

namespace AudioMixerBindings
{
ScriptingBool GetFloat(ScriptingObjectPtr self, ScriptingStringPtr name, float* value);
VX_INTERNAL_CALL("VexalEngine.Audio.AudioMixer::GetFloat", GetFloat);
ScriptingBool SetFloat(ScriptingObjectPtr self, ScriptingStringPtr name, float value);
VX_INTERNAL_CALL("VexalEngine.Audio.AudioMixer::SetFloat", SetFloat);
} // namespace AudioMixerBindings

namespace AudioMixerPlayableBindings
{
ScriptingBool CreateAudioMixerPlayableInternal(HPlayableGraph* graph, int32_t inputCount, ScriptingBool normalizeInputVolumes, HPlayable* handle);
VX_INTERNAL_CALL("VexalEngine.Audio.AudioMixerPlayable::CreateAudioMixerPlayableInternal", CreateAudioMixerPlayableInternal);
} // namespace AudioMixerPlayableBindings

namespace AudioPlayableOutputBindings
{
// A null name is no name; true when an output was made.
ScriptingBool InternalCreateAudioOutput(HPlayableGraph* graph, ScriptingStringPtr name, HPlayableOutput* handle);
VX_INTERNAL_CALL("VexalEngine.Audio.AudioPlayableGraphExtensions::InternalCreateAudioOutput", InternalCreateAudioOutput);
ScriptingBool InternalGetEvaluateOnSeek(HPlayableOutput* handle);
VX_INTERNAL_CALL("VexalEngine.Audio.AudioPlayableOutput::InternalGetEvaluateOnSeek", InternalGetEvaluateOnSeek);
void InternalSetEvaluateOnSeek(HPlayableOutput* handle, ScriptingBool evaluate);
VX_INTERNAL_CALL("VexalEngine.Audio.AudioPlayableOutput::InternalSetEvaluateOnSeek", InternalSetEvaluateOnSeek);
void InternalSetTarget(HPlayableOutput* handle, ScriptingObjectPtr source);
VX_INTERNAL_CALL("VexalEngine.Audio.AudioPlayableOutput::InternalSetTarget", InternalSetTarget);
ScriptingObjectPtr InternalGetTarget(HPlayableOutput* handle);
VX_INTERNAL_CALL("VexalEngine.Audio.AudioPlayableOutput::InternalGetTarget", InternalGetTarget);
} // namespace AudioPlayableOutputBindings

namespace AudioSampleProviderBindings
{
// An ID that is not registered does nothing.
void InternalSetScriptingPtr(uint32_t providerId, ScriptingObjectPtr provider);
VX_INTERNAL_CALL("VexalEngine.Experimental.Audio.AudioSampleProvider::InternalSetScriptingPtr", InternalSetScriptingPtr);
} // namespace AudioSampleProviderBindings
