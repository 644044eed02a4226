// Texture and compute-buffer ids, the resource table, frame statistics, shader models and sizing.
#include "Runtime/GfxDevice/GfxDeviceIds.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/Texture/GfxDeviceQueries.h"
#include "Runtime/Memory/FixedBlockAllocator.h"
#include "Runtime/Shaders/Base/GraphicsCapsServices.h"
#include "Runtime/Shaders/Base/TextureQueries.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
TEST(GfxTextureIDs, IdsStartAtElevenAndAFreedIdWaitsBehindTheReuseDelay)
{
    ResetTextureIDsForTests();
    const TextureID first = CreateTextureID();
    EXPECT_EQ(first.m_ID, 11);
    FreeTextureID(first);
    EXPECT_EQ(CreateTextureID().m_ID, 12);
    FreeTextureID(TextureID{0}); // ignored: no id to give back

    // 11 is queued; 1024 more freed ids put more than 1024 in the queue, and the oldest returns.
    std::vector<TextureID> ids;
    for (int i = 0; i < 1023; ++i)
        ids.push_back(CreateTextureID());
    for (TextureID id : ids)
        FreeTextureID(id);
    EXPECT_NE(CreateTextureID().m_ID, 11) << "1024 waiting is not yet more than 1024";
    ResetTextureIDsForTests();
    for (int i = 0; i < 1026; ++i)
        ids.push_back(CreateTextureID());
    for (size_t i = ids.size() - 1026; i < ids.size(); ++i)
        FreeTextureID(ids[i]);
    EXPECT_EQ(CreateTextureID().m_ID, 11);
    ResetTextureIDsForTests();
}

TEST(GfxTextureIDs, TheDeviceOwnsTheIdsItAllocatesForItself)
{
    ResetTextureIDsForTests();
    {
        RecordingGfxDevice device;
        EXPECT_EQ(device.AllocateOwnedTextureID().m_ID, 11);
    }
    // Freed by the device's destruction: fresh ids continue, 11 waits in the queue.
    EXPECT_EQ(CreateTextureID().m_ID, 12);
    ResetTextureIDsForTests();
}

TEST(GfxResourceTable, RecordsAreStoredByIdAndOutOfRangeIdsAreRefused)
{
    ScopedLogCapture capture;
    RecordingGfxDevice device;
    int record = 0;
    device.RegisterNativeTexture(TextureID{2049}, &record, kTexDim2D);
    EXPECT_EQ(LookupResource(TextureID{2049}), &record);
    EXPECT_EQ(LookupResource(TextureID{2050}), nullptr);
    EXPECT_EQ(LookupResource(TextureID{5000}), nullptr) << "a page never allocated reads as empty";
    device.UnregisterNativeTexture(TextureID{2049});
    EXPECT_EQ(LookupResource(TextureID{2049}), nullptr);

    UpdateResource(TextureID{0x100000}, &record);
    EXPECT_EQ(capture.Count("Resource ID out of range in UpdateResource: 1048576 (max is 1048575)"), 1);
    device.RegisterNativeTexture(TextureID{7}, &record, kTexDim2D);
    ClearTextureResourceTable();
    EXPECT_EQ(LookupResource(TextureID{7}), nullptr);
}

TEST(GfxComputeBufferIDs, EachIdIsOneMoreThanTheLast)
{
    RecordingGfxDevice device;
    const uint32_t first = device.CreateComputeBufferID();
    EXPECT_GE(first, 1u);
    EXPECT_EQ(device.CreateComputeBufferID(), first + 1);
}

TEST(GfxFrameStats, ResetsKeepThePreservedBlockAndSavesCarryTheCounters)
{
    RecordingGfxDevice device;
    GfxFrameStats& stats = device.GetFrameStats();
    EXPECT_EQ(std::vector<uint32_t>(stats.preserved.words, stats.preserved.words + 5), (std::vector<uint32_t>{64, 64, 4, 4, 4}));
    EXPECT_EQ(stats.preserved.first, 0xC000u);
    device.AddSetPassCallStat();
    device.AddSetPassCallStat();
    stats.drawCalls = 5;
    stats.frameTime = 1.5f;
    device.SaveFrameStats();
    EXPECT_EQ(device.GetSavedFrameStats().setPassCalls, 2u);

    stats.preserved.words[0] = 7;
    device.ResetFrameStats();
    EXPECT_EQ(stats.setPassCalls, 0u);
    EXPECT_EQ(stats.drawCalls, 0u);
    EXPECT_EQ(stats.preserved.words[0], 7u);
    EXPECT_EQ(stats.frameTime, 1.5f) << "the accumulated frame time survives a reset";

    stats.frameTime = 0.0f;
    device.RestoreFrameStats();
    EXPECT_EQ(stats.setPassCalls, 2u);
    EXPECT_EQ(stats.drawCalls, 5u);
    EXPECT_EQ(stats.frameTime, 1.5f);
    EXPECT_EQ(stats.preserved.words[0], 7u) << "not part of a save";

    device.BeginFrameStats();
    EXPECT_EQ(stats.insideFrame, 1);
    device.EndFrameStats();
    EXPECT_EQ(stats.insideFrame, 0);
    EXPECT_GE(stats.frameTime, 1.5f);
}

TEST(GfxShaderModel, RequirementBitsGiveTheirShaderModel)
{
    struct Case
    {
        uint32_t bits;
        int32_t model;
    };
    const Case cases[] = {
        {0, 30},              // missing bit 0: level -1, which becomes 2
        {0x1, 20},            // bit 5 missing: level 0
        {0x21, 25},           // bits 0 and 5: level 1
        {0xE3, 30},           // level 2
        {0xEEB, 35},          // level 3
        {0x1EEB, 40},         // level 4
        {0x10CEEB, 45},       // raised to 5
        {0x131EEB, 46},       // raised to 6
        {0x13DEEB, 50},       // level 7
        {0x21 | 0x24000, 50}, // both of 0x24000: the top level
        {0x21 | 0x1000, 40},  // bit 12 raises to 4
        {0x21 | 0x20000, 46}, // bit 17 raises to 6
        {0x1 | 0x8, 30},      // bit 3 raises level 0 to 2
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShaderModelForRequirements(c.bits), c.model) << std::hex << c.bits;
}

TEST(GfxShaderModel, TheCapsAnswerTheirShaderLevelThroughTheTable)
{
    GfxDeviceQueries queries;
    queries.shaderModelForRequirements = &ShaderModelForRequirements;
    ScopedSlotInstall<const GfxDeviceQueries> table(gGfxDeviceQueries, &queries);
    RecordingGfxDevice device; // restores the caps
    device.Caps().shaderCaps = 0x1;
    EXPECT_EQ(GetGraphicsCaps().GetGraphicsShaderLevel(), 20);
    device.Caps().shaderCaps = 0x13DEEB;
    EXPECT_EQ(GetGraphicsCaps().GetGraphicsShaderLevel(), 50);
}

TEST(GfxSizing, FitRectKeepsTheAspectAndCentres)
{
    struct Case
    {
        int32_t cw, ch, tw, th;
        RectInt expected;
    };
    const Case cases[] = {
        {200, 100, 100, 100, {0, 25, 100, 50}},
        {100, 200, 100, 100, {25, 0, 50, 100}},
        {0, 100, 100, 100, {0, 0, 0, 0}},
        {640, 480, 1920, 1080, {240, 0, 1440, 1080}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitRectKeepingAspect(c.cw, c.ch, c.tw, c.th), c.expected) << c.cw << "x" << c.ch;
}

TEST(GfxSizing, MipLevelsAreSkippedUntilTheTextureFits)
{
    RecordingGfxDevice device; // restores the caps it changes
    device.Caps().maxTextureSize = 4096;
    EXPECT_EQ(FirstFittingMipLevel(2, 5, 64, 64, false), 2);
    EXPECT_EQ(FirstFittingMipLevel(3, 5, 32, 32, false), 2) << "4 texels is too small, 8 is not";
    EXPECT_EQ(FirstFittingMipLevel(3, 5, 32, 32, true), 1) << "downscaled data leaves one level fewer out";
    EXPECT_EQ(FirstFittingMipLevel(0, 5, 32, 32, true), 0);
    EXPECT_EQ(FirstFittingMipLevel(6, 3, 4096, 4096, false), 2) << "capped at the last mip";
    device.Caps().maxTextureSize = 256;
    EXPECT_EQ(FirstFittingMipLevel(0, 4, 1024, 512, false), 2);
    // Level 1 of a downscaled 1024 chain holds 256 texels: it fits.
    EXPECT_EQ(FirstFittingMipLevel(2, 5, 1024, 1024, true), 1);

    uint64_t offset = 0;
    int32_t width = 1024, height = 512, levels = -1;
    EXPECT_TRUE(SkipMipLevelsToFit(0, 4 /* RGBA32 */, 4, offset, width, height, levels, false));
    EXPECT_EQ(levels, 2);
    EXPECT_EQ(width, 256);
    EXPECT_EQ(height, 128);
    EXPECT_EQ(offset, uint64_t(1024 * 512 * 4 + 512 * 256 * 4));
}

TEST(GfxSizing, HalfFloatFallsBackToAFloatFormatOnlyWhereSupported)
{
    RecordingGfxDevice device;
    device.SetFormatSupported(GraphicsFormat(48), kUsageSample, true);
    EXPECT_EQ(HalfFloatFallbackFormat(24), 17);
    EXPECT_EQ(HalfFloatFallbackFormat(25), 4);
    device.SetFormatSupported(GraphicsFormat(48), kUsageSample, false);
    EXPECT_EQ(HalfFloatFallbackFormat(24), 4);
}

TEST(GfxPools, TheIntermediateRendererPoolsHandOutBlocksOf328Bytes)
{
    ScopedRuntimeInitializations runtime; // the player's start-up does this
    ASSERT_NE(GetInstancedMeshIntermediateRendererPool(), nullptr);
    ASSERT_NE(GetIndirectMeshIntermediateRendererPool(), nullptr);
    void* block = GetInstancedMeshIntermediateRendererPool()->Allocate(328);
    EXPECT_NE(block, nullptr);
    GetInstancedMeshIntermediateRendererPool()->Deallocate(block);
}
} // namespace
