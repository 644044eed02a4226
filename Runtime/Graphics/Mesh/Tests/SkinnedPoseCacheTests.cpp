// Bone and skin matrices of skinned renderers from the pose cache and from the bone transforms,
// the record of one deformation, and the binding's refusals.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Mesh/SkinnedPoseCache.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

namespace
{
Quaternionf AboutZ(float radians) { return Quaternionf(0.0f, 0.0f, std::sin(radians / 2), std::cos(radians / 2)); }

// The point p through translation t, rotation about z by a and uniform scale s, worked by hand.
Vector3f Place(const Vector3f& p, const Vector3f& t, float a, float s)
{
    return Vector3f(t.x + s * (p.x * std::cos(a) - p.y * std::sin(a)), t.y + s * (p.x * std::sin(a) + p.y * std::cos(a)), t.z + s * p.z);
}

void ExpectPoint(const Matrix4x4f& m, const Vector3f& p, const Vector3f& expected)
{
    const Vector3f got = m.MultiplyPoint3(p);
    EXPECT_NEAR(got.x, expected.x, 1e-5f);
    EXPECT_NEAR(got.y, expected.y, 1e-5f);
    EXPECT_NEAR(got.z, expected.z, 1e-5f);
}

// "Rig" at (1, 0, 0) turned 90 degrees about z, "Rig/Arm" at (2, 0, 0) scaled 2, "Rig/Arm/Hand"
// at (0, 1, 0); the skinned renderer sits on its own object beside them.
class SkinnedPoseCacheTest : public MeshTest
{
protected:
    void SetUp() override
    {
        MeshTest::SetUp();
        rig = &Make("Rig", nullptr, Vector3f(1, 0, 0));
        rig->SetLocalRotation(AboutZ(1.5707963f));
        arm = &Make("Arm", rig, Vector3f(2, 0, 0));
        arm->SetLocalScale(Vector3f(2, 2, 2));
        hand = &Make("Hand", arm, Vector3f(0, 1, 0));
        const char* classes[] = {"Transform", "SkinnedMeshRenderer", nullptr};
        GameObject& body = CreateGameObject("Body", classes);
        made.push_back(&body);
        renderer = body.QueryComponent<SkinnedMeshRenderer>();
        SetPositions({{0, 0, 0}, {1, 0, 0}});
        const Matrix4x4f binds[2] = {Matrix4x4f::identity, Matrix4x4f().MakeTranslation(Vector3f(0, -1, 0))};
        mesh->SetBindPoses(binds, 2);
        renderer->SetMesh(mesh->GetInstanceID());
    }
    void TearDown() override
    {
        for (size_t i = made.size(); i-- > 0;)
            DestroyObjectHighLevel(made[i]);
        MeshTest::TearDown();
    }
    Transform& Make(const char* name, Transform* parent, const Vector3f& position)
    {
        const char* classes[] = {"Transform", nullptr};
        GameObject& go = CreateGameObject(name, classes);
        Transform& t = *go.QueryComponent<Transform>();
        if (parent != nullptr)
            t.SetParent(parent, kLocalPositionStays);
        else
            made.push_back(&go);
        t.SetLocalPosition(position);
        return t;
    }
    void SetBones(std::vector<Transform*> bones)
    {
        dynamic_array<PPtr<Transform>> list;
        for (Transform* t : bones)
            list.push_back(PPtr<Transform>(t != nullptr ? t->GetInstanceID() : 0));
        renderer->SetBones(list);
    }

    SkinnedPoseCache cache;
    Transform* rig = nullptr;
    Transform* arm = nullptr;
    Transform* hand = nullptr;
    SkinnedMeshRenderer* renderer = nullptr;
    std::vector<GameObject*> made;
};

// Hand-worked: Arm's origin is Rig's (1, 0, 0) plus (2, 0, 0) turned 90 degrees: (1, 2, 0);
// Hand adds (0, 1, 0) scaled 2 and turned: (-1, 2, 0).
const Vector3f kArmAt(1, 2, 0), kHandAt(-1, 2, 0);
} // namespace

TEST_F(SkinnedPoseCacheTest, WithoutAnEntryEachBoneComesFromItsTransformAndMissingOnesAreIdentities)
{
    Matrix4x4f out[2];
    SetBones({arm, nullptr});
    ASSERT_TRUE(cache.GetBoneWorldMatrices(*renderer, out, 2));
    ExpectPoint(out[0], Vector3f(0, 1, 0), Place(Vector3f(0, 1, 0), kArmAt, 1.5707963f, 2.0f));
    EXPECT_TRUE(CompareApproximately(out[1], Matrix4x4f::identity, 0.0f));

    SetBones({nullptr, nullptr});
    EXPECT_FALSE(cache.GetBoneWorldMatrices(*renderer, out, 2)) << "no bone found at all";
    SetBones({arm});
    EXPECT_FALSE(cache.GetBoneWorldMatrices(*renderer, out, 2)) << "a list shorter than the count";
}

TEST_F(SkinnedPoseCacheTest, TheCachedHierarchyGivesTheSkinMatricesOfTheBoneTransforms)
{
    SetBones({arm, hand});
    const Matrix4x4f root = Matrix4x4f().MakeTranslation(Vector3f(0, 0, 5));
    const dynamic_array<Matrix4x4f>& binds = mesh->GetBindPose();
    Matrix4x4f uncached[2], cached[2];
    ASSERT_TRUE(cache.GetSkinMatrices(*renderer, root, binds.data(), uncached, 2));
    ASSERT_TRUE(cache.AddRenderer(*renderer));
    ASSERT_TRUE(cache.IsSlotUsable(renderer->GetPoseCacheSlot()));
    EXPECT_EQ(cache.GetEntry(renderer->GetPoseCacheSlot())->nodeCount, 4u) << "the start node and three records";
    ASSERT_TRUE(cache.GetSkinMatrices(*renderer, root, binds.data(), cached, 2));
    // The hand's bind pose moves the point (0, 1, 0) to its origin, which lies at (-1, 2, 5).
    for (const Matrix4x4f* m : {uncached, cached})
    {
        ExpectPoint(m[0], Vector3f(1, 0, 0), Place(Vector3f(1, 0, 0), kArmAt + Vector3f(0, 0, 5), 1.5707963f, 2.0f));
        ExpectPoint(m[1], Vector3f(0, 1, 0), kHandAt + Vector3f(0, 0, 5));
    }
    // The cached path reads the current locals.
    arm->SetLocalPosition(Vector3f(3, 0, 0));
    ASSERT_TRUE(cache.GetBoneWorldMatrices(*renderer, cached, 2));
    ExpectPoint(cached[0], Vector3f(), Vector3f(1, 3, 0));

    Matrix4x4f three[3];
    EXPECT_FALSE(cache.GetSkinMatrices(*renderer, root, nullptr, three, 3)) << "more bones than the entry serves";
}

TEST_F(SkinnedPoseCacheTest, AnEntryWhoseBoneLeftTheHierarchyIsNotUsed)
{
    SetBones({arm, hand});
    ASSERT_TRUE(cache.AddRenderer(*renderer));
    hand->SetParent(nullptr);
    made.push_back(&hand->GetGameObject());
    EXPECT_FALSE(cache.IsSlotUsable(renderer->GetPoseCacheSlot()));
    Matrix4x4f out[2];
    ASSERT_TRUE(cache.GetBoneWorldMatrices(*renderer, out, 2));
    ExpectPoint(out[1], Vector3f(), hand->GetPosition());
}

TEST_F(SkinnedPoseCacheTest, TheRootHierarchyStaysInterestingUntilItsLastRendererGoes)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    cache.rootHierarchySystem = dispatch.RegisterSystem("SkinnedPoseCacheTest", 1);
    ASSERT_NE(cache.rootHierarchySystem, -1);
    const char* classes[] = {"Transform", "SkinnedMeshRenderer", nullptr};
    GameObject& second = CreateGameObject("Second", classes);
    made.push_back(&second);
    SkinnedMeshRenderer& other = *second.QueryComponent<SkinnedMeshRenderer>();
    SetBones({arm, hand});
    other.SetBones(renderer->GetBones());
    ASSERT_TRUE(cache.AddRenderer(*renderer));
    ASSERT_TRUE(cache.AddRenderer(other));
    EXPECT_NE(renderer->GetPoseCacheSlot(), other.GetPoseCacheSlot());
    EXPECT_EQ(cache.BucketOf(rig->GetInstanceID()), int32_t(core::HashInteger32(uint32_t(rig->GetInstanceID())) & 1023u));
    const TransformAccess root = rig->GetTransformAccessUnsynced();
    EXPECT_TRUE(dispatch.IsSystemInterested(*root.hierarchy, root.index, cache.rootHierarchySystem));
    cache.RemoveRenderer(*renderer);
    EXPECT_EQ(renderer->GetPoseCacheSlot(), -1);
    EXPECT_EQ(cache.GetInvalidCount(), 1);
    EXPECT_TRUE(dispatch.IsSystemInterested(*root.hierarchy, root.index, cache.rootHierarchySystem)) << "the second renderer keeps it";
    cache.RemoveRenderer(other);
    EXPECT_FALSE(dispatch.IsSystemInterested(*root.hierarchy, root.index, cache.rootHierarchySystem));
    dispatch.UnregisterSystem(cache.rootHierarchySystem);
}

TEST_F(SkinnedPoseCacheTest, TheSkinRecordCarriesMatricesWeightsAndActiveBlendShapes)
{
    BoneWeights4 weights[2] = {BoneWeights4{{1, 0, 0, 0}, {0, 0, 0, 0}}, BoneWeights4{{0.25f, 0.25f, 0, 0}, {0, 1, 0, 0}}};
    mesh->SetBoneWeights(weights, 2);
    SetBones({arm, hand});
    renderer->SetQuality(2);
    SkinMeshInfo* info = renderer->CreateSkinMeshInfo(Matrix4x4f::identity);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->boneCount, 2);
    EXPECT_EQ(info->vertexCount, 2);
    EXPECT_EQ(info->bonesPerVertex, 2);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(info->skinMatrices) % 64, 0u);
    const float* two = static_cast<const float*>(info->skinWeights);
    EXPECT_FLOAT_EQ(two[4], 0.5f) << "normalised two-bone weights";
    EXPECT_FLOAT_EQ(two[5], 0.5f);
    const Matrix4x4f* skin = reinterpret_cast<const Matrix4x4f*>(info->skinMatrices);
    ExpectPoint(skin[1], Vector3f(0, 1, 0), kHandAt);
    EXPECT_EQ(info->blendShapeCount, 0);
    info->Release();

    renderer->SetQuality(4);
    EXPECT_EQ(renderer->GetBonesPerVertex(false), 4);
    renderer->SetMesh(0);
    EXPECT_EQ(renderer->CreateSkinMeshInfo(Matrix4x4f::identity), nullptr);
    EXPECT_EQ(renderer->GetBonesPerVertex(false), 0);
}

TEST_F(SkinnedPoseCacheTest, BindingRefusesBonesThatDoNotMatchTheBindPosesAndNeedsAnAnimator)
{
    MeshLog log;
    renderer->BindToAnimator();
    EXPECT_EQ(log.Count("Bones do not match bindpose."), 1);
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].instanceID, renderer->GetInstanceID());
    mesh->GetBoneNameHashes().push_back(1);
    mesh->GetBoneNameHashes().push_back(2);
    renderer->BindToAnimator();
    EXPECT_EQ(renderer->GetBoundAnimator(), nullptr) << "no animator above it";
    float out[32];
    EXPECT_EQ(renderer->CreateSkinMatrixRequest(out, 2), nullptr);
}
