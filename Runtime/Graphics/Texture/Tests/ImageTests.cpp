#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Texture/Image.h"
#include "Runtime/Graphics/Texture/ImageResize.h"
#include "Runtime/Graphics/Texture/PixelFormats.h"
#include "Runtime/Logging/Tests/LogCapture.h"

namespace
{
TextureFormat TF(int v) { return TextureFormat(v); }

// An image whose bytes are given row by row (tightly packed).
struct Pixels
{
    std::vector<uint8_t> bytes;
    ImageReference ref;
    Pixels(int w, int h, int format, std::vector<uint8_t> data) : bytes(std::move(data))
    {
        bytes.resize(size_t(w) * h * GetBytesFromTextureFormat(TF(format)) + 16);
        ref = ImageReference(w, h, w * GetBytesFromTextureFormat(TF(format)), TF(format), bytes.data());
    }
    Pixels(int w, int h, int format, uint8_t fill) : Pixels(w, h, format, std::vector<uint8_t>(size_t(w) * h * GetBytesFromTextureFormat(TF(format)), fill)) {}
    uint8_t at(int x, int y, int channel = 0) const { return ref.GetRowPtr(y)[x * GetBytesFromTextureFormat(ref.GetFormat()) + channel]; }
};

std::vector<uint8_t> Ramp(size_t n, int step = 1)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * step);
    return v;
}

class ImageBlitTest : public LogCaptureTest
{
protected:
    bool LoggedError(const std::string& text)
    {
        for (const CapturedWrite& w : writes)
            if (w.type == LogType_Error && w.text.find(text) != std::string::npos)
                return true;
        return false;
    }
};
} // namespace

TEST(ImageReferenceTest, InvalidSizesOrFormatsKeepNoPixels)
{
    uint8_t buffer[64];
    struct Case
    {
        int w, h, format;
    } cases[] = {{0, 4, 4}, {4, 0, 4}, {4, 4, 0}, {4, 4, 10}, {4, 4, 1001}, {4, 4, 64}};
    for (const Case& c : cases)
    {
        ImageReference r(c.w, c.h, 7, TF(c.format), buffer);
        EXPECT_EQ(r.GetImageData(), nullptr) << c.format;
        EXPECT_EQ(r.GetWidth(), c.w);
        EXPECT_EQ(r.GetRowBytes(), 7);
        EXPECT_FALSE(r.HasValidPixels());
    }
    EXPECT_TRUE(ImageReference(2, 2, 8, kTexFormatRGBA32, buffer).HasValidPixels());
}

TEST(ImageReferenceTest, StorageHasZeroedTrailingBytesAndKeepsWiderRows)
{
    Image image(4, 3, kTexFormatRGBA32);
    ASSERT_NE(image.GetImageData(), nullptr);
    EXPECT_EQ(image.GetRowBytes(), 16);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image.GetImageData()) % 16, 0u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(image.GetImageData()[48 + i], 0);
    Image wide;
    wide.CreateStorage(4, 2, 100, kTexFormatRGBA32);
    EXPECT_EQ(wide.GetRowBytes(), 100);
    Image narrow;
    narrow.CreateStorage(4, 2, 8, kTexFormatRGBA32);
    EXPECT_EQ(narrow.GetRowBytes(), 16);
    Image invalid(4, 4, kTexFormatDXT1);
    EXPECT_EQ(invalid.GetImageData(), nullptr);
}

TEST(ImageReferenceTest, ClipImage)
{
    Pixels p(20, 20, 4, 0);
    ImageReference a = p.ref.ClipImage(-5, -5, 10, 10);
    EXPECT_EQ(a.GetWidth(), 10);
    EXPECT_EQ(a.GetHeight(), 10);
    EXPECT_EQ(a.GetImageData(), p.ref.GetImageData());
    ImageReference b = p.ref.ClipImage(15, 0, 10, 30);
    EXPECT_EQ(b.GetWidth(), 5);
    EXPECT_EQ(b.GetHeight(), 20);
    EXPECT_EQ(b.GetImageData(), p.ref.GetImageData() + 15 * 4);
    EXPECT_EQ(b.GetRowBytes(), 80);
    ImageReference c = p.ref.ClipImage(3, 2, 4, 4);
    EXPECT_EQ(c.GetImageData(), p.ref.GetImageData() + 3 * 4 + 2 * 80);
    EXPECT_EQ(p.ref.ClipImage(25, 0, 4, 4).GetImageData(), nullptr);
    ImageReference empty;
    ImageReference d = empty.ClipImage(0, 0, 4, 4);
    EXPECT_EQ(d.GetImageData(), nullptr);
    EXPECT_EQ(d.GetRowBytes(), 0);
}

TEST(ImageReferenceTest, FlipImageY)
{
    Pixels one(3, 1, 4, Ramp(12));
    one.ref.FlipImageY();
    EXPECT_EQ(one.bytes[5], 5);

    // Rows 0 and 2 swap, row 1 stays; padding past the width is left alone.
    std::vector<uint8_t> data = {1, 2, 9, 3, 4, 9, 5, 6, 9};
    ImageReference rgb(2, 3, 3, kTexFormatAlpha8, data.data());
    rgb.FlipImageY();
    EXPECT_EQ(data, (std::vector<uint8_t>{5, 6, 9, 3, 4, 9, 1, 2, 9}));

    Pixels half(1, 2, 17, Ramp(16));
    half.ref.FlipImageY();
    EXPECT_EQ(std::vector<uint8_t>(half.bytes.begin(), half.bytes.begin() + 16),
              (std::vector<uint8_t>{8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(ImageBlitTest, CopyModeWritesOnlyTheOverlap)
{
    Pixels src(4, 4, 4, Ramp(64));
    Pixels dst(2, 8, 4, 0xEE);
    dst.ref.BlitImage(src.ref, kImageBlitCopy);
    for (int y = 0; y < 4; ++y)
        for (int b = 0; b < 8; ++b)
            EXPECT_EQ(dst.ref.GetRowPtr(y)[b], src.ref.GetRowPtr(y)[b]);
    for (int y = 4; y < 8; ++y)
        EXPECT_EQ(dst.at(0, y), 0xEE);
    // Mode 5 does nothing.
    Pixels untouched(4, 4, 4, 0x11);
    untouched.ref.BlitImage(src.ref, 5);
    EXPECT_EQ(untouched.at(1, 1), 0x11);
}

TEST_F(ImageBlitTest, SameSizeScaledBlitRemapsAndPlacedBlitsClip)
{
    Pixels src(2, 1, 4, {10, 20, 30, 40, 50, 60, 70, 80});
    Pixels dst(2, 1, 5, 0);
    dst.ref.BlitImage(src.ref, kImageBlitPointScale);
    EXPECT_EQ(std::vector<uint8_t>(dst.bytes.begin(), dst.bytes.begin() + 8), (std::vector<uint8_t>{40, 10, 20, 30, 80, 50, 60, 70}));

    Pixels s4(4, 4, 1, Ramp(16));
    Pixels d4(4, 4, 1, 0xEE);
    d4.ref.BlitImageAt(-2, 3, s4.ref);
    EXPECT_EQ(d4.at(0, 3), 2);
    EXPECT_EQ(d4.at(1, 3), 3);
    EXPECT_EQ(d4.at(2, 3), 0xEE);
    EXPECT_EQ(d4.at(0, 2), 0xEE);
    Pixels far(4, 4, 1, 0xEE);
    far.ref.BlitImageAt(10, 0, s4.ref);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(far.bytes[i], 0xEE);
}

TEST_F(ImageBlitTest, RemapOfFormatWithoutConversionIsReported)
{
    Pixels src(2, 2, 21, 1);
    Pixels dst(2, 2, 5, 0x77);
    dst.ref.BlitImage(src.ref, kImageBlitCopy);
    EXPECT_TRUE(LoggedError("Remapping between formats 21 -> 5 is not supported"));
    EXPECT_EQ(dst.at(0, 0), 0x77);
}

TEST_F(ImageBlitTest, PointAndBilinearSampling)
{
    Pixels row(4, 1, 1, {10, 20, 30, 40});
    Pixels half(2, 1, 1, 0);
    half.ref.BlitImage(row.ref, kImageBlitPointScale);
    EXPECT_EQ(half.at(0, 0), 20);
    EXPECT_EQ(half.at(1, 0), 40);
    Pixels twice(8, 1, 1, 0);
    twice.ref.BlitImage(row.ref, kImageBlitPointScale);
    EXPECT_EQ(std::vector<uint8_t>(twice.bytes.begin(), twice.bytes.begin() + 8), (std::vector<uint8_t>{10, 10, 20, 20, 30, 30, 40, 40}));

    Pixels blend(2, 1, 1, 0);
    blend.ref.BlitImage(Pixels(4, 1, 1, {10, 21, 30, 41}).ref, kImageBlitBilinearScale);
    EXPECT_EQ(blend.at(0, 0), 15); // (10*128 + 21*128) >> 8
    EXPECT_EQ(blend.at(1, 0), 35);

    Pixels grow(5, 1, 1, 0);
    grow.ref.BlitImage(Pixels(2, 1, 1, {0, 200}).ref, kImageBlitBilinearScale);
    EXPECT_EQ(std::vector<uint8_t>(grow.bytes.begin(), grow.bytes.begin() + 5), (std::vector<uint8_t>{0, 50, 100, 150, 200}));

    Pixels single(1, 1, 1, 0);
    single.ref.BlitImage(Pixels(1, 2, 1, {60, 100}).ref, kImageBlitBilinearScale);
    EXPECT_EQ(single.at(0, 0), 80);
}

TEST_F(ImageBlitTest, HalvingFastPathMatchesTheGeneralSampler)
{
    // 16x2 RGBA32 into 8x1 takes the four-pixel path; 12x2 into 6x1 mixes it with the tail.
    for (int w : {16, 12, 2})
    {
        Pixels src(w, 2, 4, Ramp(size_t(w) * 8, 7));
        Pixels dst(w / 2, 1, 4, 0);
        dst.ref.BlitImage(src.ref, kImageBlitBilinearScale);
        for (int x = 0; x < w / 2; ++x)
            for (int c = 0; c < 4; ++c)
            {
                const int top = (src.at(2 * x, 0, c) + src.at(2 * x + 1, 0, c)) >> 1;
                const int bottom = (src.at(2 * x, 1, c) + src.at(2 * x + 1, 1, c)) >> 1;
                EXPECT_EQ(dst.at(x, 0, c), (top + bottom) >> 1) << w << " " << x << " " << c;
            }
    }
}

TEST_F(ImageBlitTest, ScaledBlitConvertsOnTheRightSide)
{
    // 1002 has no bilinear sampler: rows go to ARGB32 and back.
    Pixels src(2, 1, 1002, {0x00, 0x80, 0xFF, 0xFF});
    Pixels dst(4, 1, 1002, 0);
    dst.ref.BlitImage(src.ref, kImageBlitBilinearScale);
    EXPECT_EQ(dst.bytes[0], 0x00);
    EXPECT_EQ(dst.bytes[1], 0x80);
    EXPECT_EQ(dst.bytes[6], 0xFF);
    EXPECT_EQ(dst.bytes[7], 0xFF);

    // R8 into RGBA32: the working format is RGBA32.
    Pixels r8(2, 1, 63, {0, 255});
    Pixels rgba(1, 1, 4, 0);
    rgba.ref.BlitImage(r8.ref, kImageBlitBilinearScale);
    EXPECT_EQ(rgba.at(0, 0, 0), 127);
    EXPECT_EQ(rgba.at(0, 0, 1), 255);

    // Point sampling 100 wide RGBA32 into 50 wide RGB565.
    Pixels wide(100, 1, 4, 0);
    for (int x = 0; x < 100; ++x)
        wide.ref.GetRowPtr(0)[x * 4] = uint8_t(x * 2);
    Pixels narrow(50, 1, 7, 0);
    narrow.ref.BlitImage(wide.ref, kImageBlitPointScale);
    const uint16_t word = uint16_t(narrow.bytes[2 * 10] | narrow.bytes[2 * 10 + 1] << 8);
    EXPECT_EQ(word >> 11, (21 * 2) >> 3);
}

TEST_F(ImageBlitTest, FloatImagesFilterInTheFloatingFormat)
{
    auto halves = [](std::initializer_list<float> v) {
        std::vector<uint8_t> out;
        for (float f : v)
        {
            const Half h = FloatToHalf(f);
            out.push_back(uint8_t(h));
            out.push_back(uint8_t(h >> 8));
        }
        return out;
    };
    Pixels src(2, 2, 17, halves({0, 0, 0, 1, 1, 1, 1, 1, 0.5f, 0.5f, 0.5f, 1, 0.25f, 0, 1, 1}));
    Pixels dst(3, 3, 17, 0);
    dst.ref.BlitImage(src.ref, kImageBlitPointScale); // never point-sampled
    auto channel = [&](int x, int y, int c) {
        Half h;
        std::memcpy(&h, dst.ref.GetRowPtr(y) + x * 8 + c * 2, 2);
        return HalfToFloat(h);
    };
    EXPECT_EQ(channel(0, 0, 0), 0.0f);
    EXPECT_EQ(channel(2, 0, 0), 1.0f);
    EXPECT_EQ(channel(0, 2, 0), 0.5f);
    EXPECT_EQ(channel(2, 2, 0), 0.25f);
    EXPECT_EQ(channel(1, 1, 0), HalfToFloat(FloatToHalf((0 + 1 + 0.5f + 0.25f) / 4)));

    // Half source into an 8-bit destination of another size: filtered as half, then remapped.
    Pixels bytes(1, 1, 4, 0);
    bytes.ref.BlitImage(src.ref, kImageBlitBilinearScale);
    EXPECT_EQ(bytes.at(0, 0, 0), NormalizedToByte((0 + 1 + 0.5f + 0.25f) / 4));

    Pixels r(2, 2, 18, 0);
    Pixels rgba(4, 4, 20, 0x5A);
    BlitImageBilinearFloat(r.ref, rgba.ref);
    EXPECT_TRUE(LoggedError("Bilinear floating-point blitter is not supported for different pixel formats"));
    EXPECT_EQ(rgba.bytes[0], 0x5A);
}

TEST_F(ImageBlitTest, HighQualityWorkingFormat)
{
    EXPECT_EQ(ChooseHighQualityWorkingFormat(TF(5), TF(4)), 4);
    EXPECT_EQ(ChooseHighQualityWorkingFormat(TF(4), TF(3)), 4);
    EXPECT_EQ(ChooseHighQualityWorkingFormat(TF(7), TF(2)), 5);
    EXPECT_EQ(ChooseHighQualityWorkingFormat(TF(13), TF(17)), 4);
    EXPECT_EQ(ChooseHighQualityWorkingFormat(TF(7), TF(63)), 3);
    EXPECT_EQ(ChooseHighQualityWorkingFormat(TF(63), TF(62)), kTexFormatNone);

    Pixels src(4, 4, 63, 100);
    Pixels dst(2, 2, 62, 0x33);
    dst.ref.BlitImage(src.ref, kImageBlitHighQualityScale);
    EXPECT_EQ(dst.bytes[0], 0x33);

    // A flat image stays flat through the resize, whatever path it takes.
    Pixels flat(8, 8, 5, 0);
    flat.ref.ClearImage(ColorRGBA32(200, 100, 50, 255));
    Pixels small(3, 3, 4, 0);
    small.ref.BlitImage(flat.ref, kImageBlitHighQualityScale);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
        {
            EXPECT_NEAR(small.at(x, y, 0), 200, 1);
            EXPECT_NEAR(small.at(x, y, 2), 50, 1);
            EXPECT_NEAR(small.at(x, y, 3), 255, 1);
        }
}

TEST_F(ImageBlitTest, ClearImageWritesMaskedFields)
{
    Pixels p(2, 1, 7, 0);
    p.ref.ClearImage(ColorRGBA32(255, 128, 7, 0), kClearColorAndAlpha);
    EXPECT_EQ(p.bytes[0], 0x00);
    EXPECT_EQ(p.bytes[1], 0xFC);
    Pixels q(1, 1, 7, {0x34, 0x12});
    q.ref.ClearImage(ColorRGBA32(255, 255, 255, 255), kClearAlpha);
    EXPECT_EQ(q.bytes[0], 0x34); // no alpha mask: unchanged

    Pixels r(1, 1, 13, {0x05, 0x00});
    r.ref.ClearImage(ColorRGBA32(255, 0, 255, 0), kClearColor);
    EXPECT_EQ(r.bytes[0], 0xF5); // low nibble is alpha, kept
    EXPECT_EQ(r.bytes[1], 0xF0);

    Pixels wide(1, 1, 9, 0);
    wide.ref.ClearImage(ColorRGBA32(200, 0, 0, 0));
    EXPECT_EQ(wide.bytes[0] | wide.bytes[1] << 8, 51200);

    Pixels rgb(1, 1, 3, 0);
    rgb.ref.ClearImage(ColorRGBA32(1, 2, 3, 4));
    EXPECT_EQ(std::vector<uint8_t>(rgb.bytes.begin(), rgb.bytes.begin() + 4), (std::vector<uint8_t>{1, 2, 3, 0}));

    Pixels f(1, 1, 20, 0);
    f.ref.ClearImage(ColorRGBA32(1, 2, 3, 4));
    EXPECT_TRUE(LoggedError("Clearing float images not supported in player"));
    EXPECT_EQ(f.bytes[0], 0);
}

TEST(ImageBufferTest, PadEdgesReformatAndCopy)
{
    Pixels p(4, 4, 1, {1, 2, 3, 0, 4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    PadImageEdges(p.ref, 3, 2);
    EXPECT_EQ(std::vector<uint8_t>(p.bytes.begin(), p.bytes.begin() + 16),
              (std::vector<uint8_t>{1, 2, 3, 3, 4, 5, 6, 6, 4, 5, 6, 6, 4, 5, 6, 6}));

    Image image(64, 64, kTexFormatRGBA32);
    uint8_t* block = image.GetImageData();
    image.ReformatImage(32, 32, kTexFormatRGBA32);
    EXPECT_EQ(image.GetImageData(), block);
    EXPECT_EQ(image.GetRowBytes(), 128);
    image.ReformatImage(0, 0, kTexFormatNone);
    EXPECT_EQ(image.GetImageData(), block);
    Image exact(64, 64, kTexFormatRGBA32);
    exact.ReformatImage(0, 0, kTexFormatNone, true);
    EXPECT_EQ(exact.GetImageData(), nullptr);
    Image shrink(64, 64, kTexFormatRGBA32);
    shrink.ReformatImage(32, 32, kTexFormatRGBA32, true);
    EXPECT_NE(shrink.GetImageData(), nullptr);

    Image a(2, 2, kTexFormatRGBA32);
    std::memset(a.GetImageData(), 0x42, 16);
    Image b;
    b.CopyImage(a);
    ASSERT_NE(b.GetImageData(), nullptr);
    EXPECT_EQ(b.GetWidth(), 2);
    EXPECT_EQ(b.GetImageData()[15], 0x42);
    b.CopyImage(b);
    EXPECT_EQ(b.GetImageData()[0], 0x42);
}

TEST(ImageResizeTest, FormatsAndKernel)
{
    Image half(4, 4, kTexFormatRGBAHalf), half2(2, 2, kTexFormatRGBAHalf);
    EXPECT_FALSE(ResizeImage(half, half2, false));

    Image f(8, 8, kTexFormatRGBAFloat), f2(4, 4, kTexFormatRGBAFloat);
    for (int i = 0; i < 8 * 8 * 4; ++i)
        reinterpret_cast<float*>(f.GetImageData())[i] = 0.75f;
    EXPECT_TRUE(ResizeImage(f, f2, false));
    for (int i = 0; i < 4 * 4 * 4; ++i)
        EXPECT_NEAR(reinterpret_cast<float*>(f2.GetImageData())[i], 0.75f, 1e-6f);

    // Non-negative everywhere, the same as Mitchell lifted by 2/27 and scaled by 27/35.
    EXPECT_NEAR(PositiveMitchellKernel(0.0f), (16.0f / 18.0f + 2.0f / 27.0f) * 27.0f / 35.0f, 1e-6f);
    EXPECT_NEAR(PositiveMitchellKernel(1.5f), ((-7 * 3.375f + 36 * 2.25f - 90 + 32) / 18.0f + 2.0f / 27.0f) * 27.0f / 35.0f, 1e-6f);
    EXPECT_EQ(PositiveMitchellKernel(2.0f), 0.0f);
    float integral = 0.0f;
    for (float x = -2.0f; x < 2.0f; x += 0.001f)
    {
        EXPECT_GE(PositiveMitchellKernel(x), 0.0f);
        integral += PositiveMitchellKernel(x + 0.0005f) * 0.001f;
    }
    EXPECT_NEAR(integral, 1.0f, 1e-3f);
}
