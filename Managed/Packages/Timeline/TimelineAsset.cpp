#include "Managed/Packages/Timeline/TimelineAsset.h"
#include "Managed/Packages/Timeline/ObjectChecks.h"
#include <algorithm>
#include <string>
#include <vector>
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Mathf.h"
#include "Managed/Packages/Timeline/AnimatorTrack.h"
#include "Managed/Packages/Timeline/TimelineRootBehaviour.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace VexalEngine::Timeline
{
using Playables::Playable;
using Playables::PlayableBinding;
using Playables::PlayableGraph;

namespace
{
bool IsTrackType(vexrt::Class* klass) { return klass && vexrt::Type::IsAssignableFrom(vexrt::ClassOf<TimelineTrack>(), klass); }

// Each level of children is appended as a block before any grandchild. A child listed already
// (a cycle of child lists in stored data) is logged and not walked again, or the walk never ends.
void AppendChildren(TimelineTrack* track, TrackList* into)
{
    TrackArray* children = vexrt::Ref(track)->GetChildTracks();
    const int32_t first = vexrt::Ref(into)->get_Count();
    for (int32_t i = 0; i < int32_t(children->Length()); ++i)
    {
        vexrt::Ref child = children->Elements()[i];
        if (into->Contains(child))
            TimelineTrack::LogChildCycle(track, child);
        else
            into->Add(child);
    }
    const int32_t last = into->get_Count();
    for (int32_t i = first; i < last; ++i)
        AppendChildren(into->get_Item(i), into);
}
} // namespace

// ---- Editor settings ----
TimelineEditorSettings* TimelineEditorSettings::Create()
{
    auto* settings = vexrt::New<TimelineEditorSettings>();
    settings->m_Framerate = kDefaultFrameRate;
    return settings;
}

void TimelineEditorSettings::set_frameRate(float value) { m_Framerate = TimelineAsset::ClampFrameRate(value); }

float TimelineAsset::ClampFrameRate(float fps) { return Mathf::Clamp(fps, float(TimelineTimeConstants::kFrameRateEpsilon), kMaxFrameRate); }

void TimelineAsset::ValidateFrameRate()
{
    if (!editorSettings) // stored without its settings
        editorSettings = TimelineEditorSettings::Create();
    editorSettings->set_frameRate(editorSettings->get_frameRate());
}

// ---- The asset ----
void TimelineAsset::Ctor()
{
    PlayableAsset::Ctor();
    editorSettings = TimelineEditorSettings::Create();
}

double TimelineAsset::get_fixedDuration()
{
    const TickTime ticks = TickTime::FromSeconds(fixedDuration);
    return ticks.Ticks() <= 0 ? 0.0 : ticks.Previous().ToSeconds();
}

double TimelineAsset::get_duration()
{
    if (durationMode != kDurationFromClips)
        return fixedDuration;
    TickTime end = TickTime::FromTicks(0);
    TrackList* all = get_flattenedTracks();
    for (int32_t i = 0; i < all->get_Count(); ++i)
    {
        vexrt::Ref<TimelineTrack> track = all->get_Item(i);
        if (!track->get_muted())
            end = TickTime::Max(end, track->GetEndTicks());
    }
    return end.Ticks() > 0 ? end.Previous().ToSeconds() : 0.0;
}

TrackList* TimelineAsset::GetRootTracks()
{
    if (rootTrackCache)
        return rootTrackCache;
    if (!tracks)
        return rootTrackCache = TrackList::Create();
    rootTrackCache = TrackList::Create(tracks->get_Count());
    for (int32_t i = 0; i < tracks->get_Count(); ++i)
        if (auto* track = As<TimelineTrack>(tracks->get_Item(i)); track && Live(track))
            rootTrackCache->Add(track);
    return rootTrackCache;
}

TimelineTrack* TimelineAsset::GetRootTrack(int32_t index) { return GetRootTracks()->get_Item(index); }

TrackList* TimelineAsset::get_flattenedTracks()
{
    if (flattenedTrackCache)
        return flattenedTrackCache;
    TrackList* roots = GetRootTracks();
    auto* all = TrackList::Create(2 * (tracks ? tracks->get_Count() : 0));
    for (int32_t i = 0; i < roots->get_Count(); ++i)
        all->Add(roots->get_Item(i));
    for (int32_t i = 0; i < roots->get_Count(); ++i)
        AppendChildren(roots->get_Item(i), all);
    return flattenedTrackCache = all;
}

TrackArray* TimelineAsset::GetOutputTracks()
{
    if (outputTrackCache)
        return outputTrackCache;
    TrackList* all = get_flattenedTracks();
    auto* outputs = TrackList::Create(all->get_Count());
    for (int32_t i = 0; i < all->get_Count(); ++i)
    {
        vexrt::Ref<TimelineTrack> track = all->get_Item(i);
        if (Live(track) && track->GetClass() != vexrt::ClassOf<FolderTrack>() && !track->IsNestedTrack())
            outputs->Add(track);
    }
    outputTrackCache = TrackArray::New(outputs->get_Count());
    for (int32_t i = 0; i < outputs->get_Count(); ++i)
        outputTrackCache->Elements()[i] = outputs->get_Item(i);
    return outputTrackCache;
}

TimelineTrack* TimelineAsset::GetOutputTrack(int32_t index)
{
    TrackArray* outputs = GetOutputTracks();
    if (index < 0 || index >= int32_t(outputs->Length()))
        vexrt::Raise<vexrt::IndexOutOfRangeException>(nullptr);
    return outputs->Elements()[index];
}

vexrt::ArrayOf<PlayableBinding>* TimelineAsset::get_outputs()
{
    TrackArray* outputs = GetOutputTracks();
    auto* all = vexrt::List<PlayableBinding>::Create();
    for (int32_t i = 0; i < int32_t(outputs->Length()); ++i)
        if (vexrt::ArrayOf<PlayableBinding>* bindings = vexrt::Ref(outputs->Elements()[i])->get_outputs())
            for (int32_t j = 0; j < int32_t(bindings->Length()); ++j)
                all->Add(bindings->Elements()[j]);
    auto* result = vexrt::ArrayOf<PlayableBinding>::New(all->get_Count());
    for (int32_t i = 0; i < all->get_Count(); ++i)
        result->Elements()[i] = all->get_Item(i);
    return result;
}

int32_t TimelineAsset::get_commonClipFeatures()
{
    int32_t features = ~0;
    TrackList* roots = GetRootTracks();
    for (int32_t i = 0; i < roots->get_Count(); ++i)
    {
        TrackClipArray* clips = vexrt::Ref(roots->get_Item(i))->GetClips();
        for (int32_t j = 0; j < int32_t(clips->Length()); ++j)
            features &= vexrt::Ref(clips->Elements()[j])->get_features();
    }
    return features;
}

int32_t TimelineAsset::GenerateId()
{
    ++idCounter;
    return HashCombiner::Combine(GetInstanceID(), idCounter);
}

Playable TimelineAsset::CreatePlayable(PlayableGraph graph, GameObject* owner)
{
    const bool createOutputs = graph.GetPlayableCount() == 0;
    TrackArray* outputs = GetOutputTracks();
    auto* list = TrackList::Create(int32_t(outputs->Length()));
    for (int32_t i = 0; i < int32_t(outputs->Length()); ++i)
        list->Add(outputs->Elements()[i]);
    TimelineRootPlayable root = TimelineRootBehaviour::Create(graph, list, owner, false, createOutputs);
    return root.GetHandle().IsValid() ? TimelineRootPlayable::ToPlayable(root) : Playable::get_Null();
}

void TimelineAsset::CollectPreviewProperties(Playables::PlayableDirector* director, vexrt::Object* collector)
{
    TrackArray* outputs = GetOutputTracks();
    for (int32_t i = 0; i < int32_t(outputs->Length()); ++i)
        vexrt::Ref(outputs->Elements()[i])->CollectPreviewProperties(director, collector);
}

// ---- Creating tracks ----
bool TrackCreationHelpers::IsValidChildTrackType(TimelineTrack* parent, vexrt::Object* type)
{
    vexrt::Class* klass = vexrt::ClassFromTypeObject(type);
    if (!IsTrackType(klass))
        return false;
    if (!Live(parent))
        return true;
    vexrt::ArrayOf<vexrt::Object*>* found = vexrt::Type::GetCustomAttributes(parent->GetClass(), vexrt::ClassOf<AllowsChildTracksAttribute>(), true);
    if (!found || found->Length() == 0)
        return false;
    auto* allows = static_cast<AllowsChildTracksAttribute*>(found->Elements()[0]);
    vexrt::Class* childType = vexrt::ClassFromTypeObject(allows->childType);
    if (!childType)
        return true;
    if (childType != klass)
        return false;
    // Counting stops at the limit: parents that lead back in stored data would never end it.
    int32_t depth = 0;
    for (TimelineTrack* at = parent; depth < allows->levels && Live(at) && at->IsNestedTrack(); at = static_cast<TimelineTrack*>(at->get_parent()))
        ++depth;
    return depth < allows->levels;
}

void TimelineAsset::CheckTrackCreation(vexrt::Object* type, TimelineTrack* parent)
{
    if (Live(parent) && parent->GetTimelineAsset() != this)
        vexrt::Raise<vexrt::InvalidOperationException>(("Track '" + Utf8(parent->get_name()) + "' is not a track of this timeline").c_str());
    if (!IsTrackType(vexrt::ClassFromTypeObject(type)))
        vexrt::Raise<vexrt::InvalidOperationException>((TypeName(vexrt::ClassFromTypeObject(type)) + " is not a timeline track type").c_str());
}

ScriptableObjectList* TimelineAsset::SiblingsOf(TimelineTrack* parent)
{
    ScriptableObjectList* siblings = Live(parent) ? parent->ChildList() : tracks.Get();
    return siblings ? siblings : ScriptableObjectList::Create();
}

TimelineTrack* TimelineAsset::CreateTrack(vexrt::Object* type, TimelineTrack* parent, vexrt::String* name)
{
    CheckTrackCreation(type, parent);
    vexrt::Class* klass = vexrt::ClassFromTypeObject(type);
    if (Live(parent) && !TrackCreationHelpers::IsValidChildTrackType(parent, type))
        vexrt::Raise<vexrt::InvalidOperationException>(
            ("Tracks of type " + TypeName(klass) + " cannot be children of tracks of type " + TypeName(parent->GetClass())).c_str());
    if (vexrt::String::IsNullOrEmpty(name))
        name = vexrt::Type::Name(klass);
    vexrt::String* unique = TrackCreationHelpers::GenerateUniqueName(SiblingsOf(parent), name);

    CheckTrackCreation(type, parent);
    ScriptableObject* created = ScriptableObject::CreateInstance(type);
    auto* track = As<TimelineTrack>(created);
    if (!track)
        vexrt::RaiseInvalidCast();
    track->set_name(unique);
    if (Live(parent))
        parent->AddChildTrack(track);
    else
        AddTrackInternal(track);
    // Adding may rename through the track's own hooks; the name chosen before holds.
    track->set_name(unique);
    TrackCreationHelpers::CopySaveHideFlags(track, Live(parent) ? static_cast<VexalEngine::Object*>(parent) : this);
    return track;
}

void TimelineAsset::AddTrackInternal(TimelineTrack* track)
{
    if (!tracks)
        tracks = ScriptableObjectList::Create();
    tracks->Add(track);
    vexrt::Ref(track)->set_parent(this);
    Invalidate();
}

void TimelineAsset::RemoveTrack(TimelineTrack* track)
{
    if (tracks)
        tracks->Remove(track);
    Invalidate();
    if (auto* parent = As<TimelineTrack>(vexrt::Ref(track)->get_parent()); parent && Live(parent))
        parent->RemoveChildTrack(track);
}

void TimelineAsset::RestoreTrackParents()
{
    if (!tracks)
        tracks = ScriptableObjectList::Create();
    for (int32_t i = tracks->get_Count() - 1; i >= 0; --i)
        if (auto* track = As<TimelineTrack>(tracks->get_Item(i)); track && Live(track))
            track->set_parent(this);
}

// ---- Deleting ----
void TimelineAsset::DeleteRecordedAnimation(TrackClip* clip)
{
    if (Live(vexrt::Ref(clip)->get_animatedParameters()))
        ObjectDestroyHelper::Destroy(clip->get_animatedParameters());
    auto* asset = As<TimelineAnimationAsset>(clip->get_asset());
    if (clip->get_recordable() && asset && Live(asset->get_clip()))
        ObjectDestroyHelper::Destroy(asset->get_clip());
}

void TimelineAsset::DeleteRecordedAnimation(TimelineTrack* track)
{
    if (auto* animator = As<AnimatorTrack>(track); animator && Live(animator->InfiniteClip()))
        ObjectDestroyHelper::Destroy(animator->InfiniteClip());
}

bool TimelineAsset::DeleteClip(TrackClip* clip)
{
    if (!clip || !clip->get_parentTrack())
        return false;
    TimelineTrack* track = clip->get_parentTrack();
    if (track->GetTimelineAsset() != this)
    {
        Debug::LogError(vexrt::NewStringUTF8(("Clip '" + Utf8(clip->get_displayName()) + "' is not a clip of this timeline").c_str()));
        return false;
    }
    if (Live(clip->get_animatedParameters()))
        ObjectDestroyHelper::Destroy(clip->get_animatedParameters());
    if (Live(clip->get_asset()))
    {
        DeleteRecordedAnimation(clip);
        ObjectDestroyHelper::Destroy(clip->get_asset());
    }
    track->RemoveClip(clip);
    TimelineTrack::SetExtrapolationSpans(track);
    return true;
}

bool TimelineAsset::DeleteTrack(TimelineTrack* track)
{
    std::vector<TimelineTrack*> deleting;
    return DeleteTrackAmong(track, deleting);
}

// A track met again in this deletion (child lists in stored data that lead back) is being
// deleted already: without the record the subtree would be walked for ever.
bool TimelineAsset::DeleteTrackAmong(TimelineTrack* track, std::vector<TimelineTrack*>& deleting)
{
    if (!track || track->GetTimelineAsset() != this || std::find(deleting.begin(), deleting.end(), track) != deleting.end())
        return false;
    deleting.push_back(track);
    TrackArray* children = track->GetChildTracks();
    std::vector<TimelineTrack*> childCopy(children->Elements(), children->Elements() + children->Length());
    for (TimelineTrack* child : childCopy)
        DeleteTrackAmong(child, deleting);
    DeleteRecordedAnimation(track);
    TrackClipArray* clips = track->GetClips();
    std::vector<TrackClip*> clipCopy(clips->Elements(), clips->Elements() + clips->Length());
    for (TrackClip* clip : clipCopy)
        DeleteClip(clip);
    RemoveTrack(track);
    ObjectDestroyHelper::Destroy(track);
    return true;
}
} // namespace VexalEngine::Timeline
