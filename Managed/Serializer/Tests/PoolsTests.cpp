#include <gtest/gtest.h>
#include "Managed/Serializer/Tests/SerializerTestTypes.h"
#include "Managed/Serializer/Utilities/Pools.h"

using namespace sertest;
using namespace Parvex::Serialization;

namespace
{
// Each test uses its own instantiation, as the pools live for the process.
#define VX_MEMBERS_Worker(F, S, M, X) F(int32_t, runs, FieldAttr::Public)
#define POOL_TEST_CLASS(Name) \
    class Name : public Object \
    { \
    public: \
        VX_CLASS_WITH(Name, Worker, Object, "Tests.Pools", #Name, "Tests.dll", TypeAttr::Public) \
    };
POOL_TEST_CLASS(FreshWorker)
POOL_TEST_CLASS(TwiceWorker)
POOL_TEST_CLASS(NineWorker)
POOL_TEST_CLASS(LimitWorker)

#define VX_MEMBERS_ListeningWorker(F, S, M, X) \
    F(int32_t, taken, FieldAttr::Public) \
    F(int32_t, returned, FieldAttr::Public) \
    X(vexrt::Implements<ICachedValueListener>)
class ListeningWorker : public Object
{
public:
    VX_CLASS(ListeningWorker, Object, "Tests.Pools", "ListeningWorker", "Tests.dll", TypeAttr::Public)
    void OnTakenFromCache() { ++taken; }
    void OnReturnedToCache() { ++returned; }
};
} // namespace

TEST(PooledBuffer, ClaimRoundsUpAndReusesFirstFit)
{
    Initialize();
    using Buffer = PooledBuffer<int16_t>;
    Buffer* small = Buffer::Claim(0);
    EXPECT_EQ(small->Count(), 256);
    EXPECT_EQ(int32_t(small->Array()->Length()), 256);
    EXPECT_FALSE(small->IsFree());

    Buffer* b512 = Buffer::Claim(300);
    EXPECT_EQ(b512->Count(), 512);
    b512->Dispose();
    EXPECT_TRUE(b512->IsFree());
    EXPECT_EQ(Buffer::Claim(400), b512); // reused, its slot left as a hole
    Buffer* b1024 = Buffer::Claim(600);
    EXPECT_EQ(b1024->Count(), 1024);
    EXPECT_NE(b1024, b512);

    // Pooled 512 then 1024 (the 512 into the hole at slot 0): first fit, not best fit.
    b512->Release();
    b1024->Release();
    ASSERT_EQ(Buffer::PooledSlotCount(), 2);
    EXPECT_EQ(Buffer::PooledSlot(0), b512);
    EXPECT_EQ(Buffer::PooledSlot(1), b1024);
    EXPECT_EQ(Buffer::Claim(300), b512);
    EXPECT_EQ(Buffer::Claim(300), b1024);
    EXPECT_EQ(Buffer::PooledSlot(0), nullptr);

    // A buffer freed while the first slot is a hole goes into the hole.
    small->Dispose();
    EXPECT_EQ(Buffer::PooledSlot(0), small);
    EXPECT_EQ(Buffer::PooledSlotCount(), 2);
}

TEST(PooledBuffer, FreeingTwiceAndUseAfterFree)
{
    Initialize();
    using Buffer = PooledBuffer<int32_t>;
    Buffer* buffer = Buffer::Claim(10);
    buffer->Array()->Elements()[3] = 77;
    Buffer::Free(buffer);
    Buffer::Free(buffer);
    EXPECT_EQ(Buffer::PooledSlotCount(), 1);
    EXPECT_EQ(RaisedBy([&] { buffer->Array(); }), "InvalidOperationException");
    EXPECT_EQ(RaisedBy([&] { buffer->Count(); }), "InvalidOperationException");
    EXPECT_EQ(Buffer::Claim(1), buffer);
    EXPECT_EQ(buffer->Array()->Elements()[3], 77); // not cleared
    EXPECT_NE(Buffer::Claim(1), buffer);           // the only pooled one was taken
    EXPECT_EQ(RaisedBy([] { Buffer::Claim(-1); }), "ArgumentException");
    EXPECT_EQ(RaisedBy([] { Buffer::Free(nullptr); }), "ArgumentNullException");
}

TEST(PooledBuffer, NextPowerOfTwo)
{
    const std::pair<int32_t, int32_t> cases[] = {{256, 256}, {257, 512}, {1000, 1024}, {1 << 30, 1 << 30}, {(1 << 29) + 1, 1 << 30}};
    for (auto [n, expected] : cases)
        EXPECT_EQ(PooledBuffer<uint8_t>::NextPowerOfTwo(n), expected) << n;
}

TEST(Cache, ClaimReleaseClaimReturnsTheSameHolder)
{
    Initialize();
    auto* first = Cache<FreshWorker>::Claim();
    EXPECT_FALSE(first->IsPooled());
    ASSERT_NE(first->Value(), nullptr);
    EXPECT_EQ(first->Value()->GetClass(), ClassOf<FreshWorker>());
    first->Value()->runs = 3;
    first->Dispose();
    EXPECT_TRUE(first->IsPooled());
    auto* again = Cache<FreshWorker>::Claim();
    EXPECT_EQ(again, first);
    EXPECT_EQ(Cache<FreshWorker>::ValueOf(again)->runs, 3); // left as its last user left it
    EXPECT_EQ(Cache<FreshWorker>::ValueOf(nullptr), nullptr);
    EXPECT_EQ(RaisedBy([] { Cache<FreshWorker>::Release(nullptr); }), "ArgumentNullException");
}

TEST(Cache, ReleasingTwiceStoresOnce)
{
    Initialize();
    auto* holder = Cache<TwiceWorker>::Claim();
    holder->Release();
    holder->Release();
    EXPECT_EQ(Cache<TwiceWorker>::PooledCount(), 1);
    EXPECT_EQ(Cache<TwiceWorker>::Claim(), holder);
    EXPECT_NE(Cache<TwiceWorker>::Claim(), holder);
}

TEST(Cache, PoolGrowsWhileBelowTheLimit)
{
    Initialize();
    Cache<NineWorker>::ResetForTests();
    Cache<LimitWorker>::ResetForTests();
    std::vector<Cache<NineWorker>*> holders;
    for (int i = 0; i < 9; ++i)
        holders.push_back(Cache<NineWorker>::Claim());
    for (auto* h : holders)
        Cache<NineWorker>::Release(h);
    EXPECT_EQ(Cache<NineWorker>::SlotCount(), 8);
    EXPECT_EQ(Cache<NineWorker>::PooledCount(), 8);
    EXPECT_TRUE(holders[8]->IsPooled()); // dropped, still marked given back
    for (int i = 0; i < 8; ++i)
        EXPECT_NE(Cache<NineWorker>::Claim(), holders[8]);

    Cache<LimitWorker>::SetGrowthLimit(0);
    EXPECT_EQ(Cache<LimitWorker>::GrowthLimit(), 1);
    Cache<LimitWorker>::SetGrowthLimit(-7);
    EXPECT_EQ(Cache<LimitWorker>::GrowthLimit(), 1);
    std::vector<Cache<LimitWorker>*> limited;
    for (int i = 0; i < 6; ++i)
        limited.push_back(Cache<LimitWorker>::Claim());
    for (auto* h : limited)
        h->Dispose();
    EXPECT_EQ(Cache<LimitWorker>::SlotCount(), 4);
    EXPECT_EQ(Cache<LimitWorker>::PooledCount(), 4);

    Cache<LimitWorker>::SetGrowthLimit(100);
    for (int i = 0; i < 200; ++i)
        limited.push_back(Cache<LimitWorker>::Claim());
    for (auto* h : limited)
        h->Dispose();
    EXPECT_EQ(Cache<LimitWorker>::SlotCount(), 128);
}

TEST(Cache, ListenersHearEveryHandOverOnce)
{
    Initialize();
    auto* holder = Cache<ListeningWorker>::Claim(); // new holders are told too
    ListeningWorker* value = holder->Value();
    EXPECT_EQ(value->taken, 1);
    EXPECT_EQ(value->returned, 0);
    holder->Dispose();
    holder->Dispose(); // already given back: no second notice
    EXPECT_EQ(value->returned, 1);
    EXPECT_EQ(Cache<ListeningWorker>::Claim(), holder);
    EXPECT_EQ(value->taken, 2);
}
