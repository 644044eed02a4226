#include "Runtime/Export/AnimationCurveScripting.h"

namespace AnimationCurveScripting
{
namespace
{
AnimationCurve& Curve(ScriptingObjectPtr self) { return *RequireNativeHandle<AnimationCurve>(self); }
} // namespace

// The managed key array is viewed in place; setting keys drops non-finite ones and sorts.
void* Internal_Create(ScriptingArrayPtr keys)
{
    dynamic_array<Keyframe> view(kMemTempAlloc);
    KeyframeArrayFromScripting(keys, view);
    return AnimationCurveBindings::Internal_Create(view.empty() ? nullptr : view.data(), view.size());
}

void Internal_Destroy(void* curve) { AnimationCurveBindings::Internal_Destroy(static_cast<AnimationCurve*>(curve)); }

ScriptingBool Internal_Equals(ScriptingObjectPtr self, void* other)
{
    return AnimationCurveBindings::Internal_Equals(&Curve(self), static_cast<const AnimationCurve*>(other));
}

float Evaluate(ScriptingObjectPtr self, float time) { return Curve(self).Evaluate(time); }

ScriptingArrayPtr GetKeys(ScriptingObjectPtr self)
{
    AnimationCurveBindings::KeyView view = AnimationCurveBindings::GetKeys(Curve(self));
    dynamic_array<Keyframe> copy(kMemTempAlloc);
    copy.assign(view.keys, view.keys + view.count);
    return KeyframeArrayToScripting(copy);
}

void SetKeys(ScriptingObjectPtr self, ScriptingArrayPtr keys)
{
    AnimationCurve& curve = Curve(self);
    dynamic_array<Keyframe> view(kMemTempAlloc);
    KeyframeArrayFromScripting(keys, view);
    curve.Assign(view.data(), view.data() + view.size());
}

int32_t AddKey_Internal_Injected(ScriptingObjectPtr self, const Keyframe* key) { return Curve(self).AddKey(*key); }

void GetKey_Injected(ScriptingObjectPtr self, int32_t index, Keyframe* ret)
{
    const char* failure = nullptr;
    *ret = AnimationCurveBindings::GetKey(Curve(self), index, &failure);
    if (failure)
        ScriptingRaiseException(Scripting::CreateManagedException("System", "IndexOutOfRangeException", "%s", failure));
}

int32_t get_length(ScriptingObjectPtr self) { return Curve(self).GetKeyCount(); }
int32_t get_preWrapMode(ScriptingObjectPtr self) { return Curve(self).GetPreInfinity(); }
void set_preWrapMode(ScriptingObjectPtr self, int32_t mode) { Curve(self).SetPreInfinity(mode); }
int32_t get_postWrapMode(ScriptingObjectPtr self) { return Curve(self).GetPostInfinity(); }
void set_postWrapMode(ScriptingObjectPtr self, int32_t mode) { Curve(self).SetPostInfinity(mode); }
} // namespace AnimationCurveScripting
