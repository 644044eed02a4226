#include <gtest/gtest.h>
#include <array>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Texture/ETCDecoder.h"

namespace
{
typedef std::array<uint8_t, 8> Block;
typedef std::array<uint8_t, 4> RGBA;

uint64_t Word(const Block& b)
{
    uint64_t w = 0;
    for (uint8_t byte : b)
        w = w << 8 | byte;
    return w;
}

RGBA Pixel(const ETCTile& tile, int x, int y)
{
    const uint32_t c = tile.rgba[y * 4 + x];
    return {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)};
}

struct ModeCase
{
    const char* name;
    Block block;
    bool punchThrough;
    struct Expect
    {
        int x, y;
        RGBA rgba;
    } pixels[4];
};

// Each block laid out by hand from the bit positions of the format; the pixels worked out
// from its tables.
const ModeCase kModes[] = {
    // Individual: bases (F,8,0) / (0,1,F), tables 0 and 7; pixel (1,0) has index 3 (-8).
    {"individual", {0xF0, 0x81, 0x0F, 0x1C, 0x00, 0x10, 0x00, 0x10}, false, {{0, 0, {255, 138, 2, 255}}, {1, 0, {247, 128, 0, 255}}, {2, 0, {47, 64, 255, 255}}, {3, 3, {47, 64, 255, 255}}}},
    // Differential, red 30 + 1 = 31: still differential; bases 247 and 255, table 0.
    {"red sum 31", {0xF1, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00}, false, {{0, 0, {249, 2, 2, 255}}, {1, 3, {249, 2, 2, 255}}, {2, 0, {255, 2, 2, 255}}, {3, 3, {255, 2, 2, 255}}}},
    // Red 31 + 1 = 32: T mode, base 1 = (221, 0, 0), base 2 = 0, distance 3; (0,0) index 1,
    // (0,1) index 3.
    {"T mode", {0xF9, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0x03}, false, {{0, 0, {3, 3, 3, 255}}, {0, 1, {0, 0, 0, 255}}, {1, 0, {221, 0, 0, 255}}, {3, 3, {221, 0, 0, 255}}}},
    // Green 31 + 1: H mode, base 1 = (0, 17, 170) >= base 2 = 0, so distance index 1 (6).
    {"H mode", {0x00, 0xF9, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00}, false, {{0, 0, {6, 23, 176, 255}}, {3, 2, {6, 23, 176, 255}}, {1, 1, {6, 23, 176, 255}}, {2, 3, {6, 23, 176, 255}}}},
    // Blue 31 + 1: planar with origin = horizontal = vertical = (0, 0, 105): flat.
    {"planar flat", {0x00, 0x00, 0xF9, 0x02, 0x00, 0xD0, 0x00, 0x1A}, false, {{0, 0, {0, 0, 105, 255}}, {3, 0, {0, 0, 105, 255}}, {0, 3, {0, 0, 105, 255}}, {3, 3, {0, 0, 105, 255}}}},
    // Planar with a black horizontal colour: blue falls along x as (420 - 105x + 2) / 4.
    {"planar ramp", {0x00, 0x00, 0xF9, 0x02, 0x00, 0x00, 0x00, 0x1A}, false, {{0, 0, {0, 0, 105, 255}}, {1, 2, {0, 0, 79, 255}}, {2, 1, {0, 0, 53, 255}}, {3, 3, {0, 0, 26, 255}}}},
    // Punch-through, opaque flag clear, every index 2: transparent black.
    {"punch-through clear", {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}, true, {{0, 0, {0, 0, 0, 0}}, {3, 0, {0, 0, 0, 0}}, {0, 3, {0, 0, 0, 0}}, {3, 3, {0, 0, 0, 0}}}},
    // Punch-through, opaque clear, red base 16 (132): index 0 has no modifier, 1 is +8, 3 is -8.
    {"punch-through modifiers", {0x80, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x03}, true, {{0, 0, {140, 8, 8, 255}}, {0, 1, {124, 0, 0, 255}}, {1, 0, {132, 0, 0, 255}}, {3, 3, {132, 0, 0, 255}}}},
    // The same block with the opaque flag set: ordinary differential modifiers.
    {"punch-through opaque", {0x80, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0x03}, true, {{0, 0, {140, 8, 8, 255}}, {0, 1, {124, 0, 0, 255}}, {1, 0, {134, 2, 2, 255}}, {3, 3, {134, 2, 2, 255}}}},
};
} // namespace

TEST(ETCDecoderTest, EachModeDecodesItsHandWorkedPixels)
{
    for (const ModeCase& c : kModes)
    {
        ETCTile tile;
        DecodeETC2ColorTile(Word(c.block), c.punchThrough, tile);
        for (const auto& e : c.pixels)
            EXPECT_EQ(Pixel(tile, e.x, e.y), e.rgba) << c.name << " at " << e.x << "," << e.y;
    }
}

TEST(ETCDecoderTest, EACValuesFollowBaseMultiplierAndTable)
{
    struct Case
    {
        Block block;
        uint8_t at00, at01;
    } cases[] = {
        {{200, 0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 200, 200}, // multiplier 0: the base everywhere
        {{128, 0x20, 0xE0, 0, 0, 0, 0, 0}, 156, 122},                // table 0 x 2: index 7 +28, index 0 -6
        {{250, 0xF0, 0xE0, 0, 0, 0, 0, 0}, 255, 205},                // clamped at 255
    };
    for (const Case& c : cases)
    {
        uint8_t values[16];
        DecodeEACTile(Word(c.block), values);
        EXPECT_EQ(values[0], c.at00);
        EXPECT_EQ(values[4], c.at01);
        EXPECT_EQ(values[15], c.at01);
    }
}

TEST(ETCDecoderTest, OutputPackingsOfEachDecoder)
{
    const Block eac200 = {200, 0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const Block red = kModes[1].block; // (249, 2, 2) left, (255, 2, 2) right
    uint8_t source[16];

    uint8_t r8[16];
    DecompressEACRToR8(r8, eac200.data(), 4, 4, 4, 4);
    EXPECT_EQ(std::vector<uint8_t>(r8, r8 + 16), std::vector<uint8_t>(16, 200));

    uint32_t rgba[16];
    std::memset(rgba, 0x55, sizeof(rgba));
    DecompressEACRToRGBA32(rgba, eac200.data(), 4, 4, 4, 4);
    EXPECT_EQ(RGBA({200, 0, 0, 255}), (RGBA{uint8_t(rgba[5]), uint8_t(rgba[5] >> 8), uint8_t(rgba[5] >> 16), uint8_t(rgba[5] >> 24)}));

    // RG: red word first, green word second.
    std::memcpy(source, eac200.data(), 8);
    const Block eac128 = {128, 0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::memcpy(source + 8, eac128.data(), 8);
    uint8_t rg[32];
    DecompressEACRGToRG16(rg, source, 4, 4, 4, 4);
    EXPECT_EQ(rg[30], 200);
    EXPECT_EQ(rg[31], 128);
    uint8_t rgRGBA[64];
    DecompressEACRGToRGBA32(rgRGBA, source, 4, 4, 4, 4);
    EXPECT_EQ(RGBA({rgRGBA[0], rgRGBA[1], rgRGBA[2], rgRGBA[3]}), RGBA({200, 128, 0, 255}));

    uint16_t p565[16];
    DecompressETCToRGB565(p565, red.data(), 4, 4, 4, 4);
    EXPECT_EQ(p565[0], uint16_t((249 >> 3) << 11 | (2 >> 2) << 5 | (2 >> 3)));
    EXPECT_EQ(p565[3], uint16_t((255 >> 3) << 11));

    // RGBA8 into RGBA4444: alpha base 255, multiplier 0 keeps 15 in the low nibble whatever
    // the colour word holds.
    std::memcpy(source, Block{255, 0x00, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}.data(), 8);
    std::memcpy(source + 8, red.data(), 8);
    uint16_t p4444[16];
    DecompressETC2RGBA8ToRGBA4444(p4444, source, 4, 4, 4, 4);
    for (uint16_t p : p4444)
        EXPECT_EQ(p & 0xF, 15);
    EXPECT_EQ(p4444[0], uint16_t((249 >> 4) << 12 | 0xF));
    uint8_t rgba8[64];
    DecompressETC2RGBA8ToRGBA32(rgba8, source, 4, 4, 4, 4);
    EXPECT_EQ(RGBA({rgba8[12], rgba8[13], rgba8[14], rgba8[15]}), RGBA({255, 2, 2, 255}));

    uint16_t clear4444[16];
    std::memset(clear4444, 0x55, sizeof(clear4444));
    DecompressETC2PunchThroughToRGBA4444(clear4444, kModes[6].block.data(), 4, 4, 4, 4);
    EXPECT_EQ(std::vector<uint16_t>(clear4444, clear4444 + 16), std::vector<uint16_t>(16, 0));
}

TEST(ETCDecoderTest, BlocksAreClippedToTheDestinationNotTheImage)
{
    // A 6x6 image: 2x2 blocks of one flat EAC value each, 50 + 10 * block index.
    uint8_t source[32];
    for (int i = 0; i < 4; ++i)
    {
        const Block b = {uint8_t(50 + 10 * i), 0x00, 0, 0, 0, 0, 0, 0};
        std::memcpy(source + i * 8, b.data(), 8);
    }
    struct Case
    {
        int pitch, rows;
    } cases[] = {{8, 8}, {6, 6}};
    for (const Case& c : cases)
    {
        std::vector<uint8_t> dst(size_t(c.pitch * c.rows) + 16, 0xEE);
        DecompressEACRToR8(dst.data(), source, 6, 6, c.pitch, c.rows);
        for (int y = 0; y < c.rows; ++y)
            for (int x = 0; x < c.pitch; ++x)
                EXPECT_EQ(dst[size_t(y * c.pitch + x)], 50 + 10 * ((y / 4) * 2 + x / 4)) << c.pitch << ": " << x << "," << y;
        EXPECT_EQ(dst[size_t(c.pitch * c.rows)], 0xEE) << "nothing past the last row";
    }
}

TEST(ETCDecoderTest, SelectorsRefuseDestinationsTheyDoNotWrite)
{
    uint8_t dst[64];
    std::memset(dst, 0xEE, sizeof(dst));
    const uint8_t* block = kModes[0].block.data();
    EXPECT_FALSE(DecompressETCRGB(13, dst, block, 4, 4, 4, 4));
    EXPECT_FALSE(DecompressETC2PunchThrough(7, dst, block, 4, 4, 4, 4));
    EXPECT_FALSE(DecompressETC2RGBA8(63, dst, block, 4, 4, 4, 4));
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 64), std::vector<uint8_t>(64, 0xEE));
    EXPECT_TRUE(DecompressETCRGB(4, dst, block, 4, 4, 4, 4));
    EXPECT_EQ(RGBA({dst[0], dst[1], dst[2], dst[3]}), RGBA({255, 138, 2, 255}));
}
