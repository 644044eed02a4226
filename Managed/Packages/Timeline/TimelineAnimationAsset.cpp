#include "Managed/Packages/Timeline/TimelineAnimationAsset.h"
#include "Managed/Packages/Timeline/ObjectChecks.h"
#include <cfenv>
#include <cmath>
#include <limits>
#include "Managed/Engine/Debug.h"

namespace VexalEngine::Timeline
{
using Animations::AnimationClipPlayable;
using Animations::AnimationOffsetPlayable;
using Animations::AnimationRemoveScalePlayable;
using Playables::Playable;
using Playables::PlayableBinding;
using Playables::PlayableGraph;

namespace
{
constexpr const char* kAssetNamePrefix = "Clip of ";
} // namespace

void TimelineAnimationAsset::Ctor()
{
    PlayableAsset::Ctor();
    m_UseTrackMatchFields = true;
    m_MatchTargetFields = MatchFieldDefaults::kAllFields;
    m_RemoveStartOffset = true;
    m_ApplyFootIK = true;
    m_Rotation = Quaternion::get_identity();
}

void TimelineAnimationAsset::set_clip(AnimationClip* value)
{
    if (Live(value))
        set_name(vexrt::String::Concat(vexrt::NewStringUTF8(kAssetNamePrefix), value->get_name()));
    m_Clip = value;
}

Playable TimelineAnimationAsset::CreatePlayable(PlayableGraph graph, GameObject*)
{
    return CreateClipPlayableChain(graph, m_Clip, m_RemoveStartOffset, m_AppliedRootMotionMode, m_ApplyFootIK, m_Position, m_RotationEuler);
}

Playable TimelineAnimationAsset::CreateClipPlayableChain(PlayableGraph graph, AnimationClip* clip, bool removeStartOffset, int32_t mode, bool applyFootIK, Vector3 position,
                                                         Vector3 eulerRotation)
{
    if (!Live(clip) || clip->get_legacy())
        return Playable::get_Null();
    AnimationClipPlayable clipPlayable = AnimationClipPlayable::Create(graph, clip);
    clipPlayable.SetRemoveStartOffset(removeStartOffset);
    clipPlayable.SetApplyFootIK(applyFootIK);
    Playable head = AnimationClipPlayable::op_Implicit(clipPlayable);
    if (UsesScaleRemoval(mode))
    {
        Playable removal = AnimationRemoveScalePlayable::op_Implicit(AnimationRemoveScalePlayable::Create(graph, 1));
        graph.Connect(head, 0, removal, 0);
        removal.GetHandle().SetInputWeight(0, 1.0f);
        head = removal;
    }
    if (ShouldApplyOffset(mode, clip))
    {
        Playable offset = AnimationOffsetPlayable::op_Implicit(AnimationOffsetPlayable::Create(graph, position, Quaternion::Euler(eulerRotation), 1));
        graph.Connect(head, 0, offset, 0);
        offset.GetHandle().SetInputWeight(0, 1.0f);
        return offset;
    }
    return head;
}

double TimelineAnimationAsset::get_duration()
{
    if (!Live(m_Clip) || m_Clip->get_empty())
        return PlayableAsset::get_duration();
    double length = m_Clip->get_length();
    if (length < double(std::numeric_limits<float>::denorm_min()))
        return PlayableAsset::get_duration();
    const float rate = m_Clip->get_frameRate();
    if (!(rate > 0))
        return length;
    // The frame count is formed in single precision and rounded half to even.
    const float frames = float(length) * rate;
    return double(std::nearbyintf(frames)) / double(rate);
}

vexrt::ArrayOf<PlayableBinding>* TimelineAnimationAsset::get_outputs()
{
    auto* bindings = vexrt::ArrayOf<PlayableBinding>::New(1);
    bindings->Elements()[0] = Animations::AnimationPlayableBinding::Create(get_name(), this);
    return bindings;
}

int32_t TimelineAnimationAsset::get_clipFeatures()
{
    constexpr int32_t kAll = kClipFeatureLooping | kClipFeatureExtrapolation | kClipFeatureClipIn | kClipFeatureSpeedMultiplier | kClipFeatureBlending;
    int32_t features = kAll & ~kClipFeatureLooping;
    if (Live(m_Clip) && m_Clip->get_isLooping())
        features = kAll;
    if (!Live(m_Clip) || m_Clip->get_empty())
        features &= ~kClipFeatureClipIn;
    return features;
}

bool TimelineAnimationAsset::HasRootTransforms(AnimationClip* clip)
{
    if (!Live(clip) || clip->get_empty())
        return false;
    if (clip->get_hasRootMotion() || clip->get_hasGenericRootTransform() || clip->get_hasMotionCurves())
        return true;
    return clip->get_hasRootCurves();
}

bool TimelineAnimationAsset::AnimatesRootTransforms() { return Live(m_Clip) && HasRootTransforms(m_Clip); }

void TimelineAnimationAsset::ResetOffsets()
{
    m_Position = Vector3{};
    m_RotationEuler = Vector3{};
}

void TimelineAnimationAsset::GatherProperties(Playables::PlayableDirector*, vexrt::Object* collector)
{
    IPreviewPropertyCollector::AddFromClip(collector, m_Clip);
}

void TimelineAnimationAsset::OnValidate()
{
    if (Live(m_Clip) && m_Clip->get_legacy())
    {
        set_clip(nullptr);
        Debug::LogError(vexrt::NewStringUTF8(kLegacyClipMessage));
    }
}

void TimelineAnimationAsset::OnAfterDeserialize()
{
    if (m_Version < kLatestVersion)
        m_RotationEuler = m_Rotation.get_eulerAngles();
}
} // namespace VexalEngine::Timeline
