// The animation module's managed classes are kept in the link by the library's generated
// registration, which includes every header that declares one.
#include "Managed/Engine/Animation/StateMachineBehaviour.h"
#include <optional>
#include <string>

namespace VexalEngine
{
AnimationClip* AnimatorClipInfo::get_clip() const
{
    if (m_ClipInstanceID == 0)
        return nullptr;
    // The native side answers any object of the ID; only a clip may be taken for one.
    vexrt::Object* found = FromScripting(icalls::AnimatorClipInfo_InstanceIDToAnimationClipPPtr(m_ClipInstanceID));
    return found && vexrt::IsSubclassOf(found->GetClass(), vexrt::ClassOf<AnimationClip>()) ? static_cast<AnimationClip*>(found) : nullptr;
}

AnimatorStateInfo Animator::StateInfo(int32_t layerIndex, StateInfoIndex which)
{
    AnimatorStateInfo info{};
    icalls::Animator_GetAnimatorStateInfo(this, layerIndex, int32_t(which), info.Native());
    return info;
}

void Animator::ClipInfo(int32_t layerIndex, bool current, AnimatorClipInfoList* clips)
{
    if (clips == nullptr)
        vexrt::RaiseArgumentNull("clips");
    icalls::Animator_GetAnimatorClipInfoInternal(this, layerIndex, current ? 1 : 0, ToScripting(clips));
}

void AnimatorOverrideController::OnInvalidateOverrideController(AnimatorOverrideController* controller)
{
    if (controller == nullptr)
        vexrt::RaiseNullReference();
    if (controller->overrideControllerDirty)
        controller->overrideControllerDirty->Invoke();
}

void AnimationEvent::Ctor()
{
    m_Time = 0.0f;
    m_FunctionName = vexrt::EmptyString();
    m_StringParameter = vexrt::EmptyString();
    m_ObjectReferenceParameter = nullptr;
    m_FloatParameter = 0.0f;
    m_IntParameter = 0;
    m_MessageOptions = 0;
    m_Source = 0;
    m_StateSender = nullptr;
    m_AnimatorStateInfo = AnimatorStateInfo{};
    m_AnimatorClipInfo = AnimatorClipInfo{};
}
} // namespace VexalEngine

namespace VexalEngine::Animations
{
namespace
{
// Creation's common tail: the input count set when the graph made one (the handle refuses a
// negative count), the null handle if not.
template <class Record>
Record Created(bool made, PlayableHandle handle, std::optional<int32_t> inputCount)
{
    if (!made)
        return Record::Make(PlayableHandle::get_Null());
    if (inputCount)
        handle.SetInputCount(*inputCount);
    return Record::Make(handle);
}
} // namespace

AnimationClipPlayable AnimationClipPlayable::Create(PlayableGraph graph, AnimationClip* clip)
{
    PlayableHandle made = PlayableHandle::get_Null();
    const bool ok = icalls::AnimationClipPlayable_CreateHandleInternal_Injected(graph.Native(), ToScripting(clip), made.Native()) != 0;
    return Created<AnimationClipPlayable>(ok, made, std::nullopt);
}

AnimationLayerMixerPlayable AnimationLayerMixerPlayable::Create(PlayableGraph graph, int32_t inputCount)
{
    PlayableHandle made = PlayableHandle::get_Null();
    const bool ok = icalls::AnimationLayerMixerPlayable_CreateHandleInternal_Injected(graph.Native(), made.Native()) != 0;
    return Created<AnimationLayerMixerPlayable>(ok, made, inputCount);
}

void AnimationLayerMixerPlayable::SetLayerMaskFromAvatarMask(uint32_t layerIndex, AvatarMask* mask)
{
    const int32_t inputCount = handle.GetInputCount();
    if (layerIndex >= uint32_t(inputCount))
    {
        const std::string message = "layerIndex " + std::to_string(layerIndex) + " must be in the range of 0 to " + std::to_string(inputCount - 1) + ".";
        vexrt::Raise(vexrt::CreateArgumentException(vexrt::ClassOf<vexrt::ArgumentOutOfRangeException>(), message.c_str(), "layerIndex"));
    }
    if (VexalEngine::Object::op_Equality(mask, nullptr))
        vexrt::RaiseArgumentNull("mask");
    icalls::AnimationLayerMixerPlayable_SetLayerMaskFromAvatarMaskInternal(handle.Native(), layerIndex, ToScripting(mask));
}

AnimationMixerPlayable AnimationMixerPlayable::Create(PlayableGraph graph, int32_t inputCount, bool normalizeWeights)
{
    PlayableHandle made = PlayableHandle::get_Null();
    const bool ok = icalls::AnimationMixerPlayable_CreateHandleInternal_Injected(graph.Native(), inputCount, normalizeWeights ? 1 : 0, made.Native()) != 0;
    return Created<AnimationMixerPlayable>(ok, made, inputCount);
}

AnimationMotionXToDeltaPlayable AnimationMotionXToDeltaPlayable::Create(PlayableGraph graph)
{
    PlayableHandle made = PlayableHandle::get_Null();
    const bool ok = icalls::AnimationMotionXToDeltaPlayable_CreateHandleInternal_Injected(graph.Native(), made.Native()) != 0;
    return Created<AnimationMotionXToDeltaPlayable>(ok, made, 1);
}

AnimationOffsetPlayable AnimationOffsetPlayable::Create(PlayableGraph graph, Vector3 position, Quaternion rotation, int32_t inputCount)
{
    PlayableHandle made = PlayableHandle::get_Null();
    const bool ok = icalls::AnimationOffsetPlayable_CreateHandleInternal_Injected(graph.Native(), reinterpret_cast<const Vector3f*>(&position),
                                                                                  reinterpret_cast<const Quaternionf*>(&rotation), made.Native()) != 0;
    return Created<AnimationOffsetPlayable>(ok, made, inputCount);
}

Vector3 AnimationOffsetPlayable::GetPosition()
{
    Vector3 position{};
    icalls::AnimationOffsetPlayable_GetPositionInternal_Injected(handle.Native(), reinterpret_cast<Vector3f*>(&position));
    return position;
}

Quaternion AnimationOffsetPlayable::GetRotation()
{
    Quaternion rotation{};
    icalls::AnimationOffsetPlayable_GetRotationInternal_Injected(handle.Native(), reinterpret_cast<Quaternionf*>(&rotation));
    return rotation;
}

AnimationRemoveScalePlayable AnimationRemoveScalePlayable::Create(PlayableGraph graph, int32_t inputCount)
{
    PlayableHandle made = PlayableHandle::get_Null();
    const bool ok = icalls::AnimationRemoveScalePlayable_CreateHandleInternal_Injected(graph.Native(), made.Native()) != 0;
    return Created<AnimationRemoveScalePlayable>(ok, made, inputCount);
}

void AnimatorControllerPlayable::SetHandle(PlayableHandle value)
{
    if (handle.IsValid())
        vexrt::Raise<vexrt::InvalidOperationException>("Cannot call IPlayable.SetHandle on an instance that already contains a valid handle.");
    if (value.IsValid() && !value.IsPlayableOfType<AnimatorControllerPlayable>())
        Playables::RaiseHandleOfAnotherKind(kName);
    handle = value;
}

AnimationPlayableOutput AnimationPlayableOutput::Make(PlayableOutputHandle handle)
{
    if (handle.IsValid() && !handle.IsPlayableOutputOfType<AnimationPlayableOutput>())
        Playables::RaiseHandleOfAnotherKind("AnimationPlayableOutput");
    return {handle};
}

AnimationPlayableOutput AnimationPlayableOutput::Create(PlayableGraph graph, vexrt::String* name, Animator* target)
{
    PlayableOutputHandle made = PlayableOutputHandle::get_Null();
    if (!icalls::AnimationPlayableGraphExtensions_InternalCreateAnimationOutput(graph.Native(), ToScripting(name), made.Native()))
        return get_Null();
    AnimationPlayableOutput output = Make(made);
    output.SetTarget(target);
    return output;
}

Animator* AnimationPlayableOutput::GetTarget() { return static_cast<Animator*>(FromScripting(icalls::AnimationPlayableOutput_InternalGetTarget(handle.Native()))); }
void AnimationPlayableOutput::SetTarget(Animator* target) { icalls::AnimationPlayableOutput_InternalSetTarget(handle.Native(), ToScripting(target)); }

PlayableBinding AnimationPlayableBinding::Create(vexrt::String* name, VexalEngine::Object* key)
{
    if (!s_CreateAnimationOutput)
        s_CreateAnimationOutput = Playables::CreateOutputMethod::Create(
            nullptr, [](vexrt::Object*, PlayableGraph graph, vexrt::String* stream) { return CreateAnimationOutput(graph, stream); });
    return PlayableBinding::CreateInternal(name, key, vexrt::TypeObjectOf(vexrt::ClassOf<Animator>()), s_CreateAnimationOutput);
}
} // namespace VexalEngine::Animations
