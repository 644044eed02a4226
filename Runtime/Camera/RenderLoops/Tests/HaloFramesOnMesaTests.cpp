// The halo scene (Samples/GameData/tests/halos) on the OpenGL ES device over Mesa, built by the data tool
// and played by the player. An orthographic camera of size 5 at the origin looks along +z (133.4
// pixels a unit) and clears to black; a point light of range 1.5 and colour (1, 0.5, 0.25) at
// (1, 2, 10) has its halo on at halo strength 1, so its halo is 1.5 wide in every direction and its
// colour bytes are (255, 128, 64). The halo square maps its centre to texture coordinate
// (0.5, 0.5) and its rim to the square's edge, so a point (u, v) halo sizes from the centre reads
// (0.5 + u / 2, 0.5 + v / 2), and the halo shader adds colour x max(0, 1 - |(u, v)|). A second
// lamp on a layer the camera leaves out draws nothing.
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
constexpr float kHaloX = 1.0f, kHaloY = 2.0f, kHaloSize = 1.5f;
constexpr float kHaloBytes[3] = {255.0f, 128.0f, 64.0f};

// The halo's contribution at the centre of the pixel that sees (x, y).
void ExpectHalo(const DecodedPng& frame, float x, float y, const char* what)
{
    const Pixel p = ScreenPixel(x, y, kPixelsPerUnit);
    const float cx = (float(p.x) + 0.5f - kScreenWidth / 2.0f) / kPixelsPerUnit;
    const float cy = (kScreenHeight / 2.0f - (float(p.y) + 0.5f)) / kPixelsPerUnit;
    const float u = (cx - kHaloX) / kHaloSize, v = (cy - kHaloY) / kHaloSize;
    const float glow = std::max(0.0f, 1.0f - std::sqrt(u * u + v * v));
    ExpectNear(frame, p, kHaloBytes[0] * glow, kHaloBytes[1] * glow, kHaloBytes[2] * glow, what);
}

TEST(HaloFramesOnMesa, ALampsHaloGlowsAroundItAndFadesToItsSize)
{
    TemporaryFolder root{"vx-halo-frames"};
    CopyGameDataTestScene(VX_GAMEDATA_DIR, "halos", root.Path() / "GameData");
    std::string log;
    const DecodedPng frame = PlayFrame3(root.Path(), log);
    ASSERT_EQ(frame.width, uint32_t(kScreenWidth)) << log;
    ASSERT_EQ(frame.height, uint32_t(kScreenHeight));

    ExpectHalo(frame, kHaloX, kHaloY, "the centre, at full colour");
    ExpectHalo(frame, kHaloX + 0.6f, kHaloY + 0.3f, "inside the glow");
    ExpectHalo(frame, kHaloX - 0.4f, kHaloY - 0.9f, "inside the glow, the other way");
    ExpectNear(frame, ScreenPixel(kHaloX + 1.2f, kHaloY + 1.2f, kPixelsPerUnit), 0, 0, 0, "in the square's corner, past the glow");
    ExpectNear(frame, ScreenPixel(kHaloX + 2.0f, kHaloY, kPixelsPerUnit), 0, 0, 0, "beyond the halo");
    ExpectNear(frame, ScreenPixel(-2.0f, -3.0f, kPixelsPerUnit), 0, 0, 0, "the lamp on a layer the camera leaves out");
}
} // namespace
#endif
