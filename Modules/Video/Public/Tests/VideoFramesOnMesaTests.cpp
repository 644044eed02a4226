// The video scene (Samples/GameData/tests/video) built by the data tool and played by the player on the
// OpenGL ES device over Mesa: its VideoPlayer plays a clip of five colours, half a second each,
// into a render texture that a quad shows at the screen's centre, and the clip's 440 Hz tone
// through an audio source. Each captured frame's centre pixel is the colour of the clip's frame
// for the player's time, looping, worked out here from the scene's colours through the
// studio-range samples the clip stores and the decode pass's conversion; the player's WAV output
// carries the tone.
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include "Runtime/Camera/RenderLoops/Tests/FramesOnMesa.h"
#include "Tests/Fixtures/GameDataScene.h"
#include "Tests/Fixtures/TemporaryFolder.h"

#if defined(VX_BRELLIX_PATH) && defined(VX_VXDATA_PATH) && defined(VX_GAMEDATA_DIR)
namespace
{
using namespace frametest;

// The scene's colours; 5 frames each at 10 frames a second; the player runs 30 frames a second.
constexpr int kColours[5][3] = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {200, 200, 40}, {128, 128, 128}};
constexpr double kSecondsPerColour = 0.5, kPlayerRate = 30;

// RGB to 8-bit studio-range samples, then back as the decode pass converts them.
std::array<double, 3> Shown(const int rgb[3])
{
    const double r = rgb[0], g = rgb[1], b = rgb[2];
    const double y = std::round(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255) / 255;
    const double cb = std::round(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255) / 255;
    const double cr = std::round(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255) / 255;
    auto byte = [](double v) { return std::clamp(v, 0.0, 1.0) * 255; };
    return {byte(1.15625 * y + 1.59375 * cr - 0.872549), byte(1.15625 * y - 0.390625 * cb - 0.8125 * cr + 0.531373), byte(1.15625 * y + 1.984375 * cb - 1.068627)};
}

// The first channel of a float WAV file.
std::vector<float> ReadWavChannel(const fs::path& file, uint32_t& rate)
{
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples;
    uint16_t channels = 0, format = 0, bits = 0;
    for (size_t i = 12; i + 8 <= d.size();)
    {
        uint32_t n;
        std::memcpy(&n, &d[i + 4], 4);
        if (std::memcmp(&d[i], "fmt ", 4) == 0 && n >= 16)
        {
            std::memcpy(&format, &d[i + 8], 2);
            std::memcpy(&channels, &d[i + 10], 2);
            std::memcpy(&rate, &d[i + 12], 4);
            std::memcpy(&bits, &d[i + 22], 2);
        }
        if (std::memcmp(&d[i], "data", 4) == 0 && format == 3 && bits == 32 && channels > 0)
            for (size_t at = i + 8; at + 4 * channels <= std::min(d.size(), i + 8 + n); at += 4 * channels)
            {
                float v;
                std::memcpy(&v, &d[at], 4);
                samples.push_back(v);
            }
        i += 8 + n + (n & 1);
    }
    return samples;
}

// The magnitude of one frequency in a stretch of samples (Goertzel's recurrence), per sample.
double Magnitude(const float* s, size_t n, double hertz, double rate)
{
    const double c = 2 * std::cos(2 * M_PI * hertz / rate);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const double s0 = s[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2)) / double(n);
}

// Frames in the middles of the colours' spans (a span is 15 player frames), across a loop; the
// clock starts within a frame or two of the scene, when the clip is prepared.
const std::vector<int> kFrames = {7, 22, 37, 52, 67, 82, 97, 112};

struct SceneRun
{
    std::map<int, std::array<int, 3>> centres;
    fs::path wav;
};

// Builds the video scene (its clip as the media kit's raw movie when native) and plays it.
SceneRun PlayVideoScene(const fs::path& root, bool native)
{
    SceneRun out;
    CopyGameDataTestScene(VX_GAMEDATA_DIR, "video", root / "GameData");
    if (native)
    {
        const fs::path level = root / "GameData/levels/video.json";
        std::ifstream in(level);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string tone = "\"tone\": {";
        EXPECT_NE(text.find(tone), std::string::npos);
        text.replace(text.find(tone), tone.size(), "\"form\": \"mp4\", " + tone);
        std::ofstream(level) << text;
    }
    const fs::path bundle = root / "bundle";
    fs::create_directories(bundle);
    const shelltest::ProcessRun built = shelltest::Spawn({VX_VXDATA_PATH, "--quiet", (root / "GameData").string(), (bundle / "Data").string()}, root / "vxdata.log");
    EXPECT_EQ(built.exitCode, 0) << built.output;
    std::string list;
    for (int f : kFrames)
        list += (list.empty() ? "" : ",") + std::to_string(f);
    out.wav = bundle / "out.wav";
    const shelltest::ProcessRun run = shelltest::Spawn(
        {VX_BRELLIX_PATH, "-bundle", bundle.string(), "-frames", "115", "-audio-out", out.wav.string(), "-capture", (bundle / "frames").string(), "-capture-frames", list},
        root / "player.log");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("VideoPlayer cannot play"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("buffer overflow"), std::string::npos) << "the audio is fed at the rate it is played";
    for (int f : kFrames)
    {
        char name[64];
        std::snprintf(name, sizeof(name), "frames/frame-%06d.png", f);
        const DecodedPng frame = shelltest::DecodePng(bundle / name);
        EXPECT_EQ(frame.width, uint32_t(kScreenWidth)) << name;
        if (frame.width != uint32_t(kScreenWidth))
            continue;
        const uint8_t* c = PixelBytes(frame, Pixel{kScreenWidth / 2, kScreenHeight / 2});
        out.centres[f] = {c[0], c[1], c[2]};
    }
    return out;
}

int ColourAt(int frame) { return int(std::floor(frame / kPlayerRate / kSecondsPerColour)) % 5; }

// Every quarter second from the first second on (the native path's taps start a little after
// the first frame): the tone, and nothing much at another pitch.
void ExpectTone(const fs::path& wavFile)
{
    uint32_t rate = 0;
    const std::vector<float> wav = ReadWavChannel(wavFile, rate);
    ASSERT_GT(rate, 0u);
    const size_t window = rate / 4;
    ASSERT_GE(wav.size(), 12 * window) << "3 s of output";
    for (size_t at = 4 * window; at + window <= wav.size(); at += window)
    {
        const double tone = Magnitude(&wav[at], window, 440, rate), other = Magnitude(&wav[at], window, 600, rate);
        EXPECT_GT(tone, 0.05) << "at " << double(at) / rate << " s";
        EXPECT_GT(tone, 20 * other) << "at " << double(at) / rate << " s";
    }
}

TEST(VideoFramesOnMesa, TheScreenShowsTheClipFrameOfThePlayersTime)
{
    TemporaryFolder root{"vx-video-frames"};
    const SceneRun run = PlayVideoScene(root.Path(), false);
    ASSERT_EQ(run.centres.size(), kFrames.size());
    for (const auto& [f, c] : run.centres)
    {
        const std::array<double, 3> e = Shown(kColours[ColourAt(f)]);
        for (int i = 0; i < 3; ++i)
            EXPECT_LE(std::fabs(c[i] - e[i]), 3.0) << "frame " << f << " channel " << i << " for colour " << ColourAt(f);
    }
    ExpectTone(run.wav);
}

// The same scene with its clip as an ".mp4" of the media kit's raw form: played by the native
// path, through the resource loader, the blitter and an audio tap. Its frames are the exact
// colours (the software conversion moves some channels by 2 or 3, so this tells the paths
// apart), the software playback's within that conversion, and the tone plays.
TEST(VideoFramesOnMesa, AnMp4ClipPlaysNativelyAndItsFramesMatchTheSoftwarePlayback)
{
    TemporaryFolder root{"vx-video-native"};
    const SceneRun native = PlayVideoScene(root.Path() / "native", true);
    const SceneRun software = PlayVideoScene(root.Path() / "software", false);
    ASSERT_EQ(native.centres.size(), kFrames.size());
    ASSERT_EQ(software.centres.size(), kFrames.size());
    for (int f : kFrames)
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_LE(std::abs(native.centres.at(f)[i] - kColours[ColourAt(f)][i]), 1) << "frame " << f << " channel " << i;
            EXPECT_LE(std::abs(native.centres.at(f)[i] - software.centres.at(f)[i]), 4) << "frame " << f << " channel " << i;
        }
    ExpectTone(native.wav);
}
} // namespace
#endif
