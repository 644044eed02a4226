#pragma once
// Native halves of the managed Animator's internal calls; a null or destroyed animator raises
// NullReferenceException.
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"

struct AnimatorStateInfo;

namespace AnimatorBindings
{
int32_t StringToHash(ScriptingStringPtr name);
VX_INTERNAL_CALL("VexalEngine.Animator::StringToHash", StringToHash);
void SetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name);
VX_INTERNAL_CALL("VexalEngine.Animator::SetTriggerString", SetTriggerString);
void ResetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name);
VX_INTERNAL_CALL("VexalEngine.Animator::ResetTriggerString", ResetTriggerString);
int32_t get_layerCount(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Animator::get_layerCount", get_layerCount);
ScriptingBool IsInTransition(ScriptingObjectPtr self, int32_t layer);
VX_INTERNAL_CALL("VexalEngine.Animator::IsInTransition", IsInTransition);
void GetAnimatorStateInfo(ScriptingObjectPtr self, int32_t layer, int32_t which, AnimatorStateInfo* info);
VX_INTERNAL_CALL("VexalEngine.Animator::GetAnimatorStateInfo", GetAnimatorStateInfo);
int32_t GetAnimatorClipInfoCount(ScriptingObjectPtr self, int32_t layer, ScriptingBool current);
VX_INTERNAL_CALL("VexalEngine.Animator::GetAnimatorClipInfoCount", GetAnimatorClipInfoCount);
void GetAnimatorClipInfoInternal(ScriptingObjectPtr self, int32_t layer, ScriptingBool current, ScriptingObjectPtr list);
VX_INTERNAL_CALL("VexalEngine.Animator::GetAnimatorClipInfoInternal", GetAnimatorClipInfoInternal);
ScriptingBool get_hasRootMotion(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Animator::get_hasRootMotion", get_hasRootMotion);
ScriptingObjectPtr get_runtimeAnimatorController(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Animator::get_runtimeAnimatorController", get_runtimeAnimatorController);
ScriptingBool get_hasBoundPlayables(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Animator::get_hasBoundPlayables", get_hasBoundPlayables);
} // namespace AnimatorBindings
