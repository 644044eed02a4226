#pragma once
// Native side of the managed Gradient: a handle class whose pointer field owns the gradient.
// Refused key arrays are logged, never raised, and leave the gradient as it was.
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Math/Color.h"

namespace Gradient_Bindings
{
void* Init();
VX_INTERNAL_CALL("VexalEngine.Gradient::Init", Init);
void Cleanup(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Gradient::Cleanup", Cleanup);
ScriptingBool Internal_Equals(ScriptingObjectPtr self, void* other);
VX_INTERNAL_CALL("VexalEngine.Gradient::Internal_Equals", Internal_Equals);
// The time is clamped into [0, 1].
void Evaluate_Injected(ScriptingObjectPtr self, float time, ColorRGBAf* out);
VX_INTERNAL_CALL("VexalEngine.Gradient::Evaluate_Injected", Evaluate_Injected);
// Every colour key answers alpha 1, whatever the alpha keys hold.
ScriptingArrayPtr get_colorKeys(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Gradient::get_colorKeys", get_colorKeys);
void set_colorKeys(ScriptingObjectPtr self, ScriptingArrayPtr keys);
VX_INTERNAL_CALL("VexalEngine.Gradient::set_colorKeys", set_colorKeys);
ScriptingArrayPtr get_alphaKeys(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Gradient::get_alphaKeys", get_alphaKeys);
void set_alphaKeys(ScriptingObjectPtr self, ScriptingArrayPtr keys);
VX_INTERNAL_CALL("VexalEngine.Gradient::set_alphaKeys", set_alphaKeys);
int32_t get_mode(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Gradient::get_mode", get_mode);
void set_mode(ScriptingObjectPtr self, int32_t mode);
VX_INTERNAL_CALL("VexalEngine.Gradient::set_mode", set_mode);
} // namespace Gradient_Bindings
