// A script's material on the OpenGL ES device over Mesa: the tint scene (Samples/GameData/levels/tint.json)
// built by the data tool and played by the player. The quad's script finds the unlit colour
// shader by name, makes a material of its serialized colour field for the quad and moves the
// camera in front of it; the captured frame is compared with the pixels worked out here. The
// orthographic camera of size 5 on the 750 x 1334 screen shows 133.4 pixels a unit.
#include <gtest/gtest.h>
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

constexpr float kPixelsPerUnit = kScreenHeight / 10.0f;
// Where the script puts the camera: in front of the quad at (3, 2).
constexpr float kCameraX = 3.0f, kCameraY = 2.0f;

Pixel At(float worldX, float worldY) { return ScreenPixel(worldX - kCameraX, worldY - kCameraY, kPixelsPerUnit); }

class ScriptTintFramesOnMesa : public testing::Test
{
protected:
    TemporaryFolder root{"vx-tint-frames"};
    std::string log;

    // The game's sources with the tint scene as the only one and the quad's field set to `tint`.
    void WriteScene(const std::string& tint)
    {
        const fs::path source = root.Path() / "GameData";
        fs::remove_all(source);
        fs::copy(VX_GAMEDATA_DIR, source, fs::copy_options::recursive);
        std::string scene = ReadText(source / "levels/tint.json");
        Replace(scene, R"("tint": { "r": 1, "g": 0.5, "b": 0, "a": 1 })", R"("tint": )" + tint);
        std::ofstream(source / "levels/tint.json") << scene;
        std::string project = ReadText(source / "project.json");
        Replace(project, R"("scenes": ["Levels/Boot", "Levels/Arrival"])", R"("scenes": ["Levels/Tint"])");
        Replace(project, R"("scenes": ["levels/boot.json", "levels/arrival.json"])", R"("scenes": ["levels/tint.json"])");
        std::ofstream(source / "project.json") << project;
    }
};

TEST_F(ScriptTintFramesOnMesa, TheQuadShowsTheFieldsColourWhereTheMovedCameraSeesIt)
{
    const struct
    {
        const char* field;
        float r, g, b;
    } tints[] = {{R"({ "r": 1, "g": 0.5, "b": 0, "a": 1 })", 255, 127.5f, 0}, {R"({ "r": 0.2, "g": 0.8, "b": 0.4, "a": 1 })", 51, 204, 102}};
    for (const auto& tint : tints)
    {
        WriteScene(tint.field);
        const DecodedPng frame = frametest::PlayFrame3(root.Path(), log);
        ASSERT_EQ(frame.width, uint32_t(kScreenWidth)) << log;
        EXPECT_NE(log.find("Sample: tinted Tinted"), std::string::npos) << log;
        // The quad spans x in [2, 4] and y in [1, 3]: its centre and points well inside it.
        for (const Pixel p : {At(3.0f, 2.0f), At(2.1f, 1.1f), At(3.9f, 2.9f)})
            ExpectNear(frame, p, tint.r, tint.g, tint.b, tint.field);
        // Beyond its edges the background shows; the camera left at the origin would have shown
        // it at the centre too.
        for (const Pixel p : {At(1.9f, 2.0f), At(4.1f, 2.0f), At(3.0f, 3.1f), At(3.0f, 0.9f), At(0.0f, 0.0f)})
            EXPECT_EQ(Rgb(frame, p), "51,102,153") << p.x << "," << p.y;
    }
}
} // namespace
#endif
