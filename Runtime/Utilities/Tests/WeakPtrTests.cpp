#include <gtest/gtest.h>
#include <thread>
#include <vector>
#include "Runtime/Utilities/WeakPtr.h"

namespace
{
// An owner as audio objects do it: keeps the block and clears it on destruction.
struct Owner
{
    WeakPtr<Owner>::SharedData* block;
    Owner() : block(WeakPtr<Owner>::SharedData::Create(kMemAudio, this)) {}
    ~Owner()
    {
        block->SetTarget(nullptr);
        block->Release();
    }
};
} // namespace

TEST(WeakPtr, BlockOutlivesItsTarget)
{
    WeakPtr<Owner> weak;
    {
        Owner owner;
        EXPECT_EQ(owner.block->GetRefCount(), 1);
        EXPECT_EQ(owner.block->GetMemoryLabel(), kMemAudio);
        weak = WeakPtr<Owner>(owner.block);
        EXPECT_EQ(owner.block->GetRefCount(), 2);
        EXPECT_EQ(weak.Get(), &owner);
        EXPECT_EQ(static_cast<WeakPtrSharedData*>(weak.GetSharedData())->GetTarget(), &owner);
    }
    EXPECT_EQ(weak.Get(), nullptr);
    EXPECT_EQ(weak.GetSharedData()->GetRefCount(), 1);
    weak.Reset();
    EXPECT_EQ(weak.GetSharedData(), nullptr);
}

TEST(WeakPtr, CopiesAndMovesCountReferences)
{
    Owner owner;
    WeakPtr<Owner> a(owner.block);
    WeakPtr<Owner> b(a);
    EXPECT_EQ(owner.block->GetRefCount(), 3);
    WeakPtr<Owner> c(std::move(b));
    EXPECT_EQ(owner.block->GetRefCount(), 3);
    EXPECT_EQ(b.Get(), nullptr);
    c = a;
    EXPECT_EQ(owner.block->GetRefCount(), 3);
    c = WeakPtr<Owner>();
    EXPECT_EQ(owner.block->GetRefCount(), 2);
}

namespace
{
struct Tracked final : WeakPtrSharedData
{
    static inline int destroyed = 0;
    explicit Tracked(MemLabelId label) : WeakPtrSharedData(label) {}
    ~Tracked() override { ++destroyed; }
    void* GetTarget() const override { return nullptr; }
};
} // namespace

TEST(WeakPtr, ReferencesFromManyThreadsReleaseOnce)
{
    Tracked::destroyed = 0;
    Tracked* block = new (VX_MALLOC_ALIGNED(kMemAudio, sizeof(Tracked), 8)) Tracked(kMemAudio);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([block] {
            for (int i = 0; i < 10000; ++i)
            {
                block->AddRef();
                block->Release();
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(block->GetRefCount(), 1);
    EXPECT_EQ(Tracked::destroyed, 0);
    WeakPtrSharedData* base = block;
    base->Release(); // through the base: the final class's destructor runs
    EXPECT_EQ(Tracked::destroyed, 1);
}
