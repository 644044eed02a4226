#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/Camera/Tests/StandInRenderers.h"
#include "Runtime/Graphics/Quality/LODGroupServices.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/RenderNodePageAllocator.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Threads/Thread.h"

namespace
{
constexpr uint32_t kTestType = 2; // a code no renderer of this system uses

// Five visible lists over one scene list each; every stand-in is named by its layer, which is
// its position across all lists.
class RenderNodeQueueTest : public testing::Test
{
protected:
    void SetUp() override { InitializeJobSystem(4); }
    void TearDown() override
    {
        ClearPrepareRenderNodesCallbacks(kTestType);
        StopJobQueues();
        CleanupJobSystem();
        s_Visits.clear();
    }
    void MakeLists(std::initializer_list<int32_t> counts)
    {
        int32_t list = 0, name = 0;
        for (int32_t count : counts)
        {
            for (int32_t i = 0; i < count; ++i)
            {
                renderers.push_back(std::make_unique<StandInRenderer>(name++, kTestType));
                SceneNode node;
                node.renderer = renderers.back().get();
                nodes[list].push_back(node);
                indices[list].push_back(count - 1 - i); // visible lists need not be in node order
            }
            ++list;
        }
        for (int32_t l = 0; l < kPrepareRenderNodeListCount; ++l)
        {
            lists[l] = IndexList(indices[l].data(), int32_t(indices[l].size()), int32_t(indices[l].size()));
            cullData[l] = RendererCullData{nullptr, nodes[l].data(), int32_t(nodes[l].size())};
        }
    }
    std::vector<int32_t> Names(const RenderNodeQueue& queue) const
    {
        std::vector<int32_t> names;
        for (int32_t i = 0; i < queue.nodeCount; ++i)
            names.push_back(queue.nodes[size_t(i)].rendererInstanceID);
        return names;
    }
    static std::vector<int32_t> Sorted(std::vector<int32_t> v)
    {
        std::sort(v.begin(), v.end());
        return v;
    }
    static std::vector<int32_t> Iota(int32_t n)
    {
        std::vector<int32_t> v;
        v.resize(size_t(n));
        for (int32_t i = 0; i < n; ++i)
            v[size_t(i)] = i;
        return v;
    }

    // Job callback: records the visit and writes the node itself.
    static void PrepareOnJob(RenderNodePrepareJob& job)
    {
        const uint32_t type = job.CurrentSceneNode().renderer->GetRendererType();
        while (job.position < job.end && job.CurrentSceneNode().renderer->GetRendererType() == type)
        {
            const SceneNode& node = job.CurrentSceneNode();
            StandInRenderer& r = *static_cast<StandInRenderer*>(node.renderer);
            s_Visits.push_back(r.GetLayer());
            if (!node.IsRemoved())
            {
                PageAllocationCursor unused;
                r.AddAsRenderNode(*job.header->queue, AddRenderNodeArgs{0, uint32_t(job.nextNode), &unused, nullptr});
                ++job.nextNode;
            }
            ++job.position;
        }
    }
    static void PrepareOnMainThread(RenderNodePrepareJob& job)
    {
        const SceneNode& node = job.CurrentSceneNode();
        if (!node.IsRemoved())
        {
            PageAllocationCursor unused;
            node.renderer->AddAsRenderNode(*job.header->queue, AddRenderNodeArgs{0, uint32_t(job.nextNode), &unused, nullptr});
            ++job.nextNode;
        }
        ++job.position;
    }

    static inline std::vector<int32_t> s_Visits; // job threads append under a lock

    std::vector<std::unique_ptr<StandInRenderer>> renderers;
    std::vector<SceneNode> nodes[kPrepareRenderNodeListCount];
    std::vector<int32_t> indices[kPrepareRenderNodeListCount];
    IndexList lists[kPrepareRenderNodeListCount];
    RendererCullData cullData[kPrepareRenderNodeListCount];
    RenderNodeQueue queue{kMemTempJobAlloc};
};

TEST_F(RenderNodeQueueTest, DefaultCallbacksDeferEverythingAndTheMainThreadFlattensIt)
{
    MakeLists({0, 300, 0, 10, 0});
    RenderNodePrepareHeader* h = PrepareRenderNodesBegin(queue, lists, cullData, nullptr, 0, 0, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->jobCount, 3); // 310 renderers, at least 128 each
    EXPECT_TRUE(PrepareRenderNodesEnd(h, nullptr, 0));
    EXPECT_EQ(queue.nodeCount, 310);
    EXPECT_EQ(queue.nodes.size(), 310u);
    // Every renderer once, whichever range crossed the list boundary.
    EXPECT_EQ(Sorted(Names(queue)), Iota(310));
}

TEST_F(RenderNodeQueueTest, JobsThatWriteThemselvesVisitEveryRendererOnce)
{
    RegisterPrepareRenderNodesCallbacks(kTestType, &PrepareOnMainThread, [](RenderNodePrepareJob& job) {
        static std::mutex lock;
        std::lock_guard<std::mutex> guard(lock);
        PrepareOnJob(job);
    });
    MakeLists({0, 300, 0, 10, 0});
    EXPECT_TRUE(PrepareRenderNodesEnd(PrepareRenderNodesBegin(queue, lists, cullData, nullptr, 0, 0, nullptr), nullptr, 0));
    EXPECT_EQ(Sorted(s_Visits), Iota(310));
    EXPECT_EQ(Sorted(Names(queue)), Iota(310));
}

TEST_F(RenderNodeQueueTest, AJobDeferringItsWholeRangeLeavesAGapThatLaterNodesClose)
{
    // One list of 384, three jobs of 128. The visible list runs backwards, so the first job
    // meets names 383..256: it defers them all; the others write their own nodes.
    MakeLists({384, 0, 0, 0, 0});
    struct Defer
    {
        static void Job(RenderNodePrepareJob& job)
        {
            while (job.position < job.end)
            {
                BaseRenderer& r = *job.CurrentSceneNode().renderer;
                if (r.GetLayer() >= 256)
                    job.DeferToMainThread();
                else
                {
                    PageAllocationCursor unused;
                    r.AddAsRenderNode(*job.header->queue, AddRenderNodeArgs{0, uint32_t(job.nextNode), &unused, nullptr});
                    ++job.nextNode;
                }
                ++job.position;
            }
        }
    };
    RegisterPrepareRenderNodesCallbacks(kTestType, &PrepareOnMainThread, &Defer::Job);
    RenderNodePrepareHeader* h = PrepareRenderNodesBegin(queue, lists, cullData, nullptr, 0, 0, nullptr);
    ASSERT_EQ(h->jobCount, 3);
    EXPECT_TRUE(PrepareRenderNodesEnd(h, nullptr, 0));
    ASSERT_EQ(queue.nodeCount, 384);
    const std::vector<int32_t> names = Names(queue);
    // Slots 0..255 hold the jobs' own nodes (job 0's gap filled from the end of job 2, then
    // job 1); the 128 deferred renderers follow, in job order.
    EXPECT_EQ(Sorted(std::vector<int32_t>(names.begin(), names.begin() + 256)), Iota(256));
    std::vector<int32_t> deferred(names.begin() + 256, names.end());
    std::vector<int32_t> expectedDeferred;
    for (int32_t name = 383; name >= 256; --name)
        expectedDeferred.push_back(name);
    EXPECT_EQ(deferred, expectedDeferred);
    // The gap was filled from the end of the last job: slot 0 holds its last node (name 0),
    // and job 1's nodes stayed where they were.
    EXPECT_EQ(names[0], 0);
    EXPECT_EQ(names[127], 127);
    EXPECT_EQ(names[128], 255);
}

TEST_F(RenderNodeQueueTest, RemovedRenderersGetNoNodeFromEitherCallback)
{
    MakeLists({200, 0, 0, 0, 0});
    nodes[0][5].flags |= kSceneNodeRemovedWhileLocked;
    nodes[0][150].flags |= kSceneNodeRemovedWhileLocked;
    PrepareRenderNodesEnd(PrepareRenderNodesBegin(queue, lists, cullData, nullptr, 0, 0, nullptr), nullptr, 0);
    EXPECT_EQ(queue.nodeCount, 198);
    std::vector<int32_t> expected = Iota(200);
    expected.erase(std::remove_if(expected.begin(), expected.end(), [](int32_t n) { return n == 5 || n == 150; }), expected.end());
    EXPECT_EQ(Sorted(Names(queue)), expected);
}

TEST_F(RenderNodeQueueTest, IntermediateRenderersAloneStartAtSlotZero)
{
    MakeLists({0, 0, 0, 0, 0});
    IntermediateRendererList scene;
    for (int i = 0; i < 3; ++i)
    {
        IntermediateRenderer* r = new IntermediateRenderer;
        r->Initialize(Matrix4x4f::identity, AABB(Vector3f(float(i), 0, 0), Vector3f(1, 1, 1)), 0, i, 1, true);
        scene.Add(r, 1);
    }
    IntermediateRendererList* extra[] = {&scene};
    RenderNodePrepareHeader* h = PrepareRenderNodesBegin(queue, lists, cullData, nullptr, 3, kPrepareProjectorNodes, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->jobCount, 0);
    EXPECT_TRUE(PrepareRenderNodesEnd(h, extra, 1));
    ASSERT_EQ(queue.nodeCount, 3);
    EXPECT_EQ(queue.projectorNodeCount, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(queue.nodes[size_t(i)].transform.worldAABB.center.x, float(i));
}

// The default callbacks hand each renderer the fade of its LOD group, read from the LOD record
// its node names; a node without a group or LOD mask fades by 0.
TEST_F(RenderNodeQueueTest, DefaultCallbacksFadeEachNodeByItsGroupInItsOwnLODRecord)
{
    MakeLists({3, 0, 0, 0, 0});
    nodes[0][0].flags |= 2; // group 2, no LOD mask
    nodes[0][1].flags |= 2;
    nodes[0][1].lodMask = 4;
    nodes[0][1].lodDataIndex = 1;
    nodes[0][2].lodMask = 4; // no group
    const uint8_t masks0[3] = {0, 0, 1}, masks1[3] = {0, 0, 6};
    const float fades0[3] = {0, 0, 0.25f}, fades1[3] = {0, 0, 0.5f};
    const LODDataArray lod[2] = {{masks0, fades0, 3}, {masks1, fades1, 3}};
    LODGroupServices lodServices;
    lodServices.fadeValue = [](uint8_t node, uint8_t active, float f) { return float(node) * 100 + float(active) * 10 + f; };
    ScopedSlotInstall<const LODGroupServices> fade(gLODGroupServices, &lodServices);
    PrepareRenderNodesEnd(PrepareRenderNodesBegin(queue, lists, cullData, lod, 0, 0, nullptr), nullptr, 0);
    ASSERT_EQ(queue.nodeCount, 3);
    std::vector<float> byName(3);
    for (int32_t i = 0; i < 3; ++i)
        byName[size_t(queue.nodes[size_t(i)].rendererInstanceID)] = queue.nodes[size_t(i)].lodFade;
    EXPECT_EQ(byName, (std::vector<float>{0.0f, 460.5f, 0.0f}));
}

namespace
{
// Adds a node naming its key when `touches` is set; records the slot it was offered.
struct StandInProjector : RenderNodeProjector
{
    explicit StandInProjector(bool touchesNodes) : touches(touchesNodes) {}
    int32_t AddProjectorNode(int32_t key, int32_t nodeIndex, RenderNodeQueue& queue, PageAllocationCursor&) override
    {
        offered.push_back(nodeIndex);
        if (!touches)
            return 0;
        std::memset(static_cast<void*>(&queue.nodes[size_t(nodeIndex)]), 0, sizeof(RenderNode));
        queue.nodes[size_t(nodeIndex)].nodeKind = kProjectorRenderNode;
        queue.nodes[size_t(nodeIndex)].layer = uint32_t(key);
        return 1;
    }
    bool touches;
    std::vector<int32_t> offered;
};
} // namespace

// Projectors follow the renderer nodes in key order, each offered the next free slot, and
// only when the flag asks for them.
TEST_F(RenderNodeQueueTest, ProjectorNodesFollowTheRendererNodesInKeyOrder)
{
    const bool ownsManager = GetRenderManagerPtr() == nullptr;
    CreateRenderManager();
    StandInProjector quiet(false), first(true), second(true);
    GetRenderManager().AddProjector(9, second);
    GetRenderManager().AddProjector(4, quiet);
    GetRenderManager().AddProjector(2, first);
    MakeLists({5, 0, 0, 0, 0});

    RenderNodePrepareHeader* h = PrepareRenderNodesBegin(queue, lists, cullData, nullptr, 0, kPrepareProjectorNodes, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(queue.nodes.size(), 8u); // slots for every projector
    EXPECT_TRUE(PrepareRenderNodesEnd(h, nullptr, 0));
    EXPECT_EQ(queue.nodeCount, 5);
    EXPECT_EQ(queue.projectorNodeCount, 2);
    ASSERT_EQ(queue.nodes.size(), 7u);
    EXPECT_EQ(queue.nodes[5].layer, 2u);
    EXPECT_EQ(queue.nodes[6].layer, 9u);
    EXPECT_EQ(first.offered, std::vector<int32_t>{5});
    EXPECT_EQ(quiet.offered, std::vector<int32_t>{6});
    EXPECT_EQ(second.offered, std::vector<int32_t>{6});

    RenderNodeQueue without{kMemTempJobAlloc};
    PrepareRenderNodesEnd(PrepareRenderNodesBegin(without, lists, cullData, nullptr, 0, 0, nullptr), nullptr, 0);
    EXPECT_EQ(without.projectorNodeCount, 0);
    EXPECT_EQ(without.nodes.size(), 5u);
    EXPECT_EQ(first.offered.size(), 1u);
    for (int32_t key : {2, 4, 9})
        GetRenderManager().RemoveProjector(key);
    if (ownsManager)
        DestroyRenderManager();
}

namespace
{
// Keeps the light-probe context it was handed.
struct Probed : IntermediateRenderer
{
    int32_t AddAsRenderNode(RenderNodeQueue& q, const AddRenderNodeArgs& args) override
    {
        seen = args.lightProbeContext;
        return IntermediateRenderer::AddAsRenderNode(q, args);
    }
    static inline const LightProbeContext* seen = nullptr;
};
} // namespace

// Intermediate renderers get the preparation's light-probe context only when it flattens probes.
TEST_F(RenderNodeQueueTest, IntermediateRenderersGetTheProbeContextOnlyWhenProbesAreFlattened)
{
    MakeLists({0, 0, 0, 0, 0});
    const LightProbeContext context;
    for (const uint32_t flags : {uint32_t(kPrepareLightProbes), 0u})
    {
        IntermediateRendererList scene;
        Probed* r = new Probed;
        r->Initialize(Matrix4x4f::identity, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), 0, 0, 1, true);
        scene.Add(r, 1);
        IntermediateRendererList* extra[] = {&scene};
        RenderNodeQueue own{kMemTempJobAlloc};
        Probed::seen = reinterpret_cast<const LightProbeContext*>(&own);
        PrepareRenderNodesEnd(PrepareRenderNodesBegin(own, lists, cullData, nullptr, 1, flags, nullptr, &context), extra, 1);
        EXPECT_EQ(Probed::seen, flags != 0 ? &context : nullptr) << flags;
    }
}

TEST_F(RenderNodeQueueTest, NothingToPrepare)
{
    MakeLists({0, 0, 0, 0, 0});
    EXPECT_EQ(PrepareRenderNodesBegin(queue, lists, cullData, nullptr, 0, 3, nullptr), nullptr);
    EXPECT_FALSE(PrepareRenderNodesEnd(nullptr, nullptr, 0));
    EXPECT_EQ(queue.nodeCount, 0);
    EXPECT_TRUE(queue.nodes.empty());
    EXPECT_FALSE(RegisterPrepareRenderNodesCallbacks(16, &PrepareOnMainThread, &PrepareOnMainThread));
}

TEST_F(RenderNodeQueueTest, QueueWaitsForTheJobsThatReadIt)
{
    std::atomic<int> ran{0};
    JobFence fence;
    ScheduleJob(
        fence, [](void* counter) { static_cast<std::atomic<int>*>(counter)->fetch_add(1); }, &ran);
    queue.AddFence(fence);
    queue.AddFence(JobFence());
    queue.WaitForJobs();
    EXPECT_EQ(ran.load(), 1);
    EXPECT_TRUE(queue.fences.empty());
}

namespace
{
int s_Cleanups = 0;
void CountCleanup(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    ++s_Cleanups;
    queue.nodes[nodeIndex].nodeData = nullptr;
}
} // namespace

// Long enough that the sheets are released on jobs: every node's references still drop once,
// and every clean-up still runs.
TEST_F(RenderNodeQueueTest, ALongQueueReleasesEveryNodesSheetsOnce)
{
    ASSERT_TRUE(CurrentThreadIsMainThread());
    constexpr uint32_t kNodes = 3000;
    ShaderPropertySheet* shared = VX_NEW(ShaderPropertySheet, kMemDefault, kMemDefault);
    std::vector<ShaderPropertySheet*> own;
    queue.nodes.resize_uninitialized(kNodes);
    std::memset(static_cast<void*>(queue.nodes.data()), 0, sizeof(RenderNode) * kNodes);
    PageAllocationCursor cursor(queue.pageAllocator);
    for (uint32_t i = 0; i < kNodes; ++i)
    {
        RenderNode& node = queue.nodes[i];
        node.cleanupCallback = i % 2 == 0 ? &CountCleanup : nullptr;
        if (i % 3 == 0)
        {
            FlattenCustomProps(&shared, 1, cursor, node);
            continue;
        }
        own.push_back(VX_NEW(ShaderPropertySheet, kMemDefault, kMemDefault));
        ShaderPropertySheet* sheets[2] = {own.back(), i % 3 == 1 ? shared : nullptr};
        node.materialCount = 2;
        FlattenCustomProps(sheets, 2, cursor, node);
    }
    ASSERT_EQ(shared->GetRefCount(), 1 + int(kNodes / 3) + int(kNodes / 3));
    s_Cleanups = 0;
    ReleaseRenderNodes(queue, 0, kNodes);
    EXPECT_EQ(s_Cleanups, int(kNodes / 2));
    EXPECT_EQ(shared->GetRefCount(), 1);
    for (ShaderPropertySheet* sheet : own)
    {
        EXPECT_EQ(sheet->GetRefCount(), 1);
        sheet->Release();
    }
    shared->Release();
    queue.nodes.clear();
    queue.pageAllocator.ReleaseAll();
}

TEST_F(RenderNodeQueueTest, SharedSceneIsMadeOncePerCullAndOutlivesIt)
{
    MakeLists({0, 0, 0, 0, 0});
    std::vector<std::unique_ptr<StandInRenderer>> seen;
    std::vector<SceneNode> sceneNodes(20);
    std::vector<AABB> bounds(20, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    SharedRendererScene* shared = nullptr;
    {
        CullResults results;
        for (int32_t i = 0; i < 20; ++i)
        {
            seen.push_back(std::make_unique<StandInRenderer>(i));
            sceneNodes[size_t(i)].renderer = seen.back().get();
            sceneNodes[size_t(i)].sceneMask = 1;
        }
        results.parameters.renderers[kDynamicRenderers] = RendererCullData{bounds.data(), sceneNodes.data(), 20};
        results.AllocateVisibleLists();
        for (int32_t i = 0; i < 12; ++i)
            results.visibleLists[kDynamicRenderers][i] = i;
        results.visibleLists[kDynamicRenderers].size = 12;
        IntermediateRendererList cameraList;
        cameraList.Add(new IntermediateRenderer, 1);
        results.intermediateRendererLists[1] = &cameraList;

        shared = results.GetOrCreateSharedRendererScene();
        EXPECT_EQ(results.GetOrCreateSharedRendererScene(), shared);
        ASSERT_EQ(shared->renderNodeQueue.nodeCount, 13);
        // The visible renderers first, then the camera's one-frame renderer.
        const std::vector<int32_t> names = Names(shared->renderNodeQueue);
        EXPECT_EQ(Sorted(std::vector<int32_t>(names.begin(), names.begin() + 12)), Iota(12));
        EXPECT_EQ(shared->renderNodeQueue.nodes[12].renderer->GetRendererType(), uint32_t(kRendererIntermediate));
        shared->AddRef(); // a render-loop scratch object keeps it
    }
    EXPECT_EQ(shared->GetRefCount(), 1);
    EXPECT_EQ(shared->renderNodeQueue.nodeCount, 13);
    shared->Release();
}

// The lightmap settings as the shared scene sees them: a block whose holders are counted.
struct CountingLightmaps : ILightmapLightProbes
{
    int block = 0;
    int held = 0;
    LightProbes* GetLightProbes() override { return nullptr; }
    float GetRealtimeProbeIntensity() override { return 1.0f; }
    void* AcquireSharedLightmapData() override
    {
        ++held;
        return &block;
    }
    void ReleaseSharedLightmapData(void* released) override
    {
        EXPECT_EQ(released, &block);
        --held;
    }
    bool IsRealtimeGIEnabled() override { return true; }
};
dynamic_array<ProxyVolumeRecord> s_ManagerRecords(kMemDefault);
void CopyManagerRecords(dynamic_array<ProxyVolumeRecord>& destination) { destination = s_ManagerRecords; }

TEST_F(RenderNodeQueueTest, TheSharedSceneKeepsItsOwnProxyVolumesAndTheLightmapBlockUntilItsLastRelease)
{
    CountingLightmaps lightmaps;
    ScopedSlotInstall<ILightmapLightProbes> installLightmaps{gLightmapLightProbes, &lightmaps};
    ScopedSlotInstall<ProxyVolumeRecordsSnapshotFunction> installVolumes{gProxyVolumeRecordsSnapshot, &CopyManagerRecords};
    s_ManagerRecords.resize_initialized(2, ProxyVolumeRecord{});
    s_ManagerRecords[0].textureA = 7;
    s_ManagerRecords[1].textureA = 8;
    SharedRendererScene* shared = nullptr;
    {
        CullResults results;
        shared = results.GetOrCreateSharedRendererScene();
        shared->AddRef(); // a render-loop scratch object keeps it
        EXPECT_EQ(lightmaps.held, 1);
    }
    // The manager moves on; the scene still draws with the records of its frame.
    s_ManagerRecords[0].textureA = 70;
    s_ManagerRecords.resize_initialized(3, ProxyVolumeRecord{});
    ASSERT_EQ(shared->proxyVolumes.size(), 2u);
    EXPECT_EQ(shared->proxyVolumes[0].textureA, 7u);
    EXPECT_EQ(shared->proxyVolumes[1].textureA, 8u);
    EXPECT_TRUE(shared->realtimeGIEnabled);
    EXPECT_EQ(shared->lightmapSharedData, &lightmaps.block);
    EXPECT_EQ(lightmaps.held, 1);
    shared->Release();
    EXPECT_EQ(lightmaps.held, 0);
    s_ManagerRecords.clear_dealloc();
}

TEST_F(RenderNodeQueueTest, RendererTypeListsAreInvokedOnlyForTypesWithVisibleRenderers)
{
    static int calls[kRendererTypeCount];
    std::fill(std::begin(calls), std::end(calls), 0);
    auto count = [](BaseRenderer* const* renderers, int32_t n, const RendererViewContext*) { calls[renderers[0]->GetRendererType()] += n; };
    GetRendererTypeCallbacks(kRendererLine).Register(count);
    GetRendererTypeCallbacks(kRendererTrail).Register(count);
    {
        CullResults results;
        StandInRenderer line(0, kRendererLine);
        results.visibleRenderersByType[kRendererLine].push_back(&line);
        results.visibleRenderersByType[kRendererLine].push_back(&line);
        RendererViewContext context{};
        results.InvokeRendererTypeCallbacks(context);
    }
    GetRendererTypeCallbacks(kRendererLine).Unregister(count);
    GetRendererTypeCallbacks(kRendererTrail).Unregister(count);
    EXPECT_EQ(calls[kRendererLine], 2);
    EXPECT_EQ(calls[kRendererTrail], 0);
}
TEST_F(RenderNodeQueueTest, TypeCodesPastTheTableUseTheDefaultCallbacks)
{
    MakeLists({0, 200, 0, 0, 0});
    StandInRenderer odd(1000, 40);
    nodes[1][7].renderer = &odd;
    EXPECT_TRUE(PrepareRenderNodesEnd(PrepareRenderNodesBegin(queue, lists, cullData, nullptr, 0, 0, nullptr), nullptr, 0));
    EXPECT_EQ(queue.nodeCount, 200);
    const std::vector<int32_t> names = Names(queue);
    EXPECT_EQ(std::count(names.begin(), names.end(), 1000), 1);
}
} // namespace
