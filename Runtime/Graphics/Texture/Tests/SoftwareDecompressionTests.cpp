#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Texture/SoftwareDecompression.h"
#include "Runtime/Logging/Tests/LogCapture.h"

namespace
{
struct CapsFake
{
    static inline std::vector<GraphicsFormat> asked;
    static inline bool supported = false;
    static bool Query(GraphicsFormat format, FormatUsage usage, int mode)
    {
        EXPECT_EQ(usage, kUsageSample);
        EXPECT_EQ(mode, 0);
        asked.push_back(format);
        return supported;
    }
};

class SoftwareDecompressionTest : public LogCaptureTest
{
protected:
    ScopedSlotInstall<GraphicsFormatSupportQuery> caps{gGraphicsFormatSupportQuery, &CapsFake::Query};
    void SetUp() override
    {
        LogCaptureTest::SetUp();
        CapsFake::asked.clear();
        CapsFake::supported = false;
    }
};
} // namespace

TEST_F(SoftwareDecompressionTest, NeedsDecompressionAsksTheCapsForCompressedFormatsOnly)
{
    EXPECT_FALSE(NeedsSoftwareDecompression(kTexFormatRGBA32, 0));
    EXPECT_FALSE(NeedsSoftwareDecompression(kTexFormatETC_RGB4_Legacy, 1));
    EXPECT_TRUE(CapsFake::asked.empty());

    EXPECT_TRUE(NeedsSoftwareDecompression(kTexFormatETC2_RGB, 1));
    EXPECT_TRUE(NeedsSoftwareDecompression(kTexFormatEAC_R, 1)); // no sRGB form: the linear one
    ASSERT_EQ(CapsFake::asked.size(), 2u);
    EXPECT_EQ(CapsFake::asked[0], GetGraphicsFormat(kTexFormatETC2_RGB, true));
    EXPECT_NE(CapsFake::asked[0], GetGraphicsFormat(kTexFormatETC2_RGB, false));
    EXPECT_EQ(CapsFake::asked[1], GetGraphicsFormat(kTexFormatEAC_R, false));

    CapsFake::supported = true;
    EXPECT_FALSE(NeedsSoftwareDecompression(kTexFormatASTC_RGB_6x6, 0));
}

TEST_F(SoftwareDecompressionTest, WarningTextsByFormat)
{
    struct Case
    {
        int format;
        const char* text;
    } cases[] = {
        {10, "WARNING: DXT texture format is not supported, decompressing texture\n"},
        {33, "WARNING: PVRTC texture format is not supported, decompressing texture\n"},
        {64, "WARNING: ETC texture format is not supported, decompressing texture\n"},
        {42, "WARNING: EAC texture format is not supported, decompressing texture\n"},
        {65, "WARNING: ETC2 texture format is not supported, decompressing texture\n"},
        {59, "WARNING: ASTC texture format is not supported, decompressing texture\n"},
        {25, "WARNING: BC6H/BC7 texture format is not supported, decompressing texture\n"},
        {26, "WARNING: BC4/BC5 texture format is not supported, decompressing texture\n"},
        {29, "WARNING: Crunch texture format is not supported, decompressing texture\n"},
        {61, "WARNING: Compressed texture format (61) is not supported, decompressing texture\n"},
    };
    for (const Case& c : cases)
    {
        console.clear();
        PrintDecompressionWarning(TextureFormat(c.format));
        PrintDecompressionWarning(TextureFormat(c.format)); // no once-only suppression
        ASSERT_EQ(console.size(), 2u) << c.format;
        EXPECT_EQ(console[0].text, c.text);
    }
    EXPECT_TRUE(writes.empty()); // the console, not the log
}

TEST_F(SoftwareDecompressionTest, FormatsWithoutADecoderAnswerFalseAndWriteNothing)
{
    std::vector<uint8_t> source(256, 0x5A), dst(16 * 16 * 4, 0xEE);
    const std::vector<uint8_t> untouched = dst;
    for (int format : {10, 12, 24, 25, 26, 27, 28, 29, 42, 44, 64, 65, 3})
        EXPECT_FALSE(DecompressNativeTextureFormat(TextureFormat(format), kTexFormatRGBA32, 4, 4, source.data(), 4, 4, dst.data()))
            << format;
    // An ETC source into a destination the decoders do not write.
    EXPECT_FALSE(DecompressNativeTextureFormat(kTexFormatETC_RGB4, kTexFormatRGBA4444, 4, 4, source.data(), 4, 4, dst.data()));
    EXPECT_FALSE(DecompressTextureData(kTexFormatETC2_RGBA8, kTexFormatR8, 4, 4, 0, source.data(), 4, 4, dst.data()));
    EXPECT_EQ(dst, untouched);
}

TEST_F(SoftwareDecompressionTest, DispatchReachesEachDecoder)
{
    // EAC R base 200 multiplier 0 into R8 and, for any other destination, RGBA32.
    const uint8_t eac[8] = {200, 0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    uint8_t r8[16];
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatEAC_R, kTexFormatR8, 4, 4, eac, 4, 4, r8));
    EXPECT_EQ(r8[15], 200);
    uint8_t rgba[64];
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatEAC_R, kTexFormatRGB565, 4, 4, eac, 4, 4, rgba));
    EXPECT_EQ(std::vector<uint8_t>(rgba + 60, rgba + 64), (std::vector<uint8_t>{200, 0, 0, 255}));

    // PVRTC ignores the destination format and rows; rows are pitch pixels apart; height 0
    // writes nothing.
    std::vector<uint8_t> pvrtc(32, 0);
    for (int i = 0; i < 4; ++i)
    {
        const uint32_t colour = 0x8000FC00u;
        std::memcpy(&pvrtc[size_t(i) * 8 + 4], &colour, 4);
    }
    std::vector<uint8_t> wide(10 * 8 * 4, 0xEE);
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatPVRTC_RGBA4, kTexFormatR8, 8, 8, pvrtc.data(), 10, 1, wide.data()));
    EXPECT_EQ(wide[(7 * 10 + 7) * 4], 255);
    EXPECT_EQ(wide[(7 * 10 + 8) * 4], 0xEE);
    std::vector<uint8_t> empty(64, 0xEE);
    EXPECT_TRUE(DecompressNativeTextureFormat(kTexFormatPVRTC_RGB2, kTexFormatRGBA32, 16, 0, pvrtc.data(), 16, 0, empty.data()));
    EXPECT_EQ(empty, std::vector<uint8_t>(64, 0xEE));
}
