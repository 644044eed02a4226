#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/Tests/MeshDeviceTestSupport.h"

namespace
{
class MeshBuffersTest : public MeshDeviceTest
{
protected:
    Mesh* mesh = nullptr;
    void SetUp() override
    {
        MeshDeviceTest::SetUp();
        mesh = CreateObjectFromCode<Mesh>(kInitAfterLoadInstantiate);
    }
    void TearDown() override
    {
        DeleteObjectInternal(mesh);
        MeshDeviceTest::TearDown();
    }
    void SetGrid(uint32_t count)
    {
        std::vector<Vector3f> positions;
        for (uint32_t i = 0; i < count; ++i)
            positions.push_back(Vector3f(float(i % 4), float(i / 4), 0));
        mesh->SetVertices(positions.data(), count);
    }
    const MeshBuffers& Buffers() const { return mesh->GetMeshBuffersRecord(); }
};
} // namespace

TEST_F(MeshBuffersTest, QuadsUploadWithTheirTriangleListAfterTheStoredIndices)
{
    SetGrid(8);
    const uint32_t quads[] = {0, 1, 2, 3, 4, 5, 6, 7};
    ASSERT_TRUE(mesh->SetIndices(quads, 8, 0, kPrimitiveQuads));
    mesh->CreateMeshBuffers();
    ASSERT_NE(Buffers().indexBuffer, nullptr);
    EXPECT_EQ(Values<uint16_t>(Buffers().indexBuffer), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    const GfxDrawArgs range = mesh->GetSubMeshDrawRange(0, false);
    EXPECT_EQ(range.topology, 0u);
    EXPECT_EQ(range.firstIndexByte, 16u);
    EXPECT_EQ(range.indexCount, 12u);
    // Tessellation draws the quads themselves.
    const GfxDrawArgs patches = mesh->GetSubMeshDrawRange(0, true);
    EXPECT_EQ(patches.topology, uint32_t(kPrimitiveQuads));
    EXPECT_EQ(patches.firstIndexByte, 0u);
    EXPECT_EQ(patches.indexCount, 8u);
    // The stored index buffer keeps its own eight indices.
    EXPECT_EQ(mesh->GetIndexBuffer().size(), 16u);
    EXPECT_EQ(mesh->GetStateFlags() & (Mesh::kVerticesChanged | Mesh::kIndicesChanged), 0);
}

TEST_F(MeshBuffersTest, StripsDropDegenerateTrianglesAndAlternateTheWinding)
{
    struct Case
    {
        std::vector<uint32_t> strip;
        std::vector<uint32_t> list;
    };
    const Case cases[] = {
        {{0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
        {{0, 1, 1, 2}, {}},
        {{0, 1, 0, 2}, {0, 1, 2}}, // 0, 1, 0 repeats its first index; 1, 0, 2 sits at an odd place, so its first two swap
        {{0, 1, 2, 3, 4}, {0, 1, 2, 2, 1, 3, 2, 3, 4}},
        {{0, 1}, {}}, // too short for a list form
    };
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> indices(kMemTempAlloc);
        for (uint32_t i : c.strip)
        {
            const uint32_t v = i;
            indices.insert(indices.end(), reinterpret_cast<const uint8_t*>(&v), reinterpret_cast<const uint8_t*>(&v) + 4);
        }
        SubMesh sub;
        sub.topology = kPrimitiveTriangleStrip;
        sub.indexCount = uint32_t(c.strip.size());
        Mesh::ConvertQuadsAndStripsToTriangles(indices, &sub, 1, kIndexFormat32);
        std::vector<uint32_t> appended(indices.size() / 4 - c.strip.size());
        if (!appended.empty())
            std::memcpy(appended.data(), indices.data() + c.strip.size() * 4, appended.size() * 4);
        EXPECT_EQ(appended, c.list);
        EXPECT_EQ(sub.convertedIndexCount, uint32_t(c.list.size()));
        if (c.strip.size() >= 3)
        {
            EXPECT_EQ(sub.convertedFirstByte, uint32_t(c.strip.size() * 4));
        }
    }
}

TEST_F(MeshBuffersTest, BuffersAreDescribedByTheMeshLayoutAndNamed)
{
    SetGrid(4);
    const uint32_t tri[] = {0, 1, 2, 2, 1, 3};
    mesh->SetIndices(tri, 6, 0, kPrimitiveTriangles);
    const float uv[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    mesh->SetUVs(0, uv, 2, 4);
    mesh->SetName("Board");
    mesh->CreateMeshBuffers();
    const MeshBuffers& b = Buffers();
    ASSERT_NE(b.streams[0].buffer, nullptr);
    EXPECT_EQ(b.streams[0].stride, 20u);
    EXPECT_EQ(b.streams[0].buffer->desc, (GfxBufferDesc{80, kGfxBufferTargetVertex, 20, 0, 0, 0}));
    EXPECT_EQ(b.streams[1].buffer, nullptr);
    EXPECT_EQ(b.indexBuffer->desc, (GfxBufferDesc{12, kGfxBufferTargetIndex, 2, 0, 0, 0}));
    EXPECT_EQ(Values<float>(b.streams[0].buffer, 20, 5), (std::vector<float>{1, 0, 0, 1, 0}));
    EXPECT_EQ(device.Count("SetBufferName"), 2);
    ASSERT_NE(b.vertexFormat, nullptr);
    EXPECT_EQ(b.vertexFormat->GetAvailableChannels(), 0x11u);
    // The geometry block the device held for the upload is given back.
    EXPECT_EQ(mesh->GetSharedMeshData().refCount.load(), 1);
}

TEST_F(MeshBuffersTest, UnchangedDescriptionsRefillInPlaceOnlyForDynamicUsage)
{
    SetGrid(4);
    const uint32_t tri[] = {0, 1, 2};
    mesh->SetIndices(tri, 3, 0, kPrimitiveTriangles);
    mesh->CreateMeshBuffers();
    GfxBuffer* first = Buffers().streams[0].buffer;

    // Static usage: an edit of the same size makes a new buffer.
    SetGrid(4);
    device.ClearLog();
    mesh->CreateMeshBuffers();
    EXPECT_EQ(device.Count("CreateBuffer"), 1);
    EXPECT_EQ(device.Count("DeleteBuffer"), 1);
    // (the null device's whole upload is its in-place update from the start)
    EXPECT_EQ(device.Count("UpdateBufferData"), device.Count("UpdateBuffer"));
    (void)first;

    // Dynamic usage: the first upload makes the buffers, later ones refill them.
    mesh->SetBufferUsageBits(Mesh::kBufferUsageA);
    SetGrid(4);
    mesh->SetIndices(tri, 3, 0, kPrimitiveTriangles);
    mesh->CreateMeshBuffers();
    GfxBuffer* vertices = Buffers().streams[0].buffer;
    GfxBuffer* indices = Buffers().indexBuffer;
    EXPECT_EQ(vertices->desc.usage, 1u);
    SetGrid(4);
    mesh->SetIndices(tri, 3, 0, kPrimitiveTriangles);
    device.ClearLog();
    mesh->CreateMeshBuffers();
    EXPECT_EQ(Buffers().streams[0].buffer, vertices);
    EXPECT_EQ(Buffers().indexBuffer, indices);
    EXPECT_EQ(device.Count("CreateBuffer"), 0);
    EXPECT_EQ(device.Count("UpdateBuffer"), 0);
    EXPECT_EQ(device.Count("UpdateBufferData"), 2);

    // A changed size is a changed description.
    SetGrid(8);
    device.ClearLog();
    mesh->CreateMeshBuffers();
    EXPECT_EQ(device.Count("CreateBuffer"), 1);
    EXPECT_EQ(Buffers().streams[0].buffer->desc.size, 96u);
}

TEST_F(MeshBuffersTest, OnlyChangedPartsUploadAndEmptyPartsAreReleased)
{
    SetGrid(4);
    const uint32_t tri[] = {0, 1, 2};
    mesh->SetIndices(tri, 3, 0, kPrimitiveTriangles);
    mesh->CreateMeshBuffers();
    GfxBuffer* indices = Buffers().indexBuffer;

    const float uv[8] = {};
    mesh->SetUVs(0, uv, 2, 4);
    device.ClearLog();
    mesh->CreateMeshBuffers();
    EXPECT_EQ(Buffers().indexBuffer, indices);
    EXPECT_EQ(device.Table({"CreateBuffer"}).size(), 1u);

    mesh->Clear(true);
    mesh->CreateMeshBuffers();
    EXPECT_EQ(Buffers().indexBuffer, nullptr);
    for (const MeshBuffers::Stream& s : Buffers().streams)
        EXPECT_EQ(s.buffer, nullptr);
    MeshDrawBuffers draw;
    EXPECT_FALSE(mesh->GetMeshBuffers(draw, 1));
}

TEST_F(MeshBuffersTest, AbnormalBoundsRefuseTheUploadAndEmptyTheMesh)
{
    SetGrid(4);
    const uint32_t tri[] = {0, 1, 2};
    mesh->SetIndices(tri, 3, 0, kPrimitiveTriangles);
    mesh->SetName("Broken");
    mesh->SetLocalAABB(AABB(Vector3f(std::nanf(""), 0, 0), Vector3f(1, 1, 1)));
    MeshLog log;
    mesh->CreateMeshBuffers();
    EXPECT_EQ(log.Count("Mesh 'Broken': abnormal mesh bounds - most likely it has some invalid vertices (+/-inifinity or NANs) due to errors exporting.\n"
                        "Mesh bounds min=(nan, -1.00, -1.00), max=(nan, 1.00, 1.00)."),
              1);
    EXPECT_EQ(mesh->GetVertexCount(), 0u);
    EXPECT_EQ(mesh->GetLocalAABB().extent.x, 0.0f);
    EXPECT_EQ(device.Count("CreateBuffer"), 0);
}

TEST_F(MeshBuffersTest, DrawBuffersTakeDefaultChannelsAndAdditionalStreams)
{
    SetGrid(4);
    const uint32_t tri[] = {0, 1, 2};
    mesh->SetIndices(tri, 3, 0, kPrimitiveTriangles);
    MeshDrawBuffers draw;
    // Never uploaded and not drawable until the lazy upload.
    ASSERT_TRUE(mesh->GetMeshBuffers(draw, 0x1 | 0x2));
    EXPECT_EQ(draw.indexBuffer, Buffers().indexBuffer);
    ASSERT_EQ(draw.streamCount, 2u); // positions, and the default stream for normals
    EXPECT_EQ(draw.strides[1], 16u);

    // The additional mesh's colours join after the mesh's one stream.
    Mesh* extra = CreateObjectFromCode<Mesh>(kInitAfterLoadInstantiate);
    const ColorRGBA32 colors[4] = {};
    std::vector<Vector3f> same(4);
    extra->SetVertices(same.data(), 4);
    extra->SetColors32(colors, 4);
    extra->RemoveChannels(1);
    ASSERT_TRUE(mesh->GetMeshBuffers(draw, 0x1 | 0x8, extra));
    EXPECT_EQ(draw.streamCount, 2u);
    EXPECT_EQ(draw.streams[1], extra->GetMeshBuffersRecord().streams[0].buffer);

    MeshRenderingData record(*mesh, extra);
    GfxDrawArgs range;
    MeshDrawBuffers again;
    ASSERT_TRUE(record.GetBuffersWithRange(device, again, range, 0x1 | 0x8, 7));
    EXPECT_EQ(again.streams[1], draw.streams[1]);
    EXPECT_EQ(range.indexCount, 3u); // submesh clamped to the last
    EXPECT_EQ(mesh->GetSharedMeshData().refCount.load(), 2);
    DeleteObjectInternal(extra);
}
