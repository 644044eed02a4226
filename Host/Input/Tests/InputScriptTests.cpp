#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include "Host/Input/InputScript.h"

using namespace host::input;

namespace
{
std::vector<ScriptEvent> ParseOk(const std::string& text)
{
    std::vector<ScriptEvent> events;
    std::string error;
    EXPECT_TRUE(ParseInputScript(text, "s.txt", events, &error)) << error;
    return events;
}

struct Recorder : ScriptEventSink
{
    std::vector<int> lines;
    void Deliver(const ScriptEvent& e) override { lines.push_back(e.line); }
};
} // namespace

TEST(InputScript, ParsesEveryKindOfLine)
{
    const auto events = ParseOk(
        "# a session\n"
        "\n"
        "  12 touch began id=1 x=100 y=200.5 taps=2 force=0.5\n"
        "3 key A mods=shift+numpad\n"
        "3 key \"#\"\n"
        "4 key up\n"
        "5 controller connect id=2 profile=basic vendor=\"Pad Co\" attached=0\n"
        "5 controller axis id=2 name=dpadx value=-1\n"
        "6 sensor motion gravity=0,0,-1 attitude=0,0,0.5,0.5 t=1.25\n"
        "7 keyboard text \"hi \\\"you\\\"\"\n"
        "8 orientation 3\n"
        "9 app resign\n"
        "13 controller motion id=2 gravity=0,-1,0 rate=0.5,0,0\n"
        "13 controller motion id=2 gravity=1,0,0\n");
    ASSERT_EQ(events.size(), 12u);
    // Sorted by frame, file order kept within a frame.
    EXPECT_EQ(events[0].line, 4);
    EXPECT_EQ(events[0].text, "A");
    EXPECT_EQ(events[0].modifiers, kModifierShift | kModifierNumericPad);
    EXPECT_EQ(events[1].text, "#");
    EXPECT_EQ(events[2].text, "up");
    EXPECT_EQ(events[3].kind, ScriptEventKind::kControllerConnect);
    EXPECT_FALSE(events[3].extended);
    EXPECT_FALSE(events[3].attached);
    EXPECT_EQ(events[3].text, "Pad Co");
    EXPECT_EQ(events[4].value, -1.f);
    EXPECT_EQ(events[5].v[0][2], -1.f);
    EXPECT_EQ(events[5].v[3][3], 0.5f);
    EXPECT_EQ(events[5].timestamp, 1.25);
    EXPECT_EQ(events[6].text, "hi \"you\"");
    EXPECT_EQ(events[7].phase, 3);
    EXPECT_EQ(events[8].name, "resign");
    const ScriptEvent& touch = events[9];
    EXPECT_EQ(touch.frame, 12u);
    EXPECT_EQ(touch.kind, ScriptEventKind::kTouch);
    EXPECT_EQ(touch.phase, kTouchBegan);
    EXPECT_EQ(touch.id, 1);
    EXPECT_EQ(touch.y, 200.5f);
    EXPECT_EQ(touch.taps, 2);
    EXPECT_EQ(touch.force, 0.5f);
    EXPECT_EQ(touch.maxForce, 1.f);
    // Controller motion without rate and attitude derives them; the attitude reads identity.
    EXPECT_EQ(events[10].kind, ScriptEventKind::kControllerMotion);
    EXPECT_EQ(events[10].id, 2);
    EXPECT_EQ(events[10].v[0][1], -1.f);
    EXPECT_EQ(events[10].v[2][0], 0.5f);
    EXPECT_FALSE(events[10].derivedAttitude);
    EXPECT_TRUE(events[11].derivedAttitude);
    EXPECT_EQ(events[11].v[3][3], 1.f);
}

TEST(InputScript, MalformedLinesNameFileAndLine)
{
    const struct
    {
        const char* line;
        const char* message;
    } cases[] = {
        {"x touch began id=1 x=0 y=0", "\"frame\" needs a whole number"},
        {"-1 app resign", "\"frame\" needs a whole number"},
        {"1 touch began id=1 x=0", "missing \"y\""},
        {"1 touch began id=1 x=0 y=nan", "\"y\" needs a number"},
        {"1 touch began id=1 x=3.4e38 y=10", "touch at 3.4e38,10 is outside the view"},
        {"1 touch began id=1 x=-0.5 y=10", "outside the view"},
        {"1 touch moved id=1 x=400 y=400", "outside the view"},
        {"1 touch began id=1 x=1e39 y=10", "\"x\" needs a number"},
        {"1 touch pressed id=1 x=0 y=0", "touch needs a phase"},
        {"1 touch began id=1 x=0 y=0 colour=red", "unknown argument \"colour\""},
        {"1 touch began id=1 id=2 x=0 y=0", "\"id\" given twice"},
        {"1 key ab", "key needs one printable character"},
        {"1 key a mods=hyper", "unknown modifier \"hyper\""},
        {"1 controller button id=1 name=z value=1", "unknown controller button \"z\""},
        {"1 controller axis id=1 name=leftx value=2", "out of range"},
        {"1 controller motion id=1 gravity=0,1", "\"gravity\" needs 3 numbers"},
        {"1 controller motion id=1 t=2", "unknown argument \"t\""},
        {"1 controller motion gravity=0,0,1", "missing \"id\""},
        {"1 keyboard text \"open", "unterminated quote"},
        {"1 orientation 7", "from 1 to 4"},
        {"1 warp", "unknown event \"warp\""},
        {"+3 key a", "a +N stamp counts from a wait"},
        {"1 capture ../up", "capture needs one file name"},
        {"1 capture .hidden", "capture needs one file name"},
        {"1 capture a/b", "capture needs one file name"},
        {"1 capture", "capture needs one file name"},
        {"1 capture a b", "capture needs one file name"},
        {"wait level Arrival", "wait needs \"scene NAME\""},
        {"wait scene", "wait needs \"scene NAME\""},
        {"wait scene Arrival timeout=0", "\"timeout\" needs a whole number from 1"},
        {"wait scene Arrival after=2", "unknown argument \"after\""},
    };
    for (const auto& c : cases)
    {
        std::vector<ScriptEvent> events(1);
        std::string error;
        EXPECT_FALSE(ParseInputScript("# ok\n1 app resign\n" + std::string(c.line) + "\n", "play.txt", events, &error)) << c.line;
        EXPECT_EQ(error.rfind("play.txt:3: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(events.size(), 1u) << "left untouched on failure";
    }
}

TEST(InputScript, TouchesAnywhereInTheViewAndTinyNumbersRead)
{
    // Edges of the view upright and turned, and numbers too small for a normal float.
    const auto events = ParseOk("1 touch began id=1 x=375 y=667\n"
                                "1 touch moved id=1 x=667 y=375\n"
                                "1 touch moved id=1 x=1e-40 y=0\n"
                                "1 sensor accel x=1.4e-45 y=-1e-42 z=1e-50\n");
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[1].x, 667.f);
    EXPECT_EQ(events[2].x, 1e-40f);
    EXPECT_GT(events[2].x, 0.f);
    EXPECT_EQ(events[3].v[0][0], 1.4e-45f);
    EXPECT_EQ(events[3].v[0][1], -1e-42f);
    EXPECT_EQ(events[3].v[0][2], 0.f);
    // Another screen's view bounds the touches.
    std::vector<ScriptEvent> wide;
    std::string error;
    EXPECT_TRUE(ParseInputScript("1 touch began id=1 x=1000 y=10\n", "s.txt", wide, &error, TouchArea{768, 1024})) << error;
    EXPECT_FALSE(ParseInputScript("1 touch began id=1 x=1000 y=10\n", "s.txt", wide, &error));
}

TEST(InputScript, LoadNamesAnUnreadableFile)
{
    std::vector<ScriptEvent> events;
    std::string error;
    EXPECT_FALSE(LoadInputScript("/nonexistent/dir/s.txt", events, &error));
    EXPECT_EQ(error, "/nonexistent/dir/s.txt: cannot be read");

    const std::string path = ::testing::TempDir() + "input_script_bad.txt";
    std::ofstream(path) << "1 app resign\n\n2 app nap\n";
    EXPECT_FALSE(LoadInputScript(path, events, &error));
    EXPECT_EQ(error.rfind(path + ":3: ", 0), 0u) << error;
}

// A directory is not an empty script, and a device that never ends is not read without end.
TEST(InputScript, LoadRefusesADirectoryAndAFilePastTheCeiling)
{
    std::vector<ScriptEvent> events;
    std::string error;
    const std::string folder = ::testing::TempDir() + "input_script_folder";
    std::filesystem::create_directories(folder);
    EXPECT_FALSE(LoadInputScript(folder, events, &error));
    EXPECT_EQ(error, folder + ": is a directory, not a file");

    EXPECT_FALSE(LoadInputScript("/dev/zero", events, &error));
    EXPECT_EQ(error, "/dev/zero: is larger than 64 MiB");

    const std::string large = ::testing::TempDir() + "input_script_large.txt";
    std::ofstream(large) << "1 app resign\n";
    std::filesystem::resize_file(large, kMaxInputScriptBytes + 1);
    EXPECT_FALSE(LoadInputScript(large, events, &error));
    EXPECT_EQ(error, large + ": is larger than 64 MiB");
    std::filesystem::remove(large);
}

TEST(InputScript, PlayerHandsOutEachFrameOnce)
{
    ScriptPlayer player;
    player.SetEvents(ParseOk("1 app resign\n3 app activate\n3 app background\n7 app foreground\n"));
    Recorder sink;
    EXPECT_EQ(player.DeliverThrough(0, sink), 0u);
    EXPECT_EQ(player.DeliverThrough(1, sink), 1u);
    EXPECT_EQ(player.DeliverThrough(1, sink), 0u);
    // A skipped frame still delivers what it held.
    EXPECT_EQ(player.DeliverThrough(5, sink), 2u);
    EXPECT_FALSE(player.IsFinished());
    EXPECT_EQ(player.DeliverThrough(7, sink), 1u);
    EXPECT_TRUE(player.IsFinished());
    EXPECT_EQ(sink.lines, (std::vector<int>{1, 2, 3, 4}));
}

// After a wait, stamps are +N; the line's error names the file and line whichever rule it breaks.
TEST(InputScript, StampsAfterAWaitAreRelative)
{
    std::vector<ScriptEvent> events;
    std::string error;
    EXPECT_FALSE(ParseInputScript("1 key a\nwait scene Arrival\n\n12 key b\n", "session.input", events, &error));
    EXPECT_EQ(error.rfind("session.input:4: after a wait, stamps are +N", 0), 0u) << error;
    EXPECT_FALSE(ParseInputScript("wait scene A\n+x key b\n", "session.input", events, &error));
    EXPECT_EQ(error.rfind("session.input:2: \"frame\" needs a whole number", 0), 0u) << error;

    // Lines keep their places around a wait and go by stamp between two.
    events = ParseOk("5 key a\n2 key b\nwait scene \"Level One\" timeout=90\n+4 capture one\n+0 key c\nwait scene Boot\n+1 key d\n");
    ASSERT_EQ(events.size(), 7u);
    std::vector<int> lines;
    for (const ScriptEvent& e : events)
        lines.push_back(e.line);
    EXPECT_EQ(lines, (std::vector<int>{2, 1, 3, 5, 4, 6, 7}));
    EXPECT_EQ(events[2].kind, ScriptEventKind::kWaitScene);
    EXPECT_EQ(events[2].name, "Level One");
    EXPECT_EQ(events[2].timeout, 90u);
    EXPECT_EQ(events[4].kind, ScriptEventKind::kCapture);
    EXPECT_EQ(events[4].name, "one");
    EXPECT_EQ(events[4].frame, 4u);
    EXPECT_EQ(events[4].waitsBefore, 1u);
    EXPECT_EQ(events[6].waitsBefore, 2u);
    EXPECT_EQ(events[5].timeout, 0u);
}

// A wait holds the lines after it until its scene becomes active, then they count from that
// frame; only the scene it names meets it, and each wait takes a later activation.
TEST(InputScript, WaitsHoldTheLinesAfterThemUntilTheirSceneIsActive)
{
    ScriptPlayer player;
    player.SetEvents(ParseOk("1 app resign\n"
                             "9 app activate\n"
                             "wait scene Arrival\n"
                             "+2 app background\n"
                             "+0 app foreground\n"
                             "wait scene Boot\n"
                             "+1 app terminate\n"
                             "wait scene Boot timeout=5\n"));
    Recorder sink;
    EXPECT_EQ(player.DeliverThrough(4, sink), 1u);
    EXPECT_EQ(player.GetPendingWait()->name, "Arrival");
    EXPECT_EQ(player.SceneActivated("Boot", 4), nullptr) << "not the scene waited for";
    ASSERT_NE(player.SceneActivated("Arrival", 5), nullptr);
    EXPECT_EQ(player.GetPendingWait()->name, "Boot");
    // +0 is the frame the wait was met on, passed already; the line before the wait keeps its frame.
    EXPECT_EQ(player.DeliverThrough(6, sink), 1u);
    EXPECT_EQ(sink.lines, (std::vector<int>{1, 5}));
    EXPECT_EQ(player.DeliverThrough(8, sink), 1u);
    EXPECT_EQ(player.DeliverThrough(9, sink), 1u);
    EXPECT_EQ(sink.lines, (std::vector<int>{1, 5, 4, 2}));
    // The second Boot wait needs an activation after the first was met.
    ASSERT_NE(player.SceneActivated("Boot", 20), nullptr);
    EXPECT_EQ(player.GetPendingWait()->line, 8);
    EXPECT_FALSE(player.HasPendingWaitTimedOut(24));
    EXPECT_TRUE(player.HasPendingWaitTimedOut(25));
    EXPECT_EQ(player.DeliverThrough(20, sink), 0u);
    EXPECT_EQ(player.DeliverThrough(21, sink), 1u);
    EXPECT_FALSE(player.IsFinished()) << "a wait is still pending";
    ASSERT_NE(player.SceneActivated("Boot", 23), nullptr);
    EXPECT_EQ(player.GetPendingWait(), nullptr);
    EXPECT_FALSE(player.HasPendingWaitTimedOut(1000));
    EXPECT_TRUE(player.IsFinished());
    EXPECT_EQ(player.SceneActivated("Boot", 30), nullptr);
}

// A line delivered may run a frame that meets the wait: what the wait released is then due too.
TEST(InputScript, AWaitMetWhileDeliveringReleasesItsLinesInTheSamePass)
{
    struct Activating : Recorder
    {
        ScriptPlayer* player = nullptr;
        void Deliver(const ScriptEvent& e) override
        {
            Recorder::Deliver(e);
            if (e.line == 1)
                player->SceneActivated("Arrival", 3);
        }
    } sink;
    ScriptPlayer player;
    sink.player = &player;
    player.SetEvents(ParseOk("1 app resign\nwait scene Arrival\n+0 app activate\n+5 app background\n"));
    EXPECT_EQ(player.DeliverThrough(3, sink), 2u);
    EXPECT_EQ(sink.lines, (std::vector<int>{1, 3}));
}
