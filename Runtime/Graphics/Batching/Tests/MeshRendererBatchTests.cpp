// Mesh renderers' nodes drawn through the batch draw they carry, on the recording device.
#include <cstring>
#include <optional>
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/Batching/MeshBatch.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/MeshDraws.h"
#include "Runtime/Graphics/Mesh/MeshGfxServices.h"
#include "Runtime/Graphics/Mesh/SharedGeometry.h"
#include "Runtime/Graphics/Renderer/Tests/RendererTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

namespace
{
class MeshRendererBatchTest : public RendererTest
{
protected:
    RecordingGfxDevice device;
    std::optional<RenderNodeQueue> nodes{std::in_place, kMemTempJobAlloc};
    RenderNodeQueue& queue = *nodes;

    void SetUp() override
    {
        InitializeJobSystem(2); // dynamic batches are written on jobs
        RendererTest::SetUp();
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        InstallMeshGfxServices();
        InstallMeshBatching(); // as start-up does
        ResetSharedGeometryModeForTests();
    }
    void TearDown() override
    {
        queue.WaitForJobs();
        nodes.reset(); // the nodes' references go before their meshes
        RendererTest::TearDown();
        ReleaseAllSharedGeometry(device);
        UninstallMeshBatching();
        UninstallMeshGfxServices();
        SetRealGfxDevice(nullptr);
        SetGfxDevice(nullptr);
        StopJobQueues();
        CleanupJobSystem();
    }

    // A unit square in the xy plane: four vertices, two triangles.
    Mesh& MakeSquare()
    {
        Mesh* mesh = CreateObjectFromCode<Mesh>(kInitAfterLoadInstantiate);
        objects.push_back(mesh->GetInstanceID());
        const Vector3f corners[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
        mesh->SetVertices(corners, 4);
        const uint32_t triangles[6] = {0, 1, 2, 0, 2, 3};
        mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles);
        mesh->RecalculateBounds();
        return *mesh;
    }

    // The nodes of the given renderers as the culling path makes them, in their order.
    void PrepareNodes(const std::vector<MeshRenderer*>& renderers)
    {
        Scene().UpdateAllRenderers();
        std::vector<int32_t> handles;
        for (MeshRenderer* r : renderers)
            handles.push_back(r->GetSceneHandle());
        IndexList lists[kPrepareRenderNodeListCount];
        RendererCullData cullData[kPrepareRenderNodeListCount] = {};
        lists[kDynamicRenderers] = IndexList(handles.data(), int32_t(handles.size()), int32_t(handles.size()));
        cullData[kDynamicRenderers] = RendererCullData{Scene().GetBounds(), Scene().GetNodes(), Scene().GetRendererCount()};
        RenderNodePrepareHeader* h = PrepareRenderNodesBegin(queue, lists, cullData, nullptr, 0, 0, nullptr);
        ASSERT_NE(h, nullptr);
        PrepareRenderNodesEnd(h, nullptr, 0);
        ASSERT_EQ(queue.nodeCount, int32_t(renderers.size()));
    }

    void DrawAll(std::vector<RenderNodeBatchEntry> entries)
    {
        MeshNodePass channels{1}; // positions
        RenderNodeBatchPass pass;
        pass.drawContext = &channels;
        const RenderNode& first = queue.nodes[entries[0].nodeIndex];
        ASSERT_NE(first.batchDrawCallback, nullptr);
        device.ClearLog();
        first.batchDrawCallback(device, queue, entries.data(), int32_t(entries.size()), 1, pass);
        queue.WaitForJobs();
    }
};

TEST_F(MeshRendererBatchTest, MeshNodesCarryTheStandardBatchDraw)
{
    Mesh& square = MakeSquare();
    MeshRenderer& r = MakeMeshRenderer("square", &square);
    PrepareNodes({&r});
    const RenderNode& node = queue.nodes[0];
    EXPECT_EQ(node.batchDrawCallback, &RenderMeshBatch);
    EXPECT_TRUE(IsMeshBatchFunction(node));

    RenderNode other = {};
    EXPECT_FALSE(IsMeshBatchFunction(other));
    other.batchDrawCallback = [](GfxDevice&, RenderNodeQueue&, const RenderNodeBatchEntry*, int32_t, uint32_t, const RenderNodeBatchPass&) {};
    EXPECT_FALSE(IsMeshBatchFunction(other));
}

TEST_F(MeshRendererBatchTest, SmallMeshNodesAreDrawnAsOneDynamicBatch)
{
    Mesh& square = MakeSquare();
    const float offsets[3] = {10, 20, 30};
    std::vector<MeshRenderer*> renderers;
    for (float x : offsets)
    {
        MeshRenderer& r = MakeMeshRenderer("square", &square);
        TransformOf(r).SetLocalPosition(Vector3f(x, 0, 5));
        renderers.push_back(&r);
    }
    PrepareNodes(renderers);
    DrawAll({{0, 0}, {1, 0}, {2, 0}});

    // Three squares in one draw: 3 x 6 indices over 3 x 4 vertices (the dynamic draw issues the
    // one buffer draw).
    EXPECT_EQ(device.Count("DrawBuffers"), 1);
    ASSERT_EQ(device.Count("DrawDynamicBuffers"), 1);
    const std::string draw = device.Table({"DrawDynamicBuffers"})[0];
    EXPECT_NE(draw.find("{0,0,18,0,0,12,0}, 1"), std::string::npos) << draw;

    // In world space, in node order, each square's indices rebased past the vertices before it.
    const ThreadSharedGeometry& shared = GetThreadSharedGeometry();
    const std::vector<uint8_t>& vertexBytes = NullGfxDevice::BufferBytes(shared.vertex.buffer);
    const std::vector<uint8_t>& indexBytes = NullGfxDevice::BufferBytes(shared.index.buffer);
    ASSERT_GE(vertexBytes.size(), 12u * 12);
    ASSERT_GE(indexBytes.size(), 18u * 2);
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    for (int n = 0; n < 3; ++n)
    {
        const RenderNode& node = queue.nodes[n];
        float x = 0;
        for (int i = 0; i < 3; ++i)
            if (node.rendererInstanceID == renderers[i]->GetInstanceID())
                x = offsets[i];
        for (int v = 0; v < 4; ++v)
        {
            float p[3];
            std::memcpy(p, vertexBytes.data() + (n * 4 + v) * 12, 12);
            EXPECT_EQ(p[0], x + corners[v][0]) << "node " << n << " vertex " << v;
            EXPECT_EQ(p[1], corners[v][1]);
            EXPECT_EQ(p[2], 5.0f);
        }
        for (int i = 0; i < 6; ++i)
        {
            uint16_t index;
            std::memcpy(&index, indexBytes.data() + (n * 6 + i) * 2, 2);
            EXPECT_EQ(index, triangles[i] + 4 * n);
        }
    }
}

TEST_F(MeshRendererBatchTest, StaticallyBatchedNodesOfOneCombinedMeshMergeIntoOneRecord)
{
    // Submesh i: three 16-bit indices from byte 6i over vertices 3i to 3i + 2.
    Mesh& combined = MakeMesh(3);
    std::vector<MeshRenderer*> renderers;
    for (uint16_t i = 0; i < 3; ++i)
    {
        MeshRenderer& r = MakeMeshRenderer("part", &combined);
        r.SetStaticBatchInfo(i, 1);
        renderers.push_back(&r);
    }
    PrepareNodes(renderers);
    for (int n = 0; n < 3; ++n)
    {
        EXPECT_EQ(queue.nodes[n].drawKind, 1u);
        EXPECT_EQ(static_cast<const MeshNodeData*>(queue.nodes[n].nodeData)->staticBatchId, combined.GetInstanceID());
    }
    DrawAll({{0, 0}, {1, 1}, {2, 2}});

    // One record: topology 0 from byte 0, 9 indices, base vertex 0, vertices 0 to 8.
    ASSERT_EQ(device.Count("DrawBuffers"), 1);
    EXPECT_EQ(device.Count("DrawDynamicBuffers"), 0);
    const std::string draw = device.Table({"DrawBuffers"})[0];
    EXPECT_NE(draw.find("{0,0,9,0,0,9,0}, 1,"), std::string::npos) << draw;
}

TEST_F(MeshRendererBatchTest, ARunOfOneNodeIsDrawnByItsOwnDraw)
{
    Mesh& mesh = MakeMesh(2);
    MeshRenderer& r = MakeMeshRenderer("alone", &mesh);
    PrepareNodes({&r});
    DrawAll({{0, 1}});

    // The node's submesh 1: three indices from byte 6 over vertices 3 to 5.
    EXPECT_EQ(device.Count("DrawDynamicBuffers"), 0);
    ASSERT_EQ(device.Count("DrawBuffers"), 1);
    const std::string draw = device.Table({"DrawBuffers"})[0];
    EXPECT_NE(draw.find("{0,6,3,0,3,3,1}, 1,"), std::string::npos) << draw;
}
} // namespace
