#include "Runtime/Camera/ReflectionProbeAnchorManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/DynamicArray.h"

TestHook<AnchorReflectionProbeQuery> gAnchorReflectionProbeHook;

namespace
{
ReflectionProbeAnchorManager* s_Manager = nullptr;

Transform* FindLoadedTransform(int32_t instanceID) { return instanceID != 0 ? dynamic_cast<Transform*>(Object::IDToPointer(instanceID)) : nullptr; }

void SetWatched(Transform& transform, bool watched)
{
    const TransformAccess a = transform.GetTransformAccess();
    GetTransformChangeDispatch().SetSystemInterested(*a.hierarchy, a.index, ReflectionProbeAnchorManager::GetChangeSystem(), watched);
    GetTransformHierarchyChangeDispatch().SetSystemInterested(*a.hierarchy, a.index, ReflectionProbeAnchorManager::GetHierarchyChangeSystem(), watched);
}
} // namespace

void ReflectionProbeAnchorManager::Create()
{
    if (s_Manager != nullptr)
        return;
    s_Manager = VX_NEW(ReflectionProbeAnchorManager, kMemDefault);
    s_ChangeSystem = GetTransformChangeDispatch().RegisterSystem("ReflectionProbeAnchorManager::kChangeSystem", kTransformChangePosition);
    s_HierarchyChangeSystem = GetTransformHierarchyChangeDispatch().RegisterSystem("ReflectionProbeAnchorManager::kHierarchyChangeSystem",
                                                                                   kHierarchyChangeDestroyed, &OnHierarchyChanged);
}

void ReflectionProbeAnchorManager::Destroy()
{
    if (s_Manager == nullptr)
        return;
    VX_DELETE(s_Manager, kMemDefault);
    s_Manager = nullptr;
    GetTransformChangeDispatch().UnregisterSystem(s_ChangeSystem);
    GetTransformHierarchyChangeDispatch().UnregisterSystem(s_HierarchyChangeSystem);
}

ReflectionProbeAnchorManager* ReflectionProbeAnchorManager::Get() { return s_Manager; }

void ReflectionProbeAnchorManager::Resolve(int32_t, Anchor& anchor, Transform& transform)
{
    SetWatched(transform, true);
    anchor.position = transform.GetPosition();
    anchor.pending = 0;
}

void ReflectionProbeAnchorManager::AddAnchor(int32_t instanceID)
{
    if (instanceID == 0)
        return;
    Anchor& anchor = m_Anchors.emplace(instanceID, Anchor{1, 0, Vector3f(0, 0, 0)}).first->second;
    if (anchor.referenceCount == 0)
    {
        if (Transform* transform = FindLoadedTransform(instanceID))
            Resolve(instanceID, anchor, *transform);
        else
        {
            anchor.pending = 1;
            m_Pending.insert(instanceID);
        }
    }
    ++anchor.referenceCount;
}

void ReflectionProbeAnchorManager::RemoveAnchor(int32_t instanceID)
{
    if (instanceID == 0)
        return;
    auto it = m_Anchors.find(instanceID);
    if (it == m_Anchors.end() || --it->second.referenceCount != 0)
        return;
    if (it->second.pending != 0)
        m_Pending.erase(instanceID);
    else if (Transform* transform = FindLoadedTransform(instanceID))
        SetWatched(*transform, false);
    m_Anchors.erase(it);
}

void ReflectionProbeAnchorManager::Update()
{
    dynamic_array<int32_t> resolved(kMemTempAlloc);
    for (int32_t id : m_Pending)
        if (Transform* transform = FindLoadedTransform(id))
        {
            Resolve(id, m_Anchors[id], *transform);
            resolved.push_back(id);
        }
    for (int32_t id : resolved)
        m_Pending.erase(id);

    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    GetTransformChangeDispatch().GetAndClearChangedTransforms(s_ChangeSystem, changed);
    for (const TransformAccess& a : changed)
    {
        auto it = m_Anchors.find(a.hierarchy->transforms[a.index]->GetInstanceID());
        if (it != m_Anchors.end())
            it->second.position = GetWorldPosition(*a.hierarchy, a.index);
    }
}

// A watched transform leaves its tree: resolve it again at the next Update.
void ReflectionProbeAnchorManager::OnHierarchyChanged(const TransformAccess* pairs, uint32_t count)
{
    if (s_Manager == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform& transform = *pairs[i].hierarchy->transforms[pairs[i].index];
        const int32_t id = transform.GetInstanceID();
        auto it = s_Manager->m_Anchors.find(id);
        if (it == s_Manager->m_Anchors.end())
            continue;
        GetTransformChangeDispatch().SetSystemInterested(*pairs[i].hierarchy, pairs[i].index, s_ChangeSystem, false);
        GetTransformHierarchyChangeDispatch().SetSystemInterested(*pairs[i].hierarchy, pairs[i].index, s_HierarchyChangeSystem, false);
        it->second.pending = 1;
        s_Manager->m_Pending.insert(id);
    }
}

Vector3f ReflectionProbeAnchorManager::GetAnchorPosition(const Transform& transform) const
{
    auto it = m_Anchors.find(transform.GetInstanceID());
    return it != m_Anchors.end() ? it->second.position : Vector3f(0, 0, 0);
}

bool ReflectionProbeAnchorManager::IsAnchor(const Transform& transform) const { return m_Anchors.find(transform.GetInstanceID()) != m_Anchors.end(); }

const ReflectionProbeAnchorManager::Anchor* ReflectionProbeAnchorManager::Find(int32_t instanceID) const
{
    auto it = m_Anchors.find(instanceID);
    return it != m_Anchors.end() ? &it->second : nullptr;
}

ProbeSelection ReflectionProbeAnchorManager::GetProbeSelection(Transform* anchor, const AABB& nodeBounds) const
{
    ProbeSelection selection{nodeBounds, -1, -1};
    if (anchor == nullptr)
        return selection;
    int16_t index = -1, importance = -1;
    if (AnchorReflectionProbeQuery* query = gAnchorReflectionProbeHook.Resolve(&AnchorReflectionProbe))
        if (query(*anchor, index, importance) && index != -1)
        {
            selection.forcedProbeIndex = index;
            selection.forcedProbeImportance = importance;
            return selection;
        }
    selection.bounds = AABB(GetAnchorPosition(*anchor), nodeBounds.extent);
    return selection;
}
