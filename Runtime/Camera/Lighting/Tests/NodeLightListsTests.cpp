#include <algorithm>
#include <cstring>
#include "Runtime/Camera/Lighting/NodeLightLists.h"
#include "Runtime/Camera/Lighting/Tests/LightTestSupport.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Jobs/JobQueue.h"

namespace
{
class NodeLightListsTest : public LightTest
{
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        // References handed out stay valid while a test adds more.
        queue.nodes.reserve(4096);
        lights.lights.reserve(64);
    }
    RenderNode& AddNode(const Vector3f& centre, uint16_t lightmapIndex = 0xFFFF, uint32_t layer = 0)
    {
        RenderNode& node = queue.nodes.emplace_back();
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.transform.worldMatrix.MakeTranslation(centre);
        node.transform.worldAABB = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f));
        node.transform.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        node.rendererData.lightmapIndex = lightmapIndex;
        node.layer = layer;
        node.forcedReflectionProbeIndex = -1;
        queue.nodeCount = int32_t(queue.nodes.size());
        return node;
    }
    // A record of a light of the fixture's making in one of the five ranges.
    ActiveLight& AddLight(int32_t range, int32_t type, const Vector3f& position, float intensity = 1, int32_t renderMode = 0)
    {
        SharedLightData& d = MakeData(type);
        d.localToWorld.MakeTranslation(position);
        d.worldToLocal.MakeTranslation(-position);
        d.intensity = intensity;
        d.renderMode = renderMode;
        d.Precalc();
        // Records stay in range order: insert after the earlier ranges.
        const int32_t at = lights.RangeStart(range) + lights.counts[range];
        ActiveLight r;
        d.AddRef();
        r.lightData = &d;
        r.lightType = type;
        r.position = position;
        r.range = d.range;
        r.renderMode = renderMode;
        r.importance = LightImportance(d);
        r.effectiveBakeType = GetLightBakedShadowMode(d);
        r.offScreen = range >= kOffscreenSpotLights;
        r.bounds = AABB(position, Vector3f(d.range, d.range, d.range));
        lights.lights.insert(lights.lights.begin() + at, r);
        ++lights.counts[range];
        return lights.lights[at];
    }
    void Build(int32_t path = 1)
    {
        ScheduleNodeLightLists(path, queue, lights, lists);
        lists.Sync();
    }
    std::vector<int32_t> LightsOf(int32_t node)
    {
        int32_t count = 0;
        const LightListEntry* e = lists.GetLights(node, count);
        std::vector<int32_t> out;
        for (int32_t i = 0; i < count; ++i)
            out.push_back(e[i].lightIndex);
        return out;
    }
    RenderNodeQueue queue{kMemTempJobAlloc};
    ActiveLights lights;
    NodeLightProbeLists lists;
};

TEST_F(NodeLightListsTest, NoNodesOrNoLightsScheduleNothing)
{
    AddLight(kOnscreenPointLights, kLightPoint, Vector3f(0, 0, 0));
    Build();
    EXPECT_FALSE(lists.lightListFence.HasGroup());
    EXPECT_TRUE(lists.lightOffsets.empty());
    int32_t count = -1;
    EXPECT_EQ(lists.GetLights(0, count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST_F(NodeLightListsTest, LightsAreScoredAndTheImportantComeFirst)
{
    AddNode(Vector3f(0, 0, 0));
    AddNode(Vector3f(100, 0, 0));
    ActiveLight& sun = AddLight(kDirectionalLights, kLightDirectional, Vector3f(0, 0, 0), 2);
    AddLight(kOnscreenPointLights, kLightPoint, Vector3f(1, 0, 0), 5);
    AddLight(kOnscreenPointLights, kLightPoint, Vector3f(2, 0, 0), 0.1f, kLightRenderImportant);
    AddLight(kOffscreenPointLights, kLightPoint, Vector3f(3, 0, 0), 8, kLightRenderNotImportant);
    Build();
    EXPECT_EQ(LightsOf(0), (std::vector<int32_t>{2, 1, 0, 3}));
    int32_t count = 0;
    const LightListEntry* e = lists.GetLights(0, count);
    // The point light at distance 1 of range 10: 5 / (25 / 100 + 1).
    EXPECT_NEAR(e[1].score, 5.0f / 1.25f, 1e-4f);
    EXPECT_NEAR(e[2].score, sun.importance, 1e-6f);
    EXPECT_NEAR(e[3].score, 8.0f / (25.0f * 9.0f / 100.0f + 1.0f) - 1000.0f, 1e-3f);
    EXPECT_NE(lists.lightOffsets[0] & kSecondGroupLightBit, 0u) << "an off-screen light is in the slice";
    EXPECT_EQ(LightsOf(1), (std::vector<int32_t>{0})) << "far away only the sun reaches";
    EXPECT_EQ(lists.lightOffsets[1] & kSecondGroupLightBit, 0u);
    EXPECT_EQ(lists.lightOffsets.back(), uint32_t(lists.lightEntries.size()));
}

TEST_F(NodeLightListsTest, LightmappedNodesIgnoreBakedShadowLightsButKeepTheLayerTest)
{
    AddNode(Vector3f(0, 0, 0), 0);         // lightmapped, layer 0
    AddNode(Vector3f(0, 0, 0), 0xFFFF, 4); // not lightmapped, layer 4
    ActiveLight& baked = AddLight(kOnscreenPointLights, kLightPoint, Vector3f(1, 0, 0));
    baked.effectiveBakeType = 1;
    ActiveLight& bakedSun = AddLight(kDirectionalLights, kLightDirectional, Vector3f(0, 0, 0));
    bakedSun.effectiveBakeType = 2;
    ActiveLight& layered = AddLight(kOnscreenSpotLights, kLightSpot, Vector3f(0, 0, -2));
    layered.cullingMask = 1u << 4;
    layered.bounds = AABB(Vector3f(0, 0, 3), Vector3f(5, 5, 5));
    Build();
    EXPECT_TRUE(LightsOf(0).empty()) << "baked lights are in the lightmap, the spot light misses layer 0";
    // Node 1 is not lightmapped: everything that reaches it and sees layer 4. The spot light
    // points along +z from z = -2, so the node at the origin is inside its cone.
    std::vector<int32_t> seen = LightsOf(1);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(NodeLightListsTest, DeferredPathsListOnlyNodesThatNeedForwardLights)
{
    AddNode(Vector3f(0, 0, 0));
    RenderNode& probed = AddNode(Vector3f(0, 0, 0));
    probed.rendererData.flags = 1u << 15; // light-probe usage 1
    AddLight(kOnscreenPointLights, kLightPoint, Vector3f(1, 0, 0));
    Build(3);
    EXPECT_TRUE(LightsOf(0).empty()) << "an opaque node without probes or lightmap";
    EXPECT_EQ(LightsOf(1).size(), 1u);
}

TEST_F(NodeLightListsTest, ManyNodesSplitIntoJobsAndKeepTheirOffsets)
{
    for (int32_t i = 0; i < 3000; ++i)
        AddNode(Vector3f(float(i % 2) * 100.0f, 0, 0));
    AddLight(kOnscreenPointLights, kLightPoint, Vector3f(1, 0, 0));
    AddLight(kDirectionalLights, kLightDirectional, Vector3f(0, 0, 0));
    Build();
    for (int32_t i : {0, 1, 1500, 2999})
        EXPECT_EQ(LightsOf(i).size(), i % 2 == 0 ? 2u : 1u) << i;
    EXPECT_EQ(lists.lightOffsets.size(), 3001u);
    EXPECT_EQ(lists.lightOffsets.back(), 1500u * 2 + 1500u);
}

TEST_F(NodeLightListsTest, ThePackedPassAgreesWithThePerLightTests)
{
    // Nodes and lights scattered over a box, some nodes rotated and scaled, some lightmapped.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f;
    };
    for (int32_t i = 0; i < 400; ++i)
    {
        RenderNode& node = AddNode(Vector3f(next() * 40, next() * 10, next() * 40), i % 5 == 0 ? 3 : 0xFFFF, uint32_t(i % 3));
        if (i % 4 == 0)
        {
            Quaternionf q(next(), next(), next(), 1.0f);
            q = Normalize(q);
            node.transform.worldMatrix.MakeTranslationRotationScale(node.transform.worldAABB.center, q, Vector3f(2, 1, 0.5f));
            node.transform.transformType = NonUniformScale;
        }
    }
    for (int32_t k = 0; k < 24; ++k)
    {
        const int32_t type = k % 3 == 0 ? kLightSpot : kLightPoint;
        ActiveLight& light = AddLight(k % 2 == 0 ? (type == kLightSpot ? kOnscreenSpotLights : kOnscreenPointLights)
                                                 : (type == kLightSpot ? kOffscreenSpotLights : kOffscreenPointLights),
                                      type, Vector3f(next() * 40, next() * 10, next() * 40), 1.0f + float(k % 4), k % 5 == 0 ? 1 : 0);
        light.cullingMask = k % 7 == 0 ? 2u : ~0u;
        light.effectiveBakeType = k % 6 == 0 ? 1 : 0;
        if (type == kLightSpot)
            light.bounds = AABB(light.position + Vector3f(0, 0, 5), Vector3f(6, 6, 6));
    }
    AddLight(kDirectionalLights, kLightDirectional, Vector3f(0, 0, 0));
    Build();
    for (int32_t n = 0; n < queue.nodeCount; ++n)
    {
        const RenderNode& node = queue.nodes[n];
        const bool lightmapped = node.rendererData.lightmapIndex < 0xFFFE;
        const uint32_t layerBit = 1u << node.layer;
        std::vector<std::pair<int32_t, float>> expected;
        for (int32_t index = 0; index < int32_t(lights.lights.size()); ++index)
        {
            const ActiveLight& light = lights.lights[index];
            const bool affected = light.lightType == kLightDirectional ? !(lightmapped && light.effectiveBakeType != 0) && (light.cullingMask & layerBit) != 0
                                  : light.lightType == kLightSpot      ? SpotLightAffectsNode(light, node, lightmapped, layerBit, nullptr)
                                                                       : PointLightAffectsNode(light, node, lightmapped, layerBit);
            if (affected)
                expected.emplace_back(index, ScoreLightForNode(light, node.transform.worldAABB.center));
        }
        int32_t count = 0;
        const LightListEntry* e = lists.GetLights(n, count);
        std::vector<std::pair<int32_t, float>> built;
        for (int32_t i = 0; i < count; ++i)
        {
            built.emplace_back(e[i].lightIndex, e[i].score);
            if (i > 0)
            {
                EXPECT_GE(e[i - 1].score, e[i].score);
            }
        }
        std::sort(expected.begin(), expected.end());
        std::sort(built.begin(), built.end());
        EXPECT_EQ(built, expected) << "node " << n;
    }
}

TEST_F(NodeLightListsTest, AWideSpotReachesANodeInTheCornerOfItsFarPlaneBeyondItsRange)
{
    // A 120 degree spot of range 10 at the origin looking along +z; the node 9 ahead and 8 aside
    // is inside the cone's frustum though 12 from the light: only the frustum decides for spots.
    ActiveLight& spot = AddLight(kOnscreenSpotLights, kLightSpot, Vector3f(0, 0, 0));
    SharedLightData& data = *const_cast<SharedLightData*>(spot.lightData);
    data.spotAngle = 120.0f;
    data.Precalc();
    spot.bounds = AABB(Vector3f(0, 0, 5), Vector3f(17.5f, 17.5f, 5));
    const RenderNode& node = AddNode(Vector3f(8, 0, 9));
    ASSERT_TRUE(SpotLightAffectsNode(spot, node, false, 1, nullptr));
    ASSERT_FALSE(PointLightAffectsNode(spot, node, false, 1));
    Build();
    EXPECT_EQ(LightsOf(0), (std::vector<int32_t>{0}));
}

TEST_F(NodeLightListsTest, ProbeListsTakeTheForcedProbeOrEveryOverlappingOne)
{
    RenderNode& a = AddNode(Vector3f(0, 0, 0));
    a.rendererData.flags = 1u << 13;
    a.probeAnchorBounds = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    RenderNode& forced = AddNode(Vector3f(0, 0, 0));
    forced = a;
    forced.forcedReflectionProbeIndex = 7;
    RenderNode& missing = AddNode(Vector3f(0, 0, 0));
    missing = a;
    missing.forcedReflectionProbeIndex = 9;
    AddNode(Vector3f(0, 0, 0)); // no probe usage
    dynamic_array<VisibleReflectionProbe> probes(kMemTempAlloc);
    probes.push_back(VisibleReflectionProbe{{}, AABB(Vector3f(2, 0, 0), Vector3f(1, 1, 1)), 3}); // touches at x = 1
    probes.push_back(VisibleReflectionProbe{{}, AABB(Vector3f(5, 0, 0), Vector3f(1, 1, 1)), 7});
    ScheduleNodeReflectionProbeLists(queue, probes, lists);
    lists.Sync();
    auto probesOf = [&](int32_t n) {
        return std::vector<int32_t>(lists.probeIndices.begin() + lists.probeOffsets[n], lists.probeIndices.begin() + lists.probeOffsets[n + 1]);
    };
    EXPECT_EQ(probesOf(0), (std::vector<int32_t>{0}));
    EXPECT_EQ(probesOf(1), (std::vector<int32_t>{1}));
    EXPECT_EQ(probesOf(2), (std::vector<int32_t>{0})) << "an unmatched forced probe falls back";
    EXPECT_TRUE(probesOf(3).empty());
    EXPECT_EQ(lists.probeOffsets.back(), uint32_t(lists.probeIndices.size()));
}
} // namespace
