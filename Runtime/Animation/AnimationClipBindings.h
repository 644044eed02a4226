#pragma once
// Native halves of the managed AnimationClip's, Motion's and AnimatorClipInfo's internal calls;
// a null or destroyed clip or motion raises NullReferenceException.
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"

namespace AnimationClipBindings
{
void Internal_CreateAnimationClip(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.AnimationClip::Internal_CreateAnimationClip", Internal_CreateAnimationClip);
float get_length(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.AnimationClip::get_length", get_length);
float get_frameRate(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.AnimationClip::get_frameRate", get_frameRate);
ScriptingBool get_legacy(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.AnimationClip::get_legacy", get_legacy);
ScriptingBool get_empty(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.AnimationClip::get_empty", get_empty);
ScriptingBool get_hasGenericRootTransform(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.AnimationClip::get_hasGenericRootTransform", get_hasGenericRootTransform);
ScriptingBool get_hasMotionCurves(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.AnimationClip::get_hasMotionCurves", get_hasMotionCurves);
ScriptingBool get_hasRootCurves(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.AnimationClip::get_hasRootCurves", get_hasRootCurves);
ScriptingBool get_hasRootMotion(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.AnimationClip::get_hasRootMotion", get_hasRootMotion);
} // namespace AnimationClipBindings

namespace MotionBindings
{
ScriptingBool get_isLooping(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Motion::get_isLooping", get_isLooping);
} // namespace MotionBindings

namespace AnimatorClipInfoBindings
{
// The wrapper of whatever object has the ID: the caller checks that it is a clip.
ScriptingObjectPtr InstanceIDToAnimationClipPPtr(int32_t instanceID);
VX_INTERNAL_CALL("VexalEngine.AnimatorClipInfo::InstanceIDToAnimationClipPPtr", InstanceIDToAnimationClipPPtr);
} // namespace AnimatorClipInfoBindings
