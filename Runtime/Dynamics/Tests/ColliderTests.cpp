#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/2D/Polygon2DServices.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestSupport.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/CapsuleCollider.h"
#include "Runtime/Dynamics/SphereCollider.h"
#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Transform/Transform.h"

namespace px = host::physics;

namespace
{
class ColliderTest : public PhysicsManagerTest
{
protected:
    void TearDown() override
    {
        for (size_t i = objects.size(); i-- > 0;)
            DestroyObjectHighLevel(objects[i]);
        objects.clear();
        PhysicsManagerTest::TearDown();
    }
    template <class T>
    T& Make(const char* type, const Vector3f& scale)
    {
        const char* names[] = {"Transform", type, nullptr};
        GameObject& go = CreateGameObject(type, names);
        objects.push_back(&go);
        static_cast<Transform*>(go.QueryTransform())->SetLocalScale(scale);
        T& collider = *go.QueryComponent<T>();
        collider.TransformChanged(true, true, false);
        return collider;
    }
    BoxCollider& MakeBox(const Vector3f& position, const Vector3f& scale = Vector3f(1.0f, 1.0f, 1.0f))
    {
        const char* names[] = {"Transform", "BoxCollider", nullptr};
        GameObject& go = CreateGameObject("Box", names);
        objects.push_back(&go);
        Transform& transform = *static_cast<Transform*>(go.QueryTransform());
        transform.SetPosition(position);
        transform.SetLocalScale(scale);
        BoxCollider& box = *go.QueryComponent<BoxCollider>();
        box.TransformChanged(true, true, false);
        return box;
    }
    uint32_t KitActorCount() { return DefaultScene().GetKitScene()->getNbActors(0xFF); }
    static Vector3f HalfExtents(const BoxCollider& box)
    {
        px::PxBoxGeometry geometry;
        EXPECT_TRUE(box.GetShape()->getBoxGeometry(geometry));
        return FromKit(geometry.halfExtents);
    }

    std::vector<GameObject*> objects;
};

TEST_F(ColliderTest, AStaticBoxGetsItsOwnActorWithTheLayerAndItsAddressInBothFilterRecords)
{
    const uint32_t before = KitActorCount();
    BoxCollider& box = MakeBox(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(2.0f, 1.0f, 1.0f));
    box.SetCenter(Vector3f(0.5f, 0.0f, 0.0f));
    box.SetSize(Vector3f(1.0f, 4.0f, 2.0f));
    px::PxShape* shape = box.GetShape();
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(KitActorCount(), before + 1);
    EXPECT_EQ(shape->userData, &box);
    EXPECT_EQ(shape->getActor()->userData, nullptr) << "a static actor belongs to no body";
    EXPECT_EQ(shape->getActor()->getType(), px::ActorType::RigidStatic);
    EXPECT_EQ(box.GetPhysicsScene(), &DefaultScene());

    const px::PxFilterData& simulation = shape->getSimulationFilterData();
    const px::PxFilterData& query = shape->getQueryFilterData();
    EXPECT_EQ(ColliderFromFilterData(simulation.word1, simulation.word3), &box);
    EXPECT_EQ(ColliderFromFilterData(query.word1, query.word3), &box);
    EXPECT_EQ(simulation.word0, 0u) << "layer 0 and nobody handling collisions";
    EXPECT_EQ(simulation.word2, uint32_t(kShapeFilterStaticActor));
    EXPECT_EQ(query.word2, 0u);

    EXPECT_EQ(shape->getFlags(), px::ShapeFlag_SimulationShape | px::ShapeFlag_SceneQueryShape | px::ShapeFlag_Visualization);
    EXPECT_EQ(shape->getContactOffset(), manager->GetDefaultContactOffset());
    EXPECT_EQ(shape->getRestOffset(), 0.0f);
    EXPECT_EQ(HalfExtents(box), Vector3f(1.0f, 2.0f, 1.0f)) << "size times the lossy scale, halved";
    const px::Pose& pose = shape->getActor()->getGlobalPose();
    EXPECT_EQ(FromKit(pose.p), Vector3f(2.0f, 2.0f, 3.0f)) << "the centre follows the scale";
    EXPECT_EQ(FromKit(shape->getLocalPose().p), Vector3f(0.0f, 0.0f, 0.0f));

    const AABB bounds = box.GetBounds();
    EXPECT_NEAR(bounds.center.x, 2.0f, 1e-5f);
    EXPECT_NEAR(bounds.extent.y, 2.0f, 1e-5f);
}

TEST_F(ColliderTest, HalfExtentsAreForcedPositiveAndRaisedToTheMinimum)
{
    BoxCollider& box = MakeBox(Vector3f(0.0f, 0.0f, 0.0f));
    struct Case
    {
        Vector3f size, scale, expected;
    } cases[] = {
        {{2.0f, -4.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, {1.0f, 2.0f, 0.5f}},
        {{0.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, {1.1920929e-7f, 0.5f, 0.5f}},
        {{1.0f, 1.0f, 1.0f}, {-2.0f, 3.0f, 1.0f}, {1.0f, 1.5f, 0.5f}},
        {{std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, {1.1920929e-7f, 0.5f, 0.5f}},
    };
    Transform& transform = *static_cast<Transform*>(box.GetGameObject().QueryTransform());
    for (const Case& c : cases)
    {
        transform.SetLocalScale(c.scale);
        box.m_Size = c.size;
        EXPECT_EQ(box.ComputeHalfExtents(Vector3f(1.0f, 1.0f, 1.0f)), c.expected);
    }
}

TEST_F(ColliderTest, ANegativeSizeOnALiveShapeQueuesOneWarningForTheNextStepButCreationQueuesNone)
{
    BoxCollider& box = MakeBox(Vector3f(0.0f, 0.0f, 0.0f));
    box.m_Size = Vector3f(2.0f, -4.0f, 1.0f);
    box.Recreate();
    EXPECT_TRUE(manager->GetDeferredMessages().Empty()) << "the old shape is released before the geometry is built";
    EXPECT_EQ(HalfExtents(box), Vector3f(1.0f, 2.0f, 0.5f));

    box.SetSize(Vector3f(2.0f, -3.0f, 1.0f));
    box.SetSize(Vector3f(2.0f, -5.0f, 1.0f));
    EXPECT_EQ(manager->GetDeferredMessages().Size(), 1u) << "the record is relinked, never doubled";
    LogRecorder log;
    manager->ReportDeferredMessages();
    EXPECT_EQ(log.Count(LogType_Warning, "BoxColliders does not support negative scale or size.\nThe effective box size has been forced positive"), 1);
    EXPECT_TRUE(manager->GetDeferredMessages().Empty());

    box.SetSize(Vector3f(2.0f, -3.0f, 1.0f));
    box.SetEnabled(false);
    EXPECT_TRUE(manager->GetDeferredMessages().Empty()) << "releasing the shape withdraws the unreported warning";
}

TEST_F(ColliderTest, TriggerLayerAndReportSwitchesRewriteTheLiveShape)
{
    BoxCollider& box = MakeBox(Vector3f(0.0f, 0.0f, 0.0f));
    px::PxShape* shape = box.GetShape();
    box.SetIsTrigger(true);
    EXPECT_EQ(shape->getFlags(), px::ShapeFlag_TriggerShape | px::ShapeFlag_SceneQueryShape | px::ShapeFlag_Visualization);
    box.SetIsTrigger(false);
    EXPECT_EQ(shape->getFlags(), px::ShapeFlag_SimulationShape | px::ShapeFlag_SceneQueryShape | px::ShapeFlag_Visualization);

    const auto bit = [](const EngineMessage& m) { return 1u << m.messageIndex; };
    ASSERT_LT(kCollisionStay.messageIndex, 32);
    struct Case
    {
        uint32_t mask, switches;
    } cases[] = {
        {0u, 0u},
        {bit(kCollisionEnter), 0x21400u},
        {bit(kCollisionExit), 0x21400u},
        {bit(kCollisionStay), 0x21C00u},
        {bit(kCollisionEnter) | bit(kCollisionStay), 0x21C00u},
    };
    box.GetGameObject().SetLayer(5);
    EXPECT_EQ(shape->getSimulationFilterData().word0, 5u);
    EXPECT_EQ(shape->getQueryFilterData().word0, 5u);
    for (const Case& c : cases)
    {
        box.SupportedMessagesChanged(c.mask);
        EXPECT_EQ(shape->getSimulationFilterData().word0, 5u | c.switches) << std::hex << c.mask;
    }
    EXPECT_EQ(shape->getQueryFilterData().word0, 5u) << "the query record keeps its creation value";
    box.GetGameObject().SetLayer(7);
    EXPECT_EQ(shape->getSimulationFilterData().word0, 7u | 0x21C00u);
    EXPECT_EQ(shape->getQueryFilterData().word0, 7u | 0x21C00u);
}

TEST_F(ColliderTest, DetectionModeAndDisabledCollisionsOwnTheirBitsOfTheThirdWord)
{
    BoxCollider& box = MakeBox(Vector3f(0.0f, 0.0f, 0.0f));
    const auto word2 = [&] { return box.GetShape()->getSimulationFilterData().word2; };
    const uint32_t modes[][2] = {{0, 0}, {1, 4}, {2, 12}, {3, 12}, {7, 0}};
    for (const auto& m : modes)
    {
        box.SetShapeCollisionDetectionMode(int32_t(m[0]));
        EXPECT_EQ(word2(), kShapeFilterStaticActor | m[1]) << m[0];
    }
    box.SetShapeCollisionDetectionMode(2);
    box.SetCollisionsDisabled(true);
    EXPECT_EQ(word2(), kShapeFilterStaticActor | 12u | kShapeFilterCollisionsDisabled);
    box.SetCollisionsDisabled(false);
    EXPECT_EQ(word2(), kShapeFilterStaticActor | 12u);
}

TEST_F(ColliderTest, DisablingAndDeactivatingReleaseTheActorAndEnablingBuildsANewShape)
{
    const uint32_t before = KitActorCount();
    BoxCollider& box = MakeBox(Vector3f(0.0f, 0.0f, 0.0f));
    box.SetEnabled(false);
    EXPECT_EQ(box.GetShape(), nullptr);
    EXPECT_EQ(box.GetPhysicsScene(), nullptr);
    EXPECT_EQ(KitActorCount(), before);
    box.SetEnabled(true);
    ASSERT_NE(box.GetShape(), nullptr);
    EXPECT_EQ(KitActorCount(), before + 1);

    box.GetGameObject().SetActive(false);
    EXPECT_EQ(box.GetShape(), nullptr);
    EXPECT_EQ(KitActorCount(), before);
    box.SetEnabled(false);
    box.SetEnabled(true);
    EXPECT_EQ(box.GetShape(), nullptr) << "an inactive game object keeps no shape";
    box.GetGameObject().SetActive(true);
    EXPECT_NE(box.GetShape(), nullptr);

    MessageData none;
    box.GetGameObject().SendMessageAny(kForceRecreateCollider, none);
    EXPECT_NE(box.GetShape(), nullptr);
    EXPECT_EQ(KitActorCount(), before + 1) << "re-creation replaces the actor";
}

TEST_F(ColliderTest, IgnoreSetsStaySortedAndDestructionUndoesEveryRelation)
{
    BoxCollider& a = MakeBox(Vector3f(0.0f, 0.0f, 0.0f));
    BoxCollider& b = MakeBox(Vector3f(5.0f, 0.0f, 0.0f));
    BoxCollider& c = MakeBox(Vector3f(9.0f, 0.0f, 0.0f));
    a.IgnoreCollision(a, true);
    EXPECT_FALSE(a.IsIgnoringCollision(a));
    a.IgnoreCollision(c, true);
    a.IgnoreCollision(b, true);
    a.IgnoreCollision(b, true);
    EXPECT_TRUE(a.IsIgnoringCollision(b));
    EXPECT_TRUE(a.IsIgnoringCollision(c));
    EXPECT_FALSE(b.IsIgnoringCollision(a)) << "the relation is stored on the asking collider";
    a.IgnoreCollision(c, false);
    EXPECT_FALSE(a.IsIgnoringCollision(c));

    c.IgnoreCollision(b, true);
    b.IgnoreCollision(c, true);
    const Collider* gone = &b;
    GameObject* bObject = b.GetGameObjectPtr();
    objects.erase(std::find(objects.begin(), objects.end(), bObject));
    DestroyObjectHighLevel(bObject);
    EXPECT_FALSE(c.IsIgnoringCollision(*gone)) << "b removed itself from the sets of those it ignores";
    EXPECT_FALSE(a.IsIgnoringCollision(*gone)) << "and from the sets of those that ignore it";
}

TEST_F(ColliderTest, MovesAndScaleChangesUpdateTheStaticShapeInPlace)
{
    BoxCollider& box = MakeBox(Vector3f(0.0f, 0.0f, 0.0f));
    px::PxShape* shape = box.GetShape();
    Transform& transform = *static_cast<Transform*>(box.GetGameObject().QueryTransform());
    box.SetCenter(Vector3f(0.0f, 1.0f, 0.0f));
    transform.SetPosition(Vector3f(3.0f, 0.0f, 0.0f));
    transform.SetLocalScale(Vector3f(1.0f, 2.0f, 1.0f));
    box.TransformChanged(true, false, false);
    EXPECT_EQ(FromKit(shape->getActor()->getGlobalPose().p), Vector3f(3.0f, 2.0f, 0.0f));
    EXPECT_EQ(HalfExtents(box), Vector3f(0.5f, 0.5f, 0.5f)) << "a move alone leaves the geometry";
    box.TransformChanged(false, true, false);
    EXPECT_EQ(HalfExtents(box), Vector3f(0.5f, 1.0f, 0.5f));
    EXPECT_EQ(box.GetShape(), shape);
}

TEST_F(ColliderTest, SphereRadiusFollowsTheLargestScaleMagnitude)
{
    SphereCollider& sphere = Make<SphereCollider>("SphereCollider", Vector3f(1.0f, 3.0f, -2.0f));
    px::PxSphereGeometry geometry;
    ASSERT_TRUE(sphere.GetShape()->getSphereGeometry(geometry));
    EXPECT_FLOAT_EQ(geometry.radius, 1.5f);
    sphere.SetRadius(-2.0f);
    ASSERT_TRUE(sphere.GetShape()->getSphereGeometry(geometry));
    EXPECT_FLOAT_EQ(geometry.radius, 6.0f) << "a negative radius counts by magnitude";
    sphere.SetRadius(0.0f);
    ASSERT_TRUE(sphere.GetShape()->getSphereGeometry(geometry));
    EXPECT_FLOAT_EQ(geometry.radius, 1e-5f);
}

TEST_F(ColliderTest, CapsuleCylinderIsTheHeightLessBothCapsAndStraysFromNoAxis)
{
    CapsuleCollider& capsule = Make<CapsuleCollider>("CapsuleCollider", Vector3f(1.0f, 1.0f, 1.0f));
    Transform& transform = *static_cast<Transform*>(capsule.GetGameObject().QueryTransform());
    struct Case
    {
        float radius, height;
        int32_t direction;
        Vector3f scale;
        float kitRadius, halfHeight;
    } cases[] = {
        {0.5f, 1.0f, 1, {1.0f, 1.0f, 1.0f}, 0.5f, 5e-6f},
        {0.5f, 4.0f, 1, {2.0f, 1.0f, 1.0f}, 1.0f, 1.0f},
        {-0.5f, 2.0f, 1, {1.0f, 1.0f, 1.0f}, 1e-5f, 1.5f},
        {0.5f, 4.0f, 7, {3.0f, 1.0f, 1.0f}, 0.5f, 5.5f},  // out of range: the X axis
        {0.5f, 4.0f, -1, {3.0f, 1.0f, 1.0f}, 0.5f, 5.5f}, // likewise
    };
    for (const Case& c : cases)
    {
        transform.SetLocalScale(c.scale);
        capsule.m_Radius = c.radius;
        capsule.m_Height = c.height;
        capsule.m_Direction = c.direction;
        capsule.UpdateShapeGeometry();
        px::PxCapsuleGeometry geometry;
        ASSERT_TRUE(capsule.GetShape()->getCapsuleGeometry(geometry));
        EXPECT_FLOAT_EQ(geometry.radius, c.kitRadius) << c.direction;
        EXPECT_FLOAT_EQ(geometry.halfHeight, c.halfHeight) << c.direction;
    }

    transform.SetLocalScale(Vector3f(1.0f, 1.0f, 1.0f));
    const struct
    {
        int32_t direction;
        px::Vec3 axis;
    } axes[] = {{0, {1, 0, 0}}, {1, {0, 1, 0}}, {2, {0, 0, 1}}, {5, {1, 0, 0}}};
    for (const auto& a : axes)
    {
        capsule.SetDirection(a.direction);
        const px::Vec3 kitX = capsule.GetShape()->getActor()->getGlobalPose().q.rotate(px::Vec3(1, 0, 0));
        EXPECT_NEAR(std::fabs(kitX.dot(a.axis)), 1.0f, 1e-6f) << a.direction;
    }
}

bool RendererWithBoundsAboveTheOrigin(GameObject&, RendererBoundsInfo& out)
{
    out = RendererBoundsInfo{AABB(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.3f, 1.0f, 0.4f)), Matrix4x4f::identity, Matrix4x4f::identity};
    return true;
}

TEST_F(ColliderTest, AddedCollidersFitTheRendererBoundsOrTakeTheUnitDefaults)
{
    BoxCollider& box = MakeBox(Vector3f(0.0f, 0.0f, 0.0f));
    SphereCollider& sphere = Make<SphereCollider>("SphereCollider", Vector3f(1.0f, 1.0f, 1.0f));
    CapsuleCollider& capsule = Make<CapsuleCollider>("CapsuleCollider", Vector3f(1.0f, 1.0f, 1.0f));
    {
        ScopedSlotInstall<FirstRendererBoundsQuery> renderer(gFirstRendererBounds, &RendererWithBoundsAboveTheOrigin);
        for (Collider* c : std::initializer_list<Collider*>{&box, &sphere, &capsule})
            c->ResetOnAdd();
        EXPECT_EQ(box.m_Size, Vector3f(0.6f, 2.0f, 0.8f));
        EXPECT_EQ(box.m_Center, Vector3f(0.0f, 1.0f, 0.0f));
        EXPECT_EQ(HalfExtents(box), Vector3f(0.3f, 1.0f, 0.4f)) << "the live shape follows";
        EXPECT_EQ(sphere.m_Radius, 1.0f);
        EXPECT_EQ(capsule.m_Radius, 0.4f);
        EXPECT_EQ(capsule.m_Height, 2.0f);
        EXPECT_EQ(capsule.m_Center, Vector3f(0.0f, 1.0f, 0.0f));
        EXPECT_EQ(capsule.m_Direction, 1);
        EXPECT_TRUE(manager->GetDeferredMessages().Empty()) << "no renderer here draws a combined mesh";
    }
    ScopedSlotInstall<FirstRendererBoundsQuery> none(gFirstRendererBounds, nullptr);
    capsule.m_Direction = 0;
    for (Collider* c : std::initializer_list<Collider*>{&box, &sphere, &capsule})
        c->ResetOnAdd();
    EXPECT_EQ(box.m_Size, Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(sphere.m_Radius, 0.5f);
    EXPECT_EQ(sphere.m_Center, Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(capsule.m_Height, 1.0f);
    EXPECT_EQ(capsule.m_Direction, 1);
}

TEST_F(ColliderTest, SphereAndCapsuleDataFollowTheColliderFields)
{
    SphereCollider* sphere = CreateObjectFromCode<SphereCollider>();
    sphere->m_Radius = 2.0f;
    StoredBytes s;
    s.Int32(0).Int64(0).Int32(0).Int64(0).UInt8(0).UInt8(1).Pad();
    s.Float(2.0f).Float(0.0f).Float(0.0f).Float(0.0f);
    EXPECT_EQ(WriteObject(*sphere), s.bytes);
    DeleteObjectInternal(sphere);

    CapsuleCollider* capsule = CreateObjectFromCode<CapsuleCollider>();
    capsule->m_Direction = 2;
    StoredBytes c;
    c.Int32(0).Int64(0).Int32(0).Int64(0).UInt8(0).UInt8(1).Pad();
    c.Float(0.5f).Float(1.0f).Int32(2).Float(0.0f).Float(0.0f).Float(0.0f);
    EXPECT_EQ(WriteObject(*capsule), c.bytes);
    c.bytes[24] = 1; // m_IsTrigger
    EXPECT_EQ(ReadObject(*capsule, c.bytes), c.bytes.size());
    EXPECT_TRUE(capsule->GetIsTrigger());
    DeleteObjectInternal(capsule);
}

// Component fields, material, trigger, enabled, padding, then size and centre.
StoredBytes BoxBytes(const Vector3f& size, const Vector3f& center)
{
    StoredBytes b;
    b.Int32(0).Int64(0); // m_GameObject: none
    b.Int32(0).Int64(0); // m_Material: none
    b.UInt8(0).UInt8(1).Pad();
    b.Float(size.x).Float(size.y).Float(size.z);
    b.Float(center.x).Float(center.y).Float(center.z);
    return b;
}

struct OldBox
{
    static const char* GetTypeString() { return "BoxCollider"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(material, "m_Material");
        transfer.Transfer(trigger, "m_IsTrigger");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(extents, "m_Extents");
        transfer.Transfer(center, "m_Center");
    }
    PPtr<Object> gameObject;
    PPtr<Object> material;
    bool trigger = false, enabled = true;
    Vector3f extents, center;
};

TEST_F(ColliderTest, BoxDataIsLaidOutAfterTheColliderFieldsAndOldBoxesStoreHalfTheSize)
{
    BoxCollider* box = CreateObjectFromCode<BoxCollider>();
    box->m_Size = Vector3f(1.0f, 2.0f, 3.0f);
    box->m_Center = Vector3f(0.0f, 0.5f, 0.0f);
    EXPECT_EQ(WriteObject(*box), BoxBytes(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.0f, 0.5f, 0.0f)).bytes);

    OldBox form;
    TypeTree tree;
    BuildTypeTree(form, tree);
    StoredBytes old;
    old.Int32(0).Int64(0).Int32(0).Int64(0).UInt8(1).UInt8(1).Pad();
    old.Float(0.5f).Float(1.0f).Float(2.0f).Float(0.0f).Float(0.0f).Float(-1.0f);
    dynamic_array<uint8_t> bytes(old.bytes.data(), old.bytes.data() + old.bytes.size(), kMemTempAlloc);
    ReadObjectConverting(*box, tree, bytes);
    EXPECT_EQ(box->m_Size, Vector3f(1.0f, 2.0f, 4.0f));
    EXPECT_EQ(box->m_Center, Vector3f(0.0f, 0.0f, -1.0f));
    EXPECT_TRUE(box->GetIsTrigger());
    DeleteObjectInternal(box);
}
} // namespace
