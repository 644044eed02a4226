#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include "Modules/Physics2D/Public/BoxCollider2D.h"
#include "Modules/Physics2D/Public/CompositeCollider2D.h"
#include "Modules/Physics2D/Public/PolygonCollider2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Modules/Physics2D/Public/Tests/Physics2DTestSupport.h"
#include "Modules/Physics2D/Solver/b2Fixture.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestSupport.h"

namespace
{
class CompositeCollider2DTest : public Physics2DSceneTest
{
protected:
    // A static body whose children are boxes of the given centres and sizes, merged unless told.
    GameObject& Body()
    {
        GameObject& body = Make("Body", {"Rigidbody2D"}, Vector3f(0.0f, 0.0f, 0.0f));
        Get<Rigidbody2D>(body).SetBodyType(kRigidbodyStatic);
        return body;
    }
    BoxCollider2D& Box(GameObject& body, const Vector2f& centre, const Vector2f& size, bool merged = true)
    {
        GameObject& go = Make("Box", {"BoxCollider2D"}, Vector3f(centre.x, centre.y, 0.0f), &TransformOf(body));
        BoxCollider2D& box = Get<BoxCollider2D>(go);
        box.SetSize(size);
        box.SetUsedByComposite(merged);
        return box;
    }
    CompositeCollider2D& Composite(GameObject& body)
    {
        AddComponent(body, CompositeCollider2D::GetTypeStatic());
        return Get<CompositeCollider2D>(body);
    }
    static std::set<std::pair<float, float>> PointsOf(const Polygon2D::Path& path)
    {
        std::set<std::pair<float, float>> out;
        for (const Vector2f& p : path)
            out.insert({std::round(p.x * 1000.0f) / 1000.0f, std::round(p.y * 1000.0f) / 1000.0f});
        return out;
    }
    static float PolygonArea(const CompositeCollider2D& composite)
    {
        float area = 0.0f;
        for (b2Fixture* fixture : composite.GetFixtures())
        {
            EXPECT_EQ(fixture->GetShape()->GetType(), b2Shape::e_polygon);
            const b2PolygonShape& polygon = *static_cast<const b2PolygonShape*>(fixture->GetShape());
            for (int32_t i = 0; i < polygon.m_count; ++i)
                area += b2Cross(polygon.m_vertices[i], polygon.m_vertices[(i + 1) % polygon.m_count]) * 0.5f;
        }
        return area;
    }
};

// [-1, 1]² and [0.5, 2.5] x [-0.5, 1.5]: an outline of eight corners, area 8 - 0.75.
const std::set<std::pair<float, float>> kUnionCorners = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, -0.5f}, {2.5f, -0.5f}, {2.5f, 1.5f}, {0.5f, 1.5f}, {0.5f, 1.0f}, {-1.0f, 1.0f}};

TEST_F(CompositeCollider2DTest, TwoOverlappingBoxesBecomeOneOutlineChain)
{
    GameObject& body = Body();
    BoxCollider2D& a = Box(body, Vector2f(0.0f, 0.0f), Vector2f(2.0f, 2.0f));
    BoxCollider2D& b = Box(body, Vector2f(1.5f, 0.5f), Vector2f(2.0f, 2.0f));
    EXPECT_TRUE(a.HasFixtures()) << "unmerged until a composite arrives";
    CompositeCollider2D& composite = Composite(body);
    EXPECT_FALSE(a.HasFixtures());
    EXPECT_FALSE(b.HasFixtures());
    EXPECT_TRUE(composite.ListsCollider(a) && composite.ListsCollider(b));
    ASSERT_EQ(composite.GetPathCount(), 1);
    EXPECT_EQ(composite.GetPointCount(), 8);
    EXPECT_EQ(PointsOf(composite.GetCompositePaths().GetPath(0)), kUnionCorners);
    ASSERT_EQ(composite.GetFixtures().size(), 1u);
    const b2Shape& shape = *composite.GetFixtures()[0]->GetShape();
    ASSERT_EQ(shape.GetType(), b2Shape::e_chain);
    EXPECT_EQ(static_cast<const b2ChainShape&>(shape).m_count, 9) << "a closed loop repeats its first corner";
    EXPECT_NEAR(shape.m_radius, settings->GetDefaultContactOffset(), 1e-7f);

    // Leaving the composite gives the box its own fixtures back and shrinks the union.
    b.SetUsedByComposite(false);
    EXPECT_TRUE(b.HasFixtures());
    EXPECT_FALSE(composite.ListsCollider(b));
    ASSERT_EQ(composite.GetPathCount(), 1);
    EXPECT_EQ(composite.GetPointCount(), 4);
}

TEST_F(CompositeCollider2DTest, MovingAMergedBoxRebuildsTheUnionAtTheNextSync)
{
    GameObject& body = Body();
    BoxCollider2D& box = Box(body, Vector2f(0.0f, 0.0f), Vector2f(2.0f, 2.0f));
    CompositeCollider2D& composite = Composite(body);
    TransformOf(box.GetGameObject()).SetLocalPosition(Vector3f(3.0f, 0.0f, 0.0f));
    manager->SyncTransforms();
    EXPECT_EQ(PointsOf(composite.GetCompositePaths().GetPath(0)), (std::set<std::pair<float, float>>{{2, -1}, {4, -1}, {4, 1}, {2, 1}}));
    EXPECT_FALSE(box.HasFixtures());
}

TEST_F(CompositeCollider2DTest, RemovingTheCompositeGivesTheBoxesTheirFixturesBack)
{
    GameObject& body = Body();
    BoxCollider2D& a = Box(body, Vector2f(0.0f, 0.0f), Vector2f(2.0f, 2.0f));
    BoxCollider2D& b = Box(body, Vector2f(1.5f, 0.5f), Vector2f(2.0f, 2.0f));
    CompositeCollider2D& composite = Composite(body);
    ASSERT_FALSE(a.HasFixtures());
    DestroyObjectHighLevel(&composite);
    EXPECT_TRUE(a.HasFixtures());
    EXPECT_TRUE(b.HasFixtures());
    EXPECT_EQ(a.GetComposite(), nullptr);
}

TEST_F(CompositeCollider2DTest, PolygonGeometryCoversTheUnion)
{
    GameObject& body = Body();
    Box(body, Vector2f(0.0f, 0.0f), Vector2f(2.0f, 2.0f));
    Box(body, Vector2f(1.5f, 0.5f), Vector2f(2.0f, 2.0f));
    CompositeCollider2D& composite = Composite(body);
    composite.SetGeometryType(kCompositePolygons);
    EXPECT_GE(composite.GetFixtures().size(), 2u) << "the outline is not convex";
    EXPECT_NEAR(PolygonArea(composite), 8.0f - 0.75f, 1e-4f);
}

TEST_F(CompositeCollider2DTest, PolygonGeometryWeldsAtNoLessThanAFiveThousandth)
{
    // A step of 0.003 on the top of the union: welded away, the outline is convex and one polygon covers it.
    GameObject& body = Body();
    Box(body, Vector2f(0.0f, 0.0f), Vector2f(2.0f, 2.0f));
    Box(body, Vector2f(1.5f, 0.0015f), Vector2f(2.0f, 2.003f));
    CompositeCollider2D& composite = Composite(body);
    composite.SetVertexDistance(0.0005f);
    composite.SetGeometryType(kCompositePolygons);
    EXPECT_EQ(composite.GetFixtures().size(), 1u);
}

TEST_F(CompositeCollider2DTest, APolygonsOverlappingPathsLeaveTheOverlapOut)
{
    GameObject& body = Body();
    GameObject& shape = Make("Shape", {"PolygonCollider2D"}, Vector3f(0.0f, 0.0f, 0.0f), &TransformOf(body));
    PolygonCollider2D& polygon = Get<PolygonCollider2D>(shape);
    const Vector2f first[] = {{0.0f, 0.0f}, {2.0f, 0.0f}, {2.0f, 2.0f}, {0.0f, 2.0f}};
    const Vector2f second[] = {{1.0f, 1.0f}, {3.0f, 1.0f}, {3.0f, 3.0f}, {1.0f, 3.0f}};
    polygon.SetPathCount(2);
    polygon.SetPath(0, first, 4);
    polygon.SetPath(1, second, 4);
    polygon.SetUsedByComposite(true);
    CompositeCollider2D& composite = Composite(body);
    composite.SetGeometryType(kCompositePolygons);
    EXPECT_FALSE(polygon.HasFixtures());
    // Even-odd: 4 + 4 less the shared unit square twice.
    EXPECT_NEAR(PolygonArea(composite), 6.0f, 1e-4f);
}

TEST_F(CompositeCollider2DTest, ManualGenerationWaitsForTheNextCreation)
{
    GameObject& body = Body();
    BoxCollider2D& box = Box(body, Vector2f(0.0f, 0.0f), Vector2f(2.0f, 2.0f));
    CompositeCollider2D& composite = Composite(body);
    composite.SetGenerationType(kCompositeManual);
    box.SetSize(Vector2f(4.0f, 4.0f));
    EXPECT_EQ(PointsOf(composite.GetCompositePaths().GetPath(0)), (std::set<std::pair<float, float>>{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}));
    body.SetActive(false);
    body.SetActive(true);
    ASSERT_EQ(composite.GetPathCount(), 1);
    EXPECT_EQ(PointsOf(composite.GetCompositePaths().GetPath(0)), (std::set<std::pair<float, float>>{{-2, -2}, {2, -2}, {2, 2}, {-2, 2}}));
}

TEST_F(CompositeCollider2DTest, OutlinePointsWithinTheWeldDistanceAreDropped)
{
    GameObject& body = Body();
    GameObject& shape = Make("Shape", {"PolygonCollider2D"}, Vector3f(0.0f, 0.0f, 0.0f), &TransformOf(body));
    PolygonCollider2D& polygon = Get<PolygonCollider2D>(shape);
    // The fifth corner lies 0.0011 from the first: inside the 0.005 floor of the weld.
    const Vector2f points[] = {{0.0f, 0.0f}, {2.0f, 0.0f}, {2.0f, 2.0f}, {0.0f, 2.0f}, {0.001f, 0.0005f}};
    polygon.SetPath(0, points, 5);
    polygon.SetUsedByComposite(true);
    CompositeCollider2D& composite = Composite(body);
    composite.SetVertexDistance(0.0001f);
    EXPECT_EQ(composite.GetVertexDistance(), 0.0005f);
    EXPECT_EQ(composite.GetPointCount(), 5) << "the stored outline keeps every corner";
    ASSERT_EQ(composite.GetFixtures().size(), 1u);
    EXPECT_EQ(static_cast<const b2ChainShape*>(composite.GetFixtures()[0]->GetShape())->m_count, 5) << "four corners and the repeat";
}

TEST_F(CompositeCollider2DTest, WithoutMergedCollidersThereIsNothingToBuild)
{
    GameObject& body = Body();
    BoxCollider2D& loose = Box(body, Vector2f(0.0f, 0.0f), Vector2f(1.0f, 1.0f), false);
    CompositeCollider2D& composite = Composite(body);
    EXPECT_TRUE(loose.HasFixtures());
    EXPECT_FALSE(composite.HasFixtures());
    EXPECT_EQ(composite.GetPathCount(), 0);
    EXPECT_EQ(composite.GetColliderRecords().size(), 0u);
}

TEST_F(CompositeCollider2DTest, GetPathCopiesAsManyPointsAsTheArrayHolds)
{
    GameObject& body = Body();
    Box(body, Vector2f(0.0f, 0.0f), Vector2f(2.0f, 2.0f));
    CompositeCollider2D& composite = Composite(body);
    Vector2f out[6];
    EXPECT_EQ(composite.GetPath(0, out, 2), 2);
    EXPECT_EQ(composite.GetPath(0, out, 6), 4);
    EXPECT_EQ(composite.GetPath(0, out, 0), 0);
    EXPECT_EQ(PointsOf(Polygon2D::Path(out, out + 4, kMemTempAlloc)), PointsOf(composite.GetCompositePaths().GetPath(0)));
}
TEST_F(CompositeCollider2DTest, TheStoredFormFollowsTheFieldTable)
{
    CompositeCollider2D* fresh = CreateObjectFromCode<CompositeCollider2D>();
    StoredBytes defaults;
    defaults.UInt8(1).Pad();                                                                         // m_Enabled
    defaults.Float(1.0f).Int32(0).Int64(0).UInt8(0).UInt8(0).UInt8(0).Pad().Float(0.0f).Float(0.0f); // Collider2D
    defaults.Int32(0).Int32(0).Float(0.0f);                                                          // geometry, generation, edge radius
    defaults.Int32(0).Int32(0);                                                                      // no records, no paths
    defaults.Float(0.0005f);                                                                         // m_VertexDistance
    EXPECT_EQ(WriteObject(*fresh, kTransferSkipObjectLinks), defaults.bytes);

    StoredBytes stored;
    stored.UInt8(1).Pad().Float(1.0f).Int32(0).Int64(0).UInt8(0).UInt8(0).UInt8(1).Pad().Float(0.0f).Float(0.0f);
    stored.Int32(1).Int32(7).Float(-2.0f);
    stored.Int32(1).Int32(0).Int64(0);                                           // one record: no collider,
    stored.Int32(1).Int32(2).Int64(10000000).Int64(-5).Int64(3).Int64(20000000); // one path of 2 points
    stored.Int32(1).Int32(3).Float(0.0f).Float(0.0f).Float(1.0f).Float(0.0f).Float(NAN).Float(1.0f);
    stored.Float(0.0001f);
    ReadObject(*fresh, stored.bytes, kTransferSkipObjectLinks);
    fresh->CheckConsistency();
    EXPECT_EQ(fresh->GetGeometryType(), kCompositePolygons);
    EXPECT_EQ(fresh->GetGenerationType(), kCompositeSynchronous) << "values above 1 become 0";
    EXPECT_EQ(fresh->GetEdgeRadius(), 0.0f);
    EXPECT_EQ(fresh->GetVertexDistance(), 0.0005f);
    ASSERT_EQ(fresh->GetColliderRecords().size(), 1u);
    const IntPath& path = fresh->GetColliderRecords()[0].m_ColliderPaths[0];
    ASSERT_EQ(path.size(), 2u);
    EXPECT_EQ(path[0].X, 10000000);
    EXPECT_EQ(path[1].Y, 20000000);
    EXPECT_EQ(fresh->GetPointCount(), 3);
    EXPECT_EQ(fresh->GetCompositePaths().GetPath(0)[2].x, 0.0f) << "a non-finite point becomes (0, 0)";
    DestroyObjectHighLevel(fresh);
}
} // namespace
