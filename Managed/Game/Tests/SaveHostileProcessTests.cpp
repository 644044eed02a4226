// The save store and the preferences on the real player over a save set a careless user or a
// full disk leaves: a save that cannot be written, a pipe where a save and the preferences
// belong, and an older save.json beside the current files. The game plays through the menu into
// the first level and back, and every good save keeps its bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include "Classes/Tests/ProcessSupport.h"
#include "Managed/Game/Tests/GameProcessSupport.h"
#include "Tests/Fixtures/TemporaryFolder.h"

#if defined(VX_BRELLIX_PATH) && defined(VX_VXSAVE_PATH) && defined(VX_GAME_DATA_DIR)
namespace gametests
{
namespace
{
// From the title through the menu's Play and the level select into the first level (its phone
// variant), then its pause menu's Menu, two moves down from Resume, back to the main menu; the
// touches as the first level's session gives them.
constexpr const char* kIntoTheFirstLevelAndBack = R"(wait scene Boot timeout=60
+30 touch began id=1 x=187 y=400 taps=1
+32 touch ended id=1 x=187 y=400
wait scene MainMenu timeout=120
+30 key return
+70 touch began id=1 x=187 y=267 taps=1
+72 touch ended id=1 x=187 y=267
+110 touch began id=1 x=102 y=201 taps=1
+112 touch ended id=1 x=102 y=201
wait scene Level01Touch timeout=200
+210 key escape
+230 key down
+250 key down
+270 key return
wait scene MainMenu timeout=300
)";
constexpr const char* kSaves[] = {"level01", "level02", "level03", "level04", "level05", "level06", "level07", "level08", "level09", "settings"};

std::string FileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class GameSaveHostileTest : public testing::Test
{
protected:
    TemporaryFolder root{"vx-game-hostile-saves"};
    fs::path documents = root.Path() / "home/data/brellix/Documents";

    void SetUp() override
    {
        fs::create_directories(root.Path() / "bundle");
        fs::copy(VX_GAME_DATA_DIR, root.Path() / "bundle/Data", fs::copy_options::recursive);
        std::ofstream(root.Path() / "played.input") << kIntoTheFirstLevelAndBack;
    }

    // A run of the player, its home (and so its saves) the same for every run; a player that
    // blocks is stopped, so the run fails instead of hanging.
    ProcessRun Play(const std::string& name, bool input, int frames)
    {
        std::vector<std::string> args = {"/usr/bin/timeout", "-s", "KILL", "240", VX_BRELLIX_PATH, "-bundle", (root.Path() / "bundle").string(), "-batchmode", "-nographics",
                                         "-frames", std::to_string(frames)};
        if (input)
            args.insert(args.end(), {"-input", (root.Path() / "played.input").string()});
        return Spawn(args, root.Path() / (name + ".log"));
    }

    std::map<std::string, std::string> Saves() const
    {
        std::map<std::string, std::string> saves;
        for (const char* name : kSaves)
            saves[name] = FileBytes(documents / (std::string(name) + ".sav"));
        return saves;
    }
    // Every save but the one a directory stands in for holds the bytes it held.
    void ExpectGoodSavesKept(const std::map<std::string, std::string>& good) const
    {
        const std::map<std::string, std::string> now = Saves();
        for (const auto& [name, bytes] : good)
        {
            if (name != "level05")
            {
                EXPECT_EQ(now.at(name), bytes) << name;
            }
        }
    }
    std::string Path(const std::string& name) const { return (documents / name).string(); }
};

// The fault lines of a run, but those that name one of the given parts.
std::string FaultsBut(const std::string& output, const std::vector<std::string>& expected)
{
    std::istringstream in(FaultLines(output));
    std::string left;
    for (std::string line; std::getline(in, line);)
        if (std::none_of(expected.begin(), expected.end(), [&](const std::string& part) { return line.find(part) != std::string::npos; }))
            left += line + "\n";
    return left;
}

TEST_F(GameSaveHostileTest, TheGamePlaysIntoTheFirstLevelAndBackAndEveryGoodSaveKeepsItsBytes)
{
    const ProcessRun first = Play("first", true, 700);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    ASSERT_EQ(FaultLines(first.output), "") << first.output;
    const std::map<std::string, std::string> good = Saves();
    for (const auto& [name, bytes] : good)
        ASSERT_FALSE(bytes.empty()) << name;

    // A directory where one save's next bytes go and one in place of a save, pipes with no writer
    // at a save and at the preferences, and an older save that would mark the first level done
    // and zero the volumes if it were copied over the files read.
    fs::create_directory(documents / "level03.sav.tmp");
    fs::remove(documents / "level05.sav");
    fs::create_directories(documents / "level05.sav/inside");
    fs::remove(documents / "level07.sav");
    ASSERT_EQ(mkfifo(Path("level07.sav").c_str(), 0600), 0);
    fs::remove(documents / "PlayerPrefs.dat");
    ASSERT_EQ(mkfifo(Path("PlayerPrefs.dat").c_str(), 0600), 0);
    std::ofstream(documents / "save.json") << R"({"levelCompleted":[true]})";

    const ProcessRun hostile = Play("hostile", true, 700);
    ASSERT_EQ(hostile.exitCode, 0) << hostile.output;
    const std::string& out = hostile.output;
    const size_t level = out.find("Input script: scene 'Level01Touch' active");
    ASSERT_NE(level, std::string::npos) << "Play loaded the first level\n"
                                        << out;
    EXPECT_NE(out.find("Input script: scene 'MainMenu' active", level), std::string::npos) << "the pause menu's Menu went back\n"
                                                                                           << out;
    EXPECT_EQ(Occurrences(out, "The save file " + Path("level05.sav") + " cannot be written ("), 1u) << out;
    EXPECT_EQ(Occurrences(out, "The save file " + Path("level03.sav") + " cannot be written ("), 1u) << out;
    EXPECT_EQ(Occurrences(out, "The save file " + Path("level07.sav") + " cannot be read (is not a regular file)"), 1u) << out;
    EXPECT_EQ(Occurrences(out, Path("PlayerPrefs.dat") + ": is not a regular file"), 1u) << out;
    EXPECT_EQ(FaultsBut(out, {Path("level05.sav") + " cannot be written", Path("level03.sav") + " cannot be written", Path("level07.sav") + " cannot be read",
                              Path("PlayerPrefs.dat")}),
              "")
        << out;

    // Every save that could be written holds what it held; the one in a pipe's place starts afresh
    // (the same empty record) with the pipe kept beside it; the older save was used up.
    ExpectGoodSavesKept(good);
    EXPECT_TRUE(fs::is_directory(documents / "level05.sav"));
    EXPECT_TRUE(fs::is_fifo(documents / "level07.sav.bad.1"));
    EXPECT_TRUE(fs::is_fifo(documents / "PlayerPrefs.dat.bad"));
    EXPECT_FALSE(fs::exists(documents / "save.json"));
    EXPECT_FALSE(fs::exists(documents / "level05.sav.tmp"));

    // A pipe at the older save's name is refused as unreadable and left; the start goes on.
    ASSERT_EQ(mkfifo(Path("save.json").c_str(), 0600), 0);
    const ProcessRun piped = Play("piped", false, 60);
    ASSERT_EQ(piped.exitCode, 0) << piped.output;
    EXPECT_EQ(Occurrences(piped.output, "The older save " + Path("save.json") + " cannot be read (is not a regular file)"), 1u) << piped.output;
    ExpectGoodSavesKept(good);
}
} // namespace
} // namespace gametests
#endif
