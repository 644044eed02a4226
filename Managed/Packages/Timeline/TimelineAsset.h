// The asset a director plays: the timeline's root tracks, its duration (fixed or from the
// clips), the tracks that make outputs, the root playable, and the edits that create and
// delete tracks and clips while keeping parents and caches consistent.
#pragma once
#include <vector>
#include "Managed/Engine/Director/PlayableDirector.h"
#include "Managed/Engine/SetupCoroutine.h"
#include "Managed/Packages/Timeline/TrackAttributes.h"

namespace VexalEngine::Timeline
{
class TimelineTrack;
class TrackClip;
using TrackArray = vexrt::ArrayOf<TimelineTrack*>;
using TrackList = vexrt::List<TimelineTrack*>;

#define VX_MEMBERS_TimelineEditorSettings(F, S, M, X) F(float, m_Framerate, FieldAttr::Private, SerializeField)
class TimelineEditorSettings : public vexrt::Object
{
    VX_CLASS(TimelineEditorSettings, vexrt::Object, "VexalEngine.Timeline", "TimelineEditorSettings", "VexalEngine.Timeline.dll", TypeAttr::Public | TypeAttr::Serializable)
    static constexpr float kDefaultFrameRate = 60.0f;
    static TimelineEditorSettings* Create();
    float get_frameRate() const { return m_Framerate; }
    void set_frameRate(float value);
};

#define VX_MEMBERS_TimelineAsset(F, S, M, X) \
    F(int32_t, idCounter, FieldAttr::Private, SerializeField) \
    F(ScriptableObjectList*, tracks, FieldAttr::Private, SerializeField) \
    F(double, fixedDuration, FieldAttr::Private, SerializeField) \
    F(TrackArray*, outputTrackCache, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(TrackList*, rootTrackCache, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(TrackList*, flattenedTrackCache, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(TimelineEditorSettings*, editorSettings, FieldAttr::Private, SerializeField) \
    F(int32_t, durationMode, FieldAttr::Private, SerializeField) \
    F(int32_t, reservedValue, FieldAttr::Private, SerializeField) \
    M(".ctor", &TimelineAsset::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("CreatePlayable", &TimelineAsset::CreatePlayable, MethodAttr::Public | MethodAttr::Virtual) \
    M("get_duration", &TimelineAsset::get_duration, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("get_outputs", &TimelineAsset::get_outputs, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("get_fixedDuration", &TimelineAsset::get_fixedDuration, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_fixedDuration", &TimelineAsset::set_fixedDuration, MethodAttr::Public | MethodAttr::SpecialName) \
    M("GetRootTrack", &TimelineAsset::GetRootTrack, MethodAttr::Public) \
    M("GetOutputTrack", &TimelineAsset::GetOutputTrack, MethodAttr::Public) \
    M("CreateTrack", &TimelineAsset::CreateTrack, MethodAttr::Public) \
    M("DeleteTrack", &TimelineAsset::DeleteTrack, MethodAttr::Public) \
    M("DeleteClip", &TimelineAsset::DeleteClip, MethodAttr::Public) \
    M("GenerateId", &TimelineAsset::GenerateId, MethodAttr::Public) \
    M("RestoreTrackParents", &TimelineAsset::RestoreTrackParents, MethodAttr::Public)
class TimelineAsset : public Playables::PlayableAsset
{
    VX_CLASS(TimelineAsset, Playables::PlayableAsset, "VexalEngine.Timeline", "TimelineAsset", "VexalEngine.Timeline.dll", TypeAttr::Public)
    // "MediaType has been deprecated. It is no longer required, and will be removed in a future
    // release." Only the track media-type attribute names one.
    enum MediaType : int32_t
    {
        kAnimation = 0,
        kAudio = 1,
        kTexture = 2, // replaces the older media type of textures
        kVideo = 3,
        kScript = 4,
        kHybrid = 5,
        kGroup = 6,
    };
    static constexpr int32_t kDurationFromClips = 0;
    static constexpr float kMaxFrameRate = 1000.0f;
    void Ctor();

    Playables::Playable CreatePlayable(Playables::PlayableGraph graph, GameObject* owner) override;
    double get_duration() override;
    // Every binding of every output track, in order.
    vexrt::ArrayOf<Playables::PlayableBinding>* get_outputs() override;

    double get_fixedDuration();
    void set_fixedDuration(double value) { fixedDuration = value > 0 ? value : 0; }
    int32_t get_durationMode() const { return durationMode; }
    void set_durationMode(int32_t value) { durationMode = value; }
    TimelineEditorSettings* get_editorSettings() const { return editorSettings; }

    TrackList* GetRootTracks();
    int32_t get_rootTrackCount() { return GetRootTracks()->get_Count(); }
    TimelineTrack* GetRootTrack(int32_t index);
    TrackArray* GetOutputTracks();
    int32_t get_outputTrackCount() { return int32_t(GetOutputTracks()->Length()); }
    TimelineTrack* GetOutputTrack(int32_t index);
    TrackList* get_flattenedTracks();
    ScriptableObjectList* get_trackObjects() const { return tracks; }
    int32_t get_commonClipFeatures();

    void ValidateFrameRate();
    static float ClampFrameRate(float fps);
    int32_t GenerateId();
    void CollectPreviewProperties(Playables::PlayableDirector* director, vexrt::Object* collector);

    // type: a System.Type; a null or empty name takes the type's simple name.
    TimelineTrack* CreateTrack(vexrt::Object* type, TimelineTrack* parent, vexrt::String* name);
    bool DeleteTrack(TimelineTrack* track);
    bool DeleteClip(TrackClip* clip);
    void AddTrackInternal(TimelineTrack* track);
    void RemoveTrack(TimelineTrack* track);
    // Drops the root, output and flattened track lists; they rebuild on next use.
    void ClearTrackCaches() { Invalidate(); }
    void Invalidate()
    {
        outputTrackCache = nullptr;
        rootTrackCache = nullptr;
        flattenedTrackCache = nullptr;
    }
    bool HasTrackCaches() const { return outputTrackCache || rootTrackCache || flattenedTrackCache; }
    void ResetReservedValue() { reservedValue = 0; }
    int32_t get_reservedValue() const { return reservedValue; }
    void RestoreTrackParents();

private:
    bool DeleteTrackAmong(TimelineTrack* track, std::vector<TimelineTrack*>& deleting);
    void CheckTrackCreation(vexrt::Object* type, TimelineTrack* parent);
    // The tracks a new track's name must differ from.
    ScriptableObjectList* SiblingsOf(TimelineTrack* parent);
    void DeleteRecordedAnimation(TrackClip* clip);
    void DeleteRecordedAnimation(TimelineTrack* track);
};
} // namespace VexalEngine::Timeline
