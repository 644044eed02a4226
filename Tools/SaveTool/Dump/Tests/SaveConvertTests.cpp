#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <utility>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Tools/SaveTool/Dump/Tests/SaveBytes.h"
#include "Tools/SaveTool/Dump/SaveConvert.h"

using namespace savetest;

namespace
{
std::string Text(const B& bytes) { return std::string(bytes.begin(), bytes.end()); }
B Bytes(const std::string& text) { return B(text.begin(), text.end()); }
} // namespace

// A save laid by hand, its JSON form worked out from the form's rules, and back to the same bytes.
TEST(SaveConvert, BinaryToJsonAndBack)
{
    vexrt::Initialize();
    const B save = B{0x03} + Str(u"save") + B{0x2F} + Int(0) + Str(u"System.String, mscorlib") //
                   + B{0x17} + Str(u"n") + Int(-3)                                             //
                   + B{0x28} + Str(u"q\"\u00e9")                                               //
                   + B{0x22, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F}                                     //
                   + B{0x06} + Int(2) + Int(0) + B{0x18} + Int(1) + B{0x18} + Int(2) + B{0x07} //
                   + B{0x08} + Int(2) + Int(4) + Int(1) + Int(2)                               //
                   + B{0x05};
    const std::string json = "\"save\": {\n"
                             "    \"$type\": \"0|System.String, mscorlib\",\n"
                             "    \"n\": -3,\n"
                             "    \"q\\\"\\u00e9\",\n"
                             "    0.5,\n"
                             "    \"$rlength\": 2,\n"
                             "    \"$rcontent\": [\n"
                             "        1,\n"
                             "        2\n"
                             "    ],\n"
                             "    \"$plength\": 2,\n"
                             "    \"$ptype\": \"UInt32\",\n"
                             "    \"$pcontent\": [\n"
                             "        1,\n"
                             "        2\n"
                             "    ]\n"
                             "}";
    savetool::ConvertResult toJson = savetool::BinaryToJson(save);
    EXPECT_TRUE(toJson.ok) << toJson.errors;
    EXPECT_EQ(Text(toJson.output), json);
    savetool::ConvertResult back = savetool::JsonToBinary(Bytes(json));
    EXPECT_TRUE(back.ok) << back.errors;
    EXPECT_EQ(back.output, save);
}

// Member names are escaped as JSON requires, and read back as they were: a high character is
// not cut to its low byte (U+0141 is not "A").
TEST(SaveConvert, MemberNamesAreEscapedAndReadBack)
{
    vexrt::Initialize();
    const B save = B{0x17} + Str(u"a\"b") + Int(1) + B{0x17} + Str(u"c\\d") + Int(2) + B{0x17} + Str(u"\u0001") + Int(3) + B{0x17} + Str(u"\u0141") + Int(4);
    const std::string json = "\"a\\\"b\": 1,\n\"c\\\\d\": 2,\n\"\\u0001\": 3,\n\"\\u0141\": 4";
    savetool::ConvertResult toJson = savetool::BinaryToJson(save);
    EXPECT_TRUE(toJson.ok) << toJson.errors;
    EXPECT_EQ(Text(toJson.output), json);
    rapidjson::Document document;
    document.Parse(("{" + Text(toJson.output) + "}").c_str());
    ASSERT_FALSE(document.HasParseError()) << Text(toJson.output);
    std::vector<std::string> names;
    for (const auto& member : std::as_const(document).GetObject())
        names.emplace_back(member.name.GetString(), member.name.GetStringLength());
    EXPECT_EQ(names, (std::vector<std::string>{"a\"b", "c\\d", "\x01", "\xC5\x81"}));
    savetool::ConvertResult back = savetool::JsonToBinary(toJson.output);
    EXPECT_TRUE(back.ok) << back.errors;
    EXPECT_EQ(back.output, save);
}

TEST(SaveConvert, AnEmptyFileIsNoSave)
{
    vexrt::Initialize();
    for (savetool::ConvertResult result : {savetool::BinaryToJson({}), savetool::JsonToBinary({})})
    {
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.errors, "The data is empty: it holds no entry.\n");
        EXPECT_TRUE(result.output.empty());
    }
}

TEST(SaveConvert, FailuresAreReported)
{
    vexrt::Initialize();
    // A cut save: the node never ends.
    savetool::ConvertResult cut = savetool::BinaryToJson(B{0x04, 0x2E, 0x17} + Str(u"n"));
    EXPECT_FALSE(cut.ok);
    savetool::ConvertResult broken = savetool::JsonToBinary(Bytes("{\"n\":\"\\u12G4\"}"));
    EXPECT_FALSE(broken.ok);
    EXPECT_NE(broken.errors.find("\\u"), std::string::npos) << broken.errors;
}

// Floats come back as floats, whole numbers and non-finite values included; the JSON form
// keeps the kind of a number, not its width.
TEST(SaveConvert, FloatsKeepTheirKindThroughJson)
{
    vexrt::Initialize();
    const B save = B{0x04, 0x2E}                                             //
                   + B{0x22, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}                   // 1
                   + B{0x22, 0x40, 0x8C, 0xB5, 0x78, 0x1D, 0xAF, 0x15, 0x44} // 1E+20
                   + B{0x22, 0, 0, 0, 0, 0, 0, 0xF0, 0x7F}                   // infinity
                   + B{0x22, 0, 0, 0, 0, 0, 0, 0xF0, 0xFF}                   // minus infinity
                   + B{0x22, 0, 0, 0, 0, 0, 0, 0xF8, 0x7F}                   // not a number
                   + B{0x18} + Int(1)                                        // a whole number that is one
                   + B{0x05};
    const std::string json = "{\n"
                             "    1.0,\n"
                             "    1.0E+20,\n"
                             "    Infinity,\n"
                             "    -Infinity,\n"
                             "    NaN,\n"
                             "    1\n"
                             "}";
    savetool::ConvertResult toJson = savetool::BinaryToJson(save);
    EXPECT_TRUE(toJson.ok) << toJson.errors;
    EXPECT_EQ(Text(toJson.output), json);
    savetool::ConvertResult back = savetool::JsonToBinary(Bytes(json));
    EXPECT_TRUE(back.ok) << back.errors;
    EXPECT_EQ(back.output, save);
}

// A node type the tool does not hold cannot be named in the copy: the conversion fails, naming it.
TEST(SaveConvert, AnUnknownNodeTypeFailsTheConversion)
{
    vexrt::Initialize();
    const B save = B{0x02, 0x2F} + Int(0) + Str(u"Brellix.Samples.SampleProgress, Brellix.Samples") + Int(0) + B{0x05};
    savetool::ConvertResult toJson = savetool::BinaryToJson(save);
    EXPECT_FALSE(toJson.ok);
    EXPECT_NE(toJson.errors.find("\"Brellix.Samples.SampleProgress, Brellix.Samples\" is not known"), std::string::npos) << toJson.errors;
    savetool::ConvertResult toBinary = savetool::JsonToBinary(Bytes("{\n    \"$id\": 0,\n    \"$type\": \"0|Nowhere.Thing, Nowhere\"\n}"));
    EXPECT_FALSE(toBinary.ok);
    EXPECT_NE(toBinary.errors.find("\"Nowhere.Thing, Nowhere\" is not known"), std::string::npos) << toBinary.errors;
}

// A Single member keeps its width through the JSON form when its node's type is one the tool
// holds: the engine's Vector3 and the game's level record, laid by hand. 0.1 shows the width:
// as a Single its JSON text is "0.1", as a Double it would be 0.10000000149011612.
TEST(SaveConvert, SinglesOfAKnownTypeStaySinglesThroughJson)
{
    vexrt::Initialize();
    const B tenth = {0xCD, 0xCC, 0xCC, 0x3D};
    const struct
    {
        const char* what;
        B save;
        std::string json;
    } cases[] = {
        {"a Vector3",
         B{0x04, 0x2F} + Int(0) + Str(u"VexalEngine.Vector3, VexalEngine.CoreModule") //
             + B{0x1F} + Str(u"x") + B{0x00, 0x00, 0x80, 0x3F}                        // 1
             + B{0x1F} + Str(u"y") + B{0x00, 0x00, 0x20, 0xC0}                        // -2.5
             + B{0x1F} + Str(u"z") + tenth + B{0x05},
         "{\n"
         "    \"$type\": \"0|VexalEngine.Vector3, VexalEngine.CoreModule\",\n"
         "    \"x\": 1.0,\n"
         "    \"y\": -2.5,\n"
         "    \"z\": 0.1\n"
         "}"},
        {"the game's level record",
         B{0x02, 0x2F} + Int(0) + Str(u"LevelData, Brellix.Game") + Int(0) //
             + B{0x2B} + Str(u"isCompleted") + B{0x01}                     //
             + B{0x1F} + Str(u"bestTime") + tenth                          //
             + B{0x17} + Str(u"bestScore") + Int(4773) + B{0x05},
         "{\n"
         "    \"$id\": 0,\n"
         "    \"$type\": \"0|LevelData, Brellix.Game\",\n"
         "    \"isCompleted\": true,\n"
         "    \"bestTime\": 0.1,\n"
         "    \"bestScore\": 4773\n"
         "}"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        savetool::ConvertResult toJson = savetool::BinaryToJson(c.save);
        EXPECT_TRUE(toJson.ok) << toJson.errors;
        EXPECT_EQ(Text(toJson.output), c.json);
        savetool::ConvertResult back = savetool::JsonToBinary(Bytes(c.json));
        EXPECT_TRUE(back.ok) << back.errors;
        EXPECT_EQ(back.output, c.save);
    }
    // Written by hand with all of a Double's digits, the member still goes back a Single.
    const std::string typed = "{\n    \"$type\": \"0|VexalEngine.Vector3, VexalEngine.CoreModule\",\n"
                              "    \"x\": 1.0,\n    \"y\": -2.5,\n    \"z\": 0.10000000149011612\n}";
    savetool::ConvertResult back = savetool::JsonToBinary(Bytes(typed));
    EXPECT_TRUE(back.ok) << back.errors;
    EXPECT_EQ(back.output, cases[0].save);
}
