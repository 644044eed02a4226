// The game played in a window on an X server of the test's own, by the pointer and the keys
// (xdotool) and by a virtual game controller, recorded with -record and replayed headless.
// The player's input script only names the frames the test acts on: each of its captures is a
// file the test waits for, then acts, so no wait is a fixed time.
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "Classes/Tests/ProcessSupport.h"
#include "Managed/Game/Tests/GameProcessSupport.h"
#include "Tests/Fixtures/TemporaryFolder.h"
#include "Tests/Fixtures/WaitUntil.h"
#include "Tests/Fixtures/XServer.h"

#if defined(VX_BRELLIX_PATH) && defined(VX_GAME_DATA_DIR) && defined(VX_VXSAVE_PATH)
namespace gametests
{
namespace
{
namespace fs = std::filesystem;
using shelltest::ProcessRun;
using shelltest::RunningProcess;

// xdotool with the arguments on the test's display; its output (a window's id for a search)
// without the line's end. Only a search waits, and under a deadline of its own.
std::string XDoTool(std::vector<std::string> arguments, const fs::path& log)
{
    arguments.insert(arguments.begin(), "/usr/bin/xdotool");
    if (std::find(arguments.begin(), arguments.end(), "--sync") != arguments.end())
        arguments.insert(arguments.begin(), {"/usr/bin/timeout", std::to_string((int)kWaitSeconds)});
    const ProcessRun run = shelltest::Spawn(arguments, log, shelltest::Streams::kSeparate);
    return run.exitCode == 0 ? run.output.substr(0, run.output.find('\n')) : std::string();
}

constexpr const char* kSeed = "4242";
constexpr const char* kScreen = "375x667@1";
// Seconds any one step may take on a loaded machine, where the window may play a frame or two
// a second.
constexpr double kStepSeconds = 300;

// The frames the test acts on: the title, the menu opened, Play, the first level's button,
// then in the level. Each is the earliest the test acts, as session-level01.input's stamps
// are, with room for a loaded machine's slower answer; the game waits in its menus.
constexpr const char* kMarkers = R"(wait scene Boot timeout=3000
+30 capture title
wait scene MainMenu timeout=3000
+40 capture menu
+130 capture play
+220 capture level
wait scene Level01Touch timeout=3000
+70 capture walk
+130 capture stop
+300 capture jump
+360 capture pause
+420 capture down
+480 capture down-again
+540 capture leave
wait scene MainMenu timeout=3000
+20 app terminate
)";

class GameWindowInputTest : public testing::Test
{
protected:
    TemporaryFolder root{"vx-game-window"};
    XServer server{1280, 1024, kWaitSeconds};
    std::string window;

    void SetUp() override
    {
        ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
        setenv("DISPLAY", server.Display().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        fs::create_directories(Markers());
        std::ofstream(root.Path() / "markers.input") << kMarkers;
    }
    void TearDown() override
    {
        unsetenv("DISPLAY");
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("VX_VIRTUAL_CONTROLLER");
    }
    fs::path Markers() const { return root.Path() / "markers"; }
    fs::path Recording() const { return root.Path() / "played.rec"; }
    fs::path Log(const char* name) const { return root.Path() / (std::string(name) + ".log"); }

    // The live run, its home (and saves) under played/.
    std::unique_ptr<RunningProcess> StartWindowRun()
    {
        fs::create_directories(root.Path() / "played");
        auto run = std::make_unique<RunningProcess>(
            std::vector<std::string>{VX_BRELLIX_PATH, "-bundle", fs::path(VX_GAME_DATA_DIR).parent_path().string(), "-window", "-screen", kScreen, "-random-seed", kSeed, "-input",
                                     (root.Path() / "markers.input").string(), "-capture", Markers().string(), "-capture-frames", "none", "-record", Recording().string()},
            root.Path() / "played/player.log");
        window = XDoTool({"search", "--sync", "--name", "^Brellix$"}, Log("search"));
        EXPECT_FALSE(window.empty()) << "no window titled Brellix";
        // Keys and controllers reach the window that has the focus.
        XDoTool({"windowfocus", "--sync", window}, Log("focus"));
        return run;
    }
    void At(const char* marker)
    {
        const fs::path file = Markers() / (std::string(marker) + ".png");
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(file); }, kStepSeconds)) << "never reached " << marker;
    }
    // The game's log holds the line, read within kStepSeconds.
    bool Logged(RunningProcess& run, const std::string& line)
    {
        return WaitUntil([&] { return run.ReadUntil(line); }, kStepSeconds);
    }
    void Click(int x, int y) { XDoTool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"}, Log("click")); }
    void Key(const char* action, const char* key) { XDoTool({action, "--clearmodifiers", key}, Log("key")); }

    // The recording played headless, its home under replayed/.
    ProcessRun Replay(const fs::path& recording, const char* name, int frames = 0)
    {
        fs::create_directories(root.Path() / name);
        std::vector<std::string> command = {VX_BRELLIX_PATH, "-bundle", fs::path(VX_GAME_DATA_DIR).parent_path().string(), "-batchmode", "-nographics", "-screen", kScreen, "-random-seed", kSeed,
                                            "-input", recording.string()};
        if (frames > 0)
            command.insert(command.end(), {"-frames", std::to_string(frames)});
        return shelltest::Spawn(command, root.Path() / name / "player.log");
    }
};

// The recorded lines of one kind of event, e.g. "key left".
std::vector<std::string> RecordedLines(const std::string& recording, const std::string& event)
{
    std::vector<std::string> lines;
    std::istringstream in(recording);
    for (std::string line; std::getline(in, line);)
        if (line.find(" " + event) != std::string::npos)
            lines.push_back(line);
    return lines;
}
} // namespace

// The pointer taps the title, opens the menu's list with return, clicks Play and the first
// level's button where the layout puts them; in the level left is held for two seconds, space jumps, escape pauses and the pause menu's Menu,
// two down from Resume, leads back to the main menu. The session, recorded, replays headless to
// the same scenes at the same frames, the same play lines and the same saves.
TEST_F(GameWindowInputTest, ThePointerAndKeysPlayTheMenusAndTheFirstLevelAndTheRecordingReplays)
{
    std::unique_ptr<RunningProcess> run = StartWindowRun();
    At("title");
    Click(187, 333);
    At("menu");
    Key("key", "Return");
    At("play");
    Click(187, 267);
    At("level");
    Click(102, 201);
    At("walk");
    Key("keydown", "Left");
    // Held two seconds of the game's frames (one command a frame). What the walk meets depends
    // on how late the key came in the level's music, which a loaded machine decides, so the
    // engine's side is judged by what it received.
    EXPECT_TRUE(WaitUntil([&] { return RecordedLines(shelltest::ReadText(Recording()), "key left").size() >= 60; }, kStepSeconds)) << run->Output();
    Key("keyup", "Left");
    At("jump");
    Key("key", "space");
    At("pause");
    Key("key", "Escape");
    At("down");
    Key("key", "Down");
    At("down-again");
    Key("key", "Down");
    At("leave");
    Key("key", "Return");
    // Back in the main menu, the markers' last line ends the session through the life cycle.
    int exitCode = -1;
    WaitUntil([&] { return (exitCode = run->WaitForExit()) != -1; }, kStepSeconds);
    const std::string played = run->Output();
    ASSERT_EQ(exitCode, 0) << played;
    EXPECT_NE(played.find("-> applicationWillTerminate()"), std::string::npos) << played;

    const std::vector<std::string> lines = SessionLines(played);
    const std::vector<std::string> scenes = {"Boot", "MainMenu", "Level01Touch", "MainMenu"};
    size_t at = 0;
    for (const std::string& scene : scenes)
    {
        at = played.find("Input script: scene '" + scene + "' active at frame", at);
        ASSERT_NE(at, std::string::npos) << scene << "\n"
                                         << played;
        ++at;
    }
    EXPECT_NE(played.find(kStartedPrefix), std::string::npos) << played;

    // One command a frame while the key was down: the engine's keyboard held it throughout.
    const std::string recorded = shelltest::ReadText(Recording());
    const std::vector<std::string> left = RecordedLines(recorded, "key left");
    ASSERT_GE(left.size(), 50u) << recorded;
    for (size_t i = 1; i < left.size(); ++i)
        EXPECT_EQ(std::stoi(left[i].substr(1)), std::stoi(left[i - 1].substr(1)) + 1) << left[i - 1] << " / " << left[i];
    EXPECT_EQ(RecordedLines(recorded, "key space").size(), 1u) << recorded;
    EXPECT_EQ(RecordedLines(recorded, "touch began").size(), 3u) << recorded;

    const ProcessRun replayed = Replay(Recording(), "replayed");
    ASSERT_EQ(replayed.exitCode, 0) << replayed.output;
    EXPECT_EQ(SessionLines(replayed.output), lines);
    const auto saves = FilesIn(root.Path() / "played/home/data/brellix/Documents");
    EXPECT_FALSE(saves.empty());
    EXPECT_TRUE(FilesIn(root.Path() / "replayed/home/data/brellix/Documents") == saves) << "the saves are byte for byte the same";
}

// Five seconds away from the window, with a sound device paced in real time: the game and its
// sound stood still and go on at once, so the first click after the focus's return reaches the
// game within a second. The focus's loss and return, recorded, replay headless on the same
// frames to the same saves.
TEST_F(GameWindowInputTest, AFocusLossStandsTheGameStillAndItsRecordingReplaysOnTheSameFrames)
{
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (root.Path() / "heard.raw").c_str(), 1);
    // Markers up to the menu alone: the run ends there.
    std::ofstream(root.Path() / "markers.input") << "wait scene Boot timeout=3000\n+30 capture title\nwait scene MainMenu timeout=3000\n+40 capture menu\n";
    std::unique_ptr<RunningProcess> run = StartWindowRun();
    unsetenv("SDL_DISKAUDIOFILE");
    At("title");
    XDoTool({"windowfocus", "--sync", xclient::RootWindowOf(server.Display())}, Log("focus"));
    ASSERT_TRUE(Logged(*run, "-> applicationWillResignActive()")) << run->Output();
    // The time away is what the case is about, not a wait for the player.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    XDoTool({"windowfocus", "--sync", window}, Log("focus"));
    // The launch's activation, then the focus's return (the click must come after SDL's
    // click-to-focus guard, which drops a click within a few milliseconds of the focus).
    ASSERT_TRUE(WaitUntil([&] { return run->ReadUntil("-> applicationDidBecomeActive()", 2); }, kStepSeconds)) << run->Output();
    // The recorder writes each event as the engine receives it. A loaded machine can still deliver
    // the first click inside SDL's guard, so one that never arrives is sent again; a game that
    // waits out its time away holds every click for those 5 s, which the first click's figure shows.
    const auto clicked = std::chrono::steady_clock::now();
    const auto touched = [&] { return !RecordedLines(shelltest::ReadText(Recording()), "touch began").empty(); };
    bool arrived = false;
    for (int attempt = 0; attempt < 600 && !arrived; ++attempt)
    {
        Click(187, 333);
        arrived = WaitUntil(touched, 0.5);
    }
    ASSERT_TRUE(arrived);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - clicked).count(), 2.0) << "the click waited for the time away";
    At("menu");
    XDoTool({"key", "--clearmodifiers", "ctrl+q"}, Log("key"));
    int exitCode = -1;
    WaitUntil([&] { return (exitCode = run->WaitForExit()) != -1; }, kStepSeconds);
    const std::string played = run->Output();
    ASSERT_EQ(exitCode, 0) << played;

    const std::string recorded = shelltest::ReadText(Recording());
    const std::vector<std::string> resigns = RecordedLines(recorded, "app resign"), activates = RecordedLines(recorded, "app activate");
    ASSERT_EQ(resigns.size(), 1u) << recorded;
    ASSERT_FALSE(activates.empty()) << recorded;
    EXPECT_GT(recorded.find(activates.back()), recorded.find(resigns[0])) << recorded;
    const ProcessRun replayed = Replay(Recording(), "replayed");
    ASSERT_EQ(replayed.exitCode, 0) << replayed.output;
    EXPECT_EQ(SessionLines(replayed.output), SessionLines(played));
    EXPECT_NE(replayed.output.find("-> applicationWillResignActive()"), std::string::npos) << replayed.output;
    const auto saves = FilesIn(root.Path() / "played/home/data/brellix/Documents");
    EXPECT_FALSE(saves.empty());
    EXPECT_TRUE(FilesIn(root.Path() / "replayed/home/data/brellix/Documents") == saves) << "the saves are byte for byte the same";
}

// A virtual controller plugged in at the title moves through the menus with its A button (the
// menus' submit), walks the player left with its pad and jumps with A; unplugged,
// it is disconnected. The run killed with SIGKILL leaves a recording that replays up to its
// last line.
TEST_F(GameWindowInputTest, AVirtualControllerPlaysTheMenusAndTheLevelAndAKilledRecordingReplaysToItsCut)
{
    const fs::path pad = root.Path() / "pad.txt";
    std::ofstream(pad).close();
    setenv("VX_VIRTUAL_CONTROLLER", pad.c_str(), 1);
    auto send = [&](const std::string& lines) {
        std::ofstream out(pad, std::ios::app);
        out << lines;
    };
    std::unique_ptr<RunningProcess> run = StartWindowRun();
    At("title");
    send("attach Virtual Pad\n");
    Click(187, 333); // the title waits for a touch
    At("menu");
    send("button a 1\nbutton a 0\n");
    At("play");
    send("button a 1\nbutton a 0\n");
    At("level");
    send("button a 1\nbutton a 0\n");
    At("walk");
    send("button dpleft 1\n");
    At("stop");
    send("button dpleft 0\n");
    At("jump");
    send("button a 1\nbutton a 0\n");
    At("pause");
    send("detach\n");
    At("down");
    EXPECT_EQ(run->Signal(SIGKILL), 128 + SIGKILL);
    const std::string played = run->Output();

    // One controller, named as the platform names a wired extended gamepad, then none.
    const size_t named = played.find("Game controllers: [extended,wired] joystick 1 by Virtual Pad\n");
    ASSERT_NE(named, std::string::npos) << played;
    EXPECT_NE(played.find("Game controllers: none\n", named), std::string::npos) << played;
    EXPECT_EQ(run->Count("Game controllers: "), 2u) << played;

    const std::string recorded = shelltest::ReadText(Recording());
    const std::vector<std::string> connects = RecordedLines(recorded, "controller connect");
    ASSERT_EQ(connects.size(), 1u) << recorded;
    EXPECT_NE(connects[0].find(" controller connect id=1 profile=extended vendor=\"Virtual Pad\" attached=1"), std::string::npos) << connects[0];
    EXPECT_EQ(RecordedLines(recorded, "controller disconnect id=1").size(), 1u) << recorded;
    EXPECT_EQ(RecordedLines(recorded, "controller button id=1 name=left value=1").size(), 1u) << recorded;
    EXPECT_EQ(RecordedLines(recorded, "controller button id=1 name=a value=1").size(), 4u) << recorded;
    ASSERT_EQ(recorded.back(), '\n') << "every line is written whole";

    // The killed run's recording replays: its scenes and play lines at the same frames.
    // Cut short, it has no end of its own: the replay plays past its last line (stamped after
    // the level's activation) by more than the kill came after it.
    const std::string level = LastLineAfter(played, "Input script: scene 'Level01Touch' active at frame ");
    ASSERT_FALSE(level.empty()) << played;
    const std::string lastLine = recorded.substr(recorded.rfind('\n', recorded.size() - 2) + 1);
    ASSERT_EQ(lastLine[0], '+') << lastLine;
    const ProcessRun replayed = Replay(Recording(), "replayed", std::stoi(level) + std::stoi(lastLine.substr(1)) + 150);
    ASSERT_EQ(replayed.exitCode, 0) << replayed.output;
    const std::vector<std::string> live = SessionLines(played), again = SessionLines(replayed.output);
    ASSERT_GE(again.size(), live.size()) << replayed.output;
    EXPECT_EQ(std::vector<std::string>(again.begin(), again.begin() + (long)live.size()), live);
}

// The options' "Full screen" in a window on a desktop with a window manager: unticked while the
// window has its own size, a click on it fills the screen as F11 does, and a click where the
// full screen's layout has put it gives the window its size back.
TEST(GameWindowScreenTest, TheFullScreenToggleShowsAndSetsTheWindowsState)
{
    XServer server{1024, 1024, kWaitSeconds, true};
    ASSERT_TRUE(server.Failure().empty()) << server.Failure();
    setenv("DISPLAY", server.Display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    TemporaryFolder root{"vx-game-full-screen"};
    const fs::path markers = root.Path() / "markers";
    fs::create_directories(markers);
    std::ofstream(root.Path() / "markers.input") << "wait scene Boot timeout=3000\n+30 capture title\nwait scene MainMenu timeout=3000\n+40 capture menu\n"
                                                    "+130 capture list\n+220 capture options\n"
                                                    // The menu waits, however slow the test's clicks.
                                                    "wait scene Level01 timeout=1000000\n";
    RunningProcess run({VX_BRELLIX_PATH, "-bundle", fs::path(VX_GAME_DATA_DIR).parent_path().string(), "-window", "-screen", kScreen, "-random-seed", kSeed, "-input",
                        (root.Path() / "markers.input").string(), "-capture", markers.string(), "-capture-frames", "none"},
                       root.Path() / "player.log");
    const fs::path log = root.Path() / "xdotool.log";
    const std::string window = XDoTool({"search", "--sync", "--name", "^Brellix$"}, log);
    ASSERT_FALSE(window.empty()) << run.Output();
    XDoTool({"windowfocus", "--sync", window}, log);
    auto at = [&](const char* marker) { return WaitUntil([&] { return fs::exists(markers / (std::string(marker) + ".png")); }, kStepSeconds); };
    auto click = [&](int x, int y) { XDoTool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"}, log); };

    ASSERT_TRUE(at("title")) << run.Output();
    click(187, 333);
    ASSERT_TRUE(at("menu")) << run.Output();
    XDoTool({"key", "--clearmodifiers", "Return"}, log);
    ASSERT_TRUE(at("list")) << run.Output();
    click(188, 337);
    ASSERT_TRUE(at("options")) << run.Output();
    // The toggle's box at (58, 521) of the 375 x 667 view: its mark is the light blue of the
    // options' fills, (102, 204, 255).
    shelltest::DecodedPng shown;
    ASSERT_TRUE(WaitUntil([&] { return (shown = shelltest::DecodePng(markers / "options.png")).width == 375; }));
    int marked = 0;
    for (uint32_t y = 517; y <= 525; ++y)
        for (uint32_t x = 54; x <= 62; ++x)
        {
            const uint8_t* c = &shown.rgba[(size_t(y) * shown.width + x) * 4];
            marked += c[2] > 200 && c[1] > 150;
        }
    EXPECT_EQ(marked, 0) << "the window is not full screen, yet its toggle is ticked";

    click(58, 521);
    xclient::Size size = xclient::WaitForWindowSize(server.Display(), std::stoul(window), {1024, 1024}, kWaitSeconds);
    EXPECT_EQ(size.width, 1024);
    EXPECT_EQ(size.height, 1024);
    // The 375 x 667 view laid out at the screen's height: 1024 / 667 points a pixel, centred.
    const double scale = 1024.0 / 667.0;
    // On a loaded machine the first click can come before the engine has laid the view out at
    // the new size, and so miss the toggle: click again until the window leaves full screen.
    // A click that arrives once it has left falls outside the smaller window.
    for (int attempt = 0; attempt < 6 && (size.width != 375 || size.height != 667); ++attempt)
    {
        click(int((1024 - 375 * scale) / 2 + 58 * scale), int(521 * scale));
        size = xclient::WaitForWindowSize(server.Display(), std::stoul(window), {375, 667}, kWaitSeconds / 6);
    }
    EXPECT_EQ(size.width, 375);
    EXPECT_EQ(size.height, 667);

    // Ctrl+Q ends the run through the life cycle (the script, still waiting, reports so).
    XDoTool({"key", "--clearmodifiers", "ctrl+q"}, log);
    int exitCode = -1;
    WaitUntil([&] { return (exitCode = run.WaitForExit()) != -1; }, kStepSeconds);
    EXPECT_NE(exitCode, -1);
    EXPECT_NE(run.Output().find("-> applicationWillTerminate()"), std::string::npos) << run.Output();
    unsetenv("DISPLAY");
    unsetenv("SDL_AUDIODRIVER");
}
} // namespace gametests
#endif
