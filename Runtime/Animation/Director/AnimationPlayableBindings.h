#pragma once
// Native halves of the animation playables' and the animation output's internal calls. Handles
// cross by address; a failed graph, playable or output check, or a legacy clip, is raised once
// the call has written its neutral answer (the null handle, a zero vector, the identity).
#include "Runtime/Director/Core/HPlayable.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"

namespace AnimationClipPlayableBindings
{
// False, the null handle written, for an invalid graph or a legacy clip; a null clip is allowed.
ScriptingBool CreateHandleInternal_Injected(HPlayableGraph* graph, ScriptingObjectPtr clip, HPlayable* handle);
VX_INTERNAL_CALL("VexalEngine.Animations.AnimationClipPlayable::CreateHandleInternal_Injected", CreateHandleInternal_Injected);
void SetApplyFootIKInternal(HPlayable* handle, ScriptingBool value);
VX_INTERNAL_CALL("VexalEngine.Animations.AnimationClipPlayable::SetApplyFootIKInternal", SetApplyFootIKInternal);
void SetRemoveStartOffsetInternal(HPlayable* handle, ScriptingBool value);
VX_INTERNAL_CALL("VexalEngine.Animations.AnimationClipPlayable::SetRemoveStartOffsetInternal", SetRemoveStartOffsetInternal);
} // namespace AnimationClipPlayableBindings

namespace AnimationLayerMixerPlayableBindings
{
ScriptingBool CreateHandleInternal_Injected(HPlayableGraph* graph, HPlayable* handle);
VX_INTERNAL_CALL("VexalEngine.Animations.AnimationLayerMixerPlayable::CreateHandleInternal_Injected", CreateHandleInternal_Injected);
void SetLayerMaskFromAvatarMaskInternal(HPlayable* handle, uint32_t layer, ScriptingObjectPtr mask);
VX_INTERNAL_CALL("VexalEngine.Animations.AnimationLayerMixerPlayable::SetLayerMaskFromAvatarMaskInternal", SetLayerMaskFromAvatarMaskInternal);
} // namespace AnimationLayerMixerPlayableBindings

namespace AnimationMixerPlayableBindings
{
// The normalize flag is accepted and not used.
ScriptingBool CreateHandleInternal_Injected(HPlayableGraph* graph, int32_t inputCount, ScriptingBool normalizeWeights, HPlayable* handle);
VX_INTERNAL_CALL("VexalEngine.Animations.AnimationMixerPlayable::CreateHandleInternal_Injected", CreateHandleInternal_Injected);
} // namespace AnimationMixerPlayableBindings

namespace AnimationMotionXToDeltaPlayableBindings
{
ScriptingBool CreateHandleInternal_Injected(HPlayableGraph* graph, HPlayable* handle);
VX_INTERNAL_CALL("VexalEngine.Animations.AnimationMotionXToDeltaPlayable::CreateHandleInternal_Injected", CreateHandleInternal_Injected);
ScriptingBool IsAbsoluteMotionInternal(HPlayable* handle);
VX_INTERNAL_CALL("VexalEngine.Animations.AnimationMotionXToDeltaPlayable::IsAbsoluteMotionInternal", IsAbsoluteMotionInternal);
void SetAbsoluteMotionInternal(HPlayable* handle, ScriptingBool absolute);
VX_INTERNAL_CALL("VexalEngine.Animations.AnimationMotionXToDeltaPlayable::SetAbsoluteMotionInternal", SetAbsoluteMotionInternal);
} // namespace AnimationMotionXToDeltaPlayableBindings

namespace AnimationOffsetPlayableBindings
{
ScriptingBool CreateHandleInternal_Injected(HPlayableGraph* graph, const Vector3f* position, const Quaternionf* rotation, HPlayable* handle);
VX_INTERNAL_CALL("VexalEngine.Animations.AnimationOffsetPlayable::CreateHandleInternal_Injected", CreateHandleInternal_Injected);
void GetPositionInternal_Injected(HPlayable* handle, Vector3f* position);
VX_INTERNAL_CALL("VexalEngine.Animations.AnimationOffsetPlayable::GetPositionInternal_Injected", GetPositionInternal_Injected);
void GetRotationInternal_Injected(HPlayable* handle, Quaternionf* rotation);
VX_INTERNAL_CALL("VexalEngine.Animations.AnimationOffsetPlayable::GetRotationInternal_Injected", GetRotationInternal_Injected);
} // namespace AnimationOffsetPlayableBindings

namespace AnimationPlayableExtensionsBindings
{
void SetAnimatedPropertiesInternal(HPlayable* handle, ScriptingObjectPtr clip);
VX_INTERNAL_CALL("VexalEngine.Animations.AnimationPlayableExtensions::SetAnimatedPropertiesInternal", SetAnimatedPropertiesInternal);
} // namespace AnimationPlayableExtensionsBindings

namespace AnimationPlayableGraphExtensionsBindings
{
// A null name is no name; true when an output was made.
ScriptingBool InternalCreateAnimationOutput(HPlayableGraph* graph, ScriptingStringPtr name, HPlayableOutput* handle);
VX_INTERNAL_CALL("VexalEngine.Animations.AnimationPlayableGraphExtensions::InternalCreateAnimationOutput", InternalCreateAnimationOutput);
} // namespace AnimationPlayableGraphExtensionsBindings

namespace AnimationPlayableOutputBindings
{
ScriptingObjectPtr InternalGetTarget(HPlayableOutput* handle);
VX_INTERNAL_CALL("VexalEngine.Animations.AnimationPlayableOutput::InternalGetTarget", InternalGetTarget);
void InternalSetTarget(HPlayableOutput* handle, ScriptingObjectPtr animator);
VX_INTERNAL_CALL("VexalEngine.Animations.AnimationPlayableOutput::InternalSetTarget", InternalSetTarget);
} // namespace AnimationPlayableOutputBindings

namespace AnimationRemoveScalePlayableBindings
{
ScriptingBool CreateHandleInternal_Injected(HPlayableGraph* graph, HPlayable* handle);
VX_INTERNAL_CALL("VexalEngine.Animations.AnimationRemoveScalePlayable::CreateHandleInternal_Injected", CreateHandleInternal_Injected);
} // namespace AnimationRemoveScalePlayableBindings
