#include <vector>
#include "Runtime/Graphics/ImageDecoding/ImageLoading.h"
#include "Runtime/Graphics/ImageDecoding/Tests/EncodeImages.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Graphics/TextureClasses/Tests/TextureTestSupport.h"
#include "Runtime/Misc/ModuleRegistry.h"

using namespace encode_images;

namespace
{
class ImageLoadingTest : public TextureDeviceTest
{
protected:
    Texture2D* texture = nullptr;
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
};

// The fallback picture by hand: white, with these red columns in each row from the bottom.
std::vector<uint8_t> QuestionMark()
{
    const std::vector<std::vector<int>> red = {{3, 4}, {3, 4}, {}, {3, 4}, {4, 5}, {1, 2, 5, 6}, {1, 2, 5, 6}, {2, 3, 4, 5}};
    std::vector<uint8_t> pixels(8 * 8 * 3, 255);
    for (int row = 0; row < 8; ++row)
        for (int column : red[size_t(row)])
        {
            pixels[size_t((row * 8 + column) * 3 + 1)] = 0;
            pixels[size_t((row * 8 + column) * 3 + 2)] = 0;
        }
    return pixels;
}
} // namespace

TEST_F(ImageLoadingTest, AnythingButPngOrJpegLoadsTheQuestionMark)
{
    const uint8_t text[] = {'a', 'b', 'c'};
    const uint8_t brokenPng[] = {0x89, 'P', 'N', 'G', 0, 0, 0, 0};
    const uint8_t brokenJpeg[] = {0xFF, 0xD8, 0x00};
    struct Case
    {
        const char* what;
        const uint8_t* bytes;
        size_t count;
    };
    for (const Case& c : {Case{"text", text, sizeof text}, Case{"no count", text, 0}, Case{"no bytes", nullptr, 3}, Case{"broken PNG", brokenPng, sizeof brokenPng},
                          Case{"broken JPEG", brokenJpeg, sizeof brokenJpeg}})
    {
        ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, 1, nullptr, 2));
        ASSERT_TRUE(LoadImageIntoTexture(*texture, c.bytes, c.count, false, false)) << c.what;
        EXPECT_EQ(texture->GetDataWidth(), 8) << c.what;
        EXPECT_EQ(texture->GetDataHeight(), 8) << c.what;
        EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGB24) << c.what;
        EXPECT_EQ(Pixels(), QuestionMark()) << c.what;
        EXPECT_TRUE(texture->IsUploaded()) << c.what;
    }
}

TEST_F(ImageLoadingTest, PngAndJpegKeepTheirSizeInTheirOwnFormats)
{
    const std::vector<uint8_t> png = WritePng([] {
        PngLayout layout;
        layout.width = 6;
        layout.height = 5;
        layout.pixels = Gradient(6, 5);
        return layout;
    }());
    ASSERT_TRUE(LoadImageData(*texture, png.data(), png.size(), false, false));
    EXPECT_EQ(texture->GetDataWidth(), 6);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
    EXPECT_TRUE(texture->IsReadable());

    const std::vector<uint8_t> jpeg = WriteJpeg(37, 21, 3, Gradient(37, 21));
    ASSERT_TRUE(LoadImageData(*texture, jpeg.data(), jpeg.size(), false, true));
    EXPECT_EQ(texture->GetDataHeight(), 21);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGB24);
    EXPECT_FALSE(texture->IsReadable());
    EXPECT_FALSE(texture->IsUploaded()); // loading data alone uploads nothing
}

TEST_F(ImageLoadingTest, ACompressedResultIsRefused)
{
    device.SetFormatSupported(GetGraphicsFormat(kTexFormatDXT5, false), kUsageSample, true);
    const std::vector<uint8_t> jpeg = WriteJpeg(8, 8, 3, Gradient(8, 8));
    EXPECT_FALSE(LoadImageIntoTexture(*texture, jpeg.data(), jpeg.size(), true, false));
    EXPECT_FALSE(texture->IsUploaded());
    // Without the device's DXT5 support the same request decodes uncompressed.
    device.SetFormatSupported(GetGraphicsFormat(kTexFormatDXT5, false), kUsageSample, false);
    EXPECT_TRUE(LoadImageIntoTexture(*texture, jpeg.data(), jpeg.size(), true, false));
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGB24);
}

extern "C" void VxRegisterModule_ImageConversion(ModuleRegistry& registry);

// The module joins the registry with a description and no start-up work of its own.
TEST(ImageConversionModule, RegistersItsDescriptionAndThreeCallbacks)
{
    ModuleRegistry registry;
    VxRegisterModule_ImageConversion(registry);
    ASSERT_EQ(registry.moduleSpecs.size(), 1u);
    EXPECT_NE(registry.moduleSpecs[0], nullptr);
    EXPECT_EQ(registry.initializeCallbacks.GetNumRegistered(), 1u);
    EXPECT_EQ(registry.cleanupCallbacks.GetNumRegistered(), 1u);
    registry.initializeCallbacks.Invoke();
    registry.cleanupCallbacks.Invoke();
}
