#include "Host/Physics/Tests/KitTestSupport.h"

namespace host::physics::testing
{
namespace
{
using SceneQueryTest = KitTest;

// Records the order of its calls; answers from per-shape tables (block by default).
struct RecordingFilter : PxQueryFilterCallback
{
    std::vector<std::string> calls;
    std::map<const PxShape*, PxQueryHitType> pre, post;
    std::map<const PxShape*, std::string> names;
    PxQueryHitType preFilter(const PxFilterData& data, const PxShape* shape, const PxRigidActor*, uint16_t&) override
    {
        calls.push_back("pre " + names[shape]);
        auto it = pre.find(shape);
        return it == pre.end() ? PxQueryHitType::Block : it->second;
    }
    PxQueryHitType postFilter(const PxFilterData&, const PxQueryHit& hit) override
    {
        calls.push_back("post " + names[hit.shape]);
        auto it = post.find(hit.shape);
        return it == post.end() ? PxQueryHitType::Block : it->second;
    }
};

template <class Hit>
struct BatchCollector : PxHitCallback<Hit>
{
    Hit buffer[128];
    std::vector<uint32_t> batches;
    std::vector<Hit> all;
    uint32_t stopAfter = UINT32_MAX;
    BatchCollector() : PxHitCallback<Hit>(buffer, 128) {}
    bool processTouches(const Hit* hits, uint32_t n) override
    {
        batches.push_back(n);
        all.insert(all.end(), hits, hits + n);
        return batches.size() < stopAfter;
    }
};

PxShape* FirstShape(PxRigidActor* a)
{
    PxShape* s = nullptr;
    a->getShapes(&s, 1);
    return s;
}

TEST_F(SceneQueryTest, ABlockingRaycastKeepsTheClosestQueryShape)
{
    addStatic(PxBoxGeometry({1, 1, 1}), Pose(Vec3(10, 0, 0)));
    PxRigidStatic* near = addStatic(PxSphereGeometry(1), Pose(Vec3(5, 0, 0)));
    addStatic(PxBoxGeometry({1, 1, 1}), Pose(Vec3(2, 0, 0)), ShapeFlag_SimulationShape); // not a query shape
    PxRaycastBuffer hits;
    ASSERT_TRUE(scene->raycast({0, 0, 0}, {1, 0, 0}, 100, hits));
    ASSERT_TRUE(hits.hasBlock);
    EXPECT_EQ(hits.block.actor, near);
    EXPECT_EQ(hits.block.shape, FirstShape(near));
    EXPECT_NEAR(hits.block.distance, 4, 1e-5f);
    ExpectNear(hits.block.position, {4, 0, 0});
    EXPECT_FALSE(scene->raycast({0, 0, 0}, {1, 0, 0}, 3.5f, hits));
    EXPECT_FALSE(hits.hasBlock);
    EXPECT_FALSE(scene->raycast({0, 0, 0}, {0, 1, 0}, 100, hits));
}

TEST_F(SceneQueryTest, StaticAndDynamicShapesAreChosenByTheQueryFlags)
{
    addStatic(PxBoxGeometry({1, 1, 1}), Pose(Vec3(10, 0, 0)));
    PxRigidDynamic* body = addDynamic(PxBoxGeometry({1, 1, 1}), Pose(Vec3(5, 0, 0)));
    PxRaycastBuffer hits;
    ASSERT_TRUE(scene->raycast({0, 0, 0}, {1, 0, 0}, 100, hits, HitFlag_Default, PxQueryFilterData(QueryFlag_Static)));
    EXPECT_NEAR(hits.block.distance, 9, 1e-5f);
    ASSERT_TRUE(scene->raycast({0, 0, 0}, {1, 0, 0}, 100, hits, HitFlag_Default, PxQueryFilterData(QueryFlag_Dynamic)));
    EXPECT_EQ(hits.block.actor, body);
    // A moved body is found where it went, without a rebuild of the scene.
    body->setGlobalPose(Pose(Vec3(0, 5, 0)));
    ASSERT_TRUE(scene->raycast({0, 0, 0}, {0, 1, 0}, 100, hits));
    EXPECT_EQ(hits.block.actor, body);
    EXPECT_NEAR(hits.block.distance, 4, 1e-5f);
    FirstShape(body)->setFlag(ShapeFlag_SceneQueryShape, false);
    EXPECT_FALSE(scene->raycast({0, 0, 0}, {0, 1, 0}, 100, hits));
}

TEST_F(SceneQueryTest, FiltersRunPreThenTestThenPostAndAnswerNoneTouchOrBlock)
{
    const char* labels[] = {"a", "b", "c", "d"};
    RecordingFilter filter;
    std::vector<PxShape*> shapes;
    for (int i = 0; i < 4; ++i)
    {
        PxShape* s = FirstShape(addStatic(PxSphereGeometry(0.5f), Pose(Vec3(float(2 + 2 * i), 0, 0))));
        filter.names[s] = labels[i];
        shapes.push_back(s);
    }
    filter.pre[shapes[0]] = PxQueryHitType::None; // never tested, never post-filtered
    filter.post[shapes[1]] = PxQueryHitType::Touch;
    filter.post[shapes[2]] = PxQueryHitType::None;
    PxRaycastHit touches[8];
    PxRaycastBuffer hits(touches, 8);
    PxQueryFilterData data(QueryFlag_Static | QueryFlag_Prefilter | QueryFlag_Postfilter);
    ASSERT_TRUE(scene->raycast({0, 0, 0}, {1, 0, 0}, 100, hits, HitFlag_Default, data, &filter));
    // Each shape meets its pre-filter before its post-filter; a's post-filter never runs.
    std::vector<std::string> expected;
    for (const char* l : {"b", "c", "d"})
        expected.insert(expected.end(), {std::string("pre ") + l, std::string("post ") + l});
    std::vector<std::string> calls = filter.calls;
    auto firstPre = std::find(calls.begin(), calls.end(), "pre a");
    ASSERT_NE(firstPre, calls.end());
    calls.erase(firstPre);
    EXPECT_EQ(calls, expected);
    ASSERT_TRUE(hits.hasBlock);
    EXPECT_EQ(hits.block.shape, shapes[3]);
    ASSERT_EQ(hits.getNbTouches(), 1u);
    EXPECT_EQ(hits.getTouch(0).shape, shapes[1]);
    // Touches beyond the block are dropped: make d touch and b block.
    filter.post[shapes[1]] = PxQueryHitType::Block;
    filter.post[shapes[3]] = PxQueryHitType::Touch;
    scene->raycast({0, 0, 0}, {1, 0, 0}, 100, hits, HitFlag_Default, data, &filter);
    EXPECT_EQ(hits.block.shape, shapes[1]);
    EXPECT_EQ(hits.getNbTouches(), 0u);
    // Without the filter flags the callback is not asked.
    filter.calls.clear();
    scene->raycast({0, 0, 0}, {1, 0, 0}, 100, hits, HitFlag_Default, PxQueryFilterData(), &filter);
    EXPECT_TRUE(filter.calls.empty());
    EXPECT_EQ(hits.block.shape, shapes[0]);
}

// 300 touching spheres along the ray arrive as batches of the callback's 128 touches.
TEST_F(SceneQueryTest, TouchesArriveInBatchesOfTheCallersBuffer)
{
    for (int i = 0; i < 300; ++i)
        addStatic(PxSphereGeometry(0.25f), Pose(Vec3(float(i + 1), 0, 0)));
    struct TouchAll : PxQueryFilterCallback
    {
        PxQueryHitType preFilter(const PxFilterData&, const PxShape*, const PxRigidActor*, uint16_t&) override { return PxQueryHitType::Touch; }
        PxQueryHitType postFilter(const PxFilterData&, const PxQueryHit&) override { return PxQueryHitType::Touch; }
    } touchAll;
    PxQueryFilterData data(QueryFlag_Static | QueryFlag_Prefilter);
    BatchCollector<PxRaycastHit> rays;
    ASSERT_TRUE(scene->raycast({0, 0, 0}, {1, 0, 0}, 1000, rays, HitFlag_Default, data, &touchAll));
    EXPECT_EQ(rays.batches, (std::vector<uint32_t>{128, 128, 44}));
    std::set<PxShape*> distinct;
    for (const PxRaycastHit& h : rays.all)
        distinct.insert(h.shape);
    EXPECT_EQ(distinct.size(), 300u);
    EXPECT_FALSE(rays.hasBlock);

    // A callback that says stop after its first batch ends the query there.
    BatchCollector<PxSweepHit> sweeps;
    sweeps.stopAfter = 1;
    ASSERT_TRUE(scene->sweep(PxSphereGeometry(0.1f), Pose(), {1, 0, 0}, 1000, sweeps, HitFlag_Default, data, &touchAll));
    EXPECT_EQ(sweeps.batches, std::vector<uint32_t>{128});
}

TEST_F(SceneQueryTest, AnyHitStopsAtTheFirstBlock)
{
    for (int i = 0; i < 10; ++i)
        addStatic(PxBoxGeometry({0.25f, 0.25f, 0.25f}), Pose(Vec3(float(i + 1), 0, 0)));
    RecordingFilter filter;
    PxRaycastBuffer hits;
    PxQueryFilterData data(QueryFlag_Static | QueryFlag_Postfilter | QueryFlag_AnyHit);
    ASSERT_TRUE(scene->raycast({0, 0, 0}, {1, 0, 0}, 100, hits, 0, data, &filter));
    EXPECT_TRUE(hits.hasBlock);
    EXPECT_EQ(filter.calls.size(), 1u);
}

TEST_F(SceneQueryTest, SweepsReportInitialOverlapAndOverlapsListShapes)
{
    PxRigidStatic* wall = addStatic(PxBoxGeometry({1, 5, 5}), Pose(Vec3(5, 0, 0)));
    PxRigidStatic* under = addStatic(PxBoxGeometry({5, 0.5f, 5}), Pose(Vec3(0, -0.4f, 0)));
    PxSweepBuffer sweep;
    ASSERT_TRUE(scene->sweep(PxSphereGeometry(0.5f), Pose(Vec3(0, 0.5f, 0)), {1, 0, 0}, 20, sweep));
    EXPECT_EQ(sweep.block.actor, under); // touching from the start
    EXPECT_EQ(sweep.block.distance, 0);
    ASSERT_TRUE(scene->sweep(PxSphereGeometry(0.5f), Pose(Vec3(0, 1, 0)), {1, 0, 0}, 20, sweep));
    EXPECT_EQ(sweep.block.actor, wall);
    EXPECT_NEAR(sweep.block.distance, 3.5f, 1e-3f);
    // Unlimited distances reach the same shapes.
    ASSERT_TRUE(scene->sweep(PxSphereGeometry(0.5f), Pose(Vec3(0, 1, 0)), {1, 0, 0}, INFINITY, sweep));
    EXPECT_EQ(sweep.block.actor, wall);
    PxRaycastBuffer ray;
    ASSERT_TRUE(scene->raycast({0, 1, 0}, {1, 0, 0}, 3.4028235e38f, ray));
    EXPECT_EQ(ray.block.actor, wall);

    struct TouchAll : PxQueryFilterCallback
    {
        PxQueryHitType preFilter(const PxFilterData&, const PxShape*, const PxRigidActor*, uint16_t&) override { return PxQueryHitType::Touch; }
        PxQueryHitType postFilter(const PxFilterData&, const PxQueryHit&) override { return PxQueryHitType::Touch; }
    } touchAll;
    PxOverlapHit found[4];
    PxOverlapBuffer overlaps(found, 4);
    ASSERT_TRUE(scene->overlap(PxSphereGeometry(4.5f), Pose(), overlaps, PxQueryFilterData(QueryFlag_Static | QueryFlag_Prefilter), &touchAll));
    ASSERT_EQ(overlaps.getNbTouches(), 2u);
    std::set<PxRigidActor*> actorsFound{found[0].actor, found[1].actor};
    EXPECT_EQ(actorsFound, (std::set<PxRigidActor*>{wall, under}));
    PxOverlapBufferN<1> one;
    ASSERT_TRUE(scene->overlap(PxSphereGeometry(1), Pose(Vec3(0, 1, 0)), one));
    EXPECT_TRUE(one.hasBlock);
    EXPECT_EQ(one.block.actor, under);
    EXPECT_FALSE(scene->overlap(PxSphereGeometry(0.5f), Pose(Vec3(0, 3, 0)), one));
}

TEST_F(SceneQueryTest, InvalidQueriesAreRefused)
{
    PxRaycastBuffer hits;
    errors.clear();
    EXPECT_FALSE(scene->raycast({0, 0, 0}, {2, 0, 0}, 10, hits));
    EXPECT_TRUE(reportedOnce(ErrorCode::InvalidParameter, "PxScene::raycast"));
    PxSweepBuffer sweep;
    errors.clear();
    EXPECT_FALSE(scene->sweep(PxSphereGeometry(-1), Pose(), {1, 0, 0}, 10, sweep));
    EXPECT_TRUE(reportedOnce(ErrorCode::InvalidParameter, "PxScene::sweep"));
}
} // namespace
} // namespace host::physics::testing
