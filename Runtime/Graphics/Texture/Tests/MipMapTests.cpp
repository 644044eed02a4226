#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Texture/MipMaps.h"
#include "Runtime/Logging/Tests/LogCapture.h"
#include "Runtime/Math/FloatConversion.h"

class MipMapTest : public LogCaptureTest
{
};

TEST_F(MipMapTest, ChainArithmetic)
{
    EXPECT_EQ(CalculateMipMapCount3D(256, 1, 1), 9);
    EXPECT_EQ(CalculateMipMapCount3D(0, 0, 0), 0);
    EXPECT_EQ(CalculateMipMapCount3D(4, 4, 32), 6);
    EXPECT_EQ(CalculateFullMipChainSize(4, 4, kTexFormatRGBA32), 84);
    EXPECT_EQ(CalculateImageMipsSize(0, 4, kTexFormatRGBA32, 3), 0);
    EXPECT_EQ(CalculateImageSize(8, 8, kTexFormatDXT1, 4), 32 + 8 + 8 + 8);
    EXPECT_EQ(CalculateMipLevelSize(8, 2, kTexFormatRGB24, 2), 2 * 1 * 3);
}

TEST_F(MipMapTest, CompressedBlockCopyZeroFillsTheRest)
{
    std::vector<uint8_t> source(2 * 16), destination(3 * 16, 0xEE);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i + 1);
    CopyCompressedImageBlocks(kTexFormatDXT1, source.data(), 6, 6, destination.data(), 8, 12, true);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(destination[i], i + 1);
    for (int i = 32; i < 48; ++i)
        EXPECT_EQ(destination[i], 0);
    std::vector<uint8_t> astc(16, 7), wider(2 * 16, 0xEE);
    CopyCompressedImageBlocks(kTexFormatASTC_RGBA_5x5, astc.data(), 5, 5, wider.data(), 10, 5, true);
    EXPECT_EQ(wider[15], 7);
    EXPECT_EQ(wider[16], 0);

    // Every ASTC format by its block edge: one source block copied into a layout two blocks wide.
    const TextureFormat rgb[6] = {kTexFormatASTC_RGB_4x4, kTexFormatASTC_RGB_5x5, kTexFormatASTC_RGB_6x6,
                                  kTexFormatASTC_RGB_8x8, kTexFormatASTC_RGB_10x10, kTexFormatASTC_RGB_12x12};
    const TextureFormat rgba[6] = {kTexFormatASTC_RGBA_4x4, kTexFormatASTC_RGBA_5x5, kTexFormatASTC_RGBA_6x6,
                                   kTexFormatASTC_RGBA_8x8, kTexFormatASTC_RGBA_10x10, kTexFormatASTC_RGBA_12x12};
    const int edges[6] = {4, 5, 6, 8, 10, 12};
    for (int i = 0; i < 6; ++i)
        for (TextureFormat format : {rgb[i], rgba[i]})
        {
            SCOPED_TRACE(int(format));
            std::vector<uint8_t> block(16, 9), row(2 * 16, 0xEE);
            CopyCompressedImageBlocks(format, block.data(), edges[i], edges[i], row.data(), 2 * edges[i], edges[i], true);
            EXPECT_EQ(std::vector<uint8_t>(row.begin(), row.begin() + 16), block);
            EXPECT_EQ(std::vector<uint8_t>(row.begin() + 16, row.end()), std::vector<uint8_t>(16, 0));
        }
}

TEST_F(MipMapTest, TwoDimensionalLevelsAreBilinearHalves)
{
    std::vector<uint8_t> chain(4 * 4 + 4, 0xEE);
    const uint8_t level0[16] = {10, 20, 30, 40, 20, 30, 40, 50, 30, 40, 50, 60, 41, 51, 61, 71};
    std::memcpy(chain.data(), level0, 16);
    CreateMipMaps(chain.data(), 2, 2, 1, kTexFormatRGBA32);
    // ((10+20)>>1 + (30+41)>>1) >> 1 = (15 + 35) >> 1
    EXPECT_EQ(chain[16], 25);
    EXPECT_EQ(chain[17], ((20 + 30) / 2 + (40 + 51) / 2) / 2);

    std::vector<uint8_t> rect(8 * 2 + 4 + 2 + 1, 0);
    for (int i = 0; i < 16; ++i)
        rect[i] = uint8_t(i * 10);
    CreateMipMaps(rect.data(), 8, 2, 1, kTexFormatAlpha8);
    EXPECT_EQ(rect[16], ((0 + 10) / 2 + (80 + 90) / 2) / 2); // 4x1
    EXPECT_EQ(rect[20], (45 + 65) / 2);                      // 2x1 from 45, 65, 85, 105
    EXPECT_EQ(rect[22], (55 + 95) / 2);                      // 1x1
}

TEST_F(MipMapTest, VolumesAverageSlicePairs)
{
    // 1x1x3 Alpha8: the second level comes from slices 0 and 1 only.
    std::vector<uint8_t> chain = {100, 51, 250, 0xEE};
    CreateMipMaps(chain.data(), 1, 1, 3, kTexFormatAlpha8);
    EXPECT_EQ(chain[3], (100 + 51) >> 1);

    std::vector<uint16_t> halves = {FloatToHalf(1.0f), FloatToHalf(0.5f), 0};
    CreateMipMaps(halves.data(), 1, 1, 2, kTexFormatRHalf);
    EXPECT_EQ(halves[2], FloatToHalf(0.75f));

    std::vector<float> floats = {1.0f, 2.0f, 0.0f};
    CreateMipMaps(floats.data(), 1, 1, 2, kTexFormatRFloat);
    EXPECT_EQ(floats[2], 1.5f);
}

TEST_F(MipMapTest, ZeroSizeWarnsAndLeavesTheBuffer)
{
    std::vector<uint8_t> chain(8, 0xEE);
    CreateMipMaps(chain.data(), 0, 4, 1, kTexFormatRGBA32);
    EXPECT_EQ(chain[0], 0xEE);
    bool warned = false;
    for (const CapturedWrite& w : writes)
        warned |= w.type == LogType_Warning && w.text.find("Invalid width (0) or height (4) used for creating mipmaps.") != std::string::npos;
    EXPECT_TRUE(warned);
}
