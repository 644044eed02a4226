// The rendering components' scene (Samples/GameData/tests/components) on the OpenGL ES device over Mesa,
// built by the data tool and played by the player. An orthographic camera of size 5 at the origin
// looks along +z (133.4 pixels a unit) and clears to its own skybox, colour (0, 0.5, 1), though the
// render settings name a yellow one. Its LOD distance is 2 x orthographic size / bias = 10 for
// every group, and a level of a group of size s shows while 10 < s / its screen height. Each level
// is a cube of side 2 at z = 10: red level 0, green level 1. Over the sky a red point light at
// (-1.5, -1, 10) glows with a halo 0.8 wide (colour x max(0, 1 - r / 0.8) at distance r), and a
// light of colour (0.5, 0.25, 0) at (1.5, -1, 10) shows a flare of one element of size 4: 10
// units in front of the camera that is a square 2 x 10 x 4 / 100 = 0.8 units wide, in the
// light's bytes (128, 64, 0). Both add to the sky. A grey cube of side 1 at (-1.4, 1, 10) is
// the one node an orthographic projector of size 0.25 at (-1.4, 1, 0) reaches: its material
// paints magenta where the projector matrix maps into the unit square, 0.25 each way from the
// cube's centre. A cube of side 1 at (1.4, 1, 10) grabs the screen and draws one minus it.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <string>
#include "Runtime/Camera/RenderLoops/Tests/FramesOnMesa.h"
#include "Tests/Fixtures/GameDataScene.h"
#include "Tests/Fixtures/TemporaryFolder.h"

#if defined(VX_BRELLIX_PATH) && defined(VX_VXDATA_PATH) && defined(VX_GAMEDATA_DIR)
namespace
{
using namespace frametest;

constexpr float kPixelsPerUnit = kScreenHeight / 10.0f;
constexpr float kLODDistance = 2.0f * 5.0f / 1.0f;

struct Group
{
    const char* name;
    float x, y, size;
    float heights[2]; // 0: no such level
};
// The scene's groups (levels/components.json).
constexpr Group kGroups[] = {{"A", -1.4f, 3, 4, {0.3f, 0.1f}}, {"B", 1.4f, 3, 1, {0.3f, 0.05f}}, {"C", 0, -3, 1, {0.2f, 0.0f}}};

// The level a group shows, -1 for none: the first whose switch distance lies beyond the camera's.
int ShownLevel(const Group& g)
{
    for (int i = 0; i < 2 && g.heights[i] > 0.0f; ++i)
        if (kLODDistance < g.size / g.heights[i])
            return i;
    return -1;
}

constexpr float kSky[3] = {0.0f, 128.0f, 255.0f};
constexpr float kHaloX = -1.5f, kHaloY = -1.0f, kHaloSize = 0.8f;
constexpr float kFlareX = 1.5f, kFlareY = -1.0f, kFlareHalfWidth = 10.0f * 4.0f * 0.01f;
constexpr float kFlareBytes[3] = {128.0f, 64.0f, 0.0f};
constexpr float kProjectedX = -1.4f, kProjectedY = 1.0f, kProjectorHalfWidth = 0.25f, kGrey = 0.5f * 255.0f;
constexpr float kInverterX = 1.4f, kInverterY = 1.0f;

// The sky with the halo's red added at the centre of the pixel that sees (x, y).
void ExpectHaloOverSky(const DecodedPng& frame, float x, float y, const char* what)
{
    const Pixel p = ScreenPixel(x, y, kPixelsPerUnit);
    const float cx = (float(p.x) + 0.5f - kScreenWidth / 2.0f) / kPixelsPerUnit;
    const float cy = (kScreenHeight / 2.0f - (float(p.y) + 0.5f)) / kPixelsPerUnit;
    const float glow = std::max(0.0f, 1.0f - std::hypot(cx - kHaloX, cy - kHaloY) / kHaloSize);
    ExpectNear(frame, p, std::min(255.0f, kSky[0] + 255.0f * glow), kSky[1], kSky[2], what);
}

TEST(ComponentFramesOnMesa, TheCamerasOwnSkyboxFillsTheFrameEachLODGroupShowsTheLevelItsSizeGivesAndAHaloAFlareAProjectorAndAGrabShow)
{
    TemporaryFolder root{"vx-component-frames"};
    CopyGameDataTestScene(VX_GAMEDATA_DIR, "components", root.Path() / "GameData");
    std::string log;
    const DecodedPng frame = PlayFrame3(root.Path(), log);
    ASSERT_EQ(frame.width, uint32_t(kScreenWidth)) << log;
    ASSERT_EQ(frame.height, uint32_t(kScreenHeight));

    const float sky[3] = {0.0f, 0.5f * 255.0f, 255.0f};
    for (const Pixel p : {Pixel{5, 5}, Pixel{kScreenWidth - 6, kScreenHeight / 2}, Pixel{kScreenWidth / 2, kScreenHeight - 6}})
        ExpectNear(frame, p, sky[0], std::round(sky[1]), sky[2], "the camera's own sky");
    for (const Group& g : kGroups)
    {
        const int level = ShownLevel(g);
        const Pixel centre = ScreenPixel(g.x, g.y, kPixelsPerUnit);
        const std::string what = std::string("group ") + g.name + " level " + std::to_string(level);
        if (level < 0)
            ExpectNear(frame, centre, sky[0], std::round(sky[1]), sky[2], what.c_str());
        else
            ExpectNear(frame, centre, level == 0 ? 255.0f : 0.0f, level == 1 ? 255.0f : 0.0f, 0.0f, what.c_str());
        // Above the cube the sky again.
        ExpectNear(frame, ScreenPixel(g.x, g.y + 1.3f, kPixelsPerUnit), sky[0], std::round(sky[1]), sky[2], (what + ", above it").c_str());
    }
    ExpectHaloOverSky(frame, kHaloX, kHaloY, "the halo's centre");
    ExpectHaloOverSky(frame, kHaloX + 0.3f, kHaloY - 0.2f, "inside the halo");
    ExpectHaloOverSky(frame, kHaloX - 0.9f, kHaloY, "past the halo");
    const float flare[3] = {kSky[0] + kFlareBytes[0], std::min(255.0f, kSky[1] + kFlareBytes[1]), std::min(255.0f, kSky[2] + kFlareBytes[2])};
    ExpectNear(frame, ScreenPixel(kFlareX, kFlareY, kPixelsPerUnit), flare[0], flare[1], flare[2], "the flare's centre");
    ExpectNear(frame, ScreenPixel(kFlareX - 0.9f * kFlareHalfWidth, kFlareY + 0.9f * kFlareHalfWidth, kPixelsPerUnit), flare[0], flare[1], flare[2],
               "near the flare's corner");
    ExpectNear(frame, ScreenPixel(kFlareX, kFlareY - 1.1f * kFlareHalfWidth, kPixelsPerUnit), kSky[0], kSky[1], kSky[2], "below the flare");
    for (const float dx : {0.0f, 0.7f * kProjectorHalfWidth, -0.7f * kProjectorHalfWidth})
        ExpectNear(frame, ScreenPixel(kProjectedX + dx, kProjectedY + dx, kPixelsPerUnit), 255.0f, 0.0f, 255.0f, "inside the projector's square");
    for (const float dx : {1.4f * kProjectorHalfWidth, -1.4f * kProjectorHalfWidth})
        ExpectNear(frame, ScreenPixel(kProjectedX + dx, kProjectedY, kPixelsPerUnit), kGrey, kGrey, kGrey,
                   "the cube beside the square");
    for (const float dx : {0.0f, 0.4f, -0.4f})
        ExpectNear(frame, ScreenPixel(kInverterX + dx, kInverterY, kPixelsPerUnit), 255.0f - kSky[0], 255.0f - kSky[1], 255.0f - kSky[2],
                   "the inverse of the grabbed sky");
    EXPECT_EQ(ShownLevel(kGroups[0]), 0);
    EXPECT_EQ(ShownLevel(kGroups[1]), 1);
    EXPECT_EQ(ShownLevel(kGroups[2]), -1);
}
} // namespace
#endif
