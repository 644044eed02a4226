#include <gtest/gtest.h>
#include "Modules/TextRendering/RichText.h"
#include "Runtime/Utilities/UTF16String.h"

using namespace TextRendering;

namespace
{
dynamic_array<TagRecord> Parse(const char* text)
{
    const UTF16String units(text, kMemTempAlloc);
    dynamic_array<TagRecord> records(kMemTempAlloc);
    ParseRichTextTags(units.data(), units.length(), records);
    return records;
}
bool SameColor(ColorRGBA32 a, ColorRGBA32 b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
} // namespace

TEST(RichText, MarkupThatNestsKeepsItsRecordsAndOtherMarkupDropsAll)
{
    const struct
    {
        const char* text;
        size_t records;
    } cases[] = {
        {"<b>Hi</b>", 2},
        {"<B>Hi</B>", 2},
        {"<b>Hi", 0},
        {"<b><i>x</b></i>", 0},
        {"a < b", 0},
        {"a <", 0},
        {"<x=1>", 0},
        {"<color=red>x", 0},
        {"<quad size=20>", 2},
        {"<quad></quad>", 0},
        {"<size=12>x</size>", 2},
        {"<unknown>x</unknown>", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parse(c.text).size(), c.records) << c.text;
}

TEST(RichText, RecordsCoverTheirTagsPositions)
{
    const dynamic_array<TagRecord> r = Parse("<b>Hi</b>");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].start, 0);
    EXPECT_EQ(r[0].length, 3);
    EXPECT_EQ(r[0].flags, kTagBold);
    EXPECT_EQ(r[1].start, 5);
    EXPECT_EQ(r[1].length, 4);
    EXPECT_EQ(r[1].flags, kTagClosing | kTagBold);
}

TEST(RichText, ColourValues)
{
    const struct
    {
        const char* text;
        ColorRGBA32 color;
    } cases[] = {
        {"<color=RED>x</color>", ColorRGBA32(255, 0, 0, 255)},
        {"<color=#F00>x</color>", ColorRGBA32(255, 0, 0, 255)},
        {"<color=#ff0000ff>x</color>", ColorRGBA32(255, 0, 0, 255)},
        {"<color=#ff000080>x</color>", ColorRGBA32(255, 0, 0, 128)},
        {"<color=#ff00>x</color>", ColorRGBA32(255, 255, 0, 0)},
        {"<color=\"blue\">x</color>", ColorRGBA32(0, 0, 255, 255)},
        {"<color='b'>x</color>", ColorRGBA32(255, 255, 255, 255)},
        {"<color=nocolour>x</color>", ColorRGBA32(255, 255, 255, 255)},
    };
    for (const auto& c : cases)
    {
        const dynamic_array<TagRecord> r = Parse(c.text);
        ASSERT_EQ(r.size(), 2u) << c.text;
        EXPECT_TRUE(SameColor(r[0].color, c.color)) << c.text;
    }
}

TEST(RichText, QuadAttributesFillTheRecord)
{
    const dynamic_array<TagRecord> r = Parse("ab<quad size=20 x=0.5 y=0 width=0.5 height=1>c");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].start, 2);
    EXPECT_EQ(r[0].length, 43);
    EXPECT_EQ(r[0].size, 20);
    EXPECT_EQ(r[0].flags, kTagQuad | kTagSize);
    EXPECT_EQ(r[0].imageRect.x, 0.5f);
    EXPECT_EQ(r[0].imageRect.width, 0.5f);
    EXPECT_EQ(r[0].imageRect.height, 1.0f);
    EXPECT_EQ(r[1].start, 2);
    EXPECT_EQ(r[1].length, 0);
    EXPECT_TRUE(OpensImageQuad(r[0]));
    EXPECT_FALSE(OpensImageQuad(r[1]));
}

TEST(RichText, TheFormatStackPushesAndPops)
{
    dynamic_array<FormatState> stack(kMemTempAlloc);
    stack.push_back(FormatState());
    const dynamic_array<TagRecord> r = Parse("<b><size=30><material=2>x</material></size></b>");
    ASSERT_EQ(r.size(), 6u);
    for (int i = 0; i < 3; ++i)
        ApplyTagRecord(r[i], stack);
    EXPECT_EQ(stack.back().style, 1);
    EXPECT_EQ(stack.back().size, 30);
    EXPECT_EQ(stack.back().material, 2);
    for (int i = 3; i < 6; ++i)
        ApplyTagRecord(r[i], stack);
    EXPECT_EQ(stack.size(), 1u);
    EXPECT_EQ(stack.back().style, 0);
}
