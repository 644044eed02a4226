#include "Managed/Game/Audio/GameMixer.h"
#include "Managed/Engine/Mathf.h"

namespace Brellix::Game
{
bool SetMixerFloat(AudioMixer* mixer, vexrt::String* name, float value)
{
    return icalls::AudioMixer_SetFloat(Alive(mixer), VexalEngine::ToScripting(name), value) != 0;
}

bool GetMixerFloat(AudioMixer* mixer, vexrt::String* name, float& value)
{
    return icalls::AudioMixer_GetFloat(Alive(mixer), VexalEngine::ToScripting(name), &value) != 0;
}

float VolumeToDecibels(float level) { return VexalEngine::Mathf::Clamp(20.0f * VexalEngine::Mathf::Log10(level), -80.0f, 0.0f); }
} // namespace Brellix::Game
