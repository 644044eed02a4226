#include "Managed/Packages/Timeline/TimelineTrack.h"
#include "Managed/Packages/Timeline/ObjectChecks.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>
#include "Host/ManagedRuntime/CoreLib/Reflection.h"
#include "Managed/Engine/Animation/AnimationPlayables.h"
#include "Managed/Engine/Debug.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Managed/Packages/Timeline/RuntimeElements.h"

namespace VexalEngine::Timeline
{
using Playables::Playable;
using Playables::PlayableAsset;
using Playables::PlayableBinding;
using Playables::PlayableDirector;
using Playables::PlayableGraph;

namespace
{
[[noreturn]] void RaiseArgument(const char* message, const char* param)
{
    vexrt::Raise(vexrt::CreateArgumentException(vexrt::ClassOf<vexrt::ArgumentException>(), message, param));
}

TimelineTrack* AsTrack(vexrt::Object* o) { return vexrt::Type::IsInstanceOfType(vexrt::ClassOf<TimelineTrack>(), o) ? static_cast<TimelineTrack*>(o) : nullptr; }

bool IsPlayableSourceObjectType(vexrt::Class* klass)
{
    return Playables::IPlayableSource::IsImplementedBy(klass) && vexrt::IsSubclassOf(klass, vexrt::ClassOf<ScriptableObject>(), false);
}

// A float property read by name, for the animation clip the track's parameters are kept in.
float ReadFloatProperty(vexrt::Object* target, const char* name)
{
    vexrt::RuntimePropertyInfo* property = vexrt::Type::GetProperty(vexrt::Ref(target)->GetClass(), vexrt::NewStringUTF8(name));
    if (!property || !property->CanRead())
        return 0.0f;
    vexrt::Object* boxed = property->GetValue(target);
    return boxed && boxed->GetClass() == vexrt::ClassOf<float>() ? vexrt::UnboxAs<float>(boxed) : 0.0f;
}

// Walks the parent chain of a track; a chain that comes back to a track it passed (damaged
// data) is cut there with one error naming that track.
template <class Visit>
PlayableAsset* WalkParents(TimelineTrack* from, Visit&& visit)
{
    std::vector<TimelineTrack*> seen{from};
    PlayableAsset* at = vexrt::Ref(from)->get_parent();
    while (TimelineTrack* track = AsTrack(at))
    {
        if (std::find(seen.begin(), seen.end(), track) != seen.end())
        {
            TimelineTrack::LogParentCycle(track);
            return nullptr;
        }
        seen.push_back(track);
        if (visit(track))
            return track;
        at = track->get_parent();
    }
    return at;
}

} // namespace

void TimelineTrack::LogParentCycle(TimelineTrack* track)
{
    Debug::LogError(vexrt::NewStringUTF8(("The parents of track '" + Utf8(vexrt::Ref(track)->get_name()) + "' lead back to it; the chain is cut there.").c_str()));
}

void TimelineTrack::LogChildCycle(TimelineTrack* track, TimelineTrack* child)
{
    Debug::LogError(vexrt::NewStringUTF8(
        ("The child tracks of '" + Utf8(vexrt::Ref(track)->get_name()) + "' lead back to track '" + Utf8(vexrt::Ref(child)->get_name()) +
         "'; it is listed once.")
            .c_str()));
}

bool TimelineTrack::EnterChild(std::vector<TimelineTrack*>& met, TimelineTrack* track, TimelineTrack* child)
{
    if (std::find(met.begin(), met.end(), child) != met.end())
    {
        LogChildCycle(track, child);
        return false;
    }
    met.push_back(child);
    return true;
}

namespace
{
// The tracks this thread's preview walk has met, shared by the tracks' overrides it calls.
thread_local std::vector<TimelineTrack*>* t_PreviewWalk = nullptr;

std::mutex& BindingTypeMutex()
{
    static std::mutex m;
    return m;
}
// Track class -> the class its binding attribute names (null: none); classes are never collected.
std::unordered_map<vexrt::Class*, vexrt::Class*>& BindingTypes()
{
    static std::unordered_map<vexrt::Class*, vexrt::Class*> cache;
    return cache;
}
// The clips' order by start; a null entry of a stored clip list raises as any other read of it.
bool StartsEarlier(vexrt::Ref<TrackClip> a, vexrt::Ref<TrackClip> b) { return a->get_start() < b->get_start(); }
vexrt::Class* BindingTypeOf(vexrt::Class* trackType)
{
    std::lock_guard<std::mutex> lock(BindingTypeMutex());
    auto [it, added] = BindingTypes().try_emplace(trackType, nullptr);
    if (added)
    {
        vexrt::ArrayOf<vexrt::Object*>* found = vexrt::Type::GetCustomAttributes(trackType, vexrt::ClassOf<BindsToTypeAttribute>(), true);
        if (found && found->Length())
            it->second = vexrt::ClassFromTypeObject(static_cast<BindsToTypeAttribute*>(found->Elements()[0])->bindingType);
    }
    return it->second;
}
} // namespace

void TimelineTrack::Ctor()
{
    PlayableAsset::Ctor();
    customPlayableTypeName = vexrt::NewStringUTF8("");
    clips = TrackClipList::Create();
}

// ---- Clips ----
TrackClipArray* TimelineTrack::GetClips()
{
    if (!clips)
        clips = TrackClipList::Create();
    if (!clipCache)
    {
        clipCache = TrackClipArray::New(clips->get_Count());
        for (int32_t i = 0; i < clips->get_Count(); ++i)
            clipCache->Elements()[i] = clips->get_Item(i);
        clipsSorted = false;
    }
    return clipCache;
}

TrackClipArray* TimelineTrack::SortClips()
{
    TrackClipArray* sorted = GetClips();
    if (!clipsSorted)
    {
        std::sort(sorted->Elements(), sorted->Elements() + sorted->Length(), StartsEarlier);
        clipsSorted = true;
    }
    return sorted;
}

void TimelineTrack::AddClip(TrackClip* clip)
{
    if (!clips)
        clips = TrackClipList::Create();
    if (!clips->Contains(clip))
        clips->Add(clip);
    clipCache = nullptr;
}

bool TimelineTrack::RemoveClip(TrackClip* clip)
{
    bool removed = clips && clips->Remove(clip);
    clipCache = nullptr;
    return removed;
}

void TimelineTrack::ClearClips()
{
    clips = TrackClipList::Create();
    clipCache = nullptr;
}

// ---- Child tracks and the hierarchy ----
void TimelineTrack::AddChildTrack(TimelineTrack* child)
{
    if (!child)
        return;
    if (!children)
        children = ScriptableObjectList::Create();
    children->Add(child);
    child->parent = this;
    InvalidateTrackCaches();
}

bool TimelineTrack::InsertChildTrackAfter(TimelineTrack* child, TimelineTrack* after)
{
    if (!child)
        return false;
    if (!children)
        children = ScriptableObjectList::Create();
    int32_t at = after ? children->IndexOf(after) : -1;
    if (at >= 0 && at < children->get_Count() - 1)
        children->Insert(at + 1, child);
    else
        children->Add(child);
    InvalidateTrackCaches();
    child->parent = this;
    return true;
}

bool TimelineTrack::RemoveChildTrack(TimelineTrack* child)
{
    if (!children || !children->Remove(child))
        return false;
    InvalidateTrackCaches();
    vexrt::Ref(child)->parent = nullptr;
    return true;
}

void TimelineTrack::ClearChildTracks()
{
    children = ScriptableObjectList::Create();
    InvalidateTrackCaches();
}

int32_t TimelineTrack::PrepareLists()
{
    if (!clips)
        clips = TrackClipList::Create();
    if (!children)
        children = ScriptableObjectList::Create();
    childTrackCache = nullptr;
    return children->get_Count();
}

void TimelineTrack::RebuildChildTrackCache()
{
    if (childTrackCache)
        return;
    if (!children || children->get_Count() == 0)
    {
        if (!s_EmptyTracks)
            s_EmptyTracks = TrackArray::New(0);
        childTrackCache = s_EmptyTracks;
        return;
    }
    auto* live = vexrt::List<TimelineTrack*>::Create(children->get_Count());
    for (int32_t i = 0; i < children->get_Count(); ++i)
    {
        TimelineTrack* track = AsTrack(children->get_Item(i));
        if (track && Live(track))
            live->Add(track);
    }
    childTrackCache = TrackArray::New(live->get_Count());
    for (int32_t i = 0; i < live->get_Count(); ++i)
        childTrackCache->Elements()[i] = live->get_Item(i);
}

TrackArray* TimelineTrack::GetChildTracks()
{
    RebuildChildTrackCache();
    return childTrackCache;
}

void TimelineTrack::InvalidateTrackCaches()
{
    childTrackCache = nullptr;
    if (TimelineAsset* asset = GetTimelineAsset())
        asset->Invalidate();
}

TimelineAsset* TimelineTrack::GetTimelineAsset()
{
    PlayableAsset* top = WalkParents(this, [](TimelineTrack*) { return false; });
    return vexrt::Type::IsInstanceOfType(vexrt::ClassOf<TimelineAsset>(), top) ? static_cast<TimelineAsset*>(top) : nullptr;
}

bool TimelineTrack::IsNestedTrack()
{
    TimelineTrack* track = AsTrack(parent);
    return track && track->GetClass() == GetClass();
}

bool TimelineTrack::IsLockedInHierarchy()
{
    if (locked)
        return true;
    return AsTrack(WalkParents(this, [](TimelineTrack* track) { return vexrt::Ref(track)->locked; })) != nullptr;
}

// ---- Time range ----
void TimelineTrack::UpdateDuration()
{
    int32_t curvesHash = 0;
    if (curves)
        curvesHash = HashCombiner::Combine(HashCombiner::HashOf(ReadFloatProperty(curves, "frameRate")), HashCombiner::HashOf(ReadFloatProperty(curves, "length")));
    int32_t clipsHash = 0;
    if (clips)
        for (int32_t i = 0; i < clips->get_Count(); ++i)
            clipsHash = HashCombiner::Combine(clipsHash, vexrt::Ref(clips->get_Item(i))->ComputeHash());
    int32_t h = HashCombiner::Combine(clipsHash, curvesHash);
    if (h == itemsHash)
        return;
    itemsHash = h;
    double s = 0, d = 0;
    GetEvaluationRange(s, d);
    start = TickTime::FromSeconds(s);
    end = TickTime::FromSeconds(s + d);
    SetExtrapolationSpans(this);
}

void TimelineTrack::GetClipTimeRange(double& outStart, double& outDuration)
{
    if (!HasClips())
    {
        outStart = 0;
        outDuration = 0;
        return;
    }
    double first = std::numeric_limits<double>::max(), last = 0;
    for (int32_t i = 0; i < clips->get_Count(); ++i)
    {
        vexrt::Ref clip = clips->get_Item(i);
        first = std::min(first, clip->get_start());
        last = std::max(last, clip->get_start() + clip->get_duration());
    }
    outStart = std::max(first, 0.0);
    outDuration = last - outStart;
}

double TimelineTrack::GetStart()
{
    UpdateDuration();
    return start.ToSeconds();
}

double TimelineTrack::GetEnd()
{
    UpdateDuration();
    return end.ToSeconds();
}

double TimelineTrack::GetDuration()
{
    UpdateDuration();
    return TickTime::FromTicks(end - start).ToSeconds();
}

void TimelineTrack::SetExtrapolationSpans(TimelineTrack* track)
{
    TrackClipArray* unsorted = vexrt::Ref(track)->GetClips();
    if (unsorted->Length() == 0 || !TrackClip::SupportsExtrapolation(unsorted->Elements()[0]))
        return;
    std::vector<TrackClip*> sorted(unsorted->Elements(), unsorted->Elements() + unsorted->Length());
    std::sort(sorted.begin(), sorted.end(), StartsEarlier);
    constexpr double e = TimelineTimeConstants::kTimeEpsilon;
    constexpr double m = TimelineTimeConstants::kMinimumSpan;
    size_t n = sorted.size();
    for (size_t i = 0; i < n; ++i)
    {
        double g = std::numeric_limits<double>::infinity();
        double endI = sorted[i]->get_end();
        for (size_t j = 0; j < n; ++j)
        {
            if (j == i)
                continue;
            double gap = sorted[j]->get_start() - endI;
            if (gap < g && gap >= -e)
                g = gap;
            if (sorted[j]->get_start() <= endI && sorted[j]->get_end() > endI)
                g = 0;
        }
        sorted[i]->set_postExtrapolationTime(g > m ? g : 0);
    }
    sorted[0]->set_preExtrapolationTime(std::max(0.0, sorted[0]->get_start()));
    for (size_t j = 1; j < n; ++j)
    {
        double startJ = sorted[j]->get_start();
        double span = 0;
        bool overlap = false;
        TrackClip* nearest = nullptr;
        double nearestGap = std::numeric_limits<double>::infinity();
        for (size_t k = 0; k < j; ++k)
        {
            double gap = startJ - sorted[k]->get_end();
            if (gap < 0)
            {
                overlap = true;
                break;
            }
            if (gap < nearestGap)
            {
                nearestGap = gap;
                nearest = sorted[k];
            }
        }
        if (!overlap && nearest)
            span = TrackClip::SupportsExtrapolation(nearest) && nearest->get_postExtrapolationMode() != 0 ? 0 : nearestGap;
        sorted[j]->set_preExtrapolationTime(span > m ? span : 0);
    }
}

// ---- Bindings ----
GameObject* TimelineTrack::GetGameObjectBinding(PlayableDirector* director)
{
    if (!Live(director))
        return nullptr;
    VexalEngine::Object* bound = director->GetGenericBinding(this);
    if (vexrt::Type::IsInstanceOfType(vexrt::ClassOf<GameObject>(), bound))
        return static_cast<GameObject*>(bound);
    if (vexrt::Type::IsInstanceOfType(vexrt::ClassOf<Component>(), bound))
    {
        vexrt::Object* go = static_cast<Component*>(bound)->get_gameObject();
        return vexrt::Type::IsInstanceOfType(vexrt::ClassOf<GameObject>(), go) ? static_cast<GameObject*>(go) : nullptr;
    }
    return nullptr;
}

vexrt::ArrayOf<PlayableBinding>* TimelineTrack::get_outputs()
{
    auto* bindings = vexrt::ArrayOf<PlayableBinding>::New(1);
    bindings->Elements()[0] = Playables::ScriptPlayableBinding::Create(get_name(), this, vexrt::TypeObjectOf(BindingTypeOf(GetClass())));
    return bindings;
}

vexrt::ArrayOf<PlayableBinding>* FolderTrack::get_outputs()
{
    PlayableBinding::EnsureStatics();
    return PlayableBinding::None;
}

// ---- Clip creation ----
bool TimelineTrack::IsCompatibleWithClip(vexrt::Object* assetType)
{
    vexrt::Class* asset = vexrt::ClassFromTypeObject(assetType);
    if (!asset)
        return false;
    vexrt::ArrayOf<vexrt::Object*>* accepted = vexrt::Type::GetCustomAttributes(GetClass(), vexrt::ClassOf<AcceptsClipTypeAttribute>(), true);
    for (int32_t i = 0; accepted && i < int32_t(accepted->Length()); ++i)
    {
        vexrt::Class* clipType = vexrt::ClassFromTypeObject(static_cast<AcceptsClipTypeAttribute*>(accepted->Elements()[i])->clipType);
        if (clipType && vexrt::Type::IsAssignableFrom(clipType, asset))
            return true;
    }
    return vexrt::IsSubclassOf(GetClass(), vexrt::ClassOf<ScriptClipTrack>(), false) && IsPlayableSourceObjectType(asset);
}

void TimelineTrack::RaiseIncompatible(vexrt::Object* assetType)
{
    std::string message = "Clips of type " + TypeName(vexrt::ClassFromTypeObject(assetType)) + " are not accepted by tracks of type " + TypeName(GetClass());
    vexrt::Raise<vexrt::InvalidOperationException>(message.c_str());
}

TrackClip* TimelineTrack::CreateDefaultClip()
{
    vexrt::ArrayOf<vexrt::Object*>* accepted = vexrt::Type::GetCustomAttributes(GetClass(), vexrt::ClassOf<AcceptsClipTypeAttribute>(), true);
    for (int32_t i = 0; accepted && i < int32_t(accepted->Length()); ++i)
    {
        vexrt::Object* clipType = static_cast<AcceptsClipTypeAttribute*>(accepted->Elements()[i])->clipType;
        if (IsPlayableSourceObjectType(vexrt::ClassFromTypeObject(clipType)))
        {
            TrackClip* clip = CreateClipOfType(clipType);
            AddClip(clip);
            return clip;
        }
    }
    Debug::LogWarning(vexrt::NewStringUTF8(("No default clip type is declared for tracks of type " + TypeName(GetClass())).c_str()));
    return nullptr;
}

TrackClip* TimelineTrack::CreateClip(vexrt::Object* assetType)
{
    if (!IsCompatibleWithClip(assetType))
        RaiseIncompatible(assetType);
    return CreateClipWithoutCheck(assetType);
}

TrackClip* TimelineTrack::CreateClipWithoutCheck(vexrt::Object* assetType)
{
    TrackClip* clip = CreateClipOfType(assetType);
    AddClip(clip);
    return clip;
}

TrackClip* TimelineTrack::CreateClipOfType(vexrt::Object* assetType)
{
    if (!IsCompatibleWithClip(assetType))
        RaiseIncompatible(assetType);
    ScriptableObject* asset = ScriptableObject::CreateInstance(assetType);
    if (!asset)
        vexrt::Raise<vexrt::InvalidOperationException>(("Could not create an asset of type " + TypeName(vexrt::ClassFromTypeObject(assetType))).c_str());
    try
    {
        asset->set_name(vexrt::Type::Name(vexrt::ClassFromTypeObject(assetType)));
    }
    catch (const vexrt::ManagedException&)
    {
        // The name is only a label.
    }
    TrackCreationHelpers::CopySaveHideFlags(asset, this);
    return CreateClipFromAsset(asset);
}

TrackClip* TimelineTrack::CreateClipFromPlayableAsset(VexalEngine::Object* asset)
{
    if (!asset)
        vexrt::RaiseArgumentNull("asset");
    if (!vexrt::Type::IsInstanceOfType(vexrt::ClassOf<PlayableAsset>(), asset))
        RaiseArgument("The asset is not a PlayableAsset.", "asset");
    if (!IsCompatibleWithClip(vexrt::TypeObjectOf(asset->GetClass())))
        RaiseIncompatible(vexrt::TypeObjectOf(asset->GetClass()));
    return CreateClipFromAsset(asset);
}

TrackClip* TimelineTrack::CreateClipContainer()
{
    TrackClip* clip = TrackClip::Create(this);
    double latest = 0;
    if (clips)
        for (int32_t i = 0; i + 1 < clips->get_Count(); ++i)
        {
            vexrt::Ref other = clips->get_Item(i);
            double length = std::isinf(other->get_duration()) ? double(TrackClip::kDefaultDuration) : other->get_duration();
            latest = std::max(latest, other->get_start() + length);
        }
    clip->set_mixInCurve(AnimationCurve::EaseInOut(0, 0, 1, 1));
    clip->set_mixOutCurve(AnimationCurve::EaseInOut(0, 1, 1, 0));
    clip->set_start(latest);
    clip->set_duration(TrackClip::kDefaultDuration);
    clip->set_displayName(TrackClip::DefaultDisplayName());
    return clip;
}

TrackClip* TimelineTrack::CreateClipFromAsset(VexalEngine::Object* asset)
{
    TrackClip* clip = CreateClipContainer();
    clip->set_displayName(vexrt::Ref(asset)->get_name());
    clip->set_asset(asset);
    if (Playables::IPlayableSource::IsImplementedBy(asset->GetClass()))
    {
        double d = Playables::IPlayableSource::get_duration(asset);
        if (d > 0 && !std::isinf(d))
            clip->set_duration(std::min(std::max(d, TrackClip::kMinDuration), TrackClip::kMaxTimeValue));
    }
    try
    {
        OnClipCreated(clip);
    }
    catch (const vexrt::ManagedException& e)
    {
        Debug::LogError(e.Get()->get_Message(), asset);
        return nullptr;
    }
    return clip;
}

void ScriptClipTrack::OnClipCreated(TrackClip* clip)
{
    if (Live(vexrt::Ref(clip)->get_asset()))
        clip->set_displayName(vexrt::Type::Name(clip->get_asset()->GetClass()));
}

// ---- Compilation ----
Playable TimelineTrack::CreatePlayableGraph(PlayableGraph graph, GameObject* owner, RuntimeElementTree* tree)
{
    UpdateDuration();
    return CompileClips(graph, owner, tree);
}

Playable TimelineTrack::CreateTrackMixer(PlayableGraph graph, GameObject*, int32_t inputCount) { return Playable::Create(graph, inputCount); }

Playable TimelineTrack::CompileClips(PlayableGraph graph, GameObject* owner, RuntimeElementTree* tree)
{
    if (!tree)
        RaiseArgument("The runtime element tree is missing.", "tree");
    if (!Live(owner))
        RaiseArgument("The owner game object is missing.", "owner");
    TrackClipArray* list = GetClips();
    Playable mixer = CreateTrackMixer(graph, owner, list->Length());
    for (int32_t i = 0; i < int32_t(list->Length()); ++i)
    {
        vexrt::Ref clip = list->Elements()[i];
        Playable p = CreateClipPlayable(graph, owner, clip);
        if (!p.GetHandle().IsValid())
            continue;
        p.GetHandle().SetDuration(clip->get_duration());
        tree->Add(ClipElement::Create(clip, p, mixer));
        graph.Connect(p, 0, mixer, i);
        mixer.GetHandle().SetInputWeight(i, 0.0f);
    }
    return mixer;
}

Playable TimelineTrack::CreateClipPlayable(PlayableGraph graph, GameObject* owner, TrackClip* clip)
{
    if (!graph.IsValid())
        RaiseArgument("The graph is not valid.", "graph");
    if (!clip)
        vexrt::RaiseArgumentNull("clip");
    VexalEngine::Object* asset = clip->get_asset();
    if (!asset || !Playables::IPlayableSource::IsImplementedBy(asset->GetClass()))
        return Playable::get_Null();
    Playable p = Playables::IPlayableSource::CreatePlayable(asset, graph, owner);
    if (p.GetHandle().IsValid())
    {
        VexalEngine::Object* parameters = clip->get_animatedParameters();
        const bool isClip = vexrt::Type::IsInstanceOfType(vexrt::ClassOf<AnimationClip>(), parameters);
        Animations::AnimationPlayableExtensions::SetAnimatedProperties(p, isClip ? static_cast<AnimationClip*>(parameters) : nullptr);
        p.GetHandle().SetSpeed(clip->get_timeScale());
        if (ClipPlayableCreated* handlers = std::atomic_ref<ClipPlayableCreated*>(s_ClipPlayableCreated).load())
            handlers->Invoke(clip, owner, p);
    }
    return p;
}

void TimelineTrack::add_clipPlayableCreated(ClipPlayableCreated* handler)
{
    std::atomic_ref<ClipPlayableCreated*> slot(s_ClipPlayableCreated);
    ClipPlayableCreated* seen = slot.load();
    while (!slot.compare_exchange_weak(seen, ClipPlayableCreated::Combine(seen, handler)))
    {
    }
}

void TimelineTrack::remove_clipPlayableCreated(ClipPlayableCreated* handler)
{
    std::atomic_ref<ClipPlayableCreated*> slot(s_ClipPlayableCreated);
    ClipPlayableCreated* seen = slot.load();
    while (!slot.compare_exchange_weak(seen, ClipPlayableCreated::Remove(seen, handler)))
    {
    }
}

// ---- Preview properties ----
void TimelineTrack::CollectPreviewProperties(PlayableDirector* director, vexrt::Object* collector)
{
    GameObject* go = GetGameObjectBinding(director);
    if (Live(go))
        IPreviewPropertyCollector::PushActiveGameObject(collector, go);
    if (Live(curves))
        IPreviewPropertyCollector::AddFromClip(collector, curves);
    TrackClipArray* list = GetClips();
    for (int32_t i = 0; i < int32_t(list->Length()); ++i)
    {
        vexrt::Ref clip = list->Elements()[i];
        VexalEngine::Object* parameters = clip->get_animatedParameters();
        VexalEngine::Object* asset = clip->get_asset();
        if (!Live(parameters) || !Live(asset))
            continue;
        IPreviewPropertyCollector::AddFromClipForAsset(collector, asset, parameters);
        if (vexrt::FindInterfaceTable(asset->GetClass(), vexrt::ClassOf<IPreviewPropertySource>()))
            IPreviewPropertySource::GatherProperties(asset, director, collector);
    }
    // Child lists in stored data may lead back to a track met already: it is not walked again.
    std::vector<TimelineTrack*> walk;
    struct Scope
    {
        bool top = t_PreviewWalk == nullptr;
        Scope(std::vector<TimelineTrack*>& own, TimelineTrack* self)
        {
            if (top)
            {
                own.push_back(self);
                t_PreviewWalk = &own;
            }
        }
        ~Scope()
        {
            if (top)
                t_PreviewWalk = nullptr;
        }
    } scope(walk, this);
    TrackArray* childTracks = GetChildTracks();
    for (int32_t i = 0; i < int32_t(childTracks->Length()); ++i)
    {
        vexrt::Ref child = childTracks->Elements()[i];
        if (EnterChild(*t_PreviewWalk, this, child))
            child->CollectPreviewProperties(director, collector);
    }
    if (Live(go))
        IPreviewPropertyCollector::PopActiveGameObject(collector);
}

// ---- Serialization ----
void TimelineTrack::OnBeforeSerialize()
{
    version = kLatestVersion;
    if (children)
        for (int32_t i = children->get_Count() - 1; i >= 0; --i)
        {
            TimelineTrack* child = AsTrack(children->get_Item(i));
            if (child && child->parent != this)
                child->parent = this;
        }
    OnBeforeTrackSerialize();
}

void TimelineTrack::OnAfterDeserialize()
{
    clipCache = nullptr;
    InvalidateTrackCaches();
    if (version < kLatestVersion)
        OnUpgradeFromVersion(version);
    OnAfterTrackDeserialize();
}
} // namespace VexalEngine::Timeline
