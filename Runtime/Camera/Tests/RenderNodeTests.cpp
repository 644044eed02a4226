#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/Lighting/LightProbeContext.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/Tests/StandInRenderers.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"

class SharedMaterialData
{
public:
    int32_t id;
    int32_t references;
};

namespace
{
// Materials by ID: 5 and 6 ready (queues 2000 and 2450), 7 known but not ready.
struct FakeMaterials : IMaterialSharedData
{
    FakeMaterials() : install(gMaterialSharedData, this) {}
    SharedMaterialData* Acquire(int32_t id, bool mainThread, int32_t& queue) override
    {
        auto it = materials.find(id);
        if (it == materials.end() || (!mainThread && id == 7))
            return nullptr;
        ++it->second.references;
        queue = id == 5 ? 2000 : 2450;
        return &it->second;
    }
    SharedMaterialData* AcquireFallback() override
    {
        ++fallback.references;
        return &fallback;
    }
    void Release(SharedMaterialData* data) override { --data->references; }
    bool IsReady(int32_t id) override { return id == 5 || id == 6; }

    std::map<int32_t, SharedMaterialData> materials{{5, {5, 0}}, {6, {6, 0}}, {7, {7, 0}}};
    SharedMaterialData fallback{0, 0};
    ScopedSlotInstall<IMaterialSharedData> install;
};

class MaterialRenderer : public StandInRenderer
{
public:
    explicit MaterialRenderer(std::vector<int32_t> ids) : m_IDs(std::move(ids)) {}
    int32_t GetMaterialCount() const override { return int32_t(m_IDs.size()); }
    int32_t GetMaterialID(int32_t i) const override { return m_IDs[size_t(i)]; }

private:
    std::vector<int32_t> m_IDs;
};

struct NodeFixture
{
    NodeFixture() : queue(kMemTempJobAlloc), cursor(queue.pageAllocator)
    {
        queue.nodes.resize_uninitialized(4);
        std::memset(static_cast<void*>(queue.nodes.data()), 0, sizeof(RenderNode) * 4);
    }
    RenderNode& Node(int i) { return queue.nodes[size_t(i)]; }
    RenderNodeQueue queue;
    PageAllocationCursor cursor;
};

ShaderPropertySheet* MakeSheet(float value)
{
    ShaderPropertySheet* sheet = VX_NEW(ShaderPropertySheet, kMemDefault, kMemDefault);
    sheet->SetFloat(ResolveFastPropertyName("_Value"), 0, value);
    sheet->ComputeHash();
    return sheet;
}

TEST(BaseRenderer, ConstructionDefaults)
{
    StandInRenderer r(0, kRendererSprite);
    const RendererData& d = r.GetRendererData();
    EXPECT_EQ(d.flags, 3u | 0x40u | 0x100u | 0x400u | 0x40000u);
    EXPECT_EQ(d.sortingKey, 0x80008000u);
    EXPECT_EQ(r.GetSortingGroupID(0), 0xFFFFFu);
    EXPECT_EQ(r.GetSortingGroupOrder(0), 0u);
    EXPECT_EQ(d.lightmapIndex, 0xFFFF);
    EXPECT_EQ(d.dynamicLightmapIndex, 0xFFFF);
    EXPECT_EQ(d.lightmapST, Vector4f(1, 1, 0, 0));
    EXPECT_EQ(d.renderingLayerMask, 1u);
    EXPECT_EQ(r.GetRendererType(), uint32_t(kRendererSprite));
    EXPECT_EQ(r.GetCastShadows(), 1u);
    r.SetSortingGroupID(0x12345, 0);
    r.SetSortingGroupOrder(0xABC, 0);
    EXPECT_EQ(r.GetSortingData(), (uint64_t(0x12345ABCu) << 32) | 0x80008000u);
    r.SetSortingData((uint64_t(0xFFFFF001u) << 32) | 7u);
    EXPECT_EQ(r.GetSortingGroupOrder(0), 1u);
    EXPECT_EQ(r.GetRendererData().sortingKey, 7u);
}

TEST(RenderNodeFlattening, BasicDataCopiesTheRendererAndSetsNeutralValues)
{
    NodeFixture f;
    StandInRenderer r(9);
    r.GetWritableTransformInfo().worldMatrix.MakeTranslation(Vector3f(1, 2, 3));
    r.GetWritableRendererData().rendererPriority = 4;
    RenderNode& n = f.Node(0);
    n.lodMask = 9;
    n.drawKey = 3;
    FlattenBasicData(r, n, 0.25f);
    EXPECT_EQ(n.transform.worldMatrix.GetPosition(), Vector3f(1, 2, 3));
    EXPECT_EQ(n.rendererData.rendererPriority, 4);
    EXPECT_EQ(n.layer, 9u);
    EXPECT_EQ(n.lodFade, 0.25f);
    EXPECT_EQ(n.lodMask, 0);
    EXPECT_EQ(n.drawKey, 0u);
    EXPECT_EQ(n.lightProbeProxyVolumeIndex, -1);
    EXPECT_EQ(n.forcedReflectionProbeIndex, -1);
    EXPECT_EQ(n.renderer, &r);
    ResetProbeData(n);
    EXPECT_EQ(n.rendererData.flags & (0x1Fu << 13), 0u);
}

TEST(RenderNodeFlattening, CustomPropertiesSingleOrArray)
{
    NodeFixture f;
    ShaderPropertySheet* a = MakeSheet(1);
    ShaderPropertySheet* b = MakeSheet(2);
    ASSERT_NE(a->GetContentHash(), 0u);

    ShaderPropertySheet* one[] = {a};
    FlattenCustomProps(one, 1, f.cursor, f.Node(0));
    EXPECT_EQ(f.Node(0).customProperties, a);
    EXPECT_FALSE(f.Node(0).HasCustomPropsArray());
    EXPECT_EQ(f.Node(0).customPropertiesHash, (a->GetContentHash() & 0x7FFFFFFFu) << 1);
    EXPECT_EQ(f.Node(0).customPropertiesLayoutHash, a->GetLayoutHash());
    EXPECT_EQ(a->GetRefCount(), 2);

    ShaderPropertySheet* two[] = {b, nullptr};
    f.Node(1).materialCount = 2;
    FlattenCustomProps(two, 2, f.cursor, f.Node(1));
    EXPECT_EQ(f.Node(1).customPropertiesHash, 1u);
    EXPECT_EQ(f.Node(1).customPropertiesLayoutHash, 0u);
    const CustomPropsEntry* entries = static_cast<const CustomPropsEntry*>(f.Node(1).customProperties);
    EXPECT_EQ(entries[0].sheet, b);
    EXPECT_EQ(entries[0].hash, (b->GetContentHash() & 0x7FFFFFFFu) << 1);
    EXPECT_EQ(entries[1].sheet, nullptr);
    EXPECT_EQ(entries[1].hash, 0u);
    EXPECT_EQ(entries[1].layoutHash, 0u);
    EXPECT_EQ(b->GetRefCount(), 2);

    FlattenCustomProps(nullptr, 0, f.cursor, f.Node(2));
    EXPECT_EQ(f.Node(2).customProperties, nullptr);
    EXPECT_EQ(f.Node(2).customPropertiesHash, 0u);

    // The queue gives back every reference its nodes hold.
    f.queue.~RenderNodeQueue();
    new (&f.queue) RenderNodeQueue(kMemTempJobAlloc);
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(b->GetRefCount(), 1);
    a->Release();
    b->Release();
}

TEST(RenderNodeFlattening, SharedMaterialData)
{
    FakeMaterials materials;
    {
        NodeFixture f;
        StandInRenderer none;
        FlattenSharedMaterialData(none, f.cursor, f.Node(0));
        EXPECT_EQ(f.Node(0).materialCount, 0);
        EXPECT_EQ(f.Node(0).materials, nullptr);

        // 5 ready, 0 and 99 unresolved (fallback), 7 not ready.
        MaterialRenderer r({5, 0, 99, 7});
        FlattenSharedMaterialData(r, f.cursor, f.Node(1));
        const MaterialEntry* m = f.Node(1).materials;
        ASSERT_EQ(f.Node(1).materialCount, 4);
        EXPECT_EQ(m[0].sharedData, &materials.materials[5]);
        EXPECT_EQ(m[0].customRenderQueue, 2000);
        EXPECT_EQ(m[1].sharedData, &materials.fallback);
        EXPECT_EQ(m[1].customRenderQueue, -1);
        EXPECT_EQ(m[2].sharedData, &materials.fallback);
        EXPECT_EQ(m[3].sharedData, &materials.materials[7]); // the main thread may load it
        EXPECT_FALSE(AreMaterialsLoaded(r));

        FlattenSharedMaterialDataThreaded(r, f.cursor, f.Node(2));
        EXPECT_EQ(f.Node(2).materials[0].sharedData, &materials.materials[5]);
        EXPECT_EQ(f.Node(2).materials[3].sharedData, nullptr); // a job thread never waits for it
        EXPECT_EQ(f.Node(2).materials[3].customRenderQueue, -1);
        EXPECT_EQ(materials.materials[5].references, 2);
        // Off the main thread only slot 0 falls back; 99 is not among the ready materials.
        EXPECT_EQ(f.Node(2).materials[1].sharedData, &materials.fallback);
        EXPECT_EQ(f.Node(2).materials[2].sharedData, nullptr);
        EXPECT_EQ(materials.fallback.references, 3);

        EXPECT_TRUE(AreMaterialsLoaded(MaterialRenderer({5, 0, 6})));
    }
    // The queue's release dropped every reference.
    EXPECT_EQ(materials.materials[5].references, 0);
    EXPECT_EQ(materials.materials[7].references, 0);
    EXPECT_EQ(materials.fallback.references, 0);
}

TEST(IntermediateRenderer, InitializeSetsFlagsLayerAndBounds)
{
    IntermediateRenderer r;
    Matrix4x4f m;
    m.MakeTranslationRotationScale(Vector3f(10, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(2, 2, 2));
    r.Initialize(m, AABB(Vector3f(1, 0, 0), Vector3f(1, 2, 3)), 42, 40, kShadowCastingTwoSided, false);
    EXPECT_EQ(r.GetLayer(), 0);
    EXPECT_EQ(r.GetMaterialID(3), 42);
    EXPECT_EQ(r.GetMaterialCount(), 1);
    EXPECT_EQ(r.GetRendererType(), uint32_t(kRendererIntermediate));
    EXPECT_EQ(r.GetCastShadows(), 2u);
    EXPECT_EQ(r.GetRendererData().flags & (kRendererReceiveShadows | kRendererMotionVectorMask), 0u);
    EXPECT_NE(r.GetRendererData().flags & kRendererVisible, 0u);
    EXPECT_EQ(r.GetTransformInfo().transformType, uint32_t(kUniformScaleTransform));
    // Centre 10 + 2 * 1, extents doubled.
    EXPECT_EQ(r.GetTransformInfo().worldAABB.center, Vector3f(12, 0, 0));
    EXPECT_EQ(r.GetTransformInfo().worldAABB.extent, Vector3f(2, 4, 6));

    const float inf = std::numeric_limits<float>::infinity();
    r.Initialize(Matrix4x4f::identity, AABB(Vector3f(0, 0, 0), Vector3f(inf, 1, 1)), 42, 31, 0, true);
    EXPECT_EQ(r.GetLayer(), 31);
    EXPECT_EQ(r.GetTransformInfo().transformType, uint32_t(kNoScaleTransform));
    EXPECT_EQ(r.GetTransformInfo().worldAABB.extent, Vector3f(0, 0, 0));
    EXPECT_EQ(r.GetTransformInfo().localAABB.extent, Vector3f(0, 0, 0));
    EXPECT_NE(r.GetRendererData().flags & kRendererReceiveShadows, 0u);

    // The tolerance is 1e-5 on the squared column lengths (no scale) and on the ratio of the
    // longest to the shortest column (uniform).
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    struct Case
    {
        Vector3f scale;
        uint32_t type;
    } cases[] = {{{1.000001f, 1, 1}, kNoScaleTransform}, {{1.001f, 1.001f, 1.001f}, kUniformScaleTransform}, {{1.001f, 1, 1}, kNonUniformScaleTransform}};
    for (const Case& c : cases)
    {
        m.MakeTranslationRotationScale(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), c.scale);
        r.Initialize(m, box, 42, 0, 0, false);
        EXPECT_EQ(r.GetTransformInfo().transformType, c.type) << c.scale.x;
    }
}

TEST(IntermediateRenderer, NodeHasOneSheetNoProbesAndItsMaterial)
{
    FakeMaterials materials;
    NodeFixture f;
    IntermediateRenderer r;
    r.Initialize(Matrix4x4f::identity, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), 6, 3, 1, true);
    ShaderPropertySheet* sheet = MakeSheet(3);
    r.SetCustomProperties(sheet);
    sheet->Release();
    const AddRenderNodeArgs args{0.5f, 2, &f.cursor, nullptr};
    EXPECT_EQ(r.AddAsRenderNode(f.queue, args), 2);
    const RenderNode& n = f.Node(2);
    EXPECT_EQ(n.customProperties, sheet);
    EXPECT_EQ(n.materialCount, 1);
    EXPECT_EQ(n.materials[0].sharedData, &materials.materials[6]);
    EXPECT_EQ(n.layer, 3u);
    EXPECT_EQ(n.lodFade, 0.5f);
    EXPECT_EQ(n.rendererInstanceID, 0);
    EXPECT_EQ(n.forcedReflectionProbeIndex, -1);
    EXPECT_EQ(n.rendererData.flags & kRendererLightProbeMask, 0u);
    EXPECT_EQ(sheet->GetRefCount(), 2); // the renderer's and the node's
}

// Counts its destruction, so a test sees who frees it.
class CountedRenderer : public IntermediateRenderer
{
public:
    explicit CountedRenderer(int& destroyed) : m_Destroyed(destroyed) {}
    ~CountedRenderer() override { ++m_Destroyed; }

private:
    int& m_Destroyed;
};

TEST(IntermediateRendererList, AddAppendsTruncateDestroysAndALockedListRefusesAndFrees)
{
    int destroyed = 0;
    IntermediateRendererList list;
    CountedRenderer* a = new CountedRenderer(destroyed);
    a->Initialize(Matrix4x4f::identity, AABB(Vector3f(4, 0, 0), Vector3f(1, 1, 1)), 0, 5, kShadowCastingShadowsOnly, false);
    list.Add(a, 0x10);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.GetEntries()[0].renderer, a);
    EXPECT_EQ(list.GetEntries()[0].sceneMask, 0x10u);
    EXPECT_EQ(list.GetEntries()[0].layer, 5u);
    EXPECT_EQ(list.GetEntries()[0].GetCastShadows(), uint32_t(kShadowCastingShadowsOnly));
    EXPECT_EQ(list.GetBounds()[0].center, Vector3f(4, 0, 0));

    list.Lock();
    {
        ScopedLogCapture log;
        list.Add(new CountedRenderer(destroyed), 1);
        EXPECT_EQ(log.Count("Unable to add Renderer to the Scene after Culling.\nPossible cause: A Camera callback"), 1);
    }
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(destroyed, 1); // refused: nobody holds it, so it is gone at once
    list.Unlock();

    list.Add(new CountedRenderer(destroyed), 1);
    list.Truncate(1);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(list.size(), 1u);
    list.Truncate(0);
    EXPECT_EQ(destroyed, 3);
}

TEST(IntermediateRendererList, PerCameraListsAreMadeOnFirstUseAndEmptiedOnRemoval)
{
    int destroyed = 0;
    PerCameraIntermediateRenderers cameras;
    EXPECT_EQ(cameras.Find(7), nullptr);
    cameras.Get(7).Add(new CountedRenderer(destroyed), 1);
    cameras.Get(8).Add(new CountedRenderer(destroyed), 1);
    ASSERT_NE(cameras.Find(7), nullptr);
    EXPECT_EQ(cameras.Find(7)->size(), 1u);
    cameras.Remove(7);
    EXPECT_EQ(cameras.Find(7), nullptr);
    EXPECT_EQ(destroyed, 1);
    cameras.Clear();
    EXPECT_EQ(destroyed, 2);
}

TEST(IntermediateRendererList, TrimmingKeepsTheFirstRenderersAndMakesNoList)
{
    int destroyed = 0;
    PerCameraIntermediateRenderers cameras;
    for (int i = 0; i < 5; ++i)
        cameras.Get(3).Add(new CountedRenderer(destroyed), 1);
    cameras.Get(4).Add(new CountedRenderer(destroyed), 1);

    cameras.Trim(3, 2);
    EXPECT_EQ(destroyed, 3);
    ASSERT_NE(cameras.Find(3), nullptr);
    EXPECT_EQ(cameras.Find(3)->size(), 2u);

    cameras.Trim(9, 0);
    EXPECT_EQ(cameras.Find(9), nullptr) << "a camera that drew none gets no list";

    cameras.TrimAll();
    EXPECT_EQ(destroyed, 6);
    ASSERT_NE(cameras.Find(4), nullptr) << "trimming all keeps the lists";
    EXPECT_EQ(cameras.Find(4)->size(), 0u);
}
} // namespace


namespace
{
Vector3f s_SearchedAt;
int32_t s_SearchedFrom;
bool SearchTetrahedron(const LightProbeContext&, const Vector3f& position, int32_t hint, Vector4f& weights, int32_t& tetrahedron)
{
    s_SearchedAt = position;
    s_SearchedFrom = hint;
    weights = Vector4f(0.1f, 0.2f, 0.3f, 0.4f);
    tetrahedron = 17;
    return true;
}

RenderNode NodeWithUsage(uint32_t usage)
{
    RenderNode node;
    std::memset(static_cast<void*>(&node), 0, sizeof node);
    node.transform.worldAABB = AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1));
    node.rendererData.flags = usage << kRendererLightProbeShift;
    node.lightProbeTetrahedronIndex = 99;
    return node;
}

TEST(RenderNodeFlattening, ProbeDataByLightProbeUsage)
{
    const LightProbeContext context;
    struct Case
    {
        uint32_t usage;
        int16_t volume;
        bool withProbes;
        uint32_t nodeUsage;
        int32_t tetrahedron;
        bool valid;
        int32_t hintAfter;
    } cases[] = {
        {0, -1, true, 0, 99, false, 5}, // no probes: the light-probe fields stay
        {5, -1, true, 5, 99, false, 5},
        {1, -1, false, 1, -1, false, -1}, // no probe data loaded
        {1, -1, true, 1, 17, true, 17},
        {2, -1, true, 1, 17, true, 17}, // no volume: usage 1 in the node
        {2, 3, true, 2, 17, true, 17},
        {4, -1, true, 4, 17, true, 17},
        {3, -1, true, 3, 5, false, 5}, // custom: the hint is the index, unchanged
    };
    for (const Case& c : cases)
    {
        ScopedTestHook<LightProbeTetrahedronSearch> search(gLightProbeTetrahedronSearchHook, c.withProbes ? &SearchTetrahedron : nullptr);
        RenderNode node = NodeWithUsage(c.usage);
        int32_t hint = 5;
        FlattenProbeData(0, hint, c.volume, &context, node);
        EXPECT_EQ((node.rendererData.flags & kRendererLightProbeMask) >> kRendererLightProbeShift, c.nodeUsage) << c.usage;
        EXPECT_EQ(node.lightProbeTetrahedronIndex, c.tetrahedron) << c.usage;
        EXPECT_EQ(node.lightProbeInterpolationValid, c.valid) << c.usage;
        EXPECT_EQ(hint, c.hintAfter) << c.usage;
        EXPECT_EQ(node.lightProbeProxyVolumeIndex, c.volume);
        // Without an anchor the node's own box selects reflection probes.
        EXPECT_EQ(node.probeAnchorBounds.center, Vector3f(1, 2, 3));
        EXPECT_EQ(node.forcedReflectionProbeIndex, -1);
        if (c.valid)
        {
            EXPECT_EQ(node.lightProbeWeights, Vector4f(0.1f, 0.2f, 0.3f, 0.4f));
            EXPECT_EQ(s_SearchedAt, Vector3f(1, 2, 3));
            EXPECT_EQ(s_SearchedFrom, 5);
        }
        if (c.usage == 3)
        {
            EXPECT_EQ(node.lightProbeWeights, Vector4f(0, 0, 0, 0));
        }
    }
}
} // namespace

namespace
{
TEST(BaseRenderer, GeometryForTheCurrentCameraGoesToItsTypesListAlone)
{
    static std::vector<std::pair<BaseRenderer*, float>> calls;
    calls.clear();
    auto record = [](BaseRenderer* const* renderers, int32_t count, const RendererViewContext* context) {
        for (int32_t i = 0; i < count; ++i)
            calls.emplace_back(renderers[i], context->farClip);
    };
    GetRendererTypeCallbacks(kRendererTrail).Register(record);
    StandInRenderer trail(0, kRendererTrail);
    trail.PrepareGeometryForCurrentCamera(); // no render manager: nothing
    EXPECT_TRUE(calls.empty());
    {
        ScopedTestHook<CurrentCameraViewFunction> noCamera(gCurrentCameraViewHook, [](RendererViewContext&) { return false; });
        trail.PrepareGeometryForCurrentCamera();
        EXPECT_TRUE(calls.empty());
    }
    {
        ScopedTestHook<CurrentCameraViewFunction> camera(gCurrentCameraViewHook, [](RendererViewContext& c) {
            c.farClip = 250;
            return true;
        });
        trail.PrepareGeometryForCurrentCamera();
    }
    GetRendererTypeCallbacks(kRendererTrail).Unregister(record);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, &trail);
    EXPECT_EQ(calls[0].second, 250.0f);
}
} // namespace
