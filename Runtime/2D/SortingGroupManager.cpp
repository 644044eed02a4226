#include "Runtime/2D/SortingGroupManager.h"
#include <new>
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
SortingGroupManager* s_Manager = nullptr;

void UpdateSortingGroups()
{
    if (s_Manager != nullptr)
        s_Manager->Update();
}
} // namespace

uint32_t CalculateSortingGroupKey(int32_t sortingWord)
{
    const uint32_t low = (uint32_t(int16_t(sortingWord & 0xFFFF)) + 32768u) & 0xFFFFu;
    const uint32_t high = (uint32_t(int16_t(uint32_t(sortingWord) >> 16)) + 32768u) & 0xFFFFu;
    return low * 65536u + high;
}

SortingGroupManager::SortingGroupManager() : m_Groups(kMemDynamicArray), m_Records(kMemDynamicArray) {}

SortingGroupManager::~SortingGroupManager()
{
    for (SortingGroup* g : m_Groups)
    {
        g->m_Index = kNoSortingGroupID;
        g->m_DirtyPrev = g->m_DirtyNext = nullptr;
        g->m_InDirtyList = false;
    }
}

void SortingGroupManager::Unlink(SortingGroup& g)
{
    if (!g.m_InDirtyList)
        return;
    (g.m_DirtyPrev ? g.m_DirtyPrev->m_DirtyNext : m_DirtyFirst) = g.m_DirtyNext;
    (g.m_DirtyNext ? g.m_DirtyNext->m_DirtyPrev : m_DirtyLast) = g.m_DirtyPrev;
    g.m_DirtyPrev = g.m_DirtyNext = nullptr;
    g.m_InDirtyList = false;
}

void SortingGroupManager::Append(SortingGroup& g)
{
    g.m_DirtyPrev = m_DirtyLast;
    g.m_DirtyNext = nullptr;
    (m_DirtyLast ? m_DirtyLast->m_DirtyNext : m_DirtyFirst) = &g;
    m_DirtyLast = &g;
    g.m_InDirtyList = true;
}

void SortingGroupManager::MarkGroupDirty(SortingGroup& group)
{
    group.m_Dirty = 1;
    if (group.m_Index == kNoSortingGroupID || m_DirtyLast == &group)
        return;
    Unlink(group);
    Append(group);
}

void SortingGroupManager::MarkDirty(uint32_t id)
{
    if (id == kNoSortingGroupID || id >= m_Groups.size())
        return;
    MarkGroupDirty(*m_Groups[id]);
}

void SortingGroupManager::RegisterGroup(SortingGroup& group)
{
    if (group.m_Index != kNoSortingGroupID)
        return;
    group.m_Index = uint32_t(m_Groups.size());
    m_Groups.push_back(&group);
}

void SortingGroupManager::UnregisterGroup(SortingGroup& group)
{
    const uint32_t id = group.m_Index;
    if (id == kNoSortingGroupID || id >= m_Groups.size() || m_Groups[id] != &group)
        return;
    Unlink(group);
    // The last group takes the freed ID; its renderers are refreshed with it.
    SortingGroup* last = m_Groups.back();
    m_Groups[id] = last;
    last->m_Index = id;
    m_Groups.pop_back();
    group.m_Index = kNoSortingGroupID;
    if (last != &group)
        MarkGroupDirty(*last);
}

void SortingGroupManager::Update()
{
    if (m_Groups.empty())
        return;
    // A refreshed group leaves the list; a group refreshing may mark others dirty.
    while (SortingGroup* g = m_DirtyFirst)
    {
        Unlink(*g);
        g->Refresh();
    }
    m_Records.resize_initialized(m_Groups.size());
    for (size_t i = 0; i < m_Groups.size(); ++i)
    {
        SortingGroup& g = *m_Groups[i];
        if (g.m_NestingID != kNoSortingGroupID)
            continue;
        m_Records[i] = SortingGroupRecord{g.GetGroupTransform().GetPosition(), Vector3f::one, CalculateSortingGroupKey(g.m_SortingWord)};
    }
}

void SortingGroupManager::CopyRecords(dynamic_array<SortingGroupRecord>& destination) const
{
    destination.assign(m_Records.begin(), m_Records.end());
}

SortingGroupManager* GetSortingGroupManager() { return s_Manager; }

void CreateSortingGroupManager()
{
    if (s_Manager == nullptr)
        s_Manager = VX_NEW(SortingGroupManager, kMemManager);
    GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::PostLateUpdate_SortingGroupsUpdate) = &UpdateSortingGroups;
}

void DestroySortingGroupManager()
{
    PlayerLoopUpdateFunction*& body = GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::PostLateUpdate_SortingGroupsUpdate);
    if (body == &UpdateSortingGroups)
        body = nullptr;
    VX_DELETE(s_Manager, kMemManager);
    s_Manager = nullptr;
}

namespace
{
SortingGroup* RegisteredGroupOn(GameObject& go)
{
    if (s_Manager == nullptr)
        return nullptr;
    for (size_t i = 0; i < s_Manager->GetGroupCount(); ++i)
        if (&s_Manager->GetGroup(uint32_t(i))->GetGroupGameObject() == &go)
            return s_Manager->GetGroup(uint32_t(i));
    return nullptr;
}

GameObject* ParentGameObject(GameObject& go)
{
    Transform* t = go.QueryComponent<Transform>();
    Transform* parent = t != nullptr ? t->GetParent() : nullptr;
    return parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
}
} // namespace

SortingGroup* FindEnclosingSortingGroup(const ISortingEntries& renderer)
{
    // Only registered groups can be found; an unusable one passes the search to its parent.
    for (GameObject* go = renderer.GetSortingGameObject(); go != nullptr; go = ParentGameObject(*go))
        if (SortingGroup* g = RegisteredGroupOn(*go); g != nullptr && g->IsGroupEnabled() && g->IsGroupActive())
            return g;
    return nullptr;
}

void ClearRendererSortingGroups(ISortingEntries& renderer)
{
    for (int i = 0; i < renderer.GetSortingDataCount(); ++i)
        renderer.SetSortingGroupID(kNoSortingGroupID, i);
}

void UpdateRendererSortingGroup(ISortingEntries& renderer)
{
    if (renderer.GetSortingGroupID(0) != kNoSortingGroupID)
    {
        if (s_Manager != nullptr)
            s_Manager->MarkDirty(renderer.GetSortingGroupID(0));
        return;
    }
    SortingGroup* group = FindEnclosingSortingGroup(renderer);
    if (group == nullptr)
        ClearRendererSortingGroups(renderer);
    else
        s_Manager->MarkGroupDirty(*group);
}

namespace
{
RuntimeInitCleanupNode s_SortingGroupNode;
}
REGISTER_RUNTIME_INIT_CLEANUP(
    s_SortingGroupNode, [](void*) { CreateSortingGroupManager(); }, [](void*) { DestroySortingGroupManager(); }, 0, nullptr);
