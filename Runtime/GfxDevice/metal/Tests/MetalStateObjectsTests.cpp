#include <cstring>
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"
#include "Runtime/GfxDevice/metal/MetalStateObjects.h"

using namespace host::metal;

namespace
{
struct Key8
{
    uint32_t a, b;
};
using LockedCache = GfxDoubleCache<Key8, int, GfxGenericHash<Key8>, MemCmpEqualTo<Key8>, GfxDoubleCacheConcurrencyPolicy::ReadWriteLockedGet>;

TEST(MetalStateCaches, LockedCacheGrowsAtTheSeventeenthKeyAndKeepsEveryValue)
{
    LockedCache cache;
    int values[17];
    int creations = 0;
    for (int i = 0; i < 17; ++i)
    {
        EXPECT_EQ(cache.BucketCount(), 32u) << i;
        cache.FindOrCreate(Key8{uint32_t(i), 0}, [&](const Key8&) {
            ++creations;
            return &values[i];
        });
    }
    EXPECT_EQ(cache.BucketCount(), 64u);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(cache.Find(Key8{uint32_t(i), 0}), &values[i]);
    // A second request creates nothing.
    EXPECT_EQ(cache.FindOrCreate(Key8{3, 0}, [&](const Key8&) { return static_cast<int*>(nullptr); }), &values[3]);
    EXPECT_EQ(creations, 17);
}

TEST(MetalStateCaches, ARefusedKeyStaysNullWithoutRetrying)
{
    LockedCache locked;
    DepthStencilStateCache lockless;
    int calls = 0;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(locked.FindOrCreate(Key8{1, 2}, [&](const Key8&) { return ++calls, static_cast<int*>(nullptr); }), nullptr);
        EXPECT_EQ(lockless.FindOrCreate(MakeDepthStencilKey(nullptr, nullptr, false, true, false),
                                        [&](const DepthStencilKey&) { return ++calls, static_cast<DepthStencilState*>(nullptr); }),
                  nullptr);
    }
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(locked.Size(), 1u);
}

TEST(MetalStateCaches, EngineValuesMapToTheFrameworkTables)
{
    // Depth runs reversed, so its table mirrors the stencil one.
    const uint32_t stencil[9] = {7, 0, 1, 2, 3, 4, 5, 6, 7};
    const uint32_t depth[9] = {7, 0, 4, 2, 6, 1, 5, 3, 7};
    const uint32_t ops[9] = {0, 1, 2, 3, 4, 5, 6, 7, 0};
    for (uint8_t v = 0; v < 9; ++v)
    {
        EXPECT_EQ(MetalStencilCompare(v), stencil[v]) << int(v);
        EXPECT_EQ(MetalDepthCompare(v), depth[v]) << int(v);
        EXPECT_EQ(MetalStencilOperation(v), ops[v]) << int(v);
    }
    EXPECT_EQ(MetalDepthCompare(2), kCompareFunctionGreater);
    EXPECT_EQ(MetalDepthCompare(0), kCompareFunctionAlways);
}

TEST_F(MetalDeviceTest, EqualDescriptionsShareOneRecordAndAnyByteMakesAnother)
{
    ASSERT_TRUE(MakeDevice());
    GfxBlendState blend;
    DeviceBlendState* first = metal->CreateBlendState(blend);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(metal->CreateBlendState(GfxBlendState{}), first);
    for (size_t byte = 0; byte < sizeof(GfxBlendState); ++byte)
    {
        GfxBlendState other;
        reinterpret_cast<uint8_t*>(&other)[byte] ^= 0x10;
        EXPECT_NE(metal->CreateBlendState(other), first) << byte;
    }
    GfxDepthState depth{1, 4};
    EXPECT_EQ(metal->CreateDepthState(depth), metal->CreateDepthState(GfxDepthState{1, 4}));
    EXPECT_NE(metal->CreateDepthState(depth), metal->CreateDepthState(GfxDepthState{0, 4}));
    EXPECT_EQ(static_cast<MetalDepthState*>(metal->CreateDepthState(depth))->desc.depthFunc, 4);
    GfxStencilState stencil;
    stencil.front[0] = 3;
    EXPECT_EQ(metal->CreateStencilState(stencil), metal->CreateStencilState(stencil));
    EXPECT_NE(metal->CreateStencilState(stencil), metal->CreateStencilState(GfxStencilState{}));

    // Garbage in the raster description's padding does not split one state into two.
    alignas(GfxRasterState) unsigned char rawA[sizeof(GfxRasterState)], rawB[sizeof(GfxRasterState)];
    std::memset(rawA, 0xAB, sizeof(rawA));
    std::memset(rawB, 0x11, sizeof(rawB));
    GfxRasterState* a = new (rawA) GfxRasterState;
    GfxRasterState* b = new (rawB) GfxRasterState;
    a->cullMode = b->cullMode = 2;
    EXPECT_EQ(metal->CreateRasterState(*a), metal->CreateRasterState(*b));
    EXPECT_NE(metal->CreateRasterState(*a), metal->CreateRasterState(GfxRasterState{}));
}

TEST_F(MetalDeviceTest, SettingStateRaisesItsDirtyFlagOnlyOnChange)
{
    ASSERT_TRUE(MakeDevice());
    DeviceDepthState* depth = metal->CreateDepthState(GfxDepthState{1, 4});
    DeviceStencilState* stencil = metal->CreateStencilState(GfxStencilState{});
    DeviceRasterState* raster = metal->CreateRasterState(GfxRasterState{});
    DeviceBlendState* blend = metal->CreateBlendState(GfxBlendState{});
    metal->SetDepthState(depth);
    metal->SetStencilState(stencil, 1);
    metal->SetRasterState(raster);
    metal->ClearStateDirtyFlags();

    metal->SetBlendState(blend);
    EXPECT_EQ(metal->GetCurrentBlendState(), blend);
    metal->SetDepthState(depth);
    metal->SetStencilState(stencil, 1);
    metal->SetRasterState(raster);
    EXPECT_FALSE(metal->IsDepthStencilDirty());
    EXPECT_FALSE(metal->IsRasterDirty());

    metal->SetStencilState(stencil, 2);
    EXPECT_TRUE(metal->IsDepthStencilDirty());
    EXPECT_EQ(metal->GetStencilRef(), 2);
    metal->ClearStateDirtyFlags();
    metal->SetDepthState(metal->CreateDepthState(GfxDepthState{0, 4}));
    EXPECT_TRUE(metal->IsDepthStencilDirty());
    EXPECT_FALSE(metal->IsRasterDirty());
    metal->SetRasterState(metal->CreateRasterState(GfxRasterState{1, 0, 0, 1}));
    EXPECT_TRUE(metal->IsRasterDirty());

    metal->ClearStateDirtyFlags();
    metal->SetOddNegativeScale(true);
    EXPECT_TRUE(metal->IsRasterDirty() && metal->IsDepthStencilDirty());
    metal->ClearStateDirtyFlags();
    metal->InvalidateState();
    EXPECT_TRUE(metal->IsRasterDirty() && metal->IsDepthStencilDirty());
}

TEST_F(MetalDeviceTest, DepthStencilStatesFollowTheKey)
{
    ASSERT_TRUE(MakeDevice());
    const auto* depth = static_cast<MetalDepthState*>(metal->CreateDepthState(GfxDepthState{1, 2}));
    GfxStencilState frontOnly;
    frontOnly.readMask = 0x0F;
    frontOnly.writeMask = 0xF0;
    const uint8_t front[4] = {3, 2, 6, 1}; // equal; pass replace, fail increment-wrap, depth-fail zero
    std::memcpy(frontOnly.front, front, 4);
    frontOnly.back[0] = 0;
    const auto* stencil = static_cast<MetalStencilState*>(metal->CreateStencilState(frontOnly));

    DepthStencilState* full = metal->GetOrCreateDepthStencilState(MakeDepthStencilKey(depth, stencil, false, true, true));
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->label(), "DepthState");
    EXPECT_EQ(full->depthCompareFunction(), kCompareFunctionGreater);
    EXPECT_TRUE(full->isDepthWriteEnabled());
    EXPECT_TRUE(full->frontFace().enabled);
    EXPECT_FALSE(full->backFace().enabled);
    EXPECT_EQ(full->frontFace().compare, kCompareFunctionEqual);
    EXPECT_EQ(full->frontFace().pass, kStencilOperationReplace);
    EXPECT_EQ(full->frontFace().fail, kStencilOperationIncrementWrap);
    EXPECT_EQ(full->frontFace().depthFail, kStencilOperationZero);
    EXPECT_EQ(full->frontFace().readMask, 0x0Fu);
    EXPECT_EQ(full->frontFace().writeMask, 0xF0u);
    EXPECT_EQ(metal->GetOrCreateDepthStencilState(MakeDepthStencilKey(depth, stencil, false, true, true)), full);

    // Without a stencil surface no face tests, whatever the record; without depth no writes.
    DepthStencilState* noStencil = metal->GetOrCreateDepthStencilState(MakeDepthStencilKey(depth, stencil, false, true, false));
    ASSERT_NE(noStencil, nullptr);
    EXPECT_NE(noStencil, full);
    EXPECT_FALSE(noStencil->frontFace().enabled || noStencil->backFace().enabled);
    DepthStencilState* noDepth = metal->GetOrCreateDepthStencilState(MakeDepthStencilKey(depth, stencil, false, false, true));
    ASSERT_NE(noDepth, nullptr);
    EXPECT_FALSE(noDepth->isDepthWriteEnabled());

    // Older systems swap the faces under an inverted projection.
    GetGraphicsCaps().metal.swapsStencilFrontBack = true;
    DepthStencilState* swapped = metal->GetOrCreateDepthStencilState(MakeDepthStencilKey(depth, stencil, true, true, true));
    ASSERT_NE(swapped, nullptr);
    EXPECT_FALSE(swapped->frontFace().enabled);
    EXPECT_TRUE(swapped->backFace().enabled);
    DepthStencilState* upright = metal->GetOrCreateDepthStencilState(MakeDepthStencilKey(depth, stencil, true, true, false));
    EXPECT_FALSE(upright->frontFace().enabled || upright->backFace().enabled);
}

TEST_F(MetalDeviceTest, DepthStencilCacheGrowthLeavesTheOldTableToReadersForTwoPasses)
{
    ASSERT_TRUE(MakeDevice());
    TriggerEndOfFrameCallbacks();
    TriggerEndOfFrameCallbacks();
    std::vector<const MetalDepthState*> depths;
    for (uint8_t i = 0; i < 9; ++i)
        for (uint8_t write = 0; write < 2; ++write)
            depths.push_back(static_cast<MetalDepthState*>(metal->CreateDepthState(GfxDepthState{write, i})));
    std::vector<DepthStencilState*> states;
    for (int i = 0; i < 16; ++i)
        states.push_back(metal->GetOrCreateDepthStencilState(MakeDepthStencilKey(depths[size_t(i)], nullptr, false, true, false)));
    const DepthStencilStateCache& cache = metal->GetDepthStencilCache();
    EXPECT_EQ(cache.BucketCount(), 32u);
    const auto* old = cache.CurrentTable();
    metal->GetOrCreateDepthStencilState(MakeDepthStencilKey(depths[16], nullptr, false, true, false));
    EXPECT_EQ(cache.BucketCount(), 64u);
    EXPECT_NE(cache.CurrentTable(), old);
    TriggerEndOfFrameCallbacks();
    for (int i = 0; i < 16; ++i)
    {
        auto it = old->find(MakeDepthStencilKey(depths[size_t(i)], nullptr, false, true, false));
        ASSERT_NE(it, old->end()) << i;
        EXPECT_EQ(it->second, states[size_t(i)]);
        EXPECT_EQ(metal->GetOrCreateDepthStencilState(it->first), states[size_t(i)]);
    }
    TriggerEndOfFrameCallbacks(); // frees the old table (the sanitizer build sees any later use)
}
} // namespace
