#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"

using namespace host::metal;

namespace
{
double s_Now = 0;
double TestClock() { return s_Now; }

// Scratch memory over a host GPU, with the frame numbers set by hand.
class MetalScratchTest : public MetalDeviceTest
{
protected:
    void SetUp() override
    {
        MetalDeviceTest::SetUp();
        display.Make(DeviceProfile{});
        SetMetalDevice(display.device.Get());
        s_Now = 0;
        SetMetalScratchClock(&TestClock);
    }
    void TearDown() override
    {
        SetMetalScratchClock(nullptr);
        MetalDeviceTest::TearDown();
    }
    static void Frame(int32_t recording, int32_t completed)
    {
        MetalFrameCounter = recording;
        MetalCompletedFrame = completed;
    }
    // Retires `count` chunks made in successive frames starting at `first`.
    static void RetireChunks(MetalScratchBuffer& scratch, int32_t first, int32_t count)
    {
        for (int32_t i = 0; i <= count; ++i)
        {
            MetalFrameCounter = first + i;
            ASSERT_NE(ScratchAllocate(scratch, 16, nullptr, 0), nullptr);
        }
    }
};

TEST_F(MetalScratchTest, AllocationsShareAChunkWithinAFrameOnly)
{
    MetalScratchBuffer scratch(kMetalScratchConstants, 4194304, 16, 4);
    Frame(3, 0);
    MetalScratchAllocation a, b, c;
    ASSERT_NE(ScratchAllocate(scratch, 100, &a, 64), nullptr);
    ASSERT_NE(ScratchAllocate(scratch, 100, &b, 64), nullptr);
    EXPECT_EQ(a.offset, 0u);
    EXPECT_EQ(b.offset, 128u);
    EXPECT_TRUE(a.buffer == b.buffer);
    EXPECT_EQ(a.frame, 3);
    EXPECT_EQ(a.buffer->label(), "ScratchBuffer0_0");
    // The next frame's first block never continues this frame's chunk, room or not.
    Frame(4, 0);
    ASSERT_NE(ScratchAllocate(scratch, 100, &c, 64), nullptr);
    EXPECT_FALSE(c.buffer == a.buffer);
    EXPECT_EQ(c.offset, 0u);
    EXPECT_EQ(scratch.retiredChunks.size(), 1u);
}

TEST_F(MetalScratchTest, ALargeRequestGetsThePowerOfTwoAboveIt)
{
    MetalScratchBuffer scratch(kMetalScratchConstants, 4194304, 16, 4);
    ASSERT_NE(ScratchAllocate(scratch, 16, nullptr, 0), nullptr);
    MetalScratchAllocation big;
    ASSERT_NE(ScratchAllocate(scratch, 5000000, &big, 64), nullptr);
    EXPECT_EQ(big.buffer->length(), 8388608u);
    EXPECT_EQ(big.buffer->label(), "ScratchBuffer0_1");
    EXPECT_EQ(big.offset, 0u);
}

TEST_F(MetalScratchTest, ARetiredChunkIsReusedOnlyOnceItsFrameIsPast)
{
    MetalScratchBuffer scratch(kMetalScratchConstants, 1024, 16, 4);
    MetalScratchAllocation first, next;
    Frame(5, 0);
    ScratchAllocate(scratch, 16, &first, 0);
    Frame(6, 5); // frame 5 completed, but reuse needs the completed frame past the chunk's
    ScratchAllocate(scratch, 16, &next, 0);
    EXPECT_FALSE(next.buffer == first.buffer) << "a completed frame equal to the chunk's is not enough";
    Frame(7, 6);
    ScratchAllocate(scratch, 16, &next, 0);
    EXPECT_TRUE(next.buffer == first.buffer) << "frame 5 is below the completed frame 6";
}

TEST_F(MetalScratchTest, AFullPoolRecyclesItsOldestChunkWithAFreshBuffer)
{
    MetalScratchBuffer scratch(kMetalScratchConstants, 1024, 16, 4);
    Frame(0, 0);
    RetireChunks(scratch, 1, 15);
    ASSERT_EQ(scratch.retiredChunks.size(), 15u);
    MetalScratchChunk* oldest = scratch.retiredChunks.front();
    Buffer* oldBuffer = oldest->buffer.Get();
    const int32_t made = scratch.bufferSequence;
    // The current chunk retires as the sixteenth; none has finished, so the oldest is
    // recycled in place rather than a seventeenth made.
    MetalFrameCounter = 30;
    ASSERT_NE(ScratchAllocate(scratch, 16, nullptr, 0), nullptr);
    EXPECT_EQ(scratch.currentChunk, oldest);
    EXPECT_NE(oldest->buffer.Get(), oldBuffer);
    EXPECT_EQ(oldest->frame, 30);
    EXPECT_EQ(scratch.bufferSequence, made + 1);
    EXPECT_EQ(scratch.retiredChunks.size(), 15u);
}

TEST_F(MetalScratchTest, ATrimOfTenIdleChunksFreesThree)
{
    MetalScratchBuffer scratch(kMetalScratchConstants, 1024, 16, 4);
    Frame(0, 0);
    RetireChunks(scratch, 1, 10);
    ASSERT_EQ(scratch.retiredChunks.size(), 10u);
    MetalCompletedFrame = 100; // all of them idle
    // 59 frame starts do nothing; the 60th trims. No chunk is taken meanwhile, so no target.
    for (int32_t frame = 0; frame < 59; ++frame)
    {
        MetalFrameCounter = 1000 + frame;
        scratch.chunksThisFrame = 0;
        BeginScratchFrame(scratch);
    }
    scratch.targetChunks = 0;
    EXPECT_EQ(scratch.retiredChunks.size(), 10u);
    MetalFrameCounter = 2000;
    BeginScratchFrame(scratch);
    EXPECT_EQ(scratch.retiredChunks.size(), 7u);
    EXPECT_EQ(scratch.framesSinceTrim, 0u);
}

TEST_F(MetalScratchTest, TheTargetFollowsTheAverageChunksPerFrameOverTheWindow)
{
    MetalScratchBuffer scratch(kMetalScratchConstants, 64, 16, 4);
    Frame(1, 0);
    for (int32_t i = 0; i < 3; ++i)
        ScratchAllocate(scratch, 64, nullptr, 0); // three chunks this frame
    Frame(2, 0);
    BeginScratchFrame(scratch);
    EXPECT_EQ(scratch.averageChunks, 3u);
    EXPECT_EQ(scratch.targetChunks, 9u);
    BeginScratchFrame(scratch); // the same frame again: nothing
    EXPECT_EQ(scratch.sampledFrames, 1u);
    s_Now = 10.0;
    Frame(3, 0);
    BeginScratchFrame(scratch);
    EXPECT_EQ(scratch.sampledFrames, 0u) << "a new window after 10 seconds";
}

TEST_F(MetalScratchTest, ComputeScratchComesFromOnePrivateHeap)
{
    GetGraphicsCaps().metal.isSystem10Family1v3 = true;
    MetalScratchBuffer scratch(kMetalScratchComputeData, 4194304, 1, 4, 67108864);
    MetalScratchAllocation a;
    EXPECT_EQ(ScratchAllocate(scratch, 256, &a, 64), nullptr) << "private storage has no CPU address";
    ASSERT_TRUE(a.buffer);
    ASSERT_NE(a.buffer->heap(), nullptr);
    EXPECT_EQ(a.buffer->heap()->size(), 67108864u);
    EXPECT_EQ(a.buffer->heap()->label(), "HeapScratchBuffer5");
    EXPECT_TRUE(TrackAliasableAllocation(scratch, a));
    EXPECT_TRUE(TrackAliasableAllocation(scratch, a));
    EXPECT_EQ(scratch.aliasableBuffers.size(), 1u);
    MetalFrameCounter = 1;
    BeginScratchFrame(scratch);
    EXPECT_TRUE(a.buffer->isAliasable());
    EXPECT_TRUE(scratch.aliasableBuffers.empty());
}

TEST_F(MetalScratchTest, ADestroyedBuffersCurrentChunkWaitsForItsFrame)
{
    MetalScratchChunk* chunk = nullptr;
    {
        Frame(7, 0);
        // Destruction finds no device here; a device's list is what it defers to.
        ASSERT_TRUE(MakeDevice());
        auto scratch = std::make_unique<MetalScratchBuffer>(kMetalScratchBuffer, 64, 1, 1);
        Frame(7, 0);
        ScratchAllocate(*scratch, 16, nullptr, 0);
        chunk = scratch->currentChunk;
        scratch.reset();
    }
    std::deque<MetalScratchChunk*>& list = metal->GetDeferredChunks();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front(), chunk);
    Frame(10, 7); // divisible by 10, but frame 7 is not past
    ReleaseDeferredChunks(list, false);
    EXPECT_EQ(list.size(), 1u);
    Frame(11, 8); // past, but 11 is not a multiple of 10
    ReleaseDeferredChunks(list, false);
    EXPECT_EQ(list.size(), 1u);
    Frame(20, 8);
    ReleaseDeferredChunks(list, false);
    EXPECT_TRUE(list.empty());
}
} // namespace
