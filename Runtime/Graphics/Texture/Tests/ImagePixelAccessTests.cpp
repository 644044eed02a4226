#include <gtest/gtest.h>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Texture/ImagePixelAccess.h"
#include "Runtime/Logging/Tests/LogCapture.h"

namespace
{
std::vector<uint8_t> FloatBytes(std::initializer_list<float> values)
{
    std::vector<uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

void ExpectColor(const ColorRGBAf& c, float r, float g, float b, float a, const std::string& what)
{
    EXPECT_NEAR(c.r, r, 1e-6f) << what;
    EXPECT_NEAR(c.g, g, 1e-6f) << what;
    EXPECT_NEAR(c.b, b, 1e-6f) << what;
    EXPECT_NEAR(c.a, a, 1e-6f) << what;
}

// An 8x8 EAC R image of four flat blocks, 50 + 10 * block index.
std::vector<uint8_t> FlatEACImage()
{
    std::vector<uint8_t> data(32, 0);
    for (int i = 0; i < 4; ++i)
        data[size_t(i) * 8] = uint8_t(50 + 10 * i);
    return data;
}

// A void-extent ASTC block: one 16-bit colour for every texel.
void PutVoidExtent(uint8_t* block, uint16_t r, uint16_t g, uint16_t b, uint16_t a)
{
    const uint64_t header = 0xFFFFFFFFFFFFFDFCull;
    const uint16_t colour[4] = {r, g, b, a};
    std::memcpy(block, &header, 8);
    std::memcpy(block + 8, colour, 8);
}

using ImagePixelAccessTest = LogCaptureTest;
} // namespace

TEST(ImageAddressingTest, RepeatWrapsAndEverythingElseClamps)
{
    struct Case
    {
        int64_t k;
        int n, wrap, expected;
    } cases[] = {
        {-1, 4, 0, 3},
        {-1, 4, 1, 0},
        {5, 4, 0, 1},
        {5, 4, 2, 3},
        {-9, 4, 0, 3},
        {4, 4, 0, 0},
        {7, 0, 0, 0},
        {-3, -2, 1, 0},
        {INT_MIN, 3, 0, 1}, // (1 - k / n) * n does not fit in 32 bits
        {INT_MAX, 1000, 0, 647},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AddressPixel(c.k, c.n, c.wrap), c.expected) << c.k << " on " << c.n << " wrap " << c.wrap;
}

TEST_F(ImagePixelAccessTest, ReadingOnePixelOfEachFormat)
{
    struct Case
    {
        int format;
        std::vector<uint8_t> bytes;
        float r, g, b, a;
    } cases[] = {
        {1, {0x33}, 1, 1, 1, 0.2f},
        {2, {0xC4, 0xF8}, 8 / 15.0f, 12 / 15.0f, 4 / 15.0f, 1},
        {3, {51, 102, 153}, 0.2f, 0.4f, 0.6f, 1},
        {8, {51, 102, 153}, 0.6f, 0.4f, 0.2f, 1},
        {4, {51, 102, 153, 204}, 0.2f, 0.4f, 0.6f, 0.8f},
        {5, {51, 102, 153, 204}, 0.4f, 0.6f, 0.8f, 0.2f},
        {14, {51, 102, 153, 204}, 0.6f, 0.4f, 0.2f, 0.8f},
        {1000, {51, 102, 153, 204}, 0.8f, 0.6f, 0.4f, 0.2f},
        {6, FloatBytes({0.25f, 1.5f, -2, 3}), 1.5f, -2, 3, 0.25f},
        {7, {0x0F, 0xF8}, 1, 0, 15 / 31.0f, 1},
        {9, {0x00, 0x80}, 32768 / 65535.0f, 1, 1, 1},
        {13, {0x4F, 0x8C}, 8 / 15.0f, 12 / 15.0f, 4 / 15.0f, 1},
        {15, {0x00, 0x38}, 0.5f, 1, 1, 1},
        {16, {0x00, 0x38, 0x00, 0xC0}, 0.5f, -2, 1, 1},
        {17, {0x00, 0x38, 0x00, 0xC0, 0x00, 0x3C, 0x00, 0x00}, 0.5f, -2, 1, 0},
        {18, FloatBytes({7}), 7, 1, 1, 1},
        {19, FloatBytes({7, 8}), 7, 8, 1, 1},
        {20, FloatBytes({7, 8, 9, 10}), 7, 8, 9, 10},
        {22, {0x00, 0x01, 0x01, 0x80}, 1, 0.5f, 0, 1}, // (16 << 27) | 256 | (128 << 9)
        {23, FloatBytes({7, 8, 9}), 7, 8, 9, 1},
        {62, {51, 102}, 0.2f, 0.4f, 1, 1},
        {63, {51}, 0.2f, 1, 1, 1},
        {1001, {51}, 0.2f, 0.2f, 0.2f, 1},
        {1002, {0x01, 0xFC}, 1, 0, 1 / 31.0f, 1},
    };
    for (Case& c : cases)
    {
        ExpectColor(GetImagePixel(c.bytes.data(), 1, 1, TextureFormat(c.format), 0, 0, 0, 0), c.r, c.g, c.b, c.a,
                    "format " + std::to_string(c.format));
        ImageReference image(1, 1, int(c.bytes.size()), TextureFormat(c.format), c.bytes.data());
        if (image.GetImageData() != nullptr)
            ExpectColor(ReadImagePixel(image, 0, 0), c.r, c.g, c.b, c.a, "image of format " + std::to_string(c.format));
    }
    EXPECT_TRUE(ErrorTexts().empty());
    uint8_t yuy[4] = {};
    ImageReference unsupported(1, 1, 4, kTexFormatYUY2, yuy);
    ExpectColor(ReadImagePixel(unsupported, 0, 0), 1, 1, 1, 1, "YUY2");
    ASSERT_EQ(ErrorTexts().size(), 1u);
}

TEST_F(ImagePixelAccessTest, WritingOnePixelOfEachFormat)
{
    const ColorRGBAf color(0.2f, 0.4f, 0.6f, 0.8f);
    struct Case
    {
        int format;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {1, {204}},
        {2, {0x69, 0xC3}}, // a 12, r 3, g 6, b 9
        {13, {0x9C, 0x36}},
        {3, {51, 102, 153}},
        {4, {51, 102, 153, 204}},
        {5, {204, 51, 102, 153}},
        {8, {153, 102, 51}},
        {14, {153, 102, 51, 204}},
        {62, {51, 102}},
        {63, {51}},
        {1000, {204, 153, 102, 51}},
        {7, {0x33, 0x33}},    // r 6, g 25, b 19
        {9, {0x33, 0x33}},    // 0.2 * 65535 + 0.5 = 13107
        {1001, {95}},         // 0.299 * 0.2 + 0.587 * 0.4 + 0.114 * 0.6 = 0.3632
        {1002, {0x93, 0x99}}, // alpha bit, r 6, g 12, b 19
        {22, {}},             // packed by hand below
    };
    for (Case& c : cases)
    {
        if (c.format == 22)
        {
            // 0.6 is the largest: exponent -1, scale 2^-9; mantissas 102, 205, 307; field 15.
            const uint32_t w = 102u | 205u << 9 | 307u << 18 | 15u << 27;
            c.bytes.assign(4, 0);
            std::memcpy(c.bytes.data(), &w, 4);
        }
        std::vector<uint8_t> pixel(c.bytes.size(), 0xEE);
        ImageReference image(1, 1, int(pixel.size()), TextureFormat(c.format), pixel.data());
        if (image.GetImageData() == nullptr)
            continue; // not a format an image reference holds
        SetImagePixel(image, 0, 0, 0, 0, color);
        EXPECT_EQ(pixel, c.bytes) << "format " << c.format;
    }
    // Format 6 reads back what was written; halves round-trip; floats are stored as given.
    std::vector<uint8_t> floats(16);
    ImageReference argbFloat(1, 1, 16, kTexFormatARGBFloat, floats.data());
    SetImagePixel(argbFloat, 0, 0, 0, 0, ColorRGBAf(1.5f, -2, 3, 0.25f));
    ExpectColor(ReadImagePixel(argbFloat, 0, 0), 1.5f, -2, 3, 0.25f, "format 6");
    EXPECT_EQ(floats, FloatBytes({0.25f, 1.5f, -2, 3}));
    std::vector<uint8_t> halves(8);
    ImageReference rgbaHalf(1, 1, 8, kTexFormatRGBAHalf, halves.data());
    SetImagePixel(rgbaHalf, 0, 0, 0, 0, ColorRGBAf(0.5f, -2, 1, 0));
    EXPECT_EQ(halves, (std::vector<uint8_t>{0x00, 0x38, 0x00, 0xC0, 0x00, 0x3C, 0x00, 0x00}));

    // Compressed and unknown formats are refused and untouched.
    uint8_t block[8] = {};
    ImageReference etc(4, 4, 8, kTexFormatETC_RGB4, block);
    SetImagePixel(etc, 0, 0, 0, 0, color);
    EXPECT_EQ(std::vector<uint8_t>(block, block + 8), std::vector<uint8_t>(8, 0));
    ASSERT_EQ(ErrorTexts().size(), 1u);
    EXPECT_EQ(ErrorTexts()[0], "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, R8, Alpha8 or one of float formats");
}

TEST_F(ImagePixelAccessTest, SinglePixelReadsAddressTheirCoordinates)
{
    const uint8_t row[16] = {10, 0, 0, 255, 20, 0, 0, 255, 30, 0, 0, 255, 40, 0, 0, 255}; // 4x1 RGBA32
    ExpectColor(GetImagePixel(row, 4, 1, kTexFormatRGBA32, 0, 0, -1, 0), 40 / 255.0f, 0, 0, 1, "repeat");
    ExpectColor(GetImagePixel(row, 4, 1, kTexFormatRGBA32, 1, 1, -1, 0), 10 / 255.0f, 0, 0, 1, "clamp");
    ExpectColor(GetImagePixel(row, 4, 1, kTexFormatRGBA32, 0, 0, 6, 3), 30 / 255.0f, 0, 0, 1, "repeat both axes");

    // Compressed: only the block holding the pixel is decoded.
    const std::vector<uint8_t> eac = FlatEACImage();
    ExpectColor(GetImagePixel(eac.data(), 8, 8, kTexFormatEAC_R, 0, 0, 5, 1), 60 / 255.0f, 0, 0, 1, "EAC block 1");
    ExpectColor(GetImagePixel(eac.data(), 8, 8, kTexFormatEAC_R, 0, 0, -1, -1), 80 / 255.0f, 0, 0, 1, "EAC wrapped to block 3");
    EXPECT_TRUE(ErrorTexts().empty());

    // ASTC 6x6 blocks: the covering block follows the 6-pixel edge.
    std::vector<uint8_t> astc(4 * 16);
    PutVoidExtent(&astc[0], 0xFFFF, 0, 0, 0xFFFF);
    PutVoidExtent(&astc[16], 0, 0xFFFF, 0, 0xFFFF);
    PutVoidExtent(&astc[32], 0, 0, 0xFFFF, 0xFFFF);
    PutVoidExtent(&astc[48], 0x8080, 0x8080, 0x8080, 0x8080);
    ExpectColor(GetImagePixel(astc.data(), 12, 12, kTexFormatASTC_RGBA_6x6, 1, 1, 7, 2), 0, 1, 0, 1, "ASTC block 1");
    ExpectColor(GetImagePixel(astc.data(), 12, 12, kTexFormatASTC_RGBA_6x6, 1, 1, 5, 6), 0, 0, 1, 1, "ASTC block 2");
    ExpectColor(GetImagePixel(astc.data(), 12, 12, kTexFormatASTC_RGBA_6x6, 1, 1, 11, 11), 128 / 255.0f, 128 / 255.0f, 128 / 255.0f,
                128 / 255.0f, "ASTC block 3");
    EXPECT_TRUE(ErrorTexts().empty());

    // Formats without partial decoding answer white with the error.
    const uint8_t dxt[8] = {};
    for (TextureFormat f : {kTexFormatDXT1, kTexFormatPVRTC_RGB4, kTexFormatETC_RGB4Crunched})
    {
        writes.clear();
        ExpectColor(GetImagePixel(dxt, 4, 4, f, 0, 0, 0, 0), 1, 1, 1, 1, "no partial decoding");
        ASSERT_EQ(ErrorTexts().size(), 1u);
        EXPECT_EQ(ErrorTexts()[0], "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, R8, Alpha8, RGBAFloat, RGBAHalf "
                                   "or one of supported compressed formats.");
    }
}

TEST_F(ImagePixelAccessTest, BilinearSamplesWithoutHalfTexelShift)
{
    const uint8_t row[16] = {0, 0, 0, 255, 100, 0, 0, 255, 200, 0, 0, 255, 40, 0, 0, 255};
    ExpectColor(GetImagePixelBilinear(row, 4, 1, kTexFormatRGBA32, 0, 0, 0, 0), 0, 0, 0, 1, "origin");
    ExpectColor(GetImagePixelBilinear(row, 4, 1, kTexFormatRGBA32, 0, 0, 1, 0), 0, 0, 0, 1, "u = 1 repeats to column 0");
    ExpectColor(GetImagePixelBilinear(row, 4, 1, kTexFormatRGBA32, 1, 1, 1, 0), 40 / 255.0f, 0, 0, 1, "u = 1 clamps to the last");
    ExpectColor(GetImagePixelBilinear(row, 4, 1, kTexFormatRGBA32, 1, 1, 0.375f, 0), 150 / 255.0f, 0, 0, 1, "between 1 and 2");
    // Extreme script coordinates stay defined: far right clamps, NaN gives NaN.
    ExpectColor(GetImagePixelBilinear(row, 4, 1, kTexFormatRGBA32, 1, 1, 1e30f, 0), 40 / 255.0f, 0, 0, 1, "far right");
    EXPECT_TRUE(std::isnan(GetImagePixelBilinear(row, 4, 1, kTexFormatRGBA32, 0, 0, std::nanf(""), 0).r));

    // Compressed, inside: one 2x2 rectangle read; across the edge: per neighbour.
    const std::vector<uint8_t> eac = FlatEACImage();
    ExpectColor(GetImagePixelBilinear(eac.data(), 8, 8, kTexFormatEAC_R, 0, 0, 3.5f / 8, 3.5f / 8), 65 / 255.0f, 0, 0, 1, "four blocks");
    ExpectColor(GetImagePixelBilinear(eac.data(), 8, 8, kTexFormatEAC_R, 0, 0, 7.5f / 8, 0), 55 / 255.0f, 0, 0, 1, "wrapped to block 0");
    EXPECT_TRUE(ErrorTexts().empty());
}

TEST_F(ImagePixelAccessTest, RectangleReadsRefuseBadRectanglesWithTheLastApplicableMessage)
{
    const uint8_t pixel[4] = {1, 2, 3, 4};
    struct Case
    {
        int x, y, w, h;
        const char* message;
    } cases[] = {
        {0, 0, 0, 1, "Width and height must be positive"},
        {0, 0, 1, -1, "Width and height must be positive"},
        {-1, 0, 1, 1, "Texture rectangle is out of bounds (-1 < 0)"},
        {0, -2, 1, 1, "Texture rectangle is out of bounds (-2 < 0)"},
        {-1, 0, 3, 1, "Texture rectangle is out of bounds (-1 + 3 > 1)"},
        {0, 0, 1, 2, "Texture rectangle is out of bounds (0 + 2 > 1)"},
        {INT_MAX, 0, INT_MAX, 1, "Texture rectangle is out of bounds (2147483647 + 2147483647 > 1)"},
    };
    for (const Case& c : cases)
    {
        writes.clear();
        ColorRGBAf out[4] = {};
        ColorRGBA32 out32[4] = {};
        EXPECT_FALSE(GetImagePixels(pixel, 1, 1, kTexFormatRGBA32, c.x, c.y, c.w, c.h, out));
        EXPECT_FALSE(GetImagePixels32(pixel, 1, 1, kTexFormatRGBA32, c.x, c.y, c.w, c.h, out32));
        ASSERT_EQ(ErrorTexts().size(), 2u);
        EXPECT_EQ(ErrorTexts()[0], c.message);
        EXPECT_EQ(out32[0].r, 0);
    }
}

TEST_F(ImagePixelAccessTest, RectangleReadsByFormat)
{
    // R8 fills green and blue (and alpha) with 1; format 9 as bytes takes its high byte; 565
    // widens by bit replication.
    const uint8_t r8[2] = {51, 102};
    ColorRGBAf f[4];
    ColorRGBA32 b[4];
    ASSERT_TRUE(GetImagePixels(r8, 2, 1, kTexFormatR8, 0, 0, 2, 1, f));
    ExpectColor(f[1], 0.4f, 1, 1, 1, "R8");
    ASSERT_TRUE(GetImagePixels32(r8, 2, 1, kTexFormatR8, 1, 0, 1, 1, b));
    EXPECT_EQ(b[0], ColorRGBA32(102, 255, 255, 255));
    const uint8_t r16[2] = {0x34, 0xAB};
    ASSERT_TRUE(GetImagePixels32(r16, 1, 1, kTexFormatR16, 0, 0, 1, 1, b));
    EXPECT_EQ(b[0], ColorRGBA32(0xAB, 255, 255, 255));
    const uint8_t rgb565[2] = {0x0F, 0xF8}; // r 31, g 0, b 15
    ASSERT_TRUE(GetImagePixels32(rgb565, 1, 1, kTexFormatRGB565, 0, 0, 1, 1, b));
    EXPECT_EQ(b[0], ColorRGBA32(255, 0, 15 * 8 + 15 / 4, 255));
    const std::vector<uint8_t> half = {0x00, 0x38, 0x00, 0xC0, 0x00, 0x3C, 0x00, 0x3C};
    ASSERT_TRUE(GetImagePixels32(half.data(), 1, 1, kTexFormatRGBAHalf, 0, 0, 1, 1, b));
    EXPECT_EQ(b[0], ColorRGBA32(128, 0, 255, 255));

    // A format outside the direct paths.
    const uint8_t argb4444[2] = {};
    EXPECT_FALSE(GetImagePixels(argb4444, 1, 1, kTexFormatARGB4444, 0, 0, 1, 1, f));

    // Compressed: a rectangle over four EAC blocks.
    const std::vector<uint8_t> eac = FlatEACImage();
    ASSERT_TRUE(GetImagePixels32(eac.data(), 8, 8, kTexFormatEAC_R, 3, 3, 2, 2, b));
    EXPECT_EQ(b[0].r, 50);
    EXPECT_EQ(b[1].r, 60);
    EXPECT_EQ(b[2].r, 70);
    EXPECT_EQ(b[3], ColorRGBA32(80, 0, 0, 255));
    std::vector<ColorRGBAf> all(64);
    ASSERT_TRUE(GetImagePixels(eac.data(), 8, 8, kTexFormatEAC_R, 0, 0, 8, 8, all.data()));
    ExpectColor(all[63], 80 / 255.0f, 0, 0, 1, "whole image");
    EXPECT_EQ(ErrorTexts().size(), 1u); // only the ARGB4444 refusal so far

    // PVRTC: the whole image only.
    std::vector<uint8_t> pvrtc(32, 0);
    std::vector<ColorRGBA32> whole(64);
    writes.clear();
    EXPECT_TRUE(GetImagePixels32(pvrtc.data(), 8, 8, kTexFormatPVRTC_RGB4, 0, 0, 8, 8, whole.data()));
    EXPECT_FALSE(GetImagePixels32(pvrtc.data(), 8, 8, kTexFormatPVRTC_RGB4, 0, 0, 4, 4, whole.data()));
    EXPECT_FALSE(GetImagePixels32(pvrtc.data(), 8, 8, kTexFormatDXT5, 0, 0, 4, 4, whole.data()));
    ASSERT_EQ(ErrorTexts().size(), 2u);
    for (const std::string& e : ErrorTexts())
        EXPECT_EQ(e, "Cannot access pixel data of compressed texture formats which cannot be partially decompressed (such as Crunch).");
}

TEST_F(ImagePixelAccessTest, RectangleWritesCheckEverythingBeforeWriting)
{
    std::vector<uint8_t> pixels(4 * 4, 0xEE);
    const std::vector<ColorRGBAf> colors(4, ColorRGBAf(1, 0, 0, 1));
    struct Case
    {
        int format, x, y, w, h;
        int64_t count;
        const char* message;
    } cases[] = {
        {kTexFormatETC2_RGBA8, 0, 0, 1, 1, 4, "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, R8, Alpha8 or one of float formats"},
        {kTexFormatRGBA32, 0, 0, 0, 1, 4, "Width and height must be positive"},
        {kTexFormatRGBA32, 0, 0, 2, 3, 4, "Array size must be at least width*height"},
        {kTexFormatRGBA32, 0, 0, 65536, 65536, 4, "Array size must be at least width*height"}, // the product overflows 32 bits
        {kTexFormatRGBA32, -1, 0, 1, 1, 4, "Texture rectangle is out of bounds"},
        {kTexFormatRGBA32, 1, 0, 2, 1, 4, "Texture rectangle is out of bounds"},
        {kTexFormatRGBA32, 0, INT_MAX, 1, 2, 4, "Texture rectangle is out of bounds"},
        {kTexFormatBGRA32, 0, 0, 1, 1, 4, "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, R8, Alpha8 or one of float formats"},
    };
    for (const Case& c : cases)
    {
        writes.clear();
        EXPECT_FALSE(SetImagePixels(pixels.data(), 2, 2, TextureFormat(c.format), c.x, c.y, c.w, c.h, c.count, colors.data()));
        ASSERT_EQ(ErrorTexts().size(), 1u);
        EXPECT_EQ(ErrorTexts()[0], c.message);
        EXPECT_EQ(pixels, std::vector<uint8_t>(16, 0xEE));
    }
    // The single-pixel write takes BGRA32; the rectangle write of RGBA32 fills its rectangle.
    ImageReference bgra(2, 2, 8, kTexFormatBGRA32, pixels.data());
    SetImagePixel(bgra, 0, 0, 0, 0, ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), (std::vector<uint8_t>{0, 0, 255, 255}));
    ASSERT_TRUE(SetImagePixels(pixels.data(), 2, 2, kTexFormatRGBA32, 1, 0, 1, 2, 2, colors.data()));
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 4, pixels.begin() + 8), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 12, pixels.begin() + 16), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(pixels[8], 0xEE);
}
