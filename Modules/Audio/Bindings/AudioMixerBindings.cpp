#include "Modules/Audio/Bindings/AudioMixerBindings.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioSampleProvider.h"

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
