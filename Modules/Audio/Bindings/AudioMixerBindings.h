#pragma once
// Native halves of the audio module's internal calls: the mixer's exposed parameters and the
// sample provider's managed object.
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"

namespace AudioMixerBindings
{
ScriptingBool GetFloat(ScriptingObjectPtr self, ScriptingStringPtr name, float* value);
VX_INTERNAL_CALL("VexalEngine.Audio.AudioMixer::GetFloat", GetFloat);
ScriptingBool SetFloat(ScriptingObjectPtr self, ScriptingStringPtr name, float value);
VX_INTERNAL_CALL("VexalEngine.Audio.AudioMixer::SetFloat", SetFloat);
} // namespace AudioMixerBindings

namespace AudioSampleProviderBindings
{
// An ID that is not registered does nothing.
void InternalSetScriptingPtr(uint32_t providerId, ScriptingObjectPtr provider);
VX_INTERNAL_CALL("VexalEngine.Experimental.Audio.AudioSampleProvider::InternalSetScriptingPtr", InternalSetScriptingPtr);
} // namespace AudioSampleProviderBindings
