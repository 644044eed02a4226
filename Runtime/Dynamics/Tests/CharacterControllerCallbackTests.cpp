#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Dynamics/CharacterControllerCallbacks.h"
#include "Runtime/Dynamics/Tests/PhysicsWorldTestSupport.h"

namespace px = host::physics;

namespace
{
void IgnoreHit(void*, int32_t, MessageData&) {}
} // namespace

// A behaviour standing in for a script with an "OnControllerColliderHit" handler.
class ControllerHitListener : public Behaviour
{
    VX_DECLARE_OBJECT(ControllerHitListener, Behaviour)
public:
    ControllerHitListener(MemLabelId label, CreationMode mode) : Behaviour(label, mode) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}
    static void Register()
    {
        GetMessageHandlerTable().RegisterHandler(GetTypeStatic(), kControllerColliderHit, &IgnoreHit, &MessageParameterTypes::UnregisteredControllerColliderHit);
    }
};
VX_IMPLEMENT_OBJECT_OWN_RECORD(ControllerHitListener, "ControllerHitListener", 900862, kTypeFlagsNone, info.initCallback = &ControllerHitListener::Register);

namespace
{
// A controller as the kit would hand it over: a kinematic actor owned by a component.
struct FakeController : px::PxController
{
    explicit FakeController(Rigidbody& body)
    {
        actor = body.GetActor();
        userData = &body;
    }
    px::PxRigidDynamic* getActor() const override { return actor; }
    px::PxRigidDynamic* actor = nullptr;
};

class CharacterControllerCallbackTest : public PhysicsWorldTest
{
};

TEST_F(CharacterControllerCallbackTest, ControllersCollideByTheLayerMatrixAndTheIgnoreSets)
{
    Rigidbody& a = MakeBody();
    Rigidbody& b = MakeBody(Vector3f(3.0f, 0.0f, 0.0f));
    FakeController ca(a), cb(b);
    ControllerFilterCallback& filter = GetControllerFilterCallback();
    EXPECT_TRUE(filter.filter(ca, cb));

    a.GetGameObject().SetLayer(8);
    b.GetGameObject().SetLayer(9);
    manager->m_LayerCollisionMatrix[8] &= ~(1u << 9);
    EXPECT_FALSE(filter.filter(ca, cb)) << "the matrix row of A's layer decides";
    EXPECT_TRUE(filter.filter(cb, ca));
    manager->m_LayerCollisionMatrix[8] |= 1u << 9;
    EXPECT_TRUE(filter.filter(ca, cb));

    BoxCollider& boxA = *a.GetGameObject().QueryComponent<BoxCollider>();
    BoxCollider& boxB = *b.GetGameObject().QueryComponent<BoxCollider>();
    boxA.IgnoreCollision(boxB, true);
    EXPECT_FALSE(filter.filter(ca, cb));
    EXPECT_TRUE(filter.filter(cb, ca)) << "the relation is asked of the first controller's collider";
    boxA.IgnoreCollision(boxB, false);
}

TEST_F(CharacterControllerCallbackTest, HitsAreRecordedOnlyForObjectsThatListen)
{
    Rigidbody& mover = MakeBody();
    Rigidbody& other = MakeBody(Vector3f(2.0f, 0.0f, 0.0f));
    FakeController moving(mover), touched(other);
    ControllerHitReport& report = GetControllerHitReport();
    const size_t before = report.GetHits().size();

    px::PxControllerShapeHit shapeHit;
    shapeHit.controller = &moving;
    shapeHit.shape = other.GetGameObject().QueryComponent<BoxCollider>()->GetShape();
    shapeHit.worldPos[0] = 1.0000000001;
    shapeHit.worldPos[1] = 2.5;
    shapeHit.worldNormal = px::Vec3(-1.0f, 0.0f, 0.0f);
    shapeHit.dir = px::Vec3(1.0f, 0.0f, 0.0f);
    shapeHit.length = 0.25f;
    report.onShapeHit(shapeHit);
    EXPECT_EQ(report.GetHits().size(), before) << "nobody on the mover handles the message";

    AddComponent(mover.GetGameObject(), ControllerHitListener::GetTypeStatic());
    report.onShapeHit(shapeHit);
    px::PxControllersHit controllerHit;
    controllerHit.controller = &moving;
    controllerHit.other = &touched;
    report.onControllerHit(controllerHit);
    report.onObstacleHit(px::PxControllerObstacleHit());
    ASSERT_EQ(report.GetHits().size(), before + 2) << "obstacles record nothing";
    const ControllerColliderHit& first = report.GetHits()[before];
    EXPECT_EQ(first.collider, other.GetGameObject().QueryComponent<BoxCollider>());
    EXPECT_EQ(first.point, Vector3f(1.0f, 2.5f, 0.0f));
    EXPECT_EQ(first.normal, Vector3f(-1.0f, 0.0f, 0.0f));
    EXPECT_EQ(first.moveDirection, Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(first.moveLength, 0.25f);
    EXPECT_EQ(report.GetHits()[before + 1].collider, &other) << "the other controller's owner";
}
} // namespace
