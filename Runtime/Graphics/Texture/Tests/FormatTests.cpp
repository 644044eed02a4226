#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Logging/Tests/LogCapture.h"

namespace
{
GraphicsFormat GF(int v) { return GraphicsFormat(v); }
TextureFormat TF(int v) { return TextureFormat(v); }
} // namespace

TEST(GraphicsFormatTest, TextureSizesFollowBlocksAndMinimumExtents)
{
    struct Case
    {
        int width, height, format;
        int64_t bytes;
    } cases[] = {
        {0, 16, 8, 0}, {16, -1, 8, 0}, // empty
        {1, 1, 113, 32},
        {8, 8, 113, 32}, // PVRTC 4bpp raised to 8x8
        {2, 2, 118, 8},  // ETC raised to 4x4
        {6, 6, 132, 64}, // ASTC 5x5: four blocks
        {5, 3, 97, 16},  // DXT1: two blocks
        {3, 3, 7, 27},   // rows are not aligned
        {1, 1, 110, 64}, // PVRTC 2bpp raised to 16x16 at 2 bits per pixel
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeTextureSize(c.width, c.height, GF(c.format)), c.bytes) << c.width << "x" << c.height << " format " << c.format;
    EXPECT_EQ(ComputeTextureSizeForDepth(3, 3, 4, GF(7)), 108);
    EXPECT_EQ(GetMinimumExtent(GF(110)), 16u);
    EXPECT_EQ(GetMinimumExtent(GF(113)), 8u);
    EXPECT_EQ(GetMinimumExtent(GF(120)), 4u);
    EXPECT_EQ(GetMinimumExtent(GF(97)), 1u);
    EXPECT_EQ(GetRowSize(10, GF(97)), 20);
}

TEST(GraphicsFormatTest, DisplayNamesAreBuiltFromTheRow)
{
    struct Case
    {
        int format;
        const char* name;
    } cases[] = {
        {0, "None"},
        {8, "RGBA8 UNorm"},
        {101, "RGBA Compressed DXT5 UNorm"},
        {92, "D24 UNorm S8 UInt"},
        {54, "Alpha8 UNorm"},
        {87, "ARGB8 sRGB"},
        {110, "RGB Compressed PVRTC 2BPP sRGB"},
        {144, "RGBA4"},
        {53, "Luminance8 UNorm"},
        {141, "YUV"},
        {69, "B5G6B5 UNorm"},
        {73, "RGB9E5 UFloat"},
        {52, "RGBA32 SFloat"},
        {44, "RGBA32 SInt"},
        {26, "RG16 SNorm"},
        {56, "BGR8 sRGB"},
        {121, "RGBA Compressed ETC2 punchthrough sRGB"},
        {95, "S8 UInt"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(GetFormatString(GF(c.format)).c_str(), c.name) << c.format;
}

TEST(GraphicsFormatTest, FlagPredicatesAndColumns)
{
    EXPECT_TRUE(IsSRGBFormat(GF(1)));
    EXPECT_FALSE(IsSRGBFormat(GF(5)));
    EXPECT_TRUE(IsCompressedFormat(GF(124)));
    EXPECT_TRUE(IsDepthFormat(GF(92)) && IsStencilFormat(GF(92)));
    EXPECT_TRUE(IsFloatFormat(GF(52)));
    EXPECT_FALSE(IsHalfFormat(GF(52)));
    EXPECT_TRUE(IsHalfFormat(GF(48)));
    EXPECT_FALSE(IsFloatFormat(GF(0))); // no components: quotient 0
    EXPECT_TRUE(IsIntegerFormat(GF(16)));
    EXPECT_TRUE(IsIEEE754Format(GF(93)));
    for (int f = 66; f <= 72; ++f)
        EXPECT_TRUE(IsPacked16BitColorFormat(GF(f))) << f;
    EXPECT_FALSE(IsPacked16BitColorFormat(GF(142)));
    EXPECT_FALSE(IsPacked16BitColorFormat(GF(21)));
    EXPECT_EQ(GetTextureFormat(GF(1)), 63);
    EXPECT_EQ(GetTextureFormat(GF(5)), 63);
    EXPECT_EQ(GetRenderTextureFormatFromGraphicsFormat(GF(48)), 2);
    EXPECT_EQ(GetRenderTextureFormatFromGraphicsFormat(GF(3)), kRTFormatNone);
    EXPECT_EQ(GetGraphicsFormatDesc(GF(141)).blockDepth, 2);
    EXPECT_EQ(GetColorComponentCount(GF(92)), 2u);
    EXPECT_EQ(GetAlphaComponentCount(GF(54)), 1u);
}

TEST(GraphicsFormatTest, OutOfRangeValuesAnswerTheNeutralRow)
{
    for (int bad : {-1, 147, 1000, 0x7FFFFFFF})
    {
        EXPECT_EQ(GetBlockSize(GF(bad)), 0u) << bad;
        EXPECT_EQ(GetTextureFormat(GF(bad)), kTexFormatNone);
        EXPECT_EQ(GetRenderTextureFormatFromGraphicsFormat(GF(bad)), kRTFormatNone);
        EXPECT_FALSE(IsCompressedFormat(GF(bad)));
        EXPECT_STREQ(GetFormatString(GF(bad)).c_str(), "None");
        EXPECT_EQ(ComputeTextureSize(4, 4, GF(bad)), 0);
        EXPECT_EQ(GetGraphicsFormatFromRenderTextureFormat(RenderTextureFormat(bad), false), kFormatNone);
    }
    for (int bad : {-5, 66, 67, 999, 1003, 5000})
    {
        EXPECT_EQ(GetGraphicsFormat(TF(bad), true), kFormatNone) << bad;
        EXPECT_FALSE(IsValidTextureFormat(TF(bad)));
    }
    // 29 is one past the render-texture table.
    EXPECT_EQ(GetGraphicsFormatFromRenderTextureFormat(kRTFormatCount, false), kFormatNone);
    EXPECT_EQ(GetGraphicsFormatFromRenderTextureFormat(kRTFormatCount, true), kFormatNone);
    EXPECT_EQ(GetBytesFromTextureFormat(TF(-1)), 0);
    EXPECT_EQ(GetBytesFromTextureFormat(TF(68)), 0);
    EXPECT_EQ(GetBytesFromTextureFormat(TF(1003)), 0);
}

TEST(GraphicsFormatTest, FallbackChainStopsAtTheFirstSupportedOrAtItsEnd)
{
    struct Support
    {
        std::vector<int> supported;
        std::vector<int> asked;
    };
    auto query = [](GraphicsFormat f, FormatUsage, void* data) {
        Support* s = static_cast<Support*>(data);
        s->asked.push_back(f);
        return std::find(s->supported.begin(), s->supported.end(), int(f)) != s->supported.end();
    };
    Support s{{52}, {}};
    EXPECT_EQ(GetCompatibleFormat(GF(48), kUsageRender, query, &s), 52);
    EXPECT_EQ(s.asked, (std::vector<int>{48, 52}));
    Support none{{}, {}};
    EXPECT_EQ(GetCompatibleFormat(GF(124), kUsageSample, query, &none), kFormatNone);
    EXPECT_EQ(none.asked, (std::vector<int>{124, 8})); // 8 names no fallback
    Support srgb{{4}, {}};
    EXPECT_EQ(GetCompatibleFormat(GF(1), kUsageSample, query, &srgb), 4);
}

TEST(TextureFormatTest, MappingsAndBytes)
{
    EXPECT_EQ(GetGraphicsFormat(TF(9), true), 21);
    EXPECT_EQ(GetGraphicsFormat(TF(34), false), 118);
    EXPECT_EQ(GetGraphicsFormat(TF(34), true), 119);
    EXPECT_EQ(GetGraphicsFormat(TF(5), true), 87);
    EXPECT_EQ(GetGraphicsFormat(TF(63), true), 5);
    EXPECT_EQ(GetGraphicsFormat(TF(65), true), 123);
    EXPECT_EQ(GetGraphicsFormat(TF(59), false), 140);
    EXPECT_EQ(GetBytesFromTextureFormat(TF(1001)), 1);
    EXPECT_EQ(GetBytesFromTextureFormat(TF(1000)), 4);
    EXPECT_EQ(GetBytesFromTextureFormat(TF(10)), 0);
    EXPECT_EQ(GetBytesFromTextureFormat(TF(23)), 12);
    EXPECT_EQ(GetRowBytesFromWidthAndFormat(10, TF(5)), 40);
    EXPECT_EQ(GetGraphicsFormatFromRenderTextureFormat(RenderTextureFormat(0), true), 4);
    EXPECT_EQ(GetGraphicsFormatFromRenderTextureFormat(RenderTextureFormat(10), true), 24);
    std::vector<int> depth, floating;
    for (int f = 0; f < kRTFormatCount; ++f)
    {
        if (IsDepthRenderTextureFormat(RenderTextureFormat(f)))
            depth.push_back(f);
        if (IsHalfOrFloatRenderTextureFormat(RenderTextureFormat(f)))
            floating.push_back(f);
    }
    EXPECT_EQ(depth, (std::vector<int>{1, 3}));
    EXPECT_EQ(floating, (std::vector<int>{2, 11, 12, 13, 14, 15, 22}));
    EXPECT_EQ(GetSampleCountIndex(3), 0);
    EXPECT_EQ(GetSampleCountIndex(8), 3);
    EXPECT_EQ(GetSampleCountUsageEntry(2).usage, kUsageMSAA4x);
}

TEST(TextureFormatTest, LevelSizes)
{
    EXPECT_EQ(TextureFormatImageSize(17, 9, TF(30)), 72);
    EXPECT_EQ(TextureFormatImageSize(1, 1, TF(30)), 32);
    EXPECT_EQ(TextureFormatImageSize(1, 1, TF(32)), 32);
    EXPECT_EQ(TextureFormatImageSize(3, 3, TF(3)), 27);
    EXPECT_EQ(TextureFormatImageSize(64, 64, TF(28)), 0);
    EXPECT_EQ(TextureFormatImageSize(6, 6, TF(49)), 64);
    EXPECT_EQ(TextureFormatImageSize(5, 5, TF(10)), 32);
    EXPECT_EQ(TextureFormatImageSize(4, 4, TF(12)), 16);
    EXPECT_EQ(TextureFormatImageSize(0, 4, TF(4)), 0);
}

TEST(TextureFormatTest, PredicateSets)
{
    std::vector<int> valid, compressed, alpha;
    for (int f = -1; f <= 70; ++f)
    {
        if (IsValidTextureFormat(TF(f)))
            valid.push_back(f);
        if (IsCompressedTextureFormat(TF(f)))
            compressed.push_back(f);
        if (HasAlphaTextureFormat(TF(f)))
            alpha.push_back(f);
    }
    EXPECT_EQ(valid.size(), 34u + 19u + 4u);
    EXPECT_EQ(std::count(valid.begin(), valid.end(), 60), 0);
    EXPECT_EQ(compressed, (std::vector<int>{10, 11, 12, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 41, 42, 43, 44, 45, 46, 47, 48, 49,
                                            50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 64, 65}));
    EXPECT_EQ(alpha, (std::vector<int>{1, 2, 4, 5, 6, 11, 12, 13, 14, 17, 20, 25, 29, 31, 33, 46, 47, 54, 55, 56, 57, 58, 59, 65}));
    EXPECT_EQ(GetTextureFormatBlockSize(TF(30)), 1);
    EXPECT_EQ(GetTextureFormatBlockSize(TF(47)), 4);
    EXPECT_EQ(GetTextureFormatMinimumSize(TF(31)), 16);
    EXPECT_EQ(GetTextureFormatMinimumSize(TF(33)), 8);
    EXPECT_EQ(GetTextureFormatMinimumSize(TF(48)), 1);
    EXPECT_TRUE(IsHalfOrFloatTextureFormat(TF(24)));
    EXPECT_FALSE(IsFloatTextureFormat(TF(17)));
    EXPECT_EQ(GetUncrunchedTextureFormat(TF(64)), 34);
    EXPECT_EQ(GetUncrunchedTextureFormat(TF(7)), 7);
}

TEST(GraphicsFormatTest, ConvertImagesWalksEachImageAndDecodesCompressedSources)
{
    // Two 2x1 RGBA8 images into BGRA8 rows of 12 bytes (4 bytes of padding per row).
    const uint8_t source[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    uint8_t destination[16] = {};
    ConvertImagesPacked(kFormatR8G8B8A8_UNorm, source, GF(59), destination, 2, 1, 2);
    EXPECT_EQ(std::vector<uint8_t>(destination, destination + 16),
              (std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16}));
    uint8_t padded[24];
    std::memset(padded, 0xEE, sizeof(padded));
    ConvertImages(kFormatR8G8B8A8_UNorm, source, GF(59), padded, 12, 2, 1, 1);
    EXPECT_EQ(padded[4], 7);
    EXPECT_EQ(padded[8], 0xEE);

    // A compressed source goes through the software decoder: an individual-mode ETC2 block
    // (bases (F,8,0) and (0,1,F), tables 0 and 7, all indices 0) into rows of 8 pixels.
    const uint8_t etc[8] = {0xF0, 0x81, 0x0F, 0x1C, 0x00, 0x00, 0x00, 0x00};
    std::vector<uint8_t> rows(4 * 32, 0xEE);
    ConvertImages(GF(120), etc, kFormatR8G8B8A8_UNorm, rows.data(), 32, 4, 4, 3);
    EXPECT_EQ(std::vector<uint8_t>(rows.begin(), rows.begin() + 4), (std::vector<uint8_t>{255, 138, 2, 255}));
    EXPECT_EQ(std::vector<uint8_t>(rows.begin() + 3 * 32 + 12, rows.begin() + 3 * 32 + 16), (std::vector<uint8_t>{47, 64, 255, 255}));
    EXPECT_EQ(rows[16], 0xEE); // the row's padding is left alone
    // No decoder for DXT1: nothing is written.
    std::vector<uint8_t> untouched(64, 0xEE);
    ConvertImages(kFormatRGB_DXT1_UNorm, etc, kFormatR8G8B8A8_UNorm, untouched.data(), 16, 4, 4, 1);
    EXPECT_EQ(untouched, std::vector<uint8_t>(64, 0xEE));
}

using FormatWarningTest = LogCaptureTest;

TEST_F(FormatWarningTest, DecompressionWarningGoesToTheConsoleOnEveryCall)
{
    PrintFormatDecompressionWarning(GF(110));
    PrintFormatDecompressionWarning(GF(110));
    ASSERT_EQ(console.size(), 2u);
    for (const CapturedLine& line : console)
        EXPECT_EQ(line.text, "WARNING: RGB Compressed PVRTC 2BPP sRGB format is not supported, decompressing texture\n");
    EXPECT_TRUE(writes.empty());
}
