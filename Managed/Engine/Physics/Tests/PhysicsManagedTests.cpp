// The managed 3D physics classes over natives of the test's own (3D physics, which registers the
// real ones, is not linked here): what reaches the native side, and what never does.
#include <cmath>
#include <gtest/gtest.h>
#include "Managed/Engine/Physics/Physics.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Fixtures/ManagedModuleTestEngine.h"

using namespace moduletests;
namespace VE = VexalEngine;

namespace
{
// What the natives were handed last.
struct Seen
{
    int calls = 0;
    Vector3f direction{0, 0, 0};
    float distance = 0;
    int32_t mask = 0, interaction = -1;
};
Seen seen;

void Remember(const ::Ray* ray, float distance, int32_t mask, int32_t interaction)
{
    ++seen.calls;
    seen.direction = ray->direction;
    seen.distance = distance;
    seen.mask = mask;
    seen.interaction = interaction;
}
ScriptingBool RaycastTest(const int32_t*, const ::Ray* ray, float distance, int32_t mask, int32_t q)
{
    Remember(ray, distance, mask, q);
    return 1;
}
ScriptingBool Raycast(const int32_t*, const ::Ray* ray, float distance, ::RaycastHit* hit, int32_t mask, int32_t q)
{
    Remember(ray, distance, mask, q);
    reinterpret_cast<VE::RaycastHit*>(hit)->distance = 2.5f;
    return 1;
}
ScriptingArrayPtr RaycastAll(const int32_t*, const ::Ray* ray, float distance, int32_t mask, int32_t q)
{
    Remember(ray, distance, mask, q);
    return reinterpret_cast<ScriptingArrayPtr>(VE::RaycastHitArray::New(2));
}
int32_t SphereCast(const int32_t*, const Vector3f*, float, const Vector3f* direction, ScriptingArrayPtr, float distance, int32_t mask, int32_t q)
{
    ++seen.calls;
    seen.direction = *direction;
    seen.distance = distance;
    seen.mask = mask;
    seen.interaction = q;
    return 3;
}
void DefaultScene(int32_t* handle) { *handle = 41; }
void ColliderRaycast(ScriptingObjectPtr, const ::Ray*, float, ScriptingBool* hit, ::RaycastHit*) { *hit = 0; }
ScriptingBool Penetration(ScriptingObjectPtr, const Vector3f*, const Quaternionf*, ScriptingObjectPtr, const Vector3f*, const Quaternionf*, Vector3f*, float*)
{
    return 0;
}

template <class F>
void Register(vexrt::InternalCall<F>& slot, F function)
{
    vexrt::RegisterInternalCall(slot.Signature(), reinterpret_cast<const void*>(function), typeid(F));
}

class PhysicsManagedTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartEngineForManagedModules();
        using namespace VE::icalls;
        Register(PhysicsScene_Internal_RaycastTest_Injected, &RaycastTest);
        Register(PhysicsScene_Internal_Raycast_Injected, &Raycast);
        Register(Physics_Internal_RaycastAll_Injected, &RaycastAll);
        Register(Physics_Internal_SphereCastNonAlloc_Injected, &SphereCast);
        Register(Physics_get_defaultPhysicsScene_Injected, &DefaultScene);
        Register(Collider_Raycast_Injected, &ColliderRaycast);
        Register(Physics_Query_ComputePenetration_Injected, &Penetration);
    }
    void SetUp() override { seen = Seen{}; }
};

TEST_F(PhysicsManagedTest, UnusableDirectionsNeverReachTheNativeSide)
{
    const VE::Vector3 origin{1, 2, 3};
    const VE::Vector3 directions[] = {{0, 0, 0}, {1e-45f, 0, 0}, {-0.0f, 0, 0}};
    for (const VE::Vector3& d : directions)
    {
        VE::RaycastHit hit{};
        hit.distance = 9.0f;
        EXPECT_FALSE(VE::Physics::Raycast(origin, d));
        EXPECT_FALSE(VE::Physics::Raycast(origin, d, &hit, 10.0f));
        EXPECT_EQ(hit.distance, 0.0f); // cleared before the test of the direction
        EXPECT_FALSE(VE::Physics::Raycast(VE::Ray{origin, d}));
        VE::RaycastHitArray* all = VE::Physics::RaycastAll(origin, d);
        ASSERT_NE(all, nullptr);
        EXPECT_EQ(all->Length(), 0u);
        EXPECT_EQ(VE::Physics::SphereCastNonAlloc(origin, 1.0f, d, VE::RaycastHitArray::New(4), 5.0f, -5, VE::QueryTriggerInteraction::UseGlobal), 0);
    }
    EXPECT_EQ(seen.calls, 0);
}

TEST_F(PhysicsManagedTest, RaysAreNormalisedAndTheDefaultsFilledFromTheRight)
{
    EXPECT_TRUE(VE::Physics::Raycast(VE::Vector3{0, 0, 0}, VE::Vector3{0, 3, 4}));
    EXPECT_FLOAT_EQ(seen.direction.y, 0.6f);
    EXPECT_FLOAT_EQ(seen.direction.z, 0.8f);
    EXPECT_TRUE(std::isinf(seen.distance));
    EXPECT_EQ(seen.mask, -5);
    EXPECT_EQ(seen.interaction, 0);

    VE::RaycastHit hit{};
    EXPECT_TRUE(VE::Physics::Raycast(VE::Vector3{0, 0, 0}, VE::Vector3{0, 0, 1e-10f}, &hit, 7.0f, 1 << 3, VE::QueryTriggerInteraction::Collide));
    EXPECT_FLOAT_EQ(seen.direction.z, 1.0f); // tiny, but a direction: divided by its own length
    EXPECT_EQ(seen.distance, 7.0f);
    EXPECT_EQ(seen.mask, 8);
    EXPECT_EQ(seen.interaction, 2);
    EXPECT_EQ(hit.get_distance(), 2.5f);

    EXPECT_EQ(VE::Physics::RaycastAll(VE::Ray::Make(VE::Vector3{0, 0, 0}, VE::Vector3{2, 0, 0}), 4.0f, 1)->Length(), 2u);
    EXPECT_EQ(seen.distance, 4.0f);
    EXPECT_EQ(seen.calls, 3);
    EXPECT_EQ(VE::Physics::get_defaultPhysicsScene().m_Handle, 41);
}

TEST_F(PhysicsManagedTest, RaycastAllFillsItsDefaultsAndTheSceneHandleComparesAsAValue)
{
    EXPECT_EQ(VE::Physics::RaycastAll(VE::Vector3{0, 0, 0}, VE::Vector3{0, 0, 2})->Length(), 2u);
    EXPECT_FLOAT_EQ(seen.direction.z, 1.0f);
    EXPECT_TRUE(std::isinf(seen.distance));
    EXPECT_EQ(seen.mask, -5);
    EXPECT_EQ(seen.interaction, 0);
    VE::Physics::RaycastAll(VE::Vector3{0, 0, 0}, VE::Vector3{0, 0, 2}, 3.0f);
    EXPECT_EQ(seen.distance, 3.0f);
    EXPECT_EQ(seen.mask, -5);

    const VE::PhysicsScene scene = VE::Physics::get_defaultPhysicsScene();
    EXPECT_TRUE(scene.Equals(vexrt::Box(scene)));
    EXPECT_FALSE(scene.Equals(static_cast<vexrt::Object*>(nullptr)));
    EXPECT_FALSE(scene.Equals(vexrt::Box(int32_t(scene.m_Handle))));
}

// A hit names its collider only when the instance ID is one; another object gives null.
TEST_F(PhysicsManagedTest, AHitOnAnObjectThatIsNoColliderHasNoCollider)
{
    const char* names[] = {"Transform", nullptr};
    GameObject& go = CreateGameObject("not a collider", names);
    VE::RaycastHit hit{};
    hit.collider = go.GetInstanceID();
    ASSERT_NE(VE::Object::FindObjectFromInstanceID(hit.collider), nullptr);
    EXPECT_EQ(hit.get_collider(), nullptr);
    hit.collider = go.QueryComponent<Transform>()->GetInstanceID();
    EXPECT_EQ(hit.get_collider(), nullptr);
    DestroyObjectHighLevel(&go);
}

TEST_F(PhysicsManagedTest, ASphereCastSweepsAlongTheDirectionAsGiven)
{
    auto* results = VE::RaycastHitArray::New(4);
    EXPECT_EQ(VE::Physics::SphereCastNonAlloc(VE::Vector3{0, 0, 0}, 0.5f, VE::Vector3{3, 4, 0}, results, 9.0f, 6, VE::QueryTriggerInteraction::Ignore), 3);
    EXPECT_EQ(seen.direction.x, 3.0f);
    EXPECT_EQ(seen.direction.y, 4.0f);
    EXPECT_EQ(seen.distance, 9.0f);
    EXPECT_EQ(seen.interaction, 1);
}

TEST_F(PhysicsManagedTest, ColliderMissesAndPenetrationsStartFromZero)
{
    auto* collider = vexrt::New<VE::SphereCollider>();
    VE::RaycastHit hit{};
    hit.collider = 77;
    EXPECT_FALSE(collider->Raycast(VE::Ray::Make(VE::Vector3{0, 0, 0}, VE::Vector3{1, 0, 0}), &hit, 3.0f));
    EXPECT_EQ(hit.collider, 0);
    EXPECT_EQ(hit.get_collider(), nullptr);

    VE::Vector3 direction{5, 5, 5};
    float distance = 9.0f;
    EXPECT_FALSE(VE::Physics::ComputePenetration(collider, VE::Vector3{}, VE::Quaternion{0, 0, 0, 1}, collider, VE::Vector3{}, VE::Quaternion{0, 0, 0, 1},
                                                 &direction, &distance));
    EXPECT_EQ(direction.x, 0.0f);
    EXPECT_EQ(distance, 0.0f);
}

TEST_F(PhysicsManagedTest, WrappersWithNoNativeRaiseMissingMethod)
{
    auto* body = vexrt::New<VE::Rigidbody>();
    EXPECT_EQ(ClassName(Raised([&] { body->set_maxAngularVelocity(7.0f); })), "System.MissingMethodException");
    EXPECT_EQ(ClassName(Raised([] { VE::Physics::get_gravity(); })), "System.MissingMethodException");
    const VE::PhysicsScene a{3}, b{3}, c{4};
    EXPECT_TRUE(a.Equals(b));
    EXPECT_FALSE(a.Equals(c));
    EXPECT_TRUE(a.Equals(vexrt::Box(b)));
    EXPECT_FALSE(a.Equals(static_cast<vexrt::Object*>(nullptr)));
}
} // namespace
