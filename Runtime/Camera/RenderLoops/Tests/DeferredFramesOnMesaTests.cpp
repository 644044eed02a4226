// The deferred paths' frames on the OpenGL ES device over Mesa: the game's lit scene
// (Samples/GameData/levels/lit.json) built by the data tool and played by the player with its camera on
// rendering path 1, 2 or 3, its captured frame read back and compared with the Lambert values worked
// out here. A perspective camera of 60 degrees at z -10 looks along +z at an 8 x 8 plane of albedo
// (0.8, 0.6, 0.4) facing it; the white directional light of intensity 1 is tilted 60 degrees
// from the view axis, so N.L = 0.5.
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

constexpr float kAlbedo[3] = {0.8f, 0.6f, 0.4f};

// The pixel that sees the plane's point (x, y, 0) through the camera: tan(30 degrees) x 10
// units span half the screen's height, and the aspect the width.
Pixel PlanePixel(float x, float y)
{
    const float halfHeight = 10.0f * std::tan(30.0f * 3.14159265f / 180.0f);
    const float halfWidth = halfHeight * float(kScreenWidth) / float(kScreenHeight);
    return Pixel{int(std::floor(kScreenWidth / 2.0f + x / halfWidth * kScreenWidth / 2.0f)),
                 int(std::floor(kScreenHeight / 2.0f - y / halfHeight * kScreenHeight / 2.0f))};
}

// Each channel within two of the expected value.
void ExpectWithinTwo(const DecodedPng& frame, Pixel p, const float expected[3], const char* what)
{
    const uint8_t* c = PixelBytes(frame, p);
    for (int k = 0; k < 3; ++k)
        EXPECT_LE(std::abs(float(c[k]) - expected[k]), 2.0f) << what << " at " << p.x << "," << p.y << ": " << Rgb(frame, p);
}

// The plane under the flat ambient of 0.2, which the ambient probe holds in linear space; the
// linear level is returned.
float AmbientOfGrey02(float out[3])
{
    const float sky = std::pow((0.2f + 0.055f) / 1.055f, 2.4f);
    for (int k = 0; k < 3; ++k)
        out[k] = kAlbedo[k] * sky * 255.0f;
    return sky;
}

class DeferredFramesOnMesa : public testing::Test
{
protected:
    TemporaryFolder root{"vx-deferred-frames"};
    std::string log;

    // The game's sources with the lit scene as the only one, its camera on `path`, the ambient and
    // the sun's colour grey levels, the lamp's intensity.
    void WriteScene(int path, const std::string& ambient, const std::string& sun, const std::string& lampIntensity)
    {
        const fs::path source = root.Path() / "GameData";
        fs::remove_all(source);
        fs::copy(VX_GAMEDATA_DIR, source, fs::copy_options::recursive);
        std::string scene = ReadText(source / "levels/lit.json");
        Replace(scene, R"("m_RenderingPath": 1)", R"("m_RenderingPath": )" + std::to_string(path));
        Replace(scene, R"("m_AmbientSkyColor": { "r": 0.2, "g": 0.2, "b": 0.2, "a": 1 })",
                R"("m_AmbientSkyColor": { "r": )" + ambient + R"(, "g": )" + ambient + R"(, "b": )" + ambient + R"(, "a": 1 })");
        Replace(scene, R"("m_Type": 1, "m_Color": { "r": 1, "g": 1, "b": 1, "a": 1 }, "m_Intensity": 1)",
                R"("m_Type": 1, "m_Color": { "r": )" + sun + R"(, "g": )" + sun + R"(, "b": )" + sun + R"(, "a": 1 }, "m_Intensity": 1)");
        Replace(scene, R"("m_Type": 2, "m_Color": { "r": 1, "g": 0, "b": 0, "a": 1 }, "m_Intensity": 0)",
                R"("m_Type": 2, "m_Color": { "r": 1, "g": 0, "b": 0, "a": 1 }, "m_Intensity": )" + lampIntensity);
        std::ofstream(source / "levels/lit.json") << scene;
        std::string project = ReadText(source / "project.json");
        Replace(project, R"("scenes": ["Levels/Boot", "Levels/Arrival"])", R"("scenes": ["Levels/Lit"])");
        Replace(project, R"("scenes": ["levels/boot.json", "levels/arrival.json"])", R"("scenes": ["levels/lit.json"])");
        std::ofstream(source / "project.json") << project;
    }
    DecodedPng PlayFrame3() { return frametest::PlayFrame3(root.Path(), log); }
};

TEST_F(DeferredFramesOnMesa, ADirectionalLightOnADiffusePlaneReadsTheLambertValueInEveryPath)
{
    // albedo x N.L x 1, without ambient, in 8 bits.
    float lambert[3];
    for (int k = 0; k < 3; ++k)
        lambert[k] = kAlbedo[k] * 0.5f * 255.0f;
    const Pixel points[] = {PlanePixel(0, 0), PlanePixel(-2.5f, 1.5f), PlanePixel(3, -3)};
    for (int path : {1, 2, 3})
    {
        WriteScene(path, "0", "1", "0");
        const DecodedPng frame = PlayFrame3();
        ASSERT_EQ(frame.width, uint32_t(kScreenWidth)) << "path " << path;
        EXPECT_EQ(Rgb(frame, Pixel{5, 5}), "51,102,153") << "the background, path " << path;
        for (const Pixel& p : points)
            ExpectWithinTwo(frame, p, lambert, path == 1 ? "forward" : path == 2 ? "legacy deferred"
                                                                                 : "deferred");
    }
}

TEST_F(DeferredFramesOnMesa, APointLightLightsOnlyThePixelsInsideItsRange)
{
    // The sun off, a flat ambient of 0.2 and the red lamp of range 2 at (2, 2, -0.5): on the plane
    // its reach is a disc of radius sqrt(4 - 0.25) = 1.94 around (2, 2).
    WriteScene(3, "0.2", "0", "1");
    const DecodedPng frame = PlayFrame3();
    ASSERT_EQ(frame.width, uint32_t(kScreenWidth));
    float ambient[3];
    const float sky = AmbientOfGrey02(ambient);
    ExpectWithinTwo(frame, PlanePixel(-0.1f, 2), ambient, "just outside the range");
    ExpectWithinTwo(frame, PlanePixel(2, -1), ambient, "far from the lamp");
    // Under the lamp: 0.5 away, so x = 0.0625 and the falloff 1 / (1 + 25 x); N.L 1; red only.
    const float under[3] = {(kAlbedo[0] * sky + kAlbedo[0] / (1.0f + 25.0f * 0.0625f)) * 255.0f, ambient[1], ambient[2]};
    ExpectWithinTwo(frame, PlanePixel(2, 2), under, "under the lamp");
    // 1 from the lamp's foot: x = (1 + 0.25) / 4 = 0.3125.
    const float aside[3] = {(kAlbedo[0] * sky + kAlbedo[0] * (0.5f / std::sqrt(1.25f)) / (1.0f + 25.0f * 0.3125f)) * 255.0f, ambient[1], ambient[2]};
    ExpectWithinTwo(frame, PlanePixel(1, 2), aside, "one unit aside");
}
TEST_F(DeferredFramesOnMesa, ASpotLightLightsItsConeOnly)
{
    // The lamp as a spot of range 5 and 30 degrees at (2, 2, -3) looking along +z: on the plane its
    // cone is a disc of radius 3 tan 15 = 0.80 around (2, 2), where x = 9 / 25.
    WriteScene(3, "0.2", "0", "1");
    const fs::path file = root.Path() / "GameData/levels/lit.json";
    std::string scene = ReadText(file);
    Replace(scene, R"("m_LocalPosition": { "x": 2, "y": 2, "z": -0.5 })", R"("m_LocalPosition": { "x": 2, "y": 2, "z": -3 })");
    Replace(scene, R"("m_Type": 2, "m_Color")", R"("m_SpotAngle": 30, "m_Type": 0, "m_Color")");
    Replace(scene, R"("m_Range": 2)", R"("m_Range": 5)");
    std::ofstream(file) << scene;
    const DecodedPng frame = PlayFrame3();
    ASSERT_EQ(frame.width, uint32_t(kScreenWidth));
    float ambient[3];
    const float sky = AmbientOfGrey02(ambient);
    const float centre[3] = {(kAlbedo[0] * sky + kAlbedo[0] / (1.0f + 25.0f * 0.36f)) * 255.0f, ambient[1], ambient[2]};
    ExpectWithinTwo(frame, PlanePixel(2, 2), centre, "the cone's centre");
    ExpectWithinTwo(frame, PlanePixel(3, 2), ambient, "outside the cone, inside the range");
    EXPECT_GT(PixelBytes(frame, PlanePixel(2.7f, 2))[0], ambient[0] + 10.0f) << "inside the cone's edge";
}
} // namespace
#endif
