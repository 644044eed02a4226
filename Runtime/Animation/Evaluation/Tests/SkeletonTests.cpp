#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Animation/Evaluation/Skeleton.h"

namespace
{
// A chain of `count` nodes (each the child of the one before) over arrays the test owns.
struct TestSkeleton
{
    Skeleton skeleton;
    SkeletonNode nodes[8];
    uint32_t ids[8] = {};

    TestSkeleton(std::initializer_list<int32_t> parents, std::initializer_list<uint32_t> nodeIds = {})
    {
        skeleton.m_Count = uint32_t(parents.size());
        int i = 0;
        for (int32_t parent : parents)
            nodes[i++].m_ParentId = parent;
        i = 0;
        for (uint32_t id : nodeIds)
            ids[i++] = id;
        skeleton.m_Node.Set(nodes);
        skeleton.m_ID.Set(ids);
    }
};

float4 AxisAngle(float x, float y, float z, float angle)
{
    return float4(x * std::sin(angle / 2), y * std::sin(angle / 2), z * std::sin(angle / 2), std::cos(angle / 2));
}

void ExpectNear(const float4& a, const float4& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
    EXPECT_NEAR(a.w, b.w, tolerance);
}
} // namespace

TEST(SkeletonPose, CreateGivesIdentitiesAndAnEmptyPoseHasNoArray)
{
    tessik::memory::HeapAllocator allocator(kMemAnimation);
    TestSkeleton empty({});
    SkeletonPose* none = CreateSkeletonPose(empty.skeleton, allocator);
    EXPECT_EQ(none->m_Count, 0u);
    EXPECT_TRUE(none->m_X.IsNull());
    DestroySkeletonPose(none, allocator);
    DestroySkeletonPose(nullptr, allocator);

    TestSkeleton three({-1, 0, 1});
    SkeletonPose* pose = CreateSkeletonPose(three.skeleton, allocator);
    ASSERT_EQ(pose->m_Count, 3u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pose->m_X.Get()) % 16, 0u);
    EXPECT_EQ(pose->m_X[2].q, kQuatIdentity);
    EXPECT_EQ(pose->m_X[2].s, kScaleOne);
    AffineSkeletonPose* affine = CreateAffineSkeletonPose(three.skeleton, allocator);
    EXPECT_EQ(affine->m_X[1].c1, float4(0, 1, 0, 0));
    EXPECT_EQ(affine->m_X[1].c3, float4(0, 0, 0, 0));
    DestroyAffineSkeletonPose(affine, allocator);
    DestroySkeletonPose(pose, allocator);
}

TEST(SkeletonPose, CopyStopsAtTheSmallerPoseAndMappedCopySkipsUnmatched)
{
    xform three[3], five[5];
    for (int i = 0; i < 3; ++i)
        three[i].t = float4(float(i + 1), 0, 0, 0);
    for (int i = 0; i < 5; ++i)
        five[i].t = float4(-1, 0, 0, 0);
    SkeletonPose a, b;
    a.m_Count = 3;
    a.m_X.Set(three);
    b.m_Count = 5;
    b.m_X.Set(five);
    SkeletonPoseCopy(a, b);
    EXPECT_EQ(five[2].t.x, 3.0f);
    EXPECT_EQ(five[3].t.x, -1.0f);

    const int32_t map[3] = {4, -1, 0};
    SkeletonPoseCopyMapped(a, b, 3, map);
    EXPECT_EQ(five[4].t.x, 1.0f);
    EXPECT_EQ(five[0].t.x, 3.0f);
}

TEST(SkeletonPose, GlobalAndLocalConversionsInvertEachOther)
{
    TestSkeleton chain({-1, 0, 1, 1});
    xform local[4], global[4], back[4];
    local[0] = xform{float4(1, 2, 3, 0), AxisAngle(0, 1, 0, 0.5f), float4(2, 2, 2, 1)};
    local[1] = xform{float4(0, 1, 0, 0), AxisAngle(1, 0, 0, 0.3f), float4(1, 0.5f, 1, 1)};
    local[2] = xform{float4(0.5f, 0, 0, 0), AxisAngle(0, 0, 1, -0.7f), kScaleOne};
    local[3] = xform{float4(0, 0, 2, 0), AxisAngle(0, 1, 0, 1.1f), kScaleOne};
    SkeletonPose l, g, r;
    l.m_Count = g.m_Count = r.m_Count = 4;
    l.m_X.Set(local);
    g.m_X.Set(global);
    r.m_X.Set(back);
    SkeletonPoseComputeGlobal(chain.skeleton, l, g);
    // Node 1's global worked out by hand: t = p.t + rotate(p.q, p.s * c.t).
    ExpectNear(global[1].t, float4(1 + 0, 2 + 2, 3 + 0, 0));
    ExpectNear(global[2].t, global[1].t + quatMulVec(global[1].q, global[1].s * local[2].t));
    SkeletonPoseComputeLocalChain(chain.skeleton, g, r, 3, 0);
    SkeletonPoseComputeLocalChain(chain.skeleton, g, r, 2, 2);
    for (int i = 0; i < 4; ++i)
    {
        ExpectNear(back[i].t, local[i].t, 1e-4f);
        ExpectNear(back[i].q, local[i].q);
        ExpectNear(back[i].s, local[i].s);
    }
}

TEST(SkeletonPose, ChainConversionsStopAtTheStopNode)
{
    TestSkeleton chain({-1, 0, 1});
    xform local[3], global[3];
    for (xform& x : local)
        x.t = float4(1, 0, 0, 0);
    const float4 marker(99, 99, 99, 0);
    for (xform& x : global)
        x.t = marker;
    SkeletonPose l, g;
    l.m_Count = g.m_Count = 3;
    l.m_X.Set(local);
    g.m_X.Set(global);
    global[1].t = float4(5, 0, 0, 0);
    SkeletonPoseComputeGlobalChain(chain.skeleton, l, g, 2, 2);
    EXPECT_EQ(global[2].t, float4(6, 0, 0, 0));
    EXPECT_EQ(global[0].t, marker);
    SkeletonPoseComputeGlobalChain(chain.skeleton, l, g, 2, 0);
    EXPECT_EQ(global[0].t, float4(1, 0, 0, 0));
    EXPECT_EQ(global[2].t, float4(3, 0, 0, 0));

    local[2].q = AxisAngle(0, 0, 1, 0.4f);
    global[1].q = AxisAngle(1, 0, 0, 0.2f);
    SkeletonPoseComputeGlobalRotationChain(chain.skeleton, l, g, 2, 2);
    ExpectNear(global[2].q, normalize(quatMul(global[1].q, local[2].q)));
    EXPECT_EQ(global[2].t, float4(3, 0, 0, 0));
    xform back[3];
    SkeletonPose r;
    r.m_Count = 3;
    r.m_X.Set(back);
    SkeletonPoseComputeLocalRotationChain(chain.skeleton, g, r, 2, 2);
    ExpectNear(back[2].q, local[2].q);
}

TEST(SkeletonPose, AParentScaleBelowTheThresholdGivesZeroNotInfinity)
{
    xform parent{float4(1, 1, 1, 0), kQuatIdentity, float4(1e-10f, 2, 1, 1)};
    xform child{float4(3, 5, 1, 0), kQuatIdentity, float4(4, 4, 4, 1)};
    xform local = XformInvMul(parent, child);
    EXPECT_EQ(local.t.x, 0.0f);
    EXPECT_EQ(local.t.y, 2.0f);
    EXPECT_EQ(local.s.x, 0.0f);
    EXPECT_EQ(local.s.y, 2.0f);
}

TEST(SkeletonPose, GlobalRotationMirrorsByTheParentsScaleSigns)
{
    TestSkeleton chain({-1, 0});
    const float4 child(0.1f, 0.2f, 0.3f, 0.927f);
    const float4 parentQ = AxisAngle(0, 1, 0, 0.6f);
    struct Case
    {
        float4 scale;
        float4 accumulated;
    } cases[] = {
        {float4(-1, 1, 1, 1), float4(0.1f, -0.2f, -0.3f, 0.927f)},
        {float4(-1, -1, 1, 1), float4(-0.1f, -0.2f, 0.3f, 0.927f)},
        {float4(1, 1, 1, 1), child},
    };
    for (const Case& c : cases)
    {
        xform local[2];
        local[0] = xform{float4(), parentQ, c.scale};
        local[1] = xform{float4(), child, kScaleOne};
        SkeletonPose l;
        l.m_Count = 2;
        l.m_X.Set(local);
        ExpectNear(SkeletonComputeGlobalRotation(chain.skeleton, l, 1), quatMul(parentQ, c.accumulated));
    }
}

TEST(SkeletonPose, AffineMatricesMatchTheTransformsTheyComeFrom)
{
    TestSkeleton chain({-1, 0});
    xform local[2];
    local[0] = xform{float4(1, 0, 0, 0), AxisAngle(0, 0, 1, 1.5707963f), float4(2, 2, 2, 1)};
    local[1] = xform{float4(1, 0, 0, 0), kQuatIdentity, kScaleOne};
    const affineX m = XformToAffine(local[0]);
    // A quarter turn about z: x goes to y, scaled by 2.
    ExpectNear(m.c0, float4(0, 2, 0, 0));
    ExpectNear(m.c1, float4(-2, 0, 0, 0));
    affineX l[2] = {m, XformToAffine(local[1])}, g[2];
    AffineSkeletonPose la, ga;
    la.m_Count = ga.m_Count = 2;
    la.m_X.Set(l);
    ga.m_X.Set(g);
    AffineSkeletonPoseComputeGlobal(chain.skeleton, la, ga);
    // The child's origin: parent translation plus its x axis scaled by 2 and turned to y.
    ExpectNear(g[1].c3, float4(1, 2, 0, 0));
}

TEST(Skeleton, NodeLookupAndIndexMaps)
{
    TestSkeleton source({-1, 0, 0}, {10, 20, 30});
    TestSkeleton target({-1, 0}, {30, 10});
    EXPECT_EQ(SkeletonFindNode(source.skeleton, 20), 1);
    EXPECT_EQ(SkeletonFindNode(source.skeleton, 99), -1);
    int32_t map[3];
    SkeletonBuildIndexMap(map, source.skeleton, target.skeleton);
    EXPECT_EQ(map[0], 1);
    EXPECT_EQ(map[1], -1);
    EXPECT_EQ(map[2], 0);

    // Two source nodes on the same target: the higher source index stays.
    const int32_t doubled[3] = {1, 1, -1};
    int32_t reverse[2];
    SkeletonBuildReverseIndexMap(reverse, doubled, source.skeleton, target.skeleton);
    EXPECT_EQ(reverse[0], -1);
    EXPECT_EQ(reverse[1], 1);
}

TEST(SkeletonMask, CopyHoldsTheElements)
{
    tessik::memory::HeapAllocator allocator(kMemAnimation);
    const SkeletonMaskElement elements[2] = {{7, 0.5f}, {9, 1.0f}};
    SkeletonMask* mask = CreateSkeletonMaskCopy(2, elements, allocator);
    ASSERT_EQ(mask->m_Count, 2u);
    EXPECT_EQ(mask->m_Data[1].m_PathHash, 9u);
    EXPECT_EQ(mask->m_Data[0].m_Weight, 0.5f);
    DestroySkeletonMask(mask, allocator);
    DestroySkeletonMask(nullptr, allocator);
}
