// The animation playables and the animation output as scripts hold them: value records over one
// handle, and the binding that gives a playable asset's animation stream its output.
#pragma once
#include "Managed/Engine/Animation/Animation.h"
#include "Managed/Engine/PlayableBehaviour.h"
#include "Managed/Engine/Quaternion.h"
#include "Managed/Engine/Vector.h"

namespace VexalEngine::icalls
{
#define VX_ANIMATION_PLAYABLE_ICALL(Type, Call, Params, FunctionType) \
    VX_MANAGED_ICALL(Type##_##Call, "VexalEngine.Animations." #Type "::" #Call "(" Params ")", FunctionType)
#define VX_GRAPH_PARAM "VexalEngine.Playables.PlayableGraph&"
#define VX_HANDLE_PARAM "VexalEngine.Playables.PlayableHandle&"
VX_ANIMATION_PLAYABLE_ICALL(AnimationClipPlayable, CreateHandleInternal_Injected, VX_GRAPH_PARAM ",VexalEngine.AnimationClip," VX_HANDLE_PARAM,
                            ScriptingBool (*)(HPlayableGraph*, ScriptingObjectPtr, HPlayable*));
VX_ANIMATION_PLAYABLE_ICALL(AnimationClipPlayable, SetApplyFootIKInternal, VX_HANDLE_PARAM ",System.Boolean", void (*)(HPlayable*, ScriptingBool));
VX_ANIMATION_PLAYABLE_ICALL(AnimationClipPlayable, SetRemoveStartOffsetInternal, VX_HANDLE_PARAM ",System.Boolean", void (*)(HPlayable*, ScriptingBool));
VX_ANIMATION_PLAYABLE_ICALL(AnimationLayerMixerPlayable, CreateHandleInternal_Injected, VX_GRAPH_PARAM "," VX_HANDLE_PARAM,
                            ScriptingBool (*)(HPlayableGraph*, HPlayable*));
VX_ANIMATION_PLAYABLE_ICALL(AnimationLayerMixerPlayable, SetLayerMaskFromAvatarMaskInternal, VX_HANDLE_PARAM ",System.UInt32,VexalEngine.AvatarMask",
                            void (*)(HPlayable*, uint32_t, ScriptingObjectPtr));
VX_ANIMATION_PLAYABLE_ICALL(AnimationMixerPlayable, CreateHandleInternal_Injected, VX_GRAPH_PARAM ",System.Int32,System.Boolean," VX_HANDLE_PARAM,
                            ScriptingBool (*)(HPlayableGraph*, int32_t, ScriptingBool, HPlayable*));
VX_ANIMATION_PLAYABLE_ICALL(AnimationMotionXToDeltaPlayable, CreateHandleInternal_Injected, VX_GRAPH_PARAM "," VX_HANDLE_PARAM,
                            ScriptingBool (*)(HPlayableGraph*, HPlayable*));
VX_ANIMATION_PLAYABLE_ICALL(AnimationMotionXToDeltaPlayable, IsAbsoluteMotionInternal, VX_HANDLE_PARAM, ScriptingBool (*)(HPlayable*));
VX_ANIMATION_PLAYABLE_ICALL(AnimationMotionXToDeltaPlayable, SetAbsoluteMotionInternal, VX_HANDLE_PARAM ",System.Boolean", void (*)(HPlayable*, ScriptingBool));
VX_ANIMATION_PLAYABLE_ICALL(AnimationOffsetPlayable, CreateHandleInternal_Injected,
                            VX_GRAPH_PARAM ",VexalEngine.Vector3&,VexalEngine.Quaternion&," VX_HANDLE_PARAM,
                            ScriptingBool (*)(HPlayableGraph*, const Vector3f*, const Quaternionf*, HPlayable*));
VX_ANIMATION_PLAYABLE_ICALL(AnimationOffsetPlayable, GetPositionInternal_Injected, VX_HANDLE_PARAM ",VexalEngine.Vector3&", void (*)(HPlayable*, Vector3f*));
VX_ANIMATION_PLAYABLE_ICALL(AnimationOffsetPlayable, GetRotationInternal_Injected, VX_HANDLE_PARAM ",VexalEngine.Quaternion&", void (*)(HPlayable*, Quaternionf*));
VX_ANIMATION_PLAYABLE_ICALL(AnimationRemoveScalePlayable, CreateHandleInternal_Injected, VX_GRAPH_PARAM "," VX_HANDLE_PARAM,
                            ScriptingBool (*)(HPlayableGraph*, HPlayable*));
VX_ANIMATION_PLAYABLE_ICALL(AnimationPlayableExtensions, SetAnimatedPropertiesInternal, VX_HANDLE_PARAM ",VexalEngine.AnimationClip",
                            void (*)(HPlayable*, ScriptingObjectPtr));
VX_ANIMATION_PLAYABLE_ICALL(AnimationPlayableGraphExtensions, InternalCreateAnimationOutput,
                            VX_GRAPH_PARAM ",System.String,VexalEngine.Playables.PlayableOutputHandle&",
                            ScriptingBool (*)(HPlayableGraph*, ScriptingStringPtr, HPlayableOutput*));
VX_ANIMATION_PLAYABLE_ICALL(AnimationPlayableOutput, InternalGetTarget, "VexalEngine.Playables.PlayableOutputHandle&", ScriptingObjectPtr (*)(HPlayableOutput*));
VX_ANIMATION_PLAYABLE_ICALL(AnimationPlayableOutput, InternalSetTarget, "VexalEngine.Playables.PlayableOutputHandle&,VexalEngine.Animator",
                            void (*)(HPlayableOutput*, ScriptingObjectPtr));
#undef VX_GRAPH_PARAM
#undef VX_HANDLE_PARAM
#undef VX_ANIMATION_PLAYABLE_ICALL
} // namespace VexalEngine::icalls

namespace VexalEngine
{
// A mask of the body parts and transforms a layer animates (an asset; no managed members here).
#define VX_MEMBERS_AvatarMask(F, S, M, X)
class AvatarMask : public Object
{
    VX_CLASS(AvatarMask, Object, "VexalEngine", "AvatarMask", "VexalEngine.AnimationModule.dll", TypeAttr::Public | TypeAttr::Sealed)
};
} // namespace VexalEngine

namespace VexalEngine::Animations
{
using Playables::Playable;
using Playables::PlayableBinding;
using Playables::PlayableGraph;
using Playables::PlayableHandle;
using Playables::PlayableOutput;
using Playables::PlayableOutputHandle;
using Playables::TypedPlayableRecord;

// What every record below declares after its VX_STRUCT.
#define VX_ANIMATION_PLAYABLE_BODY(Record) \
    static constexpr const char* kName = #Record; \
    VX_TYPED_PLAYABLE_RECORD_METHODS(Record)

#define VX_MEMBERS_AnimationClipPlayable(F, S, M, X) \
    VX_TYPED_PLAYABLE_RECORD_MEMBERS(F, M, AnimationClipPlayable) \
    M("Create", &AnimationClipPlayable::Create, MethodAttr::Public) \
    M("SetApplyFootIK", &AnimationClipPlayable::SetApplyFootIK, MethodAttr::Public) \
    M("SetRemoveStartOffset", &AnimationClipPlayable::SetRemoveStartOffset, MethodAttr::Public)
struct AnimationClipPlayable : TypedPlayableRecord<AnimationClipPlayable>
{
    VX_STRUCT(AnimationClipPlayable, "VexalEngine.Animations", "AnimationClipPlayable", "VexalEngine.AnimationModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    VX_ANIMATION_PLAYABLE_BODY(AnimationClipPlayable)
    static AnimationClipPlayable Create(PlayableGraph graph, AnimationClip* clip);
    void SetApplyFootIK(bool value) { icalls::AnimationClipPlayable_SetApplyFootIKInternal(handle.Native(), value ? 1 : 0); }
    void SetRemoveStartOffset(bool value) { icalls::AnimationClipPlayable_SetRemoveStartOffsetInternal(handle.Native(), value ? 1 : 0); }
};

#define VX_MEMBERS_AnimationLayerMixerPlayable(F, S, M, X) \
    VX_TYPED_PLAYABLE_RECORD_MEMBERS(F, M, AnimationLayerMixerPlayable) \
    M("get_Null", &AnimationLayerMixerPlayable::get_Null, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Create", &AnimationLayerMixerPlayable::Create, MethodAttr::Public) \
    M("SetLayerMaskFromAvatarMask", &AnimationLayerMixerPlayable::SetLayerMaskFromAvatarMask, MethodAttr::Public)
struct AnimationLayerMixerPlayable : TypedPlayableRecord<AnimationLayerMixerPlayable>
{
    VX_STRUCT(AnimationLayerMixerPlayable, "VexalEngine.Animations", "AnimationLayerMixerPlayable", "VexalEngine.AnimationModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    VX_ANIMATION_PLAYABLE_BODY(AnimationLayerMixerPlayable)
    static AnimationLayerMixerPlayable get_Null() { return Make(PlayableHandle::get_Null()); }
    static AnimationLayerMixerPlayable Create(PlayableGraph graph, int32_t inputCount);
    // The index is checked against the inputs before the mask is checked.
    void SetLayerMaskFromAvatarMask(uint32_t layerIndex, AvatarMask* mask);
};

#define VX_MEMBERS_AnimationMixerPlayable(F, S, M, X) \
    VX_TYPED_PLAYABLE_RECORD_MEMBERS(F, M, AnimationMixerPlayable) \
    M("get_Null", &AnimationMixerPlayable::get_Null, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Create", &AnimationMixerPlayable::Create, MethodAttr::Public)
struct AnimationMixerPlayable : TypedPlayableRecord<AnimationMixerPlayable>
{
    VX_STRUCT(AnimationMixerPlayable, "VexalEngine.Animations", "AnimationMixerPlayable", "VexalEngine.AnimationModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    VX_ANIMATION_PLAYABLE_BODY(AnimationMixerPlayable)
    static AnimationMixerPlayable get_Null() { return Make(PlayableHandle::get_Null()); }
    static AnimationMixerPlayable Create(PlayableGraph graph, int32_t inputCount, bool normalizeWeights);
};

#define VX_MEMBERS_AnimationMotionXToDeltaPlayable(F, S, M, X) \
    VX_TYPED_PLAYABLE_RECORD_MEMBERS(F, M, AnimationMotionXToDeltaPlayable) \
    M("get_Null", &AnimationMotionXToDeltaPlayable::get_Null, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Create", &AnimationMotionXToDeltaPlayable::Create, MethodAttr::Public) \
    M("IsAbsoluteMotion", &AnimationMotionXToDeltaPlayable::IsAbsoluteMotion, MethodAttr::Public) \
    M("SetAbsoluteMotion", &AnimationMotionXToDeltaPlayable::SetAbsoluteMotion, MethodAttr::Public)
struct AnimationMotionXToDeltaPlayable : TypedPlayableRecord<AnimationMotionXToDeltaPlayable>
{
    VX_STRUCT(AnimationMotionXToDeltaPlayable, "VexalEngine.Animations", "AnimationMotionXToDeltaPlayable", "VexalEngine.AnimationModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    VX_ANIMATION_PLAYABLE_BODY(AnimationMotionXToDeltaPlayable)
    static AnimationMotionXToDeltaPlayable get_Null() { return Make(PlayableHandle::get_Null()); }
    // One input.
    static AnimationMotionXToDeltaPlayable Create(PlayableGraph graph);
    bool IsAbsoluteMotion() { return icalls::AnimationMotionXToDeltaPlayable_IsAbsoluteMotionInternal(handle.Native()) != 0; }
    void SetAbsoluteMotion(bool value) { icalls::AnimationMotionXToDeltaPlayable_SetAbsoluteMotionInternal(handle.Native(), value ? 1 : 0); }
};

#define VX_MEMBERS_AnimationOffsetPlayable(F, S, M, X) \
    VX_TYPED_PLAYABLE_RECORD_MEMBERS(F, M, AnimationOffsetPlayable) \
    M("Create", &AnimationOffsetPlayable::Create, MethodAttr::Public) \
    M("GetPosition", &AnimationOffsetPlayable::GetPosition, MethodAttr::Public) \
    M("GetRotation", &AnimationOffsetPlayable::GetRotation, MethodAttr::Public)
struct AnimationOffsetPlayable : TypedPlayableRecord<AnimationOffsetPlayable>
{
    VX_STRUCT(AnimationOffsetPlayable, "VexalEngine.Animations", "AnimationOffsetPlayable", "VexalEngine.AnimationModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    VX_ANIMATION_PLAYABLE_BODY(AnimationOffsetPlayable)
    static AnimationOffsetPlayable Create(PlayableGraph graph, Vector3 position, Quaternion rotation, int32_t inputCount);
    Vector3 GetPosition();
    Quaternion GetRotation();
};

#define VX_MEMBERS_AnimationRemoveScalePlayable(F, S, M, X) \
    VX_TYPED_PLAYABLE_RECORD_MEMBERS(F, M, AnimationRemoveScalePlayable) \
    M("Create", &AnimationRemoveScalePlayable::Create, MethodAttr::Public)
struct AnimationRemoveScalePlayable : TypedPlayableRecord<AnimationRemoveScalePlayable>
{
    VX_STRUCT(AnimationRemoveScalePlayable, "VexalEngine.Animations", "AnimationRemoveScalePlayable", "VexalEngine.AnimationModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    VX_ANIMATION_PLAYABLE_BODY(AnimationRemoveScalePlayable)
    static AnimationRemoveScalePlayable Create(PlayableGraph graph, int32_t inputCount);
};

// Records native code makes; scripts only wrap and compare them.
#define VX_MEMBERS_AnimationPosePlayable(F, S, M, X) \
    VX_TYPED_PLAYABLE_RECORD_MEMBERS(F, M, AnimationPosePlayable)
struct AnimationPosePlayable : TypedPlayableRecord<AnimationPosePlayable>
{
    VX_STRUCT(AnimationPosePlayable, "VexalEngine.Animations", "AnimationPosePlayable", "VexalEngine.AnimationModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    VX_ANIMATION_PLAYABLE_BODY(AnimationPosePlayable)
};

#define VX_MEMBERS_AnimationScriptPlayable(F, S, M, X) \
    VX_TYPED_PLAYABLE_RECORD_MEMBERS(F, M, AnimationScriptPlayable)
struct AnimationScriptPlayable : TypedPlayableRecord<AnimationScriptPlayable>
{
    VX_STRUCT(AnimationScriptPlayable, "VexalEngine.Experimental.Animations", "AnimationScriptPlayable", "VexalEngine.AnimationModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    VX_ANIMATION_PLAYABLE_BODY(AnimationScriptPlayable)
};

// Its constructor goes through a set-handle step that refuses to replace a valid handle.
#define VX_MEMBERS_AnimatorControllerPlayable(F, S, M, X) \
    F(PlayableHandle, handle, FieldAttr::Private) \
    M("GetHandle", &AnimatorControllerPlayable::GetHandle, MethodAttr::Public) \
    M("SetHandle", &AnimatorControllerPlayable::SetHandle, MethodAttr::Public) \
    M("op_Implicit", &AnimatorControllerPlayable::op_Implicit, MethodAttr::Public | MethodAttr::SpecialName) \
    M("op_Explicit", &AnimatorControllerPlayable::op_Explicit, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Equals", &AnimatorControllerPlayable::Equals, MethodAttr::Public)
struct AnimatorControllerPlayable
{
    VX_STRUCT(AnimatorControllerPlayable, "VexalEngine.Animations", "AnimatorControllerPlayable", "VexalEngine.AnimationModule.dll",
              TypeAttr::Public | TypeAttr::Sealed)
    static constexpr const char* kName = "AnimatorControllerPlayable";
    VX_TYPED_PLAYABLE_RECORD_METHODS(AnimatorControllerPlayable)
    static AnimatorControllerPlayable Make(PlayableHandle handle)
    {
        AnimatorControllerPlayable playable;
        playable.handle = PlayableHandle::get_Null();
        playable.SetHandle(handle);
        return playable;
    }
    // Refuses to replace a valid handle (the old one is kept), then checks the kind.
    void SetHandle(PlayableHandle value);
    static Playable op_Implicit(AnimatorControllerPlayable playable) { return Playable::Make(playable.handle); }
    static AnimatorControllerPlayable op_Explicit(Playable playable) { return Make(playable.GetHandle()); }
};

#define VX_MEMBERS_AnimationPlayableOutput(F, S, M, X) \
    F(PlayableOutputHandle, handle, FieldAttr::Private) \
    M("Create", &AnimationPlayableOutput::Create, MethodAttr::Public) \
    M("get_Null", &AnimationPlayableOutput::get_Null, MethodAttr::Public | MethodAttr::SpecialName) \
    M("GetHandle", &AnimationPlayableOutput::GetHandle, MethodAttr::Public) \
    M("op_Implicit", &AnimationPlayableOutput::op_Implicit, MethodAttr::Public | MethodAttr::SpecialName) \
    M("op_Explicit", &AnimationPlayableOutput::op_Explicit, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Equals", &AnimationPlayableOutput::Equals, MethodAttr::Public) \
    M("GetTarget", &AnimationPlayableOutput::GetTarget, MethodAttr::Public) \
    M("SetTarget", &AnimationPlayableOutput::SetTarget, MethodAttr::Public)
struct AnimationPlayableOutput
{
    VX_STRUCT(AnimationPlayableOutput, "VexalEngine.Animations", "AnimationPlayableOutput", "VexalEngine.AnimationModule.dll",
              TypeAttr::Public | TypeAttr::Sealed)
    // A valid handle of another output kind is refused; an invalid one is kept unchecked.
    static AnimationPlayableOutput Make(PlayableOutputHandle handle);
    // The null output, its target untouched, when the graph made none.
    static AnimationPlayableOutput Create(PlayableGraph graph, vexrt::String* name, Animator* target);
    static AnimationPlayableOutput get_Null() { return {PlayableOutputHandle::get_Null()}; }
    PlayableOutputHandle GetHandle() const { return handle; }
    static PlayableOutput op_Implicit(AnimationPlayableOutput output) { return PlayableOutput::Make(output.handle); }
    static AnimationPlayableOutput op_Explicit(PlayableOutput output) { return Make(output.GetHandle()); }
    bool Equals(AnimationPlayableOutput other) const { return PlayableOutputHandle::CompareVersion(handle, other.handle); }
    Animator* GetTarget();
    void SetTarget(Animator* target);
};

// Gives an asset's animation stream an animation output when the director builds its graph.
#define VX_MEMBERS_AnimationPlayableBinding(F, S, M, X) \
    S(Playables::CreateOutputMethod*, s_CreateAnimationOutput, FieldAttr::Private) \
    M("Create", &AnimationPlayableBinding::Create, MethodAttr::Public) \
    M("CreateAnimationOutput", &AnimationPlayableBinding::CreateAnimationOutput, MethodAttr::Private)
class AnimationPlayableBinding : public vexrt::Object
{
    VX_CLASS(AnimationPlayableBinding, vexrt::Object, "VexalEngine.Animations", "AnimationPlayableBinding", "VexalEngine.AnimationModule.dll",
             TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Sealed)
    static PlayableBinding Create(vexrt::String* name, VexalEngine::Object* key);
    static PlayableOutput CreateAnimationOutput(PlayableGraph graph, vexrt::String* name)
    {
        return AnimationPlayableOutput::op_Implicit(AnimationPlayableOutput::Create(graph, name, nullptr));
    }
};

// Which properties a playable animates, named by the curves of a clip.
#define VX_MEMBERS_AnimationPlayableExtensions(F, S, M, X) M("SetAnimatedPropertiesInternal", &AnimationPlayableExtensions::SetAnimatedPropertiesInternal, MethodAttr::Private)
class AnimationPlayableExtensions : public vexrt::Object
{
    VX_CLASS(AnimationPlayableExtensions, vexrt::Object, "VexalEngine.Animations", "AnimationPlayableExtensions", "VexalEngine.AnimationModule.dll",
             TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Sealed)
    static void SetAnimatedPropertiesInternal(PlayableHandle& playable, AnimationClip* clip)
    {
        icalls::AnimationPlayableExtensions_SetAnimatedPropertiesInternal(playable.Native(), ToScripting(clip));
    }
    // U: any playable record (GetHandle() answers a PlayableHandle).
    template <class U>
    static void SetAnimatedProperties(U playable, AnimationClip* clip)
    {
        PlayableHandle handle = playable.GetHandle();
        SetAnimatedPropertiesInternal(handle, clip);
    }
};
} // namespace VexalEngine::Animations
