// Shapes: hull building, mass, boxes, containment and ray casts.
#include <gtest/gtest.h>
#include <cmath>
#include "Modules/Physics2D/Solver/b2Allocators.h"
#include "Modules/Physics2D/Solver/b2Shapes.h"

namespace
{
void ExpectUnitBox(const b2PolygonShape& p)
{
    ASSERT_EQ(p.m_count, 4);
    const b2Vec2 v[4] = {b2Vec2(-1, -1), b2Vec2(1, -1), b2Vec2(1, 1), b2Vec2(-1, 1)};
    const b2Vec2 n[4] = {b2Vec2(0, -1), b2Vec2(1, 0), b2Vec2(0, 1), b2Vec2(-1, 0)};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(p.m_vertices[i], v[i]);
        EXPECT_EQ(p.m_normals[i], n[i]);
    }
    EXPECT_EQ(p.m_centroid, b2Vec2(0, 0));
}
const b2Transform kIdentity(b2Vec2(0.0f, 0.0f), b2Rot(0.0f));
}

TEST(Physics2DShapes, HullDegenerateInputsGiveTheUnitBox)
{
    struct Case
    {
        const char* name;
        std::vector<b2Vec2> points;
    };
    const Case cases[] = {
        {"two points", {b2Vec2(0, 0), b2Vec2(3, 1)}},
        {"near duplicate", {b2Vec2(0, 0), b2Vec2(0.002f, 0.0f), b2Vec2(4, 4)}},
        {"collinear", {b2Vec2(0, 0), b2Vec2(1, 1), b2Vec2(2, 2), b2Vec2(3, 3)}},
        {"collinear horizontal", {b2Vec2(-2, 5), b2Vec2(0, 5), b2Vec2(7, 5)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        b2PolygonShape p;
        p.Set(c.points.data(), int32_t(c.points.size()));
        ExpectUnitBox(p);
        b2MassData md;
        p.ComputeMass(&md, 1.0f);
        EXPECT_TRUE(std::isfinite(md.center.x) && std::isfinite(md.I));
    }
}

TEST(Physics2DShapes, HullWrapsCounterClockwiseFromTheRightmostPoint)
{
    // Interior point (1, 1) dropped; start at largest x with smallest y: (4, 0).
    b2Vec2 points[5] = {b2Vec2(0, 0), b2Vec2(0, 3), b2Vec2(1, 1), b2Vec2(4, 3), b2Vec2(4, 0)};
    b2PolygonShape p;
    p.Set(points, 5);
    ASSERT_EQ(p.m_count, 4);
    EXPECT_EQ(p.m_vertices[0], b2Vec2(4, 0));
    EXPECT_EQ(p.m_vertices[1], b2Vec2(4, 3));
    EXPECT_EQ(p.m_vertices[2], b2Vec2(0, 3));
    EXPECT_EQ(p.m_vertices[3], b2Vec2(0, 0));
    EXPECT_EQ(p.m_normals[0], b2Vec2(1, 0));
    EXPECT_EQ(p.m_normals[1], b2Vec2(0, 1));
    EXPECT_NEAR(p.m_centroid.x, 2.0f, 1e-6f);
    EXPECT_NEAR(p.m_centroid.y, 1.5f, 1e-6f);

    // Only the first 8 of 10 points count: the two far ones are ignored.
    b2Vec2 many[10];
    for (int i = 0; i < 8; ++i)
        many[i] = b2Vec2(std::cos(float(i) * 0.785398f), std::sin(float(i) * 0.785398f));
    many[8] = b2Vec2(10, 10);
    many[9] = b2Vec2(-10, -10);
    p.Set(many, 10);
    EXPECT_EQ(p.m_count, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_LE(p.m_vertices[i].Length(), 1.0001f);

    // Three distinct points are enough for a hull.
    b2Vec2 triangle[3] = {b2Vec2(0, 0), b2Vec2(2, 0), b2Vec2(0, 1)};
    p.Set(triangle, 3);
    ASSERT_EQ(p.m_count, 3);
    EXPECT_EQ(p.m_vertices[0], b2Vec2(2, 0));
    EXPECT_EQ(p.m_vertices[1], b2Vec2(0, 1));
    EXPECT_EQ(p.m_vertices[2], b2Vec2(0, 0));
}

TEST(Physics2DShapes, MassOfCircleBoxAndCapsule)
{
    b2MassData md;
    b2CircleShape circle;
    circle.m_radius = 2.0f;
    circle.m_p.Set(1.0f, 0.0f);
    circle.ComputeMass(&md, 0.5f);
    EXPECT_FLOAT_EQ(md.mass, 0.5f * 3.1415927f * 4.0f);
    EXPECT_FLOAT_EQ(md.I, md.mass * (2.0f + 1.0f));

    b2Vec2 pts[4] = {b2Vec2(1, 0), b2Vec2(3, 0), b2Vec2(3, 1), b2Vec2(1, 1)};
    b2PolygonShape box;
    box.Set(pts, 4);
    box.ComputeMass(&md, 2.0f);
    EXPECT_FLOAT_EQ(md.mass, 4.0f);
    EXPECT_FLOAT_EQ(md.center.x, 2.0f);
    EXPECT_FLOAT_EQ(md.center.y, 0.5f);
    // About the centre m(w^2 + h^2)/12, moved to the origin by m|c|^2.
    EXPECT_NEAR(md.I, 4.0f * 5.0f / 12.0f + 4.0f * 4.25f, 1e-4f);

    b2CapsuleShape capsule;
    capsule.Set(b2Vec2(-1, 0), b2Vec2(1, 0), 0.5f);
    capsule.ComputeMass(&md, 1.0f);
    EXPECT_FLOAT_EQ(md.mass, 2.7853982f);
    EXPECT_FLOAT_EQ(md.area, 2.7853982f);
    EXPECT_NEAR(md.I, 2.0f * 4.25f / 12.0f + 0.78539819f * (1.0f + 0.125f), 1e-6f);
}

TEST(Physics2DShapes, SharpAndRoundedPolygonBoxesAndRayCasts)
{
    b2Vec2 pts[4] = {b2Vec2(-1, -1), b2Vec2(1, -1), b2Vec2(1, 1), b2Vec2(-1, 1)};
    b2PolygonShape sharp;
    sharp.Set(pts, 4);
    EXPECT_FLOAT_EQ(sharp.m_radius, 0.01f);
    b2AABB box;
    sharp.ComputeAABB(&box, kIdentity, 0, true);
    EXPECT_FLOAT_EQ(box.upperBound.x, 1.01f);
    sharp.ComputeAABB(&box, kIdentity, 0, false);
    EXPECT_FLOAT_EQ(box.upperBound.x, 1.0f);

    b2PolygonShape rounded = sharp;
    rounded.m_radius = 0.05f;
    rounded.ComputeAABB(&box, kIdentity, 0, true);
    EXPECT_FLOAT_EQ(box.lowerBound.y, -1.04f);

    // A ray aimed at the corner diagonal: the sharp hull clips at the corner, the rounded one at its arc.
    b2RayCastInput in{b2Vec2(3, 3), b2Vec2(0, 0), 1.0f};
    b2RayCastOutput out;
    ASSERT_TRUE(sharp.RayCast(&out, in, kIdentity, 0));
    EXPECT_NEAR(out.fraction, 2.0f / 3.0f, 1e-6f);
    ASSERT_TRUE(rounded.RayCast(&out, in, kIdentity, 0));
    float expected = (3.0f * std::sqrt(2.0f) - (std::sqrt(2.0f) + 0.04f)) / (3.0f * std::sqrt(2.0f));
    EXPECT_NEAR(out.fraction, expected, 1e-5f);
    EXPECT_NEAR(out.normal.x, std::sqrt(0.5f), 1e-5f);

    // Rounded containment reaches 0.04 beyond the faces, sharp stops at them.
    EXPECT_FALSE(sharp.TestPoint(kIdentity, b2Vec2(1.03f, 0.0f)));
    EXPECT_TRUE(rounded.TestPoint(kIdentity, b2Vec2(1.03f, 0.0f)));
    EXPECT_FALSE(rounded.TestPoint(kIdentity, b2Vec2(1.05f, 0.0f)));
}

TEST(Physics2DShapes, CapsuleAndEdgeRayCasts)
{
    b2CapsuleShape capsule;
    capsule.Set(b2Vec2(0, 0), b2Vec2(2, 0), 0.5f);
    b2RayCastOutput out;
    // From inside: no hit.
    EXPECT_FALSE(capsule.RayCast(&out, {b2Vec2(1, 0), b2Vec2(1, 5), 1.0f}, kIdentity, 0));
    // Down onto the flank.
    ASSERT_TRUE(capsule.RayCast(&out, {b2Vec2(1, 2), b2Vec2(1, -2), 1.0f}, kIdentity, 0));
    EXPECT_NEAR(out.fraction, 1.5f / 4.0f, 1e-6f);
    EXPECT_NEAR(out.normal.y, 1.0f, 1e-6f);
    // Grazing the end cap beyond the flank is caught by the end circle.
    ASSERT_TRUE(capsule.RayCast(&out, {b2Vec2(2.4f, 2), b2Vec2(2.4f, -2), 1.0f}, kIdentity, 0));
    EXPECT_NEAR(out.fraction, (2.0f - 0.3f) / 4.0f, 1e-5f);
    EXPECT_NEAR(out.normal.x, 0.8f, 1e-5f);
    EXPECT_FALSE(capsule.RayCast(&out, {b2Vec2(2.6f, 2), b2Vec2(2.6f, -2), 1.0f}, kIdentity, 0));

    // A sharp edge reports a crossing past the maximum fraction.
    b2EdgeShape edge;
    edge.Set(b2Vec2(-1, 0), b2Vec2(1, 0));
    ASSERT_TRUE(edge.RayCast(&out, {b2Vec2(0, 1), b2Vec2(0, -1), 0.25f}, kIdentity, 0));
    EXPECT_FLOAT_EQ(out.fraction, 0.5f);
    EXPECT_EQ(out.normal, b2Vec2(0, 1));
}

TEST(Physics2DShapes, ChainLoopChildrenAndContainment)
{
    b2ChainShape chain;
    b2Vec2 two[2] = {b2Vec2(0, 0), b2Vec2(1, 0)};
    chain.CreateLoop(two, 2);
    EXPECT_EQ(chain.m_count, 0);
    EXPECT_EQ(chain.GetChildCount(), 0);

    b2Vec2 square[4] = {b2Vec2(0, 0), b2Vec2(2, 0), b2Vec2(2, 2), b2Vec2(0, 2)};
    chain.CreateLoop(square, 4);
    EXPECT_EQ(chain.GetChildCount(), 4);
    b2EdgeShape edge;
    chain.GetChildEdge(&edge, 0);
    EXPECT_TRUE(edge.m_hasVertex0);
    EXPECT_EQ(edge.m_vertex0, b2Vec2(0, 2));
    EXPECT_EQ(edge.m_vertex3, b2Vec2(2, 2));
    chain.GetChildEdge(&edge, 3);
    EXPECT_EQ(edge.m_vertex2, b2Vec2(0, 0));
    EXPECT_EQ(edge.m_vertex3, b2Vec2(2, 0));

    chain.m_radius = 0.11f;
    EXPECT_TRUE(chain.TestPoint(kIdentity, b2Vec2(1.0f, 0.09f)));
    EXPECT_FALSE(chain.TestPoint(kIdentity, b2Vec2(1.0f, 0.11f)));
    EXPECT_FALSE(chain.TestPoint(kIdentity, b2Vec2(1.0f, 1.0f)));

    b2BlockAllocator allocator(kMemPhysics2D);
    b2Shape* clone = chain.Clone(&allocator);
    EXPECT_EQ(static_cast<b2ChainShape*>(clone)->m_count, 5);
    EXPECT_NE(static_cast<b2ChainShape*>(clone)->m_vertices, chain.m_vertices);
    clone->~b2Shape();
    allocator.Free(clone, clone->GetBlockSize());
}

TEST(Physics2DShapes, AllocatorsRouteLargeRequestsToTheEngine)
{
    b2BlockAllocator blocks(kMemPhysics2D);
    void* big = blocks.Allocate(641);
    EXPECT_EQ(blocks.GetChunkCount(), 0);
    blocks.Free(big, 641);
    void* a = blocks.Allocate(20);
    void* b = blocks.Allocate(32);
    EXPECT_EQ(blocks.GetChunkCount(), 1);
    EXPECT_EQ(static_cast<char*>(b) - static_cast<char*>(a), 32);
    blocks.Free(a, 20);
    EXPECT_EQ(blocks.Allocate(30), a);

    b2StackAllocator* stack = new b2StackAllocator;
    void* first = stack->Allocate(60000);
    void* second = stack->Allocate(60000);
    EXPECT_EQ(stack->GetIndex(), 60000);
    EXPECT_EQ(stack->GetMaxAllocation(), 120000);
    void* third = stack->Allocate(100);
    EXPECT_EQ(static_cast<char*>(third), static_cast<char*>(first) + 60000);
    stack->Free(third);
    stack->Free(second);
    stack->Free(first);
    EXPECT_EQ(stack->GetIndex(), 0);
    EXPECT_EQ(stack->GetEntryCount(), 0);
    delete stack;
}
