#include <cstring>
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Graphics/TextureClasses/Tests/TextureTestSupport.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
class Texture2DPixelsTest : public TextureDeviceTest
{
protected:
    std::vector<Texture2D*> textures;
    void TearDown() override
    {
        for (Texture2D* t : textures)
            DeleteObjectInternal(t);
        TextureDeviceTest::TearDown();
    }
    Texture2D* Make(int32_t width, int32_t height, TextureFormat format, int32_t imageCount = 1, uint32_t flags = 0, int32_t mips = 1)
    {
        Texture2D* t = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemTexture);
        textures.push_back(t);
        if (width > 0)
        {
            EXPECT_TRUE(t->InitTexture(width, height, format, flags, imageCount, mips, nullptr, 2));
        }
        t->SetName("bricks");
        return t;
    }
    static const uint8_t* Pixel(const Texture2D& t, int32_t x, int32_t y, int32_t image = 0)
    {
        const TextureImageData& d = *t.GetImageData();
        return d.GetImage(image) + (int64_t(y) * d.width + x) * GetBytesFromTextureFormat(d.format);
    }
    // Fills level 0 of every image with a value that names the byte's place.
    static void Ramp(Texture2D& t)
    {
        const TextureImageData& d = *t.GetImageData();
        uint8_t* bytes = const_cast<uint8_t*>(d.GetImage(0));
        for (uint64_t i = 0; i < d.imageSize * uint64_t(d.imageCount); ++i)
            bytes[i] = uint8_t(i * 7);
    }
};
} // namespace

TEST_F(Texture2DPixelsTest, WritesGoToAPrivateCopyAndCountTheChange)
{
    Texture2D* a = Make(4, 4, kTexFormatRGBA32);
    Ramp(*a);
    Texture2D* b = Make(4, 4, kTexFormatRGBA32);
    ASSERT_TRUE(b->SetImageData(const_cast<TextureImageData*>(a->GetImageData())));
    const int32_t changes = b->GetChangeCount();

    b->SetPixel(0, 1, 2, ColorRGBAf(1, 0, 1, 0));
    const uint8_t* own = Pixel(*b, 1, 2);
    EXPECT_EQ((std::vector<int>{own[0], own[1], own[2], own[3]}), (std::vector<int>{255, 0, 255, 0}));
    const uint8_t* other = Pixel(*a, 1, 2);
    const int first = (2 * 4 + 1) * 4;
    EXPECT_EQ((std::vector<int>{other[0], other[1], other[2], other[3]}),
              (std::vector<int>{uint8_t(first * 7), uint8_t((first + 1) * 7), uint8_t((first + 2) * 7), uint8_t((first + 3) * 7)}));
    EXPECT_GT(b->GetChangeCount(), changes);

    // Repeat wrapping: (5, -1) is (1, 3).
    b->SetPixel(0, 5, -1, ColorRGBAf(0, 1, 0, 1));
    EXPECT_EQ(Pixel(*b, 1, 3)[1], 255);
}

TEST_F(Texture2DPixelsTest, SetPixelsWritesTheRectangleOfTheLevelAndImage)
{
    Texture2D* t = Make(4, 4, kTexFormatRGB24, 2, kTextureCreateMipmaps, 3);
    const ColorRGBAf colors[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
    t->SetPixels(0, 0, 2, 2, colors, 4, 1, 1); // level 1 (2 x 2) of image 1
    const TextureImageData& d = *t->GetImageData();
    const uint8_t* level = d.GetImage(1) + 4 * 4 * 3;
    const uint8_t expected[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    EXPECT_EQ(std::memcmp(level, expected, 12), 0);
}

TEST_F(Texture2DPixelsTest, RefusedRequestsLogAndChangeNothing)
{
    Texture2D* t = Make(4, 4, kTexFormatRGBA32, 1, kTextureCreateMipmaps, 3);
    Ramp(*t);
    const std::vector<uint8_t> before(t->GetImageData()->bytes.begin(), t->GetImageData()->bytes.end());
    const ColorRGBAf colors[16] = {};
    ColorRGBAf out[16];
    struct Case
    {
        const char* name;
        std::function<void()> call;
        const char* message; // null: nothing is logged
    };
    const Case cases[] = {
        {"empty block", [&] { t->SetPixels(0, 0, 0, 5, colors, 0, 0, 0); }, nullptr},
        {"mip count", [&] { t->SetPixels(0, 0, 1, 1, colors, 1, 3, 0); }, "Invalid mip level"},
        {"negative mip", [&] { t->SetPixels(0, 0, 1, 1, colors, 1, -1, 0); }, "Invalid mip level"},
        {"set image", [&] { t->SetPixels(0, 0, 1, 1, colors, 1, 0, 1); }, "SetPixels called on an undefined image (valid values are 0 - 0"},
        {"pixel image", [&] { t->SetPixel(-1, 0, 0, colors[0]); }, "SetPixel called on an undefined image (valid values are 0 - 0"},
        {"read image", [&] { EXPECT_FALSE(t->GetPixels(0, 0, 1, 1, 0, 2, out)); }, "GetPixels called on an undefined image (valid values are 0 - 0"},
        {"read mip", [&] { EXPECT_FALSE(t->GetPixels(0, 0, 1, 1, 3, 0, out)); }, "Invalid mip level"},
        {"empty read", [&] { EXPECT_TRUE(t->GetPixels(0, 0, 0, 1, 9, 9, out)); }, nullptr},
        {"bilinear image",
         [&] {
             const ColorRGBAf c = t->GetPixelBilinear(1, 0.5f, 0.5f);
             EXPECT_EQ((std::vector<float>{c.r, c.g, c.b, c.a}), (std::vector<float>{1, 1, 1, 1}));
         },
         "GetPixelBilinear called on an undefined image (valid values are 0 - 0"},
        {"set32 count", [&] { t->SetPixels32(0, nullptr, 15); }, "SetPixels32 called with invalid number of pixels in the array"},
        {"set32 mip", [&] { t->SetPixels32(5, nullptr, 0); }, "Invalid texture format (4) for Texture2D::SetPixels32"},
        {"get32 mip",
         [&] {
             ColorRGBA32 p[16];
             EXPECT_FALSE(t->GetPixels32(3, p, 16));
         },
         "Invalid mip level"},
    };
    for (const Case& c : cases)
    {
        ScopedLogCapture log;
        c.call();
        if (c.message == nullptr)
        {
            EXPECT_TRUE(log.lines.empty()) << c.name;
        }
        else
        {
            EXPECT_EQ(log.Count(c.message), 1) << c.name;
        }
    }
    EXPECT_TRUE(std::equal(before.begin(), before.end(), t->GetImageData()->bytes.begin()));
}

TEST_F(Texture2DPixelsTest, ReadabilityErrorsAppearOncePerTexture)
{
    ExecuteRuntimeInitializations(); // creates the remembered set of once-only messages
    ClearLogMessagesOnce();
    Texture2D* noData = Make(0, 0, kTexFormatRGBA32);
    Texture2D* locked = Make(0, 0, kTexFormatRGBA32);
    locked->SetIsReadable(false);
    ScopedLogCapture log;
    for (int i = 0; i < 3; ++i)
    {
        const ColorRGBAf c = locked->GetPixelBilinear(0, 0.5f, 0.5f);
        EXPECT_EQ((std::vector<float>{c.r, c.g, c.b, c.a}), (std::vector<float>{1, 1, 1, 1}));
        noData->SetPixel(0, 0, 0, c);
    }
    EXPECT_EQ(log.Count("Texture 'bricks' is not readable, the texture memory can not be accessed from scripts. You can make the texture readable in "
                        "the Texture Import Settings."),
              1);
    EXPECT_EQ(log.Count("Texture 'bricks' has no data"), 1);
    // Another texture of the same name is another problem.
    Texture2D* other = Make(0, 0, kTexFormatRGBA32);
    other->SetPixel(0, 0, 0, ColorRGBAf(0, 0, 0, 0));
    EXPECT_EQ(log.Count("Texture 'bricks' has no data"), 2);
}

TEST_F(Texture2DPixelsTest, BilinearAndRectangleReads)
{
    Texture2D* t = Make(2, 1, kTexFormatRGBA32);
    t->GetSettingsForWriting().m_WrapU = kTexWrapClamp;
    t->GetSettingsForWriting().m_WrapV = kTexWrapClamp;
    uint8_t* p = const_cast<uint8_t*>(t->GetImageData()->GetImage(0));
    const uint8_t pixels[8] = {0, 0, 0, 0, 255, 255, 255, 255};
    std::memcpy(p, pixels, 8);
    // u 0.25 lies halfway between the two texel corners.
    const ColorRGBAf c = t->GetPixelBilinear(0, 0.25f, 0.5f);
    EXPECT_NEAR(c.r, 0.5f, 1e-5f);
    EXPECT_NEAR(c.a, 0.5f, 1e-5f);

    ColorRGBA32 out[2];
    ASSERT_TRUE(t->GetPixelsAs32(0, 0, 2, 1, 0, 0, out));
    EXPECT_EQ(out[1].g, 255);
    EXPECT_EQ(out[0].g, 0);
}

TEST_F(Texture2DPixelsTest, GetPixels32CopiesOrDecodesAWholeLevel)
{
    Texture2D* t = Make(2, 2, kTexFormatARGB32);
    const uint8_t argb[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::memcpy(const_cast<uint8_t*>(t->GetImageData()->GetImage(0)), argb, 16);
    ColorRGBA32 out[4];
    {
        ScopedLogCapture log;
        EXPECT_FALSE(t->GetPixels32(0, out, 3));
        EXPECT_EQ(log.Count("GetPixels32 failed: insufficent pixel buffer size (3), must be at least 2 x 2"), 1);
    }
    ASSERT_TRUE(t->GetPixels32(0, out, 4));
    // ARGB bytes come out as RGBA.
    EXPECT_EQ((std::vector<int>{out[3].r, out[3].g, out[3].b, out[3].a}), (std::vector<int>{14, 15, 16, 13}));
}

TEST_F(Texture2DPixelsTest, GetPixels32OfCompressedLevelsUsesTheMinimumSize)
{
    // ETC blocks in differential mode, base 16 of 31 on each channel (132 in 8 bits), table 0,
    // all indices 0: each texel is 132 + 2.
    const uint8_t block[8] = {0x80, 0x80, 0x80, 0x02, 0, 0, 0, 0};
    auto makeEtc = [&](int32_t side, int32_t mips) {
        Texture2D* t = Make(side, side, kTexFormatETC_RGB4, 1, kTextureCreateMipmaps, mips);
        TextureImageData& d = const_cast<TextureImageData&>(*t->GetImageData());
        for (uint64_t i = 0; i + 8 <= d.imageSize; i += 8)
            std::memcpy(d.GetImage(0) + i, block, 8);
        return t;
    };
    Texture2D* small = makeEtc(16, 5);
    ColorRGBA32 out[16];
    {
        ScopedLogCapture log;
        EXPECT_FALSE(small->GetPixels32(3, out, 4)); // mip 3 is 2 x 2, raised to 4 x 4
        EXPECT_EQ(log.Count("GetPixels32 failed: insufficent pixel buffer size (4), must be at least 4 x 4"), 1);
    }
    ASSERT_TRUE(small->GetPixels32(3, out, 16));
    for (const ColorRGBA32& c : out)
        EXPECT_EQ((std::vector<int>{c.r, c.g, c.b, c.a}), (std::vector<int>{134, 134, 134, 255}));

    Texture2D* etc = makeEtc(12, 4);
    std::vector<ColorRGBA32> six(36);
    ASSERT_TRUE(etc->GetPixels32(1, six.data(), 36)); // 6 x 6 cut from a decoded 8 x 8
    for (const ColorRGBA32& c : six)
        EXPECT_EQ((std::vector<int>{c.r, c.g, c.b, c.a}), (std::vector<int>{134, 134, 134, 255}));
}

TEST_F(Texture2DPixelsTest, SetPixels32TakesByteFormatsOnly)
{
    Texture2D* r8 = Make(2, 1, kTexFormatR8);
    const ColorRGBA32 pixels[2] = {ColorRGBA32(10, 20, 30, 40), ColorRGBA32(50, 60, 70, 80)};
    r8->SetPixels32(0, pixels, 2);
    EXPECT_EQ(Pixel(*r8, 0, 0)[0], 10);
    EXPECT_EQ(Pixel(*r8, 1, 0)[0], 50);

    Texture2D* f = Make(2, 1, kTexFormatRGB565);
    ScopedLogCapture log;
    f->SetPixels32(0, pixels, 2);
    EXPECT_EQ(log.Count("SetPixels32 can only be called on a RGBA32, BGRA32, ARGB32, RGB24, BGR24 or Alpha8 texture but is being called on "
                        "TextureFormat(7)"),
              1);
}

TEST_F(Texture2DPixelsTest, ReadPixelsClipsCopiesAndFlips)
{
    // The render target's pixel (x, y) has red x and green y (in 1/255 steps).
    device.SetReadbackSource([](int x, int y) { return ColorRGBAf(x / 255.0f, y / 255.0f, 0, 1); });
    Texture2D* a = Make(128, 4, kTexFormatRGBA32);
    Texture2D* t = Make(128, 4, kTexFormatRGBA32);
    ASSERT_TRUE(t->SetImageData(const_cast<TextureImageData*>(a->GetImageData())));
    device.ClearLog();

    t->ReadPixels(0, -10, 1, 100, 3, 0, 0, true, false);
    EXPECT_EQ(device.Table({"ReadbackImage"}), (std::vector<std::string>{"ReadbackImage({}, 0, 1, 90, 3, 0, 0)"}));
    // Column 0 came from source column 0; the three rows are mirrored: row 0 holds source row 3.
    EXPECT_EQ(Pixel(*t, 0, 0)[0], 0);
    EXPECT_EQ(Pixel(*t, 89, 0)[0], 89);
    EXPECT_EQ(Pixel(*t, 5, 0)[1], 3);
    EXPECT_EQ(Pixel(*t, 5, 2)[1], 1);
    EXPECT_EQ(Pixel(*t, 90, 0)[3], 205); // past the copied columns: untouched fill
    // The other holder of the shared pixels is unchanged.
    EXPECT_EQ(Pixel(*a, 5, 0)[3], 205);

    // The width is cut to what fits right of the destination.
    device.ClearLog();
    t->ReadPixels(0, 0, 0, 100, 1, 100, 3, false, false);
    EXPECT_EQ(device.Table({"ReadbackImage"}), (std::vector<std::string>{"ReadbackImage({}, 0, 0, 28, 1, 100, 3)"}));
}

TEST_F(Texture2DPixelsTest, ReadPixelsRefusals)
{
    Texture2D* t = Make(8, 8, kTexFormatRGBA32);
    Texture2D* alpha = Make(8, 8, kTexFormatAlpha8);
    Texture2D* rgb565 = Make(8, 8, kTexFormatRGB565);
    struct Case
    {
        Texture2D* texture;
        int32_t image, width, height, destX, destY;
        const char* message;
    };
    const Case cases[] = {
        {t, 0, 4, 4, 8, 0, "Trying to read pixels out of bounds"},
        {t, 0, 4, 4, 0, -1, "Trying to read pixels out of bounds"},
        {t, 0, -1, 4, 0, 0, "Negative read pixels rectangle width"},
        {t, 0, 4, -1, 0, 0, "Negative read pixels rectangle height"},
        {t, 1, 4, 4, 0, 0, "ReadPixels called on undefined image 1 (valid values are 0 - 0"},
        {alpha, 0, 4, 4, 0, 0, "Unsupported texture format for ReadPixels - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf"},
        {rgb565, 0, 4, 4, 0, 0, "Unsupported texture format for ReadPixels - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf"},
    };
    for (const Case& c : cases)
    {
        device.ClearLog();
        ScopedLogCapture log;
        c.texture->ReadPixels(c.image, 0, 0, c.width, c.height, c.destX, c.destY, false, false);
        EXPECT_EQ(log.Count(c.message), 1) << c.message;
        EXPECT_EQ(device.Count("ReadbackImage"), 0) << c.message;
    }
    // The back buffer outside a frame is reported, and read all the same.
    {
        ASSERT_TRUE(device.IsRenderingToBackBuffer());
        ScopedLogCapture log;
        device.ClearLog();
        t->ReadPixels(0, 0, 0, 1, 1, 0, 0, false, false);
        EXPECT_EQ(log.Count("ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame."), 1);
        EXPECT_EQ(device.Count("ReadbackImage"), 1);
        device.BeginFrame();
        log.lines.clear();
        t->ReadPixels(0, 0, 0, 1, 1, 0, 0, false, false);
        EXPECT_EQ(log.Count("not inside drawing frame"), 0);
        device.EndFrame();
    }
    // RGB565 is read on the device kinds that render it.
    device.SetRenderer(11);
    device.ClearLog();
    rgb565->ReadPixels(0, 0, 0, 4, 4, 0, 0, false, false);
    EXPECT_EQ(device.Count("ReadbackImage"), 1);
}

TEST_F(Texture2DPixelsTest, SetPixelWrapsEachAxisByItsOwnMode)
{
    Texture2D* t = Make(4, 4, kTexFormatRGBA32);
    t->GetSettingsForWriting().m_WrapU = kTexWrapClamp;
    t->GetSettingsForWriting().m_WrapV = kTexWrapRepeat;
    // x 5 clamps to column 3; y -1 repeats to row 3.
    t->SetPixel(0, 5, -1, ColorRGBAf(0, 1, 0, 1));
    EXPECT_EQ(Pixel(*t, 3, 3)[1], 255);
}

TEST_F(Texture2DPixelsTest, SetPixelsLeavesAnotherHolderOfThePixelsAlone)
{
    Texture2D* a = Make(4, 4, kTexFormatRGBA32);
    Ramp(*a);
    Texture2D* b = Make(4, 4, kTexFormatRGBA32);
    ASSERT_TRUE(b->SetImageData(const_cast<TextureImageData*>(a->GetImageData())));
    const ColorRGBAf white[1] = {{1, 1, 1, 1}};
    b->SetPixels(0, 0, 1, 1, white, 1, 0, 0);
    EXPECT_EQ(Pixel(*b, 0, 0)[0], 255);
    EXPECT_EQ(Pixel(*a, 0, 0)[0], 0) << "the ramp's first byte";
}

TEST_F(Texture2DPixelsTest, ReadPixelsRebuildsTheMipsWhenAsked)
{
    device.SetReadbackSource([](int, int) { return ColorRGBAf(1, 0, 0, 1); });
    for (bool rebuild : {false, true})
    {
        Texture2D* t = Make(4, 4, kTexFormatRGBA32, 1, kTextureCreateMipmaps, 3);
        const TextureImageData& d = *t->GetImageData();
        const uint8_t* level1 = d.GetImage(0) + 4 * 4 * 4;
        const uint8_t before = level1[0];
        ASSERT_NE(before, 255);
        t->ReadPixels(0, 0, 0, 4, 4, 0, 0, false, rebuild);
        EXPECT_EQ(t->GetImageData()->GetImage(0)[4 * 4 * 4], rebuild ? 255 : before) << rebuild;
    }
}
