// Which probes a render node samples and with what weight, worked out by hand from the boxes;
// and the node's lighting mode.
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Lighting/LightProbeContext.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbeBlending.h"
#include "Runtime/Camera/RenderNode.h"

namespace
{
RenderNode MakeNode(uint32_t reflectionUsage, const AABB& anchor)
{
    RenderNode node;
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    node.rendererData.flags = reflectionUsage << kRendererReflectionProbeShift;
    node.rendererData.lightmapIndex = 0xFFFF;
    node.rendererData.dynamicLightmapIndex = 0xFFFF;
    node.probeAnchorBounds = anchor;
    node.forcedReflectionProbeIndex = -1;
    return node;
}

VisibleReflectionProbe Probe(const AABB& box, int32_t importance, uint32_t texture, int64_t index, bool boxProjection = false)
{
    VisibleReflectionProbe p;
    p.bounds = box;
    p.probeID = index;
    p.probeData.textureID = texture;
    p.probeData.importance = importance;
    p.probeData.hdrDecode = Vector4f(float(texture), 1, 0, 0);
    p.probeData.boxProjection = boxProjection;
    p.probeData.localToWorld = Matrix4x4f::identity;
    p.probeData.localToWorld.Get(0, 3) = box.center.x;
    p.probeData.localToWorld.Get(1, 3) = box.center.y;
    p.probeData.localToWorld.Get(2, 3) = box.center.z;
    return p;
}

ReflectionProbeBlendInfo DefaultRecord()
{
    ReflectionProbeBlendInfo d;
    std::memset(static_cast<void*>(&d), 0, sizeof(d));
    for (ReflectionProbeSlot& s : d.probes)
    {
        s.cubeTexture = 99;
        s.boxExtents = Vector3f(1e30f, 1e30f, 1e30f);
    }
    return d;
}

const AABB kUnitRenderer(Vector3f(0, 0, 0), Vector3f(1, 1, 1)); // volume 8

class BlendTest : public testing::Test
{
protected:
    ReflectionProbeBlendInfo Blend(const RenderNode& node)
    {
        dynamic_array<int32_t> all(kMemTempAlloc);
        for (size_t i = 0; i < probes.size(); ++i)
            all.push_back(int32_t(i));
        ReflectionProbeBlendInfo out;
        ComputeReflectionProbeBlendInfo(defaults, probes, node, all.data(), int32_t(all.size()), out);
        return out;
    }
    dynamic_array<VisibleReflectionProbe> probes{kMemTempAlloc};
    ReflectionProbeBlendInfo defaults = DefaultRecord();
};

TEST_F(BlendTest, OneProbeCoveringHalfTheRendererWeighsByUsageMode)
{
    // Overlap x 0..1, y and z -1..1: volume 4 of the renderer's 8.
    probes.push_back(Probe(AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)), 1, 5, 0));
    struct Case
    {
        uint32_t usage;
        float factor;
    };
    for (const Case& c : {Case{2, 0.5f}, Case{1, 1.0f}})
    {
        const ReflectionProbeBlendInfo out = Blend(MakeNode(c.usage, kUnitRenderer));
        EXPECT_FLOAT_EQ(out.weight0, c.factor) << "usage " << c.usage;
        EXPECT_EQ(out.probes[0].cubeTexture, 5u);
        EXPECT_EQ(out.probes[0].boxCenter, Vector3f(1, 0, 0));
        EXPECT_EQ(out.probes[0].hdrDecode, Vector4f(5, 1, 0, 0));
        EXPECT_EQ(out.probes[0].position, Vector4f(1, 0, 0, 0));
        EXPECT_EQ(out.probes[1].cubeTexture, 99u) << "no second probe keeps the default slot";
    }
}

TEST_F(BlendTest, EqualImportanceProbesShareByTheirIntersections)
{
    // Big holds the renderer whole (8); small, nested in big, holds half of it (4). Big weighs
    // more and comes first; small lies inside big: 1 - 4 / 8.
    probes.push_back(Probe(AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)), 1, 5, 0));
    probes.push_back(Probe(AABB(Vector3f(0, 0, 0), Vector3f(5, 5, 5)), 1, 6, 1));
    ReflectionProbeBlendInfo out = Blend(MakeNode(1, kUnitRenderer));
    EXPECT_EQ(out.probes[0].cubeTexture, 6u);
    EXPECT_EQ(out.probes[1].cubeTexture, 5u);
    EXPECT_FLOAT_EQ(out.weight0, 0.5f);
    // Two overlapping probes, neither inside the other: w0 / (w0 + w1) = 4 / (4 + 2).
    probes.clear();
    probes.push_back(Probe(AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)), 1, 5, 0));
    probes.push_back(Probe(AABB(Vector3f(-1.5f, 0, 0), Vector3f(1, 1, 1)), 1, 6, 1));
    out = Blend(MakeNode(1, kUnitRenderer));
    EXPECT_EQ(out.probes[0].cubeTexture, 5u);
    EXPECT_FLOAT_EQ(out.weight0, 4.0f / 6.0f);
    // A more important probe comes first whatever its share: 2 / 8 against a lesser second.
    probes[1].probeData.importance = 2;
    out = Blend(MakeNode(1, kUnitRenderer));
    EXPECT_EQ(out.probes[0].cubeTexture, 6u);
    EXPECT_FLOAT_EQ(out.weight0, 2.0f / 8.0f);
}

TEST_F(BlendTest, EqualImportanceAndShareGoNearestCentreFirst)
{
    // Both hold the renderer whole (8): the one whose centre is nearer the renderer's comes first,
    // whatever the list order.
    probes.push_back(Probe(AABB(Vector3f(3, 0, 0), Vector3f(5, 5, 5)), 1, 5, 0));
    probes.push_back(Probe(AABB(Vector3f(1, 0, 0), Vector3f(5, 5, 5)), 1, 6, 1));
    ReflectionProbeBlendInfo out = Blend(MakeNode(1, kUnitRenderer));
    EXPECT_EQ(out.probes[0].cubeTexture, 6u);
    EXPECT_EQ(out.probes[1].cubeTexture, 5u);
    // Shares within the tolerance (squared difference up to 1e-5) count as equal: the nearer
    // probe, x -0.9995..2.9995, holds 7.998 of 8 and still comes first.
    probes[1].bounds = AABB(Vector3f(1, 0, 0), Vector3f(1.9995f, 5, 5));
    out = Blend(MakeNode(1, kUnitRenderer));
    EXPECT_EQ(out.probes[0].cubeTexture, 6u);
    // Beyond the tolerance the larger share comes first though it is farther: x -0.5..4.5 holds 6.
    probes[1].bounds = AABB(Vector3f(2, 0, 0), Vector3f(2.5f, 5, 5));
    out = Blend(MakeNode(1, kUnitRenderer));
    EXPECT_EQ(out.probes[0].cubeTexture, 5u);
}

TEST_F(BlendTest, TheBlendFactorOfANestedFirstProbeIsItsShareOfTheRenderer)
{
    const AABB inner(Vector3f(0.5f, 0, 0), Vector3f(0.5f, 1, 1));
    const AABB outer(Vector3f(0, 0, 0), Vector3f(4, 4, 4));
    EXPECT_FLOAT_EQ(ReflectionProbeBlendFactor(1, inner, 1, outer, kUnitRenderer, 1, 4.0f, 8.0f), 0.5f);
    EXPECT_FLOAT_EQ(ProbeIntersectionWeight(kUnitRenderer, inner), 4.0f);
    EXPECT_FLOAT_EQ(ProbeIntersectionWeight(kUnitRenderer, AABB(Vector3f(3, 0, 0), Vector3f(1, 1, 1))), -1.0f);
    // Touching faces meet in no volume but still count, at the least weight.
    EXPECT_FLOAT_EQ(ProbeIntersectionWeight(kUnitRenderer, AABB(Vector3f(2, 0, 0), Vector3f(1, 1, 1))), 1e-5f);
}

TEST_F(BlendTest, AnOverrideProbeTakesFactorOneWhateverTheBoxes)
{
    probes.push_back(Probe(AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)), 1, 5, 3));
    probes.push_back(Probe(AABB(Vector3f(50, 0, 0), Vector3f(1, 1, 1)), 0, 6, 7));
    RenderNode node = MakeNode(2, kUnitRenderer);
    node.forcedReflectionProbeIndex = 7;
    node.forcedReflectionProbeImportance = 4;
    const ReflectionProbeBlendInfo out = Blend(node);
    EXPECT_EQ(out.probes[0].cubeTexture, 6u);
    EXPECT_FLOAT_EQ(out.weight0, 1.0f);
    EXPECT_EQ(out.probes[1].cubeTexture, 99u);
}

TEST_F(BlendTest, BoxProjectionWidensAProbeBoxToHoldTheRenderer)
{
    probes.push_back(Probe(AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)), 1, 5, 0, true));
    const ReflectionProbeBlendInfo out = Blend(MakeNode(1, kUnitRenderer));
    // x -1..2, y and z -1..1.
    EXPECT_EQ(out.probes[0].boxCenter, Vector3f(0.5f, 0, 0));
    EXPECT_EQ(out.probes[0].boxExtents, Vector3f(1.5f, 1, 1));
    EXPECT_EQ(out.probes[0].position.w, 1.0f);
}

TEST_F(BlendTest, NodesNoProbeReachesGetTheDefaultRecord)
{
    probes.push_back(Probe(AABB(Vector3f(5, 0, 0), Vector3f(1, 1, 1)), 1, 5, 0));
    ReflectionProbeBlendInfo out = Blend(MakeNode(1, kUnitRenderer));
    EXPECT_EQ(std::memcmp(&out, &defaults, sizeof(out)), 0);

    // Through the per-node lists: usage 0, an empty range, and absent lists.
    const uint32_t offsets[] = {0, 0, 1, 2};
    const int32_t indices[] = {0, 1};
    const NodeReflectionProbeLists lists{offsets, indices, 3};
    probes[0].bounds = AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1));
    GetNodeReflectionProbeData(defaults, probes, lists, MakeNode(0, kUnitRenderer), 1, out);
    EXPECT_EQ(out.probes[0].cubeTexture, 99u);
    GetNodeReflectionProbeData(defaults, probes, lists, MakeNode(1, kUnitRenderer), 0, out);
    EXPECT_EQ(out.probes[0].cubeTexture, 99u);
    GetNodeReflectionProbeData(defaults, probes, NodeReflectionProbeLists{}, MakeNode(1, kUnitRenderer), 1, out);
    EXPECT_EQ(out.probes[0].cubeTexture, 99u);
    GetNodeReflectionProbeData(defaults, probes, lists, MakeNode(1, kUnitRenderer), 1, out);
    EXPECT_EQ(out.probes[0].cubeTexture, 5u);
    // A node's candidates start at its own offset.
    probes.push_back(Probe(AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)), 1, 6, 0));
    GetNodeReflectionProbeData(defaults, probes, lists, MakeNode(1, kUnitRenderer), 2, out);
    EXPECT_EQ(out.probes[0].cubeTexture, 6u);
}

TEST(NodeLightingMode, FollowsLightmapsProbeUsageAndTheLODMask)
{
    struct Case
    {
        uint16_t lightmap, realtimeLightmap;
        uint32_t probeUsage;
        uint8_t contextFlags, lodMask;
        bool flag;
        int32_t mode;
    };
    const uint8_t positions = kLightProbesHavePositions, all = kLightProbesHavePositions | kLightProbesHaveTetrahedra;
    const Case cases[] = {
        {0xFFFF, 3, 4, all, 2, true, 0},             // a realtime lightmap wins over custom SH
        {0xFFFF, 0xFFFF, 4, 0, 0, false, 5},         // custom SH
        {0xFFFF, 0xFFFF, 2, positions, 0, false, 1}, // blend usage needs tetrahedra
        {0xFFFF, 0xFFFF, 3, positions, 0, false, 4}, // a proxy volume needs only positions
        {2, 0xFFFF, 1, all, 1, true, 0},             // lightmapped, LOD mask 1
        {2, 0xFFFF, 1, all, 2, true, 3},             // lightmapped, a LOD level above 0
        {2, 0xFFFF, 1, all, 2, false, 0},            // the loop's flag is off
        {0xFFFF, 0xFFFF, 1, all, 2, true, 4},        // probe lit in a higher LOD level
        {0xFFFF, 0xFFFF, 0, all, 0, true, 1},        // no probe usage
    };
    for (const Case& c : cases)
    {
        RenderNode node = MakeNode(0, kUnitRenderer);
        node.rendererData.lightmapIndex = c.lightmap;
        node.rendererData.dynamicLightmapIndex = c.realtimeLightmap;
        node.rendererData.flags |= c.probeUsage << kRendererLightProbeShift;
        node.lodMask = c.lodMask;
        LightProbeContext context;
        context.flags = c.contextFlags;
        EXPECT_EQ(CalculateNodeLightingMode(context, node, c.flag), c.mode)
            << "lightmap " << c.lightmap << " usage " << c.probeUsage << " lod " << int(c.lodMask);
    }
}
} // namespace
