#include "Runtime/Transform/TransformAccessArray.h"
#include <functional>
#include <map>
#include "Runtime/Memory/LabelledSTLAllocator.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/LazyStatic.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
struct TrackedEntry
{
    TransformAccessArray* array;
    uint32_t entry;
};
typedef std::multimap<int32_t, TrackedEntry, std::less<int32_t>, LabelledSTLAllocator<std::pair<const int32_t, TrackedEntry>, kMemTransformId>> TrackedMap;

LazyStaticObject<TrackedMap> s_Tracked(kMemTransform, "Transform", "TransformAccessArrays");
RuntimeInitCleanupNode s_TrackerNode;

int32_t SlotInstanceID(const TransformAccess& pair) { return pair.hierarchy->transforms[pair.index]->GetInstanceID(); }

void SetTrackerInterest(const TransformAccess& at, bool interested)
{
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    dispatch.SetSystemInterested(*at.hierarchy, at.index, TransformAccessArrayTracker::s_ChangeHandle, interested);
    dispatch.SetSystemInterested(*at.hierarchy, at.index, TransformAccessArrayTracker::s_DestroyHandle, interested);
}
}
REGISTER_RUNTIME_INIT_CLEANUP(
    s_TrackerNode, [](void*) { TransformAccessArrayTracker::Initialize(); }, [](void*) { TransformAccessArrayTracker::Cleanup(); }, 0, nullptr);

int32_t TransformAccessArrayTracker::s_ChangeHandle = -1;
int32_t TransformAccessArrayTracker::s_DestroyHandle = -1;

void TransformAccessArrayTracker::Initialize()
{
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    if (s_ChangeHandle == -1)
        s_ChangeHandle = dispatch.RegisterSystem("kTransformAccessArrayChangeHandle", kHierarchyChangeStorageMoved, &OnHierarchyChanged);
    if (s_DestroyHandle == -1)
        s_DestroyHandle = dispatch.RegisterSystem("kTransformAccessArrayDestroyHandle", kHierarchyChangeDestroyed, &OnTransformDestroyed);
}

void TransformAccessArrayTracker::Cleanup()
{
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    dispatch.UnregisterSystem(s_ChangeHandle);
    dispatch.UnregisterSystem(s_DestroyHandle);
}

void TransformAccessArrayTracker::OnHierarchyChanged(const TransformAccess* pairs, uint32_t count)
{
    TrackedMap& tracked = *s_Tracked;
    for (uint32_t i = 0; i < count; ++i)
    {
        auto range = tracked.equal_range(SlotInstanceID(pairs[i]));
        for (auto it = range.first; it != range.second; ++it)
        {
            it->second.array->m_Elements[it->second.entry] = pairs[i];
            it->second.array->m_Dirty = true;
        }
    }
}

void TransformAccessArrayTracker::OnTransformDestroyed(const TransformAccess* pairs, uint32_t count)
{
    TrackedMap& tracked = *s_Tracked;
    for (uint32_t i = 0; i < count; ++i)
    {
        auto range = tracked.equal_range(SlotInstanceID(pairs[i]));
        if (range.first == range.second)
            continue;
        const TrackedEntry& first = range.first->second;
        SetTrackerInterest(first.array->m_Elements[first.entry], false);
        for (auto it = range.first; it != range.second; ++it)
        {
            it->second.array->m_Elements[it->second.entry] = TransformAccess{nullptr, 0};
            it->second.array->m_Dirty = true;
        }
        tracked.erase(range.first, range.second);
    }
}

size_t TransformAccessArrayTracker::CountEntries(int32_t instanceID)
{
    TrackedMap* tracked = s_Tracked.GetIfCreated();
    return tracked ? tracked->count(instanceID) : 0;
}

uint32_t TransformAccessArray::Add(Transform& transform)
{
    TransformAccess at = transform.GetTransformAccess();
    uint32_t entry = uint32_t(m_Elements.size());
    m_Elements.push_back(at);
    s_Tracked->emplace(transform.GetInstanceID(), TrackedEntry{this, entry});
    SetTrackerInterest(at, true);
    m_Dirty = true;
    return entry;
}

TransformAccessArray::~TransformAccessArray()
{
    TrackedMap* tracked = s_Tracked.GetIfCreated();
    if (tracked == nullptr)
        return;
    for (const TransformAccess& at : m_Elements)
    {
        if (at.hierarchy == nullptr)
            continue;
        auto range = tracked->equal_range(SlotInstanceID(at));
        for (auto it = range.first; it != range.second;)
            it = it->second.array == this ? tracked->erase(it) : std::next(it);
        // Another array may still follow the transform.
        if (tracked->count(SlotInstanceID(at)) == 0)
            SetTrackerInterest(at, false);
    }
}
