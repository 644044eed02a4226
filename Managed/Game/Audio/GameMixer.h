// The audio mixer's exposed parameters as the game drives them, and the one conversion of a
// stored linear volume into the mixer's decibels.
#pragma once
#include "Managed/Game/GameTypes.h"

namespace Brellix::Game
{
// False when the mixer exposes no such parameter; a missing mixer raises NullReferenceException.
bool SetMixerFloat(AudioMixer* mixer, vexrt::String* name, float value);
bool GetMixerFloat(AudioMixer* mixer, vexrt::String* name, float& value);

// clamp(20 log10(level), -80, 0): silence and below reads -80, above 1 reads 0.
float VolumeToDecibels(float level);
} // namespace Brellix::Game
