// The track that animates an object through its Animator: a layer mixer over itself and its
// child animator tracks, each a mixer of clip chains or its own endless clip, with the offsets
// and motion-to-delta its root-motion mode asks for.
#pragma once
#include <vector>
#include "Managed/Packages/Timeline/TimelineAnimationAsset.h"

namespace VexalEngine::Timeline
{
enum TrackOffsetMode : int32_t
{
    kOffsetsFromTrack = 0,
    kOffsetsFromScene = 1,
    kOffsetsAutomatic = 2,
};

class AnimatorTrack;
#define VX_MEMBERS_AcceptsAnimationAssets(F, S, M, X) M(".ctor", &AcceptsAnimationAssets::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class AcceptsAnimationAssets : public AcceptsClipTypeAttribute
{
    VX_CLASS(AcceptsAnimationAssets, AcceptsClipTypeAttribute, "VexalEngine.Timeline", "AcceptsAnimationAssets", "VexalEngine.Timeline.dll", TypeAttr::NotPublic)
    void Ctor() { AcceptsClipTypeAttribute::Ctor(vexrt::TypeObjectOf(vexrt::ClassOf<TimelineAnimationAsset>())); }
};
#define VX_MEMBERS_BindsToAnimators(F, S, M, X) M(".ctor", &BindsToAnimators::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class BindsToAnimators : public BindsToTypeAttribute
{
    VX_CLASS(BindsToAnimators, BindsToTypeAttribute, "VexalEngine.Timeline", "BindsToAnimators", "VexalEngine.Timeline.dll", TypeAttr::NotPublic)
    void Ctor() { BindsToTypeAttribute::Ctor(vexrt::TypeObjectOf(vexrt::ClassOf<Animator>())); }
};
// One level of animator tracks below a top-level one.
#define VX_MEMBERS_AllowsAnimatorChildren(F, S, M, X) M(".ctor", &AllowsAnimatorChildren::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class AllowsAnimatorChildren : public AllowsChildTracksAttribute
{
    VX_CLASS(AllowsAnimatorChildren, AllowsChildTracksAttribute, "VexalEngine.Timeline", "AllowsAnimatorChildren", "VexalEngine.Timeline.dll", TypeAttr::NotPublic)
    void Ctor();
};

#define VX_MEMBERS_AnimatorTrack(F, S, M, X) \
    F(int32_t, m_StoredA, FieldAttr::Private, SerializeField) \
    F(int32_t, m_StoredB, FieldAttr::Private, SerializeField) \
    F(Vector3, m_InfiniteClipOffsetPosition, FieldAttr::Private, SerializeField) \
    F(Vector3, m_OpenClipOffsetEuler, FieldAttr::Private, SerializeField) \
    F(double, m_StoredTime, FieldAttr::Private, SerializeField) \
    F(bool, m_StoredFlag, FieldAttr::Private, SerializeField) \
    F(bool, m_InfiniteClipApplyFootIK, FieldAttr::Private, SerializeField) \
    F(int32_t, m_MatchTargetFields, FieldAttr::Private, SerializeField) \
    F(Vector3, m_Position, FieldAttr::Private, SerializeField) \
    F(Vector3, m_RotationEuler, FieldAttr::Private, SerializeField) \
    F(AvatarMask*, m_AvatarMask, FieldAttr::Private, SerializeField) \
    F(bool, m_ApplyAvatarMask, FieldAttr::Private, SerializeField) \
    F(int32_t, m_TrackOffset, FieldAttr::Private, SerializeField) \
    F(Quaternion, m_OpenClipOffsetRotation, FieldAttr::Private, SerializeField) \
    F(Quaternion, m_Rotation, FieldAttr::Private, SerializeField) \
    F(bool, m_ApplyOffsets, FieldAttr::Private, SerializeField) \
    M(".ctor", &AnimatorTrack::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("CompileClips", &AnimatorTrack::CompileClips, MethodAttr::Public | MethodAttr::Virtual) \
    M("CanCompile", &AnimatorTrack::CanCompile, MethodAttr::Public | MethodAttr::Virtual) \
    M("get_outputs", &AnimatorTrack::get_outputs, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("OnClipCreated", &AnimatorTrack::OnClipCreated, MethodAttr::Public | MethodAttr::Virtual) \
    M("CreateClipFromAnimation", &AnimatorTrack::CreateClipFromAnimation, MethodAttr::Public) \
    M("AssignAnimationClip", &AnimatorTrack::AssignAnimationClip, MethodAttr::Public | MethodAttr::Static) \
    M("ResetOffsets", &AnimatorTrack::ResetOffsets, MethodAttr::Public) \
    M("CollectAnimationClips", &AnimatorTrack::CollectAnimationClips, MethodAttr::Public) \
    X(vexrt::WithAttribute<AcceptsAnimationAssets>) \
    X(vexrt::WithAttribute<BindsToAnimators>) \
    X(vexrt::WithAttribute<AllowsAnimatorChildren>)
class AnimatorTrack : public TimelineTrack
{
    VX_CLASS(AnimatorTrack, TimelineTrack, "VexalEngine.Timeline", "AnimatorTrack", "VexalEngine.Timeline.dll", TypeAttr::Public)
    void Ctor();

    Playables::Playable CompileClips(Playables::PlayableGraph graph, GameObject* owner, RuntimeElementTree* tree) override;
    bool CanCompile() override;
    void GetClipTimeRange(double& start, double& duration) override;
    void GetEvaluationRange(double& start, double& duration) override;
    void OnClipCreated(TrackClip* clip) override;
    vexrt::ArrayOf<Playables::PlayableBinding>* get_outputs() override;
    void OnUpgradeFromVersion(int32_t version) override;

    TrackClip* CreateClipFromAnimation(AnimationClip* clip);
    static void AssignAnimationClip(TrackClip* clip, AnimationClip* animation);
    void ResetOffsets();
    void CollectAnimationClips(vexrt::List<AnimationClip*>* into);

    // Not muted, with clips or a non-empty clip of its own.
    bool HasCompilableContent();
    // The mode of one compilation; the pure form takes what the method reads from the scene.
    int32_t ResolveRootMotionMode(bool rootAnimated, GameObject* owner);
    static int32_t RootMotionModeFor(bool rootAnimated, int32_t offsetMode, bool playing, bool hasController);
    static bool AnimatesRootTransform(AnimatorTrack* track);
    bool NeedsMotionToDelta(int32_t mode, GameObject* owner);
    static bool UsesAbsoluteMotion(int32_t mode) { return mode != kSceneOffsets && mode != kLegacySceneOffsets; }
    Animator* GetBoundAnimator(GameObject* owner);
    bool HasAnimatorController(GameObject* owner);

    AnimationClip* InfiniteClip();
    int32_t get_trackOffset() const { return m_TrackOffset; }
    void set_trackOffset(int32_t value) { m_TrackOffset = value; }
    Vector3 get_position() const { return m_Position; }
    void set_position(Vector3 value) { m_Position = value; }
    Vector3 get_eulerAngles() const { return m_RotationEuler; }
    void set_eulerAngles(Vector3 value) { m_RotationEuler = value; }
    Quaternion get_rotation() const { return Quaternion::Euler(m_RotationEuler); }
    void set_rotation(Quaternion value) { m_RotationEuler = value.get_eulerAngles(); }
    Vector3 get_infiniteClipOffsetPosition() const { return m_InfiniteClipOffsetPosition; }
    void set_infiniteClipOffsetPosition(Vector3 value) { m_InfiniteClipOffsetPosition = value; }
    Vector3 get_infiniteClipOffsetEulerAngles() const { return m_OpenClipOffsetEuler; }
    void set_infiniteClipOffsetEulerAngles(Vector3 value) { m_OpenClipOffsetEuler = value; }
    Quaternion get_infiniteClipOffsetRotation() const { return Quaternion::Euler(m_OpenClipOffsetEuler); }
    void set_infiniteClipOffsetRotation(Quaternion value) { m_OpenClipOffsetEuler = value.get_eulerAngles(); }
    bool get_infiniteClipApplyFootIK() const { return m_InfiniteClipApplyFootIK; }
    void set_infiniteClipApplyFootIK(bool value) { m_InfiniteClipApplyFootIK = value; }
    int32_t get_matchTargetFields() const { return m_MatchTargetFields; }
    void set_matchTargetFields(int32_t value) { m_MatchTargetFields = value & MatchFieldDefaults::kAllFields; }
    AvatarMask* get_avatarMask() const { return m_AvatarMask; }
    void set_avatarMask(AvatarMask* value) { m_AvatarMask = value; }
    bool get_applyAvatarMask() const { return m_ApplyAvatarMask; }
    void set_applyAvatarMask(bool value) { m_ApplyAvatarMask = value; }
    // "applyOffset is deprecated. Use trackOffset instead"
    bool get_applyOffsets() const { return false; }
    void set_applyOffsets(bool) {}
    int32_t get_storedA() const { return m_StoredA; }
    void set_storedA(int32_t value) { m_StoredA = value; }
    int32_t get_storedB() const { return m_StoredB; }
    void set_storedB(int32_t value) { m_StoredB = value; }
    double get_storedTime() const { return m_StoredTime; }
    void set_storedTime(double value) { m_StoredTime = value; }
    bool get_storedFlag() const { return m_StoredFlag; }
    void set_storedFlag(bool value) { m_StoredFlag = value; }
    // The pre-upgrade storage, for loading old data.
    void SetLegacyRotations(Quaternion track, Quaternion infiniteClip, bool applyOffsets)
    {
        m_Rotation = track;
        m_OpenClipOffsetRotation = infiniteClip;
        m_ApplyOffsets = applyOffsets;
    }

private:
    bool CanCompileAmong(std::vector<AnimatorTrack*>& asked);
    void CollectAnimationClipsAmong(vexrt::List<AnimationClip*>* into, std::vector<TimelineTrack*>& met);
    Playables::Playable CompileClipMixer(Playables::PlayableGraph graph, GameObject* owner, RuntimeElementTree* tree, int32_t mode);
    Playables::Playable CompileInfiniteClip(Playables::PlayableGraph graph, RuntimeElementTree* tree, int32_t mode);
    Playables::Playable ApplyTrackOffset(Playables::PlayableGraph graph, Playables::Playable input, int32_t mode);
};
} // namespace VexalEngine::Timeline
