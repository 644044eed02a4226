#include <cmath>
#include <limits>
#include <set>
#include "Runtime/Dynamics/CapsuleCollider.h"
#include "Runtime/Dynamics/PhysXRaycast.h"
#include "Runtime/Dynamics/PhysicsQuery.h"
#include "Runtime/Dynamics/SphereCollider.h"
#include "Runtime/Dynamics/Tests/PhysicsWorldTestSupport.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Interfaces/IPhysics.h"

namespace px = host::physics;

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();

class PhysicsQueryTest : public PhysicsWorldTest
{
protected:
    PhysicsSceneHandle Scene() const { return manager->GetDefaultPhysicsSceneHandle(); }
    BoxCollider& Box(const Vector3f& position, const char* name = "Box")
    {
        BoxCollider& box = *Make(name, {"BoxCollider"}, position).QueryComponent<BoxCollider>();
        manager->SyncTransforms();
        return box;
    }
    // A kit actor of the test's own in the default scene, released with the test.
    px::PxRigidStatic& KitStatic(const px::PxGeometry& geometry, const px::Pose& pose)
    {
        px::PxRigidStatic* actor = GetPhysicsSDK()->createRigidStatic(pose);
        actor->createExclusiveShape(geometry, *DefaultScene().GetMaterial());
        DefaultScene().GetKitScene()->addActor(*actor);
        kitActors.push_back(actor);
        return *actor;
    }
    void TearDown() override
    {
        for (px::PxRigidStatic* actor : kitActors)
            actor->release();
        PhysicsWorldTest::TearDown();
    }
    std::vector<px::PxRigidStatic*> kitActors;
};

TEST_F(PhysicsQueryTest, RaysMissWhatTheyStartInAndReportTheFirstFaceTheyMeet)
{
    BoxCollider& box = Box(Vector3f(0.0f, 0.0f, 0.0f));
    const Ray inside(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f));
    RaycastHit hit;
    hit.distance = -7.0f;
    EXPECT_FALSE(PhysicsQuery::Raycast(Scene(), inside, hit, -1, 0, kInfinity));
    EXPECT_EQ(hit.distance, -7.0f) << "a miss leaves the record alone";
    EXPECT_FALSE(PhysicsQuery::RaycastTest(Scene(), inside, kInfinity, -1, 0));

    // An unlimited ray reaches as far as floats go.
    const Ray outside(Vector3f(-5.0f, 0.25f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f));
    ASSERT_TRUE(PhysicsQuery::Raycast(Scene(), outside, hit, -1, 0, kInfinity));
    EXPECT_FLOAT_EQ(hit.distance, 4.5f);
    EXPECT_FLOAT_EQ(hit.point.x, -0.5f);
    EXPECT_FLOAT_EQ(hit.point.y, 0.25f);
    EXPECT_EQ(hit.normal, Vector3f(-1.0f, 0.0f, 0.0f));
    EXPECT_EQ(hit.faceIndex, -1);
    EXPECT_EQ(hit.collider, box.GetInstanceID());
    EXPECT_TRUE(PhysicsQuery::RaycastTest(Scene(), outside, kInfinity, -1, 0));
    EXPECT_FALSE(PhysicsQuery::RaycastTest(Scene(), outside, 4.0f, -1, 0)) << "short of the face";
    EXPECT_FALSE(PhysicsQuery::RaycastTest(Scene(), outside, kInfinity, ~1, 0)) << "layer 0 masked out";
    EXPECT_FALSE(PhysicsQuery::RaycastTest(12345, outside, kInfinity, -1, 0)) << "no such scene";

    Box(Vector3f(1e6f, 0.0f, 0.0f), "Far");
    const Ray far(Vector3f(2.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f));
    ASSERT_TRUE(PhysicsQuery::Raycast(Scene(), far, hit, -1, 0, kInfinity));
    EXPECT_FLOAT_EQ(hit.distance, 1e6f - 2.5f);
}

TEST_F(PhysicsQueryTest, TriggerRulesAndBodiesThatDetectNothing)
{
    BoxCollider& trigger = Box(Vector3f(0.0f, 0.0f, 0.0f), "Trigger");
    trigger.SetIsTrigger(true);
    BoxCollider& behind = Box(Vector3f(3.0f, 0.0f, 0.0f), "Behind");
    manager->SyncTransforms();
    const Ray ray(Vector3f(-5.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f));
    manager->m_QueriesHitTriggers = false;
    struct Case
    {
        int32_t rule;
        const BoxCollider* hit;
    };
    for (const Case& c : {Case{0, &behind}, Case{1, &behind}, Case{2, &trigger}, Case{7, &behind}, Case{-1, &behind}})
    {
        RaycastHit hit;
        ASSERT_TRUE(PhysicsQuery::Raycast(Scene(), ray, hit, -1, c.rule, kInfinity)) << c.rule;
        EXPECT_EQ(hit.collider, c.hit->GetInstanceID()) << "rule " << c.rule;
    }
    manager->m_QueriesHitTriggers = true;
    RaycastHit hit;
    ASSERT_TRUE(PhysicsQuery::Raycast(Scene(), ray, hit, -1, 0, kInfinity));
    EXPECT_EQ(hit.collider, trigger.GetInstanceID()) << "rule 0 follows the settings";

    // A body that detects no collisions hides its shapes from every query.
    Rigidbody& body = MakeBody(Vector3f(3.0f, 5.0f, 0.0f));
    body.SetIsKinematic(true);
    const Ray down(Vector3f(3.0f, 10.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f));
    ASSERT_TRUE(PhysicsQuery::Raycast(Scene(), down, hit, -1, 1, kInfinity));
    EXPECT_FLOAT_EQ(hit.distance, 4.5f);
    body.SetDetectCollisions(false);
    ASSERT_TRUE(PhysicsQuery::Raycast(Scene(), down, hit, -1, 1, kInfinity));
    EXPECT_FLOAT_EQ(hit.distance, 9.5f) << "the body is passed through onto the box below";
    // A collider joining the body meanwhile is hidden with it, and both show again together.
    SphereCollider& top = *static_cast<SphereCollider*>(AddComponent(body.GetGameObject(), SphereCollider::GetTypeStatic()));
    top.SetCenter(Vector3f(0.0f, 2.0f, 0.0f));
    manager->SyncTransforms();
    ASSERT_TRUE(PhysicsQuery::Raycast(Scene(), down, hit, -1, 1, kInfinity));
    EXPECT_FLOAT_EQ(hit.distance, 9.5f) << "the new collider is hidden too";
    body.SetDetectCollisions(true);
    ASSERT_TRUE(PhysicsQuery::Raycast(Scene(), down, hit, -1, 1, kInfinity));
    EXPECT_FLOAT_EQ(hit.distance, 2.5f);
    EXPECT_EQ(hit.collider, top.GetInstanceID());
}

TEST_F(PhysicsQueryTest, RaycastAllKeepsTheKitsOrderAndAppendsThroughTheInterface)
{
    std::set<int32_t> boxes;
    for (float x : {2.0f, 4.0f, 6.0f})
        boxes.insert(Box(Vector3f(x, 0.0f, 0.0f)).GetInstanceID());
    const Ray ray(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f));
    const dynamic_array<RaycastHit> hits = PhysicsQuery::RaycastAll(Scene(), ray, -1, 0, kInfinity);
    ASSERT_EQ(hits.size(), 3u);
    std::set<int32_t> seen;
    std::multiset<float> distances;
    for (const RaycastHit& h : hits)
    {
        EXPECT_EQ(h.faceIndex, -1);
        seen.insert(h.collider);
        distances.insert(h.distance);
    }
    EXPECT_EQ(seen, boxes);
    EXPECT_EQ(distances, (std::multiset<float>{1.5f, 3.5f, 5.5f}));

    PhysXRaycast raycast;
    dynamic_array<RaycastHit> appended(kMemTempAlloc);
    appended.push_back(RaycastHit{});
    raycast.RaycastAll(Scene(), ray, -1, 0, appended, kInfinity);
    ASSERT_EQ(appended.size(), 4u);
    EXPECT_EQ(appended[0].collider, 0) << "what the array held stays first";
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(appended[i + 1].collider, hits[i].collider);
    EXPECT_TRUE(PhysicsQuery::RaycastAll(99, ray, -1, 0, kInfinity).empty());
}

TEST_F(PhysicsQueryTest, AMeshHitNamesTheMeshsOwnTriangleThroughTheRemapTable)
{
    const px::Vec3 points[] = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
    const uint32_t triangles[] = {0, 2, 1, 0, 3, 2};
    px::PxTriangleMeshDesc desc;
    desc.points = {points, sizeof(px::Vec3), 4};
    desc.triangles = {triangles, 12, 2};
    px::PxTriangleMesh* mesh = GetPhysicsCooking()->createTriangleMesh(desc, GetPhysicsSDK()->getPhysicsInsertionCallback());
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->getNbTriangles(), 2u);
    // As if cooking had dropped forty triangles: the kit's face k is the mesh's triangle 40 + k.
    mesh->m_Remap.assign({40u, 41u});
    // The kit's face holding corner (-1, 0, 1), which only the second triangle has.
    px::Vec3 a, b, c;
    mesh->triangle(1, a, b, c);
    const bool secondIsLast = a.z + b.z + c.z > 0.0f;
    KitStatic(px::PxTriangleMeshGeometry(mesh), px::Pose());
    mesh->release();

    RaycastHit hit;
    // (-0.5, 0.5) lies where z > x: the second triangle; (0.5, -0.5) the first.
    ASSERT_TRUE(PhysicsQuery::Raycast(Scene(), Ray(Vector3f(-0.5f, 2.0f, 0.5f), Vector3f(0.0f, -1.0f, 0.0f)), hit, -1, 0, kInfinity));
    EXPECT_EQ(hit.faceIndex, secondIsLast ? 41 : 40);
    EXPECT_EQ(hit.collider, 0) << "a shape without a collider";
    ASSERT_TRUE(PhysicsQuery::Raycast(Scene(), Ray(Vector3f(0.5f, 2.0f, -0.5f), Vector3f(0.0f, -1.0f, 0.0f)), hit, -1, 0, kInfinity));
    EXPECT_EQ(hit.faceIndex, secondIsLast ? 40 : 41);
    EXPECT_FLOAT_EQ(hit.distance, 2.0f);
    // From below the mesh shows its back: hit only when queries hit back faces.
    const Ray up(Vector3f(-0.5f, -2.0f, 0.5f), Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_FALSE(PhysicsQuery::Raycast(Scene(), up, hit, -1, 0, kInfinity));
    manager->m_QueriesHitBackfaces = true;
    ASSERT_TRUE(PhysicsQuery::Raycast(Scene(), up, hit, -1, 0, kInfinity));
    EXPECT_FLOAT_EQ(hit.distance, 2.0f);
    manager->m_QueriesHitBackfaces = false;
}

TEST_F(PhysicsQueryTest, SphereCastsReportContactAtTheStartAndStopWhenTheArrayIsFull)
{
    BoxCollider& start = Box(Vector3f(0.0f, 0.0f, 0.0f));
    BoxCollider& ahead = Box(Vector3f(3.0f, 0.0f, 0.0f));
    RaycastHit hits[3];
    hits[2].distance = 99.0f;
    SweepCallbackNonAlloc collector(hits, 2);
    // Starting off the origin, inside the first box: its hit's point is still (0, 0, 0).
    PhysicsQuery::SphereCastCollect(Scene(), Vector3f(0.25f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), -1, 0, collector, 0.5f, kInfinity);
    ASSERT_EQ(collector.count, 2u);
    const RaycastHit* atStart = hits[0].collider == start.GetInstanceID() ? &hits[0] : &hits[1];
    const RaycastHit* later = atStart == &hits[0] ? &hits[1] : &hits[0];
    EXPECT_EQ(atStart->distance, 0.0f);
    EXPECT_EQ(atStart->point, Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(later->collider, ahead.GetInstanceID());
    EXPECT_NEAR(later->distance, 1.75f, 1e-4f);
    EXPECT_NEAR(later->point.x, 2.5f, 1e-4f);
    EXPECT_EQ(later->barycentricCoordinate, Vector2f(0.0f, 0.0f));
    EXPECT_EQ(hits[2].distance, 99.0f) << "nothing past the capacity";

    SweepCallbackNonAlloc one(hits, 1);
    PhysicsQuery::SphereCastCollect(Scene(), Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), -1, 0, one, 0.5f, kInfinity);
    EXPECT_EQ(one.count, 1u);
}

TEST_F(PhysicsQueryTest, OverlapsFillAtMostTheirCapacityAndHugeRadiiAreClamped)
{
    std::set<Collider*> boxes;
    for (int i = 0; i < 6; ++i)
        boxes.insert(&Box(Vector3f(float(i) * 1.5f, 0.0f, 0.0f)));
    Collider* out[5] = {};
    Collider* const sentinel = reinterpret_cast<Collider*>(uintptr_t(0x10));
    out[4] = sentinel;
    OverlapCallbackNonAlloc four(out, 4);
    PhysicsQuery::OverlapSphereCollect(Scene(), Vector3f(4.0f, 0.0f, 0.0f), -1, 0, four, 10.0f);
    EXPECT_EQ(four.count, 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(boxes.count(out[i]), 1u) << i;
    EXPECT_EQ(out[4], sentinel);

    // A radius of 1e20 is asked as 1.5811388e16: a box 2e16 away is outside it, one 1e16 away inside.
    Collider& nearBox = Box(Vector3f(0.0f, 1e16f, 0.0f));
    Box(Vector3f(0.0f, 2e16f, 0.0f));
    Collider* found[16] = {};
    OverlapCallbackNonAlloc all(found, 16);
    PhysicsQuery::OverlapSphereCollect(Scene(), Vector3f(0.0f, 0.0f, 0.0f), -1, 0, all, 1e20f);
    EXPECT_EQ(all.count, 7u);
    EXPECT_NE(std::find(found, found + all.count, &nearBox), found + all.count);
}

class RecordingCollector : public PhysicsOverlapCollector
{
public:
    void Collect(Collider* collider, const px::PxOverlapHit&) override { seen.insert(collider); }
    std::set<Collider*> seen;
};

TEST_F(PhysicsQueryTest, ABoxOverlapShowsEveryShapeToTheCollectorWhateverTheMaskAndTriggers)
{
    BoxCollider& trigger = Box(Vector3f(0.0f, 0.0f, 0.0f));
    trigger.SetIsTrigger(true);
    BoxCollider& layered = Box(Vector3f(1.0f, 0.0f, 0.0f));
    layered.GetGameObject().SetLayer(5);
    Box(Vector3f(10.0f, 0.0f, 0.0f));
    manager->SyncTransforms();
    RecordingCollector collector;
    PhysicsQuery::OverlapBoxWithCollector(Scene(), Vector3f(0.5f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f), Quaternionf::identity(), 1, 1, collector);
    EXPECT_EQ(collector.seen, (std::set<Collider*>{&trigger, &layered}));
}

TEST_F(PhysicsQueryTest, PenetrationAndClosestPointsAtGivenPoses)
{
    BoxCollider& a = Box(Vector3f(0.0f, 0.0f, 0.0f));
    BoxCollider& b = Box(Vector3f(50.0f, 0.0f, 0.0f));
    Vector3f direction(9.0f, 9.0f, 9.0f);
    float depth = 9.0f;
    const Quaternionf still = Quaternionf::identity();
    ASSERT_TRUE(PhysicsQuery::ComputePenetration(a, Vector3f(0.0f, 0.0f, 0.0f), still, b, Vector3f(0.75f, 0.0f, 0.0f), still, direction, depth));
    EXPECT_NEAR(direction.x, -1.0f, 1e-5f);
    EXPECT_NEAR(depth, 0.25f, 1e-5f);
    direction = Vector3f(9.0f, 9.0f, 9.0f);
    EXPECT_FALSE(PhysicsQuery::ComputePenetration(a, Vector3f(0.0f, 0.0f, 0.0f), still, b, Vector3f(2.0f, 0.0f, 0.0f), still, direction, depth));
    EXPECT_EQ(direction, Vector3f(9.0f, 9.0f, 9.0f)) << "untouched without an overlap";

    // The centre moves with the given pose, scaled by the transform.
    b.SetCenter(Vector3f(0.5f, 0.0f, 0.0f));
    TransformOf(b).SetLocalScale(Vector3f(2.0f, 1.0f, 1.0f));
    const px::Pose pose = ShapeWorldPose(b, Vector3f(1.0f, 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, 0.70710677f, 0.70710677f));
    EXPECT_NEAR(pose.p.x, 1.0f, 1e-5f);
    EXPECT_NEAR(pose.p.y, 1.0f, 1e-5f) << "(1, 0, 0) turned a quarter about z";

    GameObject& ball = Make("Ball", {"SphereCollider"}, Vector3f(0.0f, 10.0f, 0.0f));
    SphereCollider& sphere = *ball.QueryComponent<SphereCollider>();
    sphere.SetRadius(1.0f);
    manager->SyncTransforms();
    EXPECT_EQ(sphere.ClosestPoint(Vector3f(0.2f, 10.0f, 0.0f)), Vector3f(0.2f, 10.0f, 0.0f)) << "inside";
    const Vector3f outside = sphere.ClosestPoint(Vector3f(3.0f, 10.0f, 0.0f));
    EXPECT_NEAR(outside.x, 1.0f, 1e-5f);
    EXPECT_NEAR(outside.y, 10.0f, 1e-5f);
}

TEST_F(PhysicsQueryTest, AHitLeadsToTheBodysGameObjectElseTheCollidersOwn)
{
    Rigidbody& body = MakeBody(Vector3f(0.0f, 0.0f, 0.0f));
    BoxCollider& plain = Box(Vector3f(5.0f, 0.0f, 0.0f));
    PhysXRaycast raycast;
    RaycastHit hit;
    hit.collider = body.GetGameObject().QueryComponent<BoxCollider>()->GetInstanceID();
    EXPECT_EQ(raycast.GetHitGameObject(hit), &body.GetGameObject());
    hit.collider = plain.GetInstanceID();
    EXPECT_EQ(raycast.GetHitGameObject(hit), &plain.GetGameObject());
    hit.collider = body.GetInstanceID();
    EXPECT_EQ(raycast.GetHitGameObject(hit), nullptr) << "not a collider";
    hit.collider = 0;
    EXPECT_EQ(raycast.GetHitGameObject(hit), nullptr);
    EXPECT_EQ(raycast.GetPhysicsSceneHandle(plain.GetGameObject()), Scene());
}
} // namespace
