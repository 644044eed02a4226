// A session played with -record and its recording played back with -input: the same scenes at
// the same frames, the same play and score lines, byte-identical saves; a recording cut short
// replays up to its cut; a header naming another screen, seed or data build stops the replay.
#include <gtest/gtest.h>
#include <signal.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "Classes/Tests/ProcessSupport.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Tests/GameProcessSupport.h"
#include "Tests/Fixtures/TemporaryFolder.h"

#if defined(VX_BRELLIX_PATH) && defined(VX_GAME_DATA_DIR) && defined(VX_GAME_SOURCE_DIR)
namespace gametests
{
namespace
{
namespace fs = std::filesystem;
using shelltest::ProcessRun;
using shelltest::Spawn;

// The menu, level 1 to its results and on to level 2.
constexpr const char* kFrames = "1450";
constexpr const char* kSeed = "20261229";

class GameRecordTest : public testing::Test
{
protected:
    TemporaryFolder root{"vx-game-record"};

    // A first run in its own folder (its saves under FOLDER/home), headless unless it captures;
    // without a frame count it runs to the game's or the script's end.
    ProcessRun Play(const std::string& name, const std::vector<std::string>& extra, const char* frames = kFrames, bool headless = true)
    {
        const fs::path folder = root.Path() / name;
        fs::create_directories(folder);
        std::vector<std::string> command = {VX_BRELLIX_PATH, "-bundle", fs::path(VX_GAME_DATA_DIR).parent_path().string()};
        if (frames)
            command.insert(command.end(), {"-frames", frames});
        if (headless)
            command.insert(command.end(), {"-batchmode", "-nographics"});
        command.insert(command.end(), extra.begin(), extra.end());
        return Spawn(command, folder / "player.log");
    }
    fs::path Saves(const std::string& name) const { return root.Path() / name / "home/data/brellix/Documents"; }
};

std::string WithLineReplaced(const std::string& text, const std::string& prefix, const std::string& replacement)
{
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);)
        out += (line.rfind(prefix, 0) == 0 ? replacement : line) + "\n";
    return out;
}
} // namespace

TEST_F(GameRecordTest, ARecordedSessionReplaysToTheSameScenesScoresAndSaves)
{
    const fs::path recording = root.Path() / "session.rec";
    const ProcessRun played = Play("played", {"-random-seed", kSeed, "-input", fs::path(VX_GAME_SOURCE_DIR).append("input/session-level01.input").string(), "-record",
                                              recording.string()});
    ASSERT_EQ(played.exitCode, 0) << played.output;
    const std::string recorded = shelltest::ReadText(recording);
    EXPECT_EQ(recorded.find("screen 375x667@2\nseed 20261229\ndata "), recorded.find('\n') + 1) << "the header follows the first comment\n"
                                                                                                << recorded;
    for (const char* scene : {"Boot", "MainMenu", "Level01Touch", "Level02"})
        EXPECT_NE(recorded.find(std::string("\nwait scene ") + scene + "\n"), std::string::npos) << scene << "\n"
                                                                                                 << recorded;

    // The frame limit ends the run at frame 1450, counted from the last scene's activation.
    const std::string lastScene = LastLineAfter(played.output, "Input script: scene '");
    const uint64_t lastActive = std::stoull(lastScene.substr(lastScene.rfind(' ') + 1));
    EXPECT_EQ(recorded.substr(recorded.rfind('\n', recorded.size() - 2) + 1), "+" + std::to_string(1451 - lastActive) + " app terminate\n")
        << "the session ends with the termination it ended through";
    // Without -frames: the recording's own end ends the replay.
    const ProcessRun replayed = Play("replayed", {"-random-seed", kSeed, "-input", recording.string()}, nullptr);
    ASSERT_EQ(replayed.exitCode, 0) << replayed.output;
    const std::vector<std::string> lines = SessionLines(played.output);
    EXPECT_GE(lines.size(), 15u) << played.output;
    EXPECT_EQ(SessionLines(replayed.output), lines);
    const auto saves = FilesIn(Saves("played"));
    EXPECT_TRUE(saves.count("level01.sav")) << "level 1 was finished and saved";
    EXPECT_TRUE(FilesIn(Saves("replayed")) == saves) << "the saves are byte for byte the same";

    // A kill leaves the lines written up to it: cut in the middle of level 1, the recording
    // replays the scenes before the cut at the same frames and the level up to it.
    const size_t level = recorded.find("\nwait scene Level01Touch\n");
    ASSERT_NE(level, std::string::npos);
    const size_t cut = recorded.find('\n', level + (recorded.find("\nwait scene Level02\n") - level) / 2) + 1;
    const fs::path killed = root.Path() / "killed.rec";
    std::ofstream(killed, std::ios::binary) << recorded.substr(0, cut);
    const ProcessRun resumed = Play("killed", {"-random-seed", kSeed, "-input", killed.string()});
    EXPECT_EQ(resumed.exitCode, 0) << resumed.output;
    const std::vector<std::string> partial = SessionLines(resumed.output);
    ASSERT_GE(partial.size(), 4u) << resumed.output;
    size_t levelStart = 0;
    while (levelStart < lines.size() && lines[levelStart].rfind(kStartedPrefix, 0) != 0)
        ++levelStart;
    ASSERT_LT(levelStart, lines.size());
    EXPECT_EQ(std::vector<std::string>(partial.begin(), partial.begin() + (long)levelStart + 1),
              std::vector<std::string>(lines.begin(), lines.begin() + (long)levelStart + 1))
        << "the scenes to level 1 and its start";
    EXPECT_EQ(resumed.output.find("Input script: scene 'Level02'"), std::string::npos) << "nothing past the cut was played";
}

// A play that starts from the saves of an earlier one (make play keeps its home) records them
// beside it, FILE.saves: its replay in a fresh home starts from them, to the same scenes, frames
// and saves; in a home with saves of its own it is refused, leaving them as they were.
TEST_F(GameRecordTest, ASecondPlaysRecordingCarriesTheSavesItStartedFrom)
{
    const std::string script = fs::path(VX_GAME_SOURCE_DIR).append("input/session-level01.input").string();
    const fs::path recording = root.Path() / "second.rec";
    ASSERT_EQ(Play("home", {"-random-seed", kSeed, "-input", script}).exitCode, 0);
    const auto firstSaves = FilesIn(Saves("home"));
    const ProcessRun second = Play("home", {"-random-seed", kSeed, "-input", script, "-record", recording.string()});
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_TRUE(FilesIn(root.Path() / "second.rec.saves") == firstSaves) << "the saves the second play started from";

    const ProcessRun replayed = Play("replayed", {"-random-seed", kSeed, "-input", recording.string()}, nullptr);
    ASSERT_EQ(replayed.exitCode, 0) << replayed.output;
    EXPECT_EQ(SessionLines(replayed.output), SessionLines(second.output));
    const auto saves = FilesIn(Saves("home"));
    EXPECT_TRUE(FilesIn(Saves("replayed")) == saves) << "the saves are byte for byte the same";

    const ProcessRun refused = Play("home", {"-random-seed", kSeed, "-input", recording.string()}, nullptr);
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_NE(refused.output.find("brellix: the recording \"" + recording.string() + "\" starts from the saves in \"" + recording.string() +
                                  ".saves\"; replay it in a home without saves (make run empties its own)\n"),
              std::string::npos)
        << refused.output;
    EXPECT_TRUE(FilesIn(Saves("home")) == saves) << "a refused replay leaves the home's saves alone";
}

// A window's resize reaches the engine as a view line: recorded as it was delivered, and
// replayed, it lays the frames out at the new size at the same frame.
TEST_F(GameRecordTest, AResizeMidSessionIsRecordedAndReplayed)
{
    const fs::path script = root.Path() / "resize.input", recording = root.Path() / "resize.rec";
    std::ofstream(script) << "2 capture before\n20 view 480x270\n30 capture after\n";
    const fs::path first = root.Path() / "first-frames", second = root.Path() / "second-frames";
    const ProcessRun played =
        Play("resized", {"-random-seed", "1", "-input", script.string(), "-record", recording.string(), "-capture", first.string(), "-capture-frames", "none"}, "40", false);
    ASSERT_EQ(played.exitCode, 0) << played.output;
    const std::string recorded = shelltest::ReadText(recording);
    EXPECT_NE(recorded.find("\n+20 view 480x270\n"), std::string::npos) << recorded;
    const ProcessRun replayed = Play("replayed", {"-random-seed", "1", "-input", recording.string(), "-capture", second.string(), "-capture-frames", "none"}, "40", false);
    ASSERT_EQ(replayed.exitCode, 0) << replayed.output;
    const shelltest::DecodedPng before = shelltest::DecodePng(first / "before.png"), after = shelltest::DecodePng(first / "after.png");
    EXPECT_EQ(before.width, 750u);
    EXPECT_EQ(before.height, 1334u);
    EXPECT_EQ(after.width, 960u) << "the view's new points at the screen's scale";
    EXPECT_EQ(after.height, 540u);
    const shelltest::DecodedPng again = shelltest::DecodePng(second / "after.png");
    EXPECT_EQ(again.width, after.width);
    EXPECT_TRUE(again.rgba == after.rgba) << "the replay's frame after the resize is the same";
}

// A headless run ended by SIGTERM or SIGINT ends as a window's does: through the termination life
// cycle (the engine's shut-down, which syncs the preferences), with 0, its recording ended by
// "app terminate".
TEST_F(GameRecordTest, AHeadlessRunEndedByASignalEndsThroughTheLifeCycle)
{
    for (const int ending : {SIGTERM, SIGINT})
    {
        const std::string name = ending == SIGTERM ? "term" : "int";
        SCOPED_TRACE(name);
        const fs::path folder = root.Path() / name, script = folder / "menu.input", recording = folder / "played.rec";
        fs::create_directories(folder);
        // Held at the title: the run has no end of its own before its last line, far off.
        std::ofstream(script) << "wait scene Boot timeout=3000\n+5 key a\n+1000000 key a\n";
        shelltest::RunningProcess run({VX_BRELLIX_PATH, "-bundle", fs::path(VX_GAME_DATA_DIR).parent_path().string(), "-batchmode", "-nographics", "-real-time",
                                       "-random-seed", "1", "-input", script.string(), "-record", recording.string()},
                                      folder / "player.log");
        ASSERT_TRUE(run.ReadUntil("Input script: scene 'Boot' active at frame ")) << run.Output();
        EXPECT_EQ(run.Signal(ending), 0) << run.Output();
        EXPECT_NE(run.Output().find("-> applicationWillTerminate()"), std::string::npos) << run.Output();
        EXPECT_TRUE(fs::exists(Saves(name) / "PlayerPrefs.dat")) << run.Output();
        const std::string recorded = shelltest::ReadText(recording);
        EXPECT_NE(recorded.find(" app terminate\n"), std::string::npos) << recorded;
    }
}

// The menu's Quit ends the run through the same last steps as the other endings: the wait the
// script still holds is reported (exit 1), and the recording ends with the termination.
TEST_F(GameRecordTest, TheGamesOwnQuitEndsThroughTheRunsLastSteps)
{
    const fs::path script = root.Path() / "quit.input", recording = root.Path() / "quit.rec";
    std::ofstream(script) << "wait scene Boot timeout=60\n+30 touch began id=1 x=240 y=135 taps=1\n+32 touch ended id=1 x=240 y=135\n"
                             "wait scene MainMenu timeout=120\n+30 key return\n" // the main list, Quit at its foot
                             "+90 touch began id=1 x=240 y=258 taps=1\n+92 touch ended id=1 x=240 y=258\nwait scene Nowhere\n";
    const ProcessRun played = Play("quit", {"-screen", "480x270@1", "-random-seed", "1", "-input", script.string(), "-record", recording.string()}, nullptr);
    EXPECT_EQ(played.exitCode, 1) << played.output;
    EXPECT_NE(played.output.find("-> applicationWillTerminate()"), std::string::npos) << played.output;
    EXPECT_NE(played.output.find("Input script: still waiting for scene 'Nowhere' at frame "), std::string::npos) << played.output;
    const std::string recorded = shelltest::ReadText(recording);
    EXPECT_NE(recorded.find(" app terminate\n"), std::string::npos) << recorded;
}

TEST_F(GameRecordTest, AHeaderOfAnotherScreenSeedOrDataBuildStopsTheReplay)
{
    const std::string script = "# hand laid\nscreen 375x667@2\nseed 7\ndata 0123456789abcdef\nwait scene Boot\n+5 key space\n";
    const struct
    {
        const char* name;
        std::string text;
        std::vector<std::string> extra;
        const char* message;
    } cases[] = {
        {"screen", WithLineReplaced(script, "data ", ""), {"-screen", "480x270@1", "-random-seed", "7"}, "it was recorded on the screen 375x667@2 and this run's is 480x270@1 (-screen 375x667@2 plays it)"},
        {"seed", WithLineReplaced(script, "data ", ""), {"-random-seed", "8"}, "it was recorded with the random seed 7 and this run's is 8 (-random-seed 7 plays it)"},
        {"no seed", WithLineReplaced(script, "data ", ""), {}, "it was recorded with the random seed 7 and this run's is drawn at start-up"},
        {"data", script, {"-random-seed", "7"}, "it was recorded on the data build 0123456789abcdef and this run's is "},
    };
    for (const auto& c : cases)
    {
        const fs::path file = root.Path() / (std::string(c.name) + ".rec");
        std::ofstream(file) << c.text;
        std::vector<std::string> extra = c.extra;
        extra.insert(extra.end(), {"-input", file.string()});
        const ProcessRun run = Play(c.name, extra);
        EXPECT_EQ(run.exitCode, 1) << c.name << "\n"
                                   << run.output;
        EXPECT_NE(run.output.find("brellix: cannot play the input script \"" + file.string() + "\": " + c.message), std::string::npos) << c.name << "\n"
                                                                                                                                       << run.output;
        EXPECT_EQ(run.output.find("Input script: scene"), std::string::npos) << "stopped before the first frame\n"
                                                                             << run.output;
    }
}
} // namespace gametests
#endif
