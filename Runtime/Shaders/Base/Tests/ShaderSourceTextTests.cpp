#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Shaders/Base/ShaderSourceText.h"

namespace
{
TEST(ExtractIfdefBlocks, ReturnsTheBodiesOfTheNamedBlocksAndTheRestOutsideThem)
{
    struct Case
    {
        const char* what;
        const char* source;
        const char* body;
        const char* rest;
    };
    const Case cases[] = {
        {"a longer name that starts with this one is not this one",
         "#ifdef VERTEX_A\na\n#endif\n#ifdef VERTEX\nb\n#endif\nafter", "\nb\n", "#ifdef VERTEX_A\na\n#endif\nafter"},
        {"a nested conditional stays part of the body",
         "#ifdef VERTEX\nx\n#if A\ny\n#endif\nz\n#endif\n", "\nx\n#if A\ny\n#endif\nz\n", ""},
        {"two blocks, text between and around them", "A\n#ifdef VERTEX\n1\n#endif\nB\n#ifdef VERTEX\n2\n#endif\nC", "\n1\n\n2\n", "A\nB\nC"},
        {"a tab ends the name too", "#ifdef VERTEX\tt\n#endif", "\tt\n", ""},
        {"no block: the rest is the whole source", "#ifdef FRAGMENT\nf\n#endif\n", "", "#ifdef FRAGMENT\nf\n#endif\n"},
        {"a block never closed ends the extraction", "#ifdef VERTEX\nopen", "", "#ifdef VERTEX\nopen"},
    };
    for (const Case& c : cases)
    {
        core::string rest;
        EXPECT_EQ(ExtractIfdefBlocks("VERTEX", c.source, &rest), c.body) << c.what;
        EXPECT_EQ(rest, c.rest) << c.what;
        EXPECT_EQ(ExtractIfdefBlocks("VERTEX", c.source), c.body) << c.what << " (without rest)";
    }
}

TEST(IsArrayParameterName, AFirstElementSuffixOrASizeAboveOneMakesAnArray)
{
    struct Case
    {
        const char* name;
        int arraySize;
        bool result;
        bool suffix;
    };
    const Case cases[] = {
        {"_Lights[0]", 1, true, true},
        {"_Lights", 4, true, false},
        {"_Light", 1, false, false},
        {"[0]", 1, false, false}, // too short to be a name with the suffix
        {"a[1]", 1, false, false},
    };
    for (const Case& c : cases)
    {
        bool suffix = !c.suffix;
        EXPECT_EQ(IsArrayParameterName(c.name, std::strlen(c.name), c.arraySize, &suffix), c.result) << c.name;
        EXPECT_EQ(suffix, c.suffix) << c.name;
    }
}

TEST(ParseStructParameterName, SplitsStructMemberIndexOrExplainsWhyNot)
{
    struct Case
    {
        const char* name;
        bool result;
        const char* structName;
        const char* member;
        int index;
        const char* error;
    };
    const Case cases[] = {
        {"lights[2].color", true, "lights", "color", 2, ""},
        {"lights[0].color", true, "lights", "color", 0, ""},
        {"lightsArray.color", true, "lightsArray", "color", 0, ""},
        {"lights[x].color", true, "", "", -1, "array index of struct parameter 'lights[x].color' cannot be recognized"},
        {"a[0].b[1].c", true, "", "", -1, "struct parameter 'a[0].b[1].c' has nested arrays"},
        {"plainName", false, "", "", -1, ""},
    };
    for (const Case& c : cases)
    {
        core::string structName, member, error;
        int index = -1;
        EXPECT_EQ(ParseStructParameterName(c.name, structName, member, index, error), c.result) << c.name;
        EXPECT_EQ(structName, c.structName) << c.name;
        EXPECT_EQ(member, c.member) << c.name;
        EXPECT_EQ(index, c.index) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}
} // namespace
