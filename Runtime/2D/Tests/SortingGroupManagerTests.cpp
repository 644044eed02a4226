#include <gtest/gtest.h>
#include <vector>
#include "Runtime/2D/SortingGroupManager.h"
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// A renderer with two sorting entries, as a sprite mask has.
class TwoEntryRenderer : public ISortingEntries
{
public:
    uint64_t data[2] = {};
    GameObject* gameObject = nullptr;

    int GetSortingDataCount() const override { return 2; }
    uint32_t GetSortingGroupID(int entry) const override { return uint32_t(data[entry] >> 44); }
    void SetSortingGroupID(uint32_t id, int entry) override
    {
        data[entry] = (data[entry] & ~(uint64_t(0xFFFFF) << 44)) | (uint64_t(id & 0xFFFFF) << 44);
    }
    GameObject* GetSortingGameObject() const override { return gameObject; }
};

uint64_t Entry(uint32_t groupID, uint32_t order, uint32_t sortKey) { return (uint64_t((groupID << 12) | order) << 32) | sortKey; }

class FakeGroup : public SortingGroup
{
public:
    FakeGroup(GameObject& go, std::vector<FakeGroup*>& log) : m_Go(go), m_Log(log) {}
    GameObject& GetGroupGameObject() override { return m_Go; }
    Transform& GetGroupTransform() override { return *m_Go.QueryComponent<Transform>(); }
    bool IsGroupEnabled() const override { return enabled; }
    bool IsGroupActive() const override { return true; }
    void Refresh() override
    {
        m_Dirty = 0;
        m_Log.push_back(this);
    }
    bool enabled = true;

private:
    GameObject& m_Go;
    std::vector<FakeGroup*>& m_Log;
};

class SortingGroupManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Transform::InstallGameObjectHierarchy();
        CreateSortingGroupManager();
    }
    void TearDown() override
    {
        DestroySortingGroupManager();
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
                DeleteObjectInternal(o);
    }
    GameObject& MakeGameObject(GameObject* parent = nullptr, const Vector3f& position = Vector3f::zero)
    {
        GameObject* go = CreateObjectFromCode<GameObject>();
        Transform* t = CreateObjectFromCode<Transform>();
        objects.push_back(go->GetInstanceID());
        objects.push_back(t->GetInstanceID());
        go->AddComponentInternal(t);
        if (parent != nullptr)
            t->SetParent(parent->QueryComponent<Transform>(), 0);
        t->SetPosition(position);
        go->Activate();
        return *go;
    }
    SortingGroupManager& Manager() { return *GetSortingGroupManager(); }

    std::vector<int32_t> objects;
    std::vector<FakeGroup*> refreshed;
};
} // namespace

TEST(SortingGroupKey, LowHalfFirstBothMadeUnsigned)
{
    const struct
    {
        int16_t low, high;
        uint32_t key;
    } cases[] = {{0, 0, 0x80008000u}, {-1, 0, 0x7FFF8000u}, {32767, -32768, 0xFFFF0000u}, {-32768, 5, 0x00008005u}};
    for (const auto& c : cases)
        EXPECT_EQ(CalculateSortingGroupKey(int32_t((uint32_t(uint16_t(c.high)) << 16) | uint16_t(c.low))), c.key) << c.low << " " << c.high;
}

TEST_F(SortingGroupManagerTest, StartUpInstallsTheLoopBodyAndShutDownRemovesIt)
{
    ASSERT_NE(GetSortingGroupManager(), nullptr);
    EXPECT_NE(GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::PostLateUpdate_SortingGroupsUpdate), nullptr);
    DestroySortingGroupManager();
    EXPECT_EQ(GetSortingGroupManager(), nullptr);
    EXPECT_EQ(GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::PostLateUpdate_SortingGroupsUpdate), nullptr);
    CreateSortingGroupManager();
}

TEST_F(SortingGroupManagerTest, WithoutGroupsNothingIsRefreshedAndNoRecordIsCopied)
{
    Manager().Update();
    dynamic_array<SortingGroupRecord> records(kMemTempAlloc);
    records.push_back(SortingGroupRecord{Vector3f::one, Vector3f::one, 7});
    Manager().CopyRecords(records);
    EXPECT_TRUE(records.empty());
}

TEST_F(SortingGroupManagerTest, ARendererOutsideAnyGroupGetsNoGroupAndKeepsItsOrdersAndKeys)
{
    TwoEntryRenderer renderer;
    renderer.gameObject = &MakeGameObject(&MakeGameObject());
    renderer.data[0] = Entry(kNoSortingGroupID, 5, 0x80008000u);
    renderer.data[1] = Entry(3, 9, 0x7FFF8000u); // a stale group in the second entry
    UpdateRendererSortingGroup(renderer);
    EXPECT_EQ(renderer.data[0], Entry(kNoSortingGroupID, 5, 0x80008000u));
    EXPECT_EQ(renderer.data[1], Entry(kNoSortingGroupID, 9, 0x7FFF8000u));
}

TEST_F(SortingGroupManagerTest, MarkDirtyIgnoresNoGroupAndUnknownIDs)
{
    GameObject& go = MakeGameObject();
    FakeGroup group(go, refreshed);
    Manager().RegisterGroup(group);
    for (uint32_t id : {kNoSortingGroupID, 1u, 1000u})
        Manager().MarkDirty(id);
    EXPECT_EQ(group.m_Dirty, 0);
    Manager().Update();
    EXPECT_TRUE(refreshed.empty());
    Manager().UnregisterGroup(group);
}

TEST_F(SortingGroupManagerTest, DirtyGroupsRefreshInListOrderAndRootsPublishRecords)
{
    GameObject& outer = MakeGameObject(nullptr, Vector3f(1, 2, 3));
    GameObject& inner = MakeGameObject(&outer, Vector3f(4, 5, 6));
    GameObject& leaf = MakeGameObject(&inner);
    FakeGroup a(outer, refreshed), b(inner, refreshed);
    Manager().RegisterGroup(a);
    Manager().RegisterGroup(b);
    EXPECT_EQ(a.m_Index, 0u);
    EXPECT_EQ(b.m_Index, 1u);
    a.m_SortingWord = int32_t(0x0000FFFF); // low half -1, high half 0
    b.m_NestingID = 0;

    // The renderer below `inner` finds it; an ID it already carries marks that group.
    TwoEntryRenderer renderer;
    renderer.gameObject = &leaf;
    renderer.data[0] = Entry(kNoSortingGroupID, 0, 0);
    UpdateRendererSortingGroup(renderer);
    EXPECT_EQ(b.m_Dirty, 1);
    renderer.data[0] = Entry(0, 0, 0);
    UpdateRendererSortingGroup(renderer);
    EXPECT_EQ(a.m_Dirty, 1);
    Manager().MarkDirty(1); // already in the list: moves behind `a`

    Manager().Update();
    ASSERT_EQ(refreshed.size(), 2u);
    EXPECT_EQ(refreshed[0], &a);
    EXPECT_EQ(refreshed[1], &b);
    const dynamic_array<SortingGroupRecord>& records = Manager().GetRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].position, Vector3f(1, 2, 3));
    EXPECT_EQ(records[0].scale, Vector3f::one);
    EXPECT_EQ(records[0].sortKey, 0x7FFF8000u);
    EXPECT_EQ(records[1].sortKey, 0u); // nested: left as it was

    refreshed.clear();
    Manager().Update(); // nothing dirty any more
    EXPECT_TRUE(refreshed.empty());

    Manager().UnregisterGroup(b);
    Manager().UnregisterGroup(a);
}

TEST_F(SortingGroupManagerTest, AGroupThatCannotBeUsedPassesTheSearchToItsParent)
{
    GameObject& top = MakeGameObject();
    GameObject& middle = MakeGameObject(&top);
    GameObject& leaf = MakeGameObject(&middle);
    FakeGroup outer(top, refreshed), disabled(middle, refreshed);
    disabled.enabled = false;
    Manager().RegisterGroup(outer);
    Manager().RegisterGroup(disabled);
    TwoEntryRenderer renderer;
    renderer.gameObject = &leaf;
    EXPECT_EQ(FindEnclosingSortingGroup(renderer), &outer);
    outer.enabled = false;
    EXPECT_EQ(FindEnclosingSortingGroup(renderer), nullptr);
    Manager().UnregisterGroup(disabled);
    Manager().UnregisterGroup(outer);
}
