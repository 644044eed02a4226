#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Animation/Evaluation/TessikAllocators.h"

using namespace tessik::memory;

namespace
{
bool IsAligned(const void* p, size_t alignment) { return (reinterpret_cast<uintptr_t>(p) & (alignment - 1)) == 0; }
} // namespace

TEST(ChainedAllocator, SmallAllocationsShareTheFirstBlock)
{
    ChainedAllocator allocator(kMemAnimation);
    uint8_t* first = static_cast<uint8_t*>(allocator.Allocate(10, 4));
    ASSERT_NE(allocator.GetFirstBlock(), nullptr);
    EXPECT_EQ(allocator.GetFirstBlock()->capacity, 4096u);
    uint8_t* second = static_cast<uint8_t*>(allocator.Allocate(10, 4));
    EXPECT_EQ(second, first + 12);
    EXPECT_EQ(allocator.GetCurrentBlock(), allocator.GetFirstBlock());
}

TEST(ChainedAllocator, ALargeRequestGetsItsOwnBlockAndTheTailIsAbandoned)
{
    ChainedAllocator allocator(kMemAnimation);
    allocator.Allocate(10, 4);
    const ChainedAllocator::Block* first = allocator.GetFirstBlock();
    allocator.Allocate(10000, 4);
    const ChainedAllocator::Block* large = allocator.GetCurrentBlock();
    ASSERT_NE(large, first);
    EXPECT_EQ(large->capacity, 10000u);
    EXPECT_EQ(first->next, large);
    void* small = allocator.Allocate(10, 4);
    const ChainedAllocator::Block* third = allocator.GetCurrentBlock();
    ASSERT_NE(third, large);
    EXPECT_EQ(third->capacity, 4096u);
    EXPECT_EQ(small, third->payload);
}

// Every byte of every allocation is written: a payload that ends past its block shows up
// under the address sanitizer.
TEST(ChainedAllocator, EveryAlignmentAndSizeAroundTheBlockFitsInsideItsBlock)
{
    const size_t sizes[] = {1, 24, 4095, 4096, 4097, 4096 + 64, 8191};
    for (size_t alignment = 1; alignment <= 256; alignment *= 2)
        for (size_t size : sizes)
        {
            ChainedAllocator allocator(kMemAnimation);
            for (int i = 0; i < 3; ++i)
            {
                void* p = allocator.Allocate(size, alignment);
                ASSERT_NE(p, nullptr);
                EXPECT_TRUE(IsAligned(p, alignment)) << alignment << " " << size;
                std::memset(p, 0xA5, size);
                const ChainedAllocator::Block* block = allocator.GetCurrentBlock();
                EXPECT_LE(static_cast<uint8_t*>(p) + size, block->payload + block->capacity);
            }
        }
}

TEST(ChainedAllocator, DeallocateKeepsMemoryAndResetEmptiesTheChain)
{
    ChainedAllocator never(kMemAnimation);
    never.Reset();
    EXPECT_EQ(never.GetFirstBlock(), nullptr);

    ChainedAllocator allocator(kMemAnimation);
    uint8_t* a = static_cast<uint8_t*>(allocator.Allocate(8, 8));
    allocator.Deallocate(a);
    EXPECT_EQ(allocator.Allocate(8, 8), a + 8);
    allocator.Reset();
    EXPECT_EQ(allocator.GetFirstBlock(), nullptr);
    EXPECT_EQ(allocator.GetCurrentBlock(), nullptr);
    EXPECT_NE(allocator.Allocate(8, 8), nullptr);
}

TEST(ChainedAllocator, ReserveMakesOneBlockForTheWholeSize)
{
    ChainedAllocator allocator(kMemAnimation);
    allocator.Allocate(16, 8);
    ASSERT_TRUE(allocator.Reserve(9000));
    const ChainedAllocator::Block* reserved = allocator.GetCurrentBlock();
    EXPECT_EQ(reserved->capacity, 9008u);
    for (int i = 0; i < 9; ++i)
        allocator.Allocate(1000, 8);
    EXPECT_EQ(allocator.GetCurrentBlock(), reserved);
}

// Requests laid one after another from a 16-aligned start: 3 bytes at 0, 8 at 8, 17 at 16 and
// 1 at 33 end at 34; a block reserved for the tally then serves them all, each where the tally
// put it. A piece aligned to 32 adds its alignment, as the block's start may be only 16-aligned.
TEST(SizingAllocator, TallyFitsTheSameRequestsIntoOneReservedBlock)
{
    struct Request
    {
        size_t size, alignment;
    };
    const Request requests[] = {{3, 1}, {8, 8}, {17, 16}, {1, 1}};
    SizingAllocator sizer;
    for (const Request& r : requests)
        ASSERT_NE(sizer.Allocate(r.size, r.alignment), nullptr);
    EXPECT_EQ(sizer.GetSize(), 34u);
    ChainedAllocator block(kMemAnimation, 16);
    ASSERT_TRUE(block.Reserve(sizer.GetSize()));
    const ChainedAllocator::Block* reserved = block.GetCurrentBlock();
    const size_t offsets[] = {0, 8, 16, 33};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(static_cast<uint8_t*>(block.Allocate(requests[i].size, requests[i].alignment)), reserved->payload + offsets[i]);
    EXPECT_EQ(block.GetCurrentBlock(), reserved);

    sizer.Allocate(4, 32);
    EXPECT_EQ(sizer.GetSize(), 64u + 4u + 32u);
}

TEST(InPlaceAllocator, FillsTheBufferExactlyAndRefusesOneByteMore)
{
    alignas(16) uint8_t buffer[64];
    InPlaceAllocator exact(buffer, sizeof(buffer));
    EXPECT_EQ(exact.Allocate(3, 1), buffer);
    EXPECT_EQ(exact.Allocate(60, 4), buffer + 4);
    EXPECT_EQ(exact.GetPosition(), buffer + 64);

    InPlaceAllocator over(buffer, sizeof(buffer));
    EXPECT_EQ(over.Allocate(3, 1), buffer);
    EXPECT_EQ(over.Allocate(61, 4), nullptr);
    EXPECT_EQ(over.GetPosition(), buffer + 3);
    over.Deallocate(buffer);
    EXPECT_EQ(over.GetPosition(), buffer + 3);
}

TEST(HeapAllocator, AllocatesAlignedUnderItsLabelAndIgnoresNull)
{
    HeapAllocator allocator(kMemAnimation);
    void* p = allocator.Allocate(100, 64);
    EXPECT_TRUE(IsAligned(p, 64));
    allocator.Deallocate(p);
    allocator.Deallocate(nullptr);
}
