// The shadow scene (Samples/GameData/tests/shadows) on the OpenGL ES device over Mesa: built by the data
// tool with the game's shaders beside it, played by the player, and its captured frame compared
// with colours worked out here from the scene's values. An orthographic camera of size 5 looks
// straight down on the 10 x 10 plane at y 0 (screen x is world x, screen up world z, 133.4 pixels
// a unit) with black ambient; the unit cube stands on the origin; the white directional light of
// intensity 1 travels along (sin 30, -cos 30, 0) and casts hard shadows of strength 0.6. Lit
// diffuse surfaces read albedo x cos 30; the cube's shadow falls on the plane for 0.5 < x <
// 0.5 + tan 30 and |z| < 0.5, where the plane reads its lit colour x (1 - 0.6).
#include <gtest/gtest.h>
#include <cmath>
#include <fstream>
#include <string>
#include "Runtime/Camera/RenderLoops/Tests/FramesOnMesa.h"
#include "Tests/Fixtures/GameDataScene.h"
#include "Tests/Fixtures/TemporaryFolder.h"

#if defined(VX_BRELLIX_PATH) && defined(VX_VXDATA_PATH) && defined(VX_GAMEDATA_DIR)
namespace
{
using namespace frametest;

constexpr float kPixelsPerUnit = kScreenHeight / 10.0f;
const float kCosine = std::cos(30.0f * 3.14159265f / 180.0f); // the light against the plane's and the cube top's normal
constexpr float kShadowStrength = 0.6f;

struct Albedo
{
    float r, g, b;
};
constexpr Albedo kGround{0.8f, 0.6f, 0.4f}, kBox{0.2f, 0.4f, 0.9f};

void ExpectLit(const DecodedPng& frame, float x, float z, const Albedo& a, float attenuation, const char* what)
{
    const float k = 255.0f * kCosine * attenuation;
    ExpectNear(frame, ScreenPixel(x, z, kPixelsPerUnit), a.r * k, a.g * k, a.b * k, what);
}

TEST(ShadowFramesOnMesa, TheCubesShadowDarkensThePlaneByTheStrengthAndNothingElse)
{
    TemporaryFolder root{"vx-shadow-frames"};
    CopyGameDataTestScene(VX_GAMEDATA_DIR, "shadows", root.Path() / "GameData");
    std::string log;
    const DecodedPng frame = PlayFrame3(root.Path(), log);
    ASSERT_EQ(frame.width, uint32_t(kScreenWidth)) << log;
    ASSERT_EQ(frame.height, uint32_t(kScreenHeight));

    const float shadowEnd = 0.5f + std::tan(30.0f * 3.14159265f / 180.0f);
    ExpectLit(frame, 0.8f, 0.0f, kGround, 1.0f - kShadowStrength, "in the shadow");
    ExpectLit(frame, 0.6f, 0.3f, kGround, 1.0f - kShadowStrength, "in the shadow, near the cube");
    ExpectLit(frame, shadowEnd - 0.05f, -0.3f, kGround, 1.0f - kShadowStrength, "in the shadow, near its far edge");
    ExpectLit(frame, -1.5f, 0.0f, kGround, 1.0f, "on the light's side of the cube");
    ExpectLit(frame, shadowEnd + 0.1f, 0.0f, kGround, 1.0f, "past the shadow");
    ExpectLit(frame, 0.8f, 0.7f, kGround, 1.0f, "beside the shadow");
    ExpectLit(frame, 0.0f, 0.0f, kBox, 1.0f, "the cube's top, lit without shadowing itself");
    ExpectLit(frame, 0.4f, -0.4f, kBox, 1.0f, "the cube's top near its shadowed corner");
    // What the shadow maps take from the per-frame job memory goes back within the frame.
    EXPECT_EQ(log.find("likely a leak"), std::string::npos) << log;
}

// The same scene with cascaded shadow maps on in every tier and a perspective camera of 60 degrees
// in the same place: the default quality level splits the 150-unit shadow distance into four
// cascades and the directional shadow reaches the plane through the screen-space mask. Seen from
// 10 units up, a point at height y lies (h / 2) / ((10 - y) tan 30) pixels a unit from the centre.
void ExpectLitInPerspective(const DecodedPng& frame, float x, float y, float z, const Albedo& a, float attenuation, const char* what)
{
    const float pixelsPerUnit = (kScreenHeight / 2.0f) / ((10.0f - y) * std::tan(30.0f * 3.14159265f / 180.0f));
    const float k = 255.0f * kCosine * attenuation;
    ExpectNear(frame, ScreenPixel(x, z, pixelsPerUnit), a.r * k, a.g * k, a.b * k, what);
}

TEST(ShadowFramesOnMesa, CascadedShadowsDarkenThePlaneThroughTheScreenSpaceMask)
{
    TemporaryFolder root{"vx-cascade-frames"};
    const fs::path game = root.Path() / "GameData";
    CopyGameDataTestScene(VX_GAMEDATA_DIR, "shadows", game);
    std::string project = ReadText(game / "project.json");
    for (const char* tier : {"\"m_TierSettings_Tier1\": { \"renderingPath\": 1", "\"m_TierSettings_Tier2\": { \"renderingPath\": 1",
                             "\"m_TierSettings_Tier3\": { \"renderingPath\": 1"})
        Replace(project, tier, std::string(tier) + ", \"useCascadedShadowMaps\": true");
    Replace(project, "\"m_TierSettings_Tier1\"",
            "\"m_ScreenSpaceShadows\": { \"m_Mode\": 1, \"m_Shader\": { \"$ref\": \"global:screenSpaceShadows\" } }, \"m_TierSettings_Tier1\"");
    Replace(project, "\"assets\": [",
            "\"assets\": [ { \"class\": \"Shader\", \"id\": \"screenSpaceShadows\", \"name\": \"Hidden/Internal-ScreenSpaceShadows\", "
            "\"fields\": { \"description\": \"shaders/Internal-ScreenSpaceShadows/shader.json\" } },");
    std::ofstream(game / "project.json", std::ios::binary) << project;
    std::string scene = ReadText(game / "levels/shadows.json");
    Replace(scene, "\"orthographic\": true, \"orthographic size\": 5", "\"orthographic\": false, \"field of view\": 60");
    std::ofstream(game / "levels/shadows.json", std::ios::binary) << scene;
    std::string log;
    const DecodedPng frame = PlayFrame3(root.Path(), log);
    ASSERT_EQ(frame.width, uint32_t(kScreenWidth)) << log;
    ASSERT_EQ(frame.height, uint32_t(kScreenHeight));

    const float shadowEnd = 0.5f + std::tan(30.0f * 3.14159265f / 180.0f);
    ExpectLitInPerspective(frame, 0.8f, 0.0f, 0.0f, kGround, 1.0f - kShadowStrength, "in the shadow");
    ExpectLitInPerspective(frame, shadowEnd - 0.05f, 0.0f, -0.3f, kGround, 1.0f - kShadowStrength, "in the shadow, near its far edge");
    ExpectLitInPerspective(frame, -1.5f, 0.0f, 0.0f, kGround, 1.0f, "on the light's side of the cube");
    ExpectLitInPerspective(frame, shadowEnd + 0.1f, 0.0f, 0.0f, kGround, 1.0f, "past the shadow");
    ExpectLitInPerspective(frame, 0.8f, 0.0f, 0.8f, kGround, 1.0f, "beside the shadow");
    ExpectLitInPerspective(frame, 3.0f, 0.0f, 3.0f, kGround, 1.0f, "far out on the plane");
    ExpectLitInPerspective(frame, 0.0f, 1.0f, 0.0f, kBox, 1.0f, "the cube's top, lit without shadowing itself");
}

// The same scene lit by a white spot or point light of range 20 and intensity 1 at (-2, 3, 0)
// instead of the sun, with the same hard shadow; the spot is aimed along (1, -1, 0) with a
// 120-degree cone and a white cookie. Without a directional light the base pass adds black
// ambient only; the light's added pass lights a point P of the plane by cos = 3 / |L - P| and the
// falloff 1 / (1 + 25 |L - P|^2 / 20^2). The cube's shadow, from the light through its edges,
// covers 0.5 < x < 1.75 at z = 0 and |z| < 0.6 at x = 1.
void ExpectLitFromLamp(const DecodedPng& frame, float x, float z, float attenuation, const char* what)
{
    const float dx = -2.0f - x, dy = 3.0f, dz = -z;
    const float d2 = dx * dx + dy * dy + dz * dz;
    const float k = 255.0f * (dy / std::sqrt(d2)) * (1.0f / (1.0f + 25.0f * d2 / 400.0f)) * attenuation;
    ExpectNear(frame, ScreenPixel(x, z, kPixelsPerUnit), kGround.r * k, kGround.g * k, kGround.b * k, what);
}

TEST(ShadowFramesOnMesa, ASpotOrPointLightsShadowDarkensThePlaneInItsAddedPass)
{
    struct Case
    {
        const char* name;
        const char* light;
    } cases[] = {
        {"spot", "\"m_Type\": 0, \"m_Range\": 20, \"m_SpotAngle\": 120, \"m_Intensity\": 1,"},
        {"point", "\"m_Type\": 2, \"m_Range\": 20, \"m_Intensity\": 1,"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TemporaryFolder root{"vx-lamp-shadow-frames"};
        const fs::path game = root.Path() / "GameData";
        CopyGameDataTestScene(VX_GAMEDATA_DIR, "shadows", game);
        fs::copy_file(fs::path(VX_GAMEDATA_DIR) / "tests/flares/images/white.png", game / "images/white.png");
        std::string project = ReadText(game / "project.json");
        Replace(project, "\"assets\": [",
                "\"assets\": [ { \"class\": \"Texture2D\", \"id\": \"white\", \"name\": \"White\", "
                "\"fields\": { \"image\": \"images/white.png\", \"format\": \"RGBA32\", \"filterMode\": 0 } },");
        std::ofstream(game / "project.json", std::ios::binary) << project;
        std::string scene = ReadText(game / "levels/shadows.json");
        Replace(scene, "\"m_AmbientMode\": 3,", "\"m_SpotCookie\": { \"$ref\": \"global:white\" }, \"m_AmbientMode\": 3,");
        Replace(scene, "{ \"x\": 0, \"y\": 5, \"z\": 0 }", "{ \"x\": -2, \"y\": 3, \"z\": 0 }");
        // +z turned 45 degrees down about x, then 90 degrees about y: (1, -1, 0) / sqrt 2.
        Replace(scene, "{ \"x\": 0.6830127, \"y\": 0.1830127, \"z\": 0.1830127, \"w\": 0.6830127 }",
                "{ \"x\": 0.2705981, \"y\": 0.6532815, \"z\": -0.2705981, \"w\": 0.6532815 }");
        Replace(scene, "\"m_Type\": 1, \"m_Intensity\": 1,", c.light);
        // A point light's bias counts in ranges: 0.005 of 20 units.
        Replace(scene, "\"m_Strength\": 0.6", "\"m_Strength\": 0.6, \"m_Bias\": 0.005");
        std::ofstream(game / "levels/shadows.json", std::ios::binary) << scene;
        std::string log;
        const DecodedPng frame = PlayFrame3(root.Path(), log);
        ASSERT_EQ(frame.width, uint32_t(kScreenWidth)) << log;
        ASSERT_EQ(frame.height, uint32_t(kScreenHeight));

        ExpectLitFromLamp(frame, 1.0f, 0.0f, 1.0f - kShadowStrength, "in the shadow");
        ExpectLitFromLamp(frame, 1.4f, 0.2f, 1.0f - kShadowStrength, "in the shadow, further out");
        ExpectLitFromLamp(frame, 2.2f, 0.0f, 1.0f, "past the shadow");
        ExpectLitFromLamp(frame, 1.0f, 0.9f, 1.0f, "beside the shadow");
        ExpectLitFromLamp(frame, -1.0f, -0.5f, 1.0f, "on the light's side of the cube");
    }
}
} // namespace
#endif
