#include <cstring>
#include <functional>
#include <set>
#include <string>
#include "Runtime/Dynamics/MessageParameters.h"
#include "Runtime/Dynamics/PhysicsBindings.h"
#include "Runtime/Dynamics/PhysicsQuery.h"
#include "Runtime/Dynamics/SphereCollider.h"
#include "Runtime/Dynamics/Tests/PhysicsWorldTestSupport.h"
#include "Runtime/Export/FeatureModuleProxies.h"
#include "Runtime/Scripting/Tests/FakeEngineAssemblies.h"
#include "Tests/Fixtures/BindingsTestSupport.h"

namespace
{
// The scripting manager over the core module and a small physics module: the Collision,
// ContactPoint and RaycastHit classes of the fake engine assemblies.
MonoManager& PhysicsScriptingManager()
{
    static MonoManager* manager = nullptr;
    if (manager == nullptr)
    {
        manager = static_cast<MonoManager*>(ProduceObjectOfClass<MonoManager>(kMemBaseObject, CreationMode::Default));
        RegisterNewObject(manager);
        for (const char* name : {"VexalEngine.CoreModule.dll", "VexalEngine.PhysicsModule.dll"})
        {
            manager->GetAssemblyNames().push_back(core::string(name));
            manager->GetAssemblyTypes().push_back(2);
        }
        manager->InitAfterLoad(0);
    }
    return *manager;
}

class PhysicsBindingsTest : public PhysicsWorldTest
{
protected:
    void SetUp() override
    {
        PhysicsScriptingManager();
        PhysicsWorldTest::SetUp();
    }
    void TearDown() override
    {
        ReleaseCachedCollisionObjects();
        PhysicsWorldTest::TearDown();
    }
    static ScriptingObjectPtr Wrap(Object* native) { return Scripting::ConnectScriptingWrapperToObject(vexrt::New<fakeengine::EngineComponent>(), native); }
    // A wrapper whose native object is gone.
    static ScriptingObjectPtr Destroyed() { return vexrt::New<fakeengine::EngineComponent>(); }
};

TEST_F(PhysicsBindingsTest, InstanceCallsRefuseANullOrDestroyedReceiverBeforeAnything)
{
    Vector3f v;
    Quaternionf q = Quaternionf::identity();
    AABB bounds;
    RaycastHit hit;
    ScriptingBool met = 0;
    const Ray ray(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f));
    const std::function<void(ScriptingObjectPtr)> calls[] = {
        [&](ScriptingObjectPtr s) { RigidbodyBindings::get_velocity_Injected(s, &v); },
        [&](ScriptingObjectPtr s) { RigidbodyBindings::get_angularVelocity_Injected(s, &v); },
        [&](ScriptingObjectPtr s) { RigidbodyBindings::get_position_Injected(s, &v); },
        [&](ScriptingObjectPtr s) { RigidbodyBindings::get_rotation_Injected(s, &q); },
        [&](ScriptingObjectPtr s) { RigidbodyBindings::set_rotation_Injected(s, &q); },
        [&](ScriptingObjectPtr s) { RigidbodyBindings::set_maxAngularVelocity(s, 1.0f); },
        [&](ScriptingObjectPtr s) { RigidbodyBindings::MovePosition_Injected(s, &v); },
        [&](ScriptingObjectPtr s) { RigidbodyBindings::MoveRotation_Injected(s, &q); },
        [&](ScriptingObjectPtr s) { RigidbodyBindings::AddRelativeTorque_Injected(s, &v, 0); },
        [&](ScriptingObjectPtr s) { ColliderBindings::ClosestPoint_Injected(s, &v, &v); },
        [&](ScriptingObjectPtr s) { ColliderBindings::get_bounds_Injected(s, &bounds); },
        [&](ScriptingObjectPtr s) { ColliderBindings::Raycast_Injected(s, &ray, 1.0f, &met, &hit); },
        [&](ScriptingObjectPtr s) { SphereColliderBindings::set_radius(s, 1.0f); },
    };
    for (size_t i = 0; i < std::size(calls); ++i)
        for (ScriptingObjectPtr receiver : {ScriptingObjectPtr(nullptr), Destroyed()})
        {
            vexrt::Exception* raised = RaisedBy([&] { calls[i](receiver); });
            EXPECT_EQ(ExceptionClassName(raised), "System.NullReferenceException") << i;
            EXPECT_EQ(ExceptionMessage(raised), "") << i;
        }
}

TEST_F(PhysicsBindingsTest, PenetrationNamesTheFirstMissingCollider)
{
    BoxCollider& box = *Make("Box", {"BoxCollider"}).QueryComponent<BoxCollider>();
    Vector3f position(0.0f, 0.0f, 0.0f), direction(0.0f, 0.0f, 0.0f);
    Quaternionf rotation = Quaternionf::identity();
    float depth = 0.0f;
    auto call = [&](ScriptingObjectPtr a, ScriptingObjectPtr b) {
        return RaisedBy([&] { PhysicsBindings::Query_ComputePenetration_Injected(a, &position, &rotation, b, &position, &rotation, &direction, &depth); });
    };
    vexrt::Exception* both = call(nullptr, nullptr);
    EXPECT_EQ(ExceptionClassName(both), "System.ArgumentNullException");
    EXPECT_EQ(ExceptionParamName(both), "colliderA");
    EXPECT_EQ(ExceptionParamName(call(Wrap(&box), Destroyed())), "colliderB");
    EXPECT_EQ(call(Wrap(&box), Wrap(&box)), nullptr);
    EXPECT_NEAR(depth, 1.0f, 1e-5f) << "a box against itself overlaps by its width";
}

TEST_F(PhysicsBindingsTest, ScenesGravityAndQueriesReachTheirNativeSide)
{
    Rigidbody& body = MakeBody(Vector3f(0.0f, 3.0f, 0.0f));
    body.SetVelocity(Vector3f(1.0f, 2.0f, 3.0f));
    Vector3f v;
    RigidbodyBindings::get_velocity_Injected(Wrap(&body), &v);
    EXPECT_EQ(v, Vector3f(1.0f, 2.0f, 3.0f));
    RigidbodyBindings::get_position_Injected(Wrap(&body), &v);
    EXPECT_EQ(v, Vector3f(0.0f, 3.0f, 0.0f));

    const Vector3f gravity(0.0f, 4.0f, 0.0f);
    PhysicsBindings::set_gravity_Injected(&gravity);
    PhysicsBindings::get_gravity_Injected(&v);
    EXPECT_EQ(v, gravity);
    int32_t scene = -5;
    PhysicsBindings::get_defaultPhysicsScene_Injected(&scene);
    EXPECT_EQ(scene, manager->GetDefaultPhysicsSceneHandle());

    const Ray down(Vector3f(0.0f, 10.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f));
    EXPECT_EQ(PhysicsSceneBindings::Internal_RaycastTest_Injected(&scene, &down, 100.0f, -1, 0), 1);
    RaycastHit hit;
    ASSERT_EQ(PhysicsSceneBindings::Internal_Raycast_Injected(&scene, &down, 100.0f, &hit, -1, 0), 1);
    EXPECT_FLOAT_EQ(hit.distance, 6.5f);

    // A miss of the collider's own test reads as a cleared record.
    Collider& own = *body.GetGameObject().QueryComponent<BoxCollider>();
    ScriptingBool met = 1;
    hit.distance = 9.0f;
    const Ray away(Vector3f(0.0f, 10.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f));
    ColliderBindings::Raycast_Injected(Wrap(&own), &away, 100.0f, &met, &hit);
    EXPECT_EQ(met, 0);
    EXPECT_EQ(hit.distance, 0.0f);
    EXPECT_EQ(hit.faceIndex, 0);

    // Non-allocating queries: an empty or null array is 0 without a query.
    EXPECT_EQ(PhysicsBindings::OverlapSphereNonAlloc_Internal_Injected(&scene, &v, 100.0f, nullptr, -1, 0), 0);
    const Vector3f origin(0.0f, 10.0f, 0.0f), direction(0.0f, -1.0f, 0.0f);
    EXPECT_EQ(PhysicsBindings::Internal_SphereCastNonAlloc_Injected(&scene, &origin, 0.5f, &direction, nullptr, 100.0f, -1, 0), 0);
}

// A project with no physics manager (the game's has only 2D physics, and its gravity switch flips
// both worlds): gravity reads as the default and a write is dropped, with no crash, and the kit's
// default scene is still there.
TEST_F(PhysicsBindingsTest, WithoutAManagerGravityReadsAsTheDefaultAndAWriteIsDropped)
{
    const Vector3f kept(0.0f, 4.0f, 0.0f);
    manager->SetGravity(kept);
    Object* const held = GetManagerContext().managers[kPhysicsManagerSlot];
    GetManagerContext().managers[kPhysicsManagerSlot] = nullptr;
    Vector3f v(1.0f, 1.0f, 1.0f);
    PhysicsBindings::get_gravity_Injected(&v);
    EXPECT_EQ(v, Vector3f(0.0f, -9.81f, 0.0f));
    const Vector3f written(0.0f, 2.0f, 0.0f);
    PhysicsBindings::set_gravity_Injected(&written);
    int32_t scene = -5;
    PhysicsBindings::get_defaultPhysicsScene_Injected(&scene);
    GetManagerContext().managers[kPhysicsManagerSlot] = held;
    EXPECT_EQ(scene, manager->GetDefaultPhysicsSceneHandle());
    EXPECT_EQ(manager->GetGravity(), kept);
}

TEST_F(PhysicsBindingsTest, RaycastAllMarshalsEveryRecordAndNeverAnswersNull)
{
    for (float x : {2.0f, 4.0f})
        Make("Box", {"BoxCollider"}, Vector3f(x, 0.0f, 0.0f));
    manager->SyncTransforms();
    const int32_t scene = manager->GetDefaultPhysicsSceneHandle();
    const Ray ray(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f));
    ScriptingArrayPtr all = PhysicsBindings::Internal_RaycastAll_Injected(&scene, &ray, 100.0f, -1, 0);
    ASSERT_NE(all, nullptr);
    ASSERT_EQ(GetScriptingArrayLength(all), 2u);
    const dynamic_array<RaycastHit> native = PhysicsQuery::RaycastAll(scene, ray, -1, 0, 100.0f);
    EXPECT_EQ(std::memcmp(ScriptingArrayElementPtr(all, 0, sizeof(RaycastHit)), native.data(), 2 * sizeof(RaycastHit)), 0) << "copied record for record";

    const Ray nowhere(Vector3f(0.0f, 50.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f));
    ScriptingArrayPtr none = PhysicsBindings::Internal_RaycastAll_Injected(&scene, &nowhere, 100.0f, -1, 0);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(GetScriptingArrayLength(none), 0u);
}

class ManagedCollisionTest : public PhysicsBindingsTest
{
protected:
    void SetUp() override
    {
        PhysicsBindingsTest::SetUp();
        first = Make("First", {"Rigidbody", "BoxCollider"}).QueryComponent<BoxCollider>();
        second = Make("Second", {"SphereCollider"}).QueryComponent<SphereCollider>();
        record.bodyA = first->GetGameObject().QueryComponent<Rigidbody>();
        record.colliderA = first;
        record.colliderB = second;
        // Scripts have seen these, so each has its wrapper.
        for (Object* o : std::initializer_list<Object*>{first, second, record.bodyA})
            Wrap(o);
        record.impulse = Vector3f(0.0f, 5.0f, 0.0f);
        record.relativeVelocity = Vector3f(1.0f, 2.0f, 3.0f);
    }
    void Points(int n)
    {
        record.contacts.clear();
        for (int k = 0; k < n; ++k)
        {
            ContactPoint c;
            c.thisCollider = first;
            c.otherCollider = second;
            c.point = Vector3f(float(k), 0.5f, 0.0f);
            c.normal = Vector3f(0.0f, 1.0f, 0.0f);
            c.separation = -0.01f * float(k);
            record.contacts.push_back(c);
        }
    }
    fakeengine::Collision* Argument() { return static_cast<fakeengine::Collision*>(CreateManagedCollision(record)); }
    static const fakeengine::ContactPoint& At(vexrt::ArrayOf<fakeengine::ContactPoint>* array, int i) { return (*array)[i]; }

    BoxCollider* first = nullptr;
    SphereCollider* second = nullptr;
    Collision record;
};

TEST_F(ManagedCollisionTest, WithoutReuseEachMessageGetsItsOwnExactlySizedContacts)
{
    ASSERT_FALSE(manager->GetReuseCollisionCallbacks());
    Points(3);
    fakeengine::Collision* a = Argument();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_ReusedContacts, nullptr);
    ASSERT_NE(a->m_LegacyContacts, nullptr);
    EXPECT_EQ(a->m_LegacyContacts->Length(), 3);
    EXPECT_EQ(a->m_ContactCount, 3);
    // Told to the first side: the other is the second, the relative velocity turned round.
    EXPECT_EQ(GetCachedPtrFromScriptingWrapper(a->m_Collider), second);
    EXPECT_EQ(a->m_Rigidbody, nullptr);
    EXPECT_EQ(a->m_RelativeVelocityX, -1.0f);
    EXPECT_EQ(a->m_RelativeVelocityZ, -3.0f);
    EXPECT_EQ(a->m_ImpulseY, 5.0f);
    EXPECT_EQ(At(a->m_LegacyContacts, 2).m_PointX, 2.0f);
    EXPECT_EQ(At(a->m_LegacyContacts, 2).m_NormalY, 1.0f);
    EXPECT_EQ(At(a->m_LegacyContacts, 2).m_ThisColliderInstanceID, first->GetInstanceID());
    EXPECT_EQ(At(a->m_LegacyContacts, 2).m_OtherColliderInstanceID, second->GetInstanceID());
    EXPECT_EQ(At(a->m_LegacyContacts, 2).m_Separation, -0.02f);

    // Told to the second side: the normal turns round and this and other swap.
    record.flipped = 1;
    fakeengine::Collision* b = Argument();
    EXPECT_NE(b, a);
    EXPECT_EQ(GetCachedPtrFromScriptingWrapper(b->m_Collider), first);
    EXPECT_EQ(GetCachedPtrFromScriptingWrapper(b->m_Rigidbody), record.bodyA);
    EXPECT_EQ(b->m_RelativeVelocityX, 1.0f);
    EXPECT_EQ(At(b->m_LegacyContacts, 2).m_NormalY, -1.0f);
    EXPECT_EQ(At(b->m_LegacyContacts, 2).m_ThisColliderInstanceID, second->GetInstanceID());
    EXPECT_EQ(At(b->m_LegacyContacts, 2).m_OtherColliderInstanceID, first->GetInstanceID());
}

TEST_F(ManagedCollisionTest, WithReuseEveryMessageGetsTheSameObjectAndAKeptArray)
{
    manager->m_ReuseCollisionCallbacks = true;
    Points(5);
    fakeengine::Collision* a = Argument();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_LegacyContacts, nullptr);
    ASSERT_NE(a->m_ReusedContacts, nullptr);
    EXPECT_EQ(a->m_ReusedContacts->Length(), 64) << "room for 64 from the first";
    EXPECT_EQ(a->m_ContactCount, 5);
    auto* kept = a->m_ReusedContacts;

    Points(2);
    fakeengine::Collision* b = Argument();
    EXPECT_EQ(b, a);
    EXPECT_EQ(b->m_ReusedContacts, kept);
    EXPECT_EQ(b->m_ContactCount, 2);
    EXPECT_EQ(At(kept, 4).m_PointX, 4.0f) << "places past the count keep their old values";

    Points(70);
    fakeengine::Collision* c = Argument();
    EXPECT_EQ(c, a);
    ASSERT_NE(c->m_ReusedContacts, kept);
    EXPECT_EQ(c->m_ReusedContacts->Length(), 70) << "a longer list gets an array of its own length";
    EXPECT_EQ(At(c->m_ReusedContacts, 69).m_PointX, 69.0f);
}
} // namespace
