// One clip placed on a track: the time window in which it plays its clip asset, the mix envelope
// with its neighbours and what happens before and after the window.
#pragma once
#include "Managed/Engine/AnimationCurve.h"
#include "Managed/Engine/ISerializationCallbackReceiver.h"
#include "Managed/Engine/PlayableBehaviour.h"
#include "Managed/Engine/SetupCoroutine.h"
#include "Managed/Packages/Timeline/TimeUtilities.h"

namespace VexalEngine::Timeline
{
class TimelineTrack;

// What of a clip's timing its asset honours.
enum ClipFeatureFlags : int32_t
{
    kClipFeatureNone = 0,
    kClipFeatureLooping = 1,
    kClipFeatureExtrapolation = 2,
    kClipFeatureClipIn = 4,
    kClipFeatureSpeedMultiplier = 8,
    kClipFeatureBlending = 16,
};

struct ClipFeaturesTable
{
    int32_t (*get_clipFeatures)(vexrt::Object* self);
};
#define VX_MEMBERS_IClipFeatures(F, S, M, X) \
    M("get_clipFeatures", &IClipFeatures::get_clipFeatures, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract | MethodAttr::SpecialName)
// Declared by clip assets that honour more than blending.
struct IClipFeatures
{
    using VTable = ClipFeaturesTable;
    VX_INTERFACE(IClipFeatures, "VexalEngine.Timeline", "IClipFeatures", "VexalEngine.Timeline.dll")
    static int32_t get_clipFeatures(vexrt::Object* self) { return TableOf(self)->get_clipFeatures(self); }
    template <class C>
    static constexpr VTable kTableFor = {[](vexrt::Object* o) { return static_cast<C*>(o)->get_clipFeatures(); }};
};

// The timing fields come first, in their stored order.
#define VX_MEMBERS_TrackClip(F, S, M, X) \
    F(double, start, FieldAttr::Private, SerializeField) \
    F(double, clipIn, FieldAttr::Private, SerializeField) \
    F(VexalEngine::Object*, asset, FieldAttr::Private, SerializeField) \
    F(double, duration, FieldAttr::Private, SerializeField) \
    F(double, timeScale, FieldAttr::Private, SerializeField) \
    F(TimelineTrack*, parentTrack, FieldAttr::Private, SerializeField) \
    F(double, easeInDuration, FieldAttr::Private, SerializeField) \
    F(double, easeOutDuration, FieldAttr::Private, SerializeField) \
    F(double, blendInDuration, FieldAttr::Private, SerializeField) \
    F(double, blendOutDuration, FieldAttr::Private, SerializeField) \
    F(AnimationCurve*, mixInCurve, FieldAttr::Private, SerializeField) \
    F(AnimationCurve*, mixOutCurve, FieldAttr::Private, SerializeField) \
    F(int32_t, mixInCurveMode, FieldAttr::Private, SerializeField) \
    F(int32_t, mixOutCurveMode, FieldAttr::Private, SerializeField) \
    F(VexalEngine::Object*, animatedParameters, FieldAttr::Private, SerializeField) \
    F(bool, recordable, FieldAttr::Private, SerializeField) \
    F(int32_t, postExtrapolationMode, FieldAttr::Private, SerializeField) \
    F(int32_t, preExtrapolationMode, FieldAttr::Private, SerializeField) \
    F(double, postExtrapolationTime, FieldAttr::Private, SerializeField) \
    F(double, preExtrapolationTime, FieldAttr::Private, SerializeField) \
    F(vexrt::String*, displayName, FieldAttr::Private, SerializeField) \
    F(int32_t, version, FieldAttr::Private, SerializeField) \
    M("get_start", &TrackClip::get_start, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_start", &TrackClip::set_start, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_duration", &TrackClip::get_duration, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_duration", &TrackClip::set_duration, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_end", &TrackClip::get_end, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_clipIn", &TrackClip::get_clipIn, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_clipIn", &TrackClip::set_clipIn, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_timeScale", &TrackClip::get_timeScale, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_timeScale", &TrackClip::set_timeScale, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_asset", &TrackClip::get_asset, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_asset", &TrackClip::set_asset, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_displayName", &TrackClip::get_displayName, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_displayName", &TrackClip::set_displayName, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_parentTrack", &TrackClip::get_parentTrack, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_parentTrack", &TrackClip::set_parentTrack, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_easeInDuration", &TrackClip::get_easeInDuration, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_easeInDuration", &TrackClip::set_easeInDuration, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_easeOutDuration", &TrackClip::get_easeOutDuration, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_easeOutDuration", &TrackClip::set_easeOutDuration, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_blendInDuration", &TrackClip::get_blendInDuration, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_blendInDuration", &TrackClip::set_blendInDuration, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_blendOutDuration", &TrackClip::get_blendOutDuration, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_blendOutDuration", &TrackClip::set_blendOutDuration, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_mixInDuration", &TrackClip::get_mixInDuration, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_mixOutDuration", &TrackClip::get_mixOutDuration, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_mixOutTime", &TrackClip::get_mixOutTime, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_mixInCurve", &TrackClip::get_mixInCurve, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_mixInCurve", &TrackClip::set_mixInCurve, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_mixOutCurve", &TrackClip::get_mixOutCurve, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_mixOutCurve", &TrackClip::set_mixOutCurve, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_preExtrapolationMode", &TrackClip::get_preExtrapolationMode, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_preExtrapolationMode", &TrackClip::set_preExtrapolationMode, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_postExtrapolationMode", &TrackClip::get_postExtrapolationMode, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_postExtrapolationMode", &TrackClip::set_postExtrapolationMode, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_extrapolatedStart", &TrackClip::get_extrapolatedStart, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_extrapolatedDuration", &TrackClip::get_extrapolatedDuration, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_features", &TrackClip::get_features, MethodAttr::Public | MethodAttr::SpecialName) \
    M("EvaluateMixIn", &TrackClip::EvaluateMixIn, MethodAttr::Public) \
    M("EvaluateMixOut", &TrackClip::EvaluateMixOut, MethodAttr::Public) \
    M("ToLocalTime", &TrackClip::ToLocalTime, MethodAttr::Public) \
    M("IsPreExtrapolatedTime", &TrackClip::IsPreExtrapolatedTime, MethodAttr::Public) \
    M("IsPostExtrapolatedTime", &TrackClip::IsPostExtrapolatedTime, MethodAttr::Public) \
    M("GetExtrapolatedTime", &TrackClip::GetExtrapolatedTime, MethodAttr::Public) \
    M("ComputeHash", &TrackClip::ComputeHash, MethodAttr::Public) \
    M("SupportsExtrapolation", &TrackClip::SupportsExtrapolation, MethodAttr::Public) \
    M("UpgradeToLatestVersion", &TrackClip::UpgradeToLatestVersion, MethodAttr::Public) \
    M("ToString", &TrackClip::ToString, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnBeforeSerialize", &TrackClip::OnBeforeSerialize, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnAfterDeserialize", &TrackClip::OnAfterDeserialize, MethodAttr::Public | MethodAttr::Virtual) \
    X(vexrt::Implements<ISerializationCallbackReceiver>)
class TrackClip : public vexrt::Object
{
    VX_CLASS(TrackClip, vexrt::Object, "VexalEngine.Timeline", "TrackClip", "VexalEngine.Timeline.dll", TypeAttr::Public | TypeAttr::Serializable)
    static constexpr int32_t kDefaultFeatures = kClipFeatureBlending;
    static constexpr float kDefaultDuration = 5.0f;
    static constexpr double kTimeScaleMin = 0.001;
    static constexpr double kTimeScaleMax = 1000;
    static constexpr double kMinDuration = 1.0 / 60.0;
    static constexpr double kMaxTimeValue = kLongestTimeline;
    static constexpr int32_t kLatestVersion = 1;
    // 0 none, 1 hold, 2 loop, 3 ping-pong; other non-zero modes pass the time through.
    enum ExtrapolationMode : int32_t
    {
        kExtrapolationNone = 0,
        kExtrapolationHold = 1,
        kExtrapolationLoop = 2,
        kExtrapolationPingPong = 3,
    };

    // A clip of the track, added to its clips.
    static TrackClip* Create(TimelineTrack* track);

    double get_start() const { return start; }
    void set_start(double value);
    double get_duration() const { return duration; }
    void set_duration(double value);
    double get_end() const { return start + duration; }
    double get_clipIn() { return Has(kClipFeatureClipIn) ? clipIn : 0.0; }
    void set_clipIn(double value) { clipIn = value; }
    double get_timeScale();
    void set_timeScale(double value) { timeScale = value; }
    VexalEngine::Object* get_asset() const { return asset; }
    void set_asset(VexalEngine::Object* value) { asset = value; }
    vexrt::String* get_displayName() const { return displayName; }
    void set_displayName(vexrt::String* value) { displayName = value; }
    VexalEngine::Object* get_animatedParameters() const { return animatedParameters; }
    void set_animatedParameters(VexalEngine::Object* value) { animatedParameters = value; }
    bool get_recordable() const { return recordable; }
    void set_recordable(bool value) { recordable = value; }
    TimelineTrack* get_parentTrack() const { return parentTrack; }
    void set_parentTrack(TimelineTrack* track);

    double get_easeInDuration();
    void set_easeInDuration(double value) { easeInDuration = value; }
    double get_easeOutDuration();
    void set_easeOutDuration(double value) { easeOutDuration = value; }
    double get_blendInDuration() { return Has(kClipFeatureBlending) ? blendInDuration : 0.0; }
    void set_blendInDuration(double value) { blendInDuration = value; }
    double get_blendOutDuration() { return Has(kClipFeatureBlending) ? blendOutDuration : 0.0; }
    void set_blendOutDuration(double value) { blendOutDuration = value; }
    bool HasBlendIn() { return Has(kClipFeatureBlending) && blendInDuration > 0; }
    bool HasBlendOut() { return Has(kClipFeatureBlending) && blendOutDuration > 0; }
    double get_mixInDuration() { return HasBlendIn() ? blendInDuration : get_easeInDuration(); }
    double get_mixOutDuration() { return HasBlendOut() ? blendOutDuration : get_easeOutDuration(); }
    double get_mixOutTime() { return start + duration - get_mixOutDuration(); }
    AnimationCurve* get_mixInCurve();
    void set_mixInCurve(AnimationCurve* curve) { mixInCurve = curve; }
    AnimationCurve* get_mixOutCurve();
    void set_mixOutCurve(AnimationCurve* curve) { mixOutCurve = curve; }
    int32_t get_mixInCurveMode() const { return mixInCurveMode; }
    int32_t get_mixOutCurveMode() const { return mixOutCurveMode; }

    int32_t get_preExtrapolationMode() { return Has(kClipFeatureExtrapolation) ? preExtrapolationMode : 0; }
    void set_preExtrapolationMode(int32_t mode) { preExtrapolationMode = Has(kClipFeatureExtrapolation) ? mode : 0; }
    int32_t get_postExtrapolationMode() { return Has(kClipFeatureExtrapolation) ? postExtrapolationMode : 0; }
    void set_postExtrapolationMode(int32_t mode) { postExtrapolationMode = Has(kClipFeatureExtrapolation) ? mode : 0; }
    double get_preExtrapolationTime() const { return preExtrapolationTime; }
    void set_preExtrapolationTime(double value) { preExtrapolationTime = value; }
    double get_postExtrapolationTime() const { return postExtrapolationTime; }
    void set_postExtrapolationTime(double value) { postExtrapolationTime = value; }
    double get_extrapolatedStart() const { return preExtrapolationMode != 0 ? start - preExtrapolationTime : start; }
    double get_extrapolatedDuration() const;
    int32_t get_features();
    static bool HasAny(int32_t flags, int32_t wanted) { return (flags & wanted) != 0; }

    float EvaluateMixIn(double time);
    float EvaluateMixOut(double time);
    double ToLocalTime(double time);
    bool IsPreExtrapolatedTime(double time);
    bool IsPostExtrapolatedTime(double time);
    static double GetExtrapolatedTime(int32_t mode, double time, double duration);
    int32_t ComputeHash() const;
    static bool SupportsExtrapolation(TrackClip* clip) { return clip && HasAny(clip->get_features(), kClipFeatureExtrapolation); }
    vexrt::String* ToString() override;

    // Clips saved before version 1 kept their clip-in in timeline seconds.
    void UpgradeToLatestVersion();
    static void UpgradeClipInFromGlobalToLocal(TrackClip* clip);
    void OnBeforeSerialize() { version = kLatestVersion; }
    void OnAfterDeserialize() { UpgradeToLatestVersion(); }
    int32_t StoredVersion() const { return version; }
    int32_t RawPreExtrapolationMode() const { return preExtrapolationMode; }
    int32_t RawPostExtrapolationMode() const { return postExtrapolationMode; }

    static vexrt::String* DefaultDisplayName();

private:
    bool Has(int32_t feature) { return HasAny(get_features(), feature); }
    // An infinite or not-a-number time logs an error and keeps the fallback.
    static double SanitizeTime(double value, double fallback);
};
} // namespace VexalEngine::Timeline

#include "Managed/Packages/Timeline/TimelineTrack.h"
