#include <gtest/gtest.h>
#include <thread>
#include <vector>
#include "Runtime/Memory/AsyncUploadRingBuffer.h"

TEST(AsyncUploadRingBuffer, CapacityIsTheSizeRoundedUpToFour)
{
    AsyncUploadRingBuffer ring(61, kMemDefault);
    EXPECT_EQ(ring.GetCapacity(), 64u);
    EXPECT_TRUE(ring.IsEmpty());
}

TEST(AsyncUploadRingBuffer, AnEmptyBufferHoldsItsCapacityLessTheHeader)
{
    struct Case
    {
        size_t size;
        bool fits;
    } cases[] = {{56, true}, {57, false}, {64, false}, {0xFFFFFFF8u, false}, {0xFFFFFFFCu, false}, {size_t(-1), false}};
    for (const Case& c : cases)
    {
        AsyncUploadRingBuffer ring(64, kMemDefault);
        void* p = ring.Allocate(c.size);
        EXPECT_EQ(p != nullptr, c.fits) << c.size;
        if (p != nullptr)
        {
            EXPECT_EQ(ring.GetOffset(p), 8u);
        }
    }
}

TEST(AsyncUploadRingBuffer, BlocksComeBackOnlyInAllocationOrder)
{
    AsyncUploadRingBuffer ring(64, kMemDefault);
    void* a = ring.Allocate(12); // 20 bytes with the header
    void* b = ring.Allocate(13); // 24
    void* c = ring.Allocate(10); // 20
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(ring.GetOffset(b), 28u);
    EXPECT_EQ(ring.GetOffset(c), 52u);
    EXPECT_EQ(ring.Allocate(0), nullptr);

    ring.Release(c);
    ring.Release(b);
    EXPECT_FALSE(ring.IsEmpty());
    EXPECT_EQ(ring.Allocate(0), nullptr); // the oldest block still pins everything

    ring.Release(a);
    EXPECT_TRUE(ring.IsEmpty());
    void* whole = ring.Allocate(56);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(ring.GetOffset(whole), 8u);
}

TEST(AsyncUploadRingBuffer, ABlockThatDoesNotFitAfterTheHeadWrapsBeforeTheTail)
{
    AsyncUploadRingBuffer ring(64, kMemDefault);
    void* a = ring.Allocate(16); // [0, 24)
    void* b = ring.Allocate(16); // [24, 48)
    ring.Release(a);
    void* c = ring.Allocate(16); // 48 + 24 > 64, the 24 bytes before the tail fit
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(ring.GetOffset(c), 8u);
    EXPECT_EQ(ring.Allocate(1), nullptr); // the gap up to the tail is gone

    ring.Release(b);             // the tail follows the wrap to c, not to offset 48
    void* d = ring.Allocate(32); // [24, 64)
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(ring.GetOffset(d), 32u);
    ring.Release(c);
    EXPECT_FALSE(ring.IsEmpty());
    ring.Release(d);
    EXPECT_TRUE(ring.IsEmpty());
}

TEST(AsyncUploadRingBuffer, AfterTheWrapABlockMayFillTheGapUpToTheTailExactly)
{
    AsyncUploadRingBuffer ring(96, kMemDefault);
    void* blocks[4];
    for (void*& b : blocks)
        b = ring.Allocate(16); // 24 bytes each: [0, 96) full
    ring.Release(blocks[0]);
    ring.Release(blocks[1]); // the tail moves to 48
    void* e = ring.Allocate(16);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(ring.GetOffset(e), 8u) << "wrapped to the start";
    void* f = ring.Allocate(16); // [24, 48): up to the tail, not past it
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ring.GetOffset(f), 32u);
    EXPECT_EQ(ring.Allocate(1), nullptr);
    for (void* b : {blocks[2], blocks[3], e, f})
        ring.Release(b);
    EXPECT_TRUE(ring.IsEmpty());
}

TEST(AsyncUploadRingBuffer, BlocksReleasedOnAnotherThreadAreReclaimed)
{
    AsyncUploadRingBuffer ring(1024, kMemDefault);
    std::vector<void*> blocks;
    for (int i = 0; i < 8; ++i)
        blocks.push_back(ring.Allocate(100));
    EXPECT_EQ(ring.Allocate(200), nullptr);
    std::thread releaser([&] {
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
            ring.Release(*it);
    });
    releaser.join();
    EXPECT_TRUE(ring.IsEmpty());
    EXPECT_NE(ring.Allocate(1016), nullptr);
}
