#include <cstring>
#include "Runtime/Graphics/Mesh/AABBTransfer.h"
#include "Runtime/Graphics/SpriteFrame/Tests/SpriteTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Transform/RectfTransfer.h"
#include "Tests/Fixtures/HandLaidBytes.h"

namespace
{
// A 100 x 50 pixel sprite drawn from a texture of that data size (device size 128 x 64, which
// holds the image resampled, so the UVs follow the data size), pivot in the middle, 100 pixels a unit: local x in [-0.5, 0.5], y in [-0.25, 0.25].
class SpriteUVTest : public SpriteTest
{
protected:
    SpriteRenderData rd;
    const Rectf rect{0, 0, 100, 50};
    const Vector2f pivot{0.5f, 0.5f};

    void SetUp() override
    {
        SpriteTest::SetUp();
        rd.texture = MakeTexture(100, 50);
        rd.textureRect = rect;
        rd.uvTransform = Vector4f(100, 50, 100, 25);
        LayMesh(rd, {{-0.5f, -0.25f}, {0.5f, 0.25f}, {0.25f, 0.0f}}, {0, 1, 2});
    }
    void TearDown() override
    {
        rd.Release();
        SpriteTest::TearDown();
    }
    void SetRotation(uint32_t rotation) { rd.settingsRaw = (rd.settingsRaw & ~kSpriteSettingRotationMask) | (rotation << kSpriteSettingRotationShift); }
};
} // namespace

TEST_F(SpriteUVTest, PackingRotationsMirrorInsideThePackedRectangle)
{
    ASSERT_EQ(rd.GetTextureObject()->GetGPUWidth(), 128);
    const float uA = 0, uB = 1, uC = 0.75f, vA = 0, vB = 1, vC = 0.5f;
    struct Case
    {
        uint32_t rotation;
        Vector2f a, b, c;
    } cases[] = {
        {0, {uA, vA}, {uB, vB}, {uC, vC}},
        {1, {uB, vA}, {uA, vB}, {uB - uC, vC}},
        {2, {uA, vB}, {uB, vA}, {uC, vB - vC}},
        // The left edge goes to the right edge, the bottom to the top.
        {3, {uB, vB}, {uA, vA}, {uB - uC, vB - vC}},
    };
    for (const Case& c : cases)
    {
        SetRotation(c.rotation);
        rd.GenerateVertices(true, pivot, rect);
        const std::vector<Vector2f> uv = UVs(rd);
        ExpectNear(uv[0], c.a, "a");
        ExpectNear(uv[1], c.b, "b");
        ExpectNear(uv[2], c.c, "c");
    }

    // The downscale multiplier scales the result; a rotation above 3 writes nothing, not even
    // the downscale.
    SetRotation(0);
    rd.downscaleMultiplier = 0.5f;
    rd.GenerateVertices(true, pivot, rect);
    ExpectNear(UVs(rd)[1], Vector2f(uB * 0.5f, vB * 0.5f), "downscaled");
    rd.downscaleMultiplier = 0.25f;
    for (uint32_t rotation : {4u, 5u, 15u})
    {
        SetRotation(rotation);
        rd.GenerateVertices(true, pivot, rect);
        ExpectNear(UVs(rd)[1], Vector2f(uB * 0.5f, vB * 0.5f), ("rotation " + std::to_string(rotation) + " leaves the stored UVs").c_str());
    }
}

TEST_F(SpriteUVTest, RegenerationFollowsItsFlags)
{
    EXPECT_TRUE(rd.regeneratePending);
    rd.settingsRaw |= kSpriteSettingKeepUVs;
    rd.uploadPending = false;
    rd.GenerateVertices(false, pivot, rect);
    // Kept UVs stay for good: nothing written and the flag stays.
    EXPECT_TRUE(rd.regeneratePending);
    EXPECT_FALSE(rd.uploadPending);
    ExpectNear(UVs(rd)[1], Vector2f(0, 0), "kept");

    rd.settingsRaw &= ~kSpriteSettingKeepUVs;
    rd.GenerateVertices(false, pivot, rect);
    EXPECT_FALSE(rd.regeneratePending);
    EXPECT_TRUE(rd.uploadPending);

    // Forced, kept UVs give way and the keep flag goes.
    rd.settingsRaw |= kSpriteSettingKeepUVs;
    rd.downscaleMultiplier = 0.5f;
    rd.GenerateVertices(true, pivot, rect);
    EXPECT_EQ(rd.settingsRaw & kSpriteSettingKeepUVs, 0u);
    ExpectNear(UVs(rd)[1], Vector2f(0.5f, 0.5f), "forced");

    // Without a texture nothing happens, flags included.
    rd.texture = PPtr<Texture2D>();
    rd.regeneratePending = true;
    rd.uploadPending = false;
    rd.GenerateVertices(false, pivot, rect);
    EXPECT_TRUE(rd.regeneratePending);
    EXPECT_FALSE(rd.uploadPending);
}

TEST_F(SpriteUVTest, ARegenerationCopiesTheMeshANodeHolds)
{
    SharedMeshData* held = rd.AcquireSharedMesh();
    rd.GenerateVertices(true, pivot, rect);
    EXPECT_NE(&rd.GetMesh(), held);
    EXPECT_EQ(held->refCount.load(), 1);
    // The node still draws the data it was prepared with.
    StrideIterator<Vector2f> old = held->vertexData.MakeStrideIterator<Vector2f>(kShaderChannelTexCoord0);
    ExpectNear(old[1], Vector2f(0, 0), "held");
    ExpectNear(UVs(rd)[1], Vector2f(1, 1), "own");
    EXPECT_EQ(held->indexBuffer.size(), rd.GetMesh().indexBuffer.size());
    held->Release();
    // An unshared mesh is written in place.
    const SharedMeshData* own = &rd.GetMesh();
    rd.GenerateVertices(true, pivot, rect);
    EXPECT_EQ(&rd.GetMesh(), own);
}

TEST_F(SpriteUVTest, UploadBuildsNamedBuffersAndReleasesWhatIsEmpty)
{
    rd.UploadToGpu();
    EXPECT_FALSE(rd.uploadPending);
    const MeshBuffers& b = rd.GetBuffers();
    ASSERT_NE(b.streams[0].buffer, nullptr);
    EXPECT_EQ(b.streams[0].buffer->desc, (GfxBufferDesc{3 * 20, kGfxBufferTargetVertex, 20, 0, 0, 0}));
    EXPECT_EQ(b.indexBuffer->desc, (GfxBufferDesc{6, kGfxBufferTargetIndex, 2, 0, 0, 0}));
    EXPECT_EQ(Values<uint16_t>(b.indexBuffer), (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(device.Table({"SetBufferName"}), (std::vector<std::string>{"SetBufferName(ptr, \"Sprite-Mesh-VB\")", "SetBufferName(ptr, \"Sprite-Mesh-IB\")"}));
    ASSERT_NE(b.vertexFormat, nullptr);
    EXPECT_TRUE(rd.HasGpuBuffers());

    // Built again with the same descriptions, the buffers are refilled in place.
    device.ClearLog();
    MeshBuffers* buffers = rd.AcquireBuffers();
    SpriteRenderData::BuildGpuBuffers(rd.GetMesh(), *buffers);
    EXPECT_EQ(device.Count("CreateBuffer"), 0);
    EXPECT_EQ(device.Count("UpdateBufferData"), 2);

    // No indices releases the index buffer; a stream without channels releases its buffer.
    GfxBufferDesc stray{16, kGfxBufferTargetVertex, 16, 0, 0, 0};
    buffers->SetVertexStream(device, 1, stray, std::vector<uint8_t>(16).data(), "stray");
    rd.ResizeIndices(0);
    device.ClearLog();
    SpriteRenderData::BuildGpuBuffers(rd.GetMesh(), *buffers);
    EXPECT_EQ(buffers->indexBuffer, nullptr);
    EXPECT_EQ(buffers->streams[1].buffer, nullptr);
    EXPECT_EQ(device.Count("DeleteBuffer"), 2);
    buffers->Release();
}

TEST_F(SpriteUVTest, InvalidatingReplacesSharedBuffersAndReleasingFreesTheirGpuCopies)
{
    rd.GenerateVertices(true, pivot, rect);
    rd.UploadToGpu();
    MeshBuffers* held = rd.AcquireBuffers();
    rd.InvalidateGpu();
    EXPECT_TRUE(rd.regeneratePending);
    EXPECT_TRUE(rd.uploadPending);
    // A node holding the old buffers keeps drawing them; the render data has a new object.
    EXPECT_NE(&rd.GetBuffers(), held);
    EXPECT_NE(held->indexBuffer, nullptr);
    EXPECT_EQ(held->refCount.load(), 1);
    held->ReleaseBuffers(GetGfxDevice());
    held->Release();

    // Releasing the render data frees the GPU copies even while another holder keeps the object.
    rd.UploadToGpu();
    held = rd.AcquireBuffers();
    ASSERT_NE(held->indexBuffer, nullptr);
    rd.Release();
    EXPECT_EQ(held->indexBuffer, nullptr);
    EXPECT_EQ(held->streams[0].buffer, nullptr);
    EXPECT_EQ(held->refCount.load(), 1);
    held->Release();
}

TEST_F(SpriteTest, BoneWeightsGrowTheVerticesAndGoWithNoWeights)
{
    SpriteRenderData rd;
    LayMesh(rd, {{0, 0}, {1, 0}}, {0, 1, 0});
    rd.uploadPending = false;
    BoneWeights4 w[3];
    for (int i = 0; i < 3; ++i)
        w[i].weight[0] = 1.0f, w[i].boneIndex[0] = 7 + i;
    rd.SetBoneWeights(w, 3);
    const VertexData& data = rd.GetMesh().vertexData;
    EXPECT_TRUE(rd.uploadPending);
    ASSERT_EQ(data.GetVertexCount(), 3u);
    EXPECT_TRUE(data.HasChannel(kShaderChannelBlendWeight) && data.HasChannel(kShaderChannelBlendIndices));
    const StreamInfo& stream = data.GetStream(data.GetChannel(kShaderChannelBlendWeight).stream);
    ASSERT_EQ(stream.stride, 32u);
    int32_t index;
    std::memcpy(&index, data.GetDataPtr() + stream.offset + 2 * 32 + 16, 4);
    EXPECT_EQ(index, 9);
    // The positions and UVs stay in their own stream.
    EXPECT_NE(data.GetChannel(kShaderChannelVertex).stream, data.GetChannel(kShaderChannelBlendWeight).stream);

    rd.SetBoneWeights(nullptr, 0);
    EXPECT_FALSE(rd.GetMesh().vertexData.HasChannel(kShaderChannelBlendWeight));
    EXPECT_FALSE(rd.GetMesh().vertexData.HasChannel(kShaderChannelBlendIndices));
    EXPECT_EQ(rd.GetMesh().vertexData.GetVertexCount(), 3u);
}

namespace
{
// The version-1 stored form, for its type tree; its bytes are laid by hand below.
struct SpriteVertexVersion1
{
    Vector3f pos{0, 0, 0};
    Vector2f uv{0, 0};
    static const char* GetTypeString() { return "SpriteVertex"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        TRANSFER(pos);
        TRANSFER(uv);
    }
};
struct SpriteRenderDataVersion1
{
    PPtr<Texture2D> texture, alphaTexture;
    dynamic_array<SpriteVertexVersion1> vertices{kMemTempAlloc};
    dynamic_array<uint16_t> indices{kMemTempAlloc};
    Rectf textureRect;
    Vector2f textureRectOffset{0, 0};
    Vector2f atlasRectOffset{0, 0};
    uint32_t settingsRaw = 0;
    Vector4f uvTransform;
    float downscaleMultiplier = 1;
    static const char* GetTypeString() { return "SpriteRenderData"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        TRANSFER(texture);
        TRANSFER(alphaTexture);
        TRANSFER(vertices);
        TRANSFER(indices);
        transfer.Align();
        TRANSFER(textureRect);
        TRANSFER(textureRectOffset);
        TRANSFER(atlasRectOffset);
        TRANSFER(settingsRaw);
        TRANSFER(uvTransform);
        TRANSFER(downscaleMultiplier);
    }
};

HandLaidBytes VersionOneBytes(uint32_t indexCount)
{
    HandLaidBytes b;
    b.U32(0).U32(0).U32(0).U32(0).U32(0).U32(0); // texture, alpha texture: file ID 0, path ID 0
    b.U32(3);                                    // three vertices: pos x y z, uv u v
    b.F32(0).F32(0).F32(0).F32(0).F32(0);
    b.F32(1).F32(0).F32(0).F32(1).F32(0);
    b.F32(0).F32(2).F32(0).F32(0).F32(1);
    b.U32(indexCount);
    for (uint32_t i = 0; i < indexCount; ++i)
        b.U8(uint8_t(i % 3)).U8(0);
    b.Align();
    b.F32(4).F32(8).F32(16).F32(32);         // textureRect
    b.F32(1).F32(2).F32(3).F32(4).U32(0x84); // offsets, settingsRaw
    b.F32(100).F32(0).F32(100).F32(0).F32(0.5f);
    return b;
}
} // namespace

TEST_F(SpriteTest, VersionOneVerticesAndIndicesBecomeOneSubMesh)
{
    SpriteRenderDataVersion1 shape;
    TypeTree tree;
    BuildTypeTree(shape, tree);

    SpriteRenderData rd;
    const HandLaidBytes b = VersionOneBytes(3);
    ReadConverting(rd, tree, b.data.data(), b.data.size());
    const SharedMeshData& mesh = rd.GetMesh();
    ASSERT_EQ(mesh.subMeshes.size(), 1u);
    EXPECT_EQ(mesh.subMeshes[0].indexCount, 3u);
    EXPECT_EQ(mesh.subMeshes[0].vertexCount, 3u);
    EXPECT_EQ(mesh.subMeshes[0].firstByte, 0u);
    EXPECT_EQ(mesh.vertexData.GetChannelMask(), 0x11u);
    EXPECT_EQ(mesh.indexBuffer.size(), 6u);
    Vector3f p = mesh.vertexData.MakeStrideIterator<Vector3f>(kShaderChannelVertex)[2];
    EXPECT_EQ(p.y, 2.0f);
    ExpectNear(UVs(rd)[1], Vector2f(1, 0), "uv");
    EXPECT_EQ(rd.textureRect, (Rectf{4, 8, 16, 32}));
    EXPECT_EQ(rd.settingsRaw, 0x84u);
    EXPECT_EQ(rd.downscaleMultiplier, 0.5f);

    // Without indices the mesh stays as it was.
    const HandLaidBytes empty = VersionOneBytes(0);
    ReadConverting(rd, tree, empty.data.data(), empty.data.size());
    EXPECT_EQ(rd.GetMesh().indexBuffer.size(), 6u);
    EXPECT_EQ(rd.GetMesh().vertexData.GetVertexCount(), 3u);
}

namespace
{
// The version-2 stored form: the current geometry with its skin beside it.
struct SpriteRenderDataVersion2
{
    explicit SpriteRenderDataVersion2(const SharedMeshData& mesh) : m_VertexData(mesh.vertexData)
    {
        m_SubMeshes.assign(mesh.subMeshes.begin(), mesh.subMeshes.end());
        m_IndexBuffer.assign(mesh.indexBuffer.begin(), mesh.indexBuffer.end());
    }
    PPtr<Texture2D> texture, alphaTexture;
    dynamic_array<SubMesh> m_SubMeshes{kMemTempAlloc};
    dynamic_array<uint8_t> m_IndexBuffer{kMemTempAlloc};
    VertexData m_VertexData;
    dynamic_array<Matrix4x4f> m_Bindpose{kMemTempAlloc};
    dynamic_array<BoneWeights4> m_SourceSkin{kMemTempAlloc};
    Rectf textureRect;
    Vector2f textureRectOffset{0, 0}, atlasRectOffset{0, 0};
    uint32_t settingsRaw = 0;
    Vector4f uvTransform;
    float downscaleMultiplier = 1;
    int version = 2;
    static const char* GetTypeString() { return "SpriteRenderData"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        TRANSFER(texture);
        TRANSFER(alphaTexture);
        TRANSFER(m_SubMeshes);
        transfer.Align();
        TRANSFER(m_IndexBuffer);
        transfer.Align();
        TRANSFER(m_VertexData);
        TRANSFER(m_Bindpose);
        transfer.Align();
        TRANSFER(m_SourceSkin);
        transfer.Align();
        TRANSFER(textureRect);
        TRANSFER(textureRectOffset);
        TRANSFER(atlasRectOffset);
        TRANSFER(settingsRaw);
        TRANSFER(uvTransform);
        TRANSFER(downscaleMultiplier);
    }
};
} // namespace

TEST_F(SpriteTest, VersionTwoSkinBecomesTheBlendChannels)
{
    SpriteRenderData source;
    LayMesh(source, {{0, 0}, {1, 0}, {0, 1}}, {0, 1, 2});
    SpriteRenderDataVersion2 old(source.GetMesh());
    for (int i = 0; i < 3; ++i)
    {
        BoneWeights4& w = old.m_SourceSkin.emplace_back();
        w.weight[0] = 1.0f;
        w.boneIndex[0] = 4 + i;
    }
    old.settingsRaw = 0x80;
    // Version 1 data that already has sub-meshes is read the same way.
    for (int version : {1, 2})
    {
        old.version = version;
        TypeTree versionTree;
        BuildTypeTree(old, versionTree);
        const dynamic_array<uint8_t> versionBytes = WriteDirectBytes(old);
        SpriteRenderData read;
        ReadConverting(read, versionTree, versionBytes.data(), versionBytes.size());
        const VertexData& data = read.GetMesh().vertexData;
        ASSERT_EQ(data.GetVertexCount(), 3u) << version;
        ASSERT_TRUE(data.HasChannel(kShaderChannelBlendIndices)) << version;
        const StreamInfo& stream = data.GetStream(data.GetChannel(kShaderChannelBlendWeight).stream);
        int32_t bone;
        std::memcpy(&bone, data.GetDataPtr() + stream.offset + 2 * 32 + 16, 4);
        EXPECT_EQ(bone, 6) << version;
        EXPECT_EQ(read.GetMesh().indexBuffer.size(), 6u) << version;
        EXPECT_EQ(read.settingsRaw, 0x80u) << version;
    }

    old.version = 2;
    TypeTree tree;
    BuildTypeTree(old, tree);
    dynamic_array<uint8_t> bytes = WriteDirectBytes(old);
    SpriteRenderData rd;
    ReadConverting(rd, tree, bytes.data(), bytes.size());

    // An empty skin takes the blend channels away.
    old.m_SourceSkin.clear();
    bytes = WriteDirectBytes(old);
    ReadConverting(rd, tree, bytes.data(), bytes.size());
    EXPECT_FALSE(rd.GetMesh().vertexData.HasChannel(kShaderChannelBlendWeight));
}

namespace
{
// A sub-mesh as version 1 stored it: a strip flag where the topology now is.
struct SubMeshVersion1
{
    uint32_t firstByte = 0, indexCount = 0, isTriStrip = 0, baseVertex = 0, firstVertex = 0, vertexCount = 0;
    AABB localAABB;
    static const char* GetTypeString() { return "SubMesh"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        TRANSFER(firstByte);
        TRANSFER(indexCount);
        TRANSFER(isTriStrip);
        TRANSFER(baseVertex);
        TRANSFER(firstVertex);
        TRANSFER(vertexCount);
        TRANSFER(localAABB);
    }
};
} // namespace

TEST_F(SpriteTest, AVersionOneSubMeshTurnsItsStripFlagIntoATopology)
{
    SubMeshVersion1 shape;
    TypeTree tree;
    BuildTypeTree(shape, tree);
    for (uint32_t strip : {0u, 1u, 7u})
    {
        HandLaidBytes b;
        b.U32(6).U32(3).U32(strip).U32(0).U32(0).U32(3); // firstByte .. vertexCount
        for (int i = 0; i < 6; ++i)
            b.F32(0); // localAABB centre, extent
        SubMesh sub;
        sub.topology = kPrimitiveLines;
        ReadConverting(sub, tree, b.data.data(), b.data.size());
        EXPECT_EQ(sub.topology, strip != 0 ? kPrimitiveTriangleStrip : kPrimitiveTriangles) << strip;
        EXPECT_EQ(sub.firstByte, 6u);
        EXPECT_EQ(sub.vertexCount, 3u);
    }
}
