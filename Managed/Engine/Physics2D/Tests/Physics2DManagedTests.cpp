// The managed 2D physics classes over the engine's own 2D world: filters, ray casts, hit
// records, rigidbody members, collider paths and the collision record.
#include <cmath>
#include <limits>
#include <gtest/gtest.h>
#include "Managed/Engine/Physics2D/Physics2D.h"
#include "Managed/Engine/Physics2D/Rigidbody2D.h"
#include "Modules/Physics2D/Public/CompositeCollider2D.h"
#include "Modules/Physics2D/Public/PolygonCollider2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Modules/Physics2D/Public/Tests/Physics2DTestSupport.h"
#include "Tests/Fixtures/ManagedModuleTestEngine.h"

using namespace moduletests;
namespace VE = VexalEngine;

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class Physics2DManagedTest : public Physics2DSceneTest
{
protected:
    static void SetUpTestSuite() { StartEngineForManagedModules(); }
    void SetUp() override
    {
        Physics2DSceneTest::SetUp();
        Ground();
        manager->SyncTransforms();
    }
    static VE::RaycastHit2D Down(float x, int32_t mask) { return VE::Physics2D::Raycast(VE::Vector2{x, 5.0f}, VE::Vector2{0.0f, -1.0f}, 20.0f, mask); }
};

TEST_F(Physics2DManagedTest, LayerFilterDepthsAreNormalised)
{
    struct Case
    {
        float minDepth, maxDepth, wantMin, wantMax;
    } cases[] = {
        {5.0f, 1.0f, 1.0f, 5.0f},
        {kNaN, kNaN, -3.4028235e38f, 3.4028235e38f},
        {-kInf, kInf, -3.4028235e38f, 3.4028235e38f},
        {kInf, -kInf, -3.4028235e38f, 3.4028235e38f},
        {-2.0f, 7.0f, -2.0f, 7.0f},
    };
    for (const Case& c : cases)
    {
        const VE::ContactFilter2D filter = VE::ContactFilter2D::CreateLayerFilter(0x30, c.minDepth, c.maxDepth);
        EXPECT_EQ(filter.m_MinDepth, c.wantMin) << c.minDepth << " " << c.maxDepth;
        EXPECT_EQ(filter.m_MaxDepth, c.wantMax) << c.minDepth << " " << c.maxDepth;
        EXPECT_TRUE(filter.m_UseLayerMask && filter.m_UseDepth);
        EXPECT_FALSE(filter.m_UseOutsideDepth || filter.m_UseNormalAngle || filter.m_UseOutsideNormalAngle);
        EXPECT_EQ(filter.m_LayerMask.m_Mask, 0x30);
    }
}

TEST_F(Physics2DManagedTest, FilterAnglesAreClampedThenOrdered)
{
    struct Case
    {
        float minAngle, maxAngle, wantMin, wantMax;
    } cases[] = {
        {kNaN, kNaN, 0.0f, 359.99991f},
        {400.0f, -10.0f, 0.0f, 359.99991f},
        {90.0f, 45.0f, 45.0f, 90.0f},
        {-kInf, 360.0f, 0.0f, 359.99991f},
    };
    for (const Case& c : cases)
    {
        VE::ContactFilter2D filter{};
        filter.m_MinNormalAngle = c.minAngle;
        filter.m_MaxNormalAngle = c.maxAngle;
        filter.SetDepth(3.0f, 2.0f);
        EXPECT_EQ(filter.m_MinNormalAngle, c.wantMin) << c.minAngle << " " << c.maxAngle;
        EXPECT_EQ(filter.m_MaxNormalAngle, c.wantMax) << c.minAngle << " " << c.maxAngle;
        EXPECT_EQ(filter.m_MinDepth, 2.0f);
        EXPECT_TRUE(filter.m_UseDepth);
    }
    EXPECT_EQ(359.99991f, 359.9999f); // the same float: the bound is not 360
}

TEST_F(Physics2DManagedTest, TheLayerFilterReadsTheTriggerSettingAtEachQuery)
{
    GameObject& trigger = Make("Trigger", {"BoxCollider2D"}, Vector3f(3.0f, 2.0f, 0.0f));
    Get<BoxCollider2D>(trigger).SetIsTrigger(true);
    manager->SyncTransforms();
    for (bool hits : {false, true, false})
    {
        settings->m_QueriesHitTriggers = hits;
        EXPECT_EQ(VE::ContactFilter2D::CreateLayerFilter(-1, 0, 0).m_UseTriggers, hits);
        const VE::RaycastHit2D hit = Down(3.0f, -1);
        ASSERT_TRUE(VE::RaycastHit2D::op_Implicit(hit));
        EXPECT_EQ(hit.collider, (hits ? static_cast<Object&>(Get<BoxCollider2D>(trigger)) : *made[0]->QueryComponent<BoxCollider2D>()).GetInstanceID());
    }
}

TEST_F(Physics2DManagedTest, LayerTwoIsLeftOutOnlyByTheDefaultMask)
{
    GameObject& ignored = Make("Ignored", {"BoxCollider2D"}, Vector3f(-3.0f, 2.0f, 0.0f));
    ignored.SetLayer(2);
    manager->SyncTransforms();
    const int32_t groundID = made[0]->QueryComponent<BoxCollider2D>()->GetInstanceID();
    const int32_t ignoredID = Get<BoxCollider2D>(ignored).GetInstanceID();
    struct Case
    {
        int32_t mask;
        int32_t wantCollider;
    } cases[] = {{-5, groundID}, {-1, ignoredID}, {1 << 2, ignoredID}, {0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Down(-3.0f, c.mask).collider, c.wantCollider) << c.mask;

    // The two-argument cast uses the default mask too.
    const VE::RaycastHit2D hit = VE::Physics2D::Raycast(VE::Vector2{-3.0f, 5.0f}, VE::Vector2{0.0f, -1.0f});
    EXPECT_EQ(hit.collider, groundID);
    EXPECT_FLOAT_EQ(hit.get_distance(), 4.5f);
    EXPECT_FLOAT_EQ(hit.get_point().y, 0.5f);
    EXPECT_FLOAT_EQ(hit.get_normal().y, 1.0f);
    EXPECT_EQ(hit.get_collider(), WrapperOf<VE::Collider2D>(made[0]->QueryComponent<BoxCollider2D>()));
}

TEST_F(Physics2DManagedTest, AMissIsAllZeroAndAHitOnADestroyedColliderIsFalse)
{
    const VE::RaycastHit2D miss = VE::Physics2D::Raycast(VE::Vector2{0.0f, 5.0f}, VE::Vector2{0.0f, 1.0f});
    EXPECT_FALSE(VE::RaycastHit2D::op_Implicit(miss));
    EXPECT_EQ(miss.get_collider(), nullptr);
    EXPECT_EQ(miss.collider, 0);
    EXPECT_EQ(miss.distance, 0.0f);

    GameObject& box = Make("Box", {"BoxCollider2D"}, Vector3f(6.0f, 2.0f, 0.0f));
    manager->SyncTransforms();
    const VE::RaycastHit2D hit = Down(6.0f, -5);
    ASSERT_TRUE(VE::RaycastHit2D::op_Implicit(hit));
    made.pop_back();
    DestroyObjectHighLevel(&box);
    EXPECT_FALSE(VE::RaycastHit2D::op_Implicit(hit));
    EXPECT_EQ(hit.get_collider(), nullptr);
}

TEST_F(Physics2DManagedTest, FilterOverloadsUseTheCallersFilterAndArray)
{
    for (float x : {-1.0f, 1.0f})
        Make("Box", {"BoxCollider2D"}, Vector3f(x, 2.0f, 0.0f));
    manager->SyncTransforms();
    VE::ContactFilter2D filter{};
    filter.m_UseTriggers = true;
    auto* results = VE::RaycastHit2DArray::New(4);
    EXPECT_EQ(VE::Physics2D::Raycast(VE::Vector2{-5.0f, 2.0f}, VE::Vector2{1.0f, 0.0f}, filter, results), 2);
    EXPECT_EQ(VE::Physics2D::Raycast(VE::Vector2{-5.0f, 2.0f}, VE::Vector2{1.0f, 0.0f}, filter, results, 4.0f), 1);
    EXPECT_EQ(VE::Physics2D::Raycast(VE::Vector2{-5.0f, 2.0f}, VE::Vector2{1.0f, 0.0f}, filter, VE::RaycastHit2DArray::New(0)), 0);

    // A camera-style ray straight down the z axis picks the boxes at their depth.
    const VE::Ray ray = VE::Ray::Make(VE::Vector3{1.0f, 2.0f, -10.0f}, VE::Vector3{0.0f, 0.0f, 1.0f});
    VE::RaycastHit2DArray* all = VE::Physics2D::GetRayIntersectionAll(ray);
    ASSERT_EQ(all->Length(), 1u);
    EXPECT_FLOAT_EQ(all->Elements()[0].get_distance(), 10.0f);
    EXPECT_EQ(VE::Physics2D::GetRayIntersectionNonAlloc(ray, results), 1);
    EXPECT_EQ(VE::Physics2D::GetRayIntersectionNonAlloc(ray, results, 5.0f), 0);
    EXPECT_EQ(VE::Physics2D::GetRayIntersectionAll(ray, kInf, 0)->Length(), 0u);

    // The shorter forms reach any distance and leave out layer 2 only.
    GameObject& ignored = Make("Ignored", {"BoxCollider2D"}, Vector3f(4.0f, 2.0f, 0.0f));
    ignored.SetLayer(2);
    manager->SyncTransforms();
    const VE::Ray far = VE::Ray::Make(VE::Vector3{1.0f, 2.0f, -1000.0f}, VE::Vector3{0.0f, 0.0f, 1.0f});
    EXPECT_EQ(VE::Physics2D::GetRayIntersectionAll(far)->Length(), 1u);
    EXPECT_EQ(VE::Physics2D::GetRayIntersectionNonAlloc(far, results), 1);
    const VE::Ray onIgnored = VE::Ray::Make(VE::Vector3{4.0f, 2.0f, -10.0f}, VE::Vector3{0.0f, 0.0f, 1.0f});
    EXPECT_EQ(VE::Physics2D::GetRayIntersectionAll(onIgnored)->Length(), 0u);
    EXPECT_EQ(VE::Physics2D::GetRayIntersectionAll(onIgnored, kInf)->Length(), 0u);
    EXPECT_EQ(VE::Physics2D::GetRayIntersectionNonAlloc(onIgnored, results), 0);
    EXPECT_EQ(VE::Physics2D::GetRayIntersectionNonAlloc(onIgnored, results, kInf), 0);
    EXPECT_EQ(VE::Physics2D::GetRayIntersectionNonAlloc(onIgnored, results, kInf, -1), 1);
}

TEST_F(Physics2DManagedTest, RigidbodyMembersAndTheKinematicSwitch)
{
    GameObject& body = Make("Body", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0.0f, 3.0f, 0.0f));
    manager->SyncTransforms();
    auto* rb = WrapperOf<VE::Rigidbody2D>(&Get<Rigidbody2D>(body));
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(rb->GetClass(), vexrt::ClassOf<VE::Rigidbody2D>());
    EXPECT_FLOAT_EQ(rb->get_position().y, 3.0f);
    rb->set_velocity(VE::Vector2{2.0f, -1.0f});
    EXPECT_EQ(rb->get_velocity().x, 2.0f);
    rb->set_gravityScale(0.0f);
    rb->AddForce(VE::Vector2{1.0f, 0.0f}, VE::ForceMode2D::Impulse);
    EXPECT_GT(rb->get_velocity().x, 2.0f);

    rb->set_bodyType(VE::RigidbodyType2D::Static);
    EXPECT_FALSE(rb->get_isKinematic());
    rb->set_isKinematic(false);
    EXPECT_EQ(rb->get_bodyType(), VE::RigidbodyType2D::Dynamic);
    rb->set_isKinematic(true);
    EXPECT_EQ(rb->get_bodyType(), VE::RigidbodyType2D::Kinematic);
    EXPECT_TRUE(rb->get_isKinematic());

    auto* orphan = vexrt::New<VE::Rigidbody2D>();
    EXPECT_EQ(ClassName(Raised([&] { orphan->get_isKinematic(); })), "System.NullReferenceException");
    EXPECT_EQ(ClassName(Raised([&] { orphan->get_velocity(); })), "System.NullReferenceException");
}

TEST_F(Physics2DManagedTest, PathAccessRefusesBadIndicesAndANullBuffer)
{
    GameObject& body = Make("Body", {"Rigidbody2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    Get<Rigidbody2D>(body).SetBodyType(kRigidbodyStatic);
    GameObject& shape = Make("Shape", {"PolygonCollider2D"}, Vector3f(0.0f, 0.0f, 0.0f), &TransformOf(body));
    PolygonCollider2D& native = Get<PolygonCollider2D>(shape);
    const Vector2f square[] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    native.SetPath(0, square, 4);
    auto* polygon = WrapperOf<VE::PolygonCollider2D>(&native);
    EXPECT_EQ(polygon->GetPath(0)->Length(), 4u);
    vexrt::Exception* tooFar = Raised([&] { polygon->GetPath(1); });
    vexrt::Exception* negative = Raised([&] { polygon->GetPath(-1); });
    EXPECT_EQ(ClassName(tooFar), "System.ArgumentOutOfRangeException");
    EXPECT_EQ(ClassName(negative), "System.ArgumentOutOfRangeException");
    EXPECT_EQ(MessageOf(tooFar), "Path 1 does not exist.");
    EXPECT_EQ(MessageOf(negative), "Path -1 does not exist; negative path index is invalid.");

    native.SetUsedByComposite(true);
    AddComponent(body, CompositeCollider2D::GetTypeStatic());
    auto* composite = WrapperOf<VE::CompositeCollider2D>(&Get<CompositeCollider2D>(body));
    auto* buffer = VE::Vector2Array::New(composite->get_pointCount());
    EXPECT_EQ(composite->GetPath(0, buffer), 4);
    for (int32_t index : {-1, composite->get_pathCount()})
    {
        vexrt::Exception* e = Raised([&] { composite->GetPath(index, buffer); });
        EXPECT_EQ(ClassName(e), "System.ArgumentOutOfRangeException") << index;
        EXPECT_EQ(MessageOf(e), "Path index " + std::to_string(index) + " must be in the range of 0 to 0.");
    }
    EXPECT_EQ(ClassName(Raised([&] { composite->GetPath(0, nullptr); })), "System.ArgumentNullException");

    native.SetUsedByComposite(false);
    native.SetPathCount(0);
    EXPECT_EQ(MessageOf(Raised([&] { polygon->GetPath(0); })), "Path 0 does not exist.");
}

TEST_F(Physics2DManagedTest, ACollisionReportsTheBodysObjectForAChildCollider)
{
    GameObject& body = Make("Body", {"Rigidbody2D"}, Vector3f(0.0f, 3.0f, 0.0f));
    GameObject& child = Make("Child", {"BoxCollider2D"}, Vector3f(0.0f, 3.0f, 0.0f), &TransformOf(body));
    GameObject& loose = Make("Loose", {"BoxCollider2D"}, Vector3f(4.0f, 3.0f, 0.0f));
    manager->SyncTransforms();
    auto* collision = vexrt::New<VE::Collision2D>();
    collision->m_Collider = Get<BoxCollider2D>(child).GetInstanceID();
    collision->m_Rigidbody = Get<Rigidbody2D>(body).GetInstanceID();
    EXPECT_EQ(collision->get_gameObject(), Scripting::ScriptingWrapperFor(&body));
    EXPECT_EQ(collision->get_transform(), Scripting::ScriptingWrapperFor(body.QueryTransform()));
    EXPECT_EQ(collision->get_collider(), WrapperOf<VE::Collider2D>(&Get<BoxCollider2D>(child)));

    // Without a body the collider's own object; a rigidbody slot naming a collider is no body.
    collision->m_Collider = Get<BoxCollider2D>(loose).GetInstanceID();
    collision->m_Rigidbody = Get<BoxCollider2D>(child).GetInstanceID();
    EXPECT_EQ(collision->get_rigidbody(), nullptr);
    EXPECT_EQ(collision->get_gameObject(), Scripting::ScriptingWrapperFor(&loose));
    collision->m_Collider = 0;
    EXPECT_EQ(ClassName(Raised([&] { collision->get_gameObject(); })), "System.NullReferenceException");
}

TEST_F(Physics2DManagedTest, SceneHandleEqualityAndGravity)
{
    const VE::PhysicsScene2D scene = VE::Physics2D::get_defaultPhysicsScene();
    EXPECT_EQ(scene.m_Handle, manager->GetDefaultPhysicsScene());
    EXPECT_TRUE(scene.Equals(vexrt::Box(scene)));
    EXPECT_FALSE(scene.Equals(static_cast<vexrt::Object*>(nullptr)));
    EXPECT_FALSE(scene.Equals(vexrt::Box(int32_t(scene.m_Handle))));
    EXPECT_EQ(scene.GetHashCode(), scene.m_Handle);
    const VE::PhysicsScene2D none{-7};
    EXPECT_FALSE(VE::RaycastHit2D::op_Implicit(const_cast<VE::PhysicsScene2D&>(none).Raycast(VE::Vector2{0, 5}, VE::Vector2{0, -1}, kInf, -1)));

    VE::Physics2D::set_gravity(VE::Vector2{0.0f, 9.0f});
    EXPECT_EQ(settings->GetGravity().y, 9.0f);
    EXPECT_EQ(VE::Physics2D::get_gravity().y, 9.0f);
}
} // namespace
