// The forward loop's frames on the OpenGL ES device over Mesa: the game's quads scene
// (Samples/GameData/levels/quads.json) built by the data tool and played by the player, whose captured
// frame is read back and compared with the pixels worked out here from the scene. An
// orthographic camera of size 5 on the 750 x 1334 screen (133.4 pixels a unit) clears to
// (0.2, 0.4, 0.6); an opaque red 4 x 4 quad lies behind two overlapping 2 x 2 quads of alpha 0.5,
// green and blue, drawn back to front; a small quad leaves the view on its second frame.
#include <gtest/gtest.h>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include "Runtime/Camera/RenderLoops/Tests/FramesOnMesa.h"
#include "Tests/Fixtures/TemporaryFolder.h"

#if defined(VX_BRELLIX_PATH) && defined(VX_VXDATA_PATH) && defined(VX_GAMEDATA_DIR)
namespace
{
namespace fs = std::filesystem;
using namespace frametest;

constexpr int kWidth = kScreenWidth, kHeight = kScreenHeight;
constexpr float kPixelsPerUnit = kHeight / 10.0f;

class ForwardFramesOnMesa : public testing::Test
{
protected:
    TemporaryFolder root{"vx-forward-frames"};

    std::string log;

    // The game's sources with the quads scene as the only one; green at `greenZ` and blue at
    // `blueZ` (5 and 2 in the game's scene), the camera at z -10 looking along +z.
    void WriteScene(int greenZ, int blueZ)
    {
        const fs::path source = root.Path() / "GameData";
        fs::remove_all(source);
        fs::copy(VX_GAMEDATA_DIR, source, fs::copy_options::recursive);
        std::string scene = ReadText(source / "levels/quads.json");
        Replace(scene, R"("x": 0.5, "y": 0.5, "z": 5)", R"("x": 0.5, "y": 0.5, "z": )" + std::to_string(greenZ));
        Replace(scene, R"("x": -0.5, "y": -0.5, "z": 2)", R"("x": -0.5, "y": -0.5, "z": )" + std::to_string(blueZ));
        std::ofstream(source / "levels/quads.json") << scene;
        std::string project = ReadText(source / "project.json");
        Replace(project, R"("scenes": ["Levels/Boot", "Levels/Arrival"])", R"("scenes": ["Levels/Quads"])");
        Replace(project, R"("scenes": ["levels/boot.json", "levels/arrival.json"])", R"("scenes": ["levels/quads.json"])");
        std::ofstream(source / "project.json") << project;
    }

    DecodedPng PlayFrame3() { return frametest::PlayFrame3(root.Path(), log); }

    // A second camera over the left half that draws nothing through a forced render texture and
    // clears by `clearFlags`: its own stack, drawn into an intermediate and copied back.
    void AddOverlay(int clearFlags)
    {
        const fs::path file = root.Path() / "GameData/levels/quads.json";
        std::string scene = ReadText(file);
        Replace(scene, R"("objects": [)", R"("objects": [
        {
            "name": "Overlay Camera",
            "fields": { "m_IsActive": true },
            "components": [
                { "class": "Transform", "fields": { "m_LocalPosition": { "x": 0, "y": 0, "z": -10 } } },
                { "class": "Camera", "fields": { "m_Enabled": true, "m_ClearFlags": )" +
                                              std::to_string(clearFlags) + R"(, "orthographic": true,
                                                 "orthographic size": 5, "m_Depth": 1, "m_ForceIntoRT": true, "m_CullingMask": { "m_Bits": 0 },
                                                 "m_NormalizedViewPortRect": { "x": 0, "y": 0, "width": 0.5, "height": 1 },
                                                 "m_BackGroundColor": { "r": 1, "g": 0, "b": 1, "a": 1 } } }
            ]
        },)");
        std::ofstream(file) << scene;
    }
};

Pixel At(float worldX, float worldY) { return ScreenPixel(worldX, worldY, kPixelsPerUnit); }

TEST_F(ForwardFramesOnMesa, BackgroundOpaqueEdgesAndTransparentOverlapsReadAsWorkedOut)
{
    WriteScene(5, 2);
    const DecodedPng frame = PlayFrame3();
    ASSERT_EQ(frame.width, uint32_t(kWidth));
    ASSERT_EQ(frame.height, uint32_t(kHeight));

    // The background exactly.
    EXPECT_EQ(Rgb(frame, Pixel{10, 10}), "51,102,153");
    EXPECT_EQ(Rgb(frame, Pixel{kWidth - 1, kHeight - 1}), "51,102,153");
    // The red quad spans x and y in [-2, 2], 266.8 pixels each way from the centre: columns
    // 108-641 and rows 400-933. Its edges lie 0.2 pixel inside the outer pixels, which the
    // screen's four samples a pixel (at 1/8, 3/8, 5/8 and 7/8 across) cover three times in four:
    // 0.75 of red over 0.25 of the background.
    const int row = At(1.75f, -1.75f).y, column = At(1.75f, 0).x;
    const Pixel outside[] = {{107, row}, {642, row}, {column, 399}, {column, 934}};
    const Pixel edge[] = {{108, row}, {641, row}, {column, 400}, {column, 933}};
    const Pixel inside[] = {{109, row}, {640, row}, {column, 401}, {column, 932}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(Rgb(frame, outside[i]), "51,102,153") << i;
        ExpectNear(frame, edge[i], 204, 26, 38, "red edge");
        EXPECT_EQ(Rgb(frame, inside[i]), "255,0,0") << i;
    }

    // Green (farther) blends over red first, then blue over that: half of each step.
    ExpectNear(frame, At(1.0f, 1.0f), 128, 128, 0, "green over red");
    ExpectNear(frame, At(-1.0f, -1.0f), 128, 0, 128, "blue over red");
    ExpectNear(frame, At(0, 0), 64, 64, 128, "blue over green over red");

    // The small quad was seen, then left the view: one became-invisible.
    size_t invisible = 0;
    for (size_t at = log.find("Sample: Leaver invisible"); at != std::string::npos; at = log.find("Sample: Leaver invisible", at + 1))
        ++invisible;
    EXPECT_EQ(invisible, 1u) << log;
    EXPECT_NE(log.find("Sample: Leaver visible"), std::string::npos) << log;
    EXPECT_EQ(Rgb(frame, At(2.5f, 4.0f)), "51,102,153") << "gone by frame 3";
}

TEST_F(ForwardFramesOnMesa, SwappedDepthsSwapTheOverlap)
{
    WriteScene(2, 5);
    const DecodedPng frame = PlayFrame3();
    ASSERT_EQ(frame.width, uint32_t(kWidth));
    ExpectNear(frame, At(0, 0), 64, 128, 64, "green over blue over red");
}
TEST_F(ForwardFramesOnMesa, AStackWithoutColourClearStartsFromWhatIsUnderItsRectangle)
{
    // Depth only, then nothing: either way the overlay's intermediate starts as the left half of
    // the main camera's frame, so the frame reads as without the overlay.
    for (const int clearFlags : {3, 4})
    {
        WriteScene(5, 2);
        AddOverlay(clearFlags);
        const DecodedPng frame = PlayFrame3();
        ASSERT_EQ(frame.width, uint32_t(kWidth)) << log;
        // The overlay's half went through its intermediate and back: within one of the values.
        ExpectNear(frame, Pixel{10, 10}, 51, 102, 153, clearFlags == 3 ? "background, depth only" : "background, no clear");
        ExpectNear(frame, Pixel{10, kHeight - 10}, 51, 102, 153, "background, lower left");
        ExpectNear(frame, At(-1.75f, 1.0f), 255, 0, 0, "red alone");
        ExpectNear(frame, At(-1.0f, -1.0f), 128, 0, 128, "blue over red");
        // The right half is the main camera's alone.
        EXPECT_EQ(Rgb(frame, Pixel{kWidth - 10, 10}), "51,102,153") << clearFlags;
        ExpectNear(frame, At(1.0f, 1.0f), 128, 128, 0, "green over red");
    }
}
} // namespace
#endif
