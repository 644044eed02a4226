#include <cstring>
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"

using namespace host::metal;

namespace
{
class BufferMetalTest : public MetalDeviceTest
{
protected:
    void SetUp() override
    {
        MetalDeviceTest::SetUp();
        ASSERT_TRUE(MakeDevice());
    }
    BufferMetal* Make(uint32_t size, uint32_t target, uint32_t usage, const void* data, uint32_t computeId = 0)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = target;
        desc.usage = usage;
        desc.computeBufferId = computeId;
        auto* buffer = static_cast<BufferMetal*>(metal->CreateBuffer(desc));
        metal->UpdateBuffer(buffer, data, size);
        return buffer;
    }
};

TEST_F(BufferMetalTest, AComputeBufferCarriesItsCounterBeforeItsData)
{
    const uint8_t data[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    BufferMetal* buffer = Make(16, 0x10 | 0x80, 0, data, 41);
    EXPECT_EQ(buffer->allocation.size, 20u);
    EXPECT_EQ(buffer->allocation.offset, 0u);
    EXPECT_EQ(buffer->name, "Compute_41");
    EXPECT_EQ(buffer->allocation.buffer->label(), "Compute_41");
    uint32_t counter = 99;
    std::memcpy(&counter, buffer->allocation.contents, 4);
    EXPECT_EQ(counter, 0u);
    uint8_t out[8] = {};
    metal->GetComputeBufferData(41, out, 8, 12);
    const uint8_t expected[8] = {13, 14, 15, 16, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(out, expected, 8), 0) << "only 4 bytes lie past offset 12";
    metal->SetComputeBufferCounterValue(41, 7);
    std::memcpy(&counter, buffer->allocation.contents + buffer->allocation.offset, 4);
    EXPECT_EQ(counter, 7u);
    metal->SetBufferName(buffer, "Particles");
    EXPECT_EQ(buffer->allocation.buffer->label(), "Particles");
    EXPECT_EQ(metal->FindComputeBuffer(41), buffer);
    metal->DeleteBuffer(buffer);
    EXPECT_EQ(metal->FindComputeBuffer(41), nullptr);
}

TEST_F(BufferMetalTest, ComputeDataOutsideTheBufferIsRefused)
{
    const uint8_t data[16] = {};
    BufferMetal* buffer = Make(16, 0x10, 0, data, 5);
    const uint8_t bytes[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    metal->SetComputeBufferData(5, bytes, 8, 12);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"SetComputeBufferData: 8 bytes at offset 12 lie outside the buffer's 16 bytes"});
    uint8_t out[20] = {};
    std::memcpy(out, buffer->allocation.contents + buffer->allocation.offset, buffer->allocation.size);
    for (uint8_t b : out)
        EXPECT_EQ(b, 0);
    metal->SetComputeBufferData(5, bytes, 4, 12);
    EXPECT_EQ(buffer->Data()[12], 9);
    // Without a counter the counter value does nothing.
    metal->SetComputeBufferCounterValue(5, 3);
    EXPECT_EQ(buffer->allocation.contents[buffer->allocation.offset], 0);
    metal->DeleteBuffer(buffer);
}

TEST_F(BufferMetalTest, DynamicWritesInFlightGetTwoRegionsAndStaticOnesStayInPlace)
{
    const uint8_t first[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    MetalFrameCounter = 3;
    MetalCompletedFrame = 0;
    metal->ResetFrameStats();
    BufferMetal* dynamic = Make(8, 1, 1, first);
    const MetalScratchAllocation before = dynamic->allocation;
    ASSERT_TRUE(before.buffer);
    MetalFrameCounter = 4; // frame 3 has not completed
    uint8_t* write = static_cast<uint8_t*>(metal->BeginBufferWrite(dynamic, 4, 4));
    ASSERT_NE(write, nullptr);
    std::memset(write, 2, 4);
    metal->EndBufferWrite(dynamic, 4);
    EXPECT_FALSE(dynamic->allocation.buffer == before.buffer && dynamic->allocation.offset == before.offset) << "a second region";
    const uint8_t expected[8] = {1, 1, 1, 1, 2, 2, 2, 2};
    EXPECT_EQ(std::memcmp(dynamic->Data(), expected, 8), 0) << "the new region starts with the old bytes";
    EXPECT_EQ(std::memcmp(before.contents + before.offset, first, 8), 0) << "the GPU's region is untouched";
    EXPECT_EQ(metal->GetFrameStats().vertexUploadBytes, 8u + 4u);

    BufferMetal* fixed = Make(8, 2, 0, first);
    const MetalScratchAllocation place = fixed->allocation;
    write = static_cast<uint8_t*>(metal->BeginBufferWrite(fixed, 0, 0));
    ASSERT_NE(write, nullptr);
    metal->EndBufferWrite(fixed, 8);
    EXPECT_TRUE(fixed->allocation.buffer == place.buffer);
    EXPECT_EQ(write, place.contents + place.offset);
    metal->DeleteBuffer(dynamic);
    metal->DeleteBuffer(fixed);
}

// Usage mode 4 lives in write-combined memory and is written in place; a named buffer that
// moves keeps its name on the new region.
TEST_F(BufferMetalTest, ModeFourStaysInPlaceAndAMovedBufferKeepsItsName)
{
    const uint8_t bytes[8] = {5, 5, 5, 5, 5, 5, 5, 5};
    MetalFrameCounter = 3;
    MetalCompletedFrame = 0;
    BufferMetal* combined = Make(8, 1, 4, bytes);
    ASSERT_TRUE(combined->allocation.buffer);
    EXPECT_EQ(combined->allocation.buffer->cpuCacheMode(), uint32_t(kResourceCPUCacheModeWriteCombined));
    BufferMetal* moving = Make(8, 1, 2, bytes);
    metal->SetBufferName(moving, "Trail");
    const Ref<Buffer> first = moving->allocation.buffer, place = combined->allocation.buffer;
    MetalFrameCounter = 4; // frame 3 is still on the GPU
    for (BufferMetal* buffer : {combined, moving})
    {
        ASSERT_NE(metal->BeginBufferWrite(buffer, 0, 0), nullptr);
        metal->EndBufferWrite(buffer, 8);
    }
    EXPECT_TRUE(combined->allocation.buffer == place) << "mode 4 does not move on write";
    ASSERT_FALSE(moving->allocation.buffer == first);
    EXPECT_EQ(moving->allocation.buffer->label(), "Trail");
    metal->DeleteBuffer(combined);
    metal->DeleteBuffer(moving);
}

TEST_F(BufferMetalTest, UpdateWithoutDataAllocatesAndZeroSizeGetsOneByte)
{
    BufferMetal* buffer = Make(32, 1, 0, nullptr);
    EXPECT_EQ(buffer->allocation.size, 32u);
    BufferMetal* empty = Make(0, 1, 0, nullptr);
    EXPECT_EQ(empty->allocation.size, 1u);
    EXPECT_TRUE(ConsoleHas("Metal: buffer with 0 size was requested\n"));
    EXPECT_EQ(metal->GetNativeBufferPointer(nullptr), nullptr);
    MetalFrameCounter = 9;
    EXPECT_EQ(metal->GetNativeBufferPointer(buffer), buffer->allocation.buffer.Get());
    EXPECT_EQ(buffer->allocation.frame, 9);
    metal->DeleteBuffer(buffer);
    metal->DeleteBuffer(empty);
}

TEST_F(BufferMetalTest, CopyBufferRunsOnTheGpuAndAReadBackWaitsForIt)
{
    uint8_t source[64];
    for (int i = 0; i < 64; ++i)
        source[i] = uint8_t(i);
    BufferMetal* from = Make(64, 0x10, 0, source, 1);
    const uint8_t zeros[64] = {};
    BufferMetal* to = Make(64, 0x10, 0, zeros, 2);
    BufferMetal* small = Make(32, 0x10, 0, zeros, 3);

    metal->CopyBuffer(from, small);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"CopyBuffer: the destination (32 bytes) is smaller than the source (64 bytes); nothing is copied"});
    EXPECT_FALSE(small->writtenByGpu);

    metal->CopyBuffer(from, to);
    ASSERT_TRUE(to->lastGpuWriter);
    Ref<CommandBuffer> writer = to->lastGpuWriter;
    EXPECT_EQ(writer->status(), uint32_t(kStatusNotEnqueued)) << "recorded, not yet committed";
    uint8_t out[64] = {};
    metal->GetComputeBufferData(2, out, 64, 0);
    EXPECT_EQ(writer->status(), uint32_t(kStatusCompleted)) << "the read committed the buffer and waited";
    EXPECT_EQ(std::memcmp(out, source, 64), 0);
    EXPECT_FALSE(to->lastGpuWriter);
    uint8_t untouched[32];
    std::memcpy(untouched, small->Data(), 32);
    EXPECT_EQ(std::memcmp(untouched, zeros, 32), 0);
    metal->DeleteBuffer(from);
    metal->DeleteBuffer(to);
    metal->DeleteBuffer(small);
}

TEST_F(BufferMetalTest, TheGraphicsJobsBaseRefusesToManageBuffers)
{
    struct JobsDevice : GfxDeviceMetalBase
    {
    };
    JobsDevice jobs;
    GfxBufferDesc desc;
    desc.size = 4;
    EXPECT_EQ(jobs.CreateBuffer(desc), nullptr);
    jobs.UpdateBuffer(nullptr, nullptr, 0);
    jobs.DeleteBuffer(nullptr);
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string>{"Can't allocate buffers from graphics jobs", "Can't initialize buffers from graphics jobs",
                                                      "Can't delete buffers from graphics jobs"}));
}

TEST_F(BufferMetalTest, ADynamicBufferIsABlockOfTheFramesScratchMemory)
{
    void* mapped = nullptr;
    GfxBuffer* buffer = metal->CreateDynamicBuffer(100, 1, 20, &mapped);
    ASSERT_NE(mapped, nullptr);
    auto* dynamic = static_cast<BufferMetal*>(buffer);
    EXPECT_FALSE(dynamic->ownsStorage);
    EXPECT_EQ(dynamic->allocation.offset % 64, 0u);
    EXPECT_EQ(mapped, dynamic->allocation.contents + dynamic->allocation.offset);
    EXPECT_EQ(dynamic->allocation.buffer->label().rfind("ScratchBuffer0_", 0), 0u);
    metal->DeleteBuffer(buffer);
}
} // namespace
