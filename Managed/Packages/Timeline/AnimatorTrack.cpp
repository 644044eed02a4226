#include "Managed/Packages/Timeline/AnimatorTrack.h"
#include "Managed/Packages/Timeline/ObjectChecks.h"
#include <algorithm>
#include <cmath>
#include <vector>
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Director/PlayableDirector.h"
#include "Managed/Packages/Timeline/RuntimeElements.h"

namespace VexalEngine::Timeline
{
using Animations::AnimationLayerMixerPlayable;
using Animations::AnimationMixerPlayable;
using Animations::AnimationMotionXToDeltaPlayable;
using Animations::AnimationOffsetPlayable;
using Playables::Playable;
using Playables::PlayableBinding;
using Playables::PlayableGraph;

void AllowsAnimatorChildren::Ctor() { AllowsChildTracksAttribute::Ctor(vexrt::TypeObjectOf(vexrt::ClassOf<AnimatorTrack>()), 1); }

void AnimatorTrack::Ctor()
{
    TimelineTrack::Ctor();
    m_InfiniteClipApplyFootIK = true;
    m_MatchTargetFields = MatchFieldDefaults::kAllFields;
    m_ApplyAvatarMask = true;
    m_OpenClipOffsetRotation = Quaternion::get_identity();
    m_Rotation = Quaternion::get_identity();
}

AnimationClip* AnimatorTrack::InfiniteClip() { return As<AnimationClip>(get_curves()); }

bool AnimatorTrack::HasCompilableContent()
{
    if (get_muted())
        return false;
    if (HasClips())
        return true;
    AnimationClip* own = InfiniteClip();
    return Live(own) && !own->get_empty();
}

bool AnimatorTrack::CanCompile()
{
    std::vector<AnimatorTrack*> asked;
    return CanCompileAmong(asked);
}

// A track asked already in this walk (child lists in stored data that lead back) has nothing
// to add: without the record the question would go round for ever.
bool AnimatorTrack::CanCompileAmong(std::vector<AnimatorTrack*>& asked)
{
    if (HasCompilableContent())
        return true;
    if (std::find(asked.begin(), asked.end(), this) != asked.end())
        return false;
    asked.push_back(this);
    TrackArray* children = GetChildTracks();
    for (int32_t i = 0; i < int32_t(children->Length()); ++i)
    {
        vexrt::Ref child = children->Elements()[i];
        AnimatorTrack* animator = As<AnimatorTrack>(child.Get());
        if (animator ? animator->CanCompileAmong(asked) : child->CanCompile())
            return true;
    }
    return false;
}

void AnimatorTrack::GetClipTimeRange(double& start, double& duration)
{
    if (HasClips())
    {
        TimelineTrack::GetClipTimeRange(start, duration);
        return;
    }
    start = 0;
    duration = TrackClip::kMaxTimeValue;
}

void AnimatorTrack::GetEvaluationRange(double& start, double& duration)
{
    if (HasClips())
    {
        GetClipTimeRange(start, duration);
        return;
    }
    AnimationClip* own = InfiniteClip();
    start = 0;
    duration = Live(own) ? double(own->get_length()) : 0.0;
}

void AnimatorTrack::OnClipCreated(TrackClip* clip)
{
    const int32_t mode = IsNestedTrack() ? TrackClip::kExtrapolationNone : TrackClip::kExtrapolationHold;
    vexrt::Ref(clip)->set_preExtrapolationMode(mode);
    clip->set_postExtrapolationMode(mode);
}

vexrt::ArrayOf<PlayableBinding>* AnimatorTrack::get_outputs()
{
    auto* bindings = vexrt::ArrayOf<PlayableBinding>::New(1);
    bindings->Elements()[0] = Animations::AnimationPlayableBinding::Create(get_name(), this);
    return bindings;
}

void AnimatorTrack::OnUpgradeFromVersion(int32_t version)
{
    if (version < 1)
    {
        m_RotationEuler = m_Rotation.get_eulerAngles();
        m_OpenClipOffsetEuler = m_OpenClipOffsetRotation.get_eulerAngles();
    }
    if (version < 2)
    {
        m_TrackOffset = kOffsetsAutomatic;
        if (!m_ApplyOffsets)
            ResetOffsets();
    }
}

TrackClip* AnimatorTrack::CreateClipFromAnimation(AnimationClip* clip)
{
    if (!Live(clip))
        return nullptr;
    TrackClip* created = CreateClip(vexrt::TypeObjectOf(vexrt::ClassOf<TimelineAnimationAsset>()));
    AssignAnimationClip(created, clip);
    return created;
}

void AnimatorTrack::AssignAnimationClip(TrackClip* clip, AnimationClip* animation)
{
    if (!clip || !Live(animation))
        return;
    if (animation->get_legacy())
        vexrt::Raise<vexrt::InvalidOperationException>(kLegacyClipMessage);
    if (auto* asset = As<TimelineAnimationAsset>(clip->get_asset()))
    {
        asset->set_clip(animation);
        asset->set_name(animation->get_name());
        const double d = asset->get_duration();
        if (std::isfinite(d) && d >= TrackClip::kMinDuration && d < TrackClip::kMaxTimeValue)
            clip->set_duration(d);
    }
    clip->set_displayName(animation->get_name());
}

void AnimatorTrack::ResetOffsets()
{
    m_Position = Vector3{};
    m_RotationEuler = Vector3{};
}

void AnimatorTrack::CollectAnimationClips(vexrt::List<AnimationClip*>* into)
{
    std::vector<TimelineTrack*> met{this};
    CollectAnimationClipsAmong(into, met);
}

// A child met already in this walk (child lists in stored data that lead back) is logged and
// not walked again, or the walk never ends.
void AnimatorTrack::CollectAnimationClipsAmong(vexrt::List<AnimationClip*>* into, std::vector<TimelineTrack*>& met)
{
    TrackClipArray* list = GetClips();
    for (int32_t i = 0; i < int32_t(list->Length()); ++i)
        if (auto* asset = As<TimelineAnimationAsset>(vexrt::Ref(list->Elements()[i])->get_asset()); asset && Live(asset->get_clip()))
            into->Add(asset->get_clip());
    if (Live(InfiniteClip()))
        into->Add(InfiniteClip());
    TrackArray* children = GetChildTracks();
    for (int32_t i = 0; i < int32_t(children->Length()); ++i)
        if (auto* child = As<AnimatorTrack>(children->Elements()[i]); child && EnterChild(met, this, child))
            child->CollectAnimationClipsAmong(into, met);
}

// ---- Root motion ----
int32_t AnimatorTrack::RootMotionModeFor(bool rootAnimated, int32_t offsetMode, bool playing, bool hasController)
{
    if (!rootAnimated)
        return kNoRootMotion;
    if (offsetMode == kOffsetsFromTrack)
        return kTrackOffsets;
    if (offsetMode == kOffsetsFromScene)
        return playing ? kSceneOffsets : kPreviewSceneOffsets;
    if (hasController)
        return playing ? kLegacySceneOffsets : kLegacyPreviewSceneOffsets;
    return kLegacyTrackOffsets;
}

int32_t AnimatorTrack::ResolveRootMotionMode(bool rootAnimated, GameObject* owner)
{
    if (!rootAnimated)
        return kNoRootMotion;
    const bool automatic = m_TrackOffset != kOffsetsFromTrack && m_TrackOffset != kOffsetsFromScene;
    return RootMotionModeFor(rootAnimated, m_TrackOffset, Application::get_isPlaying(), automatic && HasAnimatorController(owner));
}

bool AnimatorTrack::AnimatesRootTransform(AnimatorTrack* track)
{
    if (TimelineAnimationAsset::HasRootTransforms(vexrt::Ref(track)->InfiniteClip()))
        return true;
    TrackClipArray* list = track->GetClips();
    for (int32_t i = 0; i < int32_t(list->Length()); ++i)
        if (auto* asset = As<TimelineAnimationAsset>(vexrt::Ref(list->Elements()[i])->get_asset()); asset && asset->AnimatesRootTransforms())
            return true;
    return false;
}

bool AnimatorTrack::NeedsMotionToDelta(int32_t mode, GameObject* owner)
{
    if (mode == kNoRootMotion)
        return false;
    if (mode != kLegacySceneOffsets)
        return true;
    Animator* animator = GetBoundAnimator(owner);
    return Live(animator) && animator->get_hasRootMotion();
}

Animator* AnimatorTrack::GetBoundAnimator(GameObject* owner)
{
    if (!Live(owner))
        return nullptr;
    auto* director = owner->GetComponent<Playables::PlayableDirector>();
    if (!Live(director))
        return nullptr;
    TimelineTrack* asked = IsNestedTrack() ? static_cast<TimelineTrack*>(get_parent()) : this;
    VexalEngine::Object* bound = director->GetGenericBinding(asked);
    if (auto* animator = As<Animator>(bound))
        return animator;
    if (auto* go = As<GameObject>(bound))
        return go->GetComponent<Animator>();
    return nullptr;
}

bool AnimatorTrack::HasAnimatorController(GameObject* owner)
{
    Animator* animator = GetBoundAnimator(owner);
    return Live(animator) && Live(animator->get_runtimeAnimatorController());
}

// ---- Compilation ----
Playable AnimatorTrack::CompileClips(PlayableGraph graph, GameObject* owner, RuntimeElementTree* tree)
{
    if (IsNestedTrack())
        vexrt::Raise<vexrt::InvalidOperationException>("A nested animator track is compiled through its parent track");
    auto* layers = vexrt::List<AnimatorTrack*>::Create();
    bool rootAnimated = false;
    if (HasCompilableContent())
    {
        layers->Add(this);
        rootAnimated = AnimatesRootTransform(this);
    }
    TrackArray* children = GetChildTracks();
    for (int32_t i = 0; i < int32_t(children->Length()); ++i)
        if (auto* child = As<AnimatorTrack>(children->Elements()[i]); child && child->CanCompile())
        {
            layers->Add(child);
            rootAnimated = rootAnimated || AnimatesRootTransform(child);
        }
    const int32_t mode = ResolveRootMotionMode(rootAnimated, owner);
    AnimationLayerMixerPlayable layerMixer = AnimationLayerMixerPlayable::Create(graph, layers->get_Count());
    Playable layerPlayable = AnimationLayerMixerPlayable::op_Implicit(layerMixer);
    for (int32_t i = 0; i < layers->get_Count(); ++i)
    {
        vexrt::Ref<AnimatorTrack> layer = layers->get_Item(i);
        const bool clipDriven = layer->GetClips()->Length() > 0;
        Playable subtree = clipDriven ? layer->CompileClipMixer(graph, owner, tree, mode) : layer->CompileInfiniteClip(graph, tree, mode);
        graph.Connect(subtree, 0, layerPlayable, i);
        layerPlayable.GetHandle().SetInputWeight(i, clipDriven ? 0.0f : 1.0f);
        if (layer->m_ApplyAvatarMask && Live(layer->m_AvatarMask))
            layerMixer.SetLayerMaskFromAvatarMask(uint32_t(i), layer->m_AvatarMask);
    }
    if (!NeedsMotionToDelta(mode, owner))
        return layerPlayable;
    AnimationMotionXToDeltaPlayable motion = AnimationMotionXToDeltaPlayable::Create(graph);
    Playable motionPlayable = AnimationMotionXToDeltaPlayable::op_Implicit(motion);
    graph.Connect(layerPlayable, 0, motionPlayable, 0);
    motionPlayable.GetHandle().SetInputWeight(0, 1.0f);
    motion.SetAbsoluteMotion(UsesAbsoluteMotion(mode));
    return motionPlayable;
}

Playable AnimatorTrack::CompileClipMixer(PlayableGraph graph, GameObject* owner, RuntimeElementTree* tree, int32_t mode)
{
    TrackClipArray* list = GetClips();
    Playable mixer = AnimationMixerPlayable::op_Implicit(AnimationMixerPlayable::Create(graph, list->Length(), false));
    for (int32_t i = 0; i < int32_t(list->Length()); ++i)
    {
        vexrt::Ref clip = list->Elements()[i];
        VexalEngine::Object* asset = clip->get_asset();
        if (!asset || !Playables::IPlayableSource::IsImplementedBy(asset->GetClass()))
            continue;
        if (auto* animationAsset = As<TimelineAnimationAsset>(asset))
            animationAsset->set_appliedRootMotionMode(mode);
        Playable p = Playables::IPlayableSource::CreatePlayable(asset, graph, owner);
        if (!p.GetHandle().IsValid())
            continue;
        vexrt::Ref(tree)->Add(ClipElement::Create(clip, p, mixer));
        graph.Connect(p, 0, mixer, i);
        mixer.GetHandle().SetInputWeight(i, 0.0f);
    }
    return ApplyTrackOffset(graph, mixer, mode);
}

Playable AnimatorTrack::CompileInfiniteClip(PlayableGraph graph, RuntimeElementTree* tree, int32_t mode)
{
    AnimationClip* own = InfiniteClip();
    if (!Live(own))
        return Playable::get_Null();
    Playable mixer = AnimationMixerPlayable::op_Implicit(AnimationMixerPlayable::Create(graph, 1, false));
    Playable chain = TimelineAnimationAsset::CreateClipPlayableChain(graph, own, false, mode, m_InfiniteClipApplyFootIK, m_InfiniteClipOffsetPosition, m_OpenClipOffsetEuler);
    if (chain.GetHandle().IsValid())
    {
        vexrt::Ref(tree)->Add(EndlessClipElement::Create(chain));
        graph.Connect(chain, 0, mixer, 0);
        mixer.GetHandle().SetInputWeight(0, 1.0f);
    }
    return ApplyTrackOffset(graph, mixer, mode);
}

Playable AnimatorTrack::ApplyTrackOffset(PlayableGraph graph, Playable input, int32_t mode)
{
    if (mode == kNoRootMotion || mode == kSceneOffsets || mode == kLegacySceneOffsets || !AnimatesRootTransform(this))
        return input;
    Playable offset = AnimationOffsetPlayable::op_Implicit(AnimationOffsetPlayable::Create(graph, m_Position, Quaternion::Euler(m_RotationEuler), 1));
    graph.Connect(input, 0, offset, 0);
    offset.GetHandle().SetInputWeight(0, 1.0f);
    return offset;
}
} // namespace VexalEngine::Timeline
