#include "Runtime/Animation/AnimationClipBindings.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

AnimationClip* AnimationClip::CreateFromScript(ScriptingObjectPtr wrapper)
{
    AnimationClip* clip = static_cast<AnimationClip*>(ProduceObjectOfClass<AnimationClip>(kMemBaseObject, CreationMode::Default));
    RegisterNewObject(clip);
    clip->ResetToDefaults();
    if (wrapper != nullptr)
        Scripting::ConnectScriptingWrapperToObject(wrapper, clip);
    clip->InitAfterLoad(kInitAfterLoadInstantiate);
    return clip;
}

namespace AnimationClipBindings
{
namespace
{
AnimationClip& Clip(ScriptingObjectPtr self) { return *RequireNativeObject<AnimationClip>(self); }
ScriptingBool Bool(bool value) { return value ? 1 : 0; }
} // namespace

void Internal_CreateAnimationClip(ScriptingObjectPtr self) { AnimationClip::CreateFromScript(self); }
float get_length(ScriptingObjectPtr self) { return Clip(self).GetLength(); }
float get_frameRate(ScriptingObjectPtr self) { return Clip(self).GetSampleRate(); }
ScriptingBool get_legacy(ScriptingObjectPtr self) { return Bool(Clip(self).IsLegacy()); }
ScriptingBool get_empty(ScriptingObjectPtr self) { return Bool(Clip(self).IsEmpty()); }
ScriptingBool get_hasGenericRootTransform(ScriptingObjectPtr self) { return Bool(Clip(self).HasGenericRootTransform()); }
ScriptingBool get_hasMotionCurves(ScriptingObjectPtr self) { return Bool(Clip(self).HasMotionCurves()); }
ScriptingBool get_hasRootCurves(ScriptingObjectPtr self) { return Bool(Clip(self).HasRootCurves()); }
ScriptingBool get_hasRootMotion(ScriptingObjectPtr self) { return Bool(Clip(self).HasRootMotion()); }
} // namespace AnimationClipBindings

namespace MotionBindings
{
ScriptingBool get_isLooping(ScriptingObjectPtr self) { return RequireNativeObject<Motion>(self)->IsLooping() ? 1 : 0; }
} // namespace MotionBindings

namespace AnimatorClipInfoBindings
{
ScriptingObjectPtr InstanceIDToAnimationClipPPtr(int32_t instanceID) { return Scripting::ScriptingWrapperFor(PPtr<Object>(instanceID).Dereference()); }
} // namespace AnimatorClipInfoBindings
