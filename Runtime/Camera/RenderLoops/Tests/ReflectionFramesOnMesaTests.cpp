// A realtime reflection probe on the OpenGL ES device over Mesa: the reflections scene
// (Samples/GameData/tests/reflections) built by the data tool and played by the player. The probe at the
// centre of a room of six coloured walls renders its cube each frame and filters its mips; quads
// of a test shader show what the cube holds in the six axis directions, which are the centres of
// its six faces, at mip 0 (the rendered faces) and mip 2 (16 x 16, made by the convolution, whose
// blur and resampling stay well inside a face there). Each quad's pixel is compared with the
// colour of the wall the direction meets, worked out here from the room.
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

struct Direction
{
    const char* what;
    float dx, dy, dz;
};
constexpr Direction kDirections[6] = {{"+x", 1, 0, 0}, {"-x", -1, 0, 0}, {"+y", 0, 1, 0}, {"-y", 0, -1, 0}, {"+z", 0, 0, 1}, {"-z", 0, 0, -1}};

// The quads, 0.5 a side at z 5: three a row at x -1, 0 and 1, rows at y 0.9, 0.3 (mip 0) and
// -0.3, -0.9 (mip 2), the directions in order.
constexpr float kRows[4] = {0.9f, 0.3f, -0.3f, -0.9f};
float QuadX(int direction) { return -1.0f + float(direction % 3); }
float QuadY(int direction, int mip) { return kRows[direction / 3 + (mip == 0 ? 0 : 2)]; }

TEST(ReflectionFramesOnMesa, ARealtimeProbeHoldsEachWallOfTheRoomInItsDirection)
{
    TemporaryFolder root{"vx-reflection-frames"};
    CopyGameDataTestScene(VX_GAMEDATA_DIR, "reflections", root.Path() / "GameData");
    std::string log;
    const DecodedPng frame = PlayFrame3(root.Path(), log);
    ASSERT_EQ(frame.width, uint32_t(kScreenWidth)) << log;
    ASSERT_EQ(frame.height, uint32_t(kScreenHeight));

    for (const int mip : {0, 2})
        for (int i = 0; i < 6; ++i)
        {
            const Direction& d = kDirections[i];
            const Colour wall = WallSeenAlong(d.dx, d.dy, d.dz);
            const std::string what = std::string(d.what) + " at mip " + std::to_string(mip);
            const float x = QuadX(i), y = QuadY(i, mip);
            ExpectNear(frame, PixelOf(x, y, 5), wall.r, wall.g, wall.b, what.c_str());
            // Across the quad, not just at its centre.
            ExpectNear(frame, PixelOf(x - 0.2f, y + 0.2f, 5), wall.r, wall.g, wall.b, what.c_str());
        }
    // The camera itself sees the grey backdrop between the quads and the +z wall beyond it.
    ExpectNear(frame, PixelOf(-0.5f, 0, 5), 128, 128, 128, "backdrop");
    ExpectNear(frame, Pixel{10, 10}, kWalls[4].r, kWalls[4].g, kWalls[4].b, "+z wall");
    EXPECT_EQ(log.find("Failed to get temporary render texture"), std::string::npos) << log;
    EXPECT_EQ(log.find("has other parameters or another result"), std::string::npos) << log;
}
} // namespace
#endif
