#include <cstring>
#include <vector>
#include "Runtime/Graphics/TextureClasses/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/TextureClasses/TextureFill.h"

namespace
{
struct Visit
{
    void* pixel;
    int32_t x, y, width, height;
};
std::vector<Visit> s_Visits;

void RecordAndPaint(Texture2D&, uint32_t* pixel, int32_t x, int32_t y, int32_t width, int32_t height)
{
    s_Visits.push_back(Visit{pixel, x, y, width, height});
    if (pixel != nullptr)
        *pixel = uint32_t(y * 16 + x);
}

class TextureFillTest : public TextureDeviceTest
{
protected:
    Texture2D* texture = nullptr;
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        texture = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemTexture);
        s_Visits.clear();
    }
    void TearDown() override
    {
        DeleteObjectInternal(texture);
        TextureDeviceTest::TearDown();
    }
};

TextureImageData* MakeData(int32_t width, int32_t height, TextureFormat format, int32_t mips, uint8_t fill)
{
    TextureImageData* data = VX_NEW(TextureImageData, kMemTempAlloc, kMemTempAlloc, width, height, format, TextureChainSize(width, height, format, mips), 1,
                                    mips, false, true);
    std::memset(data->bytes.data(), fill, data->bytes.size());
    return data;
}
} // namespace

TEST_F(TextureFillTest, VisitsEveryPixelRowByRowAndUnsharesTheData)
{
    ASSERT_TRUE(texture->InitTexture(3, 2, kTexFormatRGBA32, 0, 1, 1, nullptr, 2));
    TextureImageData* before = const_cast<TextureImageData*>(texture->GetImageData());
    before->AddRef(); // another holder, say an upload in flight
    std::memset(before->bytes.data(), 0xEE, 24);

    FillTexturePixels<uint32_t>(*texture, &RecordAndPaint);

    ASSERT_EQ(s_Visits.size(), 6u);
    const TextureImageData* after = texture->GetImageData();
    ASSERT_NE(after, before);
    for (size_t i = 0; i < s_Visits.size(); ++i)
    {
        const int32_t x = int32_t(i % 3), y = int32_t(i / 3);
        EXPECT_EQ(s_Visits[i].x, x) << i;
        EXPECT_EQ(s_Visits[i].y, y) << i;
        EXPECT_EQ(s_Visits[i].width, 3);
        EXPECT_EQ(s_Visits[i].height, 2);
        EXPECT_EQ(s_Visits[i].pixel, after->bytes.data() + (y * 3 + x) * 4) << i;
        uint32_t stored;
        std::memcpy(&stored, after->bytes.data() + i * 4, 4);
        EXPECT_EQ(stored, uint32_t(y * 16 + x));
    }
    EXPECT_EQ(before->bytes[0], 0xEE); // the other holder's pixels are untouched
    before->Release();
}

TEST_F(TextureFillTest, WithoutPixelBytesTheFunctionGetsNoAddress)
{
    ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatAlpha8, 0, 1, 1, nullptr, 2));
    texture->KeepOnlyPixelShape();
    FillTexturePixels<uint8_t>(*texture, reinterpret_cast<TexturePixelFunction<uint8_t>*>(&RecordAndPaint));
    ASSERT_EQ(s_Visits.size(), 4u);
    for (const Visit& v : s_Visits)
        EXPECT_EQ(v.pixel, nullptr);
}

TEST(CopyTextureImageLevel, TheDestinationLevelMatchesTheSourceLevelSize)
{
    struct Case
    {
        int32_t dw, dh, sw, sh, mips, level;
    } cases[] = {
        {16, 16, 8, 8, 5, 1}, {16, 8, 4, 4, 5, 2}, {8, 8, 4, 8, 1, 0}, {8, 8, 16, 16, 4, 0}, {64, 64, 1, 1, 3, 2}, {5, 5, 2, 2, 3, 2}, // ceil(log2 5) = 3
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchingDestinationLevel(c.dw, c.dh, c.sw, c.sh, c.mips), c.level) << c.dw << "x" << c.dh << " from " << c.sw << "x" << c.sh;
}

TEST(CopyTextureImageLevel, UncompressedLevelsAreConvertedIntoTheMatchingLevel)
{
    // Source RGBA32 4 x 4 with mips: level 1 (2 x 2) holds R=1, G=2, B=3, A=4 per pixel.
    TextureImageData* source = MakeData(4, 4, kTexFormatRGBA32, 3, 0);
    uint8_t* level1 = source->GetImage(0) + 64;
    for (int p = 0; p < 4; ++p)
        for (int c = 0; c < 4; ++c)
            level1[p * 4 + c] = uint8_t(c + 1);
    // Destination ARGB32 8 x 8 with mips: the 2 x 2 level is level 2, after 256 + 64 bytes.
    TextureImageData* destination = MakeData(8, 8, kTexFormatARGB32, 4, 0x55);
    CopyTextureImageLevel(*destination, *source, 0, 1, true, false);
    const uint8_t* level2 = destination->GetImage(0) + 320;
    for (int p = 0; p < 4; ++p)
    {
        EXPECT_EQ(level2[p * 4 + 0], 4) << p; // alpha first
        EXPECT_EQ(level2[p * 4 + 1], 1) << p;
        EXPECT_EQ(level2[p * 4 + 2], 2) << p;
        EXPECT_EQ(level2[p * 4 + 3], 3) << p;
    }
    EXPECT_EQ(destination->GetImage(0)[0], 0x55);   // level 0 untouched
    EXPECT_EQ(destination->GetImage(0)[336], 0x55); // nor level 3
    source->Release();
    destination->Release();
}

TEST(CopyTextureImageLevel, CompressedBlocksAreCopiedAndTheRestZeroed)
{
    // DXT1 4 x 8: one block per row, two rows (8 bytes each), into an 8 x 8 destination
    // without mips: two blocks per row there, the second zeroed.
    TextureImageData* source = MakeData(4, 8, kTexFormatDXT1, 1, 0);
    for (int i = 0; i < 16; ++i)
        source->bytes[i] = uint8_t(i + 1);
    TextureImageData* destination = MakeData(8, 8, kTexFormatDXT1, 1, 0x77);
    CopyTextureImageLevel(*destination, *source, 0, 0, true, false);
    const uint8_t* d = destination->GetImage(0);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(d[i], i + 1) << i;
        EXPECT_EQ(d[8 + i], 0) << i;
        EXPECT_EQ(d[16 + i], i + 9) << i;
        EXPECT_EQ(d[24 + i], 0) << i;
    }
    source->Release();
    destination->Release();
}

TEST(CopyTextureImageLevel, ADestinationWithoutSizeOrAMissingLevelIsLeftAlone)
{
    TextureImageData* source = MakeData(4, 4, kTexFormatRGBA32, 1, 9);
    TextureImageData* destination = MakeData(4, 4, kTexFormatRGBA32, 1, 0x33);
    CopyTextureImageLevel(*destination, *source, 0, 1, false, false); // the source has one level
    CopyTextureImageLevel(*destination, *source, 1, 0, false, false); // and one image
    EXPECT_EQ(destination->bytes[0], 0x33);
    destination->width = 0;
    CopyTextureImageLevel(*destination, *source, 0, 0, false, false);
    EXPECT_EQ(destination->bytes[0], 0x33);
    source->Release();
    destination->Release();
}

// A destination without the matching level takes the source into its last level: copied into
// the corner, or scaled over the whole level with the conversion flag.
TEST(CopyTextureImageLevel, TheConversionFlagScalesIntoALargerLevel)
{
    for (bool convert : {false, true})
    {
        TextureImageData* source = MakeData(2, 2, kTexFormatRGBA32, 1, 200);
        TextureImageData* destination = MakeData(4, 4, kTexFormatRGBA32, 1, 0x55);
        CopyTextureImageLevel(*destination, *source, 0, 0, false, convert);
        const uint8_t* d = destination->GetImage(0);
        EXPECT_EQ(d[0], 200) << convert;
        EXPECT_EQ(d[(3 * 4 + 3) * 4], convert ? 200 : 0x55) << convert;
        source->Release();
        destination->Release();
    }
}
