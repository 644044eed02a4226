#include <gtest/gtest.h>
#include <memory>
#include "Runtime/Camera/Tests/StandInRenderers.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
class RendererSceneTest : public testing::Test
{
protected:
    // Renderers added unlocked, each with a box that names it.
    void AddRenderers(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            renderers.push_back(std::make_unique<StandInRenderer>(i));
            StandInRenderer& r = *renderers.back();
            r.handle = scene.AddRenderer(r);
            scene.GetWritableBounds()[r.handle] = AABB(Vector3f(float(i), 0, 0), Vector3f(1, 1, 1));
        }
    }
    // Every registered renderer sits at its handle with its own box; the others hold none.
    void ExpectHandlesMatchIndices()
    {
        int registered = 0;
        for (auto& r : renderers)
        {
            if (r->handle < 0)
                continue;
            ++registered;
            ASSERT_LT(r->handle, scene.GetRendererCount());
            EXPECT_EQ(scene.GetNodes()[r->handle].renderer, r.get());
            EXPECT_EQ(scene.GetBounds()[r->handle].center.x, float(r->GetLayer()));
        }
        EXPECT_EQ(registered, scene.GetRendererCount());
    }
    void Remove(StandInRenderer& r)
    {
        scene.RemoveRenderer(r.handle);
        if (!scene.IsLocked())
            r.handle = -1;
    }
    StandInRenderer& R(int i) { return *renderers[size_t(i)]; }

    RendererScene scene;
    StandInSceneClient client{scene};
    std::vector<std::unique_ptr<StandInRenderer>> renderers;
};

TEST_F(RendererSceneTest, UnlockedRemovalMovesTheLastNodeIntoTheHole)
{
    AddRenderers(8);
    EXPECT_EQ(scene.GetNodes()[5].sceneMask, 1u);
    EXPECT_EQ(scene.RemoveRenderer(5), &R(5));
    R(5).handle = -1;
    EXPECT_EQ(scene.GetRendererCount(), 7);
    EXPECT_EQ(R(7).handle, 5);
    ExpectHandlesMatchIndices();
    // Removing the last node moves nothing.
    EXPECT_EQ(scene.RemoveRenderer(6), &R(6));
    R(6).handle = -1;
    EXPECT_EQ(scene.GetRendererCount(), 6);
    ExpectHandlesMatchIndices();
}

TEST_F(RendererSceneTest, RemovalsWhileLockedStayMarkedUntilApplied)
{
    AddRenderers(8);
    scene.SetPreventAddRemove(true);
    EXPECT_EQ(scene.RemoveRenderer(3), &R(3));
    EXPECT_EQ(scene.RemoveRenderer(7), &R(7));
    EXPECT_EQ(scene.RemoveRenderer(3), &R(3)); // queued once
    EXPECT_EQ(scene.GetRendererCount(), 8);
    EXPECT_TRUE(scene.GetNodes()[3].IsRemoved());
    EXPECT_TRUE(scene.GetNodes()[7].IsRemoved());
    EXPECT_EQ(scene.GetPendingRemovalCount(), 2u);
    scene.SetPreventAddRemove(false);
    R(3).handle = R(7).handle = -1;
    scene.SyncAfterCamera();
    EXPECT_EQ(scene.GetRendererCount(), 6);
    EXPECT_EQ(R(6).handle, 3);
    EXPECT_FALSE(scene.GetNodes()[3].IsRemoved());
    ExpectHandlesMatchIndices();
}

TEST_F(RendererSceneTest, AdditionWhileLockedIsQueuedAndAppliedAfterTheCamera)
{
    AddRenderers(2);
    renderers.push_back(std::make_unique<StandInRenderer>(2));
    scene.SetPreventAddRemove(true);
    EXPECT_EQ(scene.AddRenderer(R(2)), -1);
    EXPECT_EQ(scene.AddRenderer(R(2)), -1);
    EXPECT_EQ(scene.GetPendingAddCount(), 1u);
    EXPECT_EQ(scene.GetRendererCount(), 2);
    scene.SetPreventAddRemove(false);
    scene.SyncAfterCamera();
    EXPECT_EQ(R(2).handle, 2);
    scene.GetWritableBounds()[2].center.x = 2;
    EXPECT_EQ(scene.GetPendingAddCount(), 0u);
    ExpectHandlesMatchIndices();
}

TEST_F(RendererSceneTest, ReAddedRendererLeavesItsOldNodeFirst)
{
    AddRenderers(4);
    scene.SetPreventAddRemove(true);
    scene.RemoveRenderer(1);
    // Disabled, then enabled again before the camera is done.
    scene.AddRenderer(R(1));
    scene.SetPreventAddRemove(false);
    R(1).handle = -1; // the component forgets its handle when it is removed
    scene.ApplyPendingAddRemove();
    EXPECT_EQ(scene.GetRendererCount(), 4);
    EXPECT_EQ(R(1).handle, 3);
    scene.GetWritableBounds()[3].center.x = 1;
    ExpectHandlesMatchIndices();
}

TEST_F(RendererSceneTest, CancelledAdditionIsDropped)
{
    renderers.push_back(std::make_unique<StandInRenderer>(0));
    scene.SetPreventAddRemove(true);
    scene.AddRenderer(R(0));
    scene.CancelPendingAdd(R(0));
    scene.SetPreventAddRemove(false);
    scene.SyncBeforeCamera();
    EXPECT_EQ(scene.GetRendererCount(), 0);
    EXPECT_EQ(R(0).handle, -1);
}

TEST_F(RendererSceneTest, BadHandlesAreReportedAndChangeNothing)
{
    AddRenderers(3);
    for (int32_t handle : {-1, 3})
    {
        ScopedLogCapture log;
        EXPECT_EQ(scene.RemoveRenderer(handle), nullptr);
        EXPECT_EQ(log.Count("Invalid SceneHandle"), 1) << handle;
    }
    EXPECT_EQ(scene.GetRendererCount(), 3);
}

TEST_F(RendererSceneTest, BecameVisibleOncePerFrameAndInvisibleTheFrameAfter)
{
    AddRenderers(3);
    int32_t seen[] = {0, 2};
    IndexList lists[kRendererListCount];
    lists[kDynamicRenderers] = IndexList(seen, 2, 2);
    // Two cameras see renderers 0 and 2 through the after-culling list.
    GlobalCallbacks::Get().afterCulling.Invoke(lists, nullptr);
    GlobalCallbacks::Get().afterCulling.Invoke(lists, nullptr);
    EXPECT_EQ(R(0).becameVisible, 1);
    EXPECT_EQ(R(1).becameVisible, 0);
    EXPECT_EQ(R(2).becameVisible, 1);
    scene.NotifyInvisible();
    EXPECT_EQ(R(0).becameInvisible, 0);

    // Next frame only renderer 2 is seen.
    lists[kDynamicRenderers] = IndexList(seen + 1, 1, 1);
    GlobalCallbacks::Get().afterCulling.Invoke(lists, nullptr);
    EXPECT_EQ(R(2).becameVisible, 1);
    scene.NotifyInvisible();
    EXPECT_EQ(R(0).becameInvisible, 1);
    EXPECT_EQ(R(2).becameInvisible, 0);
    // Not seen again: no second message.
    scene.NotifyInvisible();
    scene.NotifyInvisible();
    EXPECT_EQ(R(0).becameInvisible, 1);
    EXPECT_EQ(R(2).becameInvisible, 1);
}

TEST_F(RendererSceneTest, RendererDisabledByItsVisibilityMessageLeavesAfterTheMessages)
{
    AddRenderers(2);
    struct DisablingClient : StandInSceneClient
    {
        using StandInSceneClient::StandInSceneClient;
        void BecameVisible(BaseRenderer& r) override
        {
            StandInSceneClient::BecameVisible(r);
            scene->RemoveRenderer(static_cast<StandInRenderer&>(r).handle);
        }
        RendererScene* scene;
    } disabling{scene};
    disabling.scene = &scene;
    int32_t seen[] = {0};
    IndexList lists[kRendererListCount];
    lists[kDynamicRenderers] = IndexList(seen, 1, 1);
    scene.NotifyVisible(lists);
    // The message ran locked: the node is only marked.
    EXPECT_EQ(scene.GetRendererCount(), 2);
    EXPECT_TRUE(scene.GetNodes()[0].IsRemoved());
    R(0).handle = -1;
    scene.SyncAfterCamera();
    EXPECT_EQ(scene.GetRendererCount(), 1);
    ExpectHandlesMatchIndices();
}

TEST(RendererSceneLifetime, DestroyedSceneLeavesTheAfterCullingList)
{
    const unsigned before = GlobalCallbacks::Get().afterCulling.GetNumRegistered();
    {
        RendererScene scene;
        EXPECT_EQ(GlobalCallbacks::Get().afterCulling.GetNumRegistered(), before + 1);
    }
    EXPECT_EQ(GlobalCallbacks::Get().afterCulling.GetNumRegistered(), before);
}

TEST(RendererSceneLifetime, StartUpInstallsTheScene)
{
    // The runtime initialisers make the scene; the player loop reaches it through its slot. The
    // nodes this case starts stop again at its end, the scene's with them.
    ScopedRuntimeInitializations startUp;
    ASSERT_NE(GetRendererScenePtr(), nullptr);
    EXPECT_EQ(gRendererScene.Get(), GetRendererScenePtr());
}
} // namespace
