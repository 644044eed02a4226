#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <random>
#include <vector>
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/Tests/StandInRenderers.h"

namespace
{
// Nodes that pass every filter, each with its own box.
struct CullFixture
{
    explicit CullFixture(size_t count) : nodes(count), bounds(count, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1))), storage(count)
    {
        for (SceneNode& n : nodes)
        {
            n.renderer = &renderer;
            n.sceneMask = 1;
        }
    }
    IndexList AllIndices()
    {
        for (size_t i = 0; i < storage.size(); ++i)
            storage[i] = int32_t(i);
        return IndexList(storage.data(), int32_t(storage.size()), int32_t(storage.size()));
    }
    IndexList Output() { return IndexList(storage.data(), int32_t(storage.size()), int32_t(storage.size())); }
    std::vector<int32_t> Kept(const IndexList& list) const { return std::vector<int32_t>(list.indices, list.indices + list.size); }

    StandInRenderer renderer;
    SceneCullingParameters parameters;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    std::vector<int32_t> storage;
};

// The plane test written out: outside when the nearest corner along the normal is behind.
bool OutsideByHand(const AABB& box, const Plane& p)
{
    const float s = p.normal.x * box.center.x + p.normal.y * box.center.y + p.normal.z * box.center.z + p.distance +
                    std::fabs(p.normal.x) * box.extent.x + std::fabs(p.normal.y) * box.extent.y + std::fabs(p.normal.z) * box.extent.z;
    return s < 0.0f;
}

TEST(SceneCulling, BoxesAgainstHandMadePlanes)
{
    // x >= 0 and y <= 4 are inside.
    const Plane planes[] = {Plane(Vector3f(1, 0, 0), 0), Plane(Vector3f(0, -1, 0), 4)};
    struct Case
    {
        const char* what;
        AABB box;
        bool visible;
    } cases[] = {
        {"well inside", AABB(Vector3f(3, 0, 0), Vector3f(1, 1, 1)), true},
        {"touching x = 0 from outside", AABB(Vector3f(-1, 0, 0), Vector3f(1, 1, 1)), true},
        {"a hair beyond x = 0", AABB(Vector3f(-1.0001f, 0, 0), Vector3f(1, 1, 1)), false},
        {"straddling x = 0", AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), true},
        {"touching y = 4 from outside", AABB(Vector3f(1, 5, 0), Vector3f(1, 1, 1)), true},
        {"a hair beyond y = 4", AABB(Vector3f(1, 5.0001f, 0), Vector3f(1, 1, 1)), false},
        {"inside x, outside y", AABB(Vector3f(1, 10, 0), Vector3f(1, 1, 1)), false},
    };
    CullFixture f(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        f.bounds[i] = cases[i].box;
    f.parameters.SetPlanes(LODParameters(), ~0u, ~uint64_t(0), planes, 2);

    IndexList list = f.AllIndices();
    CullIndicesByFrustum(f.parameters, f.bounds.data(), list);
    std::vector<int32_t> fromList = f.Kept(list);
    IndexList range = f.Output();
    CullNodeRangeByPlanes(range, f.parameters, nullptr, f.nodes.data(), f.bounds.data(), 0, int32_t(f.nodes.size()));
    std::vector<int32_t> fromRange = f.Kept(range);
    EXPECT_EQ(fromList, fromRange);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const bool listed = std::find(fromList.begin(), fromList.end(), int32_t(i)) != fromList.end();
        EXPECT_EQ(listed, cases[i].visible) << cases[i].what;
    }
}

TEST(SceneCulling, PlaneBlocksGiveTheResultOfEveryPlaneOneByOne)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    CullFixture f(2000);
    for (AABB& b : f.bounds)
        b = AABB(Vector3f(unit(random) * 20, unit(random) * 20, unit(random) * 20),
                 Vector3f(std::fabs(unit(random)) * 3, std::fabs(unit(random)) * 3, std::fabs(unit(random)) * 3));
    for (int count : {1, 4, 5, 8, 9, 10})
    {
        Plane planes[kMaxCullingPlanes];
        for (int i = 0; i < count; ++i)
            planes[i] = Plane(Normalize(Vector3f(unit(random), unit(random), unit(random))), 12.0f + unit(random) * 6);
        f.parameters.SetPlanes(LODParameters(), ~0u, ~uint64_t(0), planes, count);
        std::vector<int32_t> expected;
        for (size_t n = 0; n < f.bounds.size(); ++n)
        {
            bool outside = false;
            for (int i = 0; i < count; ++i)
                outside = outside || OutsideByHand(f.bounds[n], planes[i]);
            if (!outside)
                expected.push_back(int32_t(n));
        }
        ASSERT_GT(expected.size(), 10u) << count;
        ASSERT_LT(expected.size(), f.bounds.size()) << count;

        IndexList range = f.Output();
        CullNodeRangeByPlanes(range, f.parameters, nullptr, f.nodes.data(), f.bounds.data(), 0, int32_t(f.nodes.size()));
        EXPECT_EQ(f.Kept(range), expected) << count << " planes, range";
        IndexList list = f.AllIndices();
        CullIndicesByFrustum(f.parameters, f.bounds.data(), list);
        EXPECT_EQ(f.Kept(list), expected) << count << " planes, list";
    }
}

TEST(SceneCulling, NodeFilter)
{
    CullFixture f(7);
    f.parameters.cullingMask = ~(1u << 3);
    f.parameters.sceneMask = 1;
    f.nodes[1].renderer = nullptr;
    f.nodes[2].layer = 3;
    f.nodes[3].sceneMask = 2;
    f.nodes[4].flags |= kSceneNodeRemovedWhileLocked;
    // Nodes 5 and 6 are in LOD group 2, whose active mask is 0b0100.
    const uint8_t activeMask[] = {0, 0, 4};
    LODDataArray lod{activeMask, nullptr, 3};
    f.parameters.lodDataArrays = &lod;
    f.nodes[5].flags |= 2;
    f.nodes[5].lodMask = 4;
    f.nodes[6].flags |= 2;
    f.nodes[6].lodMask = 3;
    f.nodes[0].lodMask = 0; // not in a group: its mask is not looked at

    IndexList out = f.Output();
    CullNodeRangeByFilter(f.parameters, f.nodes.data(), 0, 7, out);
    EXPECT_EQ(f.Kept(out), (std::vector<int32_t>{0, 5}));
}

TEST(SceneCulling, ShadowsOnlyRenderersAreCastersButNeverSeen)
{
    CullFixture f(3);
    f.nodes[1].SetCastShadows(kShadowCastingShadowsOnly);
    const Plane plane(Vector3f(0, 1, 0), 10);
    f.parameters.SetPlanes(LODParameters(), ~0u, ~uint64_t(0), &plane, 1);
    IndexList seen = f.Output();
    CullNodeRangeByFilter(f.parameters, f.nodes.data(), 0, 3, seen);
    EXPECT_EQ(f.Kept(seen), (std::vector<int32_t>{0, 2}));
    IndexList casters = f.Output();
    CullNodeRangeByPlanes(casters, f.parameters, nullptr, f.nodes.data(), f.bounds.data(), 0, 3);
    EXPECT_EQ(f.Kept(casters), (std::vector<int32_t>{0, 1, 2}));
    IndexList occluded = f.AllIndices();
    FilterOccludedIndices(f.parameters, f.nodes.data(), f.bounds.data(), occluded);
    EXPECT_EQ(f.Kept(occluded), (std::vector<int32_t>{0, 2}));
    IndexList byDistance = f.AllIndices();
    FilterIndicesByNodeAndDistance(f.parameters, nullptr, f.nodes.data(), f.bounds.data(), byDistance);
    EXPECT_EQ(f.Kept(byDistance), (std::vector<int32_t>{0, 1, 2}));
}

TEST(SceneCulling, LayerDistances)
{
    // Layer 1 has no limit, layer 2 a limit of 10; boxes along -z from a camera at the origin
    // looking down -z, whose far plane is z >= -100.
    struct Case
    {
        int32_t mode;
        uint32_t layer;
        float z;
        bool kept;
    } cases[] = {
        {kLayerCullSpherical, 1, -500, true}, // distance 0: no limit
        {kLayerCullSpherical, 2, -10, true},  // centre exactly at the distance
        {kLayerCullSpherical, 2, -10.01f, false},
        {kLayerCullPlanar, 2, -10.5f, true}, // the box still reaches the moved far plane
        {kLayerCullPlanar, 2, -11.01f, false},
        {kLayerCullPlanar, 1, -0.5f, true}, // planar 0 is a plane through the camera
        {kLayerCullPlanar, 1, -1.01f, false},
        {kLayerCullNone, 2, -500, true},
    };
    for (const Case& c : cases)
    {
        CullFixture f(1);
        f.nodes[0].layer = c.layer;
        f.bounds[0] = AABB(Vector3f(0, 0, c.z), Vector3f(0.5f, 0.5f, 0.5f));
        f.parameters.layerCullMode = c.mode;
        f.parameters.cullingPlanes[kFarCullingPlane] = Plane(Vector3f(0, 0, 1), 100);
        // Planar: the far plane's distance term moved to the layer distance.
        f.parameters.layerCullDistances[1] = 0;
        f.parameters.layerCullDistances[2] = 10;
        EXPECT_EQ(IsNodeWithinLayerDistance(f.nodes[0], f.bounds[0], f.parameters), c.kept) << c.mode << " " << c.layer << " " << c.z;
        IndexList list = f.AllIndices();
        CullIndicesByLayerDistance(f.parameters, f.nodes.data(), f.bounds.data(), list);
        EXPECT_EQ(list.size, c.kept ? 1 : 0);

        // The fused loop agrees, with planes that keep everything (the planar mode reads
        // plane 5, so it is left to the list test above).
        f.parameters.cullingPlanes[0] = Plane(Vector3f(0, 1, 0), 1000);
        f.parameters.cullingPlaneCount = kFarCullingPlane + 1;
        for (int i = 1; i < kFarCullingPlane; ++i)
            f.parameters.cullingPlanes[i] = f.parameters.cullingPlanes[0];
        f.parameters.cullingPlanes[kFarCullingPlane] = Plane(Vector3f(0, 0, 1), 1000);
        IndexList range = f.Output();
        if (c.mode != kLayerCullPlanar)
        {
            CullNodeRangeByPlanes(range, f.parameters, nullptr, f.nodes.data(), f.bounds.data(), 0, 1);
            EXPECT_EQ(range.size, c.kept ? 1 : 0);
        }
    }
}

TEST(SceneCulling, RangeWithoutPlanesOrWithAnUnknownModeKeepsWhatPassesTheFilter)
{
    CullFixture f(4);
    f.nodes[2].renderer = nullptr;
    f.bounds[3].center = Vector3f(1e6f, 0, 0);
    for (auto [planes, mode] : {std::pair{0, int32_t(kLayerCullNone)}, std::pair{1, int32_t(7)}, std::pair{1, int32_t(-1)}})
    {
        f.parameters.cullingPlaneCount = planes;
        f.parameters.cullingPlanes[0] = Plane(Vector3f(1, 0, 0), 0);
        f.parameters.layerCullMode = mode;
        IndexList out = f.Output(); // preset to the range length
        CullNodeRangeByPlanes(out, f.parameters, nullptr, f.nodes.data(), f.bounds.data(), 0, 4);
        EXPECT_EQ(f.Kept(out), (std::vector<int32_t>{0, 1, 3})) << planes << " planes, mode " << mode;
    }
}

TEST(SceneCulling, DynamicOccludeeSplitKeepsOrder)
{
    CullFixture f(5);
    f.nodes[1].dynamicOccludee = 0;
    f.nodes[3].dynamicOccludee = 0;
    IndexList list = f.AllIndices();
    int32_t splitStorage[5] = {9};
    IndexList split(splitStorage, 1, 5);
    SplitByDynamicOccludee(f.nodes.data(), list, split);
    EXPECT_EQ(f.Kept(list), (std::vector<int32_t>{0, 2, 4}));
    EXPECT_EQ(std::vector<int32_t>(splitStorage, splitStorage + split.size), (std::vector<int32_t>{9, 1, 3}));
    // Without an occlusion module the list is left as it is.
    CullIndicesByOcclusion(f.bounds.data(), nullptr, list);
    EXPECT_EQ(list.size, 3);
}

TEST(SceneCulling, IndicesBounds)
{
    CullFixture f(3);
    f.bounds[0] = AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1));
    f.bounds[1] = AABB(Vector3f(100, 100, 100), Vector3f(1, 1, 1));
    f.bounds[2] = AABB(Vector3f(-4, 0, 5), Vector3f(0.5f, 2, 0));
    int32_t picked[] = {0, 2};
    const MinMaxAABB b = ComputeIndicesBounds(f.bounds.data(), IndexList(picked, 2, 2));
    EXPECT_EQ(b.min, Vector3f(-4.5f, -2, 2));
    EXPECT_EQ(b.max, Vector3f(2, 3, 5));
    const MinMaxAABB empty = ComputeIndicesBounds(f.bounds.data(), IndexList(picked, 0, 2));
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(empty.min, Vector3f(inf, inf, inf));
    EXPECT_EQ(empty.max, Vector3f(-inf, -inf, -inf));
}

TEST(SceneCulling, ShadowCasterFilters)
{
    CullFixture f(5);
    StandInRenderer lightmapped;
    lightmapped.GetWritableRendererData().lightmapIndex = 3;
    f.nodes[1].renderer = &lightmapped;
    f.nodes[2].SetCastShadows(kShadowCastingOff);
    f.nodes[3].layer = 5; // not in the caster mask
    f.nodes[0].SetCastShadows(kShadowCastingOn);
    f.nodes[1].SetCastShadows(kShadowCastingOn);
    f.nodes[4].SetCastShadows(kShadowCastingTwoSided);
    f.nodes[3].SetCastShadows(kShadowCastingOn);
    float distances[kLayerCount] = {};
    ShadowCullData data;
    ShadowCasterFilter filter;
    filter.cullData = &data;
    filter.layerDistances = distances;
    filter.casterMask = ~(1u << 5);

    for (bool exclude : {false, true})
    {
        filter.excludeLightmapped = exclude;
        IndexList list = f.AllIndices();
        FilterShadowCasters(list, f.nodes.data(), f.bounds.data(), filter);
        EXPECT_EQ(f.Kept(list), exclude ? (std::vector<int32_t>{0, 4}) : (std::vector<int32_t>{0, 1, 4}));
    }
    filter.excludeLightmapped = false;

    // A spherical layer distance of 5 from (0, 0, 0): box 4 moved to exactly 5 stays, 0 beyond.
    data.useSphereCulling = true;
    distances[0] = 5;
    f.bounds[4].center = Vector3f(0, 5, 0);
    f.bounds[0].center = Vector3f(0, 5.01f, 0);
    IndexList list = f.AllIndices();
    FilterShadowCasters(list, f.nodes.data(), f.bounds.data(), filter);
    EXPECT_EQ(f.Kept(list), (std::vector<int32_t>{1, 4}));
    distances[0] = 0;

    // A point light of radius 2 at (10, 0, 0): a unit box at 11 reaches it, one exactly 2 away from
    // the sphere's edge (nearest face at x = 12) does not (strict).
    f.bounds[0].center = Vector3f(11, 0, 0);
    f.bounds[1].center = Vector3f(13, 0, 0);
    f.bounds[4].center = Vector3f(0, 0, 0);
    filter.lightSphereCentre = Vector3f(10, 0, 0);
    filter.lightSphereRadius = 2;
    list = f.AllIndices();
    FilterShadowCastersBySphere(list, f.nodes.data(), f.bounds.data(), filter);
    EXPECT_EQ(f.Kept(list), (std::vector<int32_t>{0}));
}

TEST(SceneCulling, SpotCastersNeedTheirWorldAndOrientedBoxesInside)
{
    CullFixture f(2);
    ShadowCasterFilter filter;
    float distances[kLayerCount] = {};
    ShadowCullData data;
    filter.cullData = &data;
    filter.layerDistances = distances;
    // One plane across the diagonal, (1, -1, 0) / sqrt 2, passing 0.5 in front of (5, 5, 0);
    // five more keep everything.
    const float h = 0.70710678f;
    filter.lightPlanes[0] = Plane(Vector3f(h, -h, 0), -0.5f);
    for (int i = 1; i < 6; ++i)
        filter.lightPlanes[i] = Plane(Vector3f(0, 1, 0), 1000);
    // Renderer 0: a thin box along the diagonal (45 degrees about z) centred at (5, 5, 0). Its
    // world box reaches over the plane (centre 0.5 behind, reach along the normal 1.55), the
    // box itself does not (reach 0.05).
    StandInRenderer rotated, straight;
    Matrix4x4f m;
    m.MakeTranslationRotation(Vector3f(5, 5, 0), Quaternionf(0, 0, std::sin(0.3926991f), std::cos(0.3926991f)));
    rotated.GetWritableTransformInfo().worldMatrix = m;
    rotated.GetWritableTransformInfo().localAABB = AABB(Vector3f(0, 0, 0), Vector3f(1.5f, 0.05f, 0.05f));
    const float worldExtent = (1.5f + 0.05f) * h;
    f.bounds[0] = AABB(Vector3f(5, 5, 0), Vector3f(worldExtent, worldExtent, 0.05f));
    // Renderer 1: an unrotated cube whose centre is 0.2 behind the plane; it reaches over it.
    const Vector3f c1 = Vector3f(5, 5, 0) + Vector3f(h, -h, 0) * 0.3f;
    straight.GetWritableTransformInfo().worldMatrix.MakeTranslation(c1);
    straight.GetWritableTransformInfo().localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    f.bounds[1] = AABB(c1, Vector3f(0.5f, 0.5f, 0.5f));
    f.nodes[0].renderer = &rotated;
    f.nodes[1].renderer = &straight;
    f.nodes[0].SetCastShadows(kShadowCastingOn);
    f.nodes[1].SetCastShadows(kShadowCastingOn);
    ASSERT_FALSE(OutsideByHand(f.bounds[0], filter.lightPlanes[0]));
    IndexList list = f.AllIndices();
    FilterShadowCastersByPlanes(list, f.nodes.data(), f.bounds.data(), filter);
    EXPECT_EQ(f.Kept(list), (std::vector<int32_t>{1}));
}

TEST(SceneCulling, ShadowDistance)
{
    ShadowCullData data;
    data.cameraPlanes[kFarCullingPlane] = Plane(Vector3f(0, 0, 1), 50); // z >= -50
    EXPECT_TRUE(IsInsideShadowDistance(data, AABB(Vector3f(0, 0, -51), Vector3f(1, 1, 1))));
    EXPECT_FALSE(IsInsideShadowDistance(data, AABB(Vector3f(0, 0, -51.01f), Vector3f(1, 1, 1))));
    data.hasShadowSphere = true;
    data.shadowSphereCentre = Vector3f(0, 0, 0);
    data.shadowSphereRadius = 10;
    data.shadowSphereSqrRadius = 100;
    EXPECT_TRUE(IsInsideShadowDistance(data, AABB(Vector3f(0, 9.9f, 0), Vector3f(0, 0, 0))));
    EXPECT_TRUE(IsInsideShadowDistance(data, AABB(Vector3f(0, 10.5f, 0), Vector3f(1, 1, 1))));
    EXPECT_FALSE(IsInsideShadowDistance(data, AABB(Vector3f(0, 11, 0), Vector3f(1, 1, 1)))); // touching is not reaching
}
} // namespace
