#include <cmath>
#include <limits>
#include "Runtime/Dynamics/RaycastHit.h"
#include "Runtime/Dynamics/Tests/PhysicsWorldTestSupport.h"
#include "Runtime/Geometry/Ray.h"

namespace px = host::physics;

namespace
{
class ColliderBodyTest : public PhysicsWorldTest
{
};

TEST_F(ColliderBodyTest, ReparentingMovesAShapeOntoTheNewBodyAndInactiveBodiesAreSkipped)
{
    GameObject& parent = Make("Parent", {"Rigidbody"}, Vector3f(0.0f, 1.0f, 0.0f));
    GameObject& child = Make("Child", {"BoxCollider"}, Vector3f(2.0f, 1.0f, 0.0f));
    BoxCollider& box = *child.QueryComponent<BoxCollider>();
    ASSERT_EQ(box.GetAttachedRigidbody(), nullptr);
    TransformOf(child).SetParent(&TransformOf(parent));
    EXPECT_EQ(box.GetAttachedRigidbody(), parent.QueryComponent<Rigidbody>()) << "the hierarchy change re-creates the shape";
    EXPECT_EQ(FromKit(box.GetShape()->getLocalPose().p), Vector3f(2.0f, 0.0f, 0.0f));

    // A body on the collider's own object wins, unless it is the one ignored.
    Rigidbody& own = *static_cast<Rigidbody*>(AddComponent(child, Rigidbody::GetTypeStatic()));
    EXPECT_EQ(box.FindNewAttachedRigidbody(nullptr), &own);
    EXPECT_EQ(box.FindNewAttachedRigidbody(&own), parent.QueryComponent<Rigidbody>());
    parent.SetActive(false);
    EXPECT_EQ(box.FindNewAttachedRigidbody(&own), nullptr);
}

TEST_F(ColliderBodyTest, AShapeUnderABodyCarriesTheHandlersOfBothObjectsAndMovesInTheBodysSpace)
{
    GameObject& parent = Make("Parent", {"Rigidbody"});
    GameObject& child = Make("Child", {"BoxCollider"}, Vector3f(0.0f, 0.0f, 3.0f));
    TransformOf(child).SetParent(&TransformOf(parent));
    BoxCollider& box = *child.QueryComponent<BoxCollider>();
    Rigidbody& body = *parent.QueryComponent<Rigidbody>();
    body.SupportedMessagesChanged(1u << kCollisionEnter.messageIndex);
    EXPECT_EQ(box.GetShape()->getSimulationFilterData().word0, 0x21400u);
    box.SupportedMessagesChanged(0);
    EXPECT_EQ(box.GetShape()->getSimulationFilterData().word0, 0x21400u) << "the body owns the switches of its shapes";

    box.SetCenter(Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(FromKit(box.GetShape()->getLocalPose().p), Vector3f(1.0f, 0.0f, 3.0f));
    EXPECT_NEAR(body.GetActor()->getCMassLocalPose().p.z, 3.0f, 1e-5f) << "a shape on a child moves the centre of mass";

    LogRecorder log;
    TransformOf(child).SetLocalPosition(Vector3f(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f));
    box.TransformChanged(true, false, false);
    EXPECT_EQ(log.Count(LogType_Error, "Infinity or NaN floating point numbers appear when calculating the transform matrix for a Collider. "), 1);
    EXPECT_EQ(FromKit(box.GetShape()->getLocalPose().p), Vector3f(1.0f, 0.0f, 3.0f)) << "the local pose stays";
}

TEST_F(ColliderBodyTest, RaysHitFromOutsideOnlyAndReportTheCollider)
{
    GameObject& go = Make("Box", {"BoxCollider"});
    BoxCollider& box = *go.QueryComponent<BoxCollider>();
    struct Case
    {
        Vector3f origin, direction;
        float maxDistance;
        bool hit;
        float distance;
    } cases[] = {
        {{0.0f, 0.0f, -5.0f}, {0.0f, 0.0f, 1.0f}, std::numeric_limits<float>::infinity(), true, 4.5f},
        {{0.0f, 0.0f, -5.0f}, {0.0f, 0.0f, 1.0f}, 3.0f, false, 0.0f},
        {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 10.0f, false, 0.0f}, // starts inside
        {{0.0f, 3.0f, -5.0f}, {0.0f, 0.0f, 1.0f}, 10.0f, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        RaycastHit hit;
        EXPECT_EQ(box.Raycast(Ray(c.origin, c.direction), c.maxDistance, hit), c.hit) << c.origin.y << " " << c.maxDistance;
        if (!c.hit)
            continue;
        EXPECT_NEAR(hit.distance, c.distance, 1e-5f);
        EXPECT_NEAR(hit.point.z, -0.5f, 1e-5f);
        EXPECT_EQ(hit.normal, Vector3f(0.0f, 0.0f, -1.0f));
        EXPECT_EQ(hit.collider, box.GetInstanceID());
        EXPECT_EQ(hit.faceIndex, -1);
    }
    box.SetEnabled(false);
    RaycastHit none;
    EXPECT_FALSE(box.Raycast(Ray(Vector3f(0.0f, 0.0f, -5.0f), Vector3f(0.0f, 0.0f, 1.0f)), 10.0f, none));
}
} // namespace
