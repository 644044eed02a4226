#pragma once
// Native side of the managed AnimationCurve: a handle class whose pointer field owns the curve.
#include "Runtime/Export/BindingHelpers.h"

namespace AnimationCurveScripting
{
void* Internal_Create(ScriptingArrayPtr keys);
void Internal_Destroy(void* curve);
ScriptingBool Internal_Equals(ScriptingObjectPtr self, void* other);
float Evaluate(ScriptingObjectPtr self, float time);
ScriptingArrayPtr GetKeys(ScriptingObjectPtr self);
void SetKeys(ScriptingObjectPtr self, ScriptingArrayPtr keys);
int32_t AddKey_Internal_Injected(ScriptingObjectPtr self, const Keyframe* key);
void GetKey_Injected(ScriptingObjectPtr self, int32_t index, Keyframe* ret);
int32_t get_length(ScriptingObjectPtr self);
int32_t get_preWrapMode(ScriptingObjectPtr self);
void set_preWrapMode(ScriptingObjectPtr self, int32_t mode);
int32_t get_postWrapMode(ScriptingObjectPtr self);
void set_postWrapMode(ScriptingObjectPtr self, int32_t mode);
} // namespace AnimationCurveScripting
