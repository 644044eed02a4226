#include "Managed/Game/Audio/GameMixer.h"
#include "Managed/Engine/Mathf.h"

namespace Brellix::Game
{
bool SetMixerFloat(AudioMixer* mixer, vexrt::String* name, float value)
{
    return Alive(mixer)->SetFloat(name, value);
}

bool GetMixerFloat(AudioMixer* mixer, vexrt::String* name, float& value)
{
    return Alive(mixer)->GetFloat(name, value);
}

float VolumeToDecibels(float level) { return VexalEngine::Mathf::Clamp(20.0f * VexalEngine::Mathf::Log10(level), -80.0f, 0.0f); }
} // namespace Brellix::Game
