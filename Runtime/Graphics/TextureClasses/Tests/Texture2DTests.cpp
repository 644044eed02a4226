#include <cstring>
#include "Tests/Fixtures/HandLaidBytes.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/Texture/Image.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Graphics/TextureClasses/Tests/TextureTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
using Bytes = HandLaidBytes;

struct StoredTexture
{
    uint32_t width = 2, height = 2, imageSize = 16, format = kTexFormatRGBA32, mips = 1, imageCount = 1;
    uint8_t readable = 1;
    int32_t colorSpace = 0;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(16, 0);
    const char* streamPath = "";
    uint32_t streamOffset = 0, streamSize = 0;
};

// The stored Texture2D: the Texture part, then the Texture2D fields in their table order.
std::vector<uint8_t> LayTexture(const StoredTexture& t)
{
    Bytes b;
    b.Text("bricks");
    b.U32(4).U8(0).Align(); // m_ForcedFallbackFormat, m_DownscaleFallback
    b.U32(t.width).U32(t.height).U32(t.imageSize).U32(t.format).U32(t.mips);
    b.U8(t.readable).U8(0).Align().U32(0).Align(); // readable, streaming mips, priority
    b.U32(t.imageCount).U32(2);                    // m_ImageCount, m_TextureDimension
    b.U32(1).U32(1).U32(0).U32(1).U32(1).U32(0);   // filter, aniso, bias, wraps
    b.U32(0).U32(uint32_t(t.colorSpace));          // m_LightmapFormat, m_ColorSpace
    b.U32(uint32_t(t.pixels.size()));
    for (uint8_t p : t.pixels)
        b.U8(p);
    b.Align();
    b.U32(t.streamOffset).U32(t.streamSize).Text(t.streamPath);
    return b.data;
}

class Texture2DTest : public TextureDeviceTest
{
protected:
    Texture2D* texture = nullptr;
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        texture = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemTexture);
        device.ClearLog();
    }
    void TearDown() override
    {
        if (texture != nullptr)
            DeleteObjectInternal(texture);
        TextureDeviceTest::TearDown();
    }
    std::string Main() const { return "tex" + std::to_string(texture->GetTextureID().m_ID); }
    std::string Unscaled() const { return "tex" + std::to_string(texture->GetUnscaledTextureID().m_ID); }
    static std::string Fmt(TextureFormat f, bool srgb = false) { return std::to_string(GetGraphicsFormat(f, srgb)); }
    // Fills the RGBA32 level 0 with bytes 0, 1, 2, ... in order.
    void FillRamp()
    {
        ImageReference image;
        ASSERT_TRUE(texture->GetWritableImageReference(image, 0, 0));
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetRowBytes(); ++x)
                image.GetRowPtr(y)[x] = uint8_t(y * image.GetRowBytes() + x);
    }
};
} // namespace

TEST_F(Texture2DTest, CreationChecksSizeFormatAndMips)
{
    ScopedLogCapture log;
    EXPECT_TRUE(texture->InitTexture(16384, 16384, kTexFormatAlpha8, kTextureCreateNoFill, 1, 1, nullptr, 2));
    EXPECT_FALSE(texture->InitTexture(16385, 1, kTexFormatRGBA32, 0, 1, 1, nullptr, 2));
    EXPECT_FALSE(texture->InitTexture(-4, 4, kTexFormatRGBA32, 0, 1, 1, nullptr, 2));
    EXPECT_EQ(log.Count("Texture has out of range width / height"), 2);
    EXPECT_FALSE(texture->InitTexture(4, 4, TextureFormat(37), 0, 1, 1, nullptr, 2));
    EXPECT_EQ(log.Count("Invalid texture format (37) for Texture2D"), 1);
    device.SetFormatSupported(GraphicsFormat(GetGraphicsFormat(kTexFormatRGBAFloat, false)), kUsageSample, false);
    EXPECT_FALSE(texture->InitTexture(4, 4, kTexFormatRGBAFloat, 0, 1, 1, nullptr, 2));
    EXPECT_EQ(log.Count("TextureFormat 20 is not supported on this platform"), 1);

    struct Mips
    {
        int requested;
        uint32_t flags;
        int expected;
    } mips[] = {{20, kTextureCreateMipmaps, 1}, {4, kTextureCreateMipmaps, 4}, {-1, kTextureCreateMipmaps, 9}, {-1, 0, 1}};
    for (const Mips& m : mips)
    {
        ASSERT_TRUE(texture->InitTexture(256, 256, kTexFormatRGBA32, m.flags, 1, m.requested, nullptr, 2));
        EXPECT_EQ(texture->GetMipmapCount(), m.expected) << m.requested;
    }
    ASSERT_TRUE(texture->InitTexture(64, 64, kTexFormatDXT5, kTextureCreateCrunched, 1, 1, nullptr, 2));
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatDXT5Crunched);
    EXPECT_EQ(texture->GetCompleteImageSize(), 0u);
}

TEST_F(Texture2DTest, NewPixelsAreMarkedUnlessAskedNotTo)
{
    ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, 1, nullptr, 2));
    const TextureImageData* data = texture->GetImageData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->bytes.size(), 16u + 4u) << "one pixel beyond the images";
    EXPECT_EQ(data->bytes[0], 205);
    EXPECT_EQ(data->bytes[19], 205);
}

TEST_F(Texture2DTest, DeviceSizeFollowsNonPowerOfTwoSupport)
{
    struct Case
    {
        int width, height;
        TextureFormat format;
        uint32_t flags;
        int npot;
        int gpuWidth, gpuHeight;
    } cases[] = {
        {100, 60, kTexFormatDXT5, 0, 0, 128, 64},
        {100, 60, kTexFormatDXT5, 0, 2, 100, 60},
        {6, 6, kTexFormatDXT1, 0, 2, 8, 8},
        {6, 6, kTexFormatDXT1, 0, 0, 8, 8},
        {100, 60, kTexFormatRGBA32, kTextureCreateMipmaps, 1, 128, 64},
        {100, 60, kTexFormatRGBA32, 0, 1, 100, 60},
    };
    for (const Case& c : cases)
    {
        device.Caps().npotSupport = c.npot;
        ASSERT_TRUE(texture->InitTexture(c.width, c.height, c.format, c.flags, 1, -1, nullptr, 2));
        EXPECT_EQ(texture->GetGPUWidth(), c.gpuWidth) << c.width << " npot " << c.npot;
        EXPECT_EQ(texture->GetGPUHeight(), c.gpuHeight) << c.height << " npot " << c.npot;
    }
}

TEST_F(Texture2DTest, PowerOfTwoUploadGoesStraightToTheDevice)
{
    ASSERT_TRUE(texture->InitTexture(64, 32, kTexFormatRGBA32, kTextureCreateMipmaps, 1, -1, nullptr, 2));
    texture->SetName("Bricks");
    device.ClearLog();
    texture->UploadTexture();
    const uint64_t size = 4 * (64 * 32 + 32 * 16 + 16 * 8 + 8 * 4 + 4 * 2 + 2 * 1 + 1 * 1);
    EXPECT_EQ(device.Table({"UploadTexture2D", "SetTextureParams", "SetTextureName"}),
              (std::vector<std::string>{"UploadTexture2D(" + Main() + ", {dim 2 64x32 fmt " + Fmt(kTexFormatRGBA32) + " mips 7 size " + std::to_string(size) +
                                            " flags 3 usage 0})",
                                        "SetTextureParams(" + Main() + ", 2, {dim 2 filter 1 wrap 0/0/0 aniso 1 bias 0 mips 1 cs 0 shadow 2})",
                                        "SetTextureName(" + Main() + ", \"Bricks\")"}));
    EXPECT_TRUE(texture->IsUploaded());
    EXPECT_FALSE(texture->HasUnscaledTexture());
    EXPECT_EQ(FindTextureByID(texture->GetTextureID()), texture);
    EXPECT_NE(texture->GetImageData(), nullptr) << "readable textures keep their pixels";
}

TEST_F(Texture2DTest, NonPowerOfTwoIsPaddedIntoTheUnscaledTextureAndScaledIntoTheMain)
{
    device.Caps().npotSupport = 0;
    device.KeepUploadBytes(true);
    ASSERT_TRUE(texture->InitTexture(3, 2, kTexFormatRGBA32, 0, 1, 1, nullptr, 2));
    FillRamp();
    texture->SetIsReadable(false);
    device.ClearLog();
    texture->UploadTexture();
    ASSERT_TRUE(texture->HasUnscaledTexture());
    EXPECT_EQ(device.Table({"UploadTexture2D"}),
              (std::vector<std::string>{"UploadTexture2D(" + Main() + ", {dim 2 4x2 fmt " + Fmt(kTexFormatRGBA32) + " mips 1 size 32 flags 1 usage 0})",
                                        "UploadTexture2D(" + Unscaled() + ", {dim 2 4x2 fmt " + Fmt(kTexFormatRGBA32) + " mips 1 size 32 flags 1 usage 0})"}));
    // The padded copy: the 3 source pixels of each row, then a zero pixel.
    std::vector<uint8_t> padded;
    for (int y = 0; y < 2; ++y)
    {
        for (int x = 0; x < 12; ++x)
            padded.push_back(uint8_t(y * 12 + x));
        padded.insert(padded.end(), 4, 0);
    }
    EXPECT_EQ(device.UploadedBytes(texture->GetUnscaledTextureID()), padded);
    EXPECT_EQ(device.UploadedBytes(texture->GetTextureID()).size(), 32u);
    EXPECT_EQ(texture->GetTexelSize().x, 1.0f / 3.0f) << "sampled through the unscaled copy";
    EXPECT_EQ(texture->GetImageData(), nullptr) << "not readable: the pixels go once uploaded";
}

TEST_F(Texture2DTest, SharedPixelsAreCopiedOnWrite)
{
    ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, 1, nullptr, 2));
    Texture2D* other = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemTexture);
    ASSERT_TRUE(other->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, 1, nullptr, 2));
    ASSERT_TRUE(other->SetImageData(const_cast<TextureImageData*>(texture->GetImageData())));
    EXPECT_EQ(other->GetImageData(), texture->GetImageData());
    ImageReference image;
    ASSERT_TRUE(other->GetWritableImageReference(image, 0, 0));
    EXPECT_NE(other->GetImageData(), texture->GetImageData());
    EXPECT_EQ(other->GetChangeCount(), 1);
    image.GetImageData()[0] = 9;
    EXPECT_EQ(texture->GetImageData()->bytes[0], 205);

    Texture2D* wrongShape = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemTexture);
    ASSERT_TRUE(wrongShape->InitTexture(4, 2, kTexFormatRGBA32, 0, 1, 1, nullptr, 2));
    EXPECT_FALSE(wrongShape->SetImageData(const_cast<TextureImageData*>(texture->GetImageData())));
    DeleteObjectInternal(other);
    DeleteObjectInternal(wrongShape);
}

TEST_F(Texture2DTest, CompressedTexturesUploadWithoutRebuildingMips)
{
    ScopedLogCapture log;
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatDXT1, kTextureCreateMipmaps, 1, -1, nullptr, 2));
    device.ClearLog();
    texture->Apply(true, false);
    EXPECT_EQ(device.Count("UploadTexture2D"), 1);
    EXPECT_EQ(log.Count("Rebuilding mipmaps"), 0);
    texture->RebuildMipMap();
    EXPECT_EQ(log.Count("Rebuilding mipmaps of compressed textures is not supported"), 1);
}

TEST_F(Texture2DTest, ApplyingAsNoLongerReadableDropsThePixels)
{
    ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatRGBA32, kTextureCreateMipmaps, 1, -1, nullptr, 2));
    ImageReference level0;
    ASSERT_TRUE(texture->GetWritableImageReference(level0, 0, 0));
    const uint8_t values[4] = {0, 40, 80, 120};
    for (int i = 0; i < 4; ++i)
        std::memset(level0.GetRowPtr(i / 2) + (i % 2) * 4, values[i], 4);
    texture->Apply(true, true);
    EXPECT_FALSE(texture->IsReadable());
    EXPECT_EQ(texture->GetImageData(), nullptr);
    ScopedLogCapture log;
    ImageReference out;
    EXPECT_FALSE(texture->ExtractImage(out, 0, false, 0));
    EXPECT_EQ(log.Count("Texture is not accessible."), 1);
}

TEST_F(Texture2DTest, RebuildMipMapFillsLevelOne)
{
    ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatRGBA32, kTextureCreateMipmaps, 1, -1, nullptr, 2));
    ImageReference level0;
    ASSERT_TRUE(texture->GetWritableImageReference(level0, 0, 0));
    const uint8_t values[4] = {0, 40, 80, 120};
    for (int i = 0; i < 4; ++i)
        std::memset(level0.GetRowPtr(i / 2) + (i % 2) * 4, values[i], 4);
    texture->RebuildMipMap();
    EXPECT_EQ(texture->GetImageData()->bytes[16], 60) << "the mean of 0, 40, 80 and 120";
}

// ---- the stored form ----

TEST_F(Texture2DTest, HandLaidRecordReads)
{
    StoredTexture stored;
    stored.colorSpace = 5;
    for (int i = 0; i < 16; ++i)
        stored.pixels[i] = uint8_t(i);
    const std::vector<uint8_t> bytes = LayTexture(stored);
    ASSERT_EQ(ReadDirectBytes(*texture, bytes.data(), bytes.size()), bytes.size());
    EXPECT_STREQ(texture->GetName(), "bricks");
    EXPECT_EQ(texture->GetDataWidth(), 2);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGBA32);
    EXPECT_EQ(texture->GetStoredColorSpace(), 1);
    EXPECT_EQ(texture->GetSettings().m_WrapU, 1);
    ASSERT_NE(texture->GetImageData(), nullptr);
    EXPECT_EQ(texture->GetImageData()->bytes[15], 15);

    stored.colorSpace = -3;
    const std::vector<uint8_t> negative = LayTexture(stored);
    ReadDirectBytes(*texture, negative.data(), negative.size());
    EXPECT_EQ(texture->GetStoredColorSpace(), 0);

    dynamic_array<uint8_t> written = WriteDirectBytes(*texture);
    stored.colorSpace = 0; // as normalised by the read
    const std::vector<uint8_t> expected = LayTexture(stored);
    ASSERT_EQ(written.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(written[i], expected[i]) << "byte " << i;
}

TEST_F(Texture2DTest, DamagedSizesKeepNoPixels)
{
    struct Case
    {
        const char* what;
        StoredTexture stored;
    } cases[] = {
        {"more pixels described than stored", [] { StoredTexture t; t.width = t.height = 64; t.imageSize = 16384; return t; }()},
        {"image size below the chain", [] { StoredTexture t; t.width = t.height = 64; return t; }()},
        {"more mips than the chain", [] { StoredTexture t; t.mips = 3; return t; }()},
        {"sides beyond 16384", [] { StoredTexture t; t.width = 16385; t.height = 1; return t; }()},
        {"image count overflows 32 bits", [] { StoredTexture t; t.imageSize = 0x80000000u; t.imageCount = 2; t.pixels.assign(0, 0); t.readable = 1; return t; }()},
        {"bytes differ from size x count", [] { StoredTexture t; t.imageCount = 2; return t; }()},
        // With nothing stored the sizes must still describe the chain.
        {"nothing stored, image size above the chain", [] { StoredTexture t; t.imageSize = 0xFFFFF910u; t.pixels.clear(); return t; }()},
        {"nothing stored, more images than a cube", [] { StoredTexture t; t.imageCount = 7; t.pixels.clear(); return t; }()},
        {"nothing stored, crunched size beyond the sides", [] { StoredTexture t; t.format = 65; t.imageSize = 0xFD000010u; t.pixels.clear(); return t; }()},
    };
    for (const Case& c : cases)
    {
        ScopedLogCapture log;
        const std::vector<uint8_t> bytes = LayTexture(c.stored);
        EXPECT_EQ(ReadDirectBytes(*texture, bytes.data(), bytes.size()), bytes.size()) << c.what << ": the stream stays in step";
        EXPECT_EQ(texture->GetImageData(), nullptr) << c.what;
        EXPECT_EQ(log.Count("Texture 'bricks' has damaged pixel data"), 1) << c.what;
    }
}

TEST_F(Texture2DTest, StreamedTextureKeepsItsSideFileAndNoPixels)
{
    StoredTexture stored;
    stored.readable = 0;
    stored.pixels.clear();
    stored.streamPath = "sharedassets0.assets.resS";
    stored.streamOffset = 64;
    stored.streamSize = 16;
    const std::vector<uint8_t> bytes = LayTexture(stored);
    ScopedLogCapture log;
    ASSERT_EQ(ReadDirectBytes(*texture, bytes.data(), bytes.size()), bytes.size());
    EXPECT_EQ(texture->GetImageData(), nullptr);
    EXPECT_EQ(texture->GetStreamData().path, "sharedassets0.assets.resS");
    EXPECT_EQ(texture->GetStreamData().offset, 64u);
    EXPECT_EQ(log.lines.size(), 0u);
}

// A few bytes of file describing a 16384 x 16384 readable image with no pixels stored: the copy
// keeps the sizes, for writing the record again, and no room for pixels; there is nothing to
// upload.
TEST_F(Texture2DTest, ARecordWithNothingStoredKeepsItsSizesAndNoRoomForPixels)
{
    StoredTexture stored;
    stored.width = stored.height = 16384;
    stored.imageSize = 16384u * 16384u * 4u;
    stored.pixels.clear();
    const std::vector<uint8_t> bytes = LayTexture(stored);
    ASSERT_EQ(ReadDirectBytes(*texture, bytes.data(), bytes.size()), bytes.size());
    const TextureImageData* copy = texture->GetImageData();
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->bytes.empty()) << copy->bytes.size() << " bytes given room";
    EXPECT_EQ(copy->width, 16384);
    EXPECT_EQ(copy->imageSize, uint64_t(stored.imageSize));

    const dynamic_array<uint8_t> written = WriteDirectBytes(*texture);
    EXPECT_TRUE(std::vector<uint8_t>(written.begin(), written.end()) == bytes) << "written again as it was read";

    ScopedLogCapture log;
    texture->InitAfterLoad(0);
    EXPECT_EQ(device.Count("UploadTexture2D"), 0);
    EXPECT_EQ(log.Count("No texture data available to upload"), 1);

    // Nor are there pixels to read or write: each access is refused, not read from nowhere.
    ColorRGBA32 pixel[4] = {};
    ColorRGBAf colour[4] = {};
    EXPECT_EQ(texture->GetPixelBilinear(0, 0.5f, 0.5f), ColorRGBAf(1, 1, 1, 1));
    EXPECT_FALSE(texture->GetPixelsAs32(0, 0, 2, 2, 0, 0, pixel));
    EXPECT_FALSE(texture->GetPixels(0, 0, 2, 2, 0, 0, colour));
    texture->SetPixels(0, 0, 2, 2, colour, 4, 0, 0);
    texture->SetPixel(0, 1, 1, ColorRGBAf(0, 0, 0, 1));
    EXPECT_TRUE(copy->bytes.empty());
    EXPECT_GE(log.Count("Texture 'bricks' has no data"), 1);
}

TEST_F(Texture2DTest, LoadedNonReadableTextureUploadsAndDropsItsPixels)
{
    StoredTexture stored;
    stored.readable = 0;
    const std::vector<uint8_t> bytes = LayTexture(stored);
    ReadDirectBytes(*texture, bytes.data(), bytes.size());
    ASSERT_NE(texture->GetImageData(), nullptr);
    device.ClearLog();
    texture->InitAfterLoad(0);
    EXPECT_EQ(device.Count("UploadTexture2D"), 1);
    EXPECT_EQ(texture->GetImageData(), nullptr);
}

TEST(Texture2DSizes, MipsForATargetSize)
{
    EXPECT_EQ(ComputeMipsForTargetSize(256, 256, 64, 64), 2);
    EXPECT_EQ(ComputeMipsForTargetSize(256, 64, 64, 64), 2);
    EXPECT_EQ(ComputeMipsForTargetSize(100, 100, 30, 30), 2) << "ceil(log2): 7 - 5";
    EXPECT_EQ(ComputeMipsForTargetSize(16, 16, 64, 64), 0);
    EXPECT_EQ(TextureChainSize(16384, 16384, kTexFormatRGBAFloat, 1), 16384ull * 16384ull * 16ull);
}

namespace
{
// The first stored form: a mipmap flag where the mip count stands.
struct VersionOneTexture2D
{
    core::string m_Name{"old", kMemString};
    int32_t m_Width = 16, m_Height = 8, m_CompleteImageSize = 0, m_TextureFormat = kTexFormatRGBA32;
    bool m_MipMap = true;
    static const char* GetTypeString() { return "Texture2D"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        TRANSFER(m_Name);
        TRANSFER(m_Width);
        TRANSFER(m_Height);
        TRANSFER(m_CompleteImageSize);
        TRANSFER(m_TextureFormat);
        TRANSFER(m_MipMap);
        transfer.Align();
        int32_t none = 0;
        transfer.TransferTypelessDataHeader(&none, "image data");
        transfer.TransferTypelessData(0, nullptr);
    }
};
} // namespace

TEST_F(Texture2DTest, VersionOneMipMapFlagGivesTheFullChain)
{
    device.Caps().npotSupport = 2;
    VersionOneTexture2D old;
    TypeTree tree;
    BuildTypeTree(old, tree);
    dynamic_array<uint8_t> bytes = WriteDirectBytes(old);
    ReadConverting(*texture, tree, bytes.data(), bytes.size());
    EXPECT_STREQ(texture->GetName(), "old");
    EXPECT_EQ(texture->GetDataWidth(), 16);
    EXPECT_EQ(texture->GetMipmapCount(), 5);
}

TEST_F(Texture2DTest, AnisotropicModeChangesReachEveryLoadedTexture)
{
    const GraphicsFormat rgba = GetGraphicsFormat(kTexFormatRGBA32, false);
    device.SetFormatSupported(rgba, kUsageSample, true);
    device.SetFormatSupported(rgba, kUsageLinear, true);
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, 1, nullptr, 2));
    texture->SetAnisoLevel(3);
    device.ClearLog();
    SetAnisotropicFilteringMode(0, false);
    EXPECT_EQ(device.Table({"SetTextureParams"}),
              (std::vector<std::string>{"SetTextureParams(" + Main() + ", 2, {dim 2 filter 1 wrap 0/0/0 aniso 1 bias 0 mips 0 cs 0 shadow 2})"}));
    SetAnisotropicFilteringMode(1, false);
    EXPECT_EQ(device.Count("SetTextureParams"), 2);
    // A format the device cannot filter falls back to point sampling.
    device.SetFormatSupported(rgba, kUsageLinear, false);
    texture->ApplySettings();
    EXPECT_EQ(texture->GetSettings().m_FilterMode, kTexFilterNearest);
}

TEST_F(Texture2DTest, MasterTextureLimitReuploadsMipmappedTextures)
{
    device.Caps().maxTextureSize = 4096;
    ASSERT_TRUE(texture->InitTexture(64, 64, kTexFormatRGBA32, kTextureCreateMipmaps, 1, -1, nullptr, 2));
    texture->UploadTexture();
    device.ClearLog();
    SetMasterTextureLimit(1, true);
    EXPECT_EQ(device.Table({"DeleteTexture", "InsertCPUFence", "WaitOnCPUFence"}),
              (std::vector<std::string>{"DeleteTexture(" + Main() + ")", "InsertCPUFence()", "WaitOnCPUFence(0)"}));
    const std::vector<std::string> uploads = device.Table({"UploadTexture2D"});
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_NE(uploads[0].find("32x32"), std::string::npos) << uploads[0];
    SetMasterTextureLimit(0, false);
}
