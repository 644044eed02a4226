// The recorder's side of the script: header and view lines, and lines written from events that
// read back as the same events.
#include <gtest/gtest.h>
#include <cstring>
#include "Host/Input/InputScript.h"

using namespace host::input;

namespace
{
bool Parse(const std::string& text, std::vector<ScriptEvent>& events, ScriptHeader& header, std::string& error)
{
    return ParseInputScript(text, "rec.txt", events, &error, TouchArea(), &header);
}

// Every field the parser sets, so a writer that drops or bends one shows.
void ExpectSameEvent(const ScriptEvent& a, const ScriptEvent& b, const std::string& line)
{
    EXPECT_EQ(a.kind, b.kind) << line;
    EXPECT_EQ(a.phase, b.phase) << line;
    EXPECT_EQ(a.id, b.id) << line;
    EXPECT_EQ(a.x, b.x) << line;
    EXPECT_EQ(a.y, b.y) << line;
    EXPECT_EQ(a.taps, b.taps) << line;
    EXPECT_EQ(a.force, b.force) << line;
    EXPECT_EQ(a.maxForce, b.maxForce) << line;
    EXPECT_EQ(a.touchType, b.touchType) << line;
    EXPECT_EQ(a.radius, b.radius) << line;
    EXPECT_EQ(a.altitude, b.altitude) << line;
    EXPECT_EQ(a.azimuth, b.azimuth) << line;
    EXPECT_EQ(a.text, b.text) << line;
    EXPECT_EQ(a.name, b.name) << line;
    EXPECT_EQ(a.modifiers, b.modifiers) << line;
    EXPECT_EQ(a.extended, b.extended) << line;
    EXPECT_EQ(a.attached, b.attached) << line;
    EXPECT_EQ(a.value, b.value) << line;
    EXPECT_EQ(std::memcmp(a.v, b.v, sizeof a.v), 0) << line;
    EXPECT_EQ(a.derivedAttitude, b.derivedAttitude) << line;
    EXPECT_EQ(a.timestamp, b.timestamp) << line;
    EXPECT_EQ(a.timeout, b.timeout) << line;
}
} // namespace

TEST(InputScriptHeader, HandLaidHeaderAndViewLinesRead)
{
    std::vector<ScriptEvent> events;
    ScriptHeader header;
    std::string error;
    ASSERT_TRUE(Parse("# brellix session\n"
                      "screen 480x270@1\n"
                      "seed 9223372036854775807\n"
                      "data 5f0c2a91d3b4e677\n"
                      "3 key space\n"
                      "wait scene Level1\n"
                      "+40 view 640x360.5\n",
                      events, header, error))
        << error;
    EXPECT_TRUE(header.hasScreen);
    EXPECT_EQ(header.screenWidth, 480);
    EXPECT_EQ(header.screenHeight, 270);
    EXPECT_EQ(header.screenScale, 1.0);
    EXPECT_TRUE(header.hasSeed);
    EXPECT_EQ(header.seed, 9223372036854775807ull);
    EXPECT_EQ(header.data, "5f0c2a91d3b4e677");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].kind, ScriptEventKind::kViewSize);
    EXPECT_EQ(events[2].frame, 40u);
    EXPECT_EQ(events[2].x, 640.f);
    EXPECT_EQ(events[2].y, 360.5f);

    ASSERT_TRUE(Parse("1 view 800x1000\n2 touch began id=1 x=700 y=900\n", events, header, error))
        << "a view made larger takes touches over all of it: " << error;

    ScriptHeader none;
    ASSERT_TRUE(Parse("1 key a\n", events, none, error)) << error;
    EXPECT_FALSE(none.hasScreen);
    EXPECT_FALSE(none.hasSeed);
    EXPECT_TRUE(none.data.empty()) << "a script without a header plays on whatever the run is given";
}

TEST(InputScriptHeader, MalformedHeaderAndViewLinesNameTheirLine)
{
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"1 key a\nscreen 480x270@1\n", "rec.txt:2: the header's lines (screen, seed, data) come before the first event"},
        {"seed 1\nseed 2\n", "rec.txt:2: \"seed\" given twice"},
        {"screen 480x\n", "rec.txt:1: a screen is WIDTHxHEIGHT or WIDTHxHEIGHT@SCALE, e.g. 480x270@1, not \"480x\""},
        {"screen 0x270@1\n", "rec.txt:1: a screen needs a width and a height from 1 to 8192 points, not \"0x270@1\""},
        {"screen 480x270@9\n", "rec.txt:1: a screen needs a scale above 0 and at most 8 that gives whole pixels, not \"480x270@9\""},
        // What -screen refuses, the header refuses: its advice to play with -screen must work.
        {"screen 480x270@1e-300\n", "rec.txt:1: a screen needs a scale above 0 and at most 8 that gives whole pixels, not \"480x270@1e-300\""},
        {"screen 481x270@0.5\n", "rec.txt:1: a screen needs a scale above 0 and at most 8 that gives whole pixels, not \"481x270@0.5\""},
        {"seed -1\n", "rec.txt:1: \"seed\" needs a whole number from 0 to 9223372036854775807, not \"-1\""},
        {"data\n", "rec.txt:1: data needs one value"},
        {"2 view 480x270 extra\n", "rec.txt:1: view needs one size in points, WIDTHxHEIGHT"},
        {"2 view 480\n", "rec.txt:1: view needs one size in points, WIDTHxHEIGHT"},
        {"2 view 0x270\n", "rec.txt:1: a view's size is above 0 and at most 8192 points a side, not 0x270"},
        {"2 view 480xwide\n", "rec.txt:1: \"height\" needs a number, not \"wide\""},
        {"2 touch began id=1 x=700 y=900\n3 view 800x1000\n", "rec.txt:1: touch at 700,900 is outside the view"},
    };
    for (const auto& c : cases)
    {
        std::vector<ScriptEvent> events;
        ScriptHeader header;
        std::string error;
        EXPECT_FALSE(Parse(c.text, events, header, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// An error quotes at most 80 bytes of what it names, cut where a character starts, so a word of
// megabytes gives a line that can be read.
TEST(InputScriptHeader, AnErrorQuotesAReadablePartOfALongWord)
{
    const std::string w80(80, 'w'), accents = [] {
        std::string text = "a";
        for (int i = 0; i < 100; ++i)
            text += "\xc3\xa9";
        return text;
    }();
    const struct
    {
        std::string text;
        std::string error;
    } cases[] = {
        {"1 " + w80 + "\n", "rec.txt:1: unknown event \"" + w80 + "\""},
        {"1 " + std::string(200000, 'w') + "\n", "rec.txt:1: unknown event \"" + w80 + "...\""},
        {"1 " + accents + "\n", "rec.txt:1: unknown event \"" + accents.substr(0, 79) + "...\""},
        {"1 key a mods=" + std::string(1 << 20, 'x') + "\n", "rec.txt:1: unknown modifier \"" + std::string(80, 'x') + "...\""},
        {"screen " + std::string(60 << 20, '1') + "\n", "rec.txt:1: a screen is WIDTHxHEIGHT or WIDTHxHEIGHT@SCALE, e.g. 480x270@1, not \"" + std::string(80, '1') + "...\""},
    };
    for (const auto& c : cases)
    {
        std::vector<ScriptEvent> events;
        ScriptHeader header;
        std::string error;
        EXPECT_FALSE(Parse(c.text, events, header, error));
        EXPECT_EQ(error, c.error);
    }
    // What -screen takes, the header takes: a size without a scale is at scale 1.
    std::vector<ScriptEvent> events;
    ScriptHeader header;
    std::string error;
    ASSERT_TRUE(Parse("screen 480x270\n", events, header, error)) << error;
    EXPECT_EQ(header.screenWidth, 480);
    EXPECT_EQ(header.screenScale, 1.0);
}

TEST(InputScriptWriter, EveryKindWrittenReadsBackTheSame)
{
    // Lines of every kind, with the optional fields both given and left out; each is parsed,
    // written and parsed again, and the two events must agree in every field.
    const char* const lines[] = {
        "touch began id=1 x=100 y=200.25 taps=2 force=0.5",
        "touch moved id=7 x=0.1 y=1e-30 type=stylus radius=3 altitude=0.75 azimuth=-1",
        "touch stationary id=0 x=375 y=667 force=0 maxforce=2",
        "touch ended id=1 x=110 y=200",
        "touch cancelled id=1 x=3 y=4 taps=0",
        "key a",
        "key A mods=shift+numpad",
        "key \"\\\"\"",
        "key \"\\\\\"",
        "key space mods=caps+ctrl+alt+cmd",
        "key tab",
        "key return",
        "key backspace",
        "key empty mods=ctrl",
        "key escape",
        "key left",
        "keyup left",
        "keyup A mods=shift",
        "controller connect id=2 profile=basic vendor=\"Pad \\\"Co\\\"\" attached=0",
        "controller connect id=3",
        "controller disconnect id=2",
        "controller pause id=2",
        "controller button id=2 name=rtrigger value=0.333333343",
        "controller axis id=2 name=lefty value=-1",
        "controller motion id=2 gravity=0,-1,0 user=0.5,0,0",
        "controller motion id=2 gravity=0,-1,0 rate=0.5,0,0 attitude=0,0,0.5,0.5",
        "sensor accel x=0 y=-1 z=0.25 t=0.5",
        "sensor gyro x=0.1 y=0 z=0",
        "sensor motion gravity=0,-1,0 user=1,2,3 rate=4,5,6 attitude=0,0,0,1 t=2",
        "keyboard text \"hi \\\"you\\\" \\\\o/\"",
        "keyboard text \"\"",
        "keyboard done",
        "keyboard cancel",
        "orientation 4",
        "app resign",
        "app terminate",
        "capture menu-1.png",
        "view 667.5x375",
    };
    for (const char* line : lines)
    {
        std::vector<ScriptEvent> first, second;
        ScriptHeader header;
        std::string error;
        ASSERT_TRUE(Parse(std::string("5 ") + line + "\n", first, header, error)) << error;
        ASSERT_EQ(first.size(), 1u);
        const std::string written = FormatScriptEvent(first[0]);
        ASSERT_TRUE(Parse("5 " + written + "\n", second, header, error)) << line << " was written as " << written << ": " << error;
        ASSERT_EQ(second.size(), 1u);
        ExpectSameEvent(first[0], second[0], std::string(line) + " -> " + written);
    }

    std::vector<ScriptEvent> events;
    ScriptHeader header;
    std::string error;
    ASSERT_TRUE(Parse("wait scene \"Level 1\" timeout=90\n", events, header, error)) << error;
    EXPECT_EQ(FormatScriptEvent(events[0]), "wait scene \"Level 1\" timeout=90");
}

TEST(InputScriptWriter, TheHeaderIsWrittenAsItIsLaidByHand)
{
    ScriptHeader header;
    header.hasScreen = true;
    header.screenWidth = 375;
    header.screenHeight = 667;
    header.screenScale = 2;
    header.hasSeed = true;
    header.seed = 1;
    header.data = "0123abcd";
    EXPECT_EQ(FormatScriptHeader(header), "screen 375x667@2\nseed 1\ndata 0123abcd\n");
    EXPECT_EQ(FormatScriptHeader(ScriptHeader()), "");
}
