#include "Runtime/Animation/AnimatorBindings.h"
#include <cstring>
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Export/FeatureModuleScriptingClasses.h"
#include "Runtime/Scripting/ManagedList.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Utilities/Crc32.h"

namespace
{
enum : int32_t
{
    kTriggerNoController = 0,
    kTriggerNoBoundOutput = 64,
};

bool HasController(const Animator& a) { return !a.GetBoundOutputs().empty() && !a.GetControllerPlayables().empty(); }

// The first controller playable, when the animator has a controller. A query of the state moves
// the animator to the general path, which the state's readers may rely on.
AnimatorControllerPlayable* FirstController(const Animator& a)
{
    a.LeaveFlatPath();
    return HasController(a) ? a.GetControllerPlayables()[0] : nullptr;
}

template <class F>
int32_t EveryController(const Animator& a, F&& f)
{
    if (a.GetBoundOutputs().empty())
        return kTriggerNoBoundOutput;
    int32_t result = kTriggerNoController;
    for (AnimatorControllerPlayable* playable : a.GetControllerPlayables())
        result |= f(*playable);
    return result;
}
} // namespace

int32_t Animator::StringToHash(const char* name) { return name ? int32_t(ComputeCrc32(name, std::strlen(name))) : 0; }

int32_t Animator::SetTrigger(int32_t id)
{
    return EveryController(*this, [&](AnimatorControllerPlayable& p) { return p.SetTrigger(uint32_t(id)); });
}

int32_t Animator::ResetTrigger(int32_t id)
{
    return EveryController(*this, [&](AnimatorControllerPlayable& p) { return p.ResetTrigger(uint32_t(id)); });
}

int32_t Animator::GetLayerCount() const
{
    AnimatorControllerPlayable* p = FirstController(*this);
    return p ? p->GetLayerCount() : 0;
}

bool Animator::IsInTransition(int32_t layer) const
{
    AnimatorControllerPlayable* p = FirstController(*this);
    return p != nullptr && p->ValidateLayerIndex(layer) && p->IsInTransition(layer);
}

bool Animator::GetAnimatorStateInfo(int32_t layer, int32_t which, AnimatorStateInfo& info) const
{
    AnimatorControllerPlayable* p = FirstController(*this);
    return p != nullptr && p->GetAnimatorStateInfo(layer, which, info);
}

int32_t Animator::GetAnimatorClipInfoCount(int32_t layer, bool current) const
{
    AnimatorControllerPlayable* p = FirstController(*this);
    return p ? p->GetAnimatorClipInfoCount(layer, current) : 0;
}

void Animator::FillAnimatorClipInfo(int32_t layer, bool current, dynamic_array<AnimatorClipInfo>& infos) const
{
    if (AnimatorControllerPlayable* p = FirstController(*this))
        p->GetAnimatorClipInfo(layer, current, infos);
}

bool Animator::HasRootMotion() const
{
    return m_Avatar.Get() != nullptr && AvatarHasGenericRootMotionBone(m_AvatarConstantGenerated ? nullptr : m_AvatarConstant);
}

namespace AnimatorBindings
{
namespace
{
Animator& Self(ScriptingObjectPtr self) { return *RequireNativeObject<Animator>(self); }
// The UTF-8 form is hashed as it is encoded, without a copy of the name.
int32_t Hash(ScriptingStringPtr name)
{
    return name ? int32_t(PropertyNameHash(reinterpret_cast<const uint16_t*>(ScriptingStringGetChars(name)), size_t(ScriptingStringGetLength(name)))) : 0;
}
} // namespace

int32_t StringToHash(ScriptingStringPtr name) { return Hash(name); }
void SetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name) { Self(self).SetTrigger(Hash(name)); }
void ResetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name) { Self(self).ResetTrigger(Hash(name)); }
int32_t get_layerCount(ScriptingObjectPtr self) { return Self(self).GetLayerCount(); }
ScriptingBool IsInTransition(ScriptingObjectPtr self, int32_t layer) { return Self(self).IsInTransition(layer) ? 1 : 0; }
void GetAnimatorStateInfo(ScriptingObjectPtr self, int32_t layer, int32_t which, AnimatorStateInfo* info)
{
    Animator& animator = Self(self);
    if (info != nullptr)
        animator.GetAnimatorStateInfo(layer, which, *info);
}
int32_t GetAnimatorClipInfoCount(ScriptingObjectPtr self, int32_t layer, ScriptingBool current) { return Self(self).GetAnimatorClipInfoCount(layer, current != 0); }
void GetAnimatorClipInfoInternal(ScriptingObjectPtr self, int32_t layer, ScriptingBool current, ScriptingObjectPtr list)
{
    Animator& animator = Self(self);
    ScriptingClassPtr element = GetAnimationModuleScriptingClasses().animatorClipInfo;
    if (list == nullptr)
        RaiseArgumentNullExceptionForBinding("clips");
    // Anything else would have its array overwritten with clip infos.
    if (element == nullptr || !ManagedListHoldsElementsOf(list, element))
        ScriptingRaiseException(Scripting::CreateArgumentException("The list is not a List<AnimatorClipInfo>."));
    dynamic_array<AnimatorClipInfo> infos(kMemTempAlloc);
    animator.FillAnimatorClipInfo(layer, current != 0, infos);
    ManagedListLayout& fields = ManagedListFields(list);
    void* first = ManagedListPrepare(fields, element, sizeof(AnimatorClipInfo), uint32_t(infos.size()));
    if (first != nullptr)
        std::memcpy(first, infos.data(), sizeof(AnimatorClipInfo) * infos.size());
    ManagedListCommit(fields, uint32_t(infos.size()));
}
ScriptingBool get_hasRootMotion(ScriptingObjectPtr self) { return Self(self).HasRootMotion() ? 1 : 0; }
ScriptingObjectPtr get_runtimeAnimatorController(ScriptingObjectPtr self)
{
    Object* controller = Self(self).GetRuntimeAnimatorController();
    return controller ? Scripting::ScriptingWrapperFor(controller) : nullptr;
}
ScriptingBool get_hasBoundPlayables(ScriptingObjectPtr self) { return Self(self).HasBoundPlayables() ? 1 : 0; }
} // namespace AnimatorBindings
