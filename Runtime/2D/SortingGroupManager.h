#pragma once
// Sorting groups make every renderer below them sort as one unit. The manager keeps the
// registered groups (a group's index is its ID), refreshes the dirty ones once per frame
// and publishes one record per root group for the renderer scene's sort.
#include <cstdint>
#include "Runtime/2D/SortingEntries.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"

class GameObject;
class Transform;

// What the manager expects of a sorting-group component.
class SortingGroup
{
public:
    virtual GameObject& GetGroupGameObject() = 0;
    virtual Transform& GetGroupTransform() = 0;
    virtual bool IsGroupEnabled() const = 0;
    virtual bool IsGroupActive() const = 0;
    virtual void Refresh() = 0;

    uint32_t m_Index = kNoSortingGroupID; // in the manager; kNoSortingGroupID when not registered
    uint8_t m_Dirty = 0;
    uint32_t m_NestingID = kNoSortingGroupID; // of the enclosing group; kNoSortingGroupID for a root
    int32_t m_SortingWord = 0;                // low half first in the key, both signed 16-bit
    SortingGroup* m_DirtyPrev = nullptr;
    SortingGroup* m_DirtyNext = nullptr;
    bool m_InDirtyList = false;

protected:
    ~SortingGroup() = default;
};

struct SortingGroupRecord
{
    Vector3f position;
    Vector3f scale; // (1, 1, 1)
    uint32_t sortKey;
};
static_assert(sizeof(SortingGroupRecord) == 28);

// Both halves of the word made unsigned, the low half in the upper 16 bits.
uint32_t CalculateSortingGroupKey(int32_t sortingWord);

class SortingGroupManager
{
public:
    SortingGroupManager();
    ~SortingGroupManager();

    void Update();
    void CopyRecords(dynamic_array<SortingGroupRecord>& destination) const;
    void MarkDirty(uint32_t id);
    // Sets the group's dirty byte; a registered group moves to the end of the dirty list.
    void MarkGroupDirty(SortingGroup& group);

    void RegisterGroup(SortingGroup& group);
    void UnregisterGroup(SortingGroup& group);
    size_t GetGroupCount() const { return m_Groups.size(); }
    SortingGroup* GetGroup(uint32_t id) const { return m_Groups[id]; }
    const dynamic_array<SortingGroupRecord>& GetRecords() const { return m_Records; }

private:
    void Unlink(SortingGroup& group);
    void Append(SortingGroup& group);

    dynamic_array<SortingGroup*> m_Groups;
    dynamic_array<SortingGroupRecord> m_Records;
    SortingGroup* m_DirtyFirst = nullptr;
    SortingGroup* m_DirtyLast = nullptr;
};

// Null before start-up and after shut-down.
SortingGroupManager* GetSortingGroupManager();
void CreateSortingGroupManager();
void DestroySortingGroupManager();

// Called whenever a renderer's sorting key is updated.
void UpdateRendererSortingGroup(ISortingEntries& renderer);
// The nearest enabled, active and registered group on the renderer's game object or above.
SortingGroup* FindEnclosingSortingGroup(const ISortingEntries& renderer);
// Every entry's group ID to kNoSortingGroupID, orders kept.
void ClearRendererSortingGroups(ISortingEntries& renderer);
