// The LOD group component: its stored form from hand-laid bytes, and its life in the manager
// and on its renderers' scene nodes.
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/Tests/ObjectTransferTestSupport.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/LOD/LODGroup.h"
#include "Runtime/Graphics/Renderer/Tests/RendererTestSupport.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
class LODGroupComponentTest : public RendererOnDeviceTest<>
{
protected:
    const SceneNode& NodeOf(const Renderer& renderer) { return Scene().GetNodes()[renderer.GetSceneHandle()]; }
    // A group on an inactive game object at (0, 0, 5), scale 2, its centre (1, 0, 0) and size 1.5,
    // of three levels: `near` in level 0, `far` in levels 1 and 2.
    LODGroup& MakeGroup(Renderer& near, Renderer& far)
    {
        GameObject& go = MakeGameObject("Group", false);
        Transform& t = *go.QueryComponent<Transform>();
        t.SetPosition(Vector3f(0, 0, 5));
        t.SetLocalScale(Vector3f(2, -2, 1));
        LODGroup& group = Add<LODGroup>(go);
        group.m_ReferencePoint = Vector3f(1, 0, 0);
        group.m_Size = 1.5f;
        const float heights[3] = {0.5f, 0.25f, 0.1f};
        for (float h : heights)
            group.m_Levels.emplace_back().relativeHeight = h;
        group.m_Levels[0].renderers.push_back(PPtr<Renderer>(near.GetInstanceID()));
        group.m_Levels[1].renderers.push_back(PPtr<Renderer>(far.GetInstanceID()));
        group.m_Levels[2].renderers.push_back(PPtr<Renderer>(far.GetInstanceID()));
        return group;
    }
};

// enabled, centre, size, fade mode, animated, billboard, then two levels of one renderer each.
StoredBytes LayGroup(int32_t first, int32_t second)
{
    StoredBytes b;
    b.UInt8(1).Pad();
    b.Float(0.5f).Float(1.0f).Float(-2.0f).Float(3.0f).Int32(1).UInt8(1).UInt8(0).Pad();
    b.Int32(2);
    b.Float(0.4f).Float(0.25f).Int32(1).Int32(first).Int64(0);
    b.Float(0.05f).Float(0.0f).Int32(1).Int32(second).Int64(0);
    return b;
}
} // namespace

TEST_F(LODGroupComponentTest, StoredFormReadsFromHandLaidBytesAndWritesThemBack)
{
    MeshRenderer& a = MakeMeshRenderer("A");
    MeshRenderer& b = MakeMeshRenderer("B");
    const StoredBytes stored = LayGroup(a.GetInstanceID(), b.GetInstanceID());
    LODGroup& group = Add<LODGroup>(MakeGameObject("Group", false));
    ASSERT_EQ(ReadObject(group, stored.bytes, kTransferSkipObjectLinks), stored.bytes.size());
    EXPECT_TRUE(group.GetEnabled());
    EXPECT_EQ(group.m_ReferencePoint, Vector3f(0.5f, 1.0f, -2.0f));
    EXPECT_EQ(group.m_Size, 3.0f);
    EXPECT_EQ(group.m_FadeMode, kLODFadeCrossFade);
    EXPECT_TRUE(group.m_AnimateCrossFading);
    EXPECT_FALSE(group.m_BillboardLastLevel);
    ASSERT_EQ(group.m_Levels.size(), 2u);
    EXPECT_EQ(group.m_Levels[0].relativeHeight, 0.4f);
    EXPECT_EQ(group.m_Levels[0].fadeWidth, 0.25f);
    EXPECT_EQ(group.m_Levels[1].relativeHeight, 0.05f);
    ASSERT_EQ(group.m_Levels[1].renderers.size(), 1u);
    EXPECT_EQ(group.m_Levels[1].renderers[0].GetInstanceID(), b.GetInstanceID());
    EXPECT_EQ(WriteObject(group, kTransferSkipObjectLinks), stored.bytes);
}

TEST_F(LODGroupComponentTest, AFileOfNineLevelsOrAnUnknownFadeModeIsClamped)
{
    LODGroup& group = Add<LODGroup>(MakeGameObject("Group", false));
    group.m_Levels.resize_initialized(9);
    group.m_FadeMode = 7;
    group.CheckConsistency();
    EXPECT_EQ(group.m_Levels.size(), 8u);
    EXPECT_EQ(group.m_FadeMode, kLODFadeNone);
}

TEST_F(LODGroupComponentTest, AnActiveGroupHoldsAWorldRecordAndMarksItsRenderersNodes)
{
    ScopedRuntimeInitializations startUp; // the manager, as the player makes it
    ASSERT_NE(GetLODGroupManager(), nullptr);
    MeshRenderer& near = MakeMeshRenderer("Near");
    MeshRenderer& far = MakeMeshRenderer("Far");
    LODGroup& group = MakeGroup(near, far);
    EXPECT_EQ(group.GetRecordIndex(), 0);
    EXPECT_EQ(NodeOf(near).GetLODGroup(), 0u);

    group.GetGameObject().Activate();
    const int32_t record = group.GetRecordIndex();
    ASSERT_GT(record, 0);
    const LODGroupRecord& r = GetLODGroupManager()->GetRecords()[record];
    // Centre: position + scale × point; size: 1.5 × the largest absolute scale.
    EXPECT_EQ(r.worldReferencePoint, Vector3f(2, 0, 5));
    EXPECT_FLOAT_EQ(r.worldSize, 3.0f);
    EXPECT_EQ(r.levelCount, 3);
    EXPECT_FLOAT_EQ(r.distances[0], 6.0f);
    EXPECT_FLOAT_EQ(r.distances[2], 30.0f);
    EXPECT_EQ(NodeOf(near).GetLODGroup(), uint32_t(record));
    EXPECT_EQ(NodeOf(near).lodMask, 1u);
    EXPECT_EQ(NodeOf(far).GetLODGroup(), uint32_t(record));
    EXPECT_EQ(NodeOf(far).lodMask, 6u);

    // A renderer that leaves the scene and comes back is still in its levels.
    far.SetEnabled(false);
    far.SetEnabled(true);
    ASSERT_TRUE(far.IsInScene());
    EXPECT_EQ(NodeOf(far).GetLODGroup(), uint32_t(record));
    EXPECT_EQ(NodeOf(far).lodMask, 6u);

    // Leaving frees the record and the nodes; the next group takes the record again.
    group.GetGameObject().Deactivate(DeactivateNormal);
    EXPECT_EQ(group.GetRecordIndex(), 0);
    EXPECT_EQ(GetLODGroupManager()->GetRecords()[record].levelCount, 0);
    EXPECT_EQ(NodeOf(near).GetLODGroup(), 0u);
    EXPECT_EQ(NodeOf(far).lodMask, 0u);
    const size_t records = GetLODGroupManager()->GetRecords().size();
    LODGroup& other = MakeGroup(far, near);
    other.GetGameObject().Activate();
    EXPECT_EQ(other.GetRecordIndex(), record);
    EXPECT_EQ(GetLODGroupManager()->GetRecords().size(), records);
    EXPECT_EQ(NodeOf(far).lodMask, 1u);
}

// A drawn renderer carries the levels that list it into its render node; one destroyed while the
// group is active leaves the group's list, so nothing there points at freed memory.
TEST_F(LODGroupComponentTest, RenderNodesCarryTheLevelsAndADestroyedRendererLeavesTheGroup)
{
    ScopedRuntimeInitializations startUp;
    Mesh& mesh = MakeMesh(1);
    MeshRenderer& near = MakeMeshRenderer("Near", &mesh);
    MeshRenderer& far = MakeMeshRenderer("Far", &mesh);
    MeshRenderer& alone = MakeMeshRenderer("Alone", &mesh);
    LODGroup& group = MakeGroup(near, far);
    group.GetGameObject().Activate();
    ASSERT_GT(group.GetRecordIndex(), 0);

    const struct
    {
        MeshRenderer* renderer;
        uint8_t mask;
    } rows[] = {{&near, 1}, {&far, 6}, {&alone, 0}};
    for (const auto& row : rows)
    {
        RenderNodeQueue queue(kMemTempJobAlloc);
        queue.nodes.resize_initialized(1);
        PageAllocationCursor cursor;
        ASSERT_EQ(row.renderer->AddAsRenderNode(queue, AddRenderNodeArgs{0, 0, &cursor, nullptr}), 0);
        EXPECT_EQ(queue.nodes[0].lodMask, row.mask) << row.renderer->GetName();
    }

    ASSERT_EQ(group.GetData().renderers.size(), 2u);
    DestroyObjectHighLevel(&far.GetGameObject());
    ASSERT_EQ(group.GetData().renderers.size(), 1u);
    EXPECT_EQ(group.GetData().renderers[0], &near);
    group.GetGameObject().Deactivate(DeactivateNormal);
    EXPECT_EQ(NodeOf(near).GetLODGroup(), 0u);
}
