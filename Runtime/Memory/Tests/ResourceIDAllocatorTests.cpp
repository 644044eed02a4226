#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <vector>
#include "Runtime/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/ResourceIDAllocator.h"

namespace
{
std::vector<uint32_t> AllocateN(ResourceIDAllocator& a, int n)
{
    std::vector<uint32_t> v;
    for (int i = 0; i < n; ++i)
        v.push_back(a.Allocate());
    return v;
}

bool Bit(const uint32_t* words, uint32_t index) { return (words[index / 32] >> (index % 32)) & 1; }
} // namespace

class ResourceIDAllocatorTests : public LogCaptureTest
{
};

TEST_F(ResourceIDAllocatorTests, WithoutDelayTheLastFreedIsReusedFirst)
{
    ResourceIDAllocator a;
    EXPECT_EQ(AllocateN(a, 3), (std::vector<uint32_t>{0, 1, 2}));
    a.Free(1);
    EXPECT_EQ(a.Allocate(), 1u);
    a.Free(0);
    a.Free(2);
    EXPECT_EQ(AllocateN(a, 3), (std::vector<uint32_t>{2, 0, 3}));
}

TEST_F(ResourceIDAllocatorTests, WithDelayFreedIndicesWaitThenComeOldestFirst)
{
    ResourceIDAllocator a;
    a.SetReuseDelay(2);
    AllocateN(a, 3); // 0 1 2
    a.Free(1);
    EXPECT_EQ(AllocateN(a, 2), (std::vector<uint32_t>{3, 4}));
    a.Free(0);
    EXPECT_EQ(a.Allocate(), 5u); // two wait: not more than the delay
    a.Free(4);
    EXPECT_EQ(a.Allocate(), 1u); // three wait: the oldest comes back
    EXPECT_EQ(a.Allocate(), 6u);
    a.Free(2);
    EXPECT_EQ(a.Allocate(), 0u);
    EXPECT_EQ(a.GetQueuedCount(), 2u);

    // A long run through the queue keeps the order while it compacts.
    ResourceIDAllocator b;
    b.SetReuseDelay(3);
    AllocateN(b, 40);
    for (uint32_t i = 0; i < 40; ++i)
        b.Free(i);
    for (uint32_t i = 0; i < 37; ++i)
        ASSERT_EQ(b.Allocate(), i);
    EXPECT_EQ(b.Allocate(), 40u);
    EXPECT_EQ(b.GetQueuedCount(), 3u);
}

TEST_F(ResourceIDAllocatorTests, ColumnsGrowWithCapacityAndKeepTheirContents)
{
    ResourceIDAllocator a;
    uint32_t* bits = nullptr;
    uint32_t setCount = 0;
    uint32_t* flags = nullptr;
    uint32_t flagCount = 0;
    struct Record
    {
        uint32_t value;
        float weight;
    };
    const Record defaultRecord{7, 0.5f};
    void* records = nullptr;
    a.AddBitColumn(&bits, &setCount, true);
    a.AddBitColumn(&flags, &flagCount, false);
    a.AddDataColumn(sizeof(Record), &records, &defaultRecord);

    std::vector<uint32_t> ids = AllocateN(a, 33); // capacity 1, 2, 4, ... 64
    EXPECT_EQ(a.GetCapacity(), 64u);
    EXPECT_EQ(setCount, 33u);
    Record* r = static_cast<Record*>(records);
    for (uint32_t i = 0; i < 33; ++i)
    {
        EXPECT_TRUE(Bit(bits, i));
        EXPECT_FALSE(Bit(flags, i));
        EXPECT_EQ(r[i].value, 7u);
        r[i].value = 100 + i; // owner data survives the next growth
    }
    flags[0] |= 1u << 4;
    ++flagCount;

    AllocateN(a, 32); // 65 indices: capacity 128
    EXPECT_EQ(a.GetCapacity(), 128u);
    r = static_cast<Record*>(records);
    for (uint32_t i = 0; i < 33; ++i)
        EXPECT_EQ(r[i].value, 100 + i);
    EXPECT_TRUE(Bit(flags, 4));
    EXPECT_FALSE(Bit(bits, 65));

    a.Free(4);
    EXPECT_FALSE(Bit(bits, 4));
    EXPECT_FALSE(Bit(flags, 4));
    EXPECT_EQ(setCount, 64u);
    EXPECT_EQ(flagCount, 0u);
    EXPECT_EQ(r[4].value, 7u);

    VX_FREE(kMemDefault, bits);
    VX_FREE(kMemDefault, flags);
    VX_FREE(kMemDefault, records);
}

TEST_F(ResourceIDAllocatorTests, ResetStartsOverAndBadFreesAreRefused)
{
    ResourceIDAllocator a;
    AllocateN(a, 5);
    a.Free(3);
    a.Reset();
    EXPECT_EQ(a.GetQueuedCount(), 0u);
    EXPECT_EQ(AllocateN(a, 2), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(a.GetCapacity(), 8u);

    a.Free(9); // never handed out
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].type, LogType_Error);
    EXPECT_EQ(a.GetQueuedCount(), 0u);
    EXPECT_EQ(a.Allocate(), 2u);
}

TEST_F(ResourceIDAllocatorTests, ReleasingStorageStartsOverFromNothing)
{
    ResourceIDAllocator a;
    AllocateN(a, 5);
    a.Free(3);
    a.ReleaseStorage();
    EXPECT_EQ(a.GetCapacity(), 0u);
    EXPECT_EQ(a.GetQueuedCount(), 0u);
    EXPECT_EQ(AllocateN(a, 3), (std::vector<uint32_t>{0, 1, 2}));
    a.Free(1);
    EXPECT_EQ(a.GetQueuedCount(), 1u);
}

TEST_F(ResourceIDAllocatorTests, FreeingAnIndexTwiceIsRefusedSoItIsHandedOutOnce)
{
    for (uint32_t delay : {0u, 1u})
    {
        SCOPED_TRACE(delay);
        writes.clear();
        ResourceIDAllocator a;
        a.SetReuseDelay(delay);
        uint32_t* bits = nullptr;
        uint32_t setCount = 0;
        a.AddBitColumn(&bits, &setCount, true);
        AllocateN(a, 3);
        a.Free(1);
        a.Free(1);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].type, LogType_Error);
        EXPECT_NE(writes[0].text.find("freeing index 1 that is already free"), std::string::npos) << writes[0].text;
        EXPECT_EQ(a.GetQueuedCount(), 1u);
        EXPECT_EQ(setCount, 2u);

        a.Free(0); // enough waiting for the delay of 1 to release the oldest
        std::vector<uint32_t> next = AllocateN(a, 3);
        EXPECT_EQ(std::count(next.begin(), next.end(), 1u), 1) << "index 1 has one owner";
        std::sort(next.begin(), next.end());
        EXPECT_EQ(std::adjacent_find(next.begin(), next.end()), next.end());

        writes.clear();
        a.Free(1); // owned again: freeing it is fine
        EXPECT_TRUE(writes.empty());
        a.Reset();
        EXPECT_EQ(a.Allocate(), 0u);
        a.Free(0); // a free from before the reset does not count against the new owner
        EXPECT_TRUE(writes.empty());
        VX_FREE(kMemDefault, bits);
    }
}

TEST_F(ResourceIDAllocatorTests, TableAddsItsBaseAndIgnoresNone)
{
    ResourceIDTable table(11, 0);
    EXPECT_EQ(table.CreateID(), 11u);
    EXPECT_EQ(table.CreateID(), 12u);
    table.FreeID(0);
    table.FreeID(5);
    EXPECT_TRUE(writes.empty());
    table.FreeID(11);
    EXPECT_EQ(table.CreateID(), 11u);

    ResourceIDTable& textures = GetTextureIDTable();
    uint32_t first = textures.CreateID();
    EXPECT_GE(first, 11u);
    textures.FreeID(first);
    EXPECT_NE(textures.CreateID(), first); // the delay keeps it from coming back at once
}
