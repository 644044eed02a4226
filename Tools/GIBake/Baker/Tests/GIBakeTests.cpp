// The GI precompute of a scene description: points per charted texel, the texel and material
// maps, bounce weights worked out here from the geometry, occlusion, determinism, and the
// descriptions refused.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "Tools/GIBake/Baker/GIBake.h"

namespace
{
// Two unit quads facing each other one apart (z = 0 up, z = 1 down), each 2 x 1 texels, side by
// side in a 4 x 1 albedo space.
const char* kFacing = R"({
    "systems": [ { "name": "room", "albedoSize": [4, 1], "quads": [
        { "origin": [0, 0, 0], "u": [1, 0, 0], "v": [0, 1, 0], "chart": [0, 0, 2, 1] },
        { "origin": [0, 0, 1], "u": [0, 1, 0], "v": [1, 0, 0], "chart": [2, 0, 2, 1] } ] } ],
    "probeSets": [ { "name": "probes", "positions": [[0.5, 0.5, 0.5], [1, 2, 3]] } ]
})";

gibake::Scene Parse(const std::string& text)
{
    gibake::Scene scene;
    std::string problem;
    EXPECT_TRUE(gibake::ParseScene(text, scene, problem)) << problem;
    return scene;
}

float Weight(const GISystemFiles& files, uint32_t to, uint32_t from)
{
    for (const GIBounceWeight& w : files.weights)
        if (w.to == to && w.from == from)
            return w.weight;
    return -1.0f;
}
} // namespace

TEST(GIBakeTest, FacingQuadsGiveAPointPerTexelAndTheirFormFactors)
{
    const gibake::Scene scene = Parse(kFacing);
    const GISystemFiles files = gibake::BakeSystem(scene, 0);
    ASSERT_EQ(files.clusterCount, 4u);
    EXPECT_EQ(files.outputWidth, 8);
    EXPECT_EQ(files.outputHeight, 2);
    // Normals: the first quad's u x v = +z, the second's = -z.
    const float normals[12] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, -1};
    ASSERT_EQ(files.pointNormals.size(), 12u);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(files.pointNormals[size_t(i)], normals[i]) << i;
    // Output texel (x, y) shows the point of albedo texel (x / 2, y / 2).
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(files.texelPoints[size_t(y * 8 + x)], uint32_t(x / 2));
    // Point 0 sits at (0.25, 0.5, 0); points 2 and 3 of the upper quad at (0.5, 0.25, 1) and
    // (0.5, 0.75, 1), each a patch of area 0.5.
    auto formFactor = [](float dx, float dy, float dz) {
        const float r2 = dx * dx + dy * dy + dz * dz, cosine = std::fabs(dz) / std::sqrt(r2);
        return std::min(1.0f, cosine * cosine * 0.5f / (3.14159265358979f * r2));
    };
    EXPECT_NEAR(Weight(files, 0, 2), formFactor(0.25f, -0.25f, 1), 1e-6f);
    EXPECT_NEAR(Weight(files, 0, 3), formFactor(0.25f, 0.25f, 1), 1e-6f);
    EXPECT_NEAR(Weight(files, 2, 0), formFactor(0.25f, -0.25f, 1), 1e-6f);
    // Points of one plane do not see each other.
    EXPECT_EQ(Weight(files, 0, 1), -1.0f);
    EXPECT_EQ(files.weights.size(), 8u);
    // The material map: 4 x 1 texels, one per point, and one instance per quad of two points.
    const std::vector<uint8_t>& map = files.materialMap;
    ASSERT_GE(map.size(), 8u + 16u + 4u + 2u * 24u);
    uint32_t words[6];
    std::memcpy(words, map.data(), sizeof(words));
    EXPECT_EQ(words[0], 4u);
    EXPECT_EQ(words[1], 1u);
    for (uint32_t t = 0; t < 4; ++t)
        EXPECT_EQ(words[2 + t], t);
    // The ECM grid at the render's size holds the quad index plus one.
    ASSERT_EQ(files.ecmWidth, 8);
    EXPECT_EQ(files.ecm[0], 1u);
    EXPECT_EQ(files.ecm[size_t(8 + 7)], 2u);
}

TEST(GIBakeTest, AQuadBetweenTwoPointsHidesThemFromEachOther)
{
    const std::string blocked = R"({ "systems": [
        { "name": "room", "albedoSize": [4, 1], "quads": [
            { "origin": [0, 0, 0], "u": [1, 0, 0], "v": [0, 1, 0], "chart": [0, 0, 2, 1] },
            { "origin": [0, 0, 1], "u": [0, 1, 0], "v": [1, 0, 0], "chart": [2, 0, 2, 1] } ] },
        { "name": "screen", "albedoSize": [1, 1], "quads": [
            { "origin": [-1, -1, 0.5], "u": [3, 0, 0], "v": [0, 3, 0], "chart": [0, 0, 1, 1] } ] } ] })";
    const GISystemFiles files = gibake::BakeSystem(Parse(blocked), 0);
    EXPECT_TRUE(files.weights.empty());
}

TEST(GIBakeTest, TheSameDescriptionGivesTheSameFilesAndABoxSixFaces)
{
    const std::string box = R"({ "systems": [ { "name": "crate", "albedoSize": [6, 1], "boxes": [
        { "center": [0, 0, 0], "size": [1, 2, 3], "charts": [[0,0,1,1],[1,0,1,1],[2,0,1,1],[3,0,1,1],[4,0,1,1],[5,0,1,1]] } ] } ] })";
    const gibake::Scene scene = Parse(box);
    const GIFileList first = WriteGISystemFiles(gibake::BakeSystem(scene, 0));
    const GIFileList second = WriteGISystemFiles(gibake::BakeSystem(Parse(box), 0));
    EXPECT_EQ(first, second);
    const GISystemFiles files = gibake::BakeSystem(scene, 0);
    ASSERT_EQ(files.clusterCount, 6u);
    // Outward normals in the order -x, +x, -y, +y, -z, +z; the faces of a box see none of each other.
    const float normals[18] = {-1, 0, 0, 1, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, -1, 0, 0, 1};
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(files.pointNormals[size_t(i)], normals[i]) << i;
    EXPECT_TRUE(files.weights.empty());
    // Probe sets keep their positions, four floats each.
    const GIProbeSetFiles probes = gibake::BakeProbeSet(Parse(kFacing), 0);
    EXPECT_EQ(probes.positions, (std::vector<float>{0.5f, 0.5f, 0.5f, 0, 1, 2, 3, 0}));
}

TEST(GIBakeTest, DescriptionsThatAreNotOneAreRefused)
{
    struct Case
    {
        const char* text;
        const char* problem;
    } cases[] = {
        {"{", "not JSON"},
        {R"({ "systems": [ { "albedoSize": [4, 4] } ] })", "a system needs"},
        {R"({ "systems": [ { "name": "a", "albedoSize": [0, 4] } ] })", "out of 1..4096"},
        {R"({ "systems": [ { "name": "a", "albedoSize": [2, 2], "quads": [ { "origin": [0,0,0], "u": [1,0,0], "v": [0,1,0], "chart": [1, 0, 2, 1] } ] } ] })",
         "leaves its albedo space"},
        {R"({ "systems": [ { "name": "a", "albedoSize": [2, 2], "quads": [ { "origin": [0,0], "u": [1,0,0], "v": [0,1,0], "chart": [0,0,1,1] } ] } ] })",
         "\"origin\" must be"},
        {R"({ "probeSets": [ { "name": "p", "positions": [[1, 2]] } ] })", "a probe position"},
    };
    for (const Case& c : cases)
    {
        gibake::Scene scene;
        std::string problem;
        EXPECT_FALSE(gibake::ParseScene(c.text, scene, problem)) << c.text;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
}
