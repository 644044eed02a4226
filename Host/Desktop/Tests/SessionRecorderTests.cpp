#include <gtest/gtest.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include "Host/Desktop/SessionRecorder.h"
#include "Tests/Fixtures/TemporaryFolder.h"

using namespace host::desktop;
using host::input::ScriptEvent;
using host::input::ScriptEventKind;
using host::input::ScriptHeader;

namespace
{
std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ScriptEvent Key(const char* input)
{
    ScriptEvent key;
    key.kind = ScriptEventKind::kKey;
    key.text = input;
    return key;
}

ScriptHeader Header(int width, int height, double scale, bool hasSeed, uint64_t seed, const std::string& data)
{
    ScriptHeader h;
    h.hasScreen = width > 0;
    h.screenWidth = width;
    h.screenHeight = height;
    h.screenScale = scale;
    h.hasSeed = hasSeed;
    h.seed = seed;
    h.data = data;
    return h;
}
} // namespace

TEST(SessionRecorder, EachLineIsOnDiskAsItHappensStampedFromTheLastScene)
{
    TemporaryFolder folder{"vx-recorder"};
    const auto path = folder.Path() / "session.rec";
    SessionRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.Open(path.string(), Header(480, 270, 1, true, 5, "ab12"), &error)) << error;
    const std::string header = "# a session recorded by brellix -record; brellix -input plays it again\nscreen 480x270@1\nseed 5\ndata ab12\n";
    EXPECT_EQ(ReadAll(path), header);

    recorder.Record(Key("a"), 3); // before any scene: the frame itself
    EXPECT_EQ(ReadAll(path), header + "3 key a\n") << "written before the next event, not at the close";
    recorder.SceneActivated("", 4); // a scene without a name is no wait
    recorder.SceneActivated("Menu", 10);
    recorder.Record(Key(" "), 11);
    recorder.Record(Key("b"), 11);
    recorder.SceneActivated("Level 1", 40);
    recorder.Record(Key("c"), 40); // delivered before the activation's frame ran on
    ScriptEvent wait;
    wait.kind = ScriptEventKind::kWaitScene;
    recorder.Record(wait, 41); // the script's own waits are not the session's
    const std::string session = header + "3 key a\nwait scene Menu\n+1 key space\n+1 key b\nwait scene \"Level 1\"\n+0 key c\n";
    EXPECT_EQ(ReadAll(path), session);

    recorder.End(45);
    recorder.Record(Key("d"), 50);
    EXPECT_EQ(ReadAll(path), session + "+5 app terminate\n") << "the session's end, then nothing";

    // A session that terminated through its own event ends with it alone.
    ASSERT_TRUE(recorder.Open(path.string(), ScriptHeader(), &error)) << error;
    ScriptEvent terminate;
    terminate.kind = ScriptEventKind::kLifeCycle;
    terminate.name = "terminate";
    recorder.Record(terminate, 7);
    recorder.End(8);
    EXPECT_EQ(ReadAll(path), "# a session recorded by brellix -record; brellix -input plays it again\n7 app terminate\n");

    EXPECT_FALSE(recorder.Open((folder.Path() / "missing/session.rec").string(), ScriptHeader(), &error));
    EXPECT_NE(error.find("cannot write the recording"), std::string::npos) << error;
}

// A pipe or a nearly full disk takes part of a line, or is interrupted: the rest follows.
TEST(SessionRecorder, ALineWrittenInPiecesArrivesWhole)
{
    static int calls;
    calls = 0;
    ScopedTestHook<ssize_t(int, const void*, size_t)> pieces(gRecorderWriteHook, [](int file, const void* bytes, size_t size) -> ssize_t {
        if (++calls % 3 == 0)
            return errno = EINTR, -1;
        return ::write(file, bytes, std::min<size_t>(size, 4));
    });
    TemporaryFolder folder{"vx-recorder"};
    const auto path = folder.Path() / "session.rec";
    SessionRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.Open(path.string(), Header(480, 270, 1, true, 5, ""), &error)) << error;
    recorder.SceneActivated("Menu", 10);
    recorder.Record(Key("return"), 12);
    recorder.End(20);
    EXPECT_EQ(ReadAll(path), "# a session recorded by brellix -record; brellix -input plays it again\nscreen 480x270@1\nseed 5\n"
                             "wait scene Menu\n+2 key return\n+10 app terminate\n");
    EXPECT_GT(calls, 30) << "the lines went in pieces";
}

TEST(SessionRecorder, TheHeaderIsCheckedForWhatItNames)
{
    const ScriptHeader run = Header(375, 667, 2, true, 1, "ab12");
    const struct
    {
        ScriptHeader recorded;
        std::string why; // empty: plays
    } cases[] = {
        {ScriptHeader(), ""},
        {Header(375, 667, 2, true, 1, "ab12"), ""},
        {Header(0, 0, 1, false, 0, ""), ""},
        {Header(375, 667, 1, true, 1, "ab12"), "it was recorded on the screen 375x667@1 and this run's is 375x667@2 (-screen 375x667@1 plays it)"},
        {Header(0, 0, 1, true, 2, ""), "it was recorded with the random seed 2 and this run's is 1 (-random-seed 2 plays it)"},
        {Header(0, 0, 1, false, 0, "cd34"), "it was recorded on the data build cd34 and this run's is ab12"},
        // A header's id is the file's word: quoted in part.
        {Header(0, 0, 1, false, 0, std::string(200000, 'f')), "it was recorded on the data build " + std::string(80, 'f') + "... and this run's is ab12"},
    };
    for (const auto& c : cases)
    {
        std::string why;
        EXPECT_EQ(CheckScriptHeader(c.recorded, run, &why), c.why.empty()) << c.why;
        EXPECT_EQ(why, c.why);
    }
    std::string why;
    EXPECT_FALSE(CheckScriptHeader(Header(0, 0, 1, true, 1, ""), Header(375, 667, 2, false, 0, ""), &why));
    EXPECT_EQ(why, "it was recorded with the random seed 1 and this run's is drawn at start-up (-random-seed 1 plays it)");
}

TEST(SessionRecorder, TheDataIdentityFollowsEveryFilesNameAndBytes)
{
    TemporaryFolder folder{"vx-data-identity"};
    const auto data = folder.Path() / "Data";
    std::filesystem::create_directories(data / "sub");
    std::ofstream(data / "level0", std::ios::binary) << "abc";
    std::ofstream(data / "sub/level1", std::ios::binary) << "def";
    const std::string first = DataBuildIdentity(data.string());
    ASSERT_EQ(first.size(), 16u);
    EXPECT_EQ(DataBuildIdentity(data.string()), first);

    std::ofstream(data / "sub/level1", std::ios::binary) << "deg";
    const std::string changed = DataBuildIdentity(data.string());
    EXPECT_NE(changed, first) << "one byte changed";
    std::filesystem::rename(data / "sub/level1", data / "sub/level2");
    EXPECT_NE(DataBuildIdentity(data.string()), changed) << "a file renamed";
    EXPECT_EQ(DataBuildIdentity((folder.Path() / "none").string()), "");
}
