#pragma once
// Native halves of the internal calls of the managed audio mixer: its exposed parameters.
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"

namespace AudioMixerBindings
{
ScriptingBool GetFloat(ScriptingObjectPtr self, ScriptingStringPtr name, float* value);
VX_INTERNAL_CALL("VexalEngine.Audio.AudioMixer::GetFloat", GetFloat);
ScriptingBool SetFloat(ScriptingObjectPtr self, ScriptingStringPtr name, float value);
VX_INTERNAL_CALL("VexalEngine.Audio.AudioMixer::SetFloat", SetFloat);
} // namespace AudioMixerBindings
