// Local and world pose writes into a hierarchy's storage with the change bits they raise.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Animation/Constraints/TransformHierarchyWrites.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Animation/Tests/TestTransforms.h"
#include "Tests/Fixtures/ObjectModelTestEnvironment.h"

namespace
{
constexpr uint64_t kPosition = 1, kRotation = 2, kScale = 4, kAlways = 8, kExtra = 16;

class HierarchyWritesTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            DeleteObjectInternal(*it);
    }
    Transform& Make(const char* name, Transform* parent = nullptr) { return MakeTestTransform(objects, name, parent); }
    // Every node interested in every system, with one bit per system and no bit raised yet.
    static TransformHierarchy& Watch(Transform& root)
    {
        TransformHierarchy& h = *root.GetTransformAccess().hierarchy;
        h.positionSystems = kPosition;
        h.rotationSystems = kRotation;
        h.scaleSystems = kScale;
        h.localChangeSystems = kAlways;
        for (uint32_t i = 0; i < h.capacity; ++i)
        {
            h.systemInterested[i] = ~uint64_t(0);
            h.systemChanged[i] = 0;
        }
        h.combinedSystemChanged = 0;
        return h;
    }
    static uint64_t Changed(Transform& t) { return t.GetTransformAccess().hierarchy->systemChanged[t.GetTransformAccess().index]; }
    std::vector<Object*> objects;
};
} // namespace

TEST_F(HierarchyWritesTest, ALocalWriteRaisesItsChannelsAndTheSecondIdenticalWriteNothing)
{
    Transform& root = Make("Root");
    Transform& child = Make("Child", &root);
    Transform& grandchild = Make("Grandchild", &child);
    TransformHierarchy& h = Watch(root);
    const int32_t node = child.GetTransformAccess().index;

    EXPECT_TRUE(SetLocalTRSWithChangeFlags(h, node, Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1), kExtra));
    EXPECT_EQ(Changed(child), kPosition | kAlways | kExtra);
    EXPECT_EQ(Changed(grandchild), kPosition | kExtra) << "descendants get no always-bit";
    EXPECT_EQ(Changed(root), 0u);
    EXPECT_EQ(h.combinedSystemChanged, kPosition | kAlways | kExtra);

    Watch(root);
    EXPECT_FALSE(SetLocalTRSWithChangeFlags(h, node, Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1), kExtra));
    EXPECT_EQ(Changed(child), 0u);
    EXPECT_EQ(h.combinedSystemChanged, 0u);

    // A turn moves the children too.
    EXPECT_TRUE(SetLocalTRSWithChangeFlags(h, node, Vector3f(1, 2, 3), Quaternionf(0, 1, 0, 0), Vector3f(1, 1, 1), 0));
    EXPECT_EQ(Changed(child), kRotation | kAlways);
    EXPECT_EQ(Changed(grandchild), kRotation | kPosition);
}

TEST_F(HierarchyWritesTest, AZeroRotationIsStoredAsTheIdentityAndAScaleChangeMarksTheChildren)
{
    Transform& root = Make("Root");
    Transform& child = Make("Child", &root);
    TransformHierarchy& h = Watch(root);
    child.SetLocalRotation(Quaternionf(0, 0.6f, 0, 0.8f));
    Watch(root);
    EXPECT_TRUE(SetLocalTRSWithChangeFlags(h, child.GetTransformAccess().index, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 0), Vector3f(1, 1, 1), 0));
    const TransformTRS& stored = h.localTransforms[child.GetTransformAccess().index];
    EXPECT_EQ(stored.GetRotation(), Quaternionf(0, 0, 0, 1));

    Watch(root);
    EXPECT_TRUE(SetLocalTRSWithChangeFlags(h, root.GetTransformAccess().index, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(2, 2, 2), 0));
    EXPECT_EQ(Changed(root), kScale | kAlways);
    EXPECT_EQ(Changed(child), kPosition | kRotation | kScale);
    EXPECT_EQ(h.transformType[root.GetTransformAccess().index], uint32_t(UniformScale));
}

TEST_F(HierarchyWritesTest, WorldPosesTakeTheParentsSpaceAndAZeroScaleAxisGivesZero)
{
    Transform& root = Make("Root");
    Transform& child = Make("Child", &root);
    root.SetLocalPosition(Vector3f(1, 0, 0));
    root.SetLocalScale(Vector3f(2, 0, 4));
    TransformHierarchy& h = *root.GetTransformAccess().hierarchy;
    Vector3f p(5, 3, 9);
    Quaternionf q(0, 0, 0, 1);
    WorldToParentSpace(h, child.GetTransformAccess().index, p, q);
    EXPECT_EQ(p, Vector3f(2, 0, 2.25f)) << "(5-1)/2, 3 over scale 0, 9/4";

    // A half turn about y on the parent: a world rotation of the same turn is the identity locally.
    root.SetLocalScale(Vector3f(1, 1, 1));
    root.SetLocalRotation(Quaternionf(0, 1, 0, 0));
    Watch(root);
    Matrix3x3f world;
    world.MakeIdentity();
    world.Get(0, 0) = 3.0f;
    EXPECT_TRUE(SetWorldPoseWithScaleMatrix(h, child.GetTransformAccess().index, Vector3f(1, 0, 2), Quaternionf(0, 1, 0, 0), world));
    const TransformTRS& local = h.localTransforms[child.GetTransformAccess().index];
    EXPECT_NEAR(local.t[0], 0.0f, 1e-6f);
    EXPECT_NEAR(local.t[2], -2.0f, 1e-6f);
    EXPECT_NEAR(std::fabs(local.q[3]), 1.0f, 1e-6f);
    EXPECT_NEAR(local.s[0], 3.0f, 1e-5f);
    EXPECT_NEAR(local.s[1], 1.0f, 1e-5f);
    EXPECT_NE(Changed(child) & kScale, 0u);
}
