// The player in a desktop window, on an X server of the test's own (Xvfb), driven from outside
// as a person would: xdotool for the window's size, focus and keys, import for what it shows.
#include <gtest/gtest.h>
#include <signal.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "Classes/Tests/ProcessSupport.h"
#include "Host/Desktop/Tests/SoundingFrames.h"
#include "Tests/Fixtures/TemporaryFolder.h"
#include "Tests/Fixtures/WaitUntil.h"
#include "Tests/Fixtures/XServer.h"

#if defined(VX_BRELLIX_PATH) && defined(VX_GAME_BUNDLE_DIR)
namespace
{
namespace fs = std::filesystem;
using shelltest::DecodedPng;
using shelltest::DecodePng;
using shelltest::ProcessRun;
using shelltest::Spawn;

const char* const kNoDisplayLine = "brellix: no display: `make run` plays the game without one\n";

class WindowProcessTest : public testing::Test
{
protected:
    TemporaryFolder folder{"vx-window"};
    std::unique_ptr<XServer> server;
    std::string display;

    // An X server of the test's own with one screen of this size, the display the player opens on.
    void StartServer(int width, int height, bool withWindowManager = false)
    {
        server = std::make_unique<XServer>(width, height, kWaitSeconds, withWindowManager);
        display = server->Display();
        ASSERT_TRUE(server->Failure().empty()) << server->Failure();
        setenv("DISPLAY", display.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
    }

    fs::path Script(const std::string& text)
    {
        const fs::path path = folder.Path() / "window.input";
        std::ofstream(path) << text;
        return path;
    }

    std::unique_ptr<shelltest::RunningProcess> Play(const fs::path& script, std::vector<std::string> extra = {})
    {
        std::vector<std::string> arguments{VX_BRELLIX_PATH, "-bundle", VX_GAME_BUNDLE_DIR, "-window", "-random-seed", "1", "-input", script.string(),
                                           "-capture", (folder.Path() / "frames").string(), "-capture-frames", "none",
                                           "-audio-out", (folder.Path() / "session.wav").string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return std::make_unique<shelltest::RunningProcess>(arguments, folder.Path() / "player.log");
    }

    // A desktop tool with a deadline of its own; its output.
    ProcessRun Tool(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), {"/usr/bin/timeout", std::to_string((int)kWaitSeconds)});
        return Spawn(arguments, folder.Path() / "tool.log");
    }

    std::string WindowId()
    {
        const ProcessRun run = Tool({"/usr/bin/xdotool", "search", "--sync", "--name", "^Brellix$"});
        return run.exitCode == 0 ? run.output.substr(0, run.output.find('\n')) : std::string();
    }

    DecodedPng Screenshot(const std::string& window)
    {
        const fs::path shot = folder.Path() / "window.png";
        EXPECT_EQ(Tool({"/usr/bin/import", "-window", window, shot.string()}).exitCode, 0);
        return DecodePng(shot);
    }

    DecodedPng Capture(const std::string& name)
    {
        const fs::path file = folder.Path() / "frames" / (name + ".png");
        // The capture is written off the main thread: whole once it decodes.
        DecodedPng png;
        WaitUntil([&] { return fs::exists(file) && (png = DecodePng(file)).width != 0; });
        return png;
    }

    // The window's close button, as a window manager sends it.
    void Close(const std::string& window) { ASSERT_TRUE(xclient::RequestClose(display, std::stoul(window))); }

    std::string RootWindowId() { return xclient::RootWindowOf(display); }

    // The run ended through the termination life cycle, with the saves and the sound written.
    void ExpectOrderlyEnd(int exitCode, const shelltest::RunningProcess& player)
    {
        EXPECT_EQ(exitCode, 0) << player.Output();
        EXPECT_NE(player.Output().find("-> applicationWillTerminate()"), std::string::npos) << player.Output();
        EXPECT_GT(fs::file_size(folder.Path() / "session.wav"), 44u);
        const fs::path saves = folder.Path() / "home" / "data" / "brellix" / "Documents";
        EXPECT_TRUE(fs::is_directory(saves) && !fs::is_empty(saves)) << saves;
    }
};

// The rows of `image` in the rectangle, RGB only: the window keeps no alpha.
std::vector<uint8_t> RgbOf(const DecodedPng& image, uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    std::vector<uint8_t> rgb;
    for (uint32_t row = y; row < y + height && row < image.height; ++row)
        for (uint32_t column = x; column < x + width && column < image.width; ++column)
            for (int channel = 0; channel < 3; ++channel)
                rgb.push_back(image.rgba[(size_t(row) * image.width + column) * 4 + channel]);
    return rgb;
}

const char* const kCaptureAndResign = "wait scene Boot timeout=60\n"
                                      "+40 capture title\n"
                                      "+40 app resign\n";

struct ScaleCase
{
    const char* name;
    int screenWidth, screenHeight;
    uint32_t windowWidth, windowHeight;
};

class WindowScaleTest : public WindowProcessTest, public testing::WithParamInterface<ScaleCase>
{
};

// The window is the view's points times the scale the desktop has room for, and what it shows
// once the game has resigned is the last frame presented, as captured, pixel for pixel.
TEST_P(WindowScaleTest, ShowsTheFrameTheEngineCaptured)
{
    const ScaleCase c = GetParam();
    StartServer(c.screenWidth, c.screenHeight);
    auto player = Play(Script(kCaptureAndResign));
    const std::string window = WindowId();
    ASSERT_FALSE(window.empty()) << player->Output();
    ASSERT_TRUE(player->ReadUntil("-> applicationWillResignActive()")) << player->Output();
    const DecodedPng captured = Capture("title");
    ASSERT_EQ(captured.width, c.windowWidth);
    ASSERT_EQ(captured.height, c.windowHeight);
    const DecodedPng shown = Screenshot(window);
    ASSERT_EQ(shown.width, c.windowWidth);
    ASSERT_EQ(shown.height, c.windowHeight);
    EXPECT_TRUE(RgbOf(shown, 0, 0, shown.width, shown.height) == RgbOf(captured, 0, 0, captured.width, captured.height));

    ExpectOrderlyEnd(player->Signal(SIGTERM), *player);
}

INSTANTIATE_TEST_SUITE_P(Scales, WindowScaleTest,
                         testing::Values(ScaleCase{"RoomForScale2", 1600, 1400, 750, 1334}, ScaleCase{"Scale1Otherwise", 1024, 1024, 375, 667}),
                         [](const testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

// A resized window lays the view out again at the largest size of its aspect that fits, with
// black bars beside it; the close button ends the run through the life cycle.
TEST_F(WindowProcessTest, AResizeLaysTheViewOutAgainWithItsAspectKept)
{
    StartServer(1024, 1024);
    // The game stands still while inactive, so the resize lands before the frame after it.
    auto player = Play(Script(std::string(kCaptureAndResign) + "+41 capture resized\n"));
    const std::string window = WindowId();
    ASSERT_FALSE(window.empty()) << player->Output();
    ASSERT_TRUE(player->ReadUntil("-> applicationWillResignActive()")) << player->Output();
    ASSERT_EQ(Tool({"/usr/bin/xdotool", "windowsize", window, "600", "800"}).exitCode, 0);
    // The window may hold the focus already: away and back, so it becomes active again.
    ASSERT_EQ(Tool({"/usr/bin/xdotool", "windowfocus", RootWindowId()}).exitCode, 0);
    ASSERT_EQ(Tool({"/usr/bin/xdotool", "windowfocus", window}).exitCode, 0);
    const DecodedPng resized = Capture("resized");
    // 375 x 667 to the window's height: 800 * 375 / 667 = 449.8.
    EXPECT_EQ(resized.width, 450u);
    EXPECT_EQ(resized.height, 800u);
    const DecodedPng shown = Screenshot(window);
    ASSERT_EQ(shown.width, 600u);
    ASSERT_EQ(shown.height, 800u);
    EXPECT_TRUE(RgbOf(shown, 75, 0, 450, 800) == RgbOf(resized, 0, 0, 450, 800));
    const std::vector<uint8_t> left = RgbOf(shown, 0, 0, 75, 800), right = RgbOf(shown, 525, 0, 75, 800);
    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](uint8_t v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(right.begin(), right.end(), [](uint8_t v) { return v == 0; }));

    Close(window);
    ExpectOrderlyEnd(player->WaitForExit(), *player);
}

// F11 asks the window manager for the full screen: the window takes the screen's size and the
// view is laid out again inside it, its aspect kept and black bars beside it; F11 again gives
// the window its own size back, and the view its first layout.
TEST_F(WindowProcessTest, F11TogglesTheFullScreenAndTheViewIsLaidOutAgain)
{
    StartServer(1024, 1024, true);
    auto player = Play(Script(std::string(kCaptureAndResign) + "+41 capture full\n"));
    const std::string window = WindowId();
    ASSERT_FALSE(window.empty()) << player->Output();
    // F11 reaches the window with the keyboard's focus.
    ASSERT_EQ(Tool({"/usr/bin/xdotool", "windowfocus", "--sync", window}).exitCode, 0);
    auto toggle = [&](xclient::Size size) {
        ASSERT_EQ(Tool({"/usr/bin/xdotool", "key", "F11"}).exitCode, 0);
        const xclient::Size now = xclient::WaitForWindowSize(display, std::stoul(window), size, kWaitSeconds);
        ASSERT_EQ(now.width, size.width);
        ASSERT_EQ(now.height, size.height);
    };
    // The title stands still, so once the window has presented a frame laid out for its new
    // size it keeps showing that frame.
    auto showsInside = [&](const DecodedPng& frame, uint32_t x, uint32_t y) {
        DecodedPng shown;
        const bool same = WaitUntil([&] {
            shown = Screenshot(window);
            return RgbOf(shown, x, y, frame.width, frame.height) == RgbOf(frame, 0, 0, frame.width, frame.height);
        });
        return same ? shown : DecodedPng{};
    };
    const DecodedPng title = Capture("title");
    ASSERT_EQ(title.width, 375u);

    // The game stands still while inactive, so the new size lands before the frame after it.
    ASSERT_TRUE(player->ReadUntil("-> applicationWillResignActive()")) << player->Output();
    toggle({1024, 1024});
    ASSERT_EQ(Tool({"/usr/bin/xdotool", "windowfocus", RootWindowId()}).exitCode, 0);
    ASSERT_EQ(Tool({"/usr/bin/xdotool", "windowfocus", "--sync", window}).exitCode, 0);
    const DecodedPng full = Capture("full");
    // 375 x 667 to the screen's height: 1024 * 375 / 667 = 575.7.
    ASSERT_EQ(full.width, 576u);
    ASSERT_EQ(full.height, 1024u);
    const DecodedPng shown = showsInside(full, 224, 0);
    ASSERT_EQ(shown.width, 1024u) << "the window never showed the frame laid out for the full screen";
    ASSERT_EQ(shown.height, 1024u);
    const std::vector<uint8_t> left = RgbOf(shown, 0, 0, 224, 1024), right = RgbOf(shown, 800, 0, 224, 1024);
    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](uint8_t v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(right.begin(), right.end(), [](uint8_t v) { return v == 0; }));

    // Back to the window's own size, the view shows its first layout pixel for pixel again.
    toggle({375, 667});
    const DecodedPng again = showsInside(title, 0, 0);
    EXPECT_EQ(again.width, 375u) << "the window never showed the view at its own size again";
    EXPECT_EQ(again.height, 667u);

    Close(window);
    ExpectOrderlyEnd(player->WaitForExit(), *player);
}

// Focus moving away from the window and back resigns and resumes; Ctrl+Q quits as the close does.
TEST_F(WindowProcessTest, FocusLostAndGainedResignAndResume)
{
    StartServer(1024, 1024);
    auto player = Play(Script("wait scene Boot timeout=60\n+40 capture title\n"));
    const std::string window = WindowId();
    ASSERT_FALSE(window.empty()) << player->Output();
    Capture("title");
    ASSERT_EQ(Tool({"/usr/bin/xdotool", "windowfocus", RootWindowId()}).exitCode, 0);
    ASSERT_TRUE(player->ReadUntil("-> applicationWillResignActive()")) << player->Output();
    ASSERT_EQ(Tool({"/usr/bin/xdotool", "windowfocus", window}).exitCode, 0);
    ASSERT_TRUE(player->ReadUntil("-> applicationDidBecomeActive()", 2)) << player->Output();
    ASSERT_EQ(Tool({"/usr/bin/xdotool", "key", "--clearmodifiers", "ctrl+q"}).exitCode, 0);
    ExpectOrderlyEnd(player->WaitForExit(), *player);
    EXPECT_EQ(player->Count("-> applicationWillResignActive()"), 1u);
}

using desktoptest::SoundingFrames;

// The window's sound device, heard through SDL's disk driver: its file holds the -audio-out
// file's samples in order, bit for bit; the file is the same without the device (the dummy
// driver) and with -mute, which plays silence.
TEST_F(WindowProcessTest, TheSoundDeviceHearsTheMixInOrderAndLeavesTheFileAsItIs)
{
    StartServer(1024, 1024);
    // A touch on the title opens the menu, whose theme plays.
    const fs::path script = Script("wait scene Boot timeout=60\n+30 touch began id=1 x=187 y=400\n+32 touch ended id=1 x=187 y=400\n");
    auto play = [&](const char* name, const char* driver, std::vector<std::string> extra) {
        setenv("SDL_AUDIODRIVER", driver, 1);
        setenv("SDL_DISKAUDIOFILE", (folder.Path() / (std::string(name) + ".raw")).c_str(), 1);
        extra.insert(extra.end(), {"-screen", "375x667@1", "-frames", "120", "-audio-out", (folder.Path() / (std::string(name) + ".wav")).string()});
        auto player = Play(script, extra);
        const int code = player->WaitForExit();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        EXPECT_EQ(code, 0) << player->Output();
        return player->Output();
    };
    const auto read = [&](const std::string& file) { return shelltest::ReadText(folder.Path() / file); };

    const std::string heard = play("disk", "disk", {});
    EXPECT_NE(heard.find("Audio device: disk, 48000 Hz, 2 channels, 1024-frame buffer\n"), std::string::npos) << heard;
    const std::string wav = read("disk.wav");
    const std::vector<uint64_t> mix = SoundingFrames(wav, 44);
    ASSERT_GT(mix.size(), 48000u) << "the menu's theme plays for the run's last seconds";
    EXPECT_TRUE(SoundingFrames(read("disk.raw"), 0) == mix) << "the device heard the mix's samples in order, bit for bit";

    const std::string silent = play("dummy", "dummy", {});
    EXPECT_NE(silent.find("Audio device: none (the dummy driver); the sound is silent\n"), std::string::npos) << silent;
    EXPECT_TRUE(read("dummy.wav") == wav) << "on the virtual clock the mix is the same without the device";

    play("muted", "disk", {"-mute"});
    const std::string muted = read("muted.raw");
    EXPECT_GT(muted.size(), 48000u * 8u) << "the device played";
    EXPECT_TRUE(SoundingFrames(muted, 0).empty()) << "-mute plays silence";
    EXPECT_TRUE(read("muted.wav") == wav) << "and the file keeps the mix";
}

// A play without a script names each scene as a scene, not as a script's wait, and leaves the
// unnamed scene the player starts in out.
TEST_F(WindowProcessTest, APlayNamesItsScenesAsScenes)
{
    StartServer(1024, 1024);
    const ProcessRun run = Spawn({VX_BRELLIX_PATH, "-bundle", VX_GAME_BUNDLE_DIR, "-window", "-frames", "60"}, folder.Path() / "player.log");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("\nScene 'Boot' active at frame "), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Scene ''"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Input script:"), std::string::npos) << run.output;
}

TEST_F(WindowProcessTest, WithoutADisplayItStopsWithOneLine)
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    const ProcessRun run = Spawn({VX_BRELLIX_PATH, "-bundle", VX_GAME_BUNDLE_DIR, "-window"}, folder.Path() / "player.log");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, kNoDisplayLine);
}
} // namespace
#endif
