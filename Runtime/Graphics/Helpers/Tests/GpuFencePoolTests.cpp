#include <gtest/gtest.h>
#include <set>
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Helpers/GpuFencePool.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

namespace
{
// Sync records are done once the test says so.
struct FenceDevice : RecordingGfxDevice
{
    std::set<GpuSyncRecord*> done;
    std::vector<GpuSyncRecord*> released;
    bool IsGpuSyncRecordDone(GpuSyncRecord* record) override { return done.count(record) != 0; }
    void ReleaseGpuSyncRecord(GpuSyncRecord* record) override { released.push_back(record); }
};

class GpuFencePoolTest : public testing::Test
{
protected:
    FenceDevice device;
    void SetUp() override
    {
        SetRealGfxDevice(&device);
        GpuFencePool::Create();
    }
    void TearDown() override
    {
        GpuFencePool::Destroy();
        SetRealGfxDevice(nullptr);
    }
    static GpuSyncRecord* Sync(uintptr_t n) { return reinterpret_cast<GpuSyncRecord*>(n); }
};
} // namespace

TEST_F(GpuFencePoolTest, AFenceIsPolledUntilItPassesAndItsGenerationMovesOn)
{
    GpuFencePool& pool = *GpuFencePool::Get();
    GpuFenceRecord* fence = pool.Acquire();
    fence->payload = Sync(1);
    fence->refCount.fetch_add(1); // a holder keeps it
    const int32_t remembered = fence->generation.load();

    EXPECT_TRUE(pool.ProcessPending()); // not passed: moved to the other list
    EXPECT_EQ(fence->generation.load(), remembered);
    EXPECT_TRUE(pool.ProcessPending()); // polled again at the next sync point
    EXPECT_EQ(fence->generation.load(), remembered);

    device.done.insert(Sync(1));
    pool.ProcessPending();
    EXPECT_EQ(fence->generation.load(), remembered + 1);
    EXPECT_TRUE(device.released.empty()); // the holder's reference remains
    GpuFencePool::Release(fence);
    EXPECT_EQ(device.released, (std::vector<GpuSyncRecord*>{Sync(1)}));
    EXPECT_EQ(fence->payload, nullptr);

    // Reused for a newer fence, the record keeps counting: the old holder still sees g + 1.
    GpuFenceRecord* next = pool.Acquire();
    EXPECT_EQ(next, fence);
    EXPECT_GT(next->generation.load(), remembered);
    next->payload = Sync(2);
    device.done.insert(Sync(2));
    pool.ProcessPending();
    EXPECT_EQ(fence->generation.load(), remembered + 2);
}

TEST_F(GpuFencePoolTest, MoreThanThirtyTwoFencesAllocateRecordsThatJoinTheFreeList)
{
    GpuFencePool& pool = *GpuFencePool::Get();
    std::vector<GpuFenceRecord*> fences;
    for (int i = 0; i < 40; ++i)
    {
        fences.push_back(pool.Acquire());
        fences.back()->payload = Sync(100 + i);
        device.done.insert(Sync(100 + i));
    }
    EXPECT_EQ(pool.GetAllocatedCount(), 40u);
    pool.ProcessPending(); // all passed: every record back on the free list
    std::set<GpuFenceRecord*> reused;
    for (int i = 0; i < 40; ++i)
        reused.insert(pool.Acquire());
    EXPECT_EQ(pool.GetAllocatedCount(), 40u);
    EXPECT_EQ(reused, std::set<GpuFenceRecord*>(fences.begin(), fences.end()));
    for (GpuFenceRecord* r : reused)
        r->payload = Sync(1);
    device.done.insert(Sync(1));
    pool.ProcessPending();
}
