#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Texture/GfxDeviceQueries.h"
#include "Runtime/Graphics/Texture/SoftwareDecompression.h"
#include "Runtime/Logging/Tests/LogCapture.h"
#include <astcenc.h>
#include <thread>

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
    static constexpr GfxDeviceQueries kCaps = {nullptr, &CapsFake::Query};
    ScopedSlotInstall<const GfxDeviceQueries> caps{gGfxDeviceQueries, &kCaps};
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

namespace
{
struct EncodedASTC
{
    std::vector<uint8_t> blocks, reference;
};

// An image encoded by the ASTC library itself, and its own whole-image decode.
EncodedASTC EncodeASTC(int edge, int width, int height)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t((i * 37 + (i / 4 / size_t(width)) * 11) ^ (i >> 3));
    astcenc_config config;
    EXPECT_EQ(astcenc_config_init(ASTCENC_PRF_LDR, unsigned(edge), unsigned(edge), 1, ASTCENC_PRE_FASTEST, 0, &config), ASTCENC_SUCCESS);
    astcenc_context* context = nullptr;
    EXPECT_EQ(astcenc_context_alloc(&config, 1, &context), ASTCENC_SUCCESS);
    void* slice = pixels.data();
    astcenc_image image{unsigned(width), unsigned(height), 1, ASTCENC_TYPE_U8, &slice};
    const astcenc_swizzle swizzle{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    EncodedASTC out;
    out.blocks.resize(size_t((width + edge - 1) / edge) * size_t((height + edge - 1) / edge) * 16);
    EXPECT_EQ(astcenc_compress_image(context, &image, &swizzle, out.blocks.data(), out.blocks.size(), 0), ASTCENC_SUCCESS);
    out.reference.assign(pixels.size(), 0);
    void* decodedSlice = out.reference.data();
    astcenc_image decoded{unsigned(width), unsigned(height), 1, ASTCENC_TYPE_U8, &decodedSlice};
    EXPECT_EQ(astcenc_decompress_image(context, out.blocks.data(), out.blocks.size(), &decoded, &swizzle, 0), ASTCENC_SUCCESS);
    astcenc_context_free(context);
    return out;
}

TextureFormat ASTCFormat(int edge, bool alpha)
{
    const int index = edge == 4 ? 0 : edge == 5 ? 1
                                  : edge == 6   ? 2
                                  : edge == 8   ? 3
                                  : edge == 10  ? 4
                                                : 5;
    return TextureFormat((alpha ? kTexFormatASTC_RGBA_4x4 : kTexFormatASTC_RGB_4x4) + index);
}
} // namespace

TEST(ASTCDecompressionTest, BlockByBlockDecodingMatchesTheLibrarysWholeImageDecode)
{
    struct Case
    {
        int edge, width, height;
    } cases[] = {{6, 10, 10}, {5, 37, 23}, {4, 16, 16}, {8, 17, 9}, {10, 20, 31}, {12, 30, 13}};
    for (const Case& c : cases)
    {
        const EncodedASTC encoded = EncodeASTC(c.edge, c.width, c.height);
        std::vector<uint8_t> out(encoded.reference.size(), 0xEE);
        ASSERT_TRUE(DecompressNativeTextureFormat(ASTCFormat(c.edge, c.edge % 2 == 0), kTexFormatR8, c.width, c.height,
                                                  encoded.blocks.data(), c.width, c.height, out.data()));
        EXPECT_EQ(out, encoded.reference) << c.edge << ": " << c.width << "x" << c.height;
    }
}

TEST(ASTCDecompressionTest, AShorterWiderDestinationTakesOnlyItsRows)
{
    const EncodedASTC encoded = EncodeASTC(6, 10, 10);
    const int pitch = 13, rows = 7;
    std::vector<uint8_t> out(size_t(pitch) * 10 * 4, 0xEE);
    ASSERT_TRUE(DecompressASTC(encoded.blocks.data(), 10, 10, pitch, rows, out.data(), 6, 6));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < pitch; ++x)
        {
            const uint8_t* p = &out[size_t(y * pitch + x) * 4];
            const std::vector<uint8_t> got(p, p + 4);
            if (y < rows && x < 10)
                EXPECT_EQ(got, std::vector<uint8_t>(&encoded.reference[size_t(y * 10 + x) * 4], &encoded.reference[size_t(y * 10 + x) * 4] + 4));
            else
                EXPECT_EQ(got, std::vector<uint8_t>(4, 0xEE)) << x << "," << y;
        }
}

TEST(ASTCDecompressionTest, ConcurrentDecodesDoNotShareADecoder)
{
    const EncodedASTC encoded = EncodeASTC(5, 40, 40);
    std::vector<std::vector<uint8_t>> results(4, std::vector<uint8_t>(encoded.reference.size()));
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([&encoded, &result] {
            for (int i = 0; i < 8; ++i)
                DecompressASTC(encoded.blocks.data(), 40, 40, 40, 40, result.data(), 5, 5);
        });
    for (std::thread& t : threads)
        t.join();
    for (const auto& result : results)
        EXPECT_EQ(result, encoded.reference);
}
