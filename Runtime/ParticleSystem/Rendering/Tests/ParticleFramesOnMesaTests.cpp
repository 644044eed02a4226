// The particle scenes (Samples/GameData/tests/particles) on the OpenGL ES device over Mesa: built by the
// data tool with the game's shaders, played by the player, and the captured frames compared
// with what the scene's values give. An orthographic camera of size 5 on the 1334-pixel-high
// screen (133.4 pixels a unit) clears to (0, 0, 0.2); each particle is a camera-facing square of
// its start size, its colour blended by its alpha over the clear colour; a ribbon is a band of its
// width between the particles it joins.
#include <gtest/gtest.h>
#include <cmath>
#include <filesystem>
#include <string>
#include "Runtime/Camera/RenderLoops/Tests/FramesOnMesa.h"
#include "Tests/Fixtures/GameDataScene.h"
#include "Tests/Fixtures/TemporaryFolder.h"

#if defined(VX_BRELLIX_PATH) && defined(VX_VXDATA_PATH) && defined(VX_GAMEDATA_DIR)
namespace
{
namespace fs = std::filesystem;
using namespace frametest;

constexpr float kPixelsPerUnit = kScreenHeight / 10.0f;
constexpr float kClear[3] = {0, 0, 0.2f * 255};

struct StillParticle
{
    const char* name;
    float x, y, size;
    float colour[4];
};
constexpr StillParticle kStill[] = {
    {"A", -1.5f, 2.0f, 1.0f, {1, 0, 0, 0.5f}},
    {"B", 1.0f, 0.0f, 1.5f, {0, 1, 0, 0.5f}},
    {"C", 0.0f, -2.5f, 0.6f, {1, 1, 1, 0.5f}},
};

// A channel as the vertex colour carries it: clamped, times 255, plus a half, truncated.
float Byte(float value) { return std::floor(std::fmin(std::fmax(value, 0.0f), 1.0f) * 255.0f + 0.5f); }

// Source alpha over the clear colour, in bytes.
float Over(float colour, float alpha, float clear)
{
    const float a = Byte(alpha) / 255.0f;
    return Byte(colour) * a + clear * (1.0f - a);
}

float WorldX(int column) { return (column + 0.5f - kScreenWidth / 2.0f) / kPixelsPerUnit; }
float WorldY(int row) { return (kScreenHeight / 2.0f - (row + 0.5f)) / kPixelsPerUnit; }

class ParticleFramesOnMesa : public testing::Test
{
protected:
    TemporaryFolder root{"vx-particle-frames"};

    void WriteScene(const char* level)
    {
        CopyGameDataTestScene(VX_GAMEDATA_DIR, "particles", root.Path() / "GameData");
        const fs::path project = root.Path() / "GameData/project.json";
        std::string text = ReadText(project);
        Replace(text, "levels/particles.json", level);
        std::ofstream(project, std::ios::binary) << text;
    }

    // The frames captured of a run of `frames` frames, decoded in the order asked.
    std::vector<DecodedPng> Play(int frames, const std::vector<int>& captures, std::string& log, const std::vector<std::string>& prefix = {})
    {
        const fs::path bundle = root.Path() / "bundle";
        fs::remove_all(bundle);
        fs::create_directories(bundle);
        const shelltest::ProcessRun built =
            shelltest::Spawn({VX_VXDATA_PATH, "--quiet", (root.Path() / "GameData").string(), (bundle / "Data").string()}, root.Path() / "vxdata.log");
        EXPECT_EQ(built.exitCode, 0) << built.output;
        std::string list;
        for (int frame : captures)
            list += (list.empty() ? "" : ",") + std::to_string(frame);
        std::vector<std::string> arguments = prefix;
        for (const std::string& a : {std::string(VX_BRELLIX_PATH), std::string("-bundle"), bundle.string(), std::string("-frames"), std::to_string(frames),
                                     std::string("-capture"), (bundle / "frames").string(), std::string("-capture-frames"), list})
            arguments.push_back(a);
        const shelltest::ProcessRun run = shelltest::Spawn(arguments, root.Path() / "player.log");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        log = run.output;
        std::vector<DecodedPng> out;
        for (int frame : captures)
        {
            char name[32];
            std::snprintf(name, sizeof(name), "frame-%06d.png", frame);
            out.push_back(shelltest::DecodePng(bundle / "frames" / name));
        }
        return out;
    }
};

TEST_F(ParticleFramesOnMesa, EachParticleCoversTheSquareItsSizeProjectsAtHalfAlpha)
{
    WriteScene("levels/particles.json");
    std::string log;
    const std::vector<DecodedPng> frames = Play(4, {3}, log);
    const DecodedPng& frame = frames[0];
    ASSERT_EQ(frame.width, uint32_t(kScreenWidth)) << log;
    ASSERT_EQ(frame.height, uint32_t(kScreenHeight));
    EXPECT_TRUE(IsNear(frame, Pixel{5, 5}, kClear[0], kClear[1], kClear[2])) << Rgb(frame, Pixel{5, 5});

    for (const StillParticle& p : kStill)
    {
        const float r = Over(p.colour[0], p.colour[3], kClear[0]);
        const float g = Over(p.colour[1], p.colour[3], kClear[1]);
        const float b = Over(p.colour[2], p.colour[3], kClear[2]);
        // Every pixel about the square: inside when its centre is half a pixel within the edges,
        // outside when half a pixel beyond them; the edge pixels themselves are left to the rasteriser.
        const float half = p.size / 2, margin = 0.5f / kPixelsPerUnit;
        const Pixel from = ScreenPixel(p.x - half - 0.1f, p.y + half + 0.1f, kPixelsPerUnit);
        const Pixel to = ScreenPixel(p.x + half + 0.1f, p.y - half - 0.1f, kPixelsPerUnit);
        int inside = 0, wrong = 0;
        std::string first;
        for (int row = from.y; row <= to.y; ++row)
            for (int column = from.x; column <= to.x; ++column)
            {
                const float dx = std::fabs(WorldX(column) - p.x), dy = std::fabs(WorldY(row) - p.y);
                const bool in = dx < half - margin && dy < half - margin;
                const bool out = dx > half + margin || dy > half + margin;
                if (!in && !out)
                    continue;
                inside += in;
                const Pixel at{column, row};
                const bool ok = in ? IsNear(frame, at, r, g, b) : IsNear(frame, at, kClear[0], kClear[1], kClear[2]);
                if (!ok && wrong++ == 0)
                    first = std::to_string(column) + "," + std::to_string(row) + ": " + Rgb(frame, at);
            }
        EXPECT_EQ(wrong, 0) << p.name << " first at " << first << " for " << r << "," << g << "," << b;
        const float side = p.size * kPixelsPerUnit - 1;
        EXPECT_GE(inside, int(side * side) - 4 * int(side)) << p.name;
    }
}

TEST_F(ParticleFramesOnMesa, OldestInFrontDrawsTheOlderParticleOverTheYounger)
{
    WriteScene("levels/sorted.json");
    std::string log;
    const std::vector<DecodedPng> frames = Play(26, {25}, log);
    const DecodedPng& frame = frames[0];
    ASSERT_EQ(frame.width, uint32_t(kScreenWidth)) << log;
    const float red[3] = {255, 0, 0}, blue[3] = {0, 0, 255};
    // `top` over `under` over the clear colour, both at half alpha.
    auto layered = [](const float* top, const float* under, int c) { return Over(top[c] / 255, 0.5f, Over(under[c] / 255, 0.5f, kClear[c])); };
    const Pixel sorted = ScreenPixel(-1.3f, 0.1f, kPixelsPerUnit), unsorted = ScreenPixel(1.3f, 0.1f, kPixelsPerUnit);
    ExpectNear(frame, sorted, layered(red, blue, 0), layered(red, blue, 1), layered(red, blue, 2), "the older, red, in front");
    ExpectNear(frame, unsorted, layered(blue, red, 0), layered(blue, red, 1), layered(blue, red, 2), "emission order: the younger, blue, last");
}

// The centre of the pixels that differ from the clear colour, in world units.
bool QuadCentre(const DecodedPng& frame, float& x, float& y)
{
    double sx = 0, sy = 0;
    int n = 0;
    for (int row = 0; row < int(frame.height); ++row)
        for (int column = 0; column < int(frame.width); ++column)
            if (!IsNear(frame, Pixel{column, row}, kClear[0], kClear[1], kClear[2]))
            {
                sx += WorldX(column);
                sy += WorldY(row);
                ++n;
            }
    if (n == 0)
        return false;
    x = float(sx / n);
    y = float(sy / n);
    return true;
}

TEST_F(ParticleFramesOnMesa, AThrownParticleMovesAlongXAndFallsByTheIntegratedGravity)
{
    WriteScene("levels/thrown.json");
    std::string log;
    const std::vector<DecodedPng> frames = Play(51, {20, 35, 50}, log);
    float x[3], y[3];
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(QuadCentre(frames[size_t(i)], x[i], y[i])) << "frame " << i << "\n"
                                                               << log;
    // 15 frames at the player's default 30 a second; 2 units a second along x, a fifth of 9.81 down.
    const float t = 15.0f / 30.0f, v = 2.0f, g = 0.2f * 9.81f;
    const float pixel = 1.0f / kPixelsPerUnit;
    EXPECT_NEAR(x[1] - x[0], v * t, pixel);
    EXPECT_NEAR(x[2] - x[1], v * t, pixel);
    EXPECT_NEAR(y[2] - 2 * y[1] + y[0], -g * t * t, 2 * pixel);

    // The frames are the same bytes when the player runs on two cores.
    const std::vector<DecodedPng> again = Play(51, {20, 35, 50}, log, {"/usr/bin/taskset", "-c", "0,1"});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(again[size_t(i)].rgba, frames[size_t(i)].rgba) << "frame " << i;
}
TEST_F(ParticleFramesOnMesa, AStraightRibbonOfThreeParticlesCoversTheBandItsWidthGives)
{
    WriteScene("levels/ribbon.json");
    std::string log;
    const std::vector<DecodedPng> frames = Play(46, {45}, log);
    const DecodedPng& frame = frames[0];
    ASSERT_EQ(frame.width, uint32_t(kScreenWidth)) << log;
    // Emitted at 0, 0.5 and 1 s from x = -2 at 2 units a second: at 1.5 s the particles sit at
    // x = 1, 0 and -1, and the ribbon between the oldest and the youngest is 0.5 wide about y = 0.
    const float r = Over(0, 0.5f, kClear[0]), g = Over(1, 0.5f, kClear[1]), b = Over(1, 0.5f, kClear[2]);
    const float half = 0.25f, margin = 0.5f / kPixelsPerUnit;
    int inside = 0, wrong = 0;
    std::string first;
    const Pixel from = ScreenPixel(-0.8f, 0.6f, kPixelsPerUnit), to = ScreenPixel(0.8f, -0.6f, kPixelsPerUnit);
    for (int row = from.y; row <= to.y; ++row)
        for (int column = from.x; column <= to.x; ++column)
        {
            const float dy = std::fabs(WorldY(row));
            const bool in = dy<half - margin, out = dy> half + margin;
            if (!in && !out)
                continue;
            inside += in;
            const Pixel at{column, row};
            if (!(in ? IsNear(frame, at, r, g, b) : IsNear(frame, at, kClear[0], kClear[1], kClear[2])) && wrong++ == 0)
                first = std::to_string(column) + "," + std::to_string(row) + ": " + Rgb(frame, at);
        }
    EXPECT_EQ(wrong, 0) << "first at " << first << " for " << r << "," << g << "," << b;
    EXPECT_GT(inside, 0);

    // Along its middle the ribbon runs from the oldest particle to the youngest, two units.
    const int middle = ScreenPixel(0, 0, kPixelsPerUnit).y;
    int left = -1, right = -1;
    for (int column = 0; column < int(frame.width); ++column)
        if (IsNear(frame, Pixel{column, middle}, r, g, b))
        {
            left = left < 0 ? column : left;
            right = column;
        }
    ASSERT_GE(left, 0);
    // The bursts are taken on the player's 30 steps a second: each end may be a step's travel off.
    const float step = 2.0f / 30.0f;
    EXPECT_NEAR(WorldX(right) - WorldX(left), 2.0f, step + 2.0f / kPixelsPerUnit);
    EXPECT_NEAR((WorldX(right) + WorldX(left)) / 2, 0.0f, step) << "centred on the middle particle";
}
} // namespace
#endif
