// The render loop's pure parts: sort keys, the object lists, the sort orders and the pass
// protocol, each against values worked out here.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <set>
#include <thread>
#include "Runtime/Camera/RenderLoops/CameraBuiltins.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderObjectSort.h"
#include "Runtime/Camera/RenderLoops/RenderPassJobs.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Shaders/Base/BuiltinShaderParamNames.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"
#include "Tests/Fixtures/SuiteJobSystem.h"

namespace
{
struct SortContext
{
    explicit SortContext(int32_t mode)
    {
        context.transparencySortMode = mode;
        context.transparencySortAxis = Vector3f(0, 1, 0);
    }
    RenderLoopContext context{kMemTempJobAlloc};
};

TEST(SortDistance, EachModeAsWorkedOut)
{
    float distance = 7, depth = 7;
    // Perspective, d = 0.5: bias 0 gives -d2; bias -1 gives s = -0.5 and +0.25.
    CalculateSortDistance(SortContext(kTransparencySortPerspective).context, Vector3f(0.3f, 0.4f, 0), 0.0f, distance, depth);
    EXPECT_FLOAT_EQ(distance, -0.25f);
    CalculateSortDistance(SortContext(kTransparencySortPerspective).context, Vector3f(0.3f, 0.4f, 0), -1.0f, distance, depth);
    EXPECT_FLOAT_EQ(distance, 0.25f);
    // A positive bias pushes it farther: s = 1.5, -(2.25).
    CalculateSortDistance(SortContext(kTransparencySortPerspective).context, Vector3f(0.3f, 0.4f, 0), 1.0f, distance, depth);
    EXPECT_FLOAT_EQ(distance, -2.25f);
    // Orthographic: view z (third row of the view matrix) minus the bias.
    SortContext orthoContext(kTransparencySortOrthographic);
    RenderLoopContext& ortho = orthoContext.context;
    ortho.worldToCamera.Get(2, 3) = -10.0f;
    CalculateSortDistance(ortho, Vector3f(1, 2, 3), 0.5f, distance, depth);
    EXPECT_FLOAT_EQ(distance, 3 - 10 - 0.5f);
    EXPECT_FLOAT_EQ(depth, 3 - 10);
    // Custom axis (0, 1, 0): -(y + bias).
    CalculateSortDistance(SortContext(kTransparencySortCustomAxis).context, Vector3f(1, 2, 3), 0.5f, distance, depth);
    EXPECT_FLOAT_EQ(distance, -2.5f);
    // Another mode writes nothing.
    distance = depth = 42;
    CalculateSortDistance(SortContext(7).context, Vector3f(1, 2, 3), 0.0f, distance, depth);
    EXPECT_EQ(distance, 42);
    EXPECT_EQ(depth, 42);
}

TEST(CameraBuiltins, ZBufferParamsPlainAndReversed)
{
    const float r = 1000.0f / 0.3f, x = 1 - r;
    const Vector4f plain = CalculateZBufferParams(0.3f, 1000, false);
    EXPECT_NEAR(plain.x, 1 - 3333.33f, 0.01f);
    EXPECT_NEAR(plain.y, 3333.33f, 0.01f);
    EXPECT_NEAR(plain.z, (1 - 3333.33f) / 1000, 1e-4f);
    EXPECT_NEAR(plain.w, 3.33333f, 1e-4f);
    EXPECT_FLOAT_EQ(plain.x, x);
    const Vector4f reversed = CalculateZBufferParams(0.3f, 1000, true);
    EXPECT_NEAR(reversed.x, 3332.33f, 0.01f);
    EXPECT_EQ(reversed.y, 1.0f);
    EXPECT_NEAR(reversed.z, 3.33233f, 1e-4f);
    EXPECT_FLOAT_EQ(reversed.w, 0.001f);
}

TEST(CameraBuiltins, IndicesNameTheValuesTheSetUpWrites)
{
    EXPECT_STREQ(GetBuiltinVectorParamName(kCameraBuiltinWorldSpaceCameraPos), "_WorldSpaceCameraPos");
    EXPECT_STREQ(GetBuiltinVectorParamName(kCameraBuiltinProjectionParams), "_ProjectionParams");
    EXPECT_STREQ(GetBuiltinVectorParamName(kCameraBuiltinScreenParams), "_ScreenParams");
    EXPECT_STREQ(GetBuiltinVectorParamName(kCameraBuiltinZBufferParams), "_ZBufferParams");
    EXPECT_STREQ(GetBuiltinVectorParamName(kCameraBuiltinOrthoParams), "vexal_OrthoParams");
    EXPECT_STREQ(GetBuiltinVectorParamName(kCameraBuiltinStereoEyeIndex), "vexal_StereoEyeIndex");
    EXPECT_STREQ(GetBuiltinVectorParamName(kCameraBuiltinHalfStereoSeparation), "vexal_HalfStereoSeparation");
    EXPECT_STREQ(GetBuiltinMatrixParamName(kCameraBuiltinWorldToCamera), "vexal_WorldToCamera");
    EXPECT_STREQ(GetBuiltinMatrixParamName(kCameraBuiltinCameraToWorld), "vexal_CameraToWorld");
    EXPECT_STREQ(GetBuiltinMatrixParamName(kCameraBuiltinCameraProjection), "vexal_CameraProjection");
    EXPECT_STREQ(GetBuiltinMatrixParamName(kCameraBuiltinCameraInvProjection), "vexal_CameraInvProjection");
}

TEST(CameraBuiltins, BackgroundToLinearFollowsTheExtendedCurve)
{
    struct Case
    {
        float in, out;
    } cases[] = {{0.0f, 0.0f}, {0.04045f, 0.04045f / 12.92f}, {0.5f, powf(0.555f / 1.055f, 2.4f)}, {1.0f, 1.0f}, {2.0f, powf(2.0f, 2.2f)}};
    for (const Case& c : cases)
    {
        const ColorRGBAf linear = BackgroundToLinear(ColorRGBAf(c.in, c.in, c.in, 0.7f));
        EXPECT_FLOAT_EQ(linear.r, c.out) << c.in;
        EXPECT_FLOAT_EQ(linear.b, c.out) << c.in;
        EXPECT_EQ(linear.a, 0.7f);
    }
    EXPECT_NEAR(BackgroundToLinear(ColorRGBAf(0.5f, 0.5f, 0.5f, 1)).g, 0.214f, 5e-4f);
}

// ---- object lists ----

struct NodeFixture
{
    NodeFixture() : scene(VX_NEW(SharedRendererScene, kMemTempJobAlloc, kMemTempJobAlloc)) {}
    ~NodeFixture()
    {
        ReleaseRenderLoopContext(context);
        scene->renderNodeQueue.nodeCount = 0;
        scene->Release();
    }
    RenderNode& Add(const std::vector<int32_t>& queues, uint32_t castShadows = 0, uint16_t firstSubMesh = 0, uint16_t subMeshCount = 0)
    {
        materials.emplace_back();
        for (int32_t q : queues)
            materials.back().push_back(MaterialEntry{nullptr, q});
        RenderNode node{};
        node.materialCount = int32_t(queues.size());
        node.materials = materials.back().data();
        node.rendererData.flags = castShadows << kRendererCastShadowsShift;
        node.rendererData.staticBatchFirstSubMesh = firstSubMesh;
        node.rendererData.staticBatchSubMeshCount = subMeshCount;
        node.rendererData.sortingKey = 0x80008000u;
        node.rendererData.sortingGroupWord = 0xFFFFF000u;
        node.transform.worldAABB = AABB(Vector3f(0, 0, 2), Vector3f(1, 1, 1));
        RenderNodeQueue& queue = scene->renderNodeQueue;
        queue.nodes.push_back(node);
        queue.nodeCount = int32_t(queue.nodes.size());
        return queue.nodes.back();
    }
    // The object lists of a perspective camera at the origin.
    RenderLoopContext& Build()
    {
        RenderLoopContext& c = *CreateRenderLoopContext(nullptr, *scene, context);
        c.transparencySortMode = kTransparencySortPerspective;
        BuildRenderObjectLists(c, results);
        return c;
    }
    SharedRendererScene* scene;
    std::vector<std::vector<MaterialEntry>> materials;
    RenderLoopContext* context = nullptr;
    CullResults results;
};

TEST(RenderObjectLists, QueueSplitShadowOnlyNodesAndSubMeshClamp)
{
    NodeFixture f;
    f.Add({2500, 2501});
    f.Add({2000}, kShadowCastingShadowsOnly);
    for (uint32_t mode : {kShadowCastingOff, kShadowCastingOn, kShadowCastingTwoSided})
        f.Add({1000}, mode);
    f.Add({2000, 2000, 2000}, 0, 4, 2);
    RenderLoopContext& c = f.Build();
    ASSERT_EQ(c.transparentObjects.size(), 1u);
    EXPECT_EQ(c.transparentObjects[0].renderQueue, 2501);
    EXPECT_EQ(c.transparentObjects[0].nodeIndex, 0);
    // Node 0's queue-2500 material, the three casting modes but not mode 3, then three materials.
    ASSERT_EQ(c.opaqueObjects.size(), 7u);
    EXPECT_EQ(c.opaqueObjects[0].renderQueue, 2500);
    std::vector<int32_t> nodes;
    for (const RenderObjectData& o : c.opaqueObjects)
        nodes.push_back(o.nodeIndex);
    EXPECT_EQ(nodes, (std::vector<int32_t>{0, 2, 3, 4, 5, 5, 5}));
    EXPECT_EQ(c.opaqueObjects[4].subMeshIndex, 4);
    EXPECT_EQ(c.opaqueObjects[5].subMeshIndex, 5);
    EXPECT_EQ(c.opaqueObjects[6].subMeshIndex, 5);
    EXPECT_EQ(c.opaqueObjects[6].materialIndex, 2 << 1);
    // Centre (0, 0, 2) seen from the origin: -d2.
    EXPECT_FLOAT_EQ(c.opaqueObjects[0].sortDistance, -4.0f);
    // The scene lives while the context holds it.
    EXPECT_EQ(f.scene->GetRefCount(), 2);
    ReleaseRenderLoopContext(f.context);
    EXPECT_EQ(f.context, nullptr);
    EXPECT_EQ(f.scene->GetRefCount(), 1);
}

// A node's own sorting bias (a particle renderer's) moves its distance along the view: centre
// (0, 0, 2), bias b: s = 2 + b and the distance -(s * s * sign s).
TEST(RenderObjectLists, ANodesSortingBiasMovesItsDistance)
{
    NodeFixture f;
    for (float bias : {0.0f, 3.0f, -5.0f})
        f.Add({3000}).sortingFudge = bias;
    const RenderLoopContext& c = f.Build();
    ASSERT_EQ(c.transparentObjects.size(), 3u);
    EXPECT_FLOAT_EQ(c.transparentObjects[0].sortDistance, -4.0f);
    EXPECT_FLOAT_EQ(c.transparentObjects[1].sortDistance, -25.0f);
    EXPECT_FLOAT_EQ(c.transparentObjects[2].sortDistance, 9.0f);
}

TEST(RenderObjectLists, AQueueOverrideOfZeroOverridesAndANegativeOneTakesTheShadersQueue)
{
    NodeFixture f;
    f.Add({0, -1});
    const RenderLoopContext& c = f.Build();
    ASSERT_EQ(c.opaqueObjects.size(), 2u);
    EXPECT_EQ(c.opaqueObjects[0].renderQueue, 0);
    EXPECT_EQ(c.opaqueObjects[1].renderQueue, 2000) << "a material without a shader sits in the geometry queue";
}

TEST(RenderObjectLists, ANodeOfASortingGroupSortsByItsGroupsPositionAndKey)
{
    NodeFixture f;
    // Group 0 at (0, 0, 3), group 1 at (0, 0, 5); only two groups in the render's table.
    f.scene->sortingGroups.push_back(SortingGroupRecord{Vector3f(0, 0, 3), Vector3f::one, 0x11112222u});
    f.scene->sortingGroups.push_back(SortingGroupRecord{Vector3f(0, 0, 5), Vector3f::one, 0x33334444u});
    f.Add({3000});
    f.Add({3000}).rendererData.sortingGroupWord = (1u << 12) | 7u;
    f.Add({3000}).rendererData.sortingGroupWord = 2u << 12; // beyond the table: its own
    f.Add({3000}).rendererData.sortingGroupWord = 0u << 12;
    const RenderLoopContext& c = f.Build();
    ASSERT_EQ(c.transparentObjects.size(), 4u);
    // Seen from the origin, perspective with no bias: -d2.
    const struct
    {
        float distance;
        uint32_t key;
        uint32_t groupWord;
    } expected[4] = {{-4, 0x80008000u, 0xFFFFF000u}, {-25, 0x33334444u, (1u << 12) | 7u}, {-4, 0x80008000u, 2u << 12}, {-9, 0x11112222u, 0}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(c.transparentObjects[size_t(i)].sortDistance, expected[i].distance) << i;
        EXPECT_EQ(c.transparentObjects[size_t(i)].sortingKey, expected[i].key) << i;
        EXPECT_EQ(c.transparentObjects[size_t(i)].sortingGroupWord, expected[i].groupWord) << i;
    }
}

// ---- sort orders ----

struct SortFixture
{
    std::vector<RenderObjectData> records;
    std::vector<RenderNode> nodes;
    int32_t Add(float distance, uint32_t groupWord = 0xFFFFF000u, uint16_t orderWord = 0, uint16_t staticCount = 0, uint32_t materialKey = 0)
    {
        RenderNode node{};
        node.secondTypeValue = int16_t(orderWord);
        node.rendererData.staticBatchSubMeshCount = staticCount;
        nodes.push_back(node);
        RenderObjectData r{};
        r.nodeIndex = int32_t(nodes.size()) - 1;
        r.renderQueue = 3000;
        r.sortDistance = distance;
        r.sortingGroupWord = groupWord;
        r.materialKey = materialKey;
        records.push_back(r);
        return int32_t(records.size()) - 1;
    }
    ForwardSortInput Input() { return ForwardSortInput{records.data(), nodes.data(), false}; }
    std::vector<int32_t> SortTransparent(std::vector<ForwardPassItem> items)
    {
        const ForwardSortInput input = Input();
        IntroSort(items.data(), items.data() + items.size(), [&](const ForwardPassItem& a, const ForwardPassItem& b) { return ForwardTransparentLess(input, a, b); });
        std::vector<int32_t> order;
        for (const ForwardPassItem& i : items)
            order.push_back(i.recordIndex);
        return order;
    }
};

TEST(SortOrders, TransparentOrderAsATable)
{
    struct Case
    {
        const char* what;
        bool expectedALess;
    };
    SortFixture f;
    const int32_t far = f.Add(-9), near = f.Add(-1);
    const int32_t grouped1 = f.Add(-5, (7u << 12) | 1), grouped2 = f.Add(-5, (7u << 12) | 2);
    const int32_t lowOrder = f.Add(-3, 0xFFFFF000u, 1), highOrder = f.Add(-3, 0xFFFFF000u, 2);
    const int32_t batched = f.Add(-4, 0xFFFFF000u, 0, 2), plain = f.Add(-4);
    const int32_t nan = f.Add(std::numeric_limits<float>::quiet_NaN());
    const ForwardSortInput in = f.Input();
    auto less = [&](int32_t a, int32_t b, uint32_t fa = 0, uint32_t fb = 0) { return ForwardTransparentLess(in, {a, fa}, {b, fb}); };
    EXPECT_TRUE(less(far, near)); // farther first
    EXPECT_FALSE(less(near, far));
    EXPECT_TRUE(less(grouped1, grouped2));  // same distance, one group: the order in the group
    EXPECT_TRUE(less(lowOrder, highOrder)); // no group: the node order word
    EXPECT_TRUE(less(batched, plain));      // static batching after the distance
    EXPECT_FALSE(less(plain, batched));
    // Two passes of one record: the first pass first.
    EXPECT_TRUE(less(near, near, kPassItemFirstPass, 1));
    EXPECT_FALSE(less(near, near, 1, kPassItemFirstPass));
    // NaN decides nothing by distance: record index then.
    EXPECT_FALSE(less(nan, far));
    EXPECT_TRUE(less(far, nan));
    // Sorting key and queue come before the distance.
    f.records[near].sortingKey = 0;
    f.records[far].sortingKey = 1;
    EXPECT_TRUE(less(near, far));
    f.records[near].sortingKey = f.records[far].sortingKey = 0;
    f.records[far].renderQueue = 3001;
    EXPECT_TRUE(less(near, far));
}

TEST(SortOrders, TransparentGroupWordsAndMaterialIndicesDecideAgainstTheLaterRules)
{
    SortFixture f;
    // One group: the order inside it wins over the node order word and the record index.
    const int32_t secondInGroup = f.Add(-5, (7u << 12) | 2, 0), firstInGroup = f.Add(-5, (7u << 12) | 1, 5);
    // Without groups the words do not count, whatever their low bits: the node order word does.
    const int32_t lowOrder = f.Add(-6, 0xFFFFF000u | 3, 1), highOrder = f.Add(-6, 0xFFFFF000u | 1, 2);
    // Two materials of one node: the material index, not the material key.
    const int32_t secondMaterial = f.Add(-7, 0xFFFFF000u, 0, 0, 1), firstMaterial = f.Add(-7, 0xFFFFF000u, 0, 0, 5);
    f.records[size_t(secondMaterial)].materialIndex = 1u << 1;
    f.records[size_t(firstMaterial)].materialIndex = 0;
    f.records[size_t(firstMaterial)].nodeIndex = f.records[size_t(secondMaterial)].nodeIndex;
    const ForwardSortInput in = f.Input();
    auto less = [&](int32_t a, int32_t b) { return ForwardTransparentLess(in, {a, 0}, {b, 0}); };
    EXPECT_TRUE(less(firstInGroup, secondInGroup));
    EXPECT_FALSE(less(secondInGroup, firstInGroup));
    EXPECT_TRUE(less(lowOrder, highOrder));
    EXPECT_FALSE(less(highOrder, lowOrder));
    EXPECT_TRUE(less(firstMaterial, secondMaterial));
    EXPECT_FALSE(less(secondMaterial, firstMaterial));
}

TEST(SortOrders, ANaNDistanceNeverMovesAheadByDistance)
{
    // Every record farther than the one before it, but record 50's distance is NaN: against
    // each other record it falls through to the record index, so it stays in the middle
    // however far the others are.
    SortFixture f;
    std::vector<ForwardPassItem> items;
    for (int i = 0; i < 100; ++i)
        f.Add(i == 50 ? std::numeric_limits<float>::quiet_NaN() : -float(200 - i));
    for (int i = 99; i >= 0; --i)
        items.push_back({(i * 37) % 100, 0});
    std::vector<int32_t> expected(100);
    for (int i = 0; i < 100; ++i)
        expected[size_t(i)] = i;
    EXPECT_EQ(f.SortTransparent(items), expected);
    // Even when it is the only item with a smaller index than a nearer one.
    f.records[50].sortDistance = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(ForwardTransparentLess(f.Input(), {50, 0}, {10, 0}));
}

TEST(SortOrders, ManyNaNDistancesStillSortToAPermutation)
{
    // NaN distances make the order cyclic (a nearer-by-distance pair against a NaN item that
    // falls through to the record index); the sort must stay inside the range.
    SortFixture f;
    uint32_t seed = 99;
    for (int i = 0; i < 2000; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        f.Add(seed % 10 == 0 ? std::numeric_limits<float>::quiet_NaN() : -float(seed >> 16));
    }
    std::vector<ForwardPassItem> items;
    for (int i = 0; i < 2000; ++i)
        items.push_back({(i * 7919) % 2000, 0});
    const std::vector<int32_t> order = f.SortTransparent(items);
    EXPECT_EQ(std::set<int32_t>(order.begin(), order.end()).size(), 2000u);
}

TEST(SortOrders, OpaqueRecordOrderAndPassIndex)
{
    SortFixture f;
    const int32_t a = f.Add(-1), b = f.Add(-1);
    const ForwardSortInput in = f.Input();
    // Equal up to rule 12: record order.
    EXPECT_TRUE(ForwardOpaqueLess(in, {a, 0}, {b, 0}));
    EXPECT_FALSE(ForwardOpaqueLess(in, {b, 0}, {a, 0}));
    // Two passes of one object after the first-pass rule: pass index.
    EXPECT_TRUE(ForwardOpaqueLess(in, {a, 1}, {a, 2}));
    EXPECT_TRUE(ForwardOpaqueLess(in, {a, 2 | kPassItemFirstPass}, {a, 1}));
    // Nearer first at rule 11; a statically batched node before a plain one.
    f.records[a].sortDistance = -5;
    EXPECT_TRUE(ForwardOpaqueLess(in, {b, 0}, {a, 0}));
    const int32_t batched = f.Add(-9, 0xFFFFF000u, 0, 1);
    const ForwardSortInput grown = f.Input();
    EXPECT_TRUE(ForwardOpaqueLess(grown, {batched, 0}, {a, 0}));
    EXPECT_FALSE(ForwardOpaqueLess(grown, {a, 0}, {batched, 0}));
}

// For each rule of the opaque order, a pair that the rule puts one way while every later rule
// would put it the other way: a rule consulted out of turn, or turned around, flips the answer.
TEST(SortOrders, EachOpaqueRuleDecidesBeforeTheRulesAfterIt)
{
    enum Rule
    {
        kSortingKey,
        kQueue,
        kFirstPass,
        kCoarseDistance,
        kOneStaticallyBatched,
        kBatchedMaterial,
        kBatchedMesh,
        kBatchedFirstSubMesh,
        kLightmap,
        kMaterial,
        kPassIndex,
        kInstancingKey,
        kDistance,
        kOrderWord,
        kRuleCount
    };
    struct Pair
    {
        SortFixture f;
        ForwardPassItem a{0, 0}, b{1, 0};
        bool coarse = false;
    };
    // Makes `w` (a or b) go first by `rule`, and nothing earlier tell them apart.
    auto prefer = [](Pair& p, int rule, bool aWins) {
        RenderObjectData& w = p.f.records[aWins ? 0 : 1];
        RenderObjectData& l = p.f.records[aWins ? 1 : 0];
        RenderNode& wn = p.f.nodes[aWins ? 0 : 1];
        RenderNode& ln = p.f.nodes[aWins ? 1 : 0];
        ForwardPassItem& wi = aWins ? p.a : p.b;
        ForwardPassItem& li = aWins ? p.b : p.a;
        switch (rule)
        {
            case kSortingKey: w.sortingKey = 1, l.sortingKey = 2; break;
            case kQueue: w.renderQueue = 1000, l.renderQueue = 2000; break;
            case kFirstPass: wi.flags |= kPassItemFirstPass, li.flags &= ~kPassItemFirstPass; break;
            case kCoarseDistance: p.coarse = true, w.sortDistance = 1.0f, l.sortDistance = 4.0f; break; // top bytes 0x3F, 0x40
            case kOneStaticallyBatched: wn.rendererData.staticBatchSubMeshCount = 1, ln.rendererData.staticBatchSubMeshCount = 0; break;
            case kBatchedMaterial: w.materialKey = 1, l.materialKey = 2; break;
            case kBatchedMesh: wn.batchingMeshKey = uint32_t(-1), ln.batchingMeshKey = 1; break; // signed
            case kBatchedFirstSubMesh: wn.rendererData.staticBatchFirstSubMesh = 1, ln.rendererData.staticBatchFirstSubMesh = 2; break;
            case kLightmap: wn.rendererData.lightmapIndex = 1, ln.rendererData.lightmapIndex = 2; break;
            case kMaterial: w.materialKey = 1, l.materialKey = 2; break;
            case kPassIndex: wi.flags = (wi.flags & ~kPassItemPassIndexMask) | 1, li.flags = (li.flags & ~kPassItemPassIndexMask) | 2; break;
            case kInstancingKey: w.instancingKey = 5, l.instancingKey = 3; break;
            case kDistance: w.sortDistance = 5.0f, l.sortDistance = 3.0f; break;
            case kOrderWord: wn.secondTypeValue = 5, ln.secondTypeValue = 3; break;
        }
    };
    for (int rule = 0; rule < kRuleCount; ++rule)
    {
        Pair p;
        p.f.Add(0);
        p.f.Add(0);
        const bool batched = rule >= kBatchedMaterial && rule <= kBatchedFirstSubMesh;
        if (batched)
            p.f.nodes[0].rendererData.staticBatchSubMeshCount = p.f.nodes[1].rendererData.staticBatchSubMeshCount = 1;
        // Later rules favour b (the batched rules' tail only within batching), then the rule
        // under test favours a.
        for (int later = kRuleCount - 1; later > rule; --later)
        {
            const bool skip = later == kCoarseDistance || (later == kOneStaticallyBatched && !batched && rule > kOneStaticallyBatched) ||
                              (later == kOneStaticallyBatched && batched) || (later >= kBatchedMaterial && later <= kBatchedFirstSubMesh && !batched) ||
                              (later == kDistance && rule == kCoarseDistance) || (later == kMaterial && batched); // one field, two rules
            if (!skip)
                prefer(p, later, false);
        }
        prefer(p, rule, true);
        const ForwardSortInput in{p.f.records.data(), p.f.nodes.data(), p.coarse};
        EXPECT_TRUE(ForwardOpaqueLess(in, p.a, p.b)) << "rule " << rule;
        EXPECT_FALSE(ForwardOpaqueLess(in, p.b, p.a)) << "rule " << rule;
    }
    // Two statically batched nodes equal in material, mesh and sub-mesh are equal: the record
    // index is not consulted.
    SortFixture f;
    f.Add(0, 0xFFFFF000u, 0, 1);
    f.Add(0, 0xFFFFF000u, 0, 1);
    EXPECT_FALSE(ForwardOpaqueLess(f.Input(), {0, 0}, {1, 0}));
    EXPECT_FALSE(ForwardOpaqueLess(f.Input(), {1, 0}, {0, 0}));
}

TEST(SortOrders, ReplacementAndDepthPassOrders)
{
    // (node sort words, sort key, order word)
    auto replacement = [](uint64_t words, uint64_t key, uint16_t order) {
        ReplacementPassItem item{};
        item.nodeSortWords = words;
        item.sortKey = key;
        item.nodeOrderWord = order;
        return item;
    };
    EXPECT_TRUE(ReplacementPassLess(replacement(0xFFFFFFFF00000001ull, 9, 9), replacement(2, 0, 0)));
    EXPECT_TRUE(ReplacementPassLess(replacement(1, 1, 9), replacement(1, 2, 0)));
    EXPECT_TRUE(ReplacementPassLess(replacement(1, 1, 1), replacement(1, 1, 2)));
    EXPECT_FALSE(ReplacementPassLess(replacement(1, 1, 1), replacement(1, 1, 1)));
    auto depth = [](uint64_t key, int32_t material) {
        DepthPassItem item{};
        item.sortKey = key;
        item.materialIndex = material;
        return item;
    };
    EXPECT_TRUE(DepthPassLess(depth(1, 9), depth(2, 0)));
    EXPECT_TRUE(DepthPassLess(depth(1, -1), depth(1, 0)));
}

TEST(SortOrders, IntroSortMatchesAStableReferenceOnATotalOrder)
{
    // Sizes across the insertion limit and the heap-sort fallback.
    for (int n : {0, 1, 2, 31, 32, 33, 1000})
    {
        std::vector<int> values;
        uint32_t seed = 12345u + uint32_t(n);
        for (int i = 0; i < n; ++i)
            values.push_back(int((seed = seed * 1664525u + 1013904223u) >> 20) % 50);
        std::vector<int> expected = values;
        std::stable_sort(expected.begin(), expected.end());
        IntroSort(values.data(), values.data() + values.size(), [](int a, int b) { return a < b; });
        EXPECT_EQ(values, expected) << n;
    }
}

// ---- pass protocol ----

struct ProtocolPass
{
    RenderLoopContext* context;
    std::atomic<int> made{0};
    RenderLoopContext** releaseAfterMake = nullptr;
};

std::atomic<int> s_ScratchesDestroyed{0};
class CountingScratch : public RangedPassScratch
{
public:
    using RangedPassScratch::RangedPassScratch;
    ~CountingScratch() override { ++s_ScratchesDestroyed; }
    std::vector<int32_t> drawn;
    uint8_t sawLast = 0;
};

RangedPassScratch* MakeCountingScratch(void* pass, int32_t, int32_t)
{
    ProtocolPass& p = *static_cast<ProtocolPass*>(pass);
    ++p.made;
    static ShaderStateContext global;
    RangedPassScratch* scratch = new (VX_MALLOC(kMemTempJobAlloc, sizeof(CountingScratch))) CountingScratch(kMemTempJobAlloc, global, p.context);
    if (p.releaseAfterMake != nullptr)
        ReleaseRenderLoopContext(*p.releaseAfterMake);
    return scratch;
}

std::atomic<int> s_JobCalls{0};
// Writes only its own scratch: its items, its keyword copy and its sheet.
void DrawRange(GfxDeviceAsyncCommandArgScratch* base, const void*)
{
    ++s_JobCalls;
    CountingScratch& s = *static_cast<CountingScratch*>(base);
    EXPECT_NE(s.device, nullptr);
    for (int32_t i = s.firstItem; i < s.endItem; ++i)
        s.drawn.push_back(i);
    s.sawLast = s.isLast;
    s.passContext.keywords.Enable(s.firstItem % 200);
}

// A device that splits each pass in three and runs the ranges on threads of their own.
class SplittingDevice : public RecordingGfxDevice
{
public:
    int32_t GetGraphicsJobSplitCount() override { return 3; }
    int32_t GetMinNodesPerGraphicsJob() override { return minNodes; }
    int32_t minNodes = 1;
    void ExecuteRenderJobs(int32_t count, GfxRenderJobFunc function, GfxDeviceAsyncCommandArgScratch** scratch, const void* argument, JobFence* fence) override
    {
        if (fence != nullptr && fence->HasGroup())
            WaitJobFence(*fence);
        std::vector<std::thread> threads;
        for (int32_t i = 0; i < count; ++i)
            threads.emplace_back([=, this] {
                scratch[i]->device = this;
                function(scratch[i], argument);
            });
        for (std::thread& t : threads)
            t.join();
        for (int32_t i = 0; i < count; ++i)
        {
            const CountingScratch& s = *static_cast<CountingScratch*>(scratch[i]);
            covered.insert(covered.end(), s.drawn.begin(), s.drawn.end());
            lastFlags.push_back(s.sawLast);
            scratch[i]->Reset();
        }
    }
    std::vector<int32_t> covered;
    std::vector<uint8_t> lastFlags;
};

struct ProtocolFixture
{
    ProtocolFixture() : scene(VX_NEW(SharedRendererScene, kMemTempJobAlloc, kMemTempJobAlloc))
    {
        CreateRenderLoopContext(nullptr, *scene, holder);
        pass.context = holder;
    }
    ~ProtocolFixture()
    {
        ReleaseRenderLoopContext(holder);
        scene->Release();
    }
    SharedRendererScene* scene;
    RenderLoopContext* holder = nullptr;
    ProtocolPass pass;
    PassJobs Jobs(int32_t items)
    {
        PassJobs jobs;
        jobs.itemCount = items;
        jobs.makeScratch = &MakeCountingScratch;
        jobs.pass = &pass;
        jobs.job = &DrawRange;
        return jobs;
    }
};

TEST(PassProtocol, ZeroItemsMakeOneScratchAndOneCall)
{
    RecordingGfxDevice device;
    ProtocolFixture f;
    s_JobCalls = 0;
    JobFence fence;
    RunPassJobs(device, f.Jobs(0), fence);
    EXPECT_EQ(f.pass.made, 1);
    EXPECT_EQ(s_JobCalls, 1);
    EXPECT_EQ(device.Count("ExecuteRenderJobs"), 1);
    // Every scratch's reference is back.
    EXPECT_EQ(f.holder->GetRefCount(), 1);
}

TEST(PassProtocol, TheLastContextReferenceCanGoInsideTheDevice)
{
    RecordingGfxDevice device;
    ProtocolFixture f;
    // The camera lets go of its reference once the pass has made its scratch.
    f.pass.releaseAfterMake = &f.holder;
    s_JobCalls = 0;
    JobFence fence;
    RunPassJobs(device, f.Jobs(10), fence);
    EXPECT_EQ(s_JobCalls, 1);
    EXPECT_EQ(f.holder, nullptr);
    // The scratch's Reset dropped the last reference: the context and its scene reference went.
    EXPECT_EQ(f.scene->GetRefCount(), 1);
}

TEST(PassProtocol, OneRangeOnEveryDeviceOfThisSystem)
{
    RecordingGfxDevice device;
    ProtocolFixture f;
    s_JobCalls = 0;
    JobFence fence;
    RunPassJobs(device, f.Jobs(1000), fence);
    EXPECT_EQ(f.pass.made, 1);
    EXPECT_EQ(s_JobCalls, 1);
}

TEST(PassProtocol, ThreeRangesOnWorkerThreadsCoverEveryItemOnce)
{
    SplittingDevice device;
    ProtocolFixture f;
    for (int32_t n : {1, 2, 3, 10, 1000})
    {
        device.covered.clear();
        device.lastFlags.clear();
        f.pass.made = 0;
        s_ScratchesDestroyed = 0;
        JobFence fence;
        RunPassJobs(device, f.Jobs(n), fence);
        EXPECT_EQ(s_ScratchesDestroyed, f.pass.made) << "every scratch is released after its job";
        std::vector<int32_t> expected(static_cast<size_t>(n), 0);
        for (int32_t i = 0; i < n; ++i)
            expected[size_t(i)] = i;
        std::sort(device.covered.begin(), device.covered.end());
        EXPECT_EQ(device.covered, expected) << n;
        // k = n / 3 + 1 items a range.
        EXPECT_EQ(f.pass.made, (n + n / 3) / (n / 3 + 1)) << n;
        EXPECT_EQ(f.holder->GetRefCount(), 1) << n;
        // Only the range that ends the pass is marked last.
        std::vector<uint8_t> last(size_t(f.pass.made.load()), 0);
        last.back() = 1;
        EXPECT_EQ(device.lastFlags, last) << n;
    }
}

TEST(PassProtocol, APassThatNeedsOneRangeIsNotSplit)
{
    SplittingDevice device;
    ProtocolFixture f;
    PassJobs jobs = f.Jobs(30);
    jobs.singleRange = true;
    JobFence fence;
    RunPassJobs(device, jobs, fence);
    EXPECT_EQ(f.pass.made, 1);
    EXPECT_EQ(device.covered.size(), 30u);
}

TEST(PassProtocol, TheDevicesMinimumRangeSizeBoundsTheSplit)
{
    SplittingDevice device;
    ProtocolFixture f;
    // n / 3 + 1 = 11 would give three ranges; a minimum of 20 items a range leaves two: 0..20, 20..30.
    device.minNodes = 20;
    JobFence fence;
    RunPassJobs(device, f.Jobs(30), fence);
    EXPECT_EQ(f.pass.made, 2);
    EXPECT_EQ(device.covered.size(), 30u);
    EXPECT_EQ(device.lastFlags, (std::vector<uint8_t>{0, 1}));
}

std::atomic<int> s_FenceJobDone{0};
TEST(PassProtocol, TheBaseDeviceRunsTheJobsOnlyAfterTheIncomingFence)
{
    SuiteJobSystem::Start(2);
    RecordingGfxDevice device;
    ProtocolFixture f;
    // Split count 1 and 128 items a range on the base device.
    EXPECT_EQ(device.GfxDevice::GetGraphicsJobSplitCount(), 1);
    EXPECT_EQ(device.GfxDevice::GetMinNodesPerGraphicsJob(), 128);
    static std::atomic<int> s_SeenDone{-1};
    s_FenceJobDone = 0;
    s_SeenDone = -1;
    JobFence fence;
    ScheduleJob(
        fence, [](void*) { s_FenceJobDone = 1; }, nullptr);
    PassJobs jobs = f.Jobs(5);
    jobs.job = [](GfxDeviceAsyncCommandArgScratch*, const void*) { s_SeenDone = s_FenceJobDone.load(); };
    RunPassJobs(device, jobs, fence);
    EXPECT_EQ(s_SeenDone, 1);
    EXPECT_FALSE(fence.HasGroup()) << "the caller's fence is cleared";
    SuiteJobSystem::Stop();
}

TEST(PassProtocol, TheRangeStartPrePassFindsEachRangesCallbackCursor)
{
    SuiteJobSystem::Start(2);
    SplittingDevice device;
    ProtocolFixture f;
    // Nine items over queues 2000..2004; callback nodes at queues 2001 and 2003.
    const int16_t queues[9] = {2000, 2000, 2001, 2001, 2002, 2002, 2003, 2004, 2004};
    const int32_t callbackQueues[2] = {2001, 2003};
    PassRangeStarts starts;
    starts.itemQueues = queues;
    starts.callbackNodeQueues = callbackQueues;
    starts.callbackNodeBegin = 4;
    starts.callbackNodeEnd = 6;
    starts.firstQueue = 2000;
    PassJobs jobs = f.Jobs(9);
    jobs.rangeStarts = &starts;
    static std::vector<std::pair<int32_t, int32_t>> s_Starts;
    s_Starts.clear();
    jobs.job = [](GfxDeviceAsyncCommandArgScratch* base, const void*) {
        static std::mutex m;
        RangedPassScratch& s = *static_cast<RangedPassScratch*>(base);
        std::lock_guard<std::mutex> lock(m);
        s_Starts.push_back({s.firstItem, s.callbackNodeCursor * 10000 + s.currentQueue});
    };
    JobFence fence;
    RunPassJobs(device, jobs, fence);
    std::sort(s_Starts.begin(), s_Starts.end());
    // k = 4: ranges start at items 0, 4 and 8. Item 2 (2001) passes the 2001 node; item 6
    // (2003) passes the 2003 one; item 7 (2004) moves the queue on.
    EXPECT_EQ(s_Starts, (std::vector<std::pair<int32_t, int32_t>>{{0, 4 * 10000 + 2000}, {4, 5 * 10000 + 2001}, {8, 6 * 10000 + 2004}}));
    SuiteJobSystem::Stop();
}
} // namespace
