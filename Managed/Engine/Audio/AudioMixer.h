// Mixer assets as scripts see them: exposed parameters read and written by name.
#pragma once
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Object.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(AudioMixer_SetFloat, "VexalEngine.Audio.AudioMixer::SetFloat(System.String,System.Single)",
                 ScriptingBool (*)(ScriptingObjectPtr, ScriptingStringPtr, float));
VX_MANAGED_ICALL(AudioMixer_GetFloat, "VexalEngine.Audio.AudioMixer::GetFloat(System.String,System.Single&)",
                 ScriptingBool (*)(ScriptingObjectPtr, ScriptingStringPtr, float*));
} // namespace VexalEngine::icalls

namespace VexalEngine::Audio
{
#define VX_MEMBERS_AudioMixer(F, S, M, X) \
    M("SetFloat", &AudioMixer::SetFloat, MethodAttr::Public) \
    M("GetFloat", &AudioMixer::GetFloat, MethodAttr::Public)
class AudioMixer : public VexalEngine::Object
{
    VX_CLASS(AudioMixer, VexalEngine::Object, "VexalEngine.Audio", "AudioMixer", "VexalEngine.AudioModule.dll", TypeAttr::Public)
    // False, logged natively, for a name the mixer does not expose.
    bool SetFloat(vexrt::String* name, float value) { return icalls::AudioMixer_SetFloat(this, ToScripting(name), value) != 0; }
    // False with the value untouched when there is nothing to read.
    bool GetFloat(vexrt::String* name, float& value) { return icalls::AudioMixer_GetFloat(this, ToScripting(name), &value) != 0; }
};
} // namespace VexalEngine::Audio
