#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Dynamics/CapsuleCollider.h"
#include "Runtime/Dynamics/CollisionMeshCooking.h"
#include "Runtime/Dynamics/PhysXRaycast.h"
#include "Runtime/Dynamics/PhysicsModuleInterface.h"
#include "Runtime/Dynamics/SphereCollider.h"
#include "Runtime/Dynamics/Tests/PhysicsWorldTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

namespace
{
class PhysicsModuleInterfaceTest : public PhysicsWorldTest
{
protected:
    static Vector3f Rotate(const Quaternionf& q, const Vector3f& v) { return FromKit(ToKit(q).rotate(ToKit(v))); }
    PhysicsModule module;
};

TEST_F(PhysicsModuleInterfaceTest, ShapesAreDescribedInWorldSizes)
{
    GameObject& ball = Make("Ball", {"SphereCollider"}, Vector3f(1.0f, 2.0f, 3.0f));
    TransformOf(ball).SetLocalScale(Vector3f(1.0f, 3.0f, 2.0f));
    SphereCollider& sphere = *ball.QueryComponent<SphereCollider>();
    sphere.SetRadius(0.5f);
    sphere.SetCenter(Vector3f(0.0f, 1.0f, 0.0f));
    ColliderShapeDescription d;
    ASSERT_TRUE(module.GetColliderShape(&sphere, d));
    EXPECT_EQ(d.kind, kColliderShapeSphere);
    EXPECT_EQ(d.collider, &sphere);
    EXPECT_EQ(d.size, Vector3f(3.0f, 3.0f, 3.0f)) << "2 x 0.5 x the largest scale";
    EXPECT_EQ(d.position, Vector3f(1.0f, 5.0f, 3.0f));
    EXPECT_EQ(d.mesh, nullptr);

    GameObject& crate = Make("Crate", {"BoxCollider"});
    TransformOf(crate).SetLocalScale(Vector3f(2.0f, 1.0f, 4.0f));
    ASSERT_TRUE(module.GetColliderShape(crate.QueryComponent<BoxCollider>(), d));
    EXPECT_EQ(d.kind, kColliderShapeBox);
    EXPECT_EQ(d.size, Vector3f(2.0f, 1.0f, 4.0f));

    GameObject& pill = Make("Pill", {"CapsuleCollider"});
    TransformOf(pill).SetRotation(Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f)); // a quarter about y: z goes to x
    CapsuleCollider& capsule = *pill.QueryComponent<CapsuleCollider>();
    capsule.SetDirection(2);
    capsule.SetRadius(0.5f);
    capsule.SetHeight(3.0f);
    ASSERT_TRUE(module.GetColliderShape(&capsule, d));
    EXPECT_EQ(d.kind, kColliderShapeCapsule);
    const Vector3f up = Rotate(d.rotation, Vector3f(0.0f, 1.0f, 0.0f));
    const Vector3f transformZ = Rotate(TransformOf(pill).GetRotation(), Vector3f(0.0f, 0.0f, 1.0f));
    EXPECT_NEAR(up.x, transformZ.x, 1e-5f);
    EXPECT_NEAR(up.y, transformZ.y, 1e-5f);
    EXPECT_NEAR(up.z, transformZ.z, 1e-5f);
    EXPECT_NEAR(d.size.x, 1.0f, 1e-5f);
    EXPECT_NEAR(d.size.y, 3.0f, 1e-5f) << "the cylinder and both caps";

    EXPECT_FALSE(module.GetColliderShape(nullptr, d));
}

TEST_F(PhysicsModuleInterfaceTest, CollidersInChildrenWalkDepthFirstAndDropDisabledOnesByMovingTheLast)
{
    GameObject& root = Make("Root", {});
    auto child = [&](const char* name) -> BoxCollider& {
        GameObject& go = Make(name, {"BoxCollider"});
        TransformOf(go).SetParent(&TransformOf(root));
        return *go.QueryComponent<BoxCollider>();
    };
    BoxCollider& a = child("A");
    BoxCollider& b = child("B");
    BoxCollider& c = child("C");
    dynamic_array<Collider*> out(kMemTempAlloc);
    b.SetEnabled(false);
    module.GetCollidersInChildren(root, false, false, out);
    EXPECT_EQ(std::vector<Collider*>(out.begin(), out.end()), (std::vector<Collider*>{&a, &c}));
    b.SetEnabled(true);
    a.SetEnabled(false);
    out.clear();
    module.GetCollidersInChildren(root, false, false, out);
    EXPECT_EQ(std::vector<Collider*>(out.begin(), out.end()), (std::vector<Collider*>{&c, &b}));
    out.clear();
    module.GetCollidersInChildren(root, false, true, out);
    EXPECT_EQ(out.size(), 3u);

    // An inactive object gives none of its own, and its children are inactive in the hierarchy too.
    GameObject& grandchild = Make("D", {"BoxCollider"});
    TransformOf(grandchild).SetParent(&TransformOf(a.GetGameObject()));
    a.SetEnabled(true);
    a.GetGameObject().SetActive(false);
    out.clear();
    module.GetCollidersInChildren(root, false, true, out);
    EXPECT_EQ(std::vector<Collider*>(out.begin(), out.end()), (std::vector<Collider*>{&b, &c}));
    out.clear();
    module.GetCollidersInChildren(root, true, true, out);
    EXPECT_EQ(std::vector<Collider*>(out.begin(), out.end()), (std::vector<Collider*>{&a, grandchild.QueryComponent<BoxCollider>(), &b, &c}));
}

TEST_F(PhysicsModuleInterfaceTest, BodyStateScenesAndSettingsForwardToTheirOwners)
{
    Rigidbody& body = MakeBody();
    body.SetUseGravity(false);
    const BodyState in{Vector3f(1.0f, 2.0f, 3.0f), Quaternionf(0.0f, 0.0f, 0.70710677f, 0.70710677f), Vector3f(4.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f)};
    module.SetBodyState(body, in);
    BodyState out{};
    module.GetBodyState(body, out);
    EXPECT_EQ(out.position, in.position);
    EXPECT_NEAR(out.rotation.z, in.rotation.z, 1e-6f);
    EXPECT_EQ(out.velocity, in.velocity);
    EXPECT_EQ(module.GetBodyVelocity(body), in.velocity);
    EXPECT_EQ(out.angularVelocity, in.angularVelocity);
    EXPECT_FALSE(module.IsBodyKinematic(body));

    manager->SetGravity(Vector3f(0.0f, -3.0f, 0.0f));
    EXPECT_EQ(module.GetGravity(), Vector3f(0.0f, -3.0f, 0.0f));
    module.SetAutoSyncTransforms(true);
    EXPECT_TRUE(module.GetAutoSyncTransforms());

    const int32_t scene = module.CreatePhysicsScene();
    EXPECT_NE(scene, module.GetDefaultPhysicsSceneHandle());
    EXPECT_FALSE(module.IsDefaultPhysicsScene(scene));
    EXPECT_TRUE(module.IsDefaultPhysicsScene(module.GetDefaultPhysicsSceneHandle()));
    EXPECT_NE(GetPhysicsScene(scene), nullptr);
    module.DestroyPhysicsScene(scene);
    EXPECT_EQ(GetPhysicsScene(scene), nullptr);
    EXPECT_EQ(module.GetPhysicsSceneHandleFor(body.GetGameObject()), module.GetDefaultPhysicsSceneHandle()) << "its scene has no physics scene";

    module.FreeBlock(nullptr);
    module.FreeBlock(::operator new(24));
    CapsuleCollider& capsule = *Make("Pill", {"CapsuleCollider"}).QueryComponent<CapsuleCollider>();
    module.SetCapsuleHeight(capsule, 4.0f);
    EXPECT_EQ(capsule.m_Height, 4.0f);
}

TEST_F(PhysicsModuleInterfaceTest, TheModuleFillsItsThreeSlotsOnceAndEmptiesThem)
{
    ASSERT_EQ(GetPhysicsModule(), nullptr) << "the tests start no module";
    InstallPhysicsModuleInterfaces();
    PhysicsModule* first = GetPhysicsModule();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetIPhysics(), first);
    EXPECT_NE(dynamic_cast<PhysXRaycast*>(GetIRaycast()), nullptr);
    EXPECT_NE(dynamic_cast<CollisionMeshCooking*>(gCollisionMeshCooking.Get()), nullptr);
    InstallPhysicsModuleInterfaces();
    EXPECT_EQ(GetPhysicsModule(), first) << "a second set-up does nothing";
    UninstallPhysicsModuleInterfaces();
    UninstallPhysicsModuleInterfaces();
    EXPECT_EQ(GetIPhysics(), nullptr);
    EXPECT_EQ(GetIRaycast(), nullptr);
    EXPECT_EQ(gCollisionMeshCooking.Get(), nullptr);
}

// ---- collision mesh data ----

// Records the kit-mesh calls the collision data makes of the module.
class RecordingPhysics : public IPhysics
{
public:
    void* CookMesh(Mesh&, bool convex, uint32_t options, const Matrix4x4f& matrix, uint32_t transformFlags) override
    {
        calls.push_back(std::string(convex ? "cook convex " : "cook triangles ") + std::to_string(options) + (std::memcmp(&matrix, &Matrix4x4f::identity, sizeof(Matrix4x4f)) == 0 ? " identity " : " ") +
                        std::to_string(transformFlags));
        return fail ? nullptr : (convex ? &convexMesh : &triangleMesh);
    }
    void ReleaseTriangleMesh(void* mesh) override { calls.push_back(mesh == &triangleMesh ? "release triangles" : "release ?"); }
    void ReleaseConvexMesh(void* mesh) override { calls.push_back(mesh == &convexMesh ? "release convex" : "release ?"); }
    void* CreateKitMeshFromCookedData(bool convex, const uint8_t*, size_t size) override
    {
        calls.push_back(std::string(convex ? "baked convex " : "baked triangles ") + std::to_string(size));
        return convex ? &convexMesh : &triangleMesh;
    }
    std::vector<std::string> calls;
    bool fail = false;
    int convexMesh = 0, triangleMesh = 0;
};

TEST(CollisionMeshData, UsageFlagsChooseTheKitMeshesAndEachIsReleasedOnce)
{
    RecordingPhysics physics;
    CollisionMeshCooking cooking(physics);
    ScopedSlotInstall<ICollisionMeshCooking> install(gCollisionMeshCooking, &cooking);
    Mesh* mesh = CreateObjectFromCode<Mesh>();
    {
        CollisionMeshData data;
        mesh->SetMeshUsageFlags(0);
        data.CookIfNeeded(*mesh);
        EXPECT_TRUE(physics.calls.empty()) << "flags 0 cook nothing";
        data.MarkDirty();
        EXPECT_FALSE(data.dirty) << "nothing to be dirty";

        mesh->SetMeshUsageFlags(24);
        physics.fail = true;
        data.CookIfNeeded(*mesh);
        EXPECT_EQ(data.triangleMesh, nullptr) << "a failed cooking is tried again later";
        physics.fail = false;
        data.CookIfNeeded(*mesh);
        data.CookIfNeeded(*mesh);
        EXPECT_EQ(physics.calls, (std::vector<std::string>{"cook triangles 14 identity 0", "cook convex 14 identity 0", "cook triangles 14 identity 0",
                                                           "cook convex 14 identity 0"}))
            << "triangles first; the second call with both made cooks nothing";
        data.MarkDirty();
        EXPECT_TRUE(data.dirty);
        physics.calls.clear();
        data.Cleanup();
        data.Cleanup();
        EXPECT_EQ(physics.calls, (std::vector<std::string>{"release triangles", "release convex"}));
        EXPECT_TRUE(data.dirty) << "clean-up leaves the flag";

        const uint8_t bytes[3] = {1, 2, 3};
        physics.calls.clear();
        cooking.AdoptBakedMeshes(data, bytes, 3, nullptr, 0);
        EXPECT_EQ(physics.calls, (std::vector<std::string>{"baked convex 3"}));
        physics.calls.clear();
    }
    EXPECT_EQ(physics.calls, (std::vector<std::string>{"release convex"})) << "the record releases what it holds when it goes";
    DeleteObjectInternal(mesh);
}

TEST(CollisionMeshData, WithoutAPhysicsModuleNothingIsCooked)
{
    ScopedSlotInstall<ICollisionMeshCooking> none(gCollisionMeshCooking, nullptr);
    Mesh* mesh = CreateObjectFromCode<Mesh>();
    mesh->SetMeshUsageFlags(24);
    CollisionMeshData data;
    data.CookIfNeeded(*mesh);
    EXPECT_EQ(data.convexMesh, nullptr);
    EXPECT_EQ(data.triangleMesh, nullptr);
    DeleteObjectInternal(mesh);
}
} // namespace
