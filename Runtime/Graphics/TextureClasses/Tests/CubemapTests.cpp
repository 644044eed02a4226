#include <cstring>
#include "Runtime/Graphics/AsyncUpload/AsyncTextureLoad.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/TextureClasses/Cubemap.h"
#include "Runtime/Graphics/TextureClasses/Tests/TextureTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
class CubemapTest : public TextureDeviceTest
{
protected:
    Cubemap* cube = nullptr;
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        cube = CreateObjectFromCode<Cubemap>(kInitAfterLoadInstantiate, kMemTexture);
        device.ClearLog();
    }
    void TearDown() override
    {
        DeleteObjectInternal(cube);
        TextureDeviceTest::TearDown();
    }
    // Face f's bytes all hold 10 * (f + 1).
    void FillFaces()
    {
        TextureImageData& d = const_cast<TextureImageData&>(*cube->GetImageData());
        for (int f = 0; f < 6; ++f)
            std::memset(d.GetImage(f), 10 * (f + 1), size_t(d.imageSize));
    }
};

// A cubemap whose device height came out unlike its width, as a damaged file gives.
class SkewedCubemap : public Cubemap
{
public:
    SkewedCubemap() : Cubemap(kMemTexture, CreationMode::Default) {}
    ~SkewedCubemap() override { CleanupBeforeDestroy(); }
    void Skew() { m_GPUHeight = m_GPUWidth / 2; }
};
} // namespace

TEST_F(CubemapTest, FacesMustBeSquareAndNPOTNeedsSupport)
{
    EXPECT_EQ(cube->m_SourceTextures.size(), 6u);
    {
        ScopedLogCapture log;
        EXPECT_FALSE(cube->InitTexture(64, 32, kTexFormatRGBA32, 0, 1, 1, nullptr, 4));
        EXPECT_EQ(log.Count("Cubemap faces must be square"), 1);
        EXPECT_EQ(cube->GetImageData(), nullptr);
    }
    device.Caps().npotSupport = 1;
    {
        ScopedLogCapture log;
        EXPECT_FALSE(cube->InitTexture(48, 48, kTexFormatRGBA32, kTextureCreateMipmaps, 6, 2, nullptr, 4));
        EXPECT_EQ(log.Count("NPOT Cubemaps are not supported"), 1);
    }
    EXPECT_TRUE(cube->InitTexture(48, 48, kTexFormatRGBA32, 0, 6, -1, nullptr, 4));
    EXPECT_TRUE(cube->InitTexture(48, 48, kTexFormatRGBA32, 0, 1, 1, nullptr, 4));
    // The image count asked for is ignored.
    EXPECT_EQ(cube->GetImageData()->imageCount, 6);
    EXPECT_EQ(cube->GetImageCount(), 6);
    EXPECT_EQ(cube->GetDimension(), 4);
    device.Caps().npotSupport = 0;
    EXPECT_FALSE(cube->InitTexture(48, 48, kTexFormatRGBA32, 0, 6, 1, nullptr, 4));
}

TEST_F(CubemapTest, UploadsSixFacesWithClampAddressing)
{
    ASSERT_TRUE(cube->InitTexture(8, 8, kTexFormatRGBA32, kTextureCreateMipmaps, 6, -1, nullptr, 4));
    FillFaces();
    cube->GetSettingsForWriting().m_WrapU = kTexWrapRepeat;
    cube->GetSettingsForWriting().m_WrapW = kTexWrapMirror;
    device.KeepUploadBytes(true);
    device.ClearLog();
    cube->UploadTexture();

    // Each face is the 8 x 8 chain: 256 + 64 + 16 + 4 bytes.
    const uint64_t face = 340;
    const std::string fmt = std::to_string(GetGraphicsFormat(kTexFormatRGBA32, false));
    EXPECT_EQ(device.Table({"UploadTextureCube"}),
              (std::vector<std::string>{"UploadTextureCube(tex" + std::to_string(cube->GetTextureID().m_ID) + ", {dim 4 8x8 fmt " + fmt + " mips 4 size " +
                                        std::to_string(face * 6) + " flags 1 usage 0})"}));
    EXPECT_EQ(device.LastUpload().elementSize, face);
    const std::vector<uint8_t>& bytes = device.UploadedBytes(cube->GetTextureID());
    ASSERT_EQ(bytes.size(), face * 6);
    EXPECT_EQ(bytes[face * 4], 50); // face 4 starts four face sizes in
    const GLTextureSettings& s = cube->GetSettings();
    EXPECT_EQ((std::vector<int>{s.m_WrapU, s.m_WrapV, s.m_WrapW}), (std::vector<int>{kTexWrapClamp, kTexWrapClamp, kTexWrapClamp}));
    EXPECT_TRUE(cube->IsUploaded());
    EXPECT_NE(cube->GetImageData(), nullptr) << "a readable cubemap keeps its pixels";

    cube->SetIsReadable(false);
    cube->UploadTexture();
    EXPECT_EQ(cube->GetImageData(), nullptr);
}

TEST_F(CubemapTest, UploadStopsOnInconsistentFaces)
{
    {
        ScopedLogCapture log;
        cube->UploadTexture(); // no pixels
        EXPECT_EQ(log.Count("GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6"), 1);
    }
    SkewedCubemap skewed;
    ASSERT_TRUE(skewed.InitTexture(8, 8, kTexFormatRGBA32, 0, 6, 1, nullptr, 4));
    skewed.Skew();
    device.ClearLog();
    ScopedLogCapture log;
    skewed.UploadTexture();
    EXPECT_EQ(log.Count("GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6"), 1);
    EXPECT_EQ(device.Count("UploadTextureCube"), 0);
}

TEST_F(CubemapTest, RebuildsTheChainOfEveryFace)
{
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatRGBA32, kTextureCreateMipmaps, 6, -1, nullptr, 4));
    FillFaces();
    TextureImageData& d = const_cast<TextureImageData&>(*cube->GetImageData());
    for (int f = 0; f < 6; ++f)
        std::memset(d.GetImage(f) + 64, 0, size_t(d.imageSize - 64)); // clear the smaller levels
    cube->RebuildMipMap();
    const TextureImageData& r = *cube->GetImageData();
    for (int f = 0; f < 6; ++f)
    {
        // Averages of a constant face are the constant: levels 1 (2 x 2) and 2 (1 x 1).
        const uint8_t* level1 = r.GetImage(f) + 64;
        const uint8_t* level2 = level1 + 16;
        EXPECT_EQ(level1[0], 10 * (f + 1)) << f;
        EXPECT_EQ(level1[15], 10 * (f + 1)) << f;
        EXPECT_EQ(level2[3], 10 * (f + 1)) << f;
    }
    // Stored data that holds another number of faces is left as it is.
    TextureImageData& five = const_cast<TextureImageData&>(*cube->GetImageData());
    five.imageCount = 5;
    five.GetImage(0)[64] = 1;
    {
        ScopedLogCapture log;
        cube->RebuildMipMap();
        EXPECT_EQ(log.Count("Cubemap must have 6 faces"), 1);
    }
    EXPECT_EQ(cube->GetImageData()->GetImage(0)[64], 1);
    five.imageCount = 6;

    Cubemap* dxt = CreateObjectFromCode<Cubemap>(kInitAfterLoadInstantiate, kMemTexture);
    ASSERT_TRUE(dxt->InitTexture(8, 8, kTexFormatDXT5, kTextureCreateMipmaps, 6, -1, nullptr, 4));
    const std::vector<uint8_t> before(dxt->GetImageData()->bytes.begin(), dxt->GetImageData()->bytes.end());
    {
        ScopedLogCapture log;
        dxt->RebuildMipMap();
        EXPECT_EQ(log.Count("Rebuilding mipmaps of compressed textures is not supported"), 1);
    }
    EXPECT_TRUE(std::equal(before.begin(), before.end(), dxt->GetImageData()->bytes.begin()));
    DeleteObjectInternal(dxt);
}

TEST_F(CubemapTest, StoredSourceTexturesFollowTheTexture2DFields)
{
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatRGBA32, 0, 6, 1, nullptr, 4));
    const dynamic_array<uint8_t> written = WriteDirectBytes(*cube);
    // The tail: count 6, then six null references of file ID (int32) and path ID (int64).
    ASSERT_GT(written.size(), 76u);
    std::vector<uint8_t> tail(76, 0);
    tail[0] = 6;
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), written.end() - 76));

    // A file holding two entries reads as two.
    std::vector<uint8_t> file(written.begin(), written.end() - 76);
    const uint8_t two[28] = {2, 0, 0, 0};
    file.insert(file.end(), two, two + 28);
    ASSERT_EQ(ReadDirectBytes(*cube, file.data(), file.size()), file.size());
    EXPECT_EQ(cube->m_SourceTextures.size(), 2u);
}

TEST_F(CubemapTest, StreamedRequestsReadAllSixFacesAsOneImage)
{
    ASSERT_TRUE(cube->InitTexture(8, 8, kTexFormatRGBA32, kTextureCreateMipmaps, 6, -1, nullptr, 4));
    cube->GetStreamDataForWriting().path = "/data/sky.resS";
    cube->GetStreamDataForWriting().offset = 4096;
    cube->GetSettingsForWriting().m_WrapV = kTexWrapRepeat;
    AsyncTextureLoadRequest request;
    request.flags = 0x1C | 0x01; // stale bits 2-4 are cleared; the colour space bits stay
    request.packedSettings = 4;  // the mip count field is left alone
    cube->PrepareAsyncUpload(request, 0);
    EXPECT_EQ(request.filePath, "/data/sky.resS");
    EXPECT_EQ(request.fileOffset, 4096u);
    EXPECT_EQ(request.faceSize, 340u);
    EXPECT_EQ(request.imageSize, 340u * 6);
    EXPECT_EQ(request.imageCount, 1);
    EXPECT_EQ(request.width, 8);
    EXPECT_EQ(request.flags, AsyncTextureLoadRequest::kHasMipmaps | 0x01);
    EXPECT_EQ(request.packedSettings, 4u | (1u << 25) | (1u << 27) | (1u << 29));
    EXPECT_EQ(cube->GetSettings().m_WrapV, kTexWrapClamp);
    EXPECT_TRUE(cube->IsUploaded());
}
