#include <gtest/gtest.h>
#include <array>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Texture/PVRTCDecoder.h"

namespace
{
typedef std::array<uint8_t, 4> RGBA;

void PutWord(std::vector<uint8_t>& data, uint32_t index, uint32_t modulation, uint32_t colour)
{
    std::memcpy(&data[index * 8], &modulation, 4);
    std::memcpy(&data[index * 8 + 4], &colour, 4);
}

RGBA At(const std::vector<uint8_t>& pixels, int pitch, int x, int y)
{
    const uint8_t* p = &pixels[size_t(y * pitch + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

bool SameColours(const PVRTCColor& c, int r, int g, int b, int a) { return c.r == r && c.g == g && c.b == b && c.a == a; }
} // namespace

TEST(PVRTCHelpersTest, TwiddleInterleavesAndKeepsTheLongAxisHighBits)
{
    struct Case
    {
        uint32_t down, across, coordinate, even, odd;
    } cases[] = {
        {2, 2, 1, 1, 2},  // square: one bit each
        {4, 4, 3, 5, 10}, // two bits each
        {4, 2, 3, 5, 2},  // taller: rows keep their high bit at bit 2
        {2, 8, 5, 1, 10}, // wider: columns keep theirs
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(PVRTCTwiddleEven(c.down, c.across, c.coordinate), c.even) << c.down << "x" << c.across;
        EXPECT_EQ(PVRTCTwiddleOdd(c.down, c.across, c.coordinate), c.odd) << c.down << "x" << c.across;
    }
}

TEST(PVRTCHelpersTest, ColoursUnpackOpaqueAndTranslucent)
{
    PVRTCColor a, b;
    // Opaque A (bit 0 is the mode bit, so blue keeps four bits) and opaque B.
    PVRTCUnpackColours(uint64_t(0xFC1E | uint32_t(0x83FF) << 16) << 32, a, b);
    EXPECT_TRUE(SameColours(a, 31, 0, 31, 15));
    EXPECT_TRUE(SameColours(b, 0, 31, 31, 15));
    // Translucent: alpha 7 -> 14, red and green 4 bits widened, blue 1111 -> 31 (B) and
    // 111x -> 31 (A).
    PVRTCUnpackColours(uint64_t(0x7F0F | uint32_t(0x7F0F) << 16) << 32, a, b);
    EXPECT_TRUE(SameColours(a, 31, 0, 31, 14));
    EXPECT_TRUE(SameColours(b, 31, 0, 31, 14));
    PVRTCUnpackColours(uint64_t(0x0808 | uint32_t(0x0808) << 16) << 32, a, b);
    EXPECT_TRUE(SameColours(a, 17, 0, 18, 0)); // A's three blue bits 100 repeat their top two
    EXPECT_TRUE(SameColours(b, 17, 0, 17, 0));
}

TEST(PVRTCHelpersTest, InterpolationWeightsTheWindowAndWidensTo8Bits)
{
    const PVRTCColor p{31, 0, 10, 15}, zero{0, 0, 0, 0};
    // At the window's origin only the top-left colour counts.
    PVRTCColor c = PVRTCInterpolate4bpp(p, zero, p, zero, 0, 0);
    EXPECT_TRUE(SameColours(c, 255, 0, 82, 255));
    c = PVRTCInterpolate2bpp(p, zero, p, zero, 0, 0);
    EXPECT_TRUE(SameColours(c, 255, 0, 82, 255));
    // Halfway along x towards black (k2 = -p): 4 * (4p - 2p) = 8p before widening.
    c = PVRTCInterpolate4bpp(p, PVRTCColor{-31, 0, -10, -15}, p, PVRTCColor{-31, 0, -10, -15}, 2, 0);
    EXPECT_TRUE(SameColours(c, 127, 0, 41, 127));
}

TEST(PVRTCDecoderTest, An8x8ImageWrapsItsWindowIntoTheFirstBlocks)
{
    // Four 4bpp words, modulation 0 (colour A only); only word (0, 0) has red.
    std::vector<uint8_t> data(32);
    const uint32_t black = 0x80008000u, red = 0x8000FC00u;
    PutWord(data, 0, 0, red);   // (0, 0)
    PutWord(data, 1, 0, black); // (0, 1)
    PutWord(data, 2, 0, black); // (1, 0)
    PutWord(data, 3, 0, black); // (1, 1)
    std::vector<uint8_t> pixels(8 * 8 * 4, 0xEE);
    ASSERT_TRUE(DecompressPVRTC(data.data(), 8, 8, false, pixels.data(), 8));
    // Red 31 seen through the bilinear weights of each pixel's window offset.
    struct Case
    {
        int x, y, red;
    } cases[] = {
        {2, 2, 255}, // the window's origin on word (0, 0)
        {0, 0, 63},  // wrapped window: a quarter of (0, 0)
        {1, 1, 143}, // 9/16 of it
        {7, 7, 15},  // 1/16 of it through the bottom-right wrap
        {6, 6, 0},   // origin on word (1, 1)
    };
    for (const Case& c : cases)
        EXPECT_EQ(At(pixels, 8, c.x, c.y), (RGBA{uint8_t(c.red), 0, 0, 255})) << c.x << "," << c.y;
}

TEST(PVRTCDecoderTest, ModulationModes)
{
    // 4bpp punch-through (mode bit set), all values 2: halfway between red A and blue B, alpha 0.
    std::vector<uint8_t> data(32);
    for (uint32_t i = 0; i < 4; ++i)
        PutWord(data, i, 0xAAAAAAAAu, 0x801Fu << 16 | 0xFC01u);
    std::vector<uint8_t> pixels(8 * 8 * 4);
    ASSERT_TRUE(DecompressPVRTC(data.data(), 8, 8, false, pixels.data(), 8));
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(At(pixels, 8, i % 8, i / 8), (RGBA{127, 0, 127, 0}));

    // 2bpp direct: modulation 0 is colour A (green), all bits set colour B (blue).
    for (uint32_t modulation : {0u, 0xFFFFFFFFu})
    {
        std::vector<uint8_t> words(32);
        for (uint32_t i = 0; i < 4; ++i)
            PutWord(words, i, modulation, 0x801Fu << 16 | 0x83E0u);
        std::vector<uint8_t> out(16 * 8 * 4);
        ASSERT_TRUE(DecompressPVRTC(words.data(), 16, 8, true, out.data(), 16));
        const RGBA expected = modulation == 0 ? RGBA{0, 255, 0, 255} : RGBA{0, 0, 255, 255};
        for (int i = 0; i < 128; ++i)
            EXPECT_EQ(At(out, 16, i % 16, i / 16), expected) << modulation;
    }
}

namespace
{
// Four 4bpp words alike: A opaque red, B green at alpha 7, each pixel's value its column in
// the word (rows 0xE4). Uniform colours make every window give A8 = (255, 0, 0, 255) and
// B8 = (0, 255, 0, 238): green 16 * 31 / 2 + 7, alpha 16 * 14 + 14.
std::vector<uint8_t> ValueByColumnWords(bool punchThrough)
{
    std::vector<uint8_t> data(32);
    for (uint32_t i = 0; i < 4; ++i)
        PutWord(data, i, 0xE4E4E4E4u, 0x70F0u << 16 | 0xFC00u | uint32_t(punchThrough));
    return data;
}
} // namespace

TEST(PVRTCDecoderTest, FourBitValuesWeightAAndBInBothModes)
{
    // ((8 - w) A8 + w B8) / 8 for w = 0, 3, 5, 8 and, punch-through, 0, 4, 4 with alpha 0, 8.
    const RGBA expected[2][4] = {
        {RGBA{255, 0, 0, 255}, RGBA{159, 95, 0, 248}, RGBA{95, 159, 0, 244}, RGBA{0, 255, 0, 238}}, // standard
        {RGBA{255, 0, 0, 255}, RGBA{127, 127, 0, 246}, RGBA{127, 127, 0, 0}, RGBA{0, 255, 0, 238}}, // punch-through
    };
    for (bool punchThrough : {false, true})
    {
        const std::vector<uint8_t> data = ValueByColumnWords(punchThrough);
        std::vector<uint8_t> pixels(8 * 8 * 4);
        ASSERT_TRUE(DecompressPVRTC(data.data(), 8, 8, false, pixels.data(), 8));
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(At(pixels, 8, i % 8, i / 8), expected[punchThrough][i % 4]) << punchThrough << " " << i;
    }
}

TEST(PVRTCDecoderTest, ImagesNarrowerThanAWordWriteOnlyTheirPixels)
{
    const std::vector<uint8_t> data = ValueByColumnWords(false);
    for (int width : {1, 2})
    {
        // Rows one pixel apart beyond the image: that gap and the end must stay untouched.
        const int pitch = width + 1;
        std::vector<uint8_t> pixels(size_t(pitch) * 2 * 4, 0xEE);
        ASSERT_TRUE(DecompressPVRTC(data.data(), width, 2, false, pixels.data(), pitch));
        for (int y = 0; y < 2; ++y)
        {
            EXPECT_EQ(At(pixels, pitch, 0, y), (RGBA{255, 0, 0, 255}));
            if (width == 2)
            {
                EXPECT_EQ(At(pixels, pitch, 1, y), (RGBA{159, 95, 0, 248}));
            }
            EXPECT_EQ(At(pixels, pitch, width, y), (RGBA{0xEE, 0xEE, 0xEE, 0xEE})) << width << " " << y;
        }
    }
}

TEST(PVRTCDecoderTest, SizesThatAreNotPowersOfTwoAreRefusedAndEmptyImagesWriteNothing)
{
    std::vector<uint8_t> data(256);
    std::vector<uint8_t> pixels(16 * 16 * 4, 0xEE);
    EXPECT_FALSE(DecompressPVRTC(data.data(), 12, 8, false, pixels.data(), 16));
    EXPECT_FALSE(DecompressPVRTC(data.data(), 16, 6, true, pixels.data(), 16));
    EXPECT_TRUE(DecompressPVRTC(data.data(), 8, 0, false, pixels.data(), 16));
    EXPECT_EQ(pixels, std::vector<uint8_t>(16 * 16 * 4, 0xEE));
}

TEST(PVRTCDecoderTest, InterpolatedTwoBitBlocksAverageTheirNeighboursInTheFlaggedDirection)
{
    // Four identical 2bpp words in interpolated mode: colour A black, B white. Stored values
    // are 2 (weight 5) except the first (and, with a direction flag, the centre at bit 20),
    // which are 3 (weight 8). Output channel = weight * 255 / 8.
    struct Case
    {
        const char* kind;
        uint32_t modulation;
        struct Expect
        {
            int x, y, value;
        } pixels[4];
    } cases[] = {
        // Both directions: (1, 0) sees 8 left and 5 on its other three sides: (8 + 15 + 2) / 4 = 6.
        {"both", 0xAAAAAAAAu, {{0, 0, 255}, {1, 0, 191}, {2, 0, 159}, {0, 1, 191}}},
        // Horizontal only: (1, 0) is (8 + 5 + 1) / 2 = 7; (0, 1) between two fives.
        {"horizontal", 0xAAAAAAABu, {{1, 0, 223}, {0, 1, 159}, {4, 2, 255}, {5, 2, 223}}},
        // Vertical only: (1, 0) between two fives; (0, 1) is (8 + 5 + 1) / 2 = 7.
        {"vertical", 0xAABAAAABu, {{1, 0, 159}, {0, 1, 223}, {4, 2, 255}, {4, 3, 223}}},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> words(32);
        for (uint32_t i = 0; i < 4; ++i)
            PutWord(words, i, c.modulation, 0xFFFFu << 16 | 0x8001u);
        std::vector<uint8_t> out(16 * 8 * 4);
        ASSERT_TRUE(DecompressPVRTC(words.data(), 16, 8, true, out.data(), 16));
        for (const auto& e : c.pixels)
        {
            const uint8_t v = uint8_t(e.value);
            EXPECT_EQ(At(out, 16, e.x, e.y), (RGBA{v, v, v, 255})) << c.kind << " at " << e.x << "," << e.y;
            EXPECT_EQ(At(out, 16, e.x + 8, e.y + 4), (RGBA{v, v, v, 255})) << c.kind << " in the next word";
        }
    }
}
