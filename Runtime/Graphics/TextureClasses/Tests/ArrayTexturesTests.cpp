#include <cstring>
#include "Runtime/Graphics/AsyncUpload/AsyncTextureLoad.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/TextureClasses/ArrayTextures.h"
#include "Runtime/Graphics/TextureClasses/Tests/TextureTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
class ArrayTexturesTest : public TextureDeviceTest
{
protected:
    Texture2DArray* array = nullptr;
    CubemapArray* cubes = nullptr;
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        device.Caps().textureArraySupport = 3;
        device.Caps().maxTextureSize = 4096;
        device.Caps().maxTextureArraySlices = 2048;
        array = CreateObjectFromCode<Texture2DArray>(kInitAfterLoadInstantiate, kMemTexture);
        cubes = CreateObjectFromCode<CubemapArray>(kInitAfterLoadInstantiate, kMemTexture);
        device.ClearLog();
    }
    void TearDown() override
    {
        DeleteObjectInternal(array);
        DeleteObjectInternal(cubes);
        TextureDeviceTest::TearDown();
    }
};

void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// A stored cube array named "sky" of the given fields and pixel byte count.
std::vector<uint8_t> LayCubeArray(uint32_t width, uint32_t count, uint32_t format, uint32_t mips, uint32_t dataSize, uint32_t pixels, int32_t colorSpace)
{
    std::vector<uint8_t> b;
    Put32(b, 3);
    b.insert(b.end(), {'s', 'k', 'y', 0});
    Put32(b, 4);
    b.insert(b.end(), {0, 0, 0, 0}); // m_ForcedFallbackFormat, m_DownscaleFallback and padding
    for (uint32_t v : {width, count, format, mips, dataSize})
        Put32(b, v);
    for (uint32_t v : {1u, 1u, 0u, 0u, 0u, 0u}) // filter, aniso, bias, wraps
        Put32(b, v);
    Put32(b, uint32_t(colorSpace));
    b.insert(b.end(), {1, 0, 0, 0}); // m_IsReadable and padding
    Put32(b, pixels);
    for (uint32_t i = 0; i < pixels; ++i)
        b.push_back(uint8_t(i));
    while (b.size() % 4)
        b.push_back(0);
    for (int i = 0; i < 3; ++i)
        Put32(b, 0); // m_StreamData
    return b;
}
} // namespace

TEST_F(ArrayTexturesTest, CreationChecksTheDeviceLimits)
{
    struct Case
    {
        bool cube;
        int32_t width, height, count;
        TextureFormat format;
        const char* message; // null: accepted
    };
    const Case cases[] = {
        {false, 4, 4, 0, kTexFormatRGBA32, "Texture2DArray has out of range depth (got 0 max supported 2048)"},
        {false, 4, 4, 2049, kTexFormatRGBA32, "Texture2DArray has out of range depth (got 2049 max supported 2048)"},
        {false, 0, 4, 1, kTexFormatRGBA32, "Texture2DArray has out of range width (got 0 max supported 4096)"},
        {false, 4, 4097, 1, kTexFormatRGBA32, "Texture2DArray has out of range height (got 4097 max supported 4096)"},
        {false, 4, 4, 1, TextureFormat(37), "Invalid texture format (37) for Texture2DArray"},
        {false, 4096, 4096, 32, kTexFormatRGBA32, "Texture2DArray is too large; only support up to 2GB sizes"},
        {false, 8, 8, 2, kTexFormatDXT5, nullptr},
        {true, 4, 4, 0, kTexFormatRGBA32, "TextureCubeArray has out of range cubemap count (got 0 max supported 341)"},
        {true, 4, 4, 342, kTexFormatRGBA32, "TextureCubeArray has out of range cubemap count (got 342 max supported 341)"},
        {true, 4, 4, 341, kTexFormatRGBA32, nullptr},
    };
    for (const Case& c : cases)
    {
        ScopedLogCapture log;
        const bool made = c.cube ? cubes->InitTexture(c.width, c.count, c.format, false) : array->InitTexture(c.width, c.height, c.count, c.format, false);
        EXPECT_EQ(made, c.message == nullptr) << c.width << " " << c.count;
        if (c.message != nullptr)
        {
            EXPECT_EQ(log.Count(c.message), 1) << c.message;
        }
    }
    device.Caps().textureArraySupport = 1;
    ScopedLogCapture log;
    EXPECT_FALSE(cubes->InitTexture(4, 1, kTexFormatRGBA32, false));
    EXPECT_EQ(log.Count("TextureCubeArray is not supported on this platform/GPU"), 1);
}

TEST_F(ArrayTexturesTest, ElementsLieBackToBack)
{
    ASSERT_TRUE(array->InitTexture(4, 4, 3, kTexFormatRGBA32, true));
    EXPECT_EQ(array->GetMipmapCount(), 3);
    EXPECT_EQ(array->GetElementSize(), 84u); // 64 + 16 + 4
    EXPECT_EQ(array->GetDataSize(), 252u);
    EXPECT_EQ(array->GetPixelData()[0], 0xFF);
    EXPECT_EQ(array->GetPixelData()[251], 0xFF);
    EXPECT_EQ(array->GetImageCount(), 3);
    EXPECT_EQ(array->GetDimension(), 5);

    // Slice 2 starts at byte 168; its chain is rebuilt from its own level 0.
    std::memset(array->GetPixelData() + 168, 40, 64);
    array->RebuildMipMap();
    EXPECT_EQ(array->GetPixelData()[168 + 64], 40);
    EXPECT_EQ(array->GetPixelData()[168 + 80], 40);
    EXPECT_EQ(array->GetPixelData()[84 + 64], 0xFF);

    ASSERT_TRUE(cubes->InitTexture(2, 2, kTexFormatAlpha8, false));
    EXPECT_EQ(cubes->GetImageCount(), 12);
    EXPECT_EQ(cubes->GetDataHeight(), 2);
    EXPECT_EQ(cubes->GetDataSize(), 48u);
    EXPECT_EQ(cubes->GetDimension(), 6);
}

TEST_F(ArrayTexturesTest, ARefusedSizeKeepsTheOldSizesWithTheOldBuffer)
{
    ASSERT_TRUE(array->InitTexture(4, 4, 2, kTexFormatRGBA32, false));
    ASSERT_TRUE(cubes->InitTexture(2, 1, kTexFormatRGBA32, false));
    {
        ScopedLogCapture log;
        EXPECT_FALSE(array->InitTexture(4096, 4096, 32, kTexFormatRGBA32, true));
        EXPECT_FALSE(cubes->InitTexture(4096, 6, kTexFormatRGBA32, false));
        EXPECT_EQ(log.Count("is too large; only support up to 2GB sizes"), 2);
    }
    EXPECT_EQ(array->GetDataWidth(), 4);
    EXPECT_EQ(array->GetDataHeight(), 4);
    EXPECT_EQ(array->GetImageCount(), 2);
    EXPECT_EQ(array->GetMipmapCount(), 1);
    EXPECT_EQ(array->GetDataSize(), 128u);
    EXPECT_EQ(cubes->GetDataWidth(), 2);
    EXPECT_EQ(cubes->GetImageCount(), 6);
    // What reads the buffer still reads only what it holds.
    uint8_t out[4 * 4 * 4] = {};
    ImageReference image(4, 4, 16, kTexFormatRGBA32, out);
    EXPECT_TRUE(array->ExtractImage(image, 0, false, 0));
    EXPECT_EQ(out[63], 0xFF);
    array->RebuildMipMap();
    array->UploadToGfxDevice();
    EXPECT_EQ(device.Table({"UploadTexture2DArray"}).size(), 1u);
}

TEST_F(ArrayTexturesTest, StreamedRequestsReadEveryElementFromTheSideFile)
{
    struct Case
    {
        bool cube;
        int32_t depth, cubeCount;
    };
    for (const Case& c : {Case{false, 3, 0}, Case{true, 12, 2}})
    {
        SCOPED_TRACE(c.cube ? "cube array" : "2D array");
        ArrayTextureBase& texture = c.cube ? static_cast<ArrayTextureBase&>(*cubes) : *array;
        ASSERT_TRUE(c.cube ? cubes->InitTexture(8, 2, kTexFormatRGBA32, true) : array->InitTexture(8, 8, 3, kTexFormatRGBA32, true));
        texture.GetStreamDataForWriting().path = "/data/layers.resS";
        texture.GetStreamDataForWriting().offset = 256;
        AsyncTextureLoadRequest request;
        request.dataWidth = 8;
        request.dataHeight = 8;
        request.flags = 0x1C | 0x01; // stale bits 2-4 are cleared; the colour space bits stay
        request.SetMipCount(4);
        texture.PrepareAsyncUpload(request, 4);
        EXPECT_EQ(request.filePath, "/data/layers.resS");
        EXPECT_EQ(request.fileOffset, 256u);
        EXPECT_EQ(request.format, kTexFormatRGBA32);
        EXPECT_EQ(request.width, 8);
        EXPECT_EQ(request.height, 8);
        EXPECT_EQ(request.depth, c.depth);
        EXPECT_EQ(request.cubeCount, c.cubeCount);
        const uint64_t chain = 4u * (64 + 16 + 4 + 1);
        EXPECT_EQ(request.elementSize, chain);
        EXPECT_EQ(request.imageSize, chain * uint64_t(c.depth));
        EXPECT_EQ(request.flags, AsyncTextureLoadRequest::kHasMipmaps | 0x01);
        EXPECT_TRUE(texture.IsUploaded());
    }
}

TEST_F(ArrayTexturesTest, CompressedArraysRefuseMipRebuilds)
{
    ASSERT_TRUE(array->InitTexture(8, 8, 2, kTexFormatDXT5, true));
    ScopedLogCapture log;
    array->RebuildMipMap();
    EXPECT_EQ(log.Count("Rebuilding mipmaps of compressed 2DArray textures is not supported"), 1);
    EXPECT_EQ(array->GetPixelData()[array->GetElementSize() - 1], 0xFF);
}

TEST_F(ArrayTexturesTest, UploadsTheWholeArray)
{
    ASSERT_TRUE(array->InitTexture(4, 4, 3, kTexFormatRGBA32, true));
    array->Apply(false);
    const std::string fmt = std::to_string(GetGraphicsFormat(kTexFormatRGBA32, false));
    EXPECT_EQ(device.Table({"UploadTexture2DArray"}), (std::vector<std::string>{"UploadTexture2DArray(tex" + std::to_string(array->GetTextureID().m_ID) +
                                                                                ", {dim 5 4x4x3 fmt " + fmt + " mips 3 size 252 flags 0 usage 0})"}));
    EXPECT_EQ(device.LastUpload().elementSize, 84u);

    ASSERT_TRUE(cubes->InitTexture(4, 2, kTexFormatRGBA32, false));
    cubes->SetIsReadable(false);
    cubes->Apply(false);
    EXPECT_EQ(device.Count("UploadTextureCubeArray"), 1);
    EXPECT_EQ(device.LastUpload().depth, 2);
    EXPECT_EQ(cubes->GetPixelData(), nullptr);
    EXPECT_EQ(cubes->GetDataSize(), 0u);
    EXPECT_EQ(cubes->GetElementSize(), 64u);
}

TEST_F(ArrayTexturesTest, PixelsLoadedWithTheObjectUploadWithoutWaiting)
{
    ASSERT_TRUE(array->InitTexture(2, 2, 2, kTexFormatRGBA32, false));
    ASSERT_TRUE(cubes->InitTexture(2, 1, kTexFormatRGBA32, false));
    ScopedLogCapture log;
    array->InitAfterLoad(kInitAfterLoadForgetActivity); // how the loader wakes them
    cubes->InitAfterLoad(kInitAfterLoadForgetActivity);
    EXPECT_EQ(log.Count("No texture data available"), 0);
    EXPECT_EQ(device.Count("UploadTexture2DArray"), 1);
    EXPECT_EQ(device.Count("UploadTextureCubeArray"), 1);
}

TEST_F(ArrayTexturesTest, StoredCubeArrays)
{
    // 16 x 16 RGB565 faces of 512 bytes; two cubemaps hold 6144.
    const std::vector<uint8_t> bytes = LayCubeArray(16, 2, kTexFormatRGB565, 1, 6144, 6144, 5);
    ASSERT_EQ(ReadDirectBytes(*cubes, bytes.data(), bytes.size()), bytes.size());
    EXPECT_EQ(cubes->GetElementSize(), 512u);
    EXPECT_EQ(cubes->GetDataSize(), 6144u);
    EXPECT_EQ(cubes->GetStoredColorSpace(), 1);
    EXPECT_EQ(cubes->GetPixelData()[6143], uint8_t(6143));

    const dynamic_array<uint8_t> written = WriteDirectBytes(*cubes);
    const std::vector<uint8_t> expected = LayCubeArray(16, 2, kTexFormatRGB565, 1, 6144, 6144, 1);
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), written.begin()));

    // Sizes that do not describe the stored bytes keep no buffer.
    for (const std::vector<uint8_t>& damaged : {LayCubeArray(16, 2, kTexFormatRGB565, 1, 6144, 4096, 0), LayCubeArray(16, 2, kTexFormatRGB565, 1, 12288, 12288, 0),
                                                LayCubeArray(32, 2, kTexFormatRGB565, 1, 6144, 6144, 0)})
    {
        ScopedLogCapture log;
        ASSERT_EQ(ReadDirectBytes(*cubes, damaged.data(), damaged.size()), damaged.size());
        EXPECT_EQ(cubes->GetPixelData(), nullptr);
        EXPECT_EQ(log.Count("TextureCubeArray 'sky' has damaged pixel data"), 1);
    }
    // A cubemap count whose faces no 32-bit count holds is damage even with no pixels stored.
    {
        const std::vector<uint8_t> countless = LayCubeArray(16, 0x7FFFFFFF, kTexFormatRGB565, 1, 6144, 0, 0);
        ScopedLogCapture log;
        ASSERT_EQ(ReadDirectBytes(*cubes, countless.data(), countless.size()), countless.size());
        EXPECT_EQ(log.Count("TextureCubeArray 'sky' has damaged pixel data"), 1);
        EXPECT_EQ(cubes->GetPixelData(), nullptr);
        EXPECT_EQ(cubes->GetImageCount(), INT32_MAX);
    }
    // So is a side past the largest a texture may have, whose level sizes no 32-bit count holds.
    const std::vector<uint8_t> wide = LayCubeArray(63492, 1, kTexFormatDXT5, 1, 0, 0, 0);
    ScopedLogCapture wideLog;
    ASSERT_EQ(ReadDirectBytes(*cubes, wide.data(), wide.size()), wide.size());
    EXPECT_EQ(wideLog.Count("TextureCubeArray 'sky' has damaged pixel data"), 1);
}
