// The flare scene (Samples/GameData/tests/flares) on the OpenGL ES device over Mesa, built by the data
// tool and played by the player. An orthographic camera of size 5 at the origin looks along +z
// (133.4 pixels a unit) and clears to black; a point light of colour (1, 0.5, 0.25) at (1, 2, 10)
// has a flare of two elements on a white texture. The light is 10 units in front of the camera,
// so an element of size s is a square 2 x 10 x s / 100 units wide; one at position p is centred
// at (1 - p) times the light's point on the screen, measured from the screen centre. Element 0
// (size 10, position 0) is the light's colour, bytes (255, 128, 64), a square 2 units wide around
// (1, 2); element 1 (size 6, position 2) is green, 1.2 units wide around (-1, -2).
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Camera/RenderLoops/Tests/FramesOnMesa.h"
#include "Tests/Fixtures/GameDataScene.h"
#include "Tests/Fixtures/TemporaryFolder.h"

#if defined(VX_BRELLIX_PATH) && defined(VX_VXDATA_PATH) && defined(VX_GAMEDATA_DIR)
namespace
{
using namespace frametest;

constexpr float kPixelsPerUnit = kScreenHeight / 10.0f;
constexpr float kLightX = 1.0f, kLightY = 2.0f, kLightDepth = 10.0f;

struct Element
{
    float position, size;
    float bytes[3];
};
constexpr Element kElements[] = {{0.0f, 10.0f, {255, 128, 64}}, {2.0f, 6.0f, {0, 255, 0}}};

float HalfWidth(const Element& e) { return kLightDepth * e.size * 0.01f; }
float CentreX(const Element& e) { return kLightX * (1.0f - e.position); }
float CentreY(const Element& e) { return kLightY * (1.0f - e.position); }

TEST(FlareFramesOnMesa, RenderFlaresDrawsALightsElementsAlongTheLineThroughTheScreenCentre)
{
    TemporaryFolder root{"vx-flare-frames"};
    CopyGameDataTestScene(VX_GAMEDATA_DIR, "flares", root.Path() / "GameData");
    std::string log;
    const DecodedPng frame = PlayFrame3(root.Path(), log);
    ASSERT_EQ(frame.width, uint32_t(kScreenWidth)) << log;
    ASSERT_EQ(frame.height, uint32_t(kScreenHeight));

    for (const Element& e : kElements)
    {
        const float h = HalfWidth(e), x = CentreX(e), y = CentreY(e);
        const std::string at = " of the element at " + std::to_string(e.position);
        ExpectNear(frame, ScreenPixel(x, y, kPixelsPerUnit), e.bytes[0], e.bytes[1], e.bytes[2], ("the centre" + at).c_str());
        ExpectNear(frame, ScreenPixel(x + 0.9f * h, y - 0.9f * h, kPixelsPerUnit), e.bytes[0], e.bytes[1], e.bytes[2], ("near a corner" + at).c_str());
        ExpectNear(frame, ScreenPixel(x + 1.1f * h, y, kPixelsPerUnit), 0, 0, 0, ("past the right edge" + at).c_str());
        ExpectNear(frame, ScreenPixel(x, y + 1.1f * h, kPixelsPerUnit), 0, 0, 0, ("past the top edge" + at).c_str());
    }
    ExpectNear(frame, ScreenPixel(0, 0, kPixelsPerUnit), 0, 0, 0, "the screen centre, between the elements");
}
} // namespace
#endif
