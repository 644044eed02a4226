#pragma once
// What the frame tests over Mesa share: a game's sources built by the data tool and played by the
// player on the OpenGL ES device, its captured frame decoded, and its pixels read back.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include "Classes/Tests/ProcessSupport.h"

namespace frametest
{
namespace fs = std::filesystem;
using shelltest::DecodedPng;

// The player's screen.
constexpr int kScreenWidth = 750, kScreenHeight = 1334;

inline std::string ReadText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces the first occurrence of `plain`, which must be there.
inline void Replace(std::string& text, const std::string& plain, const std::string& replacement)
{
    const size_t at = text.find(plain);
    ASSERT_NE(at, std::string::npos) << plain;
    text.replace(at, plain.size(), replacement);
}

#if defined(VX_BRELLIX_PATH) && defined(VX_VXDATA_PATH)
// Builds `root`/GameData into a bundle, runs the player four frames and decodes frame 3; the
// player's output goes to `log`.
inline DecodedPng PlayFrame3(const fs::path& root, std::string& log)
{
    const fs::path bundle = root / "bundle";
    fs::remove_all(bundle);
    fs::create_directories(bundle);
    const shelltest::ProcessRun built = shelltest::Spawn({VX_VXDATA_PATH, "--quiet", (root / "GameData").string(), (bundle / "Data").string()}, root / "vxdata.log");
    EXPECT_EQ(built.exitCode, 0) << built.output;
    const shelltest::ProcessRun run = shelltest::Spawn(
        {VX_BRELLIX_PATH, "-bundle", bundle.string(), "-frames", "4", "-capture", (bundle / "frames").string(), "-capture-frames", "3"}, root / "player.log");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    log = run.output;
    return shelltest::DecodePng(bundle / "frames/frame-000003.png");
}
#endif

// A pixel of the image, the first row the top.
struct Pixel
{
    int x, y;
};

// The pixel whose centre sees the world point, for a camera looking along +z from above the
// world's origin with `pixelsPerUnit` screen pixels a unit.
inline Pixel ScreenPixel(float worldX, float worldY, float pixelsPerUnit)
{
    return Pixel{int(std::floor(kScreenWidth / 2.0f + worldX * pixelsPerUnit)), int(std::floor(kScreenHeight / 2.0f - worldY * pixelsPerUnit))};
}

inline const uint8_t* PixelBytes(const DecodedPng& frame, Pixel p) { return &frame.rgba[(size_t(p.y) * frame.width + size_t(p.x)) * 4]; }

inline std::string Rgb(const DecodedPng& frame, Pixel p)
{
    const uint8_t* c = PixelBytes(frame, p);
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

inline bool IsNear(const DecodedPng& frame, Pixel p, float r, float g, float b)
{
    const uint8_t* c = PixelBytes(frame, p);
    return std::abs(c[0] - r) <= 1 && std::abs(c[1] - g) <= 1 && std::abs(c[2] - b) <= 1;
}

// Each channel within one of the expected value.
inline void ExpectNear(const DecodedPng& frame, Pixel p, float r, float g, float b, const char* what)
{
    EXPECT_TRUE(IsNear(frame, p, r, g, b)) << what << " at " << p.x << "," << p.y << ": " << Rgb(frame, p) << " for " << r << "," << g << "," << b;
}
} // namespace frametest
