#include "Modules/Audio/Bindings/AudioMixerBindings.h"
#include "Modules/Audio/Public/AudioMixer.h"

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
