#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
#include "Modules/Video/Platform/iOS/VideoYCbCrConversion.h"

namespace
{
struct Rgba
{
    int r, g, b, a;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

std::vector<uint8_t> Convert(const YCbCrImage& image, int width, int height)
{
    std::vector<uint8_t> out(size_t(width * height * 4), 0xEE);
    ConvertYCbCrToRGBA32(image, {out.data(), width, height, width * 4});
    return out;
}

Rgba At(const std::vector<uint8_t>& pixels, int width, int x, int y)
{
    const uint8_t* p = &pixels[size_t((y * width + x) * 4)];
    return {p[0], p[1], p[2], p[3]};
}
} // namespace

TEST(ConvertYCbCrToRGBA32, GreysMapAsTheTableSays)
{
    const struct
    {
        uint8_t y, u, v;
        Rgba rgba;
    } cases[] = {
        {16, 128, 128, {0, 0, 0, 255}},
        {235, 128, 128, {253, 253, 253, 255}},
        {255, 128, 128, {255, 255, 255, 255}}, // 276 before clamping
        // R 16234 >> 6 = 253; G -64 >> 6 = -1, clamped; B -16 >> 6 = -1, clamped.
        {81, 90, 240, {253, 0, 0, 255}},
        // R 30640 >> 6 = 478, clamped; G 14282 >> 6 = 223; B 1430 >> 6 = 22.
        {255, 0, 255, {255, 223, 22, 255}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.y) * 1000000 + c.u * 1000 + c.v);
        const YCbCrImage image = {&c.y, &c.u, &c.v, nullptr, 1, 1, 1, 0, false, false};
        EXPECT_EQ(At(Convert(image, 1, 1), 1, 0, 0), c.rgba);
    }
}

TEST(ConvertYCbCrToRGBA32, PixelPairsShareChromaAndAnOddLastPixelUsesItsOwn)
{
    // Width 5, height 3: chroma 3 x 2; each chroma sample a different red.
    const uint8_t luma[3][5] = {{16, 16, 16, 16, 16}, {126, 126, 126, 126, 126}, {235, 235, 235, 235, 235}};
    const uint8_t cb[2][3] = {{128, 128, 128}, {128, 128, 128}};
    const uint8_t cr[2][3] = {{128, 160, 200}, {100, 128, 128}};
    const YCbCrImage image = {&luma[0][0], &cb[0][0], &cr[0][0], nullptr, 5, 3, 3, 0, false, false};
    const std::vector<uint8_t> out = Convert(image, 5, 3);
    auto red = [](int y, int v) { return std::clamp((74 * y + 102 * v - 14240) >> 6, 0, 255); };
    for (int row = 0; row < 3; ++row)
        for (int x = 0; x < 5; ++x)
        {
            SCOPED_TRACE(row * 10 + x);
            EXPECT_EQ(At(out, 5, x, row).r, red(luma[row][x], cr[row / 2][x / 2]));
        }
    // The fifth pixel of the middle row: Y 126 with the third chroma sample of chroma row 0.
    EXPECT_EQ(At(out, 5, 4, 1).r, (74 * 126 + 102 * 200 - 14240) >> 6);
}

TEST(ConvertYCbCrToRGBA32, AlphaComesFromItsPlaneOrTheRightHalfOrIsOpaque)
{
    const uint8_t luma[2][4] = {{100, 100, 7, 9}, {100, 100, 11, 13}}; // right half: alpha as luma
    const uint8_t chroma[1][1] = {{128}};
    const uint8_t alpha[2][2] = {{1, 2}, {3, 4}};
    YCbCrImage image = {&luma[0][0], &chroma[0][0], &chroma[0][0], &alpha[0][0], 4, 1, 1, 2, false, false};
    EXPECT_EQ(At(Convert(image, 2, 2), 2, 1, 1).a, 255);
    image.hasAlpha = true;
    const std::vector<uint8_t> split = Convert(image, 2, 2);
    EXPECT_EQ(At(split, 2, 0, 0).a, 7);
    EXPECT_EQ(At(split, 2, 1, 1).a, 13);
    image.alphaInOwnPlane = true;
    const std::vector<uint8_t> own = Convert(image, 2, 2);
    EXPECT_EQ(At(own, 2, 1, 0).a, 2);
    EXPECT_EQ(At(own, 2, 0, 1).a, 3);
}

TEST(ConvertYCbCrToRGBA32, BottomUpRowsFollowANegativeStride)
{
    const uint8_t luma[2][2] = {{16, 16}, {235, 235}};
    const uint8_t chroma = 128;
    const YCbCrImage image = {&luma[1][0], &chroma, &chroma, nullptr, -2, 0, 0, 0, false, false};
    const std::vector<uint8_t> out = Convert(image, 2, 2);
    EXPECT_EQ(At(out, 2, 0, 0).r, 253);
    EXPECT_EQ(At(out, 2, 1, 1).r, 0);
}
