#include <cmath>
#include <cstring>
#include <string>
#include "Runtime/Graphics/ImageDecoding/ImageDecoder.h"
#include "Runtime/Graphics/ImageDecoding/Tests/EncodeImages.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Graphics/TextureClasses/Tests/TextureTestSupport.h"

using namespace encode_images;

namespace
{
class ImageDecoderTest : public TextureDeviceTest
{
protected:
    Texture2D* texture = nullptr;
    dynamic_array<uint8_t> scratch{kMemTempAlloc};
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        texture = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemTexture);
    }
    void TearDown() override
    {
        DeleteObjectInternal(texture);
        TextureDeviceTest::TearDown();
    }
    std::vector<uint8_t> Pixels() const
    {
        const TextureImageData& d = *texture->GetImageData();
        return std::vector<uint8_t>(d.GetImage(0), d.GetImage(0) + size_t(d.width) * size_t(d.height) * GetBytesFromTextureFormat(d.format));
    }
    bool Png(const std::vector<uint8_t>& file, TextureFormat format = kTexFormatARGB32)
    {
        return LoadPNG(*texture, file.data(), file.size(), false, format, scratch);
    }
    bool Jpg(const std::vector<uint8_t>& file, TextureFormat format)
    {
        return LoadJPG(*texture, file.data(), file.size(), false, format, scratch);
    }
};

PngLayout Layout(int width, int height, int colorType, int bitDepth, std::vector<uint8_t> pixels)
{
    PngLayout layout;
    layout.width = width;
    layout.height = height;
    layout.colorType = colorType;
    layout.bitDepth = bitDepth;
    layout.pixels = std::move(pixels);
    return layout;
}

PngLayout Rgb(int width, int height, bool interlaced = false)
{
    PngLayout layout;
    layout.width = width;
    layout.height = height;
    layout.interlaced = interlaced;
    layout.pixels = Gradient(width, height);
    return layout;
}

// Where a chunk's type begins in a PNG file, or 0.
size_t FindChunk(const std::vector<uint8_t>& file, const char* type)
{
    for (size_t i = 12; i + 4 <= file.size(); ++i)
        if (std::memcmp(&file[i], type, 4) == 0)
            return i;
    return 0;
}
} // namespace

TEST_F(ImageDecoderTest, PngVariantsMatchTheSimplifiedDecoding)
{
    struct Case
    {
        const char* name;
        PngLayout layout;
    };
    std::vector<Case> cases;
    cases.push_back({"rgb", Rgb(13, 7)});
    cases.push_back({"interlaced", Rgb(19, 11, true)});
    // 1-bit grey: one byte holds eight pixels.
    cases.push_back({"grey 1-bit", Layout(10, 2, PNG_COLOR_TYPE_GRAY, 1, {0xA5, 0x40, 0x0F, 0xC0})});
    {
        // 4-bit palette, entries 1 and 2 partly transparent.
        PngLayout s = Layout(4, 2, PNG_COLOR_TYPE_PALETTE, 4, {0x01, 0x22, 0x10, 0x02});
        s.palette = {{10, 20, 30}, {200, 100, 50}, {0, 255, 0}};
        s.transparency = {255, 128, 0};
        cases.push_back({"palette with tRNS", s});
    }
    {
        // 8-bit grey whose key value 50 is transparent.
        PngLayout s = Layout(3, 1, PNG_COLOR_TYPE_GRAY, 8, {50, 51, 50});
        s.transparentGrey = 50;
        cases.push_back({"grey with a tRNS key", s});
    }
    cases.push_back({"grey alpha", Layout(3, 3, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0, 255, 50, 128, 100, 0, 150, 255, 200, 10, 250, 20, 1, 2, 3, 4, 5, 6})});
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> file = WritePng(c.layout);
        int width = 0, height = 0;
        const std::vector<uint8_t> expected = SimplifiedPngArgb(file, width, height);
        ASSERT_FALSE(expected.empty()) << c.name;
        ASSERT_TRUE(Png(file)) << c.name;
        EXPECT_EQ(texture->GetDataWidth(), width) << c.name;
        EXPECT_EQ(texture->GetDataHeight(), height) << c.name;
        EXPECT_EQ(Pixels(), expected) << c.name;
    }
}

TEST_F(ImageDecoderTest, PngRowsAndChannelsByHand)
{
    // 1-bit grey, 2 x 2: top row black, white; bottom row white, black.
    const std::vector<uint8_t> file = WritePng(Layout(2, 2, PNG_COLOR_TYPE_GRAY, 1, {0x40, 0x80}));
    ASSERT_TRUE(Png(file, kTexFormatARGB32));
    // The texture's first row is the image's bottom row; alpha leads each pixel.
    EXPECT_EQ(Pixels(), (std::vector<uint8_t>{255, 255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}));

    PngLayout rgb = Rgb(2, 1);
    rgb.pixels = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(Png(WritePng(rgb), kTexFormatBGRA32));
    EXPECT_EQ(Pixels(), (std::vector<uint8_t>{3, 2, 1, 255, 6, 5, 4, 255}));
    ASSERT_TRUE(Png(WritePng(rgb), kTexFormatRGBA32));
    EXPECT_EQ(Pixels(), (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
}

TEST_F(ImageDecoderTest, SixteenBitSamplesKeepTheirHighByte)
{
    // The simplified reader takes 16-bit files as linear light, so the check is by hand.
    PngLayout s = Layout(3, 2, PNG_COLOR_TYPE_RGB_ALPHA, 16, {});
    std::vector<uint8_t> high;
    for (int i = 0; i < 3 * 2 * 4; ++i)
    {
        const uint16_t v = uint16_t(i * 2731 + 77);
        s.pixels.push_back(uint8_t(v));
        s.pixels.push_back(uint8_t(v >> 8));
        high.push_back(uint8_t(v >> 8));
    }
    ASSERT_TRUE(Png(WritePng(s), kTexFormatARGB32));
    std::vector<uint8_t> expected;
    for (int y = 1; y >= 0; --y)
        for (int x = 0; x < 3; ++x)
        {
            const uint8_t* p = &high[size_t(y * 3 + x) * 4];
            expected.insert(expected.end(), {p[3], p[0], p[1], p[2]});
        }
    EXPECT_EQ(Pixels(), expected);
}

TEST_F(ImageDecoderTest, PngGammaChunkCorrectsForScreenGammaTwo)
{
    // File gamma 1.0 against screen gamma 2.0: out = 255 * (in / 255) ^ (1 / 2).
    PngLayout s = Rgb(3, 1);
    s.gamma = 1.0;
    s.pixels = {0, 64, 128, 192, 255, 16, 1, 2, 200};
    ASSERT_TRUE(Png(WritePng(s), kTexFormatRGBA32));
    const std::vector<uint8_t> pixels = Pixels();
    for (int i = 0; i < 9; ++i)
    {
        const double expected = 255.0 * std::sqrt(s.pixels[size_t(i)] / 255.0);
        EXPECT_NEAR(pixels[size_t(i / 3 * 4 + i % 3)], expected, 1.0) << i;
    }
}

TEST_F(ImageDecoderTest, DamagedPngFiles)
{
    PngLayout s = Rgb(8, 8);
    const std::vector<uint8_t> good = WritePng(s);

    std::vector<uint8_t> truncated(good.begin(), good.begin() + ptrdiff_t(good.size() / 2));
    EXPECT_FALSE(Png(truncated));
    EXPECT_TRUE(scratch.empty());
    EXPECT_FALSE(LoadPNG(*texture, nullptr, 0, false, kTexFormatARGB32, scratch));
    EXPECT_FALSE(Png(good, kTexFormatRGB24)) << "formats outside the list fail the load";

    // A bad CRC in an ancillary chunk is tolerated.
    s.comment = "bricks";
    std::vector<uint8_t> file = WritePng(s);
    const size_t chunk = FindChunk(file, "tEXt");
    ASSERT_NE(chunk, 0u);
    file[chunk + 4 + std::strlen("Comment") + 1 + std::strlen("bricks")] ^= 0xFF; // the CRC's first byte
    int width, height;
    const std::vector<uint8_t> expected = SimplifiedPngArgb(WritePng(s), width, height);
    ASSERT_TRUE(Png(file));
    EXPECT_EQ(Pixels(), expected);
}

TEST_F(ImageDecoderTest, LoadingReusesATextureOfTheSameShape)
{
    const std::vector<uint8_t> file = WritePng(Rgb(6, 5));
    ASSERT_TRUE(texture->InitTexture(6, 5, kTexFormatARGB32, 0, 1, 1, nullptr, 2));
    const TextureImageData* before = texture->GetImageData();
    ASSERT_TRUE(Png(file));
    EXPECT_EQ(texture->GetImageData(), before);

    // Another size makes new pixels.
    ASSERT_TRUE(Png(WritePng(Rgb(7, 5))));
    EXPECT_EQ(texture->GetDataWidth(), 7);

    // A reused texture keeps its mip count; a new one gets the whole chain when the texture
    // has mips, by its creation flag or by its levels alone.
    ASSERT_TRUE(texture->InitTexture(6, 5, kTexFormatARGB32, kTextureCreateMipmaps, 1, 2, nullptr, 2));
    ASSERT_TRUE(Png(file));
    EXPECT_EQ(texture->GetMipmapCount(), 2);
    ASSERT_TRUE(texture->InitTexture(6, 5, kTexFormatARGB32, 0, 1, 2, nullptr, 2));
    ASSERT_TRUE(texture->HasMipMap());
    ASSERT_TRUE(Png(WritePng(Rgb(8, 4))));
    EXPECT_EQ(texture->GetMipmapCount(), 4) << "8 x 4, 4 x 2, 2 x 1, 1 x 1";
}

TEST_F(ImageDecoderTest, CrcErrorsOfThePixelDataAreToleratedAndAFailedCompressedLoadEmptiesTheScratch)
{
    PngLayout s = Rgb(8, 8);
    std::vector<uint8_t> file = WritePng(s);
    int width, height;
    const std::vector<uint8_t> expected = SimplifiedPngArgb(file, width, height);
    const size_t idat = FindChunk(file, "IDAT");
    ASSERT_NE(idat, 0u);
    const uint32_t length = uint32_t(file[idat - 4]) << 24 | uint32_t(file[idat - 3]) << 16 | uint32_t(file[idat - 2]) << 8 | file[idat - 1];
    file[idat + 4 + length] ^= 0xFF; // the CRC's first byte
    ASSERT_TRUE(Png(file));
    EXPECT_EQ(Pixels(), expected);

    device.SetFormatSupported(GetGraphicsFormat(kTexFormatDXT5, false), kUsageSample, true);
    const std::vector<uint8_t> good = WritePng(s);
    const std::vector<uint8_t> truncated(good.begin(), good.begin() + ptrdiff_t(good.size() / 2));
    EXPECT_FALSE(LoadPNG(*texture, truncated.data(), truncated.size(), true, kTexFormatARGB32, scratch));
    EXPECT_TRUE(scratch.empty());
}

TEST_F(ImageDecoderTest, CompressedLoadsDecodeIntoTheScratchChain)
{
    device.SetFormatSupported(GetGraphicsFormat(kTexFormatDXT5, false), kUsageSample, true);
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, kTextureCreateMipmaps, 1, -1, nullptr, 2));
    const std::vector<uint8_t> file = WritePng(Rgb(8, 4));
    ASSERT_TRUE(LoadPNG(*texture, file.data(), file.size(), true, kTexFormatARGB32, scratch));
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatDXT5);
    // The whole RGBA32 chain of 8 x 4: 128 + 32 + 8 + 4 bytes; level 0 holds the picture in RGBA.
    ASSERT_EQ(scratch.size(), 172u);
    const std::vector<uint8_t> gradient = Gradient(8, 4);
    for (int x = 0; x < 8; ++x) // the bottom image row (3) comes first
        EXPECT_EQ(scratch[size_t(x) * 4], gradient[(3 * 8 + size_t(x)) * 3]) << x;
}

TEST_F(ImageDecoderTest, JpegMatchesThePlainScanlineDecoding)
{
    struct Case
    {
        TextureFormat format;
        J_COLOR_SPACE space;
        int bytes;
    };
    const Case cases[] = {{kTexFormatRGB24, JCS_RGB, 3}, {kTexFormatRGBA32, JCS_EXT_RGBA, 4}, {kTexFormatARGB32, JCS_EXT_ARGB, 4}, {kTexFormatBGR24, JCS_EXT_BGR, 3}, {kTexFormatBGRA32, JCS_EXT_BGRA, 4}};
    const std::vector<uint8_t> file = WriteJpeg(37, 21, 3, Gradient(37, 21));
    for (const Case& c : cases)
    {
        std::vector<uint8_t> expected(size_t(37 * 21 * c.bytes));
        ASSERT_TRUE(PlainJpegDecode(file, c.space, expected.data(), size_t(37 * c.bytes)));
        ASSERT_TRUE(Jpg(file, c.format)) << c.format;
        EXPECT_EQ(Pixels(), expected) << c.format;
    }
    // Grey files come out as RGB.
    std::vector<uint8_t> grey(16 * 8);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = uint8_t(i * 2);
    const std::vector<uint8_t> greyFile = WriteJpeg(16, 8, 1, grey);
    std::vector<uint8_t> expected(16 * 8 * 3);
    ASSERT_TRUE(PlainJpegDecode(greyFile, JCS_RGB, expected.data(), 16 * 3));
    ASSERT_TRUE(Jpg(greyFile, kTexFormatRGB24));
    EXPECT_EQ(Pixels(), expected);
}

TEST_F(ImageDecoderTest, DamagedAndRefusedJpegFiles)
{
    const std::vector<uint8_t> file = WriteJpeg(64, 64, 3, Gradient(64, 64));
    EXPECT_FALSE(Jpg(file, kTexFormatR16));
    EXPECT_FALSE(Jpg(std::vector<uint8_t>{0xFF, 0xD8, 0x00}, kTexFormatRGB24));

    // Data cut anywhere before its own end marker fails as damaged: the marker the source
    // appends closes the stream but is not taken for the image's end. Cut in the header, in
    // the scan, and just before the end marker.
    for (size_t length : {size_t(20), file.size() / 3, file.size() * 2 / 3, file.size() - 2})
    {
        const std::vector<uint8_t> truncated(file.begin(), file.begin() + ptrdiff_t(length));
        testing::internal::CaptureStderr();
        EXPECT_FALSE(Jpg(truncated, kTexFormatRGB24)) << length;
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_NE(printed.find("Read Error"), std::string::npos) << length << ": " << printed;
        EXPECT_TRUE(scratch.empty());
    }
    // The whole file, followed by more bytes than one refill, still loads.
    std::vector<uint8_t> padded = file;
    padded.resize(file.size() + 70000, 0);
    std::vector<uint8_t> expected(64 * 64 * 3);
    ASSERT_TRUE(PlainJpegDecode(file, JCS_RGB, expected.data(), 64 * 3));
    ASSERT_TRUE(Jpg(padded, kTexFormatRGB24));
    EXPECT_EQ(Pixels(), expected);
}

TEST_F(ImageDecoderTest, JpegSourceRefillsOfEverySize)
{
    // Files padded after their end marker to lengths around the 65536-byte refill.
    const std::vector<uint8_t> base = WriteJpeg(256, 256, 3, Gradient(256, 256), 100);
    ASSERT_LT(base.size(), 65535u);
    std::vector<uint8_t> expected(256 * 256 * 3);
    ASSERT_TRUE(PlainJpegDecode(base, JCS_RGB, expected.data(), 256 * 3));
    for (size_t length : {size_t(65535), size_t(65536), size_t(65537), size_t(2 * 65536 - 1)})
    {
        std::vector<uint8_t> file = base;
        file.resize(length, 0);
        ASSERT_TRUE(Jpg(file, kTexFormatRGB24)) << length;
        EXPECT_EQ(Pixels(), expected) << length;
    }
}

TEST(ImageMemorySourceTest, ReadsWhatRemains)
{
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    MemoryReader source{bytes, 5};
    uint8_t out[4] = {};
    EXPECT_EQ(MemoryReaderRead(&source, out, 3), 3u);
    EXPECT_EQ(MemoryReaderRead(&source, out, 4), 2u);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[1], 5);
    EXPECT_EQ(source.remaining, 0u);
    EXPECT_EQ(MemoryReaderRead(&source, out, 4), 0u);
}
