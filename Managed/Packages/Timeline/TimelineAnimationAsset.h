// The clip asset of an animator track: one animation clip with its offsets and the switches the
// clip playable takes, made into a chain of clip, scale-removal and offset playables.
#pragma once
#include "Managed/Engine/Animation/AnimationPlayables.h"
#include "Managed/Packages/Timeline/TimelineTrack.h"

namespace VexalEngine::Timeline
{
// How root motion is placed for one compilation of an animator track.
enum RootMotionMode : int32_t
{
    kNoRootMotion = 0,
    kTrackOffsets = 1,
    kSceneOffsets = 2,
    kLegacyTrackOffsets = 3,
    kLegacySceneOffsets = 4,
    kPreviewSceneOffsets = 5,
    kLegacyPreviewSceneOffsets = 6,
};

// What both the asset logs and the animator track raises for a legacy clip.
inline constexpr const char* kLegacyClipMessage = "Legacy animation clips are not supported on a timeline";

#define VX_MEMBERS_TimelineAnimationAsset(F, S, M, X) \
    F(AnimationClip*, m_Clip, FieldAttr::Private, SerializeField) \
    F(Vector3, m_Position, FieldAttr::Private, SerializeField) \
    F(Vector3, m_RotationEuler, FieldAttr::Private, SerializeField) \
    F(bool, m_UseTrackMatchFields, FieldAttr::Private, SerializeField) \
    F(int32_t, m_MatchTargetFields, FieldAttr::Private, SerializeField) \
    F(bool, m_RemoveStartOffset, FieldAttr::Private, SerializeField) \
    F(bool, m_ApplyFootIK, FieldAttr::Private, SerializeField) \
    F(int32_t, m_AppliedRootMotionMode, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(int32_t, m_Version, FieldAttr::Private, SerializeField) \
    F(Quaternion, m_Rotation, FieldAttr::Private, SerializeField) \
    M(".ctor", &TimelineAnimationAsset::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("CreatePlayable", &TimelineAnimationAsset::CreatePlayable, MethodAttr::Public | MethodAttr::Virtual) \
    M("get_duration", &TimelineAnimationAsset::get_duration, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("get_outputs", &TimelineAnimationAsset::get_outputs, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("get_clipFeatures", &TimelineAnimationAsset::get_clipFeatures, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("get_clip", &TimelineAnimationAsset::get_clip, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_clip", &TimelineAnimationAsset::set_clip, MethodAttr::Public | MethodAttr::SpecialName) \
    M("CreateClipPlayableChain", &TimelineAnimationAsset::CreateClipPlayableChain, MethodAttr::Public | MethodAttr::Static) \
    M("HasRootTransforms", &TimelineAnimationAsset::HasRootTransforms, MethodAttr::Public | MethodAttr::Static) \
    M("get_animatesRootTransforms", &TimelineAnimationAsset::AnimatesRootTransforms, MethodAttr::Public | MethodAttr::SpecialName) \
    M("ResetOffsets", &TimelineAnimationAsset::ResetOffsets, MethodAttr::Public) \
    M("GatherProperties", &TimelineAnimationAsset::GatherProperties, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnValidate", &TimelineAnimationAsset::OnValidate, MethodAttr::Private) \
    M("OnBeforeSerialize", &TimelineAnimationAsset::OnBeforeSerialize, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnAfterDeserialize", &TimelineAnimationAsset::OnAfterDeserialize, MethodAttr::Public | MethodAttr::Virtual) \
    X(vexrt::Implements<IClipFeatures>) \
    X(vexrt::Implements<IPreviewPropertySource>) \
    X(vexrt::Implements<ISerializationCallbackReceiver>)
class TimelineAnimationAsset : public Playables::PlayableAsset
{
    VX_CLASS(TimelineAnimationAsset, Playables::PlayableAsset, "VexalEngine.Timeline", "TimelineAnimationAsset", "VexalEngine.Timeline.dll", TypeAttr::Public)
    static constexpr int32_t kLatestVersion = 1;
    void Ctor();

    Playables::Playable CreatePlayable(Playables::PlayableGraph graph, GameObject* owner) override;
    double get_duration() override;
    vexrt::ArrayOf<Playables::PlayableBinding>* get_outputs() override;
    int32_t get_clipFeatures();

    static Playables::Playable CreateClipPlayableChain(Playables::PlayableGraph graph, AnimationClip* clip, bool removeStartOffset, int32_t mode, bool applyFootIK,
                                                       Vector3 position, Vector3 eulerRotation);
    static bool HasRootTransforms(AnimationClip* clip);
    static bool UsesScaleRemoval(int32_t mode) { return mode == kLegacyTrackOffsets || mode == kLegacySceneOffsets || mode == kLegacyPreviewSceneOffsets; }
    static bool ShouldApplyOffset(int32_t mode, AnimationClip* clip) { return mode != kNoRootMotion && mode != kLegacySceneOffsets && HasRootTransforms(clip); }
    bool AnimatesRootTransforms();
    void ResetOffsets();
    void GatherProperties(Playables::PlayableDirector* director, vexrt::Object* collector);
    void OnValidate();
    void OnBeforeSerialize() { m_Version = kLatestVersion; }
    void OnAfterDeserialize();

    AnimationClip* get_clip() const { return m_Clip; }
    void set_clip(AnimationClip* value);
    Vector3 get_position() const { return m_Position; }
    void set_position(Vector3 value) { m_Position = value; }
    Vector3 get_eulerAngles() const { return m_RotationEuler; }
    void set_eulerAngles(Vector3 value) { m_RotationEuler = value; }
    Quaternion get_rotation() const { return Quaternion::Euler(m_RotationEuler); }
    void set_rotation(Quaternion value) { m_RotationEuler = value.get_eulerAngles(); }
    bool get_useTrackMatchFields() const { return m_UseTrackMatchFields; }
    void set_useTrackMatchFields(bool value) { m_UseTrackMatchFields = value; }
    int32_t get_matchTargetFields() const { return m_MatchTargetFields; }
    void set_matchTargetFields(int32_t value) { m_MatchTargetFields = value; }
    bool get_removeStartOffset() const { return m_RemoveStartOffset; }
    void set_removeStartOffset(bool value) { m_RemoveStartOffset = value; }
    bool get_applyFootIK() const { return m_ApplyFootIK; }
    void set_applyFootIK(bool value) { m_ApplyFootIK = value; }
    int32_t get_appliedRootMotionMode() const { return m_AppliedRootMotionMode; }
    void set_appliedRootMotionMode(int32_t value) { m_AppliedRootMotionMode = value; }
    int32_t StoredVersion() const { return m_Version; }
    Quaternion LegacyRotation() const { return m_Rotation; }
    void SetLegacyRotation(Quaternion value) { m_Rotation = value; }
};
} // namespace VexalEngine::Timeline
