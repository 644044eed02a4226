#include <gtest/gtest.h>
#include <cstring>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Tools/SaveTool/Dump/Tests/SaveBytes.h"
#include "Tools/SaveTool/Dump/SaveDump.h"

using savetool::DumpSave;
using namespace savetest;

TEST(SaveDump, OneLinePerEntry)
{
    vexrt::Initialize();
    const B save = B{0x03} + Str(u"save") + B{0x2F} + Int(0) + Str(u"System.String, mscorlib") //
                   + B{0x17} + Str(u"n") + Int(-3)                                             //
                   + B{0x28} + Str(u"q\"\\\n\u00e9")                                           //
                   + B{0x02, 0x2F} + Int(1) + Str(u"Nowhere.Thing, X") + Int(4)                //
                   + B{0x2E, 0x05, 0x04, 0x2E, 0x05}                                           //
                   + B{0x06, 1, 0, 0, 0, 0, 0, 0, 0, 0x20, 0xCD, 0xCC, 0xCC, 0x3D, 0x07}       // 0.1f
                   + B{0x2C, 0x00, 0x1E, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}       //
                   + B{0x04, 0x30} + Int(0) + B{0x05, 0x05};
    savetool::DumpResult result = DumpSave(save);
    EXPECT_EQ(result.lines, "NamedStructNodeStart \"save\" type=\"System.String, mscorlib\"\n"
                            "  NamedInt32 \"n\" -3\n"
                            "  UnnamedString \"q\\\"\\\\\\u000A\\u00E9\"\n"
                            "  UnnamedReferenceNodeStart type=unresolved id=4\n"
                            "    UnnamedNull\n"
                            "  NodeEnd\n"
                            "  UnnamedStructNodeStart type=none\n"
                            "  NodeEnd\n"
                            "  ArrayStart 1\n"
                            "    UnnamedSingle 0.1\n"
                            "  ArrayEnd\n"
                            "  UnnamedBoolean false\n"
                            "  UnnamedUInt64 18446744073709551615\n"
                            "  UnnamedStructNodeStart type=\"System.String, mscorlib\"\n"
                            "  NodeEnd\n"
                            "NodeEnd\n");
    EXPECT_EQ(result.errors, "");
    EXPECT_TRUE(result.ok);
}

TEST(SaveDump, FaultsAreReported)
{
    vexrt::Initialize();
    struct Case
    {
        const char* what;
        B data;
        const char* lines;
    };
    const Case cases[] = {
        {"invalid code", {0x00, 0x2C, 0x01}, "Invalid\nUnnamedBoolean true\n"},
        {"stray end", {0x07}, "ArrayEnd\n"},
        {"cut value", {0x18, 0x01, 0x02}, "UnnamedInt32 0\n"},
        {"cut inside a node", {0x04, 0x2E, 0x2C, 0x01}, "UnnamedStructNodeStart type=none\n  UnnamedBoolean true\n"},
        {"undefined type id", {0x04, 0x30, 9, 0, 0, 0, 0x05}, "UnnamedStructNodeStart type=unresolved\nNodeEnd\n"},
        // An empty file holds no record.
        {"empty", {}, ""},
        // A decimal's scale byte (the third of its flags) beyond the 28 a decimal can have.
        {"decimal scale 29", {0x24, 0, 0, 29, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, "UnnamedDecimal 0\n"},
        {"decimal scale 255", {0x24, 0, 0, 255, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, "UnnamedDecimal 0\n"},
    };
    for (const Case& c : cases)
    {
        savetool::DumpResult result = DumpSave(c.data);
        EXPECT_EQ(result.lines, c.lines) << c.what;
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_NE(result.errors, "") << c.what;
    }
    // Entries are counted from 0 and placed by the byte their code stands at.
    EXPECT_EQ(DumpSave({0x2C, 0x01, 0x05}).errors, "The entry 1 at byte 2 ends nothing that is open.\n");
}

TEST(SaveDump, Quoting)
{
    const char16_t text[] = u"a\"\\\t\u4e16";
    EXPECT_EQ(savetool::Quoted(text, 5), "\"a\\\"\\\\\\u0009\\u4E16\"");
    EXPECT_EQ(savetool::Quoted(text, 0), "\"\"");
}
