#include "Runtime/Animation/Director/AnimationPlayableBindings.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AvatarMask.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationPlayableOutput.h"
#include "Runtime/Animation/Director/AnimationRootPlayables.h"
#include "Runtime/Director/Core/PlayableBindings.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace
{
// A handle of another kind of playable answers as if nothing were there.
template <class T>
T* Typed(const HPlayable& handle, ScriptingExceptionPtr* exception)
{
    return dynamic_cast<T*>(ValidatePlayable(handle, exception));
}

AnimationPlayableOutput* AnimationOutput(const HPlayableOutput& handle, ScriptingExceptionPtr* exception)
{
    return dynamic_cast<AnimationPlayableOutput*>(ValidateOutputHandle(handle, exception));
}

// Validates the graph, makes the playable with `setUp` and writes its handle; the null handle
// when the graph is invalid or `setUp` refuses (answering null).
template <class T, class F>
ScriptingBool CreateHandle(const HPlayableGraph& graph, HPlayable* handle, F&& setUp)
{
    *handle = HPlayable{};
    return Raising([&](ScriptingExceptionPtr* e) {
        PlayableGraph* g = ValidateGraphHandle(graph, e);
        if (g == nullptr)
            return ScriptingBool(false);
        T* playable = setUp(*g, e);
        if (playable == nullptr)
            return ScriptingBool(false);
        *handle = playable->GetHandle();
        return ScriptingBool(true);
    });
}

template <class T>
ScriptingBool CreatePlain(const HPlayableGraph& graph, HPlayable* handle)
{
    return CreateHandle<T>(graph, handle, [](PlayableGraph& g, ScriptingExceptionPtr*) { return CreateAnimationPlayable<T>(g); });
}
} // namespace

namespace AnimationClipPlayableBindings
{
ScriptingBool CreateHandleInternal_Injected(HPlayableGraph* graph, ScriptingObjectPtr clip, HPlayable* handle)
{
    AnimationClip* nativeClip = GetNativeObjectOrNull<AnimationClip>(clip);
    return CreateHandle<AnimationClipPlayable>(*graph, handle, [&](PlayableGraph& g, ScriptingExceptionPtr* e) -> AnimationClipPlayable* {
        if (nativeClip != nullptr && nativeClip->IsLegacy())
        {
            *e = Scripting::CreateArgumentException("Legacy clips cannot be used in Playables.");
            return nullptr;
        }
        AnimationClipPlayable* playable = CreateAnimationPlayable<AnimationClipPlayable>(g);
        playable->SetClip(nativeClip);
        // Counted while the playable lives, so unloading unused assets keeps the clip.
        AnimationPlayable::SetAssetReference(*playable, nativeClip);
        playable->AttachClip(nativeClip);
        return playable;
    });
}

void SetApplyFootIKInternal(HPlayable* handle, ScriptingBool value)
{
    Raising([&](ScriptingExceptionPtr* e) {
        if (AnimationClipPlayable* p = Typed<AnimationClipPlayable>(*handle, e))
            p->SetApplyFootIK(value != 0);
    });
}

void SetRemoveStartOffsetInternal(HPlayable* handle, ScriptingBool value)
{
    Raising([&](ScriptingExceptionPtr* e) {
        if (AnimationClipPlayable* p = Typed<AnimationClipPlayable>(*handle, e))
            p->SetRemoveStartOffset(value != 0);
    });
}
} // namespace AnimationClipPlayableBindings

namespace AnimationLayerMixerPlayableBindings
{
ScriptingBool CreateHandleInternal_Injected(HPlayableGraph* graph, HPlayable* handle) { return CreatePlain<AnimationLayerMixerPlayable>(*graph, handle); }

void SetLayerMaskFromAvatarMaskInternal(HPlayable* handle, uint32_t layer, ScriptingObjectPtr mask)
{
    AvatarMask* nativeMask = GetNativeObjectOrNull<AvatarMask>(mask);
    Raising([&](ScriptingExceptionPtr* e) {
        AnimationLayerMixerPlayable* p = Typed<AnimationLayerMixerPlayable>(*handle, e);
        // The mixer ignores a layer it does not have; an index past INT32_MAX turns negative.
        if (p != nullptr && nativeMask != nullptr)
            p->SetLayerMaskFromAvatarMask(int32_t(layer), *nativeMask);
    });
}
} // namespace AnimationLayerMixerPlayableBindings

namespace AnimationMixerPlayableBindings
{
ScriptingBool CreateHandleInternal_Injected(HPlayableGraph* graph, int32_t inputCount, ScriptingBool, HPlayable* handle)
{
    return CreateHandle<AnimationMixerPlayable>(*graph, handle, [&](PlayableGraph& g, ScriptingExceptionPtr*) {
        AnimationMixerPlayable* playable = CreateAnimationPlayable<AnimationMixerPlayable>(g);
        playable->SetInputCount(inputCount);
        return playable;
    });
}
} // namespace AnimationMixerPlayableBindings

namespace AnimationMotionXToDeltaPlayableBindings
{
ScriptingBool CreateHandleInternal_Injected(HPlayableGraph* graph, HPlayable* handle) { return CreatePlain<AnimationMotionXToDeltaPlayable>(*graph, handle); }

ScriptingBool IsAbsoluteMotionInternal(HPlayable* handle)
{
    return Raising([&](ScriptingExceptionPtr* e) {
        AnimationMotionXToDeltaPlayable* p = Typed<AnimationMotionXToDeltaPlayable>(*handle, e);
        return ScriptingBool(p != nullptr && p->IsAbsoluteMotion());
    });
}

void SetAbsoluteMotionInternal(HPlayable* handle, ScriptingBool absolute)
{
    Raising([&](ScriptingExceptionPtr* e) {
        if (AnimationMotionXToDeltaPlayable* p = Typed<AnimationMotionXToDeltaPlayable>(*handle, e))
            p->SetAbsoluteMotion(absolute != 0);
    });
}
} // namespace AnimationMotionXToDeltaPlayableBindings

namespace AnimationOffsetPlayableBindings
{
ScriptingBool CreateHandleInternal_Injected(HPlayableGraph* graph, const Vector3f* position, const Quaternionf* rotation, HPlayable* handle)
{
    return CreateHandle<AnimationOffsetPlayable>(*graph, handle, [&](PlayableGraph& g, ScriptingExceptionPtr*) {
        AnimationOffsetPlayable* playable = CreateAnimationPlayable<AnimationOffsetPlayable>(g);
        playable->SetPosition(position->x, position->y, position->z);
        playable->SetRotation(float4(rotation->x, rotation->y, rotation->z, rotation->w));
        return playable;
    });
}

void GetPositionInternal_Injected(HPlayable* handle, Vector3f* position)
{
    *position = Vector3f(0, 0, 0);
    Raising([&](ScriptingExceptionPtr* e) {
        if (AnimationOffsetPlayable* p = Typed<AnimationOffsetPlayable>(*handle, e))
        {
            const float4 at = p->GetPosition();
            *position = Vector3f(at.x, at.y, at.z);
        }
    });
}

void GetRotationInternal_Injected(HPlayable* handle, Quaternionf* rotation)
{
    *rotation = Quaternionf::identity();
    Raising([&](ScriptingExceptionPtr* e) {
        if (AnimationOffsetPlayable* p = Typed<AnimationOffsetPlayable>(*handle, e))
        {
            const float4 q = p->GetRotation();
            *rotation = Quaternionf(q.x, q.y, q.z, q.w);
        }
    });
}
} // namespace AnimationOffsetPlayableBindings

namespace AnimationPlayableExtensionsBindings
{
void SetAnimatedPropertiesInternal(HPlayable* handle, ScriptingObjectPtr clip)
{
    AnimationClip* nativeClip = GetNativeObjectOrNull<AnimationClip>(clip);
    // Any playable takes animated properties: a script playable's fields follow the clip.
    Raising([&](ScriptingExceptionPtr* e) {
        Playable* p = ValidatePlayable(*handle, e);
        if (p == nullptr)
            return;
        if (AnimationPlayable* animation = dynamic_cast<AnimationPlayable*>(p))
            animation->SetAnimatedProperties(nativeClip);
        p->BindAnimatedProperties(nativeClip);
    });
}
} // namespace AnimationPlayableExtensionsBindings

namespace AnimationPlayableGraphExtensionsBindings
{
ScriptingBool InternalCreateAnimationOutput(HPlayableGraph* graph, ScriptingStringPtr name, HPlayableOutput* handle)
{
    return CreateNamedOutput<AnimationPlayableOutput>(*graph, name, handle);
}
} // namespace AnimationPlayableGraphExtensionsBindings

namespace AnimationPlayableOutputBindings
{
ScriptingObjectPtr InternalGetTarget(HPlayableOutput* handle)
{
    Object* target = Raising([&](ScriptingExceptionPtr* e) -> Object* {
        AnimationPlayableOutput* o = AnimationOutput(*handle, e);
        IAnimationOutputTarget* t = o != nullptr ? o->GetTarget() : nullptr;
        return t != nullptr ? t->GetTargetObject() : nullptr;
    });
    return target ? Scripting::ScriptingWrapperFor(target) : nullptr;
}

void InternalSetTarget(HPlayableOutput* handle, ScriptingObjectPtr animator)
{
    Animator* target = GetNativeObjectOrNull<Animator>(animator);
    Raising([&](ScriptingExceptionPtr* e) {
        if (AnimationPlayableOutput* o = AnimationOutput(*handle, e))
            o->SetTarget(target);
    });
}
} // namespace AnimationPlayableOutputBindings

namespace AnimationRemoveScalePlayableBindings
{
ScriptingBool CreateHandleInternal_Injected(HPlayableGraph* graph, HPlayable* handle) { return CreatePlain<AnimationRemoveScalePlayable>(*graph, handle); }
} // namespace AnimationRemoveScalePlayableBindings
