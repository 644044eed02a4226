#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/Graphics/Mesh/Tests/MeshDeviceTestSupport.h"

namespace
{
class SharedGeometryTest : public MeshDeviceTest
{
protected:
    void SetUp() override
    {
        MeshDeviceTest::SetUp();
        device.SetRenderer(kGfxRendererNull);
        device.Caps().hasNativeQuads = false;
    }
    SharedGeometryVBO& VBO() { return *static_cast<SharedGeometryVBO*>(GetDynamicVBO(device)); }
    // The draws as {topology,firstIndexByte,indexCount,baseVertex,firstVertex,vertexCount,instances}.
    std::vector<std::string> Draws() const
    {
        std::vector<std::string> rows;
        for (const GfxCall& c : device.Calls())
            if (c.name == "DrawBuffers")
                rows.push_back(c.args[5]);
        return rows;
    }
};
} // namespace

TEST_F(SharedGeometryTest, AppendedChunksStartOnWholeVertices)
{
    SharedGeometryVBO& vbo = VBO();
    void* v = nullptr;
    void* i = nullptr;
    ASSERT_TRUE(vbo.GetChunk(24, 10, 0, 0, 0, &v, &i));
    vbo.ReleaseChunk(10, 0);
    ASSERT_TRUE(vbo.GetChunk(20, 10, 0, 0, 0, &v, &i));
    const GfxSharedGeometryRange& range = GetThreadSharedGeometry().vertex;
    EXPECT_EQ(range.writeOffset, 240u);
    vbo.ReleaseChunk(10, 0);
    device.ClearLog();
    vbo.DrawChunk(nullptr);
    EXPECT_EQ(Draws(), (std::vector<std::string>{"{0,0,0,0,12,10,0}"}));
    ASSERT_TRUE(vbo.GetChunk(36, 2, 0, 0, 0, &v, &i));
    EXPECT_EQ(range.writeOffset, 468u);
    EXPECT_EQ(GetSharedGeometryMode(), kSharedGeometryAppend);
    vbo.ReleaseChunk(2, 0);
    EXPECT_EQ(range.buffer->desc.size, 1u << 20);
    // Written as a stream: only a write at offset 0 may replace the storage draws still read.
    EXPECT_EQ(range.buffer->desc.usage, uint32_t(kSharedGeometryStreamUsage));
}

TEST_F(SharedGeometryTest, AChunkLargerThanTheBufferGetsABufferOfItsOwnSize)
{
    SharedGeometryVBO& vbo = VBO();
    void* v = nullptr;
    void* i = nullptr;
    ASSERT_TRUE(vbo.GetChunk(16, 10, 2, 6, 0, &v, &i));
    vbo.ReleaseChunk(10, 6);
    // 1 MiB + 16 bytes: rounded up to the next 64 KiB.
    ASSERT_TRUE(vbo.GetChunk(16, 65537, 0, 0, 0, &v, &i));
    EXPECT_EQ(GetThreadSharedGeometry().vertex.buffer->desc.size, (1u << 20) + (64u << 10));
    EXPECT_EQ(GetThreadSharedGeometry().vertex.writeOffset, 0u);
    vbo.ReleaseChunk(65537, 0);
    EXPECT_EQ(GetThreadSharedGeometry().index.buffer->desc.size, 128u << 10);
}

TEST_F(SharedGeometryTest, QuadsFromVertexOrderAreEmulatedInBatches)
{
    SharedGeometryVBO& vbo = VBO();
    void* v = nullptr;
    void* i = nullptr;
    ASSERT_TRUE(vbo.GetChunk(12, 32, 2, 0, 2, &v, &i));
    vbo.ReleaseChunk(32, 0);
    EXPECT_EQ(vbo.GetRenderMode(), 0);
    EXPECT_EQ(vbo.GetIndexCount(), 48u);
    const GfxSharedGeometryRange& indices = GetThreadSharedGeometry().index;
    const std::vector<uint16_t> first = Values<uint16_t>(indices.buffer, indices.writeOffset, 12);
    EXPECT_EQ(first, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));

    ASSERT_TRUE(vbo.GetChunk(12, 20000, 2, 0, 2, &v, &i));
    vbo.ReleaseChunk(20000, 0);
    const uint32_t base = uint32_t(GetThreadSharedGeometry().vertex.writeOffset / 12);
    const uint32_t firstByte = uint32_t(indices.writeOffset);
    device.ClearLog();
    vbo.DrawChunk(nullptr);
    EXPECT_EQ(Draws(), (std::vector<std::string>{"{0," + std::to_string(firstByte) + ",24576," + std::to_string(base) + ",0,16384,0}",
                                                 "{0," + std::to_string(firstByte) + ",5424," + std::to_string(base + 16384) + ",0,3616,0}"}));
}

TEST_F(SharedGeometryTest, EveryQuadOfAnIndexArrayIsConverted)
{
    SharedGeometryVBO& vbo = VBO();
    void* v = nullptr;
    void* i = nullptr;
    const uint32_t quads = 5000; // 20000 indices: more than one drawing batch
    ASSERT_TRUE(vbo.GetChunk(12, 4, 2, quads * 4, 2, &v, &i));
    uint16_t* out = static_cast<uint16_t*>(i);
    for (uint32_t q = 0; q < quads; ++q)
        for (uint16_t k = 0; k < 4; ++k)
            out[4 * q + k] = uint16_t((q + k) % 4);
    vbo.ReleaseChunk(4, quads * 4);
    EXPECT_EQ(vbo.GetIndexCount(), quads * 6);
    const GfxSharedGeometryRange& indices = GetThreadSharedGeometry().index;
    const std::vector<uint16_t> last = Values<uint16_t>(indices.buffer, indices.writeOffset + (quads - 1) * 12, 6);
    const uint16_t a = uint16_t((quads - 1) % 4);
    EXPECT_EQ(last, (std::vector<uint16_t>{a, uint16_t((a + 1) % 4), uint16_t((a + 2) % 4), a, uint16_t((a + 2) % 4), uint16_t((a + 3) % 4)}));
    device.ClearLog();
    vbo.DrawChunk(nullptr);
    ASSERT_EQ(Draws().size(), 1u);

    // Emulated quads take 16-bit indices only.
    EXPECT_FALSE(vbo.GetChunk(12, 4, 4, 4, 2, &v, &i));
    EXPECT_EQ(vbo.GetRenderMode(), -1);
    EXPECT_EQ(v, nullptr);
    device.Caps().hasNativeQuads = true;
    EXPECT_TRUE(vbo.GetChunk(12, 4, 4, 4, 2, &v, &i));
    vbo.ReleaseChunk(4, 4);
}

TEST_F(SharedGeometryTest, DiscardModeStartsEveryChunkAtTheBufferStart)
{
    device.SetRenderer(13);
    SharedGeometryVBO& vbo = VBO();
    void* v = nullptr;
    void* i = nullptr;
    ASSERT_TRUE(vbo.GetChunk(24, 10, 0, 0, 0, &v, &i));
    vbo.ReleaseChunk(10, 0);
    ASSERT_TRUE(vbo.GetChunk(24, 10, 0, 0, 0, &v, &i));
    vbo.ReleaseChunk(10, 0);
    EXPECT_EQ(GetSharedGeometryMode(), kSharedGeometryDiscard);
    EXPECT_EQ(GetThreadSharedGeometry().vertex.writeOffset, 0u);
    EXPECT_EQ(GetThreadSharedGeometry().vertex.buffer->desc.usage, 1u);
    EXPECT_TRUE(UsesScratchGeometryBuffers(device));
}

TEST_F(SharedGeometryTest, TransientBuffersAreRecycledAtTheSyncPoint)
{
    DynamicBufferRef a = AcquireTransientGeometryBuffer(device, kGfxBufferTargetVertex, 1000);
    ASSERT_NE(a.buffer, nullptr);
    EXPECT_TRUE(a.standalone);
    EXPECT_EQ(a.buffer->desc.size, 64u << 10);
    EXPECT_EQ(ResolveSharedBufferRef(a), a.buffer);
    EXPECT_EQ(GetSharedBufferOffset(a), 0u);
    const int deletes = device.Count("DeleteBuffer");
    FlushGfxJobs(device); // the sync point: no pool here, so the buffer goes
    EXPECT_EQ(device.Count("DeleteBuffer"), deletes + 1);

    device.SetRenderer(16); // scratch memory: buffers go to the free list and come back
    DynamicBufferRef b = AcquireTransientGeometryBuffer(device, kGfxBufferTargetIndex, 100);
    RecycleTransientGeometryBuffers(device);
    DynamicBufferRef c = AcquireTransientGeometryBuffer(device, kGfxBufferTargetIndex, 100);
    EXPECT_EQ(b.buffer, c.buffer);
    EXPECT_NE(c.mapped, nullptr);
}

TEST_F(SharedGeometryTest, ReferencesFollowTheExecutingThread)
{
    DynamicBufferRef ref = ReserveSharedGeometryRef(device, kGfxBufferTargetVertex, 4, 16);
    ASSERT_NE(ref.buffer, nullptr);
    EXPECT_FALSE(ref.standalone);
    EXPECT_EQ(ResolveSharedBufferRef(ref), GetThreadSharedGeometry().vertex.buffer);
    GfxBuffer* other = nullptr;
    std::thread([&] { other = ResolveSharedBufferRef(ref); }).join();
    EXPECT_EQ(other, nullptr); // that thread has written no geometry
    FreeSharedGeometryBuffers(device);
    EXPECT_EQ(GetThreadSharedGeometry().vertex.buffer, nullptr);
}
