#pragma once
// Native side of the managed AnimationCurve: a handle class whose pointer field owns the curve.
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"

namespace AnimationCurveScripting
{
void* Internal_Create(ScriptingArrayPtr keys);
VX_INTERNAL_CALL("VexalEngine.AnimationCurve::Internal_Create", Internal_Create);
void Internal_Destroy(void* curve);
VX_INTERNAL_CALL("VexalEngine.AnimationCurve::Internal_Destroy", Internal_Destroy);
ScriptingBool Internal_Equals(ScriptingObjectPtr self, void* other);
VX_INTERNAL_CALL("VexalEngine.AnimationCurve::Internal_Equals", Internal_Equals);
float Evaluate(ScriptingObjectPtr self, float time);
VX_INTERNAL_CALL("VexalEngine.AnimationCurve::Evaluate", Evaluate);
ScriptingArrayPtr GetKeys(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.AnimationCurve::GetKeys", GetKeys);
void SetKeys(ScriptingObjectPtr self, ScriptingArrayPtr keys);
VX_INTERNAL_CALL("VexalEngine.AnimationCurve::SetKeys", SetKeys);
int32_t AddKey_Internal_Injected(ScriptingObjectPtr self, const Keyframe* key);
VX_INTERNAL_CALL("VexalEngine.AnimationCurve::AddKey_Internal_Injected", AddKey_Internal_Injected);
void GetKey_Injected(ScriptingObjectPtr self, int32_t index, Keyframe* ret);
VX_INTERNAL_CALL("VexalEngine.AnimationCurve::GetKey_Injected", GetKey_Injected);
int32_t get_length(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.AnimationCurve::get_length", get_length);
int32_t get_preWrapMode(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.AnimationCurve::get_preWrapMode", get_preWrapMode);
void set_preWrapMode(ScriptingObjectPtr self, int32_t mode);
VX_INTERNAL_CALL("VexalEngine.AnimationCurve::set_preWrapMode", set_preWrapMode);
int32_t get_postWrapMode(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.AnimationCurve::get_postWrapMode", get_postWrapMode);
void set_postWrapMode(ScriptingObjectPtr self, int32_t mode);
VX_INTERNAL_CALL("VexalEngine.AnimationCurve::set_postWrapMode", set_postWrapMode);
} // namespace AnimationCurveScripting
