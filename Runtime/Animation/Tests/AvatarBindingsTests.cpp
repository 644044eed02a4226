// The avatar records, the transform walk and avatar bindings, and the animator binding
// constant resolved against a small scene, with values worked out from the scene and the clips.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <vector>
#include "Runtime/Animation/Tests/TestTransforms.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorBindingConstant.h"
#include "Runtime/Animation/AvatarBindings.h"
#include "Runtime/Animation/Evaluation/AnimationMemory.h"
#include "Runtime/Animation/Human/Tests/HumanFixture.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/Crc32.h"
#include "Tests/Fixtures/ObjectModelTestEnvironment.h"

namespace
{
uint32_t Crc(const char* text) { return ComputeCrc32(text, std::strlen(text)); }

class AvatarBindingsTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            DeleteObjectInternal(*it);
        for (AnimationClip* clip : clips)
            DeleteObjectInternal(clip);
    }
    Transform& Make(const char* name, Transform* parent = nullptr, Vector3f position = Vector3f(0, 0, 0))
    {
        Transform& t = MakeTestTransform(objects, name, parent);
        t.SetLocalPosition(position);
        return t;
    }
    // A one-second clip with a position curve on `path` from `from` to `to`.
    // A one-second clip of one linear curve on `path`: a position, or what `add` makes of it.
    AnimationClip* VectorClip(const char* path, Vector3f from, Vector3f to,
                              void (AnimationClip::*add)(const AnimationCurveVec3&, const core::string&) = &AnimationClip::AddPositionCurve)
    {
        AnimationClip* clip = CreateObjectFromCode<AnimationClip>();
        clip->SetSampleRate(30.0f);
        AnimationCurveVec3 curve;
        curve.AddKey(KeyframeTpl<Vector3f>(0.0f, from));
        curve.AddKey(KeyframeTpl<Vector3f>(1.0f, to));
        curve.SetAllLinearSlopes();
        (clip->*add)(curve, path);
        clip->GetSettings().m_StopTime = 1.0f;
        clips.push_back(clip);
        return clip;
    }
    // The object goes away inside the test.
    void Forget(Transform& t)
    {
        objects.erase(std::find(objects.begin(), objects.end(), &t));
        objects.erase(std::find(objects.begin(), objects.end(), t.GetGameObjectPtr()));
    }
    void Compile()
    {
        for (AnimationClip* clip : clips)
            clip->GenerateMuscleClip();
    }

    std::vector<Object*> objects;
    std::vector<AnimationClip*> clips;
    tessik::memory::HeapAllocator heap{kMemAnimation};
};

// A three-node skeleton over root, Hips and Hips/Spine, with Hips and Spine as human bones 0 and 1.
struct HumanSkeleton
{
    SkeletonNode nodes[3] = {{-1, -1}, {0, -1}, {1, -1}};
    uint32_t ids[3] = {0, Crc("Hips"), Crc("Hips/Spine")};
    Skeleton skeleton;
    Human human{};
    explicit HumanSkeleton(bool withBones)
    {
        skeleton.m_Count = 3;
        skeleton.m_Node.Set(nodes);
        skeleton.m_ID.Set(ids);
        human.m_Skeleton.Set(&skeleton);
        for (int32_t& bone : human.m_HumanBoneIndex)
            bone = -1;
        if (withBones)
        {
            human.m_HumanBoneIndex[0] = 1;
            human.m_HumanBoneIndex[1] = 2;
        }
    }
};
} // namespace

TEST(AvatarRecords, NewRecordsStartAsDescribedAndTheFirstEvaluationEndsWithTime)
{
    tessik::memory::HeapAllocator heap(kMemAnimation);
    AvatarMemory* memory = CreateAvatarMemory(heap);
    EXPECT_EQ(memory->m_PivotWeight, 0.5f);
    EXPECT_TRUE(memory->m_FirstEvaluation);
    EXPECT_FALSE(memory->m_SkeletonPoseReady);
    EXPECT_EQ(memory->m_AvatarX.q, kQuatIdentity);
    UpdateFirstEvaluation(*memory, 0.0f);
    EXPECT_TRUE(memory->m_FirstEvaluation);
    UpdateFirstEvaluation(*memory, 0.016f);
    EXPECT_FALSE(memory->m_FirstEvaluation);
    UpdateFirstEvaluation(*memory, 0.0f);
    EXPECT_FALSE(memory->m_FirstEvaluation) << "cleared for good";

    memory->m_AvatarX.t = float4(1, 2, 3, 0);
    memory->m_PivotWeight = 0.25f;
    size_t size = 0;
    AvatarMemory* copy = CopyAvatarMemoryToBlob(*memory, heap, &size);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(copy) % 16, 0u);
    // Three 48-byte xforms, the 16-byte pivot, the weight and two bools, padded to 16.
    EXPECT_EQ(size, 176u);
    EXPECT_EQ(copy->m_AvatarX.t, float4(1, 2, 3, 0));
    EXPECT_EQ(copy->m_PivotWeight, 0.25f);
    heap.Deallocate(copy);
    DestroyAvatarMemory(memory, heap);

    AvatarInput* input = CreateAvatarInput(heap);
    EXPECT_EQ(input->m_TargetIndex, -1);
    EXPECT_EQ(input->m_TargetTime, 1.0f);
    EXPECT_EQ(input->m_FeetPivotActive, 1.0f);
    DestroyAvatarInput(input, heap);
}

TEST(AvatarRecords, AHumanAvatarMapsItsSkeletonBothWays)
{
    tessik::memory::HeapAllocator heap(kMemAnimation);
    HumanSkeleton h(true);
    // The human skeleton is the avatar's without its root.
    SkeletonNode humanNodes[2] = {{-1, -1}, {0, -1}};
    uint32_t humanIds[2] = {Crc("Hips"), Crc("Hips/Spine")};
    Skeleton humanSkeleton;
    humanSkeleton.m_Count = 2;
    humanSkeleton.m_Node.Set(humanNodes);
    humanSkeleton.m_ID.Set(humanIds);
    h.human.m_Skeleton.Set(&humanSkeleton);
    AvatarConstant* avatar = CreateAvatarConstant(&h.skeleton, nullptr, nullptr, &h.human, nullptr, -1, XformIdentity(), heap);
    ASSERT_EQ(avatar->m_HumanSkeletonIndexCount, 2u);
    EXPECT_EQ(avatar->m_HumanSkeletonIndexArray[0], 1);
    EXPECT_EQ(avatar->m_HumanSkeletonIndexArray[1], 2);
    ASSERT_EQ(avatar->m_HumanSkeletonReverseIndexCount, 3u);
    EXPECT_EQ(avatar->m_HumanSkeletonReverseIndexArray[0], -1);
    EXPECT_EQ(avatar->m_HumanSkeletonReverseIndexArray[2], 1);
    EXPECT_TRUE(AvatarIsHuman(avatar));
    EXPECT_FALSE(AvatarHasGenericRootMotionBone(avatar));
    AvatarWorkspace* workspace = CreateAvatarWorkspace(*avatar, heap);
    ASSERT_NE(workspace->m_BodySkeletonPoseWs, nullptr);
    EXPECT_EQ(workspace->m_BodySkeletonPoseWs->m_Count, 2u);
    DestroyAvatarWorkspace(workspace, heap);
    DestroyAvatarConstant(avatar, heap);

    AvatarConstant* empty = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, XformIdentity(), heap);
    EXPECT_FALSE(AvatarIsHuman(empty));
    EXPECT_EQ(AvatarHumanScale(empty), 1.0f);
    DestroyAvatarConstant(empty, heap);
}

TEST_F(AvatarBindingsTest, TheWalkHashesPathsBelowTheRootAndFindsTheirNodes)
{
    Transform& root = Make("Root");
    Transform& hips = Make("Hips", &root);
    Make("Spine", &hips);
    Make("Tail", &root);
    HumanSkeleton h(true);
    AvatarConstant avatar;
    avatar.m_AvatarSkeleton.Set(&h.skeleton);
    dynamic_array<TransformPathEntry> walk(kMemTempAlloc);
    WalkTransformPaths(root, 0xFFFFFFFFu, walk, &avatar, true);
    ASSERT_EQ(walk.size(), 4u);
    EXPECT_EQ(walk[0].pathHash, 0u);
    EXPECT_EQ(walk[1].pathHash, Crc("Hips"));
    EXPECT_EQ(walk[2].pathHash, Crc("Hips/Spine"));
    EXPECT_EQ(walk[3].pathHash, Crc("Tail"));
    EXPECT_EQ(walk[0].skeletonNode, 0);
    EXPECT_EQ(walk[2].skeletonNode, 2);
    EXPECT_EQ(walk[3].skeletonNode, -1);
}

TEST_F(AvatarBindingsTest, OnlyHumanBonesAndTheChainAboveThemBindAndAreWrittenBack)
{
    Transform& root = Make("Root");
    Transform& hips = Make("Hips", &root, Vector3f(0, 1, 0));
    Transform& spine = Make("Spine", &hips, Vector3f(0, 0.5f, 0));
    for (bool withBones : {false, true})
    {
        HumanSkeleton h(withBones);
        int32_t humanToNode[3] = {0, 1, 2};
        AvatarConstant avatar;
        avatar.m_AvatarSkeleton.Set(&h.skeleton);
        avatar.m_Human.Set(&h.human);
        avatar.m_HumanSkeletonIndexCount = 3;
        avatar.m_HumanSkeletonIndexArray.Set(humanToNode);
        AvatarTransformBindings* b = CreateAvatarTransformBindings(root, avatar, heap);
        ASSERT_EQ(b->nodeCount, 3u);
        if (!withBones)
        {
            EXPECT_EQ(b->nodeTransforms[0], nullptr);
            EXPECT_EQ(b->nodeTransforms[1], nullptr);
            DestroyAvatarTransformBindings(b, heap);
            continue;
        }
        EXPECT_EQ(b->nodeTransforms[0], &root) << "the chain above the first bone";
        EXPECT_EQ(b->nodeTransforms[1], &hips);
        EXPECT_EQ(b->nodeTransforms[2], &spine);
        EXPECT_EQ(b->skeletonPose->m_X[2].t, float4(0, 0.5f, 0, 0));

        SkeletonPose pose;
        pose.m_Count = 3;
        xform x[3] = {XformIdentity(), XformIdentity(), XformIdentity()};
        x[1].t = float4(0, 2, 0, 0);
        x[1].q = float4(0, 0, 0, 0);
        x[2].t = float4(0, 3, 0, 0);
        pose.m_X.Set(x);
        WriteSkeletonPose(*b, pose, 1, 0);
        EXPECT_EQ(hips.GetLocalPosition(), Vector3f(0, 2, 0));
        EXPECT_EQ(hips.GetLocalRotation(), Quaternionf::identity()) << "a zero rotation is written as the identity";
        TransformAccess a = hips.GetTransformAccess();
        a.hierarchy->systemChanged[a.index] = 0;
        EXPECT_FALSE(WriteLocalPosition(hips, x[1].t, ~uint64_t(0))) << "the same value marks nothing";
        EXPECT_EQ(a.hierarchy->systemChanged[a.index], 0u);

        Forget(spine);
        DestroyObjectHighLevel(spine.GetGameObjectPtr());
        EXPECT_EQ(b->nodeTransforms[2], nullptr) << "a destroyed transform leaves its node unbound";
        WriteSkeletonPose(*b, pose, 1, 0);
        DestroyAvatarTransformBindings(b, heap);
    }
}

TEST_F(AvatarBindingsTest, AnOptimizedHierarchyExposesOnlyDirectChildrenThatNameANode)
{
    Transform& root = Make("Root");
    Transform& hand = Make("Hand", &root);
    Make("Hand", &hand); // its path is Hand/Hand: not a direct child
    Make("Other", &root);
    uint32_t names[2] = {Crc("Hand"), Crc("Hand/Hand")};
    AvatarConstant avatar;
    avatar.m_SkeletonNameIDCount = 2;
    avatar.m_SkeletonNameIDArray.Set(names);
    AvatarTransformBindings* b = CreateOptimizedAvatarTransformBindings(root, avatar, heap);
    ASSERT_EQ(b->exposedCount, 1u);
    EXPECT_EQ(b->exposedTransforms[0].transform, &hand);
    EXPECT_EQ(b->exposedTransforms[0].skeletonNode, 0);
    EXPECT_EQ(b->nodeCount, 0u);
    DestroyAvatarTransformBindings(b, heap);
}

TEST_F(AvatarBindingsTest, TheAvatarRootIsTheChildWhoseHierarchyMatchesTheSkeleton)
{
    Transform& top = Make("Top");
    Make("Prop", &top);
    Transform& character = Make("Character", &top);
    Transform& hips = Make("Hips", &character);
    Make("Spine", &hips);
    HumanSkeleton h(true);
    EXPECT_EQ(FindAvatarRoot(h.skeleton, h.ids, 3, top, true), &character);
    EXPECT_EQ(FindAvatarRoot(h.skeleton, h.ids, 3, hips, true), nullptr) << "nothing below matches";
    uint32_t names[1] = {Crc("Hips")};
    EXPECT_EQ(FindAvatarRoot(h.skeleton, names, 1, top, false), &character);
    // A later candidate must score more than the best so far: a twin of equal score loses.
    Transform& twin = Make("Twin", &top);
    Make("Spine", &Make("Hips", &twin));
    EXPECT_EQ(FindAvatarRoot(h.skeleton, h.ids, 3, top, true), &character);
    EXPECT_EQ(FindAvatarRoot(h.skeleton, names, 1, top, false), &character);
}

// An Euler constant is in degrees; the scene's rotation is turned into degrees to compare.
TEST_F(AvatarBindingsTest, AnEulerConstantIsComparedWithTheSceneInDegrees)
{
    Transform& root = Make("Root");
    Transform& d = Make("D", &root);
    AnimationClip* clip = VectorClip("D", Vector3f(0, 0, 90), Vector3f(0, 0, 90), &AnimationClip::AddEulerCurve);
    Compile();
    AnimationSetBindings* set = CreateAnimationSetBindings(&clip, 1, heap);
    ASSERT_EQ(set->transformBindingCount, 1u);
    ASSERT_EQ(set->firstConstantTransformIndex, 0);
    for (float degrees : {90.0f, 80.0f})
    {
        const float half = degrees * 0.5f * 0.017453292f;
        d.SetLocalRotation(Quaternionf(0, 0, std::sin(half), std::cos(half)));
        AnimatorBindingConstant* bound = CreateAnimatorBindingConstant(*set, root, nullptr, true, heap);
        EXPECT_EQ(bound->droppedConstants, degrees == 90.0f) << degrees;
        DestroyAnimatorBindingConstant(bound, heap);
    }
    DestroyAnimationSetBindings(set, heap);
}

// Under a humanoid the human bones are written by the retargeting, so their channels bind no
// transform; other transforms bind as usual.
TEST_F(AvatarBindingsTest, AHumanoidsBonesBindNoTransformChannel)
{
    TestAvatar avatar;
    ASSERT_NE(avatar.constant, nullptr);
    Transform& root = Make("Root");
    Transform& hips = Make("Hips", &Make("Rig", &root));
    Make("Spine", &hips);
    Transform& prop = Make("Prop", &root);
    AnimationClip* clip = VectorClip("Rig/Hips/Spine", Vector3f(0, 0, 0), Vector3f(0, 1, 0));
    AnimationCurveVec3 moving;
    moving.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0)));
    moving.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(2, 0, 0)));
    moving.SetAllLinearSlopes();
    clip->AddPositionCurve(moving, "Prop");
    Compile();
    AnimationSetBindings* set = CreateAnimationSetBindings(&clip, 1, heap);
    ASSERT_EQ(set->transformBindingCount, 2u);
    AnimatorBindingConstant* bound = CreateAnimatorBindingConstant(*set, root, avatar.constant, false, heap);
    ASSERT_EQ(bound->transformBindingCount, 2u);
    for (uint32_t i = 0; i < 2; ++i)
    {
        const bool isProp = set->transformBindings[i].path == Crc("Prop");
        EXPECT_EQ(bound->transformBindings[i].targetObject, isProp ? static_cast<Object*>(&prop) : nullptr) << (isProp ? "Prop" : "Spine");
    }
    DestroyAnimatorBindingConstant(bound, heap);
    DestroyAnimationSetBindings(set, heap);
}

TEST_F(AvatarBindingsTest, ConstantTransformBindingsThatMatchTheSceneAreDropped)
{
    Transform& root = Make("Root");
    Transform& a = Make("A", &root, Vector3f(1, 2, 3));
    Transform& c = Make("C", &root, Vector3f(5, 0, 0));
    // "B" varies; "A" and "C" hold still across both clips.
    Make("B", &root);
    AnimationClip* first = VectorClip("A", Vector3f(1, 2, 3), Vector3f(1, 2, 3));
    AnimationClip* second = VectorClip("A", Vector3f(1, 2, 3), Vector3f(1, 2, 3));
    for (AnimationClip* clip : {first, second})
    {
        AnimationCurveVec3 moving, still;
        moving.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0)));
        moving.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(clip == first ? 1.0f : 2.0f, 0, 0)));
        moving.SetAllLinearSlopes();
        clip->AddPositionCurve(moving, "B");
        still.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(5, 0, 0)));
        still.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(5, 0, 0)));
        clip->AddPositionCurve(still, "C");
    }
    Compile();
    AnimationClip* list[2] = {first, second};
    AnimationSetBindings* set = CreateAnimationSetBindings(list, 2, heap);
    ASSERT_EQ(set->transformBindingCount, 3u);
    ASSERT_EQ(set->firstConstantTransformIndex, 1);
    const uint32_t allValues = set->animationSet->m_AdditionalValues->m_Count;

    uint32_t indexOfC = 0;
    while (set->transformBindings[indexOfC].path != Crc("C"))
        ++indexOfC;
    struct Case
    {
        Vector3f cPosition;
        bool dropped;
        uint32_t kept;
    };
    // Differing within 1e-5 counts as equal; beyond it, every binding up to C's stays.
    for (const Case& k : {Case{Vector3f(5, 0, 0), true, 1}, Case{Vector3f(5.000001f, 0, 0), true, 1}, Case{Vector3f(5.0001f, 0, 0), false, indexOfC + 1},
                          Case{Vector3f(5.1f, 0, 0), false, indexOfC + 1}})
    {
        c.SetLocalPosition(k.cPosition);
        AnimatorBindingConstant* bound = CreateAnimatorBindingConstant(*set, root, nullptr, true, heap);
        EXPECT_EQ(bound->droppedConstants, k.dropped) << k.cPosition.x;
        EXPECT_EQ(bound->transformBindingCount, k.kept) << k.cPosition.x;
        EXPECT_EQ(bound->values->valueConstant->m_Count, k.dropped ? allValues - 2 : allValues);
        DestroyAnimatorBindingConstant(bound, heap);
    }
    AnimatorBindingConstant* all = CreateAnimatorBindingConstant(*set, root, nullptr, false, heap);
    EXPECT_EQ(all->transformBindingCount, 3u);
    EXPECT_FALSE(all->droppedConstants);
    // Defaults come from the scene, per slot in binding order.
    const ValueArray& defaults = *all->values->defaultValues;
    for (uint32_t i = 0; i < 3; ++i)
    {
        Transform* target = static_cast<Transform*>(all->transformBindings[i].targetObject);
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(defaults.m_PositionValues[i], LocalPositionOf(*target));
    }
    // A write puts values in place and skips the transform it is told to.
    ValueArray& values = *CreateValueArray(all->values->valueConstant, heap);
    for (uint32_t i = 0; i < 3; ++i)
        values.m_PositionValues[i] = float4(float(i) + 10.0f, 0, 0, 0);
    Transform* skipped = static_cast<Transform*>(all->transformBindings[0].targetObject);
    const Vector3f before = skipped->GetLocalPosition();
    WriteBindingTransforms(*all, values, skipped, 0);
    EXPECT_EQ(skipped->GetLocalPosition(), before);
    for (uint32_t i = 1; i < 3; ++i)
        EXPECT_EQ(static_cast<Transform*>(all->transformBindings[i].targetObject)->GetLocalPosition(), Vector3f(10.0f + float(i), 0, 0));
    DestroyValueArray(&values, heap);
    EXPECT_NE(&a, skipped);

    // A destroyed target leaves its entry empty.
    Transform* destroyed = static_cast<Transform*>(all->transformBindings[2].targetObject);
    Forget(*destroyed);
    DestroyObjectHighLevel(destroyed->GetGameObjectPtr());
    EXPECT_EQ(all->transformBindings[2].targetObject, nullptr);
    DestroyAnimatorBindingConstant(all, heap);
    DestroyAnimationSetBindings(set, heap);
}

TEST_F(AvatarBindingsTest, ARotationOnTheRootBecomesTheRootIndexAndIsWrittenSeparately)
{
    Transform& root = Make("Root");
    AnimationClip* clip = VectorClip("", Vector3f(0, 0, 0), Vector3f(4, 0, 0));
    Compile();
    AnimationClip* list[1] = {clip};
    AnimationSetBindings* set = CreateAnimationSetBindings(list, 1, heap);
    AnimatorBindingConstant* bound = CreateAnimatorBindingConstant(*set, root, nullptr, true, heap);
    EXPECT_EQ(bound->rootPositionIndex, 0);
    EXPECT_EQ(bound->rootRotationIndex, -1);
    ValueArray& values = *CreateValueArray(bound->values->valueConstant, heap);
    values.m_PositionValues[0] = float4(4, 0, 0, 0);
    WriteBindingTransforms(*bound, values, &root, 0);
    EXPECT_EQ(root.GetLocalPosition(), Vector3f(0, 0, 0)) << "the root is left to the root write";
    EXPECT_FALSE(WriteBindingRootTransform(*bound, values, root, true, 0)) << "position and rotation skipped";
    EXPECT_TRUE(WriteBindingRootTransform(*bound, values, root, false, 0));
    EXPECT_EQ(root.GetLocalPosition(), Vector3f(4, 0, 0));
    DestroyValueArray(&values, heap);
    DestroyAnimatorBindingConstant(bound, heap);
    DestroyAnimationSetBindings(set, heap);
}

TEST(AnimatorJobs, TheMinimumPerJobIsTheCeilingOfTheSquareRootAndOneMoreOnSquares)
{
    struct Case
    {
        size_t count;
        int32_t minimum;
    };
    for (const Case& c : {Case{1, 2}, Case{2, 2}, Case{4, 3}, Case{5, 3}, Case{9, 4}, Case{10, 4}, Case{1000, 32}})
        EXPECT_EQ(AnimatorJobMinimum(c.count), c.minimum) << c.count;
}
