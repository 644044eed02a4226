#include <cstring>
#include "Runtime/Graphics/Mesh/Tests/MeshTestSupport.h"

TEST_F(MeshTest, NewMeshDefaults)
{
    EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
    EXPECT_EQ(mesh->GetSubMesh(0).indexCount, 0u);
    EXPECT_EQ(mesh->GetChannelMask(), 0u);
    EXPECT_TRUE(mesh->CanAccessFromScript());
    EXPECT_NE(mesh->GetMeshID(), 0u); // made from code: initialised
}

TEST_F(MeshTest, IndexEditMovesTheNextSubmesh)
{
    SetPositions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    mesh->SetSubMeshCount(2);
    const uint32_t tri[] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetIndices(tri, 3, 0, kPrimitiveTriangles));
    ASSERT_TRUE(mesh->SetIndices(tri, 3, 1, kPrimitiveTriangles));
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 6u);
    const uint32_t six[] = {0, 1, 2, 2, 1, 3};
    ASSERT_TRUE(mesh->SetIndices(six, 6, 0, kPrimitiveTriangles));
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 12u);
    EXPECT_EQ(mesh->GetIndexBuffer().size(), 18u);
    EXPECT_EQ(Triangles(1), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(mesh->GetSubMesh(0).firstVertex, 0u);
    EXPECT_EQ(mesh->GetSubMesh(0).vertexCount, 4u);

    mesh->SetSubMeshCount(3);
    EXPECT_EQ(mesh->GetSubMesh(2).firstByte, 18u);
    mesh->SetSubMeshCount(1);
    EXPECT_EQ(mesh->GetIndexBuffer().size(), 12u);
}

TEST_F(MeshTest, IndexErrors)
{
    SetPositions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    const uint32_t four[] = {0, 1, 2, 3};
    const uint32_t past[] = {0, 1, 4};
    const uint32_t big[] = {0, 1, 65536 + 2};
    struct Case
    {
        const uint32_t* indices;
        uint32_t count, subMesh;
        int32_t topology;
        const char* message;
    } cases[] = {
        {nullptr, 3, 0, kPrimitiveTriangles, "failed setting triangles. triangles is NULL"},
        {four, 3, 1, kPrimitiveTriangles, "Submesh index is out of bounds."},
        {four, 4, 0, kPrimitiveTriangles, "must be a multiple of 3"},
        {past, 3, 0, kPrimitiveTriangles, "IndexCount: 3, VertexCount: 4"},
        {big, 3, 0, kPrimitiveTriangles, "referencing out of bounds vertices"},
    };
    for (const Case& c : cases)
    {
        MeshLog log;
        EXPECT_FALSE(mesh->SetIndices(c.indices, c.count, c.subMesh, c.topology)) << c.message;
        ASSERT_EQ(log.Count(c.message), 1) << c.message;
        EXPECT_EQ(log.records[0].instanceID, mesh->GetInstanceID());
    }
    EXPECT_TRUE(mesh->SetIndices(four, 4, 0, kPrimitiveQuads));
    EXPECT_EQ(Triangles(0), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    // Count 0 clears the range.
    EXPECT_TRUE(mesh->SetIndices(nullptr, 0, 0, kPrimitiveTriangles, true, 5));
    EXPECT_EQ(mesh->GetSubMesh(0).baseVertex, 0u);
    EXPECT_EQ(mesh->GetSubMesh(0).vertexCount, 0u);
}

TEST_F(MeshTest, TrianglesOfEachTopology)
{
    std::vector<Vector3f> positions(6);
    mesh->SetVertices(positions.data(), 6);
    mesh->SetSubMeshCount(3);
    const uint32_t strip[] = {0, 1, 2, 3, 3, 4};
    const uint32_t quads[] = {0, 1, 2, 3, 4, 5};
    const uint32_t lines[] = {0, 1};
    mesh->SetIndices(strip, 6, 0, kPrimitiveTriangleStrip);
    mesh->SetIndices(quads, 6, 1, kPrimitiveQuads);
    mesh->SetIndices(lines, 2, 2, kPrimitiveLines);
    EXPECT_EQ(Triangles(0), (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(Triangles(1), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    MeshLog log;
    dynamic_array<uint32_t> all(kMemTempAlloc);
    mesh->GetAllTriangles(all);
    EXPECT_EQ(all.size(), 12u);
    EXPECT_EQ(log.Count("Failed getting triangles. Submesh topology is lines or points."), 1);
}

TEST_F(MeshTest, BoundsIncludeBlendShapeDeltas)
{
    SetPositions({{-1, 0, 0}, {3, 2, 0}});
    EXPECT_EQ(mesh->GetLocalAABB().center, Vector3f(1, 1, 0));
    EXPECT_EQ(mesh->GetLocalAABB().extent, Vector3f(2, 1, 0));
    BlendShapeVertex delta;
    delta.index = 0;
    delta.vertex = Vector3f(0, 0, 4);
    mesh->GetBlendShapeData().vertices.push_back(delta);
    mesh->RecalculateBounds();
    EXPECT_EQ(mesh->GetLocalAABB().center, Vector3f(1, 1, 2));
    EXPECT_EQ(mesh->GetLocalAABB().extent, Vector3f(2, 1, 2));
    // Same count: bounds stay.
    SetPositions({{10, 10, 10}, {11, 11, 11}});
    EXPECT_EQ(mesh->GetLocalAABB().center, Vector3f(1, 1, 2));
}

TEST_F(MeshTest, VerticesTooSmallForTheTrianglesChangesNothing)
{
    std::vector<Vector3f> positions(6);
    mesh->SetVertices(positions.data(), 6);
    const uint32_t tri[] = {0, 1, 5};
    mesh->SetIndices(tri, 3, 0, kPrimitiveTriangles);
    MeshLog log;
    SetPositions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    EXPECT_EQ(log.Count("Mesh.vertices is too small."), 1);
    EXPECT_EQ(mesh->GetVertexCount(), 6u);
}

TEST_F(MeshTest, ChannelSetters)
{
    SetPositions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    std::vector<Vector3f> normals(3, Vector3f(0, 0, 1));
    {
        MeshLog log;
        mesh->SetNormals(normals.data(), 3);
        EXPECT_EQ(log.Count("Mesh.normals is out of bounds."), 1);
        EXPECT_FALSE(mesh->GetVertexData().HasChannel(kShaderChannelNormal));
    }
    normals.resize(4, Vector3f(0, 0, 1));
    mesh->SetNormals(normals.data(), 4);
    ASSERT_TRUE(mesh->GetVertexData().HasChannel(kShaderChannelNormal));
    mesh->SetNormals(nullptr, 0);
    EXPECT_FALSE(mesh->GetVertexData().HasChannel(kShaderChannelNormal));
    {
        MeshLog log;
        const float uvs[4 * 5] = {};
        mesh->SetUVs(8, uvs, 2, 4);
        mesh->SetUVs(0, uvs, 5, 4);
        EXPECT_TRUE(log.records.empty());
        EXPECT_FALSE(mesh->GetVertexData().HasChannel(kShaderChannelTexCoord0));
        EXPECT_EQ(mesh->GetChannelMask(), 1u << kShaderChannelVertex) << "set 8 is no texture set: the skin channels stay away";
    }
    const float uv3[12] = {0, 0, 0, 1, 2, 3, 0, 0, 0, 0, 0, 0};
    mesh->SetUVs(2, uv3, 3, 4);
    float out[12];
    mesh->ExtractTexCoords(2, out, 3);
    EXPECT_EQ(out[4], 2.0f);
    // The positions survived every layout change.
    Vector3f positions[4];
    mesh->ExtractVertexPositions(positions);
    EXPECT_EQ(positions[3], Vector3f(1, 1, 0));
}

TEST_F(MeshTest, NormalsOfOneTriangle)
{
    SetPositions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}});
    const uint32_t tri[] = {0, 1, 2};
    mesh->SetIndices(tri, 3, 0, kPrimitiveTriangles);
    mesh->RecalculateNormals();
    Vector3f normals[4];
    mesh->ExtractChannel(kShaderChannelNormal, {kVertexFormatFloat, 3}, normals);
    EXPECT_EQ(normals[1], Vector3f(0, 0, 1));
    EXPECT_EQ(normals[3], Vector3f(0, 0, 0));
}

TEST_F(MeshTest, ClearAndUpload)
{
    SetPositions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    const uint32_t tri[] = {0, 1, 2};
    mesh->SetIndices(tri, 3, 0, kPrimitiveTriangles);
    mesh->Clear(true);
    EXPECT_EQ(mesh->GetVertexCount(), 0u);
    EXPECT_TRUE(mesh->GetVertexData().HasChannel(kShaderChannelVertex));
    EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
    SetPositions({{0, 0, 0}});
    mesh->Clear(false);
    EXPECT_EQ(mesh->GetChannelMask(), 0u);

    SetPositions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    mesh->SetIndices(tri, 3, 0, kPrimitiveTriangles);
    mesh->UploadMeshData(true);
    EXPECT_FALSE(mesh->CanAccessFromScript());
    EXPECT_EQ(mesh->GetVertexData().GetDataPtr(), nullptr);
    EXPECT_EQ(mesh->GetVertexCount(), 3u);
    EXPECT_TRUE(mesh->GetIndexBuffer().empty());
}

TEST_F(MeshTest, CopyOnWriteLeavesHoldersTheirSnapshot)
{
    SetPositions({{0, 0, 0}, {1, 0, 0}});
    SharedMeshData* snapshot = mesh->AcquireSharedMeshData();
    SetPositions({{7, 0, 0}, {1, 0, 0}});
    EXPECT_NE(&mesh->GetSharedMeshData(), snapshot);
    EXPECT_EQ(snapshot->vertexData.MakeStrideIterator<Vector3f>(kShaderChannelVertex)[0].x, 0.0f);
    snapshot->Release();
}

TEST_F(MeshTest, BoneWeightsGetAStreamOfTheirOwn)
{
    SetPositions({{0, 0, 0}, {1, 0, 0}});
    BoneWeights4 weights[2];
    weights[1].weight[0] = 0.75f;
    weights[1].boneIndex[0] = 3;
    mesh->SetBoneWeights(weights, 2);
    const VertexData& data = mesh->GetVertexData();
    EXPECT_EQ(data.GetChannel(kShaderChannelBlendWeight).stream, 1);
    EXPECT_EQ(data.GetStream(1).stride, 32u);
    dynamic_array<BoneWeights4> back(kMemTempAlloc);
    ASSERT_TRUE(mesh->GetBoneWeights(back));
    EXPECT_EQ(back[1].weight[0], 0.75f);
    EXPECT_EQ(back[1].boneIndex[0], 3);
}

TEST_F(MeshTest, ScriptAccessors)
{
    SetPositions({{0, 0, 0}, {1, 0, 0}});
    dynamic_array<uint8_t> out(kMemTempAlloc);
    EXPECT_EQ(AllocExtractMeshComponentFromScript(*mesh, kShaderChannelTexCoord0 + 2, 0, 3, out), 12u);
    ASSERT_EQ(out.size(), 24u);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(AllocExtractMeshComponentFromScript(*mesh, kShaderChannelTexCoord0, 0, 1, out), 0u);
    MeshLog log;
    SetMeshComponentFromArrayFromScript(*mesh, kShaderChannelBlendWeight, 0, 4, nullptr, 0);
    EXPECT_EQ(log.Count("Mesh component setting not implemented"), 1);
    EXPECT_EQ(mesh->GetMeshMetric(-1), 1.0f);
    EXPECT_EQ(log.Count("Invalid uvSetIndex -1 for GetMeshMetric on"), 1);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    MeshScripting::GetIndices(*mesh, indices, 4, false);
    EXPECT_EQ(log.Count("Failed getting indices. Submesh index is out of bounds."), 1);
}

namespace
{
// Stands in for the device side of meshes: records uploads and answers chosen formats.
struct RecordingMeshUpload : IMeshDeviceUpload
{
    RecordingMeshUpload() : installed(gMeshDeviceUploadHook, this) {}
    VertexFormatCaps GetVertexFormatCaps() override { return caps; }
    void UploadMesh(Mesh& mesh) override
    {
        uploads.push_back(mesh.GetVertexData().GetChannel(kShaderChannelColor).format);
        mesh.ClearChangeFlags();
    }
    void ReleaseMeshResources(Mesh&) override { ++releases; }
    VertexFormatCaps caps = VertexFormatCaps::AllSupported();
    std::vector<int> uploads;
    int releases = 0;
    ScopedTestHook<IMeshDeviceUpload> installed;
};
} // namespace

TEST_F(MeshTest, UploadConvertsWhatTheDeviceCannotDraw)
{
    RecordingMeshUpload device;
    device.caps.supportedDimensions[kVertexFormatColor] = 0;
    SetPositions({{0, 0, 0}, {1, 0, 0}});
    const ColorRGBA32 colors[2] = {{255, 0, 0, 255}, {0, 51, 0, 255}};
    mesh->SetColors32(colors, 2);
    mesh->UploadMeshData(false);
    ASSERT_EQ(device.uploads, (std::vector<int>{kVertexFormatFloat}));
    EXPECT_EQ(mesh->GetStateFlags() & (Mesh::kVerticesChanged | Mesh::kIndicesChanged), 0);
    ColorRGBAf back[2];
    mesh->ExtractColors(back);
    EXPECT_EQ(back[1].g, 51 / 255.0f);
    mesh->UploadMeshData(false); // nothing changed: no second upload
    EXPECT_EQ(device.uploads.size(), 1u);

    // A skinned mesh keeps its CPU data even when no longer readable.
    BoneWeights4 weights[2];
    mesh->SetBoneWeights(weights, 2);
    mesh->UploadMeshData(true);
    EXPECT_NE(mesh->GetVertexData().GetDataPtr(), nullptr);
    EXPECT_FALSE(mesh->CanAccessFromScript());
}
