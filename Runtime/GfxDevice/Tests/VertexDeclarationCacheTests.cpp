#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

namespace
{
class CountingCache : public VertexDeclarationCache
{
public:
    using VertexDeclarationCache::VertexDeclarationCache;
    ~CountingCache() override
    {
        for (VertexDeclaration* d : made)
            DestroyVertexDeclaration(d);
    }
    std::atomic<int> creations{0};

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& layout) override
    {
        ++creations;
        VertexDeclaration* d = new VertexDeclaration(layout);
        std::lock_guard<std::mutex> lock(madeMutex);
        made.push_back(d);
        return d;
    }
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override { delete declaration; }

private:
    std::mutex madeMutex;
    std::vector<VertexDeclaration*> made;
};

VertexChannelsInfo Layout(int n)
{
    VertexChannelsInfo layout;
    layout.channels[0] = {0, 0, 0, 3};
    layout.channels[1] = {0, uint8_t(n & 0xFF), 0, 1};
    layout.channels[2] = {1, uint8_t(n >> 8), 0, 2};
    return layout;
}

const GfxThreadingMode kAllModes[] = {kGfxThreadingModeDirect, kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded,
                                      kGfxThreadingModeJobs, kGfxThreadingModeNativeJobs, kGfxThreadingModeDirectJobs};

TEST(VertexDeclarationCache, ModesZeroAndOneUseTheMapAndTheOthersTheDoubleCache)
{
    for (GfxThreadingMode mode : kAllModes)
    {
        CountingCache cache(mode);
        VertexChannelsInfo a = Layout(1), b = Layout(1);
        b.channels[13].dimension = 1; // only the very last byte differs
        VertexDeclaration* first = cache.GetVertexDeclaration(a);
        VertexDeclaration* second = cache.GetVertexDeclaration(b);
        EXPECT_NE(first, second) << "mode " << mode;
        EXPECT_EQ(cache.GetVertexDeclaration(a), first) << "mode " << mode;
        EXPECT_EQ(cache.creations.load(), 2) << "mode " << mode;
        const bool doubleCache = mode >= kGfxThreadingModeThreaded;
        EXPECT_EQ(cache.UsesDoubleCache(), doubleCache) << "mode " << mode;
        EXPECT_EQ(cache.MapSize(), doubleCache ? 0u : 2u) << "mode " << mode;
        EXPECT_EQ(cache.DoubleCache().Size(), doubleCache ? 2u : 0u) << "mode " << mode;
    }
}

TEST(VertexDeclarationCache, MapOrdersLayoutsByTheirLastWordFirst)
{
    VertexChannelsInfo low, high;
    low.channels[13].stream = 1; // in the last 64-bit word
    high.channels[0].stream = 2; // in the first
    EXPECT_TRUE(VertexChannelsInfoLess()(high, low));
    EXPECT_FALSE(VertexChannelsInfoLess()(low, high));
    EXPECT_FALSE(VertexChannelsInfoLess()(low, low));
}

TEST(VertexDeclaration, MarksTheStreamsOfPresentChannels)
{
    VertexChannelsInfo layout;
    layout.channels[5] = {2, 8, 0, 2};
    const VertexDeclaration only2(layout);
    EXPECT_EQ(std::vector<bool>(only2.streamUsed, only2.streamUsed + 4), (std::vector<bool>{false, false, true, false}));
    const VertexDeclaration mixed(Layout(3));
    EXPECT_EQ(std::vector<bool>(mixed.streamUsed, mixed.streamUsed + 4), (std::vector<bool>{true, true, false, false}));
}

TEST(VertexDeclarationCache, GrowthKeepsDeclarationsAndTheRetiredTableLivesTwoPasses)
{
    TriggerEndOfFrameCallbacks();
    TriggerEndOfFrameCallbacks();
    CountingCache cache(kGfxThreadingModeThreaded);
    EXPECT_EQ(cache.DoubleCache().BucketCount(), 32u);
    std::vector<VertexDeclaration*> before;
    for (int i = 0; i < 16; ++i) // 16 of 32 buckets: the next one needs a larger table
        before.push_back(cache.GetVertexDeclaration(Layout(i)));
    const auto* retired = cache.DoubleCache().CurrentTable();
    cache.GetVertexDeclaration(Layout(16));
    EXPECT_NE(cache.DoubleCache().CurrentTable(), retired);
    EXPECT_EQ(cache.DoubleCache().BucketCount(), 64u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(cache.GetVertexDeclaration(Layout(i)), before[size_t(i)]);
    EXPECT_EQ(cache.creations.load(), 17);

    // A reader that loaded the old table before the growth can still use it after one pass.
    TriggerEndOfFrameCallbacks();
    auto it = retired->find(Layout(7));
    ASSERT_NE(it, retired->end());
    EXPECT_EQ(it->second, before[7]);
    TriggerEndOfFrameCallbacks(); // frees it (the sanitizer build sees any later use)
}

TEST(VertexDeclarationCache, ClearingForgetsEntriesButDestroysNoDeclaration)
{
    for (GfxThreadingMode mode : {kGfxThreadingModeDirect, kGfxThreadingModeThreaded})
    {
        CountingCache cache(mode);
        cache.GetVertexDeclaration(Layout(1));
        cache.ClearVertexDeclarationCache();
        EXPECT_EQ(cache.MapSize() + cache.DoubleCache().Size(), 0u);
        EXPECT_EQ(cache.DoubleCache().BucketCount(), 32u);
        cache.GetVertexDeclaration(Layout(1));
        EXPECT_EQ(cache.creations.load(), 2);
    }
    TriggerEndOfFrameCallbacks();
    TriggerEndOfFrameCallbacks();
}

TEST(VertexDeclarationCache, EightThreadsOverAThousandLayoutsShareOneDeclarationEach)
{
    constexpr int kThreads = 8, kLayouts = 1000;
    CountingCache cache(kGfxThreadingModeThreaded);
    std::vector<std::vector<VertexDeclaration*>> seen(kThreads, std::vector<VertexDeclaration*>(kLayouts));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            ++ready;
            while (ready.load() < kThreads)
            {
            }
            // Each thread walks the layouts from its own starting point, so growth happens
            // while others read the tables being retired.
            for (int k = 0; k < kLayouts; ++k)
            {
                const int n = (k + t * 127) % kLayouts;
                seen[size_t(t)][size_t(n)] = cache.GetVertexDeclaration(Layout(n));
            }
        });
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(cache.creations.load(), kLayouts);
    for (int n = 0; n < kLayouts; ++n)
    {
        ASSERT_NE(seen[0][size_t(n)], nullptr);
        for (int t = 1; t < kThreads; ++t)
            ASSERT_EQ(seen[size_t(t)][size_t(n)], seen[0][size_t(n)]) << "layout " << n << " thread " << t;
    }
    EXPECT_EQ(cache.DoubleCache().Size(), size_t(kLayouts));
    TriggerEndOfFrameCallbacks();
    TriggerEndOfFrameCallbacks();
}
} // namespace
