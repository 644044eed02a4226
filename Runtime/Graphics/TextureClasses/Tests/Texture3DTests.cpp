#include <cstring>
#include "Runtime/Graphics/AsyncUpload/AsyncTextureLoad.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/Texture/Image.h"
#include "Runtime/Graphics/TextureClasses/Texture3D.h"
#include "Runtime/Graphics/TextureClasses/Tests/TextureTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
class Texture3DTest : public TextureDeviceTest
{
protected:
    Texture3D* volume = nullptr;
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        device.Caps().has3DTextures = true;
        volume = CreateObjectFromCode<Texture3D>(kInitAfterLoadInstantiate, kMemTexture);
        device.ClearLog();
    }
    void TearDown() override
    {
        DeleteObjectInternal(volume);
        TextureDeviceTest::TearDown();
    }
};

// Little-endian fields of a stored record, laid by hand.
struct Laid
{
    std::vector<uint8_t> bytes;
    Laid& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Laid& U8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    Laid& Align()
    {
        while (bytes.size() % 4)
            bytes.push_back(0);
        return *this;
    }
};

// A stored 1 x 1 x 1 RGBA32 volume whose "image data" holds `pixels`.
std::vector<uint8_t> LayVolume(const std::vector<uint8_t>& pixels, uint32_t mips = 1)
{
    Laid b;
    b.U32(3).U8('f').U8('o').U8('g').Align(); // m_Name
    b.U32(4).U8(0).Align();                   // m_ForcedFallbackFormat, m_DownscaleFallback
    b.U32(1).U32(1).U32(1).U32(kTexFormatRGBA32).U32(mips);
    b.U32(99);                                   // m_DataSize, not used
    b.U32(1).U32(1).U32(0).U32(0).U32(0).U32(0); // filter, aniso, bias, wraps
    b.U8(1).Align();                             // m_IsReadable
    b.U32(uint32_t(pixels.size()));
    for (uint8_t p : pixels)
        b.U8(p);
    b.Align();
    b.U32(0).U32(0).U32(0); // m_StreamData: offset, size, empty path
    return b.bytes;
}
} // namespace

TEST_F(Texture3DTest, CreationChecksInOrder)
{
    struct Case
    {
        int32_t width, height, depth;
        TextureFormat format;
        bool mips;
        int npot;
        const char* message; // null: accepted
    };
    const Case cases[] = {
        {16, 16, 3, kTexFormatRGBA32, false, 1, nullptr},
        {16, 16, 3, kTexFormatRGBA32, true, 1, "NPOT Texture3D is not supported (16x16x3)"},
        {16, 16, 16, kTexFormatDXT1, false, 1, "Texture3D does not support compressed formats (format 10)"},
        {4, 4, 4, TextureFormat(37), false, 1, "Invalid texture format (37) for Texture3D"},
        {4096, 1, 1, kTexFormatRGBA32, false, 2, "Texture3D has out of range width / height / depth (4096x1x1, max allowed 2048)"},
        {-4, 1, 1, kTexFormatRGBA32, false, 2, "Texture3D has out of range width / height / depth (-4x1x1, max allowed 2048)"},
        {2048, 2048, 128, kTexFormatRGBA32, false, 2, "Texture3D (2048x2048x128) is too large, currently up to 2GB is allowed"},
        {2048, 2048, 2048, kTexFormatRGBA32, false, 2, "Texture3D (2048x2048x2048) is too large, currently up to 2GB is allowed"},
    };
    for (const Case& c : cases)
    {
        device.Caps().npotSupport = c.npot;
        ScopedLogCapture log;
        EXPECT_EQ(volume->InitTexture(c.width, c.height, c.depth, c.format, c.mips), c.message == nullptr) << c.width << "x" << c.depth;
        if (c.message != nullptr)
        {
            EXPECT_EQ(log.Count(c.message), 1) << c.message;
        }
    }
}

TEST_F(Texture3DTest, LevelsAndFill)
{
    ASSERT_TRUE(volume->InitTexture(4, 4, 4, kTexFormatRGBA32, true));
    EXPECT_EQ(volume->GetMipmapCount(), 3);
    EXPECT_EQ(volume->GetDataSize(), 292u); // 256 + 32 + 4
    EXPECT_EQ(volume->GetBufferSize(), 296u);
    EXPECT_EQ(volume->GetPixelData()[0], 0xCD);
    EXPECT_EQ(volume->GetPixelData()[295], 0xCD);

    // Level 1 (2 x 2 x 2) starts at byte 256; texel i holds bytes i, 0, 0, 255.
    for (int i = 0; i < 8; ++i)
    {
        uint8_t* t = volume->GetPixelData() + 256 + i * 4;
        t[0] = uint8_t(i * 20);
        t[1] = t[2] = 0;
        t[3] = 255;
    }
    std::vector<ColorRGBAf> out(8);
    ASSERT_TRUE(volume->GetPixels(out.data(), 1));
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(out[size_t(i)].r, i * 20 / 255.0f, 1e-6f) << i;
    ScopedLogCapture log;
    EXPECT_FALSE(volume->GetPixels(out.data(), 3));
    EXPECT_EQ(log.Count("Invalid mip level"), 1);
    EXPECT_FALSE(volume->GetPixels(nullptr, 0));
}

TEST_F(Texture3DTest, ARefusedSizeKeepsTheOldSizesWithTheOldBuffer)
{
    ASSERT_TRUE(volume->InitTexture(4, 4, 4, kTexFormatRGBA32, false));
    std::memset(volume->GetPixelData(), 0, 256);
    volume->GetPixelData()[63 * 4] = 255; // the last texel's red
    {
        ScopedLogCapture log;
        EXPECT_FALSE(volume->InitTexture(2048, 2048, 128, kTexFormatRGBA32, true));
        EXPECT_EQ(log.Count("is too large"), 1);
    }
    EXPECT_EQ(volume->GetDataWidth(), 4);
    EXPECT_EQ(volume->GetDataHeight(), 4);
    EXPECT_EQ(volume->GetDepth(), 4);
    EXPECT_EQ(volume->GetMipmapCount(), 1);
    EXPECT_EQ(volume->GetDataSize(), 256u);
    std::vector<ColorRGBAf> out(64);
    ASSERT_TRUE(volume->GetPixels(out.data(), 0));
    EXPECT_EQ(out[63].r, 1.0f);
    EXPECT_EQ(out[62].r, 0.0f);
}

TEST_F(Texture3DTest, PixelReadsStopAtTheDataSize)
{
    // A readable volume stored without pixels keeps a one-texel buffer and no data.
    std::vector<uint8_t> file = LayVolume({});
    ASSERT_EQ(ReadDirectBytes(*volume, file.data(), file.size()), file.size());
    ASSERT_NE(volume->GetPixelData(), nullptr);
    ASSERT_EQ(volume->GetDataSize(), 0u);
    ColorRGBAf out[1];
    ScopedLogCapture log;
    EXPECT_FALSE(volume->GetPixels(out, 0));
    EXPECT_EQ(log.Count("Texture has no data"), 1);
    ImageReference image(1, 1, 4, kTexFormatRGBA32, out);
    EXPECT_FALSE(volume->ExtractImage(image, 0, false, 0));
}

TEST_F(Texture3DTest, StreamedRequestsReadTheWholeVolumeFromTheSideFile)
{
    ASSERT_TRUE(volume->InitTexture(8, 4, 2, kTexFormatRGBA32, true));
    EXPECT_EQ(volume->GetTexelSize(), Vector2f(0.125f, 0.25f)) << "one texel of width and of height; depth has none";
    volume->GetStreamDataForWriting().path = "/data/fog.resS";
    volume->GetStreamDataForWriting().offset = 512;
    AsyncTextureLoadRequest request;
    request.dataWidth = 8;
    request.dataHeight = 4;
    request.flags = 0x1C | 0x01; // stale bits 2-4 are cleared; the colour space bits stay
    request.SetMipCount(4);
    volume->PrepareAsyncUpload(request, 4);
    EXPECT_EQ(request.filePath, "/data/fog.resS");
    EXPECT_EQ(request.fileOffset, 512u);
    EXPECT_EQ(request.format, kTexFormatRGBA32);
    EXPECT_EQ(request.width, 8);
    EXPECT_EQ(request.height, 4);
    EXPECT_EQ(request.depth, 2);
    EXPECT_EQ(request.imageSize, 4u * (8 * 4 * 2 + 4 * 2 * 1 + 2 * 1 * 1 + 1 * 1 * 1));
    EXPECT_EQ(request.flags, AsyncTextureLoadRequest::kHasMipmaps | 0x01);
    EXPECT_TRUE(volume->IsUploaded());
}

TEST_F(Texture3DTest, RebuildAveragesEightTexels)
{
    ASSERT_TRUE(volume->InitTexture(2, 2, 2, kTexFormatAlpha8, true));
    const uint8_t level0[8] = {0, 10, 20, 30, 40, 50, 60, 70};
    std::memcpy(volume->GetPixelData(), level0, 8);
    volume->RebuildMipMap();
    EXPECT_NEAR(volume->GetPixelData()[8], 35, 1); // (0 + 10 + ... + 70) / 8
}

TEST_F(Texture3DTest, UploadsTheWholeChain)
{
    ASSERT_TRUE(volume->InitTexture(4, 4, 4, kTexFormatRGBA32, true));
    volume->SetStoredColorSpaceNoApply(1);
    volume->Apply(false);
    const std::string fmt = std::to_string(GetGraphicsFormat(kTexFormatRGBA32, false)); // never the sRGB column
    EXPECT_EQ(device.Table({"UploadTexture3D"}), (std::vector<std::string>{"UploadTexture3D(tex" + std::to_string(volume->GetTextureID().m_ID) +
                                                                           ", {dim 3 4x4x4 fmt " + fmt + " mips 3 size 292 flags 0 usage 0})"}));
    EXPECT_TRUE(volume->IsUploaded());
    EXPECT_NE(volume->GetPixelData(), nullptr);

    volume->SetIsReadable(false);
    volume->Apply(false);
    EXPECT_EQ(volume->GetPixelData(), nullptr);
    EXPECT_EQ(volume->GetDataSize(), 0u);

    device.Caps().has3DTextures = false;
    device.ClearLog();
    volume->Apply(false);
    EXPECT_EQ(device.Count("UploadTexture3D"), 0);
}

TEST_F(Texture3DTest, PixelsLoadedWithTheObjectUploadWithoutWaiting)
{
    ASSERT_TRUE(volume->InitTexture(2, 2, 2, kTexFormatRGBA32, false));
    device.Caps().has3DTextures = true;
    ScopedLogCapture log;
    volume->InitAfterLoad(kInitAfterLoadForgetActivity); // how the loader wakes it
    EXPECT_EQ(log.Count("No texture data available"), 0);
    EXPECT_EQ(device.Count("UploadTexture3D"), 1);
}

TEST_F(Texture3DTest, StoredFormReadsTheImageData)
{
    const std::vector<uint8_t> bytes = LayVolume({1, 2, 3, 4});
    ASSERT_EQ(ReadDirectBytes(*volume, bytes.data(), bytes.size()), bytes.size());
    EXPECT_STREQ(volume->GetName(), "fog");
    EXPECT_EQ(volume->GetDepth(), 1);
    EXPECT_EQ(volume->GetDataSize(), 4u); // the length of the data, not the stored 99
    ASSERT_NE(volume->GetPixelData(), nullptr);
    EXPECT_EQ(volume->GetPixelData()[3], 4);

    const dynamic_array<uint8_t> written = WriteDirectBytes(*volume);
    std::vector<uint8_t> expected = bytes;
    expected[36] = 4; // m_DataSize is written as the data size
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), written.begin()));
}

TEST_F(Texture3DTest, StoredDataOfTheWrongLengthKeepsNoBuffer)
{
    for (const std::vector<uint8_t>& bytes : {LayVolume({1, 2, 3, 4, 5, 6, 7, 8}), LayVolume({1, 2}), LayVolume({1, 2, 3, 4}, 2)})
    {
        ScopedLogCapture log;
        ASSERT_EQ(ReadDirectBytes(*volume, bytes.data(), bytes.size()), bytes.size());
        EXPECT_EQ(volume->GetPixelData(), nullptr);
        EXPECT_EQ(log.Count("Texture3D 'fog' has damaged pixel data"), 1);
    }
}
