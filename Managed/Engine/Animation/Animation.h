// The animation module as scripts see it ("VexalEngine.AnimationModule.dll"): clips and motions,
// the Animator's triggers and state queries, and the controllers.
#pragma once
#include <cstdint>
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Managed/Engine/Component.h"
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/PlayableHandle.h"
#include "Managed/Engine/ScriptableObject.h"

struct AnimatorStateInfo;

namespace VexalEngine::icalls
{
using AnimationSelf = ScriptingObjectPtr;
#define VX_ANIMATION_CLIP_ICALL(Call, FunctionType) VX_MANAGED_ICALL(AnimationClip_##Call, "VexalEngine.AnimationClip::" #Call "()", FunctionType)
VX_MANAGED_ICALL(AnimationClip_Internal_CreateAnimationClip, "VexalEngine.AnimationClip::Internal_CreateAnimationClip(VexalEngine.AnimationClip)",
                 void (*)(AnimationSelf));
VX_ANIMATION_CLIP_ICALL(get_length, float (*)(AnimationSelf));
VX_ANIMATION_CLIP_ICALL(get_frameRate, float (*)(AnimationSelf));
VX_ANIMATION_CLIP_ICALL(get_legacy, ScriptingBool (*)(AnimationSelf));
VX_ANIMATION_CLIP_ICALL(get_empty, ScriptingBool (*)(AnimationSelf));
VX_ANIMATION_CLIP_ICALL(get_hasGenericRootTransform, ScriptingBool (*)(AnimationSelf));
VX_ANIMATION_CLIP_ICALL(get_hasMotionCurves, ScriptingBool (*)(AnimationSelf));
VX_ANIMATION_CLIP_ICALL(get_hasRootCurves, ScriptingBool (*)(AnimationSelf));
VX_ANIMATION_CLIP_ICALL(get_hasRootMotion, ScriptingBool (*)(AnimationSelf));
#undef VX_ANIMATION_CLIP_ICALL
VX_MANAGED_ICALL(Motion_get_isLooping, "VexalEngine.Motion::get_isLooping()", ScriptingBool (*)(AnimationSelf));
VX_MANAGED_ICALL(AnimatorClipInfo_InstanceIDToAnimationClipPPtr, "VexalEngine.AnimatorClipInfo::InstanceIDToAnimationClipPPtr(System.Int32)",
                 ScriptingObjectPtr (*)(int32_t));

VX_MANAGED_ICALL(Animator_get_hasRootMotion, "VexalEngine.Animator::get_hasRootMotion()", ScriptingBool (*)(AnimationSelf));
VX_MANAGED_ICALL(Animator_SetTriggerString, "VexalEngine.Animator::SetTriggerString(System.String)", void (*)(AnimationSelf, ScriptingStringPtr));
VX_MANAGED_ICALL(Animator_ResetTriggerString, "VexalEngine.Animator::ResetTriggerString(System.String)", void (*)(AnimationSelf, ScriptingStringPtr));
VX_MANAGED_ICALL(Animator_get_layerCount, "VexalEngine.Animator::get_layerCount()", int32_t (*)(AnimationSelf));
VX_MANAGED_ICALL(Animator_GetAnimatorStateInfo,
                 "VexalEngine.Animator::GetAnimatorStateInfo(System.Int32,VexalEngine.StateInfoIndex,VexalEngine.AnimatorStateInfo&)",
                 void (*)(AnimationSelf, int32_t, int32_t, ::AnimatorStateInfo*));
VX_MANAGED_ICALL(Animator_GetAnimatorClipInfoCount, "VexalEngine.Animator::GetAnimatorClipInfoCount(System.Int32,System.Boolean)",
                 int32_t (*)(AnimationSelf, int32_t, ScriptingBool));
VX_MANAGED_ICALL(Animator_GetAnimatorClipInfoInternal, "VexalEngine.Animator::GetAnimatorClipInfoInternal(System.Int32,System.Boolean,System.Object)",
                 void (*)(AnimationSelf, int32_t, ScriptingBool, ScriptingObjectPtr));
VX_MANAGED_ICALL(Animator_IsInTransition, "VexalEngine.Animator::IsInTransition(System.Int32)", ScriptingBool (*)(AnimationSelf, int32_t));
VX_MANAGED_ICALL(Animator_get_runtimeAnimatorController, "VexalEngine.Animator::get_runtimeAnimatorController()", ScriptingObjectPtr (*)(AnimationSelf));
VX_MANAGED_ICALL(Animator_get_hasBoundPlayables, "VexalEngine.Animator::get_hasBoundPlayables()", ScriptingBool (*)(AnimationSelf));
VX_MANAGED_ICALL(Animator_StringToHash, "VexalEngine.Animator::StringToHash(System.String)", int32_t (*)(ScriptingStringPtr));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
#define VX_MEMBERS_Motion(F, S, M, X) M("get_isLooping", &Motion::get_isLooping, MethodAttr::Public | MethodAttr::SpecialName)
class Motion : public Object
{
    VX_CLASS(Motion, Object, "VexalEngine", "Motion", "VexalEngine.AnimationModule.dll", TypeAttr::Public)
    bool get_isLooping() { return icalls::Motion_get_isLooping(this) != 0; }
};

#define VX_MEMBERS_AnimationClip(F, S, M, X) \
    M(".ctor", &AnimationClip::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("get_length", &AnimationClip::get_length, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_frameRate", &AnimationClip::get_frameRate, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_legacy", &AnimationClip::get_legacy, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_empty", &AnimationClip::get_empty, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_hasGenericRootTransform", &AnimationClip::get_hasGenericRootTransform, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_hasMotionCurves", &AnimationClip::get_hasMotionCurves, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_hasRootCurves", &AnimationClip::get_hasRootCurves, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_hasRootMotion", &AnimationClip::get_hasRootMotion, MethodAttr::Public | MethodAttr::SpecialName)
class AnimationClip : public Motion
{
    VX_CLASS(AnimationClip, Motion, "VexalEngine", "AnimationClip", "VexalEngine.AnimationModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    // A script's clip gets its native clip here; asset clips are bound by native code.
    void Ctor()
    {
        Object::Ctor();
        icalls::AnimationClip_Internal_CreateAnimationClip(this);
    }
    float get_length() { return icalls::AnimationClip_get_length(this); }
    float get_frameRate() { return icalls::AnimationClip_get_frameRate(this); }
    bool get_legacy() { return icalls::AnimationClip_get_legacy(this) != 0; }
    bool get_empty() { return icalls::AnimationClip_get_empty(this) != 0; }
    bool get_hasGenericRootTransform() { return icalls::AnimationClip_get_hasGenericRootTransform(this) != 0; }
    bool get_hasMotionCurves() { return icalls::AnimationClip_get_hasMotionCurves(this) != 0; }
    bool get_hasRootCurves() { return icalls::AnimationClip_get_hasRootCurves(this) != 0; }
    bool get_hasRootMotion() { return icalls::AnimationClip_get_hasRootMotion(this) != 0; }
};

#define VX_MEMBERS_RuntimeAnimatorController(F, S, M, X)
class RuntimeAnimatorController : public Object
{
    VX_CLASS(RuntimeAnimatorController, Object, "VexalEngine", "RuntimeAnimatorController", "VexalEngine.AnimationModule.dll", TypeAttr::Public)
};

using OnOverrideControllerDirtyCallback = vexrt::Action<>;

#define VX_MEMBERS_AnimatorOverrideController(F, S, M, X) \
    F(OnOverrideControllerDirtyCallback*, overrideControllerDirty, FieldAttr::Assembly) \
    M("OnInvalidateOverrideController", &AnimatorOverrideController::OnInvalidateOverrideController, MethodAttr::Private)
class AnimatorOverrideController : public RuntimeAnimatorController
{
    VX_CLASS(AnimatorOverrideController, RuntimeAnimatorController, "VexalEngine", "AnimatorOverrideController", "VexalEngine.AnimationModule.dll",
             TypeAttr::Public)
    // Native code's notice that the controller was invalidated.
    static void OnInvalidateOverrideController(AnimatorOverrideController* controller);
};

#define VX_VALUES_StateInfoIndex(V) V(CurrentState, 0) V(NextState, 1) V(ExitState, 2) V(InterruptedState, 3)
VX_ENUM(StateInfoIndex, int32_t, "VexalEngine", "StateInfoIndex", "VexalEngine.AnimationModule.dll")

// Written whole by native code; a failed query leaves every field 0.
#define VX_MEMBERS_AnimatorStateInfo(F, S, M, X) \
    F(int32_t, m_Name, FieldAttr::Private) \
    F(int32_t, m_Path, FieldAttr::Private) \
    F(int32_t, m_FullPath, FieldAttr::Private) \
    F(float, m_NormalizedTime, FieldAttr::Private) \
    F(float, m_Length, FieldAttr::Private) \
    F(float, m_Speed, FieldAttr::Private) \
    F(float, m_SpeedMultiplier, FieldAttr::Private) \
    F(int32_t, m_Tag, FieldAttr::Private) \
    F(int32_t, m_Loop, FieldAttr::Private) \
    M("get_fullPathHash", &AnimatorStateInfo::get_fullPathHash, MethodAttr::Public | MethodAttr::SpecialName)
struct AnimatorStateInfo
{
    VX_STRUCT(AnimatorStateInfo, "VexalEngine", "AnimatorStateInfo", "VexalEngine.AnimationModule.dll", TypeAttr::Public)
    int32_t get_fullPathHash() const { return m_FullPath; }
    ::AnimatorStateInfo* Native() { return reinterpret_cast<::AnimatorStateInfo*>(this); }
};
static_assert(sizeof(AnimatorStateInfo) == 36, "nine 32-bit fields");

#define VX_MEMBERS_AnimatorClipInfo(F, S, M, X) \
    F(int32_t, m_ClipInstanceID, FieldAttr::Private) \
    F(float, m_Weight, FieldAttr::Private) \
    M("get_clip", &AnimatorClipInfo::get_clip, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_weight", &AnimatorClipInfo::get_weight, MethodAttr::Public | MethodAttr::SpecialName)
struct AnimatorClipInfo
{
    VX_STRUCT(AnimatorClipInfo, "VexalEngine", "AnimatorClipInfo", "VexalEngine.AnimationModule.dll", TypeAttr::Public)
    // Null for no clip, and for an object of that ID that is not a clip.
    AnimationClip* get_clip() const;
    float get_weight() const { return m_Weight; }
};
static_assert(sizeof(AnimatorClipInfo) == 8, "instance ID and weight");

using AnimatorClipInfoList = vexrt::List<AnimatorClipInfo>;

#define VX_MEMBERS_Animator(F, S, M, X) \
    M("get_hasRootMotion", &Animator::get_hasRootMotion, MethodAttr::Public | MethodAttr::SpecialName) \
    M("SetTrigger", &Animator::SetTrigger, MethodAttr::Public) \
    M("ResetTrigger", &Animator::ResetTrigger, MethodAttr::Public) \
    M("get_layerCount", &Animator::get_layerCount, MethodAttr::Public | MethodAttr::SpecialName) \
    M("GetCurrentAnimatorStateInfo", &Animator::GetCurrentAnimatorStateInfo, MethodAttr::Public) \
    M("GetNextAnimatorStateInfo", &Animator::GetNextAnimatorStateInfo, MethodAttr::Public) \
    M("GetCurrentAnimatorClipInfoCount", &Animator::GetCurrentAnimatorClipInfoCount, MethodAttr::Public) \
    M("GetNextAnimatorClipInfoCount", &Animator::GetNextAnimatorClipInfoCount, MethodAttr::Public) \
    M("GetCurrentAnimatorClipInfo", &Animator::GetCurrentAnimatorClipInfo, MethodAttr::Public) \
    M("GetNextAnimatorClipInfo", &Animator::GetNextAnimatorClipInfo, MethodAttr::Public) \
    M("IsInTransition", &Animator::IsInTransition, MethodAttr::Public) \
    M("get_runtimeAnimatorController", &Animator::get_runtimeAnimatorController, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_hasBoundPlayables", &Animator::get_hasBoundPlayables, MethodAttr::Public | MethodAttr::SpecialName) \
    M("StringToHash", &Animator::StringToHash, MethodAttr::Public)
class Animator : public Behaviour
{
    VX_CLASS(Animator, Behaviour, "VexalEngine", "Animator", "VexalEngine.AnimationModule.dll", TypeAttr::Public)
    bool get_hasRootMotion() { return icalls::Animator_get_hasRootMotion(this) != 0; }
    void SetTrigger(vexrt::String* name) { icalls::Animator_SetTriggerString(this, ToScripting(name)); }
    void ResetTrigger(vexrt::String* name) { icalls::Animator_ResetTriggerString(this, ToScripting(name)); }
    int32_t get_layerCount() { return icalls::Animator_get_layerCount(this); }
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int32_t layerIndex) { return StateInfo(layerIndex, StateInfoIndex::CurrentState); }
    // All zero unless a transition runs.
    AnimatorStateInfo GetNextAnimatorStateInfo(int32_t layerIndex) { return StateInfo(layerIndex, StateInfoIndex::NextState); }
    int32_t GetCurrentAnimatorClipInfoCount(int32_t layerIndex) { return icalls::Animator_GetAnimatorClipInfoCount(this, layerIndex, 1); }
    int32_t GetNextAnimatorClipInfoCount(int32_t layerIndex) { return icalls::Animator_GetAnimatorClipInfoCount(this, layerIndex, 0); }
    // The list is refilled in place with that state's clips.
    void GetCurrentAnimatorClipInfo(int32_t layerIndex, AnimatorClipInfoList* clips) { ClipInfo(layerIndex, true, clips); }
    void GetNextAnimatorClipInfo(int32_t layerIndex, AnimatorClipInfoList* clips) { ClipInfo(layerIndex, false, clips); }
    bool IsInTransition(int32_t layerIndex) { return icalls::Animator_IsInTransition(this, layerIndex) != 0; }
    RuntimeAnimatorController* get_runtimeAnimatorController()
    {
        return static_cast<RuntimeAnimatorController*>(FromScripting(icalls::Animator_get_runtimeAnimatorController(this)));
    }
    bool get_hasBoundPlayables() { return icalls::Animator_get_hasBoundPlayables(this) != 0; }
    // The CRC-32 of the name's UTF-8 bytes, as controllers hash states, tags and parameters.
    static int32_t StringToHash(vexrt::String* name) { return icalls::Animator_StringToHash(ToScripting(name)); }

private:
    AnimatorStateInfo StateInfo(int32_t layerIndex, StateInfoIndex which);
    void ClipInfo(int32_t layerIndex, bool current, AnimatorClipInfoList* clips);
};

} // namespace VexalEngine
