// A realtime reflection probe on the OpenGL ES device over Mesa: the reflections scene
// (GameData/tests/reflections) built by the data tool and played by the player. The probe at the
// centre of a room of six coloured walls renders its cube each frame; six quads of a test shader
// show what the cube holds in the six axis directions, which are the centres of its six faces.
// Each quad's pixel is compared with the colour of the wall the direction meets, worked out here
// from the room.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <string>
#include "Runtime/Camera/RenderLoops/Tests/FramesOnMesa.h"
#include "Tests/Fixtures/GameDataScene.h"
#include "Tests/Fixtures/TemporaryFolder.h"

#if defined(VX_BRELLIX_PATH) && defined(VX_VXDATA_PATH) && defined(VX_GAMEDATA_DIR)
namespace
{
using namespace frametest;

struct Colour
{
    float r, g, b;
};

// The room's walls by the axis they close, +x, -x, +y, -y, +z, -z: red, cyan, green, magenta,
// blue, yellow, all 10 units from the probe.
constexpr Colour kWalls[6] = {{255, 0, 0}, {0, 255, 255}, {0, 255, 0}, {255, 0, 255}, {0, 0, 255}, {255, 255, 0}};

// The wall a ray from the room's centre meets first: the one of its largest component.
Colour WallSeenAlong(float x, float y, float z)
{
    const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    if (ax >= ay && ax >= az)
        return kWalls[x > 0 ? 0 : 1];
    if (ay >= az)
        return kWalls[y > 0 ? 2 : 3];
    return kWalls[z > 0 ? 4 : 5];
}

// The camera at the centre looks along +z with a vertical field of view of 60 degrees.
Pixel PixelOf(float x, float y, float z)
{
    const float perUnit = (kScreenHeight / 2.0f) / (z * std::tan(30.0f * 3.14159265f / 180.0f));
    return Pixel{int(std::floor(kScreenWidth / 2.0f + x * perUnit)), int(std::floor(kScreenHeight / 2.0f - y * perUnit))};
}

struct Mirror
{
    const char* what;
    float x, y;          // its centre, at z 5
    float dx, dy, dz;    // the direction its material samples
};
constexpr Mirror kMirrors[6] = {
    {"+x", -1, 0.6f, 1, 0, 0}, {"-x", 0, 0.6f, -1, 0, 0}, {"+y", 1, 0.6f, 0, 1, 0},
    {"-y", -1, -0.6f, 0, -1, 0}, {"+z", 0, -0.6f, 0, 0, 1}, {"-z", 1, -0.6f, 0, 0, -1},
};

TEST(ReflectionFramesOnMesa, ARealtimeProbeHoldsEachWallOfTheRoomInItsDirection)
{
    TemporaryFolder root{"vx-reflection-frames"};
    CopyGameDataTestScene(VX_GAMEDATA_DIR, "reflections", root.Path() / "GameData");
    std::string log;
    const DecodedPng frame = PlayFrame3(root.Path(), log);
    ASSERT_EQ(frame.width, uint32_t(kScreenWidth)) << log;
    ASSERT_EQ(frame.height, uint32_t(kScreenHeight));

    for (const Mirror& m : kMirrors)
    {
        const Colour wall = WallSeenAlong(m.dx, m.dy, m.dz);
        ExpectNear(frame, PixelOf(m.x, m.y, 5), wall.r, wall.g, wall.b, m.what);
        // Across the quad (0.8 a side), not just at its centre.
        ExpectNear(frame, PixelOf(m.x - 0.3f, m.y + 0.3f, 5), wall.r, wall.g, wall.b, m.what);
    }
    // The camera itself sees the grey backdrop between the quads and the +z wall beyond it.
    ExpectNear(frame, PixelOf(-0.5f, 0, 5), 128, 128, 128, "backdrop");
    ExpectNear(frame, Pixel{10, 10}, kWalls[4].r, kWalls[4].g, kWalls[4].b, "+z wall");
    EXPECT_EQ(log.find("Failed to get temporary render texture"), std::string::npos) << log;
    EXPECT_EQ(log.find("has other parameters or another result"), std::string::npos) << log;
}
} // namespace
#endif
