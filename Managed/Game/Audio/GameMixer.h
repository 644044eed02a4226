// The audio mixer's exposed parameters as the game drives them, and the one conversion of a
// stored linear volume into the mixer's decibels.
#pragma once
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Game/GameTypes.h"

namespace Brellix::Game
{
namespace icalls
{
// The audio module's natives, reached directly until its managed mixer class lands.
VX_MANAGED_ICALL(AudioMixer_SetFloat, "VexalEngine.Audio.AudioMixer::SetFloat(System.String,System.Single)",
                 ScriptingBool (*)(ScriptingObjectPtr, ScriptingStringPtr, float));
VX_MANAGED_ICALL(AudioMixer_GetFloat, "VexalEngine.Audio.AudioMixer::GetFloat(System.String,System.Single&)",
                 ScriptingBool (*)(ScriptingObjectPtr, ScriptingStringPtr, float*));
} // namespace icalls

// False when the mixer exposes no such parameter; a missing mixer raises NullReferenceException.
bool SetMixerFloat(AudioMixer* mixer, vexrt::String* name, float value);
bool GetMixerFloat(AudioMixer* mixer, vexrt::String* name, float& value);

// clamp(20 log10(level), -80, 0): silence and below reads -80, above 1 reads 0.
float VolumeToDecibels(float level);
} // namespace Brellix::Game
