// The base of every timeline track: its clips and child tracks, the time range kept from a hash
// of its clips, their extrapolation spans, clip creation by the track's attributes, and the
// compilation of its clips into a mixer with one runtime element per clip.
#pragma once
#include <vector>
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Managed/Engine/Director/PlayableDirector.h"
#include "Managed/Packages/Timeline/IntervalElement.h"
#include "Managed/Packages/Timeline/TimelineAsset.h"
#include "Managed/Packages/Timeline/TrackAttributes.h"
#include "Managed/Packages/Timeline/TrackClip.h"

namespace VexalEngine::Timeline
{
class TimelineTrack;
using TrackClipArray = vexrt::ArrayOf<TrackClip*>;
using TrackClipList = vexrt::List<TrackClip*>;
using ClipPlayableCreated = vexrt::Action<TrackClip*, GameObject*, Playables::Playable>;

// What preview code gathers the animated properties of a track into.
struct PreviewPropertyCollectorTable
{
    void (*PushActiveGameObject)(vexrt::Object* self, GameObject* gameObject);
    void (*PopActiveGameObject)(vexrt::Object* self);
    void (*AddFromClip)(vexrt::Object* self, VexalEngine::Object* clip);
    void (*AddFromClipForAsset)(vexrt::Object* self, VexalEngine::Object* asset, VexalEngine::Object* clip);
    void (*AddFromName)(vexrt::Object* self, VexalEngine::Object* owner, vexrt::String* name);
    void (*AddFromComponent)(vexrt::Object* self, VexalEngine::Object* component);
};
#define VX_MEMBERS_IPreviewPropertyCollector(F, S, M, X) \
    M("PushActiveGameObject", &IPreviewPropertyCollector::PushActiveGameObject, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("PopActiveGameObject", &IPreviewPropertyCollector::PopActiveGameObject, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("AddFromClip", &IPreviewPropertyCollector::AddFromClip, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("AddFromClipForAsset", &IPreviewPropertyCollector::AddFromClipForAsset, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("AddFromName", &IPreviewPropertyCollector::AddFromName, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("AddFromComponent", &IPreviewPropertyCollector::AddFromComponent, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
struct IPreviewPropertyCollector
{
    using VTable = PreviewPropertyCollectorTable;
    VX_INTERFACE(IPreviewPropertyCollector, "VexalEngine.Timeline", "IPreviewPropertyCollector", "VexalEngine.Timeline.dll")
    static void PushActiveGameObject(vexrt::Object* self, GameObject* go) { TableOf(self)->PushActiveGameObject(self, go); }
    static void PopActiveGameObject(vexrt::Object* self) { TableOf(self)->PopActiveGameObject(self); }
    static void AddFromClip(vexrt::Object* self, VexalEngine::Object* clip) { TableOf(self)->AddFromClip(self, clip); }
    static void AddFromClipForAsset(vexrt::Object* self, VexalEngine::Object* asset, VexalEngine::Object* clip) { TableOf(self)->AddFromClipForAsset(self, asset, clip); }
    // One property of an object (or of its game object's components), by its serialized name.
    static void AddFromName(vexrt::Object* self, VexalEngine::Object* owner, vexrt::String* name) { TableOf(self)->AddFromName(self, owner, name); }
    // Every property of a component.
    static void AddFromComponent(vexrt::Object* self, VexalEngine::Object* component) { TableOf(self)->AddFromComponent(self, component); }
    template <class C>
    static constexpr VTable kTableFor = {
        [](vexrt::Object* o, GameObject* go) { static_cast<C*>(o)->PushActiveGameObject(go); },
        [](vexrt::Object* o) { static_cast<C*>(o)->PopActiveGameObject(); },
        [](vexrt::Object* o, VexalEngine::Object* clip) { static_cast<C*>(o)->AddFromClip(clip); },
        [](vexrt::Object* o, VexalEngine::Object* asset, VexalEngine::Object* clip) { static_cast<C*>(o)->AddFromClipForAsset(asset, clip); },
        [](vexrt::Object* o, VexalEngine::Object* owner, vexrt::String* name) { static_cast<C*>(o)->AddFromName(owner, name); },
        [](vexrt::Object* o, VexalEngine::Object* component) { static_cast<C*>(o)->AddFromComponent(component); },
    };
};

// A clip asset that adds preview properties of its own.
struct PreviewPropertySourceTable
{
    void (*GatherProperties)(vexrt::Object* self, Playables::PlayableDirector* director, vexrt::Object* collector);
};
#define VX_MEMBERS_IPreviewPropertySource(F, S, M, X) \
    M("GatherProperties", &IPreviewPropertySource::GatherProperties, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
struct IPreviewPropertySource
{
    using VTable = PreviewPropertySourceTable;
    VX_INTERFACE(IPreviewPropertySource, "VexalEngine.Timeline", "IPreviewPropertySource", "VexalEngine.Timeline.dll")
    static void GatherProperties(vexrt::Object* self, Playables::PlayableDirector* director, vexrt::Object* collector)
    {
        TableOf(self)->GatherProperties(self, director, collector);
    }
    template <class C>
    static constexpr VTable kTableFor = {[](vexrt::Object* o, Playables::PlayableDirector* d, vexrt::Object* c) { static_cast<C*>(o)->GatherProperties(d, c); }};
};

#define VX_MEMBERS_TimelineTrack(F, S, M, X) \
    F(bool, locked, FieldAttr::Private, SerializeField) \
    F(bool, muted, FieldAttr::Private, SerializeField) \
    F(vexrt::String*, customPlayableTypeName, FieldAttr::Private, SerializeField) \
    F(VexalEngine::Object*, curves, FieldAttr::Private, SerializeField) \
    F(Playables::PlayableAsset*, parent, FieldAttr::Private, SerializeField) \
    F(ScriptableObjectList*, children, FieldAttr::Private, SerializeField) \
    F(int32_t, itemsHash, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(TrackClipArray*, clipCache, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(TickTime, start, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(TickTime, end, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(bool, clipsSorted, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(TrackArray*, childTrackCache, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(TrackClipList*, clips, FieldAttr::Private, SerializeField) \
    F(int32_t, version, FieldAttr::Private, SerializeField) \
    S(TrackArray*, s_EmptyTracks, FieldAttr::Private) \
    S(ClipPlayableCreated*, s_ClipPlayableCreated, FieldAttr::Private) \
    M(".ctor", &TimelineTrack::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("get_outputs", &TimelineTrack::get_outputs, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("IsEmpty", &TimelineTrack::IsEmpty, MethodAttr::Public | MethodAttr::Virtual) \
    M("CanCompile", &TimelineTrack::CanCompile, MethodAttr::Public | MethodAttr::Virtual) \
    M("CreateTrackMixer", &TimelineTrack::CreateTrackMixer, MethodAttr::Public | MethodAttr::Virtual) \
    M("CompileClips", &TimelineTrack::CompileClips, MethodAttr::Public | MethodAttr::Virtual) \
    M("UpdateDuration", &TimelineTrack::UpdateDuration, MethodAttr::Public | MethodAttr::Virtual) \
    M("CreateClipPlayable", &TimelineTrack::CreateClipPlayable, MethodAttr::Public | MethodAttr::Virtual) \
    M("CollectPreviewProperties", &TimelineTrack::CollectPreviewProperties, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnClipCreated", &TimelineTrack::OnClipCreated, MethodAttr::Public | MethodAttr::Virtual) \
    M("GetClips", &TimelineTrack::GetClips, MethodAttr::Public) \
    M("SortClips", &TimelineTrack::SortClips, MethodAttr::Public) \
    M("HasClips", &TimelineTrack::HasClips, MethodAttr::Public) \
    M("AddClip", &TimelineTrack::AddClip, MethodAttr::Public) \
    M("RemoveClip", &TimelineTrack::RemoveClip, MethodAttr::Public) \
    M("AddChildTrack", &TimelineTrack::AddChildTrack, MethodAttr::Public) \
    M("InsertChildTrackAfter", &TimelineTrack::InsertChildTrackAfter, MethodAttr::Public) \
    M("RemoveChildTrack", &TimelineTrack::RemoveChildTrack, MethodAttr::Public) \
    M("GetChildTracks", &TimelineTrack::GetChildTracks, MethodAttr::Public) \
    M("InvalidateTrackCaches", &TimelineTrack::InvalidateTrackCaches, MethodAttr::Public) \
    M("GetTimelineAsset", &TimelineTrack::GetTimelineAsset, MethodAttr::Public) \
    M("IsNestedTrack", &TimelineTrack::IsNestedTrack, MethodAttr::Public) \
    M("IsLockedInHierarchy", &TimelineTrack::IsLockedInHierarchy, MethodAttr::Public) \
    M("GetStart", &TimelineTrack::GetStart, MethodAttr::Public) \
    M("GetEnd", &TimelineTrack::GetEnd, MethodAttr::Public) \
    M("GetDuration", &TimelineTrack::GetDuration, MethodAttr::Public) \
    M("GetGameObjectBinding", &TimelineTrack::GetGameObjectBinding, MethodAttr::Public) \
    M("IsCompatibleWithClip", &TimelineTrack::IsCompatibleWithClip, MethodAttr::Public) \
    M("CreateDefaultClip", &TimelineTrack::CreateDefaultClip, MethodAttr::Public) \
    M("CreateClip", &TimelineTrack::CreateClip, MethodAttr::Public) \
    M("CreateClipFromPlayableAsset", &TimelineTrack::CreateClipFromPlayableAsset, MethodAttr::Public) \
    M("CreatePlayableGraph", &TimelineTrack::CreatePlayableGraph, MethodAttr::Public) \
    M("ClearClips", &TimelineTrack::ClearClips, MethodAttr::Public) \
    M("ClearChildTracks", &TimelineTrack::ClearChildTracks, MethodAttr::Public) \
    M("PrepareLists", &TimelineTrack::PrepareLists, MethodAttr::Public) \
    M("ClipCount", &TimelineTrack::ClipCount, MethodAttr::Public) \
    M("MarkClipsUnsorted", &TimelineTrack::MarkClipsUnsorted, MethodAttr::Public) \
    M("CreateClipContainer", &TimelineTrack::CreateClipContainer, MethodAttr::Public) \
    M("SetExtrapolationSpans", &TimelineTrack::SetExtrapolationSpans, MethodAttr::Public) \
    M("add_clipPlayableCreated", &TimelineTrack::add_clipPlayableCreated, MethodAttr::Public | MethodAttr::SpecialName) \
    M("remove_clipPlayableCreated", &TimelineTrack::remove_clipPlayableCreated, MethodAttr::Public | MethodAttr::SpecialName) \
    M("OnBeforeSerialize", &TimelineTrack::OnBeforeSerialize, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnAfterDeserialize", &TimelineTrack::OnAfterDeserialize, MethodAttr::Public | MethodAttr::Virtual) \
    X(vexrt::Implements<ISerializationCallbackReceiver>)
class TimelineTrack : public Playables::PlayableAsset
{
    VX_CLASS(TimelineTrack, Playables::PlayableAsset, "VexalEngine.Timeline", "TimelineTrack", "VexalEngine.Timeline.dll", TypeAttr::Public | TypeAttr::Abstract)
    static constexpr int32_t kLatestVersion = 2;
    void Ctor();

    // The track makes no playable of its own: its clips compile into a mixer.
    Playables::Playable CreatePlayable(Playables::PlayableGraph, GameObject*) override { return Playables::Playable::get_Null(); }
    vexrt::ArrayOf<Playables::PlayableBinding>* get_outputs() override;

    virtual bool IsEmpty() { return !HasClips(); }
    virtual bool CanCompile() { return !muted && !IsEmpty(); }
    virtual Playables::Playable CreateTrackMixer(Playables::PlayableGraph graph, GameObject* owner, int32_t inputCount);
    virtual Playables::Playable CompileClips(Playables::PlayableGraph graph, GameObject* owner, RuntimeElementTree* tree);
    virtual void GetClipTimeRange(double& start, double& duration);
    virtual void GetEvaluationRange(double& start, double& duration) { GetClipTimeRange(start, duration); }
    virtual void CollectPreviewProperties(Playables::PlayableDirector* director, vexrt::Object* collector);
    virtual void OnClipCreated(TrackClip*) {}
    virtual void UpdateDuration();
    virtual Playables::Playable CreateClipPlayable(Playables::PlayableGraph graph, GameObject* owner, TrackClip* clip);
    virtual void OnBeforeTrackSerialize() {}
    virtual void OnAfterTrackDeserialize() {}
    virtual void OnUpgradeFromVersion(int32_t) {}

    TrackClipArray* GetClips();
    TrackClipArray* SortClips();
    bool HasClips() const { return clips && clips->get_Count() > 0; }
    void AddClip(TrackClip* clip);
    bool RemoveClip(TrackClip* clip);
    void AddChildTrack(TimelineTrack* child);
    bool InsertChildTrackAfter(TimelineTrack* child, TimelineTrack* after);
    bool RemoveChildTrack(TimelineTrack* child);
    TrackArray* GetChildTracks();
    void InvalidateTrackCaches();
    TimelineAsset* GetTimelineAsset();
    bool IsNestedTrack();
    bool IsLockedInHierarchy();
    double GetStart();
    double GetEnd();
    double GetDuration();
    TickTime GetEndTicks()
    {
        UpdateDuration();
        return end;
    }
    // The one error for parents that lead back to a track already met.
    static void LogParentCycle(TimelineTrack* track);
    // The one error for a child list that names a track a walk over the children has met.
    static void LogChildCycle(TimelineTrack* track, TimelineTrack* child);
    // Whether a walk over the children goes on into `child`: a track `met` holds already is
    // logged and left, or the walk never ends.
    static bool EnterChild(std::vector<TimelineTrack*>& met, TimelineTrack* track, TimelineTrack* child);
    GameObject* GetGameObjectBinding(Playables::PlayableDirector* director);
    bool IsCompatibleWithClip(vexrt::Object* assetType);
    TrackClip* CreateDefaultClip();
    TrackClip* CreateClip(vexrt::Object* assetType);
    TrackClip* CreateClipWithoutCheck(vexrt::Object* assetType);
    TrackClip* CreateClipFromPlayableAsset(VexalEngine::Object* asset);
    Playables::Playable CreatePlayableGraph(Playables::PlayableGraph graph, GameObject* owner, RuntimeElementTree* tree);
    void ClearClips();
    void ClearChildTracks();
    int32_t PrepareLists();
    int32_t ClipCount() { return GetClips()->Length(); }
    void MarkClipsUnsorted() { clipsSorted = false; }
    TrackClip* CreateClipContainer();
    static void SetExtrapolationSpans(TimelineTrack* track);

    static void add_clipPlayableCreated(ClipPlayableCreated* handler);
    static void remove_clipPlayableCreated(ClipPlayableCreated* handler);

    void OnBeforeSerialize();
    void OnAfterDeserialize();

    // Field access for the clips and the asset.
    bool get_locked() const { return locked; }
    void set_locked(bool value) { locked = value; }
    bool get_muted() const { return muted; }
    void set_muted(bool value) { muted = value; }
    Playables::PlayableAsset* get_parent() const { return parent; }
    void set_parent(Playables::PlayableAsset* value) { parent = value; }
    VexalEngine::Object* get_curves() const { return curves; }
    void set_curves(VexalEngine::Object* value) { curves = value; }
    ScriptableObjectList* ChildList() const { return children; }
    int32_t StoredVersion() const { return version; }
    bool ClipsSorted() const { return clipsSorted; }

protected:
    TrackClip* CreateClipOfType(vexrt::Object* assetType);
    TrackClip* CreateClipFromAsset(VexalEngine::Object* asset);

private:
    void RebuildChildTrackCache();
    void RaiseIncompatible(vexrt::Object* assetType);
};

#define VX_MEMBERS_AllowsAnyChildTracks(F, S, M, X) M(".ctor", &AllowsAnyChildTracks::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class AllowsAnyChildTracks : public AllowsChildTracksAttribute
{
    VX_CLASS(AllowsAnyChildTracks, AllowsChildTracksAttribute, "VexalEngine.Timeline", "AllowsAnyChildTracks", "VexalEngine.Timeline.dll", TypeAttr::NotPublic)
    void Ctor() { AllowsChildTracksAttribute::Ctor(nullptr, 0); }
};

// Groups child tracks of any type; never compiled itself, it produces no output.
#define VX_MEMBERS_FolderTrack(F, S, M, X) X(vexrt::WithAttribute<AllowsAnyChildTracks>)
class FolderTrack : public TimelineTrack
{
    VX_CLASS(FolderTrack, TimelineTrack, "VexalEngine.Timeline", "FolderTrack", "VexalEngine.Timeline.dll", TypeAttr::Public)
    bool CanCompile() override { return false; }
    vexrt::ArrayOf<Playables::PlayableBinding>* get_outputs() override;
};

// Accepts any playable-asset clip; each clip is named after its asset's type.
#define VX_MEMBERS_ScriptClipTrack(F, S, M, X)
class ScriptClipTrack : public TimelineTrack
{
    VX_CLASS(ScriptClipTrack, TimelineTrack, "VexalEngine.Timeline", "ScriptClipTrack", "VexalEngine.Timeline.dll", TypeAttr::Public)
    void OnClipCreated(TrackClip* clip) override;
};
} // namespace VexalEngine::Timeline
