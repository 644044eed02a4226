#include <cmath>
#include <limits>
#include <utility>
#include "Modules/Physics2D/Public/CapsuleCollider2D.h"
#include "Modules/Physics2D/Public/CircleCollider2D.h"
#include "Modules/Physics2D/Public/ColliderGeometry2D.h"
#include "Modules/Physics2D/Public/EdgeCollider2D.h"
#include "Modules/Physics2D/Public/PhysicsMaterial2D.h"
#include "Modules/Physics2D/Public/PolygonCollider2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Modules/Physics2D/Public/Tests/Physics2DTestSupport.h"
#include "Modules/Physics2D/Solver/b2Body.h"
#include "Modules/Physics2D/Solver/b2Contact.h"
#include "Runtime/2D/Polygon2DServices.h"
#include "Runtime/2D/SpriteRendererServices.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestSupport.h"

namespace
{
using Collider2DTest = Physics2DSceneTest;

const b2Shape& OnlyShape(const Collider2D& collider)
{
    EXPECT_EQ(collider.GetFixtures().size(), 1u);
    return *collider.GetFixtures()[0]->GetShape();
}

TEST_F(Collider2DTest, CirclesScaleWithTheLargerAxis)
{
    GameObject& go = Make("Circle", {"CircleCollider2D"}, Vector3f(1.0f, 2.0f, 0.0f));
    TransformOf(go).SetLocalScale(Vector3f(-3.0f, 2.0f, 1.0f));
    CircleCollider2D& circle = Get<CircleCollider2D>(go);
    circle.SetRadius(0.5f);
    const b2CircleShape& shape = static_cast<const b2CircleShape&>(OnlyShape(circle));
    EXPECT_FLOAT_EQ(shape.m_radius, 1.5f);
    EXPECT_FLOAT_EQ(shape.m_p.x, 1.0f) << "on the ground body: the full world matrix";
    circle.SetRadius(0.0f);
    EXPECT_EQ(circle.GetRadius(), 0.0001f);
}

TEST_F(Collider2DTest, BoxesTakeTheirSizeEdgeRadiusAndRejectWeldedCorners)
{
    GameObject& go = Make("Box", {"BoxCollider2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    BoxCollider2D& box = Get<BoxCollider2D>(go);
    box.SetEdgeRadius(0.1f);
    EXPECT_FLOAT_EQ(OnlyShape(box).m_radius, 0.1f + 0.01f);
    box.SetSize(Vector2f(0.0f, 0.0f));
    EXPECT_EQ(box.GetSize(), Vector2f(0.0001f, 0.0001f));
    EXPECT_FALSE(box.HasFixtures()) << "its corners weld together";
    box.SetSize(Vector2f(std::numeric_limits<float>::quiet_NaN(), 3.0f));
    EXPECT_EQ(box.GetSize(), Vector2f(1.0f, 1.0f));
}

TEST_F(Collider2DTest, AShortVerticalCapsuleBecomesANearCircle)
{
    GameObject& go = Make("Capsule", {"CapsuleCollider2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    CapsuleCollider2D& capsule = Get<CapsuleCollider2D>(go);
    capsule.SetSize(Vector2f(2.0f, 1.0f));
    const b2CapsuleShape& shape = static_cast<const b2CapsuleShape&>(OnlyShape(capsule));
    EXPECT_FLOAT_EQ(shape.m_radius, 1.0f);
    EXPECT_NEAR(b2Distance(shape.m_p1, shape.m_p2), 0.0001f, 1e-6f);
    capsule.SetDirection(kCapsuleHorizontal);
    const b2CapsuleShape& lying = static_cast<const b2CapsuleShape&>(OnlyShape(capsule));
    EXPECT_FLOAT_EQ(lying.m_radius, 0.5f);
    EXPECT_FLOAT_EQ(lying.m_p1.x, -0.5f);
    EXPECT_FLOAT_EQ(lying.m_p2.x, 0.5f);
    capsule.SetSize(Vector2f(0.004f, 1.0f));
    capsule.SetDirection(kCapsuleVertical);
    EXPECT_FALSE(capsule.HasFixtures()) << "a radius below 0.0025";
}

TEST_F(Collider2DTest, PolygonsAreCutIntoConvexPieces)
{
    GameObject& go = Make("Polygon", {"PolygonCollider2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    PolygonCollider2D& polygon = Get<PolygonCollider2D>(go);
    // A comb of ten corners: concave.
    const Vector2f comb[] = {{0, 0}, {5, 0}, {5, 3}, {4, 3}, {4, 1}, {3, 1}, {3, 3}, {2, 3}, {2, 1}, {0, 1}};
    polygon.SetPath(0, comb, 10);
    ASSERT_GE(polygon.GetFixtures().size(), 2u);
    for (b2Fixture* fixture : polygon.GetFixtures())
        EXPECT_LE(static_cast<const b2PolygonShape*>(fixture->GetShape())->m_count, 8);
    EXPECT_TRUE(polygon.OverlapPoint(Vector2f(4.5f, 2.5f)));
    EXPECT_FALSE(polygon.OverlapPoint(Vector2f(3.5f, 2.5f))) << "the notch stays open";

    // Two nested squares: odd winding makes a ring.
    const Vector2f outer[] = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}};
    const Vector2f inner[] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    polygon.SetPathCount(2);
    polygon.SetPath(0, outer, 4);
    polygon.SetPath(1, inner, 4);
    EXPECT_TRUE(polygon.OverlapPoint(Vector2f(1.5f, 0.0f)));
    EXPECT_FALSE(polygon.OverlapPoint(Vector2f(0.0f, 0.0f)));

    // A first path of two points gives nothing, whatever follows.
    const Vector2f line[] = {{0, 0}, {1, 0}};
    polygon.SetPath(0, line, 2);
    EXPECT_FALSE(polygon.HasFixtures());
    EXPECT_EQ(polygon.GetPath(5).size(), 0u);
    EXPECT_EQ(polygon.GetPath(1).size(), 4u);
}

// The sprite renderer of the game object, drawing `s_DrawnSprite`, and the outline service,
// which traces one triangle from any sprite with the reset's settings.
const Sprite* s_DrawnSprite = nullptr;
bool DrawsTheSprite(GameObject&, SpriteRendererTiling& out)
{
    out.property = SpriteTilingProperty::Zero();
    out.sprite = s_DrawnSprite;
    return true;
}
struct TriangleOutlines : ISpriteServices
{
    bool GetPhysicsShape(const Sprite&, Paths&) override { return false; }
    void GenerateOutline(const Sprite& sprite, float detail, uint8_t alphaTolerance, bool holeDetection, float, Paths& out) override
    {
        if (&sprite != s_DrawnSprite || detail != 0.25f || alphaTolerance != 200 || !holeDetection)
            return;
        dynamic_array<Vector2f>& path = out.emplace_back(kMemTempAlloc);
        for (const Vector2f& p : {Vector2f(0, 0), Vector2f(2, 0), Vector2f(0, 3)})
            path.push_back(p);
    }
};

TEST_F(Collider2DTest, AResetPolygonTakesItsSpritesOutlineAndWithoutOneThePentagon)
{
    GameObject& go = Make("Polygon", {"PolygonCollider2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    PolygonCollider2D& polygon = Get<PolygonCollider2D>(go);
    TriangleOutlines outlines;
    ScopedSlotInstall<ISpriteServices> installOutlines(gSpriteServices, &outlines);
    static constexpr SpriteRendererServices kRenderer = {&DrawsTheSprite};
    ScopedSlotInstall<const SpriteRendererServices> installRenderer(gSpriteRendererServices, &kRenderer);
    static const int kSpriteStandIn = 0;
    s_DrawnSprite = reinterpret_cast<const Sprite*>(&kSpriteStandIn); // never looked into
    polygon.ResetOnAdd();
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    const dynamic_array<Vector2f> traced = polygon.GetPath(0);
    EXPECT_EQ(std::vector<Vector2f>(traced.begin(), traced.end()), (std::vector<Vector2f>{{0, 0}, {2, 0}, {0, 3}}));

    // No sprite to trace: five corners on the unit circle, the first straight up.
    s_DrawnSprite = nullptr;
    polygon.ResetOnAdd();
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    const dynamic_array<Vector2f> pentagon = polygon.GetPath(0);
    ASSERT_EQ(pentagon.size(), 5u);
    EXPECT_NEAR(pentagon[0].x, 0.0f, 1e-6f);
    EXPECT_NEAR(pentagon[0].y, 1.0f, 1e-6f);
}

TEST_F(Collider2DTest, EdgesWeldNearPointsIntoOneChain)
{
    GameObject& go = Make("Edge", {"EdgeCollider2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    EdgeCollider2D& edge = Get<EdgeCollider2D>(go);
    const Vector2f points[] = {{0, 0}, {0.001f, 0}, {1, 0}};
    ASSERT_TRUE(edge.SetPoints(points, 3));
    const b2ChainShape& chain = static_cast<const b2ChainShape&>(OnlyShape(edge));
    EXPECT_EQ(chain.m_count, 2);
    const Vector2f close[] = {{0, 0}, {0.001f, 0}};
    ASSERT_TRUE(edge.SetPoints(close, 2));
    EXPECT_FALSE(edge.HasFixtures());
    EXPECT_FALSE(edge.SetPoints(points, 1));
    EXPECT_EQ(edge.GetPoints().size(), 2u) << "refused: unchanged";
}

// Chosen stored fields of one collider class, read through the converting reader.
template <class C>
struct StoredPrimitiveFields
{
    int version = 2;
    bool withCenter = false, withDirection = false, withEdge = false;
    Vector2f center{0.0f, 0.0f};
    int32_t direction = 0;
    float edgeRadius = 0.0f;
    dynamic_array<Vector2f> points{kMemTempAlloc};
    static const char* GetTypeString() { return C::GetTypeStatic()->className; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        if (withCenter)
            transfer.Transfer(center, "m_Center");
        if (withDirection)
            transfer.Transfer(direction, "m_Direction");
        if (withEdge)
        {
            transfer.Transfer(edgeRadius, "m_EdgeRadius");
            transfer.Transfer(points, "m_Points");
        }
    }
};

template <class C>
void ReadStored(C& collider, StoredPrimitiveFields<C>& stored)
{
    TypeTree tree;
    BuildTypeTree(stored, tree);
    ReadObjectConverting(collider, tree, WriteDirectBytes(stored), kTransferSkipObjectLinks);
    collider.CheckConsistency();
}

template <class C>
void CheckStoredCentre(C& collider)
{
    // Version 1 kept the offset as a centre; a later version's centre is not read.
    StoredPrimitiveFields<C> old;
    old.version = 1;
    old.withCenter = true;
    old.center = Vector2f(0.5f, -2.0f);
    ReadStored(collider, old);
    EXPECT_EQ(collider.GetOffset(), Vector2f(0.5f, -2.0f)) << old.GetTypeString();
    old.center = Vector2f(std::numeric_limits<float>::quiet_NaN(), 1.0f);
    ReadStored(collider, old);
    EXPECT_EQ(collider.GetOffset(), Vector2f(0.0f, 0.0f)) << old.GetTypeString();
    old.version = 2;
    old.center = Vector2f(3.0f, 3.0f);
    ReadStored(collider, old);
    EXPECT_EQ(collider.GetOffset(), Vector2f(0.0f, 0.0f)) << old.GetTypeString();
}

TEST_F(Collider2DTest, StoredPrimitiveFieldsAreUpgradedAndMadeConsistent)
{
    GameObject& go = Make("Stored", {"BoxCollider2D", "CircleCollider2D", "CapsuleCollider2D", "EdgeCollider2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    CheckStoredCentre(Get<BoxCollider2D>(go));
    CheckStoredCentre(Get<CircleCollider2D>(go));

    CapsuleCollider2D& capsule = Get<CapsuleCollider2D>(go);
    for (const auto& [stored, loaded] : {std::pair<int32_t, int32_t>{1, 1}, {2, 0}, {-1, 0}})
    {
        StoredPrimitiveFields<CapsuleCollider2D> fields;
        fields.withDirection = true;
        fields.direction = stored;
        ReadStored(capsule, fields);
        EXPECT_EQ(capsule.GetDirection(), loaded) << stored;
    }

    EdgeCollider2D& edge = Get<EdgeCollider2D>(go);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& [stored, loaded] : {std::pair<float, float>{-1.0f, 0.0f}, {nan, 0.0f}, {2e6f, 1000000.0f}, {0.25f, 0.25f}})
    {
        StoredPrimitiveFields<EdgeCollider2D> fields;
        fields.withEdge = true;
        fields.edgeRadius = stored;
        fields.points.push_back(Vector2f(1.0f, nan));
        fields.points.push_back(Vector2f(2.0f, 3.0f));
        ReadStored(edge, fields);
        EXPECT_EQ(edge.GetEdgeRadius(), loaded) << stored;
        ASSERT_EQ(edge.GetPoints().size(), 2u);
        EXPECT_EQ(edge.GetPoints()[0], Vector2f(0.0f, 0.0f));
        EXPECT_EQ(edge.GetPoints()[1], Vector2f(2.0f, 3.0f));
    }
}

TEST_F(Collider2DTest, EdgeChainsTakeTheSkinAndRefuseNonFinitePoints)
{
    GameObject& go = Make("Edge", {"EdgeCollider2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    EdgeCollider2D& edge = Get<EdgeCollider2D>(go);
    edge.SetEdgeRadius(0.2f);
    EXPECT_FLOAT_EQ(OnlyShape(edge).m_radius, 0.2f + settings->GetDefaultContactOffset());
    const Vector2f points[] = {{std::numeric_limits<float>::infinity(), 1.0f}, {2.0f, 0.0f}};
    ASSERT_TRUE(edge.SetPoints(points, 2));
    EXPECT_EQ(edge.GetPoints()[0], Vector2f(0.0f, 0.0f));
}

// A chain cloned from an edge's takes its radius, points and end links; its points are its own,
// so either shape can go first without freeing the other's.
TEST_F(Collider2DTest, AChainClonedFromATemplateCopiesItAndOutlivesIt)
{
    GameObject& go = Make("Edge", {"EdgeCollider2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    EdgeCollider2D& edge = Get<EdgeCollider2D>(go);
    edge.SetEdgeRadius(0.25f);
    const Vector2f points[] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 2.0f}};
    ASSERT_TRUE(edge.SetPoints(points, 3));
    const b2ChainShape& from = static_cast<const b2ChainShape&>(OnlyShape(edge));
    ASSERT_EQ(from.m_count, 3);
    b2ChainShape* bare = Collider2D::CloneChainShape(DefaultScene(), nullptr);
    EXPECT_EQ(bare->m_count, 0);
    EXPECT_FLOAT_EQ(bare->m_radius, settings->GetDefaultContactOffset());
    Collider2D::DestroyShape(DefaultScene(), bare);

    b2ChainShape* clone = Collider2D::CloneChainShape(DefaultScene(), &from);
    EXPECT_EQ(clone->GetType(), b2Shape::e_chain);
    EXPECT_FLOAT_EQ(clone->m_radius, 0.25f + settings->GetDefaultContactOffset());
    ASSERT_EQ(clone->m_count, 3);
    EXPECT_NE(clone->m_vertices, from.m_vertices);
    for (int32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(clone->m_vertices[i].x, points[i].x) << i;
        EXPECT_EQ(clone->m_vertices[i].y, points[i].y) << i;
    }
    EXPECT_EQ(clone->m_hasPrevVertex, from.m_hasPrevVertex);
    EXPECT_EQ(clone->m_hasNextVertex, from.m_hasNextVertex);
    Collider2D::DestroyShape(DefaultScene(), clone);
    EXPECT_EQ(from.m_vertices[2].y, 2.0f) << "the template's points outlive the clone";
}

TEST_F(Collider2DTest, ACapsuleAsLongAsItIsWideKeepsItsCentresApart)
{
    GameObject& go = Make("Capsule", {"CapsuleCollider2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    CapsuleCollider2D& capsule = Get<CapsuleCollider2D>(go);
    capsule.SetSize(Vector2f(1.0f, 1.0f));
    for (int32_t direction : {kCapsuleVertical, kCapsuleHorizontal})
    {
        capsule.SetDirection(direction);
        const b2CapsuleShape& shape = static_cast<const b2CapsuleShape&>(OnlyShape(capsule));
        EXPECT_FLOAT_EQ(shape.m_radius, 0.5f) << direction;
        EXPECT_NEAR(b2Distance(shape.m_p1, shape.m_p2), 0.0001f, 1e-6f) << direction;
    }
}

TEST_F(Collider2DTest, PolygonPointsSnapNearZeroAndFarOutPathsAreRefused)
{
    GameObject& go = Make("Polygon", {"PolygonCollider2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    PolygonCollider2D& polygon = Get<PolygonCollider2D>(go);
    const Vector2f triangle[] = {{1e-7f, -1e-7f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
    polygon.SetPath(0, triangle, 3);
    const b2PolygonShape& shape = static_cast<const b2PolygonShape&>(OnlyShape(polygon));
    int atOrigin = 0;
    for (int32_t i = 0; i < shape.m_count; ++i)
        atOrigin += shape.m_vertices[i].x == 0.0f && shape.m_vertices[i].y == 0.0f;
    EXPECT_EQ(atOrigin, 1) << "a coordinate below 1.1920929e-6 is 0";
    // 2000000 deep in z lies beyond 1e6 from the origin: the whole path is refused.
    TransformOf(go).SetPosition(Vector3f(0.0f, 0.0f, 2000000.0f));
    manager->SyncTransforms();
    EXPECT_FALSE(polygon.HasFixtures());
}

// The game object's renderer: a box centred at (1, 2) reaching 0.3 across and 0.7 up.
bool DrawsABox(GameObject&, RendererBoundsInfo& out)
{
    out = RendererBoundsInfo{AABB(Vector3f(1.0f, 2.0f, 0.0f), Vector3f(0.3f, 0.7f, 0.0f)), Matrix4x4f::identity, Matrix4x4f::identity};
    return true;
}

TEST_F(Collider2DTest, ResetCollidersFitTheRenderersBounds)
{
    ScopedSlotInstall<FirstRendererBoundsQuery> renderer(gFirstRendererBounds, &DrawsABox);
    GameObject& go = Make("Drawn", {"CircleCollider2D", "CapsuleCollider2D", "EdgeCollider2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    CircleCollider2D& circle = Get<CircleCollider2D>(go);
    circle.ResetOnAdd();
    EXPECT_FLOAT_EQ(circle.GetRadius(), 0.7f) << "the larger extent";
    EXPECT_EQ(circle.GetOffset(), Vector2f(1.0f, 2.0f));
    CapsuleCollider2D& capsule = Get<CapsuleCollider2D>(go);
    capsule.ResetOnAdd();
    EXPECT_FLOAT_EQ(capsule.GetSize().x, 0.6f);
    EXPECT_FLOAT_EQ(capsule.GetSize().y, 1.4f);
    EXPECT_EQ(capsule.GetOffset(), Vector2f(1.0f, 2.0f));
    EdgeCollider2D& edge = Get<EdgeCollider2D>(go);
    edge.ResetOnAdd();
    ASSERT_EQ(edge.GetPoints().size(), 2u);
    EXPECT_FLOAT_EQ(edge.GetPoints()[0].x, 0.7f);
    EXPECT_FLOAT_EQ(edge.GetPoints()[1].x, 1.3f);
    EXPECT_FLOAT_EQ(edge.GetPoints()[1].y, 2.0f);
}

TEST(ColliderGeometry, ValidPolygonsAreConvexWithRealArea)
{
    struct Case
    {
        const char* what;
        std::vector<b2Vec2> points;
        bool valid;
    };
    const Case cases[] = {
        {"unit square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true},
        {"any order", {{1, 1}, {0, 0}, {0, 1}, {1, 0}}, true},
        {"two points", {{0, 0}, {1, 0}}, false},
        {"nine points", {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {3, 2}, {2, 3}, {1, 3}, {0, 2}, {0, 1}}, false},
        {"collinear", {{0, 0}, {1, 0}, {2, 0}}, false},
        {"welded corners", {{0, 0}, {0.001f, 0}, {0.001f, 0.001f}, {0, 0.001f}}, false},
        {"sliver", {{0, 0}, {1, 0}, {0.5f, 1e-7f}}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidPolygon(c.points.data(), int32_t(c.points.size()), 6.25e-6f), c.valid) << c.what;
}

TEST_F(Collider2DTest, CollidersOnARigidbodyBuildInItsSpace)
{
    GameObject& parent = Make("Body", {"Rigidbody2D"}, Vector3f(2.0f, 0.0f, 3.0f));
    GameObject& child = Make("Part", {"BoxCollider2D"}, Vector3f(3.0f, 1.0f, 0.0f), &TransformOf(parent));
    BoxCollider2D& box = Get<BoxCollider2D>(child);
    manager->SyncTransforms(); // the move after parenting reaches the fixtures here
    ASSERT_TRUE(box.HasFixtures());
    EXPECT_EQ(box.GetFixtures()[0]->GetBody(), Get<Rigidbody2D>(parent).GetBody());
    const Matrix4x4f& m = box.GetRelativeTransform();
    EXPECT_FLOAT_EQ(m.Get(0, 3), 1.0f);
    EXPECT_FLOAT_EQ(m.Get(1, 3), 1.0f);
    EXPECT_FLOAT_EQ(m.Get(2, 3), -3.0f) << "the parent's depth, negated";
    EXPECT_EQ(box.GetAttachedRigidbody(false), &Get<Rigidbody2D>(parent));

    // Without fixtures the bounds sit at the transform with no size.
    box.SetEnabled(false);
    const Bounds2D bounds = box.GetBounds();
    EXPECT_EQ(bounds.center.x, 3.0f);
    EXPECT_EQ(bounds.extents.x, 0.0f);
    EXPECT_EQ(box.GetDensity(), 1.0f);
    box.SetDensity(-1.0f);
    EXPECT_EQ(box.GetDensity(), 0.0f);
}

// Reaches the stored fields a read fills, as a test of the consistency check needs them.
struct StoredColliderFields : Collider2D
{
    static constexpr float Collider2D::*kDensity = &StoredColliderFields::m_Density;
    static constexpr Vector2f Collider2D::*kOffset = &StoredColliderFields::m_Offset;
    static constexpr bool Collider2D::*kUsedByComposite = &StoredColliderFields::m_UsedByComposite;
};

TEST_F(Collider2DTest, ConsistencyHoldsDensityOffsetAndCompositeUseToTheirRules)
{
    GameObject& go = Make("Checked", {"BoxCollider2D", "CircleCollider2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    Collider2D& box = Get<BoxCollider2D>(go);
    Collider2D& circle = Get<CircleCollider2D>(go);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float density;
        Vector2f offset;
        float density2;
        Vector2f offset2;
    };
    const Case cases[] = {
        {-1.0f, Vector2f(nan, 3.0f), 0.0f, Vector2f(0.0f, 0.0f)},
        {2000000.0f, Vector2f(2.0f, std::numeric_limits<float>::infinity()), 1000000.0f, Vector2f(0.0f, 0.0f)},
        {5.0f, Vector2f(2.0f, 3.0f), 5.0f, Vector2f(2.0f, 3.0f)},
    };
    for (const Case& c : cases)
    {
        box.*StoredColliderFields::kDensity = c.density;
        box.*StoredColliderFields::kOffset = c.offset;
        box.CheckConsistency();
        EXPECT_EQ(box.GetDensity(), c.density2) << c.density;
        EXPECT_EQ(box.GetOffset(), c.offset2) << c.density;
    }
    // Only a class the composite can take keeps the switch.
    for (Collider2D* collider : {&box, &circle})
    {
        collider->*StoredColliderFields::kUsedByComposite = true;
        collider->CheckConsistency();
    }
    EXPECT_TRUE(box.GetUsedByComposite());
    EXPECT_FALSE(circle.GetUsedByComposite());
}

TEST_F(Collider2DTest, FixturesTakeTheDensityOnlyForAnAutoMassDynamicBody)
{
    struct Case
    {
        bool autoMass;
        RigidbodyType2D type;
        float density;
    };
    const Case cases[] = {{true, kRigidbodyDynamic, 3.0f}, {false, kRigidbodyDynamic, 1.0f}, {true, kRigidbodyKinematic, 1.0f}, {true, kRigidbodyStatic, 1.0f}};
    for (const Case& c : cases)
    {
        GameObject& go = Make("Dense", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0.0f, 0.0f, 0.0f));
        Get<Rigidbody2D>(go).SetUseAutoMass(c.autoMass);
        Get<Rigidbody2D>(go).SetBodyType(c.type);
        Get<BoxCollider2D>(go).SetDensity(3.0f);
        EXPECT_EQ(Get<BoxCollider2D>(go).GetFixtures()[0]->m_density, c.density) << c.autoMass << " " << c.type;
    }
}

TEST_F(Collider2DTest, AColliderOnTheGroundBodyKeepsItsWorldMatrixAndUnitScaleAndBoundsItsShape)
{
    GameObject& go = Make("Loose", {"BoxCollider2D"}, Vector3f(3.0f, 1.0f, 2.0f));
    BoxCollider2D& box = Get<BoxCollider2D>(go);
    box.SetSize(Vector2f(2.0f, 1.0f));
    ASSERT_EQ(box.GetFixtures()[0]->GetBody(), DefaultScene().groundBody);
    EXPECT_EQ(box.GetBodyScaleAtCreation(), Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_FLOAT_EQ(box.GetRelativeTransform().Get(0, 3), 3.0f);
    EXPECT_FLOAT_EQ(box.GetRelativeTransform().Get(2, 3), 2.0f);
    // The box's own size widened by its skin, centred at the transform, at the transform's depth.
    const float skin = OnlyShape(box).m_radius;
    const Bounds2D bounds = box.GetBounds();
    EXPECT_FLOAT_EQ(bounds.center.x, 3.0f);
    EXPECT_FLOAT_EQ(bounds.center.y, 1.0f);
    EXPECT_EQ(bounds.center.z, 2.0f);
    EXPECT_FLOAT_EQ(bounds.extents.x, 1.0f + skin);
    EXPECT_FLOAT_EQ(bounds.extents.y, 0.5f + skin);
    EXPECT_EQ(bounds.extents.z, 0.0f);
}

TEST_F(Collider2DTest, AMaterialChangeMixesTheFrictionAndBouncinessOfItsContacts)
{
    GameObject& ground = Ground();
    GameObject& box = Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0.0f, 1.0f, 0.0f));
    Step(5);
    ASSERT_NE(Get<Rigidbody2D>(box).GetBody()->GetContactList(), nullptr);
    PhysicsMaterial2D* rough = CreateObjectFromCode<PhysicsMaterial2D>();
    PhysicsMaterial2D* bouncy = CreateObjectFromCode<PhysicsMaterial2D>();
    rough->SetFriction(0.64f);
    rough->SetBounciness(0.1f);
    bouncy->SetFriction(0.25f);
    bouncy->SetBounciness(0.3f);
    Get<BoxCollider2D>(ground).SetMaterial(rough);
    Get<BoxCollider2D>(box).SetMaterial(bouncy);
    const b2Contact& contact = *Get<Rigidbody2D>(box).GetBody()->GetContactList()->contact;
    EXPECT_FLOAT_EQ(contact.m_friction, 0.4f) << "the root of the product";
    EXPECT_FLOAT_EQ(contact.m_restitution, 0.3f) << "the greater";
    Get<BoxCollider2D>(ground).SetMaterial(PPtr<PhysicsMaterial2D>());
    Get<BoxCollider2D>(box).SetMaterial(PPtr<PhysicsMaterial2D>());
    DeleteObjectInternal(rough);
    DeleteObjectInternal(bouncy);
}

TEST_F(Collider2DTest, AColliderUnderATurnedBodyBuildsInThatBodysFrame)
{
    GameObject& parent = Make("Body", {"Rigidbody2D"}, Vector3f(2.0f, 1.0f, 0.0f));
    TransformOf(parent).SetRotation(Quaternionf(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f))); // 90 degrees about z
    GameObject& child = Make("Part", {"BoxCollider2D"}, Vector3f(2.0f, 3.0f, 0.0f), &TransformOf(parent));
    manager->SyncTransforms();
    const BoxCollider2D& box = Get<BoxCollider2D>(child);
    ASSERT_EQ(box.GetFixtures()[0]->GetBody(), Get<Rigidbody2D>(parent).GetBody());
    // Two above the body in the world is two along the body's own x.
    EXPECT_NEAR(box.GetRelativeTransform().Get(0, 3), 2.0f, 1e-5f);
    EXPECT_NEAR(box.GetRelativeTransform().Get(1, 3), 0.0f, 1e-5f);
}

TEST_F(Collider2DTest, MaterialsResolveFromColliderThenRigidbodyThenSettings)
{
    GameObject& go = Make("Body", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    BoxCollider2D& box = Get<BoxCollider2D>(go);
    EXPECT_FLOAT_EQ(box.GetFixtures()[0]->m_friction, 0.4f) << "no material anywhere";
    EXPECT_FLOAT_EQ(box.GetFixtures()[0]->m_restitution, 0.0f);
    PhysicsMaterial2D* fromSettings = CreateObjectFromCode<PhysicsMaterial2D>();
    PhysicsMaterial2D* fromBody = CreateObjectFromCode<PhysicsMaterial2D>();
    fromSettings->SetFriction(0.1f);
    fromBody->SetFriction(0.2f);
    fromBody->SetBounciness(0.5f);
    settings->SetDefaultMaterial(fromSettings);
    box.ApplyMaterial();
    EXPECT_FLOAT_EQ(box.GetFixtures()[0]->m_friction, 0.1f);
    Get<Rigidbody2D>(go).SetMaterial(fromBody);
    EXPECT_FLOAT_EQ(box.GetFixtures()[0]->m_friction, 0.2f);
    EXPECT_FLOAT_EQ(box.GetFixtures()[0]->m_restitution, 0.5f);
    settings->SetDefaultMaterial(PPtr<PhysicsMaterial2D>());
    DeleteObjectInternal(fromSettings);
    DeleteObjectInternal(fromBody);
}
} // namespace

namespace
{
TEST_F(Collider2DTest, EveryColliderOfAReparentedGameObjectMovesToTheNewBody)
{
    GameObject& body = Make("Body", {"Rigidbody2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    GameObject& parts = Make("Parts", {"BoxCollider2D", "CircleCollider2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    const b2Body* ground = DefaultScene().groundBody;
    ASSERT_EQ(Get<BoxCollider2D>(parts).GetFixtures()[0]->GetBody(), ground);
    ASSERT_EQ(Get<CircleCollider2D>(parts).GetFixtures()[0]->GetBody(), ground);
    TransformOf(parts).SetParent(&TransformOf(body));
    EXPECT_EQ(Get<BoxCollider2D>(parts).GetFixtures()[0]->GetBody(), Get<Rigidbody2D>(body).GetBody());
    EXPECT_EQ(Get<CircleCollider2D>(parts).GetFixtures()[0]->GetBody(), Get<Rigidbody2D>(body).GetBody()) << "not only the first";
}
} // namespace
