#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/ReflectionProbeAnchorManager.h"
#include "Runtime/Camera/Lighting/LightProbeContext.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Tests/Fixtures/ObjectModelTestEnvironment.h"


namespace
{
class AnchorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Transform::InstallGameObjectHierarchy();
        ReflectionProbeAnchorManager::Create();
        manager = ReflectionProbeAnchorManager::Get();
    }
    void TearDown() override
    {
        ReflectionProbeAnchorManager::Destroy();
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
                DeleteObjectInternal(o);
    }
    Transform& Make(const Vector3f& position, Transform* parent = nullptr)
    {
        Transform* t = CreateObjectFromCode<Transform>();
        made.push_back(t->GetInstanceID());
        if (parent != nullptr)
            t->SetParent(parent, 0);
        t->SetLocalPosition(position);
        return *t;
    }
    bool Watched(Transform& t)
    {
        const TransformAccess a = t.GetTransformAccess();
        return GetTransformChangeDispatch().IsSystemInterested(*a.hierarchy, a.index, ReflectionProbeAnchorManager::GetChangeSystem()) &&
               GetTransformHierarchyChangeDispatch().IsSystemInterested(*a.hierarchy, a.index, ReflectionProbeAnchorManager::GetHierarchyChangeSystem());
    }

    ReflectionProbeAnchorManager* manager = nullptr;
    std::vector<int32_t> made;
};

TEST_F(AnchorTest, SharedAnchorIsWatchedUntilItsLastRendererLetsGo)
{
    ASSERT_GE(ReflectionProbeAnchorManager::GetChangeSystem(), 0);
    Transform& anchor = Make(Vector3f(1, 2, 3));
    manager->AddAnchor(anchor.GetInstanceID());
    manager->AddAnchor(anchor.GetInstanceID());
    EXPECT_TRUE(Watched(anchor));
    EXPECT_EQ(manager->GetAnchorPosition(anchor), Vector3f(1, 2, 3));
    manager->RemoveAnchor(anchor.GetInstanceID());
    EXPECT_TRUE(manager->IsAnchor(anchor));
    EXPECT_TRUE(Watched(anchor));
    manager->RemoveAnchor(anchor.GetInstanceID());
    EXPECT_FALSE(manager->IsAnchor(anchor));
    EXPECT_FALSE(Watched(anchor));
    // Instance ID 0 is no anchor.
    manager->AddAnchor(0);
    manager->RemoveAnchor(0);
    EXPECT_EQ(manager->Find(0), nullptr);
}

TEST_F(AnchorTest, AnchorNotLoadedYetIsResolvedAtTheFirstUpdateAfterItLoads)
{
    Transform& stand = Make(Vector3f(0, 0, 0));
    const int32_t later = stand.GetInstanceID();
    // Unload it; the renderer still names it.
    made.pop_back();
    DeleteObjectInternal(&stand);
    manager->AddAnchor(later);
    ASSERT_NE(manager->Find(later), nullptr);
    EXPECT_EQ(manager->Find(later)->pending, 1u);
    EXPECT_TRUE(manager->IsPending(later));
    EXPECT_EQ(manager->Find(later)->position, Vector3f(0, 0, 0));
    manager->Update();
    EXPECT_TRUE(manager->IsPending(later));

    Object* loaded = Object::Produce(Transform::GetTypeStatic(), Transform::GetTypeStatic(), later, kMemBaseObject, CreationMode::Default);
    ASSERT_NE(loaded, nullptr);
    made.push_back(later);
    loaded->ResetToDefaults();
    loaded->InitAfterLoad(kInitAfterLoadDefault);
    static_cast<Transform*>(loaded)->SetLocalPosition(Vector3f(4, 5, 6));
    manager->Update();
    EXPECT_FALSE(manager->IsPending(later));
    EXPECT_EQ(manager->Find(later)->pending, 0u);
    EXPECT_EQ(manager->Find(later)->position, Vector3f(4, 5, 6));
    EXPECT_TRUE(Watched(*static_cast<Transform*>(loaded)));
    manager->RemoveAnchor(later);
}

TEST_F(AnchorTest, MovingTheParentUpdatesTheCachedPositionAtTheNextUpdate)
{
    Transform& parent = Make(Vector3f(10, 0, 0));
    Transform& anchor = Make(Vector3f(0, 1, 0), &parent);
    manager->AddAnchor(anchor.GetInstanceID());
    EXPECT_EQ(manager->GetAnchorPosition(anchor), Vector3f(10, 1, 0));
    parent.SetLocalPosition(Vector3f(-3, 0, 2));
    EXPECT_EQ(manager->GetAnchorPosition(anchor), Vector3f(10, 1, 0));
    manager->Update();
    EXPECT_EQ(manager->GetAnchorPosition(anchor), Vector3f(-3, 1, 2));
    manager->RemoveAnchor(anchor.GetInstanceID());
}

// Re-parented, the anchor keeps being watched in its new tree; destroyed, its record waits as
// pending (its renderers still name it) without reading the tree it left.
TEST_F(AnchorTest, AnAnchorFollowsANewParentAndWaitsAsPendingOnceDestroyed)
{
    Transform& first = Make(Vector3f(10, 0, 0));
    Transform& second = Make(Vector3f(0, 20, 0));
    Transform& anchor = Make(Vector3f(1, 0, 0), &first);
    const int32_t id = anchor.GetInstanceID();
    manager->AddAnchor(id);
    ASSERT_EQ(manager->GetAnchorPosition(anchor), Vector3f(11, 0, 0));

    anchor.SetParent(&second, 0);
    anchor.SetLocalPosition(Vector3f(0, 0, 3));
    manager->Update();
    EXPECT_TRUE(Watched(anchor));
    EXPECT_EQ(manager->GetAnchorPosition(anchor), Vector3f(0, 20, 3));
    second.SetLocalPosition(Vector3f(5, 5, 5));
    manager->Update();
    EXPECT_EQ(manager->GetAnchorPosition(anchor), Vector3f(5, 5, 8));

    made.erase(std::find(made.begin(), made.end(), id));
    DeleteObjectInternal(&anchor);
    ASSERT_NE(manager->Find(id), nullptr);
    EXPECT_EQ(manager->Find(id)->pending, 1u);
    EXPECT_TRUE(manager->IsPending(id));
    second.SetLocalPosition(Vector3f(0, 0, 0));
    manager->Update();
    EXPECT_TRUE(manager->IsPending(id));
    EXPECT_EQ(manager->Find(id)->position, Vector3f(5, 5, 8));
    manager->RemoveAnchor(id);
    EXPECT_EQ(manager->Find(id), nullptr);
    EXPECT_FALSE(manager->IsPending(id));
}

TEST_F(AnchorTest, ProbeSelection)
{
    const AABB node(Vector3f(0, 0, 0), Vector3f(1, 2, 3));
    ProbeSelection none = manager->GetProbeSelection(nullptr, node);
    EXPECT_EQ(none.bounds.center, node.center);
    EXPECT_EQ(none.forcedProbeIndex, -1);
    EXPECT_EQ(none.forcedProbeImportance, -1);

    Transform& anchor = Make(Vector3f(7, 0, 0));
    manager->AddAnchor(anchor.GetInstanceID());
    ProbeSelection moved = manager->GetProbeSelection(&anchor, node);
    EXPECT_EQ(moved.bounds.center, Vector3f(7, 0, 0));
    EXPECT_EQ(moved.bounds.extent, node.extent);
    EXPECT_EQ(moved.forcedProbeIndex, -1);

    // An anchor carrying a registered cube probe forces it and keeps the node's box.
    ScopedTestHook<AnchorReflectionProbeQuery> probes(gAnchorReflectionProbeHook, [](Transform&, int16_t& index, int16_t& importance) {
        index = 4;
        importance = 2;
        return true;
    });
    ProbeSelection forced = manager->GetProbeSelection(&anchor, node);
    EXPECT_EQ(forced.bounds.center, node.center);
    EXPECT_EQ(forced.forcedProbeIndex, 4);
    EXPECT_EQ(forced.forcedProbeImportance, 2);
    manager->RemoveAnchor(anchor.GetInstanceID());
}
TEST_F(AnchorTest, FlattenedNodeTakesItsProbesAtTheAnchor)
{
    Transform& anchor = Make(Vector3f(7, 0, 0));
    manager->AddAnchor(anchor.GetInstanceID());
    static Vector3f searchedAt;
    ScopedTestHook<LightProbeTetrahedronSearch> search(gLightProbeTetrahedronSearchHook,
                                                       [](const LightProbeContext&, const Vector3f& p, int32_t, Vector4f&, int32_t& t) {
                                                           searchedAt = p;
                                                           t = 3;
                                                           return true;
                                                       });
    RenderNode node;
    std::memset(static_cast<void*>(&node), 0, sizeof node);
    node.transform.worldAABB = AABB(Vector3f(1, 1, 1), Vector3f(2, 2, 2));
    node.rendererData.flags = 1u << kRendererLightProbeShift;
    int32_t hint = -1;
    const LightProbeContext context;
    FlattenProbeData(anchor.GetInstanceID(), hint, -1, &context, node);
    EXPECT_EQ(searchedAt, Vector3f(7, 0, 0));
    EXPECT_EQ(node.probeAnchorBounds.center, Vector3f(7, 0, 0));
    EXPECT_EQ(node.probeAnchorBounds.extent, Vector3f(2, 2, 2));
    EXPECT_EQ(hint, 3);
    manager->RemoveAnchor(anchor.GetInstanceID());
}
} // namespace
