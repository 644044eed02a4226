// A keyframed curve that scripts evaluate and edit, owned through a native curve handle.
#pragma once
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/UnboundInternalCalls.h"
#include "Managed/Engine/ValueTypes.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(AnimationCurve_Internal_Create, "VexalEngine.AnimationCurve::Internal_Create(VexalEngine.Keyframe[])", void* (*)(ScriptingArrayPtr));
VX_MANAGED_ICALL(AnimationCurve_Internal_Destroy, "VexalEngine.AnimationCurve::Internal_Destroy(System.IntPtr)", void (*)(void*));
VX_MANAGED_ICALL(AnimationCurve_Internal_Equals, "VexalEngine.AnimationCurve::Internal_Equals(System.IntPtr)", ScriptingBool (*)(ScriptingObjectPtr, void*));
VX_MANAGED_ICALL(AnimationCurve_Evaluate, "VexalEngine.AnimationCurve::Evaluate(System.Single)", float (*)(ScriptingObjectPtr, float));
VX_MANAGED_ICALL(AnimationCurve_GetKeys, "VexalEngine.AnimationCurve::GetKeys()", ScriptingArrayPtr (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(AnimationCurve_SetKeys, "VexalEngine.AnimationCurve::SetKeys(VexalEngine.Keyframe[])", void (*)(ScriptingObjectPtr, ScriptingArrayPtr));
VX_MANAGED_ICALL(AnimationCurve_AddKey_Internal_Injected, "VexalEngine.AnimationCurve::AddKey_Internal_Injected(VexalEngine.Keyframe&)",
                 int32_t (*)(ScriptingObjectPtr, const ::Keyframe*));
VX_MANAGED_ICALL(AnimationCurve_GetKey_Injected, "VexalEngine.AnimationCurve::GetKey_Injected(System.Int32,VexalEngine.Keyframe&)",
                 void (*)(ScriptingObjectPtr, int32_t, ::Keyframe*));
VX_MANAGED_ICALL(AnimationCurve_get_length, "VexalEngine.AnimationCurve::get_length()", int32_t (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(AnimationCurve_get_preWrapMode, "VexalEngine.AnimationCurve::get_preWrapMode()", int32_t (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(AnimationCurve_set_preWrapMode, "VexalEngine.AnimationCurve::set_preWrapMode(VexalEngine.WrapMode)", void (*)(ScriptingObjectPtr, int32_t));
VX_MANAGED_ICALL(AnimationCurve_get_postWrapMode, "VexalEngine.AnimationCurve::get_postWrapMode()", int32_t (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(AnimationCurve_set_postWrapMode, "VexalEngine.AnimationCurve::set_postWrapMode(VexalEngine.WrapMode)", void (*)(ScriptingObjectPtr, int32_t));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
// What a curve does before its first and after its last key; the codes are the native curve's.
#define VX_VALUES_WrapMode(V) V(Once, 1) V(Loop, 2) V(PingPong, 4) V(Default, 0) V(ClampForever, 8)
VX_ENUM(WrapMode, int32_t, "VexalEngine", "WrapMode", "VexalEngine.CoreModule.dll")

using KeyframeArray = vexrt::ArrayOf<Keyframe>;

#define VX_MEMBERS_AnimationCurve(F, S, M, X) \
    F(void*, m_Ptr, FieldAttr::Assembly) \
    M(".ctor", static_cast<void (AnimationCurve::*)(KeyframeArray*)>(&AnimationCurve::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (AnimationCurve::*)()>(&AnimationCurve::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("Evaluate", &AnimationCurve::Evaluate, MethodAttr::Public) \
    M("get_keys", &AnimationCurve::get_keys, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_keys", &AnimationCurve::set_keys, MethodAttr::Public | MethodAttr::SpecialName) \
    M("AddKey", &AnimationCurve::AddKey, MethodAttr::Public) \
    M("get_Item", &AnimationCurve::get_Item, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_length", &AnimationCurve::get_length, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_preWrapMode", &AnimationCurve::get_preWrapMode, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_preWrapMode", &AnimationCurve::set_preWrapMode, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_postWrapMode", &AnimationCurve::get_postWrapMode, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_postWrapMode", &AnimationCurve::set_postWrapMode, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Linear", &AnimationCurve::Linear, MethodAttr::Public) \
    M("EaseInOut", &AnimationCurve::EaseInOut, MethodAttr::Public) \
    M("Equals", static_cast<bool (AnimationCurve::*)(vexrt::Object*)>(&AnimationCurve::Equals), MethodAttr::Public | MethodAttr::Virtual) \
    M("Equals", static_cast<bool (AnimationCurve::*)(AnimationCurve*)>(&AnimationCurve::Equals), MethodAttr::Public) \
    M("GetHashCode", &AnimationCurve::GetHashCode, MethodAttr::Public | MethodAttr::Virtual)
class AnimationCurve : public vexrt::Object
{
    VX_CLASS(AnimationCurve, vexrt::Object, "VexalEngine", "AnimationCurve", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    void Ctor(KeyframeArray* keys) { m_Ptr = icalls::AnimationCurve_Internal_Create(Arr(keys)); }
    void Ctor() { Ctor(nullptr); }
    static AnimationCurve* Make(KeyframeArray* keys)
    {
        auto* curve = vexrt::New<AnimationCurve>();
        curve->Ctor(keys);
        return curve;
    }
    void Finalize() override;

    float Evaluate(float time) { return icalls::AnimationCurve_Evaluate(this, time); }
    KeyframeArray* get_keys() { return reinterpret_cast<KeyframeArray*>(icalls::AnimationCurve_GetKeys(this)); }
    void set_keys(KeyframeArray* keys) { icalls::AnimationCurve_SetKeys(this, Arr(keys)); }
    int32_t AddKey(Keyframe key) { return AddKey_Internal(key); }
    int32_t AddKey_Internal(Keyframe key) { return icalls::AnimationCurve_AddKey_Internal_Injected(this, Native(&key)); }
    Keyframe get_Item(int32_t index) { return GetKey(index); }
    Keyframe GetKey(int32_t index)
    {
        Keyframe key{};
        icalls::AnimationCurve_GetKey_Injected(this, index, Native(&key));
        return key;
    }
    int32_t get_length() { return icalls::AnimationCurve_get_length(this); }
    WrapMode get_preWrapMode() { return WrapMode(icalls::AnimationCurve_get_preWrapMode(this)); }
    void set_preWrapMode(WrapMode value) { icalls::AnimationCurve_set_preWrapMode(this, int32_t(value)); }
    WrapMode get_postWrapMode() { return WrapMode(icalls::AnimationCurve_get_postWrapMode(this)); }
    void set_postWrapMode(WrapMode value) { icalls::AnimationCurve_set_postWrapMode(this, int32_t(value)); }

    static AnimationCurve* Linear(float timeStart, float valueStart, float timeEnd, float valueEnd);
    static AnimationCurve* EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd);

    bool Equals(vexrt::Object* o) override;
    bool Equals(AnimationCurve* other);
    int32_t GetHashCode() override;

private:
    static ScriptingArrayPtr Arr(KeyframeArray* keys) { return reinterpret_cast<ScriptingArrayPtr>(keys); }
    static ::Keyframe* Native(Keyframe* key) { return reinterpret_cast<::Keyframe*>(key); }
};

} // namespace VexalEngine
