#include <gtest/gtest.h>

#include <atomic>
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/Tests/RecordingDynamicVBO.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Tests/Fixtures/SuiteJobSystem.h"

namespace
{
class GeometryJobTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        SuiteJobSystem::Start(4);
    }
    static void TearDownTestSuite() { SuiteJobSystem::Stop(); }
    void SetUp() override { TakeAllocatedGeometryJobs(); }
    void TearDown() override
    {
        device.FinishGeometryJobs(int32_t(TakeAllocatedGeometryJobs()));
    }

    GfxBuffer* MakeBuffer(uint32_t size)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = kGfxBufferTargetVertex;
        return device.CreateBuffer(desc);
    }

    RecordingGfxDevice device;
};

// The job's data with what it needs to know to write its pattern.
struct PatternJob
{
    GeometryJobData data;
    uint8_t pattern;
};

void WritePattern(void* user)
{
    PatternJob* job = static_cast<PatternJob*>(user);
    if (job->data.vertices != nullptr)
        std::memset(job->data.vertices, job->pattern, job->data.vertexSize);
    if (job->data.indices != nullptr)
        std::memset(job->data.indices, job->pattern ^ 0xFF, job->data.indexSize);
}

TEST_F(GeometryJobTest, WorkersFillTheirMappedRangesAndFinishingEndsEachWriteOnce)
{
    constexpr int kJobs = 200; // more than one step of 128 records
    constexpr uint32_t kBytes = 24;
    GfxBuffer* vertices = MakeBuffer(kJobs * kBytes);
    GfxBuffer* indices = MakeBuffer(kJobs * 6);
    std::vector<PatternJob> data(kJobs);
    std::vector<GeometryJobDesc> jobs(kJobs);
    for (int i = 0; i < kJobs; ++i)
    {
        const int32_t index = int32_t(AllocateGeometryJobFence());
        EXPECT_EQ(index, i);
        data[size_t(i)].pattern = uint8_t(i + 1);
        jobs[size_t(i)] = GeometryJobDesc{index, &data[size_t(i)].data, vertices, uint32_t(i) * kBytes, kBytes, indices, uint32_t(i) * 6, 6};
    }
    device.ClearLog();
    device.ScheduleGeometryJobs(&WritePattern, jobs.data(), kJobs);
    EXPECT_EQ(GetGeometryJobRecordCount(), 256u);
    EXPECT_EQ(device.Count("BeginBufferWrite"), 2 * kJobs);

    device.FinishGeometryJobs(kJobs);
    EXPECT_EQ(device.Count("EndBufferWrite"), 2 * kJobs);
    device.FinishGeometryJobs(kJobs); // a second finish finds nothing pending
    EXPECT_EQ(device.Count("EndBufferWrite"), 2 * kJobs);
    const std::vector<uint8_t>& v = NullGfxDevice::BufferBytes(vertices);
    const std::vector<uint8_t>& ix = NullGfxDevice::BufferBytes(indices);
    for (int i = 0; i < kJobs; ++i)
    {
        for (uint32_t b = 0; b < kBytes; ++b)
            ASSERT_EQ(v[size_t(i) * kBytes + b], uint8_t(i + 1)) << "job " << i;
        for (uint32_t b = 0; b < 6; ++b)
            ASSERT_EQ(ix[size_t(i) * 6 + b], uint8_t((i + 1) ^ 0xFF)) << "job " << i;
    }
    device.DeleteBuffer(vertices);
    device.DeleteBuffer(indices);
}

TEST_F(GeometryJobTest, ARangeThatDoesNotMapGivesNullAndIsNeverEnded)
{
    GfxBuffer* small = MakeBuffer(8);
    PatternJob job{};
    job.pattern = 3;
    const int32_t index = int32_t(AllocateGeometryJobFence());
    const GeometryJobDesc desc{index, &job.data, small, 4, 16, nullptr, 0, 0};
    device.ClearLog();
    ScheduleGeometryJobs(device, &WritePattern, &desc, 1, false); // runs and finishes at once
    EXPECT_EQ(job.data.vertices, nullptr);
    EXPECT_EQ(job.data.vertexSize, 16u);
    EXPECT_EQ(device.Count("EndBufferWrite"), 0);
    device.DeleteBuffer(small);
}

TEST_F(GeometryJobTest, FinishingBySlotClearsTheIndexAndIgnoresUnscheduledOnes)
{
    GfxBuffer* buffer = MakeBuffer(16);
    PatternJob job{};
    int32_t index = int32_t(AllocateGeometryJobFence());
    const GeometryJobDesc desc{index, &job.data, buffer, 0, 16, nullptr, 0, 0};
    device.ScheduleGeometryJobs(&WritePattern, &desc, 1);
    device.ClearLog();
    device.FinishGeometryJob(&index);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(device.Table({"EndBufferWrite"}), (std::vector<std::string>{"EndBufferWrite(ptr, 16)"}));
    device.FinishGeometryJob(&index); // -1: nothing
    int32_t never = 100000;           // past every record
    device.FinishGeometryJob(&never);
    int32_t unscheduled = int32_t(AllocateGeometryJobFence());
    device.FinishGeometryJob(&unscheduled);
    EXPECT_EQ(device.Count("EndBufferWrite"), 1);
    device.DeleteBuffer(buffer);
}

TEST_F(GeometryJobTest, AllocationWaitsOnceForTheFenceOfTheLastFlush)
{
    SetGfxDevice(&device);
    SetPendingGeometryJobCPUFence(5);
    device.ClearLog();
    EXPECT_EQ(AllocateGeometryJobFence(), 0u);
    EXPECT_EQ(AllocateGeometryJobFence(), 1u);
    EXPECT_EQ(device.Table({"WaitOnCPUFence"}), (std::vector<std::string>{"WaitOnCPUFence(5)"}));
    EXPECT_EQ(GetPendingGeometryJobCPUFence(), 0u);
    EXPECT_EQ(TakeAllocatedGeometryJobs(), 2u);
    EXPECT_EQ(AllocateGeometryJobFence(), 0u); // the counter starts again after a flush
    SetGfxDevice(nullptr);
}

std::atomic<int> s_FenceCallbacks{0};
void CountFence(const ScratchJobDesc&, const JobFence& fence) { s_FenceCallbacks += fence.HasGroup() ? 1 : 0; }
void FillScratch(void* slot)
{
    float* scratch = *static_cast<float**>(slot);
    for (int i = 0; i < 4; ++i)
        scratch[i] = float(i);
}

TEST_F(GeometryJobTest, ScratchJobsUploadTheirBlockIntoTheComputeBufferWhenFinished)
{
    GfxComputeBuffer destination{7};
    void* scratch = nullptr;
    ScratchJobDesc job{int32_t(AllocateGeometryJobFence()), &scratch, &destination, 16};
    s_FenceCallbacks = 0;
    device.ClearLog();
    device.ScheduleScratchGeometryJobs(&FillScratch, &CountFence, &job, 1);
    ASSERT_NE(scratch, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(scratch) % 16, 0u);
    EXPECT_EQ(s_FenceCallbacks.load(), 1);
    int32_t index = job.jobIndex;
    device.FinishGeometryJob(&index);
    EXPECT_EQ(device.Table({"SetComputeBufferData"}), (std::vector<std::string>{"SetComputeBufferData(7, ptr, 16, 0)"}));
}

struct CallbackRun
{
    std::atomic<int> items{0}, combines{0}, prepares{0};
} s_Run;
void WriteItem(void* user, unsigned i)
{
    ForEachGeometryItem& item = static_cast<ForEachGeometryItem*>(user)[i];
    if (item.vertexWrite != nullptr)
        std::memset(item.vertexWrite, int(0x10 + i), item.vertexCount * item.vertexStride);
    ++s_Run.items;
}
void Combine(void*) { ++s_Run.combines; }
void Prepare(ForEachGeometryItem*, const JobFence&) { ++s_Run.prepares; }

TEST_F(GeometryJobTest, CallbackItemsGetAlignedPointersIntoOneMappedArea)
{
    GfxBuffer* buffer = MakeBuffer(128);
    ForEachGeometryItem items[3];
    items[0].vertexCount = 2, items[0].vertexStride = 12; // bytes 0..24
    items[1].vertexCount = 1, items[1].vertexStride = 16; // 24 rounds up to 32: 32..48
    items[2].vertexCount = 3, items[2].vertexStride = 4;  // 48..60
    GfxGeometryRange vertices;
    vertices.buffer = buffer;
    vertices.offset = 8;
    s_Run.items = s_Run.combines = s_Run.prepares = 0;
    int32_t index = int32_t(AllocateGeometryJobFence());
    device.ClearLog();
    EXPECT_EQ(device.ScheduleGeometryJobsWithCallbacks(index, &WriteItem, &Combine, &Prepare, items, 3, vertices, GfxGeometryRange()), 0);
    EXPECT_EQ(device.Table({"BeginBufferWrite"}), (std::vector<std::string>{"BeginBufferWrite(ptr, 8, 60)"}));
    uint8_t* base = NullGfxDevice::BufferBytes(buffer).empty() ? nullptr : const_cast<uint8_t*>(NullGfxDevice::BufferBytes(buffer).data()) + 8;
    EXPECT_EQ(items[0].vertexWrite, base);
    EXPECT_EQ(items[1].vertexWrite, base + 32);
    EXPECT_EQ(items[2].vertexWrite, base + 48);
    EXPECT_EQ(items[0].indexWrite, nullptr);
    device.FinishGeometryJob(&index);
    EXPECT_EQ(s_Run.items.load(), 3);
    EXPECT_EQ(s_Run.combines.load(), 1);
    EXPECT_EQ(s_Run.prepares.load(), 1);
    EXPECT_EQ(device.Table({"EndBufferWrite"}), (std::vector<std::string>{"EndBufferWrite(ptr, 60)"}));
    const std::vector<uint8_t>& bytes = NullGfxDevice::BufferBytes(buffer);
    EXPECT_EQ(bytes[8 + 23], 0x10);
    EXPECT_EQ(bytes[8 + 24], 0); // alignment gap
    EXPECT_EQ(bytes[8 + 47], 0x11);
    EXPECT_EQ(bytes[8 + 59], 0x12);
    device.DeleteBuffer(buffer);
}

TEST_F(GeometryJobTest, DynamicBufferDrawsShiftTheirRecordsByTheRangeOffsets)
{
    GfxBuffer* vb = MakeBuffer(256);
    GfxBuffer* ib = MakeBuffer(64);
    GfxDrawArgs draw;
    draw.topology = 0, draw.firstIndexByte = 4, draw.indexCount = 6, draw.baseVertex = 1, draw.firstVertex = 2, draw.vertexCount = 4;
    struct Case
    {
        uint32_t voff, ioff, stride;
        bool indexed;
        const char* drawn; // the first draw DrawBuffers gets, or null for none
    } cases[] = {
        {0, 0, 32, true, "{0,4,6,1,2,4,0}"},
        {96, 0, 32, true, "{0,4,6,4,2,4,0}"},
        {96, 0, 32, false, "{0,4,6,1,5,4,0}"},
        {0, 8, 32, true, "{0,12,6,1,2,4,0}"},
        {0, 8, 0, true, "{0,12,6,1,2,4,0}"}, // no vertex offset: the stride is never divided by
        {96, 0, 0, true, nullptr},           // a zero stride under an offset: logged, not drawn
    };
    for (const Case& c : cases)
    {
        GfxGeometryRange vertices, indices;
        vertices.buffer = vb, vertices.offset = c.voff;
        indices.buffer = c.indexed ? ib : nullptr, indices.offset = c.ioff;
        device.ClearLog();
        ScopedLogCapture log;
        device.DrawDynamicBuffers(vertices, c.stride, indices, kGfxIndexFormat16, -1, &draw, 1, nullptr);
        const std::vector<std::string> calls = device.Table({"DrawBuffers"});
        if (c.drawn == nullptr)
        {
            EXPECT_TRUE(calls.empty()) << c.voff;
            EXPECT_EQ(log.Count("DrawDynamicBuffers"), 1);
            continue;
        }
        ASSERT_EQ(calls.size(), 1u) << c.voff << " " << c.ioff;
        EXPECT_NE(calls[0].find(c.drawn), std::string::npos) << calls[0];
        EXPECT_NE(calls[0].find(c.indexed ? "DrawBuffers(ptr, 2, ptr, ptr, 1," : "DrawBuffers(null, 2, ptr, ptr, 1,"), std::string::npos) << calls[0];
    }
    EXPECT_EQ(draw.baseVertex, 1u); // the caller's records stay as they were
    device.DeleteBuffer(vb);
    device.DeleteBuffer(ib);
}

TEST_F(GeometryJobTest, ADeclarationReadingDefaultChannelsGetsTheDefaultBufferAsSecondStream)
{
    GfxBuffer* vb = MakeBuffer(64);
    VertexDeclaration declaration{VertexChannelsInfo()};
    declaration.usesDefaultChannels = true;
    GfxDrawArgs draws[2];
    draws[0].baseVertex = 2, draws[0].firstVertex = 1, draws[0].vertexCount = 3; // 6
    draws[1].vertexCount = 9;                                                    // 9
    GfxGeometryRange vertices;
    vertices.buffer = vb;
    device.ClearLog();
    device.DrawDynamicBuffers(vertices, 16, GfxGeometryRange(), kGfxIndexFormat16, -1, draws, 2, &declaration);
    EXPECT_EQ(device.Table({"GetDefaultChannelBuffer"}), (std::vector<std::string>{"GetDefaultChannelBuffer(0, 9, ptr)"}));
    ASSERT_EQ(device.Count("DrawBuffers"), 1);
    EXPECT_NE(device.Table({"DrawBuffers"})[0].find("ptr, ptr, 2,"), std::string::npos);
    device.DeleteBuffer(vb);
}

TEST(CopyBatchIndices, RebasesAndJoinsStrips)
{
    const uint16_t source[] = {9, 10, 11, 12, 13};
    struct Case
    {
        uint32_t offset, count, first, written;
        bool strip;
        std::vector<uint16_t> expected; // after a previous last index of 77
    } cases[] = {
        {0, 0, 0, 5, true, {}},
        {0, 4, 9, 0, false, {0, 1, 2, 3}},
        {0, 4, 9, 5, false, {5, 6, 7, 8}},
        {1, 3, 10, 5, false, {5, 6, 7}},
        {0, 4, 9, 5, true, {77, 5, 5, 6, 7, 8}},       // two connecting indices
        {0, 5, 9, 5, true, {77, 5, 5, 6, 7, 8, 9, 9}}, // and the odd last one repeated
        {0, 3, 9, 0, true, {0, 1, 2, 2}},              // the first mesh of a strip joins nothing
    };
    for (const Case& c : cases)
    {
        uint16_t out[16] = {77};
        const uint32_t n = CopyBatchIndices(out + 1, source, c.offset, c.count, c.first, c.written, c.strip);
        EXPECT_EQ(std::vector<uint16_t>(out + 1, out + 1 + n), c.expected) << c.count << " strip " << c.strip;
    }
}

// Primitives from n indices (or vertices) by topology, worked out from each topology's shape.
TEST(PrimitiveCountForTopology, FollowsEachTopologysShape)
{
    struct Case
    {
        int32_t topology;
        uint64_t n;
        uint64_t primitives;
    } cases[] = {
        {0, 9, 3},
        {0, 10, 3},
        {1, 1, 0},
        {1, 2, 0},
        {1, 10, 8},
        {2, 8, 2},
        {2, 11, 2},
        {3, 7, 3},
        {4, 0, 0},
        {4, 1, 0},
        {4, 5, 4},
        {5, 6, 6},
        {6, 9, 0},
        {-1, 9, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrimitiveCountForTopology(c.topology, c.n), c.primitives) << "topology " << c.topology << ", n " << c.n;
}

TEST(BatchStreams, UnpackTheSixtyFourBitLayout)
{
    uint8_t data[512] = {};
    // Stream 0 stride 24; stream 1 at byte 300, stride 8.
    const uint64_t layout = (uint64_t(24) << 48) | (uint64_t(8) << 40) | (uint64_t(1) << 32) | 300u;
    const BatchVertexSource s = UnpackBatchStreams(data, 2, layout);
    EXPECT_EQ(s.stream0, data + 48);
    EXPECT_EQ(s.stride0, 24u);
    EXPECT_EQ(s.stream1, data + 316);
    EXPECT_EQ(s.stride1, 8u);
    EXPECT_EQ(UnpackBatchStreams(data, 2, uint64_t(24) << 48).stream1, nullptr);
}
} // namespace

namespace
{
// Writes each vertex as its first float: source x + the matrix's x translation.
uint32_t TranslateX(uint8_t* destination, const Matrix4x4f& matrix, const BatchVertexSource& source, uint32_t count, uint32_t, const VertexChannelsInfo&)
{
    for (uint32_t v = 0; v < count; ++v)
    {
        float x;
        std::memcpy(&x, source.stream0 + size_t(v) * source.stride0, 4);
        x += matrix[12];
        std::memcpy(destination + size_t(v) * 4, &x, 4);
    }
    return count;
}

class DynamicBatchTest : public ::testing::Test
{
protected:
    DynamicVBOMeshServices mesh;
    ScopedSlotInstall<IGfxMeshServices> meshSlot{gGfxMeshServices, &mesh};
    ScopedSlotInstall<uint32_t(uint8_t*, const Matrix4x4f&, const BatchVertexSource&, uint32_t, uint32_t, const VertexChannelsInfo&)> kernel{
        gTransformBatchVerticesKernel, &TranslateX};
    RecordingGfxDevice device;
    VertexChannelsInfo channels;
    const float positions[6] = {0, 1, 2, 3, 4, 5};
    const uint64_t layout = uint64_t(4) << 48; // one stream of 4-byte vertices
};

TEST_F(DynamicBatchTest, AQuadBatchOfEightIndicesWritesTwelveAndCountsFourPrimitives)
{
    device.BeginDynamicBatching(1, 2, 4, nullptr, 16, 8, 2);
    EXPECT_EQ(mesh.vbo.calls, (std::vector<std::string>{"GetChunk(4, 16, 2, 12, 0)"}));
    const uint16_t quads[8] = {0, 1, 2, 3, 2, 3, 4, 5};
    device.DynamicBatchMesh(Translation(10, 0, 0), channels, 0, 6, quads, 8, reinterpret_cast<const uint8_t*>(positions), layout, 1);
    device.EndDynamicBatching(0);
    ASSERT_EQ(mesh.vbo.released.size(), 1u);
    const RecordingDynamicVBO::Chunk& chunk = mesh.vbo.released[0];
    EXPECT_EQ(chunk.indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 2, 3, 4, 2, 4, 5}));
    EXPECT_TRUE(chunk.drawn);
    float x4;
    std::memcpy(&x4, chunk.vertices.data() + 16, 4);
    EXPECT_EQ(x4, 14.0f);
    const GfxFrameStats& stats = device.GetFrameStats();
    EXPECT_EQ(stats.dynamicBatches, 1u);
    EXPECT_EQ(stats.dynamicBatchedMeshes, 1u);
    EXPECT_EQ(stats.dynamicBatchedPrimitives, 4u);
    EXPECT_EQ(stats.dynamicBatchedVertices, 6u);
    EXPECT_EQ(device.Table({"SetWorldMatrixAndType"}).size(), 1u);
    EXPECT_EQ(mesh.vbo.calls.back(), "DrawChunk(null)");
}

TEST_F(DynamicBatchTest, StripMeshesAreJoinedByConnectingIndices)
{
    device.BeginDynamicBatching(0, 0, 4, nullptr, 16, 32, 1);
    const uint16_t strip[3] = {4, 5, 6};
    device.DynamicBatchMesh(Matrix4x4f::identity, channels, 4, 3, strip, 3, reinterpret_cast<const uint8_t*>(positions) - 0, layout, 1);
    device.DynamicBatchMesh(Matrix4x4f::identity, channels, 4, 3, strip, 3, reinterpret_cast<const uint8_t*>(positions) - 0, layout, 1);
    device.EndDynamicBatching(0);
    // Each mesh's odd last index is repeated; the second is joined by 2 (last, first new).
    EXPECT_EQ(mesh.vbo.released.at(0).indices, (std::vector<uint16_t>{0, 1, 2, 2, 2, 3, 3, 4, 5, 5}));
    EXPECT_EQ(device.GetFrameStats().dynamicBatchedPrimitives, 8u); // strip of 10 indices
}

TEST_F(DynamicBatchTest, ARefusedChunkBatchesNothing)
{
    mesh.vbo.refuse = true;
    device.BeginDynamicBatching(0, 0, 4, nullptr, 16, 32, 0);
    const uint16_t tri[3] = {0, 1, 2};
    device.DynamicBatchMesh(Matrix4x4f::identity, channels, 0, 3, tri, 3, reinterpret_cast<const uint8_t*>(positions), layout, 1);
    device.EndDynamicBatching(0);
    EXPECT_EQ(mesh.vbo.calls.size(), 1u);
    EXPECT_EQ(device.GetFrameStats().dynamicBatches, 0u);
    EXPECT_EQ(device.Count("SetWorldMatrixAndType"), 0);
}

TEST_F(DynamicBatchTest, AMeshPastTheChunkIsRefusedInsteadOfWrittenBeyondIt)
{
    device.BeginDynamicBatching(0, 0, 4, nullptr, 4, 6, 0);
    const uint16_t tris[6] = {0, 1, 2, 0, 2, 3};
    ScopedLogCapture log;
    device.DynamicBatchMesh(Matrix4x4f::identity, channels, 0, 5, tris, 6, reinterpret_cast<const uint8_t*>(positions), layout, 1);
    EXPECT_EQ(log.Count("does not fit"), 1);
    device.EndDynamicBatching(0);
    EXPECT_EQ(mesh.vbo.released.at(0).indices.size(), 0u);
}
} // namespace
