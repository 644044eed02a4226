#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include "Modules/Physics2D/Manager/PhysicsQuery2D.h"
#include "Modules/Physics2D/Public/CompositeCollider2D.h"
#include "Modules/Physics2D/Public/EdgeCollider2D.h"
#include "Modules/Physics2D/Public/HingeJoint2D.h"
#include "Modules/Physics2D/Public/PolygonCollider2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Modules/Physics2D/Public/Tests/Physics2DTestSupport.h"
#include "Modules/Physics2D/Bindings/Physics2DBindings.h"
#include "Tests/Fixtures/BindingsTestAssembly.h"
#include "Tests/Fixtures/BindingsTestSupport.h"

namespace
{
class Physics2DBindingsTest : public Physics2DSceneTest
{
protected:
    void SetUp() override
    {
        GetBindingsTestMonoManager();
        Physics2DSceneTest::SetUp();
        scene = manager->GetDefaultPhysicsScene();
    }
    static ScriptingObjectPtr Wrap(Object* native) { return Scripting::ConnectScriptingWrapperToObject(vexrt::New<fakeengine::EngineComponent>(), native); }
    static ScriptingArrayPtr HitArray(uint32_t length)
    {
        return ScriptingArrayNew(reinterpret_cast<ScriptingClassPtr>(vexrt::ClassOf<bindingtests::RaycastHit2D>()), sizeof(RaycastHit2D), length);
    }
    static ScriptingArrayPtr Vector2Array(uint32_t length)
    {
        return ScriptingArrayNew(reinterpret_cast<ScriptingClassPtr>(vexrt::ClassOf<fakeengine::Vector2>()), sizeof(Vector2f), length);
    }
    static const RaycastHit2D& HitAt(ScriptingArrayPtr array, uint32_t i)
    {
        return *static_cast<const RaycastHit2D*>(ScriptingArrayElementPtr(array, i, sizeof(RaycastHit2D)));
    }
    // Three static boxes in a row at x = 2, 4 and 6.
    void Row()
    {
        for (float x : {2.0f, 4.0f, 6.0f})
            Make("Box", {"BoxCollider2D"}, Vector3f(x, 0.0f, 0.0f));
        manager->SyncTransforms();
    }

    int32_t scene = -1;
    ScriptingObjectPtr destroyed = vexrt::New<fakeengine::EngineObject>();
};

TEST_F(Physics2DBindingsTest, EveryInstanceCallRefusesANullOrDestroyedReceiver)
{
    Vector2f v;
    Bounds2D bounds;
    const std::function<void(ScriptingObjectPtr)> calls[] = {
        [&](ScriptingObjectPtr s) { Rigidbody2DBindings::get_position_Injected(s, &v); },
        [&](ScriptingObjectPtr s) { Rigidbody2DBindings::set_position_Injected(s, &v); },
        [&](ScriptingObjectPtr s) { Rigidbody2DBindings::get_rotation(s); },
        [&](ScriptingObjectPtr s) { Rigidbody2DBindings::MovePosition_Injected(s, &v); },
        [&](ScriptingObjectPtr s) { Rigidbody2DBindings::MoveRotation(s, 1.0f); },
        [&](ScriptingObjectPtr s) { Rigidbody2DBindings::get_velocity_Injected(s, &v); },
        [&](ScriptingObjectPtr s) { Rigidbody2DBindings::set_velocity_Injected(s, &v); },
        [&](ScriptingObjectPtr s) { Rigidbody2DBindings::get_drag(s); },
        [&](ScriptingObjectPtr s) { Rigidbody2DBindings::set_drag(s, 1.0f); },
        [&](ScriptingObjectPtr s) { Rigidbody2DBindings::get_gravityScale(s); },
        [&](ScriptingObjectPtr s) { Rigidbody2DBindings::set_gravityScale(s, 1.0f); },
        [&](ScriptingObjectPtr s) { Rigidbody2DBindings::get_bodyType(s); },
        [&](ScriptingObjectPtr s) { Rigidbody2DBindings::set_bodyType(s, 1); },
        [&](ScriptingObjectPtr s) { Rigidbody2DBindings::set_freezeRotation(s, 1); },
        [&](ScriptingObjectPtr s) { Rigidbody2DBindings::AddForce_Injected(s, &v, 0); },
        [&](ScriptingObjectPtr s) { Rigidbody2DBindings::IsSleeping(s); },
        [&](ScriptingObjectPtr s) { Collider2DBindings::get_bounds_Injected(s, &bounds); },
        [&](ScriptingObjectPtr s) { Collider2DBindings::OverlapPoint_Injected(s, &v); },
        [&](ScriptingObjectPtr s) { EdgeCollider2DBindings::set_points(s, nullptr); },
        [&](ScriptingObjectPtr s) { PolygonCollider2DBindings::get_pathCount(s); },
        [&](ScriptingObjectPtr s) { PolygonCollider2DBindings::GetPath_Internal(s, 0); },
        [&](ScriptingObjectPtr s) { CompositeCollider2DBindings::get_pathCount(s); },
        [&](ScriptingObjectPtr s) { CompositeCollider2DBindings::get_pointCount(s); },
        [&](ScriptingObjectPtr s) { CompositeCollider2DBindings::GetPath_Internal(s, 0, nullptr); },
        [&](ScriptingObjectPtr s) { Joint2DBindings::set_connectedBody(s, nullptr); },
        [&](ScriptingObjectPtr s) { AnchoredJoint2DBindings::set_connectedAnchor_Injected(s, &v); },
    };
    for (size_t i = 0; i < std::size(calls); ++i)
        for (ScriptingObjectPtr receiver : {ScriptingObjectPtr(nullptr), destroyed})
        {
            vexrt::Exception* e = RaisedBy([&] { calls[i](receiver); });
            EXPECT_EQ(ExceptionClassName(e), "System.NullReferenceException") << "call " << i;
            EXPECT_EQ(ExceptionMessage(e), "") << "call " << i;
        }
}

TEST_F(Physics2DBindingsTest, ARigidbodyIsDrivenThroughItsCalls)
{
    GameObject& go = Make("Body", {"Rigidbody2D"}, Vector3f(1.0f, 2.0f, 0.0f));
    manager->SyncTransforms();
    ScriptingObjectPtr self = Wrap(&Get<Rigidbody2D>(go));
    // A new dynamic body starts awake.
    EXPECT_FALSE(Rigidbody2DBindings::IsSleeping(self));
    Vector2f position;
    Rigidbody2DBindings::get_position_Injected(self, &position);
    EXPECT_EQ(position.x, 1.0f);
    EXPECT_EQ(position.y, 2.0f);
    const Vector2f velocity(3.0f, -1.0f);
    Rigidbody2DBindings::set_velocity_Injected(self, &velocity);
    Vector2f read;
    Rigidbody2DBindings::get_velocity_Injected(self, &read);
    EXPECT_EQ(read.x, 3.0f);
    Rigidbody2DBindings::set_drag(self, 0.5f);
    EXPECT_EQ(Rigidbody2DBindings::get_drag(self), 0.5f);
    Rigidbody2DBindings::set_gravityScale(self, -2.0f);
    EXPECT_EQ(Rigidbody2DBindings::get_gravityScale(self), -2.0f);
    Rigidbody2DBindings::set_bodyType(self, kRigidbodyKinematic);
    EXPECT_EQ(Rigidbody2DBindings::get_bodyType(self), kRigidbodyKinematic);
    // A static body never moves, so it is never awake.
    Rigidbody2DBindings::set_bodyType(self, kRigidbodyStatic);
    EXPECT_TRUE(Rigidbody2DBindings::IsSleeping(self));

    // Gone with its game object: the wrapper no longer reaches it.
    made.pop_back();
    DestroyObjectHighLevel(&go);
    EXPECT_EQ(ExceptionClassName(RaisedBy([&] { Rigidbody2DBindings::get_position_Injected(self, &position); })), "System.NullReferenceException");
}

TEST_F(Physics2DBindingsTest, RayCastsFillTheCallersArrayUpToItsLength)
{
    Row();
    const Vector2f origin(0.0f, 0.0f), direction(1.0f, 0.0f);
    ContactFilter2D filter;
    RaycastHit2D single;
    PhysicsScene2DBindings::Raycast_Internal_Injected(&scene, &origin, &direction, 100.0f, &filter, &single);
    EXPECT_NEAR(single.point.x, 1.5f, 1e-4f);

    ScriptingArrayPtr empty = HitArray(0);
    EXPECT_EQ(PhysicsScene2DBindings::RaycastNonAlloc_Internal_Injected(&scene, &origin, &direction, 100.0f, &filter, empty), 0);
    ScriptingArrayPtr two = HitArray(2);
    EXPECT_EQ(PhysicsScene2DBindings::RaycastNonAlloc_Internal_Injected(&scene, &origin, &direction, 100.0f, &filter, two), 2);
    EXPECT_NEAR(HitAt(two, 0).point.x, 1.5f, 1e-4f);
    EXPECT_NEAR(HitAt(two, 1).point.x, 3.5f, 1e-4f);
    ScriptingArrayPtr five = HitArray(5);
    EXPECT_EQ(PhysicsScene2DBindings::RaycastNonAlloc_Internal_Injected(&scene, &origin, &direction, 100.0f, &filter, five), 3);

    // A 3D ray straight down the z axis through the middle box.
    const Vector3f from(4.0f, 0.0f, -10.0f), down(0.0f, 0.0f, 1.0f);
    ScriptingArrayPtr one = HitArray(1);
    EXPECT_EQ(PhysicsScene2DBindings::GetRayIntersectionNonAlloc_Internal_Injected(&scene, &from, &down, 100.0f, -1, one), 1);
    EXPECT_NE(HitAt(one, 0).collider, 0);
    ScriptingArrayPtr all = Physics2DBindings::GetRayIntersectionAll_Internal_Injected(&scene, &from, &down, 100.0f, -1);
    EXPECT_EQ(GetScriptingArraySize(all), 1);
    const Vector3f miss(40.0f, 0.0f, -10.0f);
    ScriptingArrayPtr none = Physics2DBindings::GetRayIntersectionAll_Internal_Injected(&scene, &miss, &down, 100.0f, -1);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(GetScriptingArraySize(none), 0);

    // A second box behind the middle one: two hits, one slot.
    Make("Behind", {"BoxCollider2D"}, Vector3f(4.0f, 0.0f, 5.0f));
    manager->SyncTransforms();
    EXPECT_EQ(GetScriptingArraySize(Physics2DBindings::GetRayIntersectionAll_Internal_Injected(&scene, &from, &down, 100.0f, -1)), 2);
    EXPECT_EQ(PhysicsScene2DBindings::GetRayIntersectionNonAlloc_Internal_Injected(&scene, &from, &down, 100.0f, -1, one), 1) << "no more than the array holds";
}

TEST_F(Physics2DBindingsTest, TheSettingsAndTheDefaultSceneAreReachable)
{
    int32_t handle = -5;
    Physics2DBindings::get_defaultPhysicsScene_Injected(&handle);
    EXPECT_EQ(handle, manager->GetDefaultPhysicsScene());
    const Vector2f gravity(1.0f, -3.0f);
    Physics2DBindings::set_gravity_Injected(&gravity);
    Vector2f read;
    Physics2DBindings::get_gravity_Injected(&read);
    EXPECT_EQ(read.y, -3.0f);
    EXPECT_EQ(Physics2DBindings::get_queriesHitTriggers() != 0, settings->GetQueriesHitTriggers());
}

// A project with no 2D settings: their calls answer the defaults and a gravity written is
// dropped, with no crash.
TEST_F(Physics2DBindingsTest, WithoutSettingsTheirCallsAnswerTheDefaults)
{
    settings->SetGravity(Vector2f(1.0f, -3.0f));
    GetManagerContext().managers[kPhysics2DSettingsSlot] = nullptr;
    Vector2f read(5.0f, 5.0f);
    Physics2DBindings::get_gravity_Injected(&read);
    const bool hitTriggers = Physics2DBindings::get_queriesHitTriggers() != 0;
    const Vector2f written(0.0f, 7.0f);
    Physics2DBindings::set_gravity_Injected(&written);
    GetManagerContext().managers[kPhysics2DSettingsSlot] = settings;
    EXPECT_EQ(read.x, 0.0f);
    EXPECT_EQ(read.y, -9.81f);
    EXPECT_TRUE(hitTriggers);
    EXPECT_EQ(settings->GetGravity().y, -3.0f);
}

TEST_F(Physics2DBindingsTest, PathAccessChecksIndexAndArray)
{
    GameObject& body = Make("Body", {"Rigidbody2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    Get<Rigidbody2D>(body).SetBodyType(kRigidbodyStatic);
    GameObject& shape = Make("Shape", {"PolygonCollider2D"}, Vector3f(0.0f, 0.0f, 0.0f), &TransformOf(body));
    PolygonCollider2D& polygon = Get<PolygonCollider2D>(shape);
    const Vector2f square[] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    polygon.SetPath(0, square, 4);
    ScriptingObjectPtr polygonSelf = Wrap(&polygon);
    EXPECT_EQ(PolygonCollider2DBindings::get_pathCount(polygonSelf), 1);
    EXPECT_EQ(GetScriptingArraySize(PolygonCollider2DBindings::GetPath_Internal(polygonSelf, 0)), 4);
    for (int32_t index : {1, -1})
        EXPECT_EQ(GetScriptingArraySize(PolygonCollider2DBindings::GetPath_Internal(polygonSelf, index)), 0) << index;

    polygon.SetUsedByComposite(true);
    AddComponent(body, CompositeCollider2D::GetTypeStatic());
    ScriptingObjectPtr self = Wrap(&Get<CompositeCollider2D>(body));
    EXPECT_EQ(CompositeCollider2DBindings::get_pathCount(self), 1);
    EXPECT_EQ(CompositeCollider2DBindings::get_pointCount(self), 4);
    ScriptingArrayPtr shorter = Vector2Array(3);
    EXPECT_EQ(CompositeCollider2DBindings::GetPath_Internal(self, 0, shorter), 3);
    std::set<std::pair<float, float>> corners;
    for (uint32_t i = 0; i < 3; ++i)
    {
        const Vector2f& p = *static_cast<const Vector2f*>(ScriptingArrayElementPtr(shorter, i, sizeof(Vector2f)));
        corners.insert({p.x, p.y});
    }
    EXPECT_EQ(corners.size(), 3u);
    for (const auto& c : corners)
        EXPECT_TRUE((c.first == 0 || c.first == 2) && (c.second == 0 || c.second == 2));
    EXPECT_EQ(CompositeCollider2DBindings::GetPath_Internal(self, 0, Vector2Array(8)), 4);
    EXPECT_EQ(CompositeCollider2DBindings::GetPath_Internal(self, 0, Vector2Array(0)), 0);
    EXPECT_EQ(CompositeCollider2DBindings::GetPath_Internal(self, 0, nullptr), 0);
    for (int32_t index : {1, -1, 1 << 30})
        EXPECT_EQ(CompositeCollider2DBindings::GetPath_Internal(self, index, Vector2Array(4)), 0) << index;
}

TEST_F(Physics2DBindingsTest, EdgePointsAndJointConnectionsArriveNatively)
{
    GameObject& edge = Make("Edge", {"EdgeCollider2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    ScriptingArrayPtr points = Vector2Array(3);
    const Vector2f written[] = {{0, 0}, {1, 1}, {2, 0}};
    std::memcpy(ScriptingArrayElementPtr(points, 0, sizeof(Vector2f)), written, sizeof(written));
    EdgeCollider2DBindings::set_points(Wrap(&Get<EdgeCollider2D>(edge)), points);
    EXPECT_EQ(Get<EdgeCollider2D>(edge).GetPoints().size(), 3u);

    GameObject& a = Make("A", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    GameObject& b = Make("B", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(3.0f, 0.0f, 0.0f));
    AddComponent(a, HingeJoint2D::GetTypeStatic());
    HingeJoint2D& hinge = Get<HingeJoint2D>(a);
    ScriptingObjectPtr self = Wrap(&hinge);
    Joint2DBindings::set_connectedBody(self, Wrap(&Get<Rigidbody2D>(b)));
    EXPECT_EQ(hinge.GetConnectedBody().GetInstanceID(), Get<Rigidbody2D>(b).GetInstanceID());
    Joint2DBindings::set_connectedBody(self, destroyed);
    EXPECT_EQ(hinge.GetConnectedBody().GetInstanceID(), 0) << "a destroyed rigidbody is none";
    hinge.SetAutoConfigureConnectedAnchor(false);
    const Vector2f anchor(0.5f, 0.25f);
    AnchoredJoint2DBindings::set_connectedAnchor_Injected(self, &anchor);
    EXPECT_EQ(hinge.GetConnectedAnchor().y, 0.25f);
}

TEST(Physics2DInternalCalls, AllThirtyFourAreInTheList)
{
    std::set<std::string> names;
    for (size_t i = 0; i < GetInternalCallCount(); ++i)
    {
        const std::string name = GetInternalCallEntries()[i].name;
        for (const char* cls : {"PhysicsScene2D::", "Physics2D::", "Rigidbody2D::", "Collider2D::", "Joint2D::"})
            if (name.find(std::string("VexalEngine.") + cls) != std::string::npos || name.find(cls) != std::string::npos)
                names.insert(name);
    }
    EXPECT_EQ(names.size(), 34u);
    EXPECT_EQ(names.count("VexalEngine.CompositeCollider2D::GetPath_Internal"), 1u);
    EXPECT_EQ(names.count("VexalEngine.AnchoredJoint2D::set_connectedAnchor_Injected"), 1u);
}
} // namespace
