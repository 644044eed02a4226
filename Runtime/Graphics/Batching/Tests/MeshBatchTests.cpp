#include "Runtime/Graphics/Batching/MeshBatch.h"
#include "Runtime/Graphics/Batching/DynamicBatchJobs.h"
#include "Runtime/Graphics/Batching/Tests/BatchingTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/MeshGfxServices.h"
#include "Runtime/Graphics/Mesh/SharedGeometry.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

namespace
{
// A mesh of `vertices` vertices with the given float channels in stream 0 and one sub-mesh.
struct HandMesh
{
    SharedMeshData data{kMemTempAlloc};
    HandMesh(uint32_t vertices, std::initializer_list<std::pair<int, int>> channels, uint32_t indices = 6)
    {
        ChannelFormat formats[kShaderChannelCount] = {};
        uint32_t mask = 0;
        for (auto [channel, dimension] : channels)
            formats[channel] = ChannelFormat{0, uint8_t(dimension)}, mask |= 1u << channel;
        data.vertexData.Resize(vertices, mask, 0, kVertexStreamsDefault, formats);
        data.indexBuffer.resize_initialized(indices * 2, 0);
        data.subMeshes.resize_initialized(1); // a new mesh data holds one empty sub-mesh already
        SubMesh& sub = data.subMeshes[0];
        sub.indexCount = indices;
        sub.vertexCount = vertices;
    }
};

using MeshBatch = BatchingTest;

TEST_F(MeshBatch, SmallMeshesOfBatchableLayoutsAreDynamicallyBatched)
{
    const uint32_t three = 0b10011; // position, normal, uv0
    struct Case
    {
        const char* what;
        uint32_t vertices;
        uint32_t mask;
        bool indices;
        uint32_t subMeshFlag;
        bool batched;
    };
    const Case cases[] = {
        {"300 vertices, 3 channels (900)", 300, three, true, 0, true},
        {"301 vertices", 301, three, true, 0, false},
        {"300 vertices, 4 channels (1200)", 300, three | 1u << 3, true, 0, false},
        {"225 vertices, 4 channels (900)", 225, three | 1u << 3, true, 0, true},
        {"no index bytes in memory", 100, three, false, 0, false},
        {"sub-mesh flag", 100, three, true, 1, false},
    };
    for (const Case& c : cases)
    {
        HandMesh mesh(c.vertices, {{0, 3}, {1, 3}, {4, 2}});
        if (!c.indices)
            mesh.data.indexBuffer.clear();
        EXPECT_EQ(CanDynamicBatch(mesh.data, c.mask, c.vertices, c.subMeshFlag), c.batched) << c.what;
    }
}

TEST_F(MeshBatch, VertexLayoutsAreBatchableOnlyWhenPackedInStreamZero)
{
    const auto layout = [](std::initializer_list<std::pair<int, VertexChannelsInfo::Channel>> channels) {
        VertexChannelsInfo l = {};
        for (auto [c, info] : channels)
            l.channels[c] = info;
        return l;
    };
    const uint32_t all = 0x3FFF;
    struct Case
    {
        const char* what;
        VertexChannelsInfo layout;
        bool batchable;
    };
    const Case cases[] = {
        {"position, normal, uv", layout({{0, {0, 0, 0, 3}}, {1, {0, 12, 0, 3}}, {4, {0, 24, 0, 2}}}), true},
        {"tangent after normal", layout({{0, {0, 0, 0, 3}}, {1, {0, 12, 0, 3}}, {2, {0, 24, 0, 4}}}), true},
        {"position not at 0", layout({{0, {0, 4, 0, 3}}}), false},
        {"half normal", layout({{0, {0, 0, 0, 3}}, {1, {0, 12, 1, 3}}}), false},
        {"position of 4", layout({{0, {0, 0, 0, 4}}}), false},
        {"uv in stream 1", layout({{0, {0, 0, 0, 3}}, {4, {1, 0, 0, 2}}}), false},
        {"gap between uv0 and uv1", layout({{0, {0, 0, 0, 3}}, {4, {0, 12, 0, 2}}, {5, {0, 24, 0, 2}}}), false},
        {"three colour bytes", layout({{0, {0, 0, 0, 3}}, {3, {0, 12, 2, 3}}}), false},
        {"four colour bytes", layout({{0, {0, 0, 0, 3}}, {3, {0, 12, 2, 4}}}), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsVertexLayoutBatchable(c.layout, all), c.batchable) << c.what;
}

TEST_F(MeshBatch, AJobBatchsVertexBudgetIsSharedByTheWorkersDownToAFloor)
{
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 32000}, {1, 32000}, {4, 8000}, {8, 4000}, {9, 4000}, {64, 4000}};
    for (auto [workers, budget] : cases)
        EXPECT_EQ(DynamicBatchVertexBudget(workers), budget) << workers << " workers";
}

TEST_F(MeshBatch, TheChannelMaskIsWidenedBetweenItsLowestAndHighestTextureChannel)
{
    EXPECT_EQ(WidenBatchChannelMask(0b1 | 1u << 4 | 1u << 7), 0b1 | 0b1111u << 4);
    EXPECT_EQ(WidenBatchChannelMask(0b111), 0b111u);
    EXPECT_EQ(WidenBatchChannelMask(1u << 3 | 1u << 11), 0xFF8u);
}

class MeshBatchDraws : public BatchingTest
{
protected:
    RecordingGfxDevice device;
    HandQueue nodes;
    std::vector<MeshNodeData> meshData = std::vector<MeshNodeData>(8);
    static inline int ownDraws = 0;
    static inline GfxBuffer* preparedIndices = nullptr;
    static void OwnDraw(const RenderNode&, int32_t, void*) { ++ownDraws; }
    static bool Prepare(GfxDevice&, const MeshNodeData&, uint32_t, MeshDrawBuffers& out)
    {
        out = MeshDrawBuffers();
        out.indexBuffer = preparedIndices;
        return true;
    }
    void SetUp() override
    {
        BatchingTest::SetUp();
        GfxBufferDesc desc;
        desc.size = 64, desc.target = kGfxBufferTargetIndex, desc.stride = 2;
        preparedIndices = device.CreateBuffer(desc);
    }
    void TearDown() override
    {
        device.DeleteBuffer(preparedIndices);
        BatchingTest::TearDown();
    }
    ScopedTestHook<bool(GfxDevice&, const MeshNodeData&, uint32_t, MeshDrawBuffers&)> prepare{gPrepareMeshDrawBuffersHook, &Prepare};

    RenderNode& AddNode(const SharedMeshData& mesh, bool staticBatch)
    {
        MeshNodeData& data = meshData[nodes.queue.nodes.size()];
        data.sharedMesh = &mesh;
        data.staticBatchId = 7;
        RenderNode& node = nodes.Add();
        node.rendererData.flags = kRendererMesh;
        node.rendererData.staticBatchSubMeshCount = staticBatch ? 2 : 0;
        node.nodeData = &data;
        node.drawCallback = &OwnDraw;
        node.transform.worldMatrix.MakeIdentity();
        return node;
    }
};

TEST_F(MeshBatchDraws, ARunOfOneEligibleEntryIsDrawnByTheNodeItself)
{
    ownDraws = 0;
    HandMesh mesh(4, {{0, 3}});
    AddNode(mesh.data, false);
    const RenderNodeBatchEntry entry{0, 0};
    RenderMeshBatch(device, nodes.queue, &entry, 1, 1, RenderNodeBatchPass());
    EXPECT_EQ(ownDraws, 1);
    EXPECT_EQ(device.Count("DrawBuffers"), 0);
    EXPECT_EQ(device.Count("DrawDynamicBuffers"), 0);
}

TEST_F(MeshBatchDraws, ContiguousStaticSubMeshesBecomeOneDrawRecord)
{
    ownDraws = 0;
    HandMesh combined(8, {{0, 3}}, 12);
    combined.data.subMeshes.resize_initialized(3);
    SubMesh* s = combined.data.subMeshes.data();
    s[0].firstByte = 0, s[0].indexCount = 6, s[0].firstVertex = 0, s[0].vertexCount = 4;
    s[1].firstByte = 12, s[1].indexCount = 6, s[1].firstVertex = 4, s[1].vertexCount = 4;
    s[2].firstByte = 40, s[2].indexCount = 3, s[2].firstVertex = 8, s[2].vertexCount = 3; // not touching
    for (int i = 0; i < 3; ++i)
        AddNode(combined.data, true);
    const RenderNodeBatchEntry entries[3] = {{0, 0}, {1, 1}, {2, 2}};
    RenderMeshBatch(device, nodes.queue, entries, 3, 1, RenderNodeBatchPass());
    EXPECT_EQ(ownDraws, 0);
    // Two records: indices 0-11 over vertices 0-7, then the separate sub-mesh.
    ASSERT_EQ(device.Count("DrawBuffers"), 1);
    EXPECT_EQ(device.Table({"DrawBuffers"})[0], "DrawBuffers(ptr, 2, ptr, ptr, 0, {0,0,12,0,0,8,0}, 2, null)");
}

TEST_F(MeshBatchDraws, SmallMeshesAreTransformedIntoOneDynamicBatchOnJobs)
{
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    InstallMeshGfxServices();
    ResetSharedGeometryModeForTests();
    ownDraws = 0;
    HandMesh square(4, {{0, 3}});
    const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    std::memcpy(square.data.vertexData.GetDataPtr(), corners, sizeof(corners));
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(square.data.indexBuffer.data(), triangles, sizeof(triangles));
    for (float x : {10.0f, 20.0f})
        AddNode(square.data, false).transform.worldMatrix.m_Data[12] = x;
    const RenderNodeBatchEntry entries[2] = {{0, 0}, {1, 0}};
    device.ClearLog();
    RenderMeshBatch(device, nodes.queue, entries, 2, 1, RenderNodeBatchPass());
    EXPECT_EQ(ownDraws, 0);
    ASSERT_EQ(device.Count("DrawDynamicBuffers"), 1);
    EXPECT_NE(device.Table({"DrawDynamicBuffers"})[0].find("{0,0,12,0,0,8,0}, 1"), std::string::npos) << device.Table({"DrawDynamicBuffers"})[0];

    // Positions moved by each node's matrix, the second mesh's indices rebased past the first's vertices.
    const ThreadSharedGeometry& shared = GetThreadSharedGeometry();
    const std::vector<uint8_t>& vertexBytes = NullGfxDevice::BufferBytes(shared.vertex.buffer);
    const std::vector<uint8_t>& indexBytes = NullGfxDevice::BufferBytes(shared.index.buffer);
    ASSERT_GE(vertexBytes.size(), 8u * 12);
    ASSERT_GE(indexBytes.size(), 12u * 2);
    std::vector<float> positions(24);
    std::memcpy(positions.data(), vertexBytes.data(), 96);
    EXPECT_EQ(positions, (std::vector<float>{10, 0, 0, 11, 0, 0, 11, 1, 0, 10, 1, 0, 20, 0, 0, 21, 0, 0, 21, 1, 0, 20, 1, 0}));
    std::vector<uint16_t> indices(12);
    std::memcpy(indices.data(), indexBytes.data(), 24);
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));

    nodes.queue.WaitForJobs();
    ReleaseAllSharedGeometry(device);
    UninstallMeshGfxServices();
    SetRealGfxDevice(nullptr);
    SetGfxDevice(nullptr);
}

// Three small eligible meshes; the last one differs in one way. A run that breaks before it draws
// the first two as one dynamic batch and the last one by itself.
TEST_F(MeshBatchDraws, ADynamicRunEndsAtTheFirstEntryThatCannotJoinIt)
{
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    InstallMeshGfxServices();
    ResetSharedGeometryModeForTests();
    struct Case
    {
        const char* what;
        uint32_t indices; // of every mesh
        int32_t topology; // of the first two meshes' sub-meshes
        int32_t lastTopology;
        bool lastForbids; // the last node forbids dynamic batching
        bool lastHasUV;   // a channel the pass does not ask for
        int dynamicDraws;
        int ownDrawsExpected;
    };
    const Case cases[] = {
        {"all alike", 6, kPrimitiveTriangles, kPrimitiveTriangles, false, false, 1, 0},
        {"another topology", 6, kPrimitiveTriangles, kPrimitiveLines, false, false, 1, 1},
        {"dynamic batching forbidden", 6, kPrimitiveTriangles, kPrimitiveTriangles, true, false, 1, 1},
        {"other channels in the mesh", 6, kPrimitiveTriangles, kPrimitiveTriangles, false, true, 1, 1},
        {"a third would pass 32000 indices", 12000, kPrimitiveTriangles, kPrimitiveTriangles, false, false, 1, 1},
        {"line strips never batch", 6, kPrimitiveLineStrip, kPrimitiveLineStrip, false, false, 0, 3},
    };
    for (const Case& c : cases)
    {
        nodes.queue.nodes.clear();
        ownDraws = 0;
        HandMesh same(4, {{0, 3}}, c.indices);
        HandMesh last(4, c.lastHasUV ? std::initializer_list<std::pair<int, int>>{{0, 3}, {4, 2}} : std::initializer_list<std::pair<int, int>>{{0, 3}},
                      c.indices);
        same.data.subMeshes[0].topology = c.topology;
        last.data.subMeshes[0].topology = c.lastTopology;
        AddNode(same.data, false);
        AddNode(same.data, false);
        AddNode(last.data, false);
        meshData[2].flags = c.lastForbids ? uint32_t(kMeshNodeNoDynamicBatching) : 0u;
        const RenderNodeBatchEntry entries[3] = {{0, 0}, {1, 0}, {2, 0}};
        device.ClearLog();
        RenderMeshBatch(device, nodes.queue, entries, 3, 0b11, RenderNodeBatchPass());
        nodes.queue.WaitForJobs();
        EXPECT_EQ(device.Count("DrawDynamicBuffers"), c.dynamicDraws) << c.what;
        EXPECT_EQ(ownDraws, c.ownDrawsExpected) << c.what;
        for (MeshNodeData& d : meshData)
            d = MeshNodeData();
    }
    ReleaseAllSharedGeometry(device);
    UninstallMeshGfxServices();
    SetRealGfxDevice(nullptr);
    SetGfxDevice(nullptr);
}

// A job batch holds at most 64 meshes; the group's batches are still drawn by one call.
TEST_F(MeshBatchDraws, SixtyFiveMeshesMakeTwoJobBatchesDrawnTogether)
{
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    InstallMeshGfxServices();
    ResetSharedGeometryModeForTests();
    meshData.resize(65);
    ownDraws = 0;
    HandMesh square(4, {{0, 3}});
    std::vector<RenderNodeBatchEntry> entries;
    for (uint32_t i = 0; i < 65; ++i)
    {
        AddNode(square.data, false);
        entries.push_back({i, 0});
    }
    device.ClearLog();
    RenderMeshBatch(device, nodes.queue, entries.data(), 65, 1, RenderNodeBatchPass());
    nodes.queue.WaitForJobs();
    EXPECT_EQ(ownDraws, 0);
    ASSERT_EQ(device.Count("ScheduleGeometryJobsWithCallbacks"), 1);
    const std::string scheduled = device.Table({"ScheduleGeometryJobsWithCallbacks"})[0];
    EXPECT_NE(scheduled.find(", null, ptr, 2, "), std::string::npos) << "64 meshes, then 1: " << scheduled;
    ASSERT_EQ(device.Count("DrawDynamicBuffers"), 1);
    const std::string drawn = device.Table({"DrawDynamicBuffers"})[0];
    EXPECT_NE(drawn.find("{0,0,390,0,0,260,0}, 1"), std::string::npos) << "one record for every index of the group: " << drawn;
    ReleaseAllSharedGeometry(device);
    UninstallMeshGfxServices();
    SetRealGfxDevice(nullptr);
    SetGfxDevice(nullptr);
}
} // namespace
