// Manifolds per shape pair with hand-worked points and normals, distance and
// time of impact, and the broad-phase's fat boxes, move buffer and pairs.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <vector>
#include "Modules/Physics2D/Solver/b2BroadPhase.h"
#include "Modules/Physics2D/Solver/b2Collision.h"

namespace
{
b2Transform At(float x, float y, float angle = 0.0f) { return b2Transform(b2Vec2(x, y), b2Rot(angle)); }

b2PolygonShape Box(float h)
{
    b2Vec2 pts[4] = {b2Vec2(-h, -h), b2Vec2(h, -h), b2Vec2(h, h), b2Vec2(-h, h)};
    b2PolygonShape p;
    p.Set(pts, 4);
    return p;
}

uint32_t Key(int indexA, int indexB, int typeA, int typeB)
{
    return uint32_t(indexA) | uint32_t(indexB) << 8 | uint32_t(typeA) << 16 | uint32_t(typeB) << 24;
}
}

TEST(Physics2DManifold, CirclesTouchingExactlyGiveOnePoint)
{
    b2CircleShape a, b;
    a.m_radius = 0.5f;
    b.m_radius = 0.5f;
    b2Manifold m;
    b2CollideCircles(&m, &a, At(0, 0), &b, At(1, 0));
    ASSERT_EQ(m.pointCount, 1);
    EXPECT_EQ(m.type, b2Manifold::e_circles);
    b2WorldManifold wm;
    wm.Initialize(&m, At(0, 0), 0.5f, At(1, 0), 0.5f);
    EXPECT_EQ(wm.normal, b2Vec2(1, 0));
    EXPECT_EQ(wm.points[0], b2Vec2(0.5f, 0));
    EXPECT_EQ(wm.separations[0], 0.0f);
    b2CollideCircles(&m, &a, At(0, 0), &b, At(1.0001f, 0));
    EXPECT_EQ(m.pointCount, 0);
}

TEST(Physics2DManifold, PolygonAndCircleFaceRegion)
{
    b2PolygonShape box = Box(1.0f);
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    b2Manifold m;
    b2CollidePolygonAndCircle(&m, &box, At(0, 0), &circle, At(0, 1.4f));
    ASSERT_EQ(m.pointCount, 1);
    EXPECT_EQ(m.type, b2Manifold::e_faceA);
    EXPECT_EQ(m.localNormal, b2Vec2(0, 1));
    EXPECT_EQ(m.localPoint, b2Vec2(0, 1));
    b2WorldManifold wm;
    wm.Initialize(&m, At(0, 0), box.m_radius, At(0, 1.4f), 0.5f);
    // Surface points 1.01 (box skin) and 0.9 (circle); the point is halfway.
    EXPECT_NEAR(wm.points[0].y, 0.955f, 1e-6f);
    EXPECT_NEAR(wm.separations[0], -0.11f, 1e-6f);
    // Beyond radius 0.51 of the face: nothing; off the corner: vertex normal.
    b2CollidePolygonAndCircle(&m, &box, At(0, 0), &circle, At(0, 1.52f));
    EXPECT_EQ(m.pointCount, 0);
    b2CollidePolygonAndCircle(&m, &box, At(0, 0), &circle, At(1.3f, 1.3f));
    ASSERT_EQ(m.pointCount, 1);
    EXPECT_EQ(m.localPoint, b2Vec2(1, 1));
    EXPECT_NEAR(m.localNormal.x, std::sqrt(0.5f), 1e-6f);
}

TEST(Physics2DManifold, StackedBoxesClipToTwoPointsOnTheReferenceFace)
{
    b2PolygonShape a = Box(1.0f), b = Box(1.0f);
    b2Manifold m;
    b2CollidePolygons(&m, &a, At(0, 0), &b, At(0, 1.9f));
    // Hulls start at (1, -1), so the top face is edge 1 and the bottom edge 3 (vertices 3, 0).
    // Equal separations (-0.1 each way): polygon A is the reference.
    ASSERT_EQ(m.pointCount, 2);
    EXPECT_EQ(m.type, b2Manifold::e_faceA);
    EXPECT_EQ(m.localNormal, b2Vec2(0, 1));
    EXPECT_EQ(m.localPoint, b2Vec2(0, 1));
    EXPECT_EQ(m.points[0].localPoint, b2Vec2(-1, -1));
    EXPECT_EQ(m.points[1].localPoint, b2Vec2(1, -1));
    EXPECT_EQ(m.points[0].id.key, Key(1, 3, 1, 0));
    EXPECT_EQ(m.points[1].id.key, Key(1, 0, 1, 0));

    // B clearly deeper along its own face: B becomes the reference and ids are swapped.
    b2PolygonShape small = Box(0.5f);
    b2CollidePolygons(&m, &small, At(0, 1.45f, 0.3f), &a, At(0, 0));
    ASSERT_GE(m.pointCount, 1);
    EXPECT_EQ(m.type, b2Manifold::e_faceB);
    EXPECT_EQ(m.localNormal, b2Vec2(0, 1));
    EXPECT_EQ(m.points[0].id.cf.typeB, b2ContactFeature::e_face);

    b2CollidePolygons(&m, &a, At(0, 0), &b, At(0, 2.03f));
    EXPECT_EQ(m.pointCount, 0);

    // Overlapping A's top-right corner by 0.05 on both axes: A's right face (edge 0) and top
    // face (edge 1) separate equally, and the first of them is the reference.
    b2CollidePolygons(&m, &a, At(0, 0), &b, At(1.95f, 1.95f));
    ASSERT_EQ(m.pointCount, 2);
    EXPECT_EQ(m.type, b2Manifold::e_faceA);
    EXPECT_EQ(m.localNormal, b2Vec2(1, 0));
    EXPECT_EQ(m.localPoint, b2Vec2(1, 0));
}

TEST(Physics2DManifold, RememberedSeparatingEdgeNeverChangesTheManifold)
{
    // One remembered edge carried through placements of B against the box A, as a contact
    // carries it from step to step: apart, touching, apart along one of B's own faces. Every
    // manifold equals the plain routine's. A stands away from the origin, and the triangle
    // pointing at A from its left is apart where its mirror image would be, so that mixing up
    // the two frames shows.
    b2PolygonShape a = Box(1.0f), b = Box(0.5f), triangle;
    const b2Vec2 corners[3] = {b2Vec2(0.6f, 0), b2Vec2(-0.3f, 0.5f), b2Vec2(-0.3f, -0.5f)};
    triangle.Set(corners, 3);
    const b2Transform xfA = At(3, -2);
    auto near = [](float x, float y, float angle = 0.0f) { return At(3 + x, -2 + y, angle); };
    struct Placement
    {
        const b2PolygonShape* shape;
        b2Transform xfB;
        bool apart;
    };
    const float quarter = 0.78539819f;
    const Placement placements[] = {
        {&b, near(1.8f, 0), true},             // right of A: A's edge 0 holds them apart
        {&b, near(1.8f, 0.3f), true},          // the same edge again
        {&b, near(-1.49f, 0.1f), false},       // against A's left face: the edge kept no longer holds
        {&b, near(0, -1.6f), true},            // below: A's edge 3
        {&b, near(0, -1.45f, 0.1f), false},    // tilted into A's bottom face
        {&b, near(1.5f, 1.5f, quarter), true}, // a diamond off A's corner: only B's face separates
        {&b, near(1.5f, 1.5f, quarter), true},
        {&b, near(1.2f, 1.2f, quarter), false},
        {&triangle, near(1.8f, 0), true},
        {&triangle, near(-1.49f, 0), false},
        {&b, near(-1.7f, 0.2f), true},
    };
    int32_t remembered = -1;
    for (const Placement& p : placements)
    {
        b2Manifold plain, kept;
        b2CollidePolygons(&plain, &a, xfA, p.shape, p.xfB);
        b2CollidePolygons(&kept, &a, xfA, p.shape, p.xfB, &remembered);
        ASSERT_EQ(plain.pointCount == 0, p.apart);
        ASSERT_EQ(kept.pointCount, plain.pointCount);
        if (plain.pointCount == 0)
            continue;
        EXPECT_EQ(kept.type, plain.type);
        EXPECT_EQ(kept.localNormal, plain.localNormal);
        EXPECT_EQ(kept.localPoint, plain.localPoint);
        for (int32_t i = 0; i < plain.pointCount; ++i)
        {
            EXPECT_EQ(kept.points[i].localPoint, plain.points[i].localPoint);
            EXPECT_EQ(kept.points[i].id.key, plain.points[i].id.key);
        }
    }

    b2Manifold m;
    remembered = -1;
    b2CollidePolygons(&m, &a, xfA, &b, near(1.8f, 0), &remembered);
    EXPECT_EQ(remembered, 0);
    b2CollidePolygons(&m, &a, xfA, &b, near(1.5f, 1.5f, quarter), &remembered);
    EXPECT_GE(remembered, b2_maxPolygonVertices);

    // An edge number past the polygon's count (left by an octagon) is not read.
    remembered = 6;
    b2CollidePolygons(&m, &a, xfA, &b, near(1.49f, 0), &remembered);
    EXPECT_EQ(m.pointCount, 2);
    remembered = b2_maxPolygonVertices + 6;
    b2CollideRoundedPolygons(&m, &a, xfA, &b, near(1.49f, 0), &remembered);
    EXPECT_EQ(m.pointCount, 2);
}

TEST(Physics2DManifold, RoundedSegmentsEndToEndMeetAtTheNearestVertices)
{
    b2PolygonShape a, b;
    a.SetAsSegment(b2Vec2(0, 0), b2Vec2(1, 0));
    a.m_radius = 0.25f;
    b.SetAsSegment(b2Vec2(1.4f, 0), b2Vec2(2.4f, 0));
    b.m_radius = 0.25f;
    b2Manifold m;
    b2CollideRoundedPolygons(&m, &a, At(0, 0), &b, At(0, 0));
    ASSERT_EQ(m.pointCount, 1);
    EXPECT_EQ(m.type, b2Manifold::e_circles);
    EXPECT_EQ(m.localPoint, b2Vec2(1, 0));
    EXPECT_EQ(m.points[0].localPoint, b2Vec2(1.4f, 0));
    b2WorldManifold wm;
    wm.Initialize(&m, At(0, 0), 0.25f, At(0, 0), 0.25f);
    EXPECT_NEAR(wm.points[0].x, 1.2f, 1e-6f);
    EXPECT_NEAR(wm.separations[0], -0.1f, 1e-6f);

    b.SetAsSegment(b2Vec2(1.6f, 0), b2Vec2(2.6f, 0));
    b2CollideRoundedPolygons(&m, &a, At(0, 0), &b, At(0, 0));
    EXPECT_EQ(m.pointCount, 0);
}

TEST(Physics2DManifold, EdgeAndCircleRespectsTheGhostNeighbour)
{
    b2EdgeShape edge;
    edge.Set(b2Vec2(0, 0), b2Vec2(1, 0));
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    b2Manifold m;
    b2CollideEdgeAndCircle(&m, &edge, At(0, 0), &circle, At(-0.2f, 0.1f));
    ASSERT_EQ(m.pointCount, 1);
    EXPECT_EQ(m.type, b2Manifold::e_circles);
    EXPECT_EQ(m.localPoint, b2Vec2(0, 0));
    EXPECT_EQ(m.points[0].id.key, 0u);

    edge.m_vertex0 = b2Vec2(-1, 0);
    edge.m_hasVertex0 = true;
    b2CollideEdgeAndCircle(&m, &edge, At(0, 0), &circle, At(-0.2f, 0.1f));
    EXPECT_EQ(m.pointCount, 0);

    // Face region: normal toward the circle, face id.
    b2CollideEdgeAndCircle(&m, &edge, At(0, 0), &circle, At(0.5f, -0.3f));
    ASSERT_EQ(m.pointCount, 1);
    EXPECT_EQ(m.type, b2Manifold::e_faceA);
    EXPECT_EQ(m.localNormal, b2Vec2(0, -1));
    EXPECT_EQ(m.points[0].id.key, 0x10000u);
}

TEST(Physics2DManifold, EdgeAndPolygonOnTheBackSide)
{
    b2EdgeShape edge;
    edge.Set(b2Vec2(-2, 0), b2Vec2(2, 0));
    b2PolygonShape box = Box(0.5f);
    b2Manifold m;
    b2CollideEdgeAndPolygon(&m, &edge, At(0, 0), &box, At(0, 0.49f));
    ASSERT_EQ(m.pointCount, 2);
    EXPECT_EQ(m.type, b2Manifold::e_faceA);
    EXPECT_EQ(m.localNormal, b2Vec2(0, 1));
    EXPECT_EQ(m.localPoint, b2Vec2(2, 0));
    EXPECT_NEAR(m.points[0].localPoint.x, -0.5f, 1e-6f);
    EXPECT_NEAR(m.points[0].localPoint.y, -0.5f, 1e-6f);
    EXPECT_NEAR(m.points[1].localPoint.x, 0.5f, 1e-6f);
    // The incident edge is the box's bottom edge 3 (vertices 3 and 0).
    EXPECT_EQ(m.points[0].id.key, Key(0, 3, 1, 0));
    EXPECT_EQ(m.points[1].id.key, Key(0, 0, 1, 0));

    b2CollideEdgeAndPolygon(&m, &edge, At(0, 0), &box, At(0, 0.53f));
    EXPECT_EQ(m.pointCount, 0);
}

TEST(Physics2DManifold, ClipSegmentAddsTheCrossingPoint)
{
    b2ClipVertex in[2], out[2];
    in[0].v = b2Vec2(-1, 0);
    in[0].id = {};
    in[0].id.cf.indexB = 3;
    in[1].v = b2Vec2(1, 0);
    in[1].id = {};
    int32_t n = b2ClipSegmentToLine(out, in, b2Vec2(1, 0), 0.5f, 7);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(out[0].v, b2Vec2(-1, 0));
    EXPECT_EQ(out[1].v, b2Vec2(0.5f, 0));
    EXPECT_EQ(out[1].id.key, Key(7, 3, 0, 1));
}

TEST(Physics2DDistance, ClosestPointsAndStaleCacheRestart)
{
    b2PolygonShape a = Box(1.0f), b = Box(1.0f);
    b2DistanceInput input;
    input.proxyA.Set(&a, 0);
    input.proxyB.Set(&b, 0);
    input.transformA = At(0, 0);
    input.transformB = At(4, 0.5f);
    input.useRadii = false;
    b2SimplexCache cache = {};
    b2DistanceOutput out;
    b2Distance(&out, &cache, &input);
    EXPECT_NEAR(out.distance, 2.0f, 1e-5f);
    EXPECT_NEAR(out.pointA.x, 1.0f, 1e-5f);
    EXPECT_NEAR(out.pointB.x, 3.0f, 1e-5f);

    input.useRadii = true;
    cache.count = 0;
    b2Distance(&out, &cache, &input);
    EXPECT_NEAR(out.distance, 1.98f, 1e-5f);

    // A cached metric wildly off forces a restart from vertex 0 yet the answer is the same.
    cache.metric *= 10.0f;
    b2Distance(&out, &cache, &input);
    EXPECT_NEAR(out.distance, 1.98f, 1e-5f);

    b2CircleShape c;
    c.m_radius = 0.5f;
    EXPECT_TRUE(b2TestOverlap(&a, 0, &c, 0, At(0, 0), At(1.4f, 0)));
    EXPECT_FALSE(b2TestOverlap(&a, 0, &c, 0, At(0, 0), At(1.6f, 0)));
}

TEST(Physics2DTimeOfImpact, RotatingBoxStopsAtTheTarget)
{
    b2PolygonShape wall;
    b2Vec2 wp[4] = {b2Vec2(-0.1f, -2), b2Vec2(0.1f, -2), b2Vec2(0.1f, 2), b2Vec2(-0.1f, 2)};
    wall.Set(wp, 4);
    wall.m_radius = 0.0f;
    b2PolygonShape box = Box(0.5f);
    box.m_radius = 0.0f;

    b2TOIInput input;
    input.proxyA.Set(&wall, 0);
    input.proxyB.Set(&box, 0);
    input.sweepA = {b2Vec2(0, 0), b2Vec2(0, 0), b2Vec2(0, 0), 0.0f, 0.0f, 0.0f};
    input.sweepB = {b2Vec2(0, 0), b2Vec2(-3, 0), b2Vec2(3, 0), 0.0f, 1.5707964f, 0.0f};
    input.tMax = 1.0f;
    b2TOIOutput out;
    b2TimeOfImpact(&out, &input);
    ASSERT_EQ(out.state, b2TOIOutput::e_touching);

    auto gap = [&](float t) {
        b2Transform xfA, xfB;
        input.sweepA.GetTransform(&xfA, t);
        input.sweepB.GetTransform(&xfB, t);
        b2DistanceInput di;
        di.proxyA.Set(&wall, 0);
        di.proxyB.Set(&box, 0);
        di.transformA = xfA;
        di.transformB = xfB;
        di.useRadii = false;
        b2SimplexCache cache = {};
        b2DistanceOutput dout;
        b2Distance(&dout, &cache, &di);
        return dout.distance;
    };
    // The rotated box reaches the wall before the unrotated one would (t = 0.4).
    EXPECT_LT(out.t, 0.4f);
    EXPECT_GT(out.t, 0.3f);
    EXPECT_NEAR(gap(out.t), 0.005f, 0.00125f);
    EXPECT_GT(gap(out.t - 0.01f), 0.005f);

    // Already overlapping, and never close.
    input.sweepB.c0 = b2Vec2(0, 0);
    b2TimeOfImpact(&out, &input);
    EXPECT_EQ(out.state, b2TOIOutput::e_overlapped);
    EXPECT_EQ(out.t, 0.0f);
    input.sweepB.c0 = b2Vec2(-3, 5);
    input.sweepB.c = b2Vec2(3, 5);
    b2TimeOfImpact(&out, &input);
    EXPECT_EQ(out.state, b2TOIOutput::e_separated);
    EXPECT_EQ(out.t, 1.0f);
}

namespace
{
struct PairRecorder
{
    void AddPair(void* a, void* b) { pairs.emplace_back(a, b); }
    std::vector<std::pair<void*, void*>> pairs;
};

b2AABB Box2(float x0, float y0, float x1, float y1)
{
    b2AABB b;
    b.lowerBound.Set(x0, y0);
    b.upperBound.Set(x1, y1);
    return b;
}
}

TEST(Physics2DBroadPhase, FatBoxesMoveBufferAndPairs)
{
    b2BroadPhase bp;
    int tagA = 0, tagB = 0;
    int32_t a = bp.CreateProxy(Box2(0, 0, 1, 1), &tagA);
    int32_t b = bp.CreateProxy(Box2(1.2f, 0, 2, 1), &tagB);
    // Fat boxes grow by 0.1 and so touch at x = 1.1: touching counts as overlap.
    PairRecorder rec;
    bp.UpdatePairs(&rec);
    ASSERT_EQ(rec.pairs.size(), 1u);
    EXPECT_EQ(bp.GetMoveCount(), 0);

    bp.MoveProxy(a, Box2(0.05f, 0, 1.05f, 1), b2Vec2(0.05f, 0));
    EXPECT_EQ(bp.GetMoveCount(), 0);
    bp.MoveProxy(a, Box2(0.3f, 0, 1.3f, 1), b2Vec2(0.3f, 0));
    EXPECT_EQ(bp.GetMoveCount(), 1);
    EXPECT_FLOAT_EQ(bp.GetFatAABB(a).lowerBound.x, 0.2f);
    EXPECT_FLOAT_EQ(bp.GetFatAABB(a).upperBound.x, 1.3f + 0.1f + 0.6f);

    bp.TouchProxy(b);
    bp.TouchProxy(b);
    rec.pairs.clear();
    bp.UpdatePairs(&rec);
    EXPECT_EQ(rec.pairs.size(), 1u);

    bp.TouchProxy(b);
    bp.TouchProxy(b);
    bp.TouchProxy(b);
    bp.DestroyProxy(b);
    EXPECT_EQ(bp.GetMoveCount(), 0);
    EXPECT_EQ(bp.GetProxyCount(), 1);
}

TEST(Physics2DBroadPhase, PairsArriveOnceEachInProxyOrder)
{
    // Four overlapping new proxies: every pair is found from both ends, reported once, sorted by ids.
    b2BroadPhase bp;
    int tags[4] = {0, 1, 2, 3};
    for (int i = 3; i >= 0; --i)
        bp.CreateProxy(Box2(0.1f * float(i), 0, 1, 1), &tags[i]);
    PairRecorder rec;
    bp.UpdatePairs(&rec);
    std::vector<std::pair<int, int>> ids;
    for (const auto& pair : rec.pairs)
        ids.emplace_back(*static_cast<int*>(pair.first), *static_cast<int*>(pair.second));
    // Proxy ids were handed out in creation order: tag 3 has id 0, tag 0 has id 3.
    EXPECT_EQ(ids, (std::vector<std::pair<int, int>>{{3, 2}, {3, 1}, {3, 0}, {2, 1}, {2, 0}, {1, 0}}));
}

TEST(Physics2DBroadPhase, RayCastFollowsTheCallbacksAnswers)
{
    // Three boxes along the ray from (0, 0.5) to (10, 0.5), and one that only the ray's bounding box reaches.
    b2BroadPhase bp;
    for (float x : {2.0f, 5.0f, 8.0f})
        bp.CreateProxy(Box2(x - 0.5f, 0, x + 0.5f, 1), nullptr);
    struct Callback
    {
        float RayCastCallback(const b2RayCastInput& input, int32_t)
        {
            limits.push_back(input.maxFraction);
            return answer;
        }
        float answer;
        std::vector<float> limits;
    };
    b2RayCastInput input;
    input.p1.Set(0.0f, 0.5f);
    input.p2.Set(10.0f, 0.5f);
    input.maxFraction = 1.0f;
    struct Case
    {
        float answer;
        size_t calls;
    };
    // 0 ends the cast; 0.1 clips it short of every other box; a negative answer changes nothing.
    for (const Case& c : {Case{0.0f, 1}, Case{0.1f, 1}, Case{-1.0f, 3}})
    {
        SCOPED_TRACE(c.answer);
        Callback cb{c.answer, {}};
        bp.RayCast(&cb, input);
        EXPECT_EQ(cb.limits.size(), c.calls);
        for (float limit : cb.limits)
            EXPECT_EQ(limit, 1.0f);
    }

    // A box inside the diagonal ray's bounding box but away from the line is never offered.
    b2BroadPhase off;
    off.CreateProxy(Box2(7.5f, 0.5f, 8.5f, 1.5f), nullptr);
    input.p1.Set(0.0f, 0.0f);
    input.p2.Set(10.0f, 10.0f);
    Callback cb{-1.0f, {}};
    off.RayCast(&cb, input);
    EXPECT_TRUE(cb.limits.empty());
}

TEST(Physics2DBroadPhase, RayCastOffersTheNearestBoxFirst)
{
    // Sixteen boxes in a row; a callback that clips the ray to each box it is offered. Walking the
    // tree nearer child first reaches the nearest box at once, whichever way the ray runs.
    b2BroadPhase bp;
    std::vector<float> centres;
    for (int i = 0; i < 16; ++i)
        centres.push_back(2.0f + 2.0f * float(i));
    std::vector<int32_t> ids;
    for (float x : centres)
        ids.push_back(bp.CreateProxy(Box2(x - 0.5f, 0, x + 0.5f, 1), nullptr));
    struct Callback
    {
        float RayCastCallback(const b2RayCastInput& input, int32_t proxyId)
        {
            offered.push_back(proxyId);
            const float x = (*centres)[size_t(std::find(ids->begin(), ids->end(), proxyId) - ids->begin())];
            const float entry = input.p2.x > input.p1.x ? x - 0.5f : x + 0.5f;
            return (entry - input.p1.x) / (input.p2.x - input.p1.x);
        }
        const std::vector<float>* centres;
        const std::vector<int32_t>* ids;
        std::vector<int32_t> offered;
    };
    struct Case
    {
        float from, to;
        int32_t nearest;
    };
    for (const Case& c : {Case{0.0f, 40.0f, ids.front()}, Case{40.0f, 0.0f, ids.back()}})
    {
        SCOPED_TRACE(c.from);
        b2RayCastInput input;
        input.p1.Set(c.from, 0.5f);
        input.p2.Set(c.to, 0.5f);
        input.maxFraction = 1.0f;
        Callback cb{&centres, &ids, {}};
        bp.RayCast(&cb, input);
        EXPECT_EQ(cb.offered, std::vector<int32_t>{c.nearest});
    }
}

TEST(Physics2DBroadPhase, DeepTraversalGrowsItsStack)
{
    b2GrowableStack stack;
    for (int i = 0; i < 600; ++i)
        stack.Push(i);
    EXPECT_EQ(stack.GetCapacity(), 1024);
    for (int i = 599; i >= 0; --i)
        ASSERT_EQ(stack.Pop(), i);

    // A large tree stays balanced and every leaf is found.
    b2DynamicTree tree;
    for (int i = 0; i < 2000; ++i)
        tree.CreateProxy(Box2(float(i), 0, float(i) + 0.5f, 0.5f), nullptr);
    EXPECT_LE(tree.GetHeight(), 20);
    struct Counter
    {
        bool QueryCallback(int32_t) { return ++count < 1000000; }
        int count = 0;
    } counter;
    tree.Query(&counter, Box2(-1, -1, 3000, 1));
    EXPECT_EQ(counter.count, 2000);
}
