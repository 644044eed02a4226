// The sprite scene (Samples/GameData/tests/sprites) on the OpenGL ES device over Mesa: built by the data
// tool with the game's shaders and built-in resources beside it, played by the player, and its
// captured frame compared pixel by pixel with the colours worked out here from the scene's values.
// An orthographic camera of size 6.67 on the 1334-pixel-high screen (100 pixels a unit) clears to
// black; sprite A, its 2 x 2 texture at 3.125 pixels a unit and mirrored in x, lies under sprite B,
// drawn from the 2 x 2 block of an atlas page and tinted (1, 0.5, 1).
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include "Runtime/Camera/RenderLoops/Tests/FramesOnMesa.h"
#include "Tests/Fixtures/GameDataScene.h"
#include "Tests/Fixtures/TemporaryFolder.h"

#if defined(VX_BRELLIX_PATH) && defined(VX_VXDATA_PATH) && defined(VX_GAMEDATA_DIR)
namespace
{
namespace fs = std::filesystem;
using namespace frametest;

struct Colour
{
    float r, g, b;
};
constexpr Colour kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};
constexpr Colour kCyan{0, 255, 255}, kMagenta{255, 0, 255}, kYellow{255, 255, 0}, kGrey{128, 128, 128};

// Texels by row, the bottom row first: all of T, and the block at (2, 2) of atlas page P.
constexpr Colour kTextureT[2][2] = {{kRed, kGreen}, {kBlue, kWhite}};
constexpr Colour kBlockOfP[2][2] = {{kCyan, kMagenta}, {kYellow, kGrey}};

constexpr float kOrthographicSize = 6.67f;
constexpr float kPixelsPerUnit = kScreenHeight / (2 * kOrthographicSize);
// Both sprites: a 2 x 2 pixel rect at 3.125 pixels a unit, pivot in the middle.
constexpr float kSpriteHalfSize = 2 / 3.125f / 2;

struct SceneSprite
{
    float x, y;
    bool flipX;
    Colour tint;
    const Colour (*texels)[2];
};
constexpr SceneSprite kSpriteA{-1.0f, 0.0f, true, {1, 1, 1}, kTextureT};
constexpr SceneSprite kSpriteB{-0.68f, 0.32f, false, {1, 0.5f, 1}, kBlockOfP};

// The sprite's colour at the world point, sampled by point, if its quad covers the point.
bool SpriteColourAt(const SceneSprite& sprite, float x, float y, Colour& colour)
{
    float u = (x - sprite.x + kSpriteHalfSize) / (2 * kSpriteHalfSize);
    const float v = (y - sprite.y + kSpriteHalfSize) / (2 * kSpriteHalfSize);
    if (u < 0 || u >= 1 || v < 0 || v >= 1)
        return false;
    if (sprite.flipX)
        u = 1 - u;
    const Colour& texel = sprite.texels[int(v * 2)][int(u * 2)];
    colour = Colour{texel.r * sprite.tint.r, texel.g * sprite.tint.g, texel.b * sprite.tint.b};
    return true;
}

// What the scene shows at the world point: its texels are opaque, so B (order 1) hides A
// (order 0), which hides the black background.
Colour SceneColourAt(float x, float y)
{
    Colour colour{0, 0, 0};
    if (!SpriteColourAt(kSpriteB, x, y, colour))
        SpriteColourAt(kSpriteA, x, y, colour);
    return colour;
}

// The world point at the centre of the pixel.
float WorldX(int column) { return (column + 0.5f - kScreenWidth / 2.0f) / kPixelsPerUnit; }
float WorldY(int row) { return (kScreenHeight / 2.0f - (row + 0.5f)) / kPixelsPerUnit; }

class SpriteFramesOnMesa : public testing::Test
{
protected:
    TemporaryFolder root{"vx-sprite-frames"};

    void WriteScene() { CopyGameDataTestScene(VX_GAMEDATA_DIR, "sprites", root.Path() / "GameData"); }
};

TEST_F(SpriteFramesOnMesa, BothSpritesShowTheirTexelsWhereTheirQuadsProject)
{
    WriteScene();
    std::string log;
    const DecodedPng frame = PlayFrame3(root.Path(), log);
    ASSERT_EQ(frame.width, uint32_t(kScreenWidth)) << log;
    ASSERT_EQ(frame.height, uint32_t(kScreenHeight));

    // Each texel at its centre: A's upper right lies under B's lower left.
    struct Named
    {
        const char* what;
        float x, y;
    };
    const float q = kSpriteHalfSize / 2;
    const Named texels[] = {
        {"A lower left", kSpriteA.x - q, kSpriteA.y - q},
        {"A lower right", kSpriteA.x + q, kSpriteA.y - q},
        {"A upper left", kSpriteA.x - q, kSpriteA.y + q},
        {"A upper right, under B", kSpriteA.x + q, kSpriteA.y + q},
        {"B lower left", kSpriteB.x - q, kSpriteB.y - q},
        {"B lower right", kSpriteB.x + q, kSpriteB.y - q},
        {"B upper left", kSpriteB.x - q, kSpriteB.y + q},
        {"B upper right", kSpriteB.x + q, kSpriteB.y + q},
    };
    for (const Named& texel : texels)
    {
        const Colour c = SceneColourAt(texel.x, texel.y);
        ExpectNear(frame, ScreenPixel(texel.x, texel.y, kPixelsPerUnit), c.r, c.g, c.b, texel.what);
    }
    EXPECT_EQ(Rgb(frame, Pixel{10, 10}), "0,0,0");

    // Every pixel about the two sprites, their edges and the texels' borders included: all fall
    // on whole pixels, so each pixel's centre decides its colour.
    const Pixel from = ScreenPixel(kSpriteA.x - kSpriteHalfSize - 0.1f, kSpriteB.y + kSpriteHalfSize + 0.1f, kPixelsPerUnit);
    const Pixel to = ScreenPixel(kSpriteB.x + kSpriteHalfSize + 0.1f, kSpriteA.y - kSpriteHalfSize - 0.1f, kPixelsPerUnit);
    int wrong = 0;
    std::string first;
    for (int row = from.y; row <= to.y; ++row)
        for (int column = from.x; column <= to.x; ++column)
        {
            const Colour c = SceneColourAt(WorldX(column), WorldY(row));
            if (IsNear(frame, Pixel{column, row}, c.r, c.g, c.b))
                continue;
            if (++wrong <= 8)
                first += " " + std::to_string(column) + "," + std::to_string(row) + ": " + Rgb(frame, Pixel{column, row}) + " for " +
                         std::to_string(int(c.r)) + "," + std::to_string(int(c.g)) + "," + std::to_string(int(c.b)) + ";";
        }
    EXPECT_EQ(wrong, 0) << "first:" << first;
}
} // namespace
#endif
