#include <gtest/gtest.h>
#include <random>
#include <vector>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RendererCullingJobs.h"
#include "Runtime/Camera/Tests/StandInRenderers.h"
#include "Runtime/Jobs/JobQueue.h"

namespace
{
class RendererCullingJobsTest : public testing::Test
{
protected:
    void TearDown() override
    {
        StopJobQueues();
        CleanupJobSystem();
    }
    // A scene list of `count` nodes, all outside the one plane y >= 0 unless made visible.
    void MakeList(int32_t list, int32_t count)
    {
        nodes[list].assign(size_t(count), SceneNode());
        bounds[list].assign(size_t(count), AABB(Vector3f(0, -10, 0), Vector3f(1, 1, 1)));
        for (SceneNode& n : nodes[list])
        {
            n.renderer = &renderer;
            n.sceneMask = 1;
        }
        results.parameters.renderers[list] = RendererCullData{bounds[list].data(), nodes[list].data(), count};
    }
    void SetOnePlane()
    {
        const Plane plane(Vector3f(0, 1, 0), 0);
        results.parameters.SetPlanes(LODParameters(), ~0u, ~uint64_t(0), &plane, 1);
    }
    std::vector<int32_t> Cull(int32_t list)
    {
        results.AllocateVisibleLists();
        JobFence fence;
        ScheduleRendererCullingJobs(fence, results, results.parameters.renderers, results.parameters);
        SyncJobFence(fence);
        const IndexList& v = results.visibleLists[list];
        return std::vector<int32_t>(v.indices, v.indices + v.size);
    }

    StandInRenderer renderer;
    std::vector<SceneNode> nodes[kRendererListCount];
    std::vector<AABB> bounds[kRendererListCount];
    CullResults results;
};

TEST_F(RendererCullingJobsTest, RangesArePackedInRangeOrderAndEmptyListsAreLeftAlone)
{
    InitializeJobSystem(4);
    MakeList(kDynamicRenderers, 3 * kMinimumRenderersPerCullingJob);
    SetOnePlane();
    // 5 visible in the first range, none in the second, 7 in the third.
    std::vector<int32_t> expected;
    for (int32_t i : {3, 17, 40, 100, 255, 512, 513, 600, 700, 701, 766, 767})
    {
        bounds[kDynamicRenderers][size_t(i)].center.y = 5;
        expected.push_back(i);
    }
    results.AllocateVisibleLists();
    int32_t untouched[] = {42};
    results.visibleLists[kStaticRenderers] = IndexList(untouched, 1, 1);
    EXPECT_EQ(CountNonEmptyRendererLists(results.parameters.renderers), 1);
    EXPECT_EQ(Cull(kDynamicRenderers), expected);
    EXPECT_EQ(results.visibleLists[kStaticRenderers].size, 1);
    EXPECT_EQ(untouched[0], 42);
    results.visibleLists[kStaticRenderers] = IndexList();
}

TEST_F(RendererCullingJobsTest, NoListScheduledLeavesAClearFence)
{
    InitializeJobSystem(2);
    JobFence fence;
    ScheduleRendererCullingJobs(fence, results, results.parameters.renderers, results.parameters);
    EXPECT_FALSE(fence.HasGroup());
}

TEST_F(RendererCullingJobsTest, CustomCallbackSeesEveryRangeAfterTheBuiltInTests)
{
    InitializeJobSystem(4);
    MakeList(kSceneIntermediateRenderers, 2 * kMinimumRenderersPerCullingJob);
    SetOnePlane();
    for (AABB& b : bounds[kSceneIntermediateRenderers])
        b.center.y = 5;
    // The callback drops every odd index of its range.
    results.parameters.customCullCallback = [](const RendererCullData&, IndexList& visible, void*) {
        int32_t kept = 0;
        for (int32_t i = 0; i < visible.size; ++i)
            if (visible[i] % 2 == 0)
                visible[kept++] = visible[i];
        visible.size = kept;
    };
    const std::vector<int32_t> kept = Cull(kSceneIntermediateRenderers);
    ASSERT_EQ(kept.size(), size_t(kMinimumRenderersPerCullingJob));
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(kept[i], int32_t(2 * i));
}

TEST_F(RendererCullingJobsTest, OneAndFourWorkersGiveTheSameListsAsASingleLoop)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    MakeList(kStaticRenderers, 3000);
    MakeList(kDynamicRenderers, 20000);
    MakeList(kCameraIntermediateRenderers, 700);
    Plane planes[6];
    for (Plane& p : planes)
        p = Plane(Normalize(Vector3f(unit(random), unit(random), unit(random))), 40);
    results.parameters.SetPlanes(LODParameters(), ~(1u << 7), 1, planes, 6);
    results.parameters.layerCullMode = kLayerCullSpherical;
    results.parameters.layerCullDistances[3] = 30;
    std::vector<int32_t> expected[kRendererListCount];
    for (int32_t list : {kStaticRenderers, kDynamicRenderers, kCameraIntermediateRenderers})
        for (size_t i = 0; i < nodes[list].size(); ++i)
        {
            AABB& b = bounds[list][i];
            b = AABB(Vector3f(unit(random) * 80, unit(random) * 80, unit(random) * 80), Vector3f(1, 2, 1));
            SceneNode& n = nodes[list][i];
            n.layer = uint32_t(random() % 10);
            bool visible = n.layer != 7 && (n.layer != 3 || SqrMagnitude(b.center) <= 900.0f);
            for (const Plane& p : planes)
                visible = visible && Dot(p.normal, b.center) + p.distance + std::fabs(p.normal.x) * 1 + std::fabs(p.normal.y) * 2 +
                                             std::fabs(p.normal.z) * 1 >=
                                         0;
            if (visible)
                expected[list].push_back(int32_t(i));
        }
    for (int workers : {1, 4})
    {
        InitializeJobSystem(workers);
        for (int32_t list : {kStaticRenderers, kDynamicRenderers, kCameraIntermediateRenderers})
            EXPECT_EQ(Cull(list), expected[list]) << workers << " workers, list " << list;
        EXPECT_EQ(results.visibleLists[kSceneIntermediateRenderers].size, 0);
        StopJobQueues();
        CleanupJobSystem();
    }
}
TEST_F(RendererCullingJobsTest, CullResultsDestroyedWhileTheirJobsRunWaitForThemFirst)
{
    InitializeJobSystem(4);
    for (int round = 0; round < 20; ++round)
    {
        CullResults* cull = new CullResults;
        cull->InitOcclusion(nullptr);
        EXPECT_EQ(cull->occlusionVisibility, nullptr);
        std::vector<SceneNode> sceneNodes(5000);
        std::vector<AABB> sceneBounds(5000, AABB(Vector3f(0, 1, 0), Vector3f(1, 1, 1)));
        for (SceneNode& n : sceneNodes)
            n.renderer = &renderer;
        cull->parameters.renderers[kDynamicRenderers] = RendererCullData{sceneBounds.data(), sceneNodes.data(), 5000};
        const Plane plane(Vector3f(0, 1, 0), 0);
        cull->parameters.SetPlanes(LODParameters(), ~0u, ~uint64_t(0), &plane, 1);
        cull->AllocateVisibleLists();
        ScheduleRendererCullingJobs(cull->cullingFence, *cull, cull->parameters.renderers, cull->parameters);
        // The jobs write the lists this frees: it must wait for them.
        delete cull;
    }
}
} // namespace
