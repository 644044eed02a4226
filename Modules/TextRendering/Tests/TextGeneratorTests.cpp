#include <cstring>
#include "Modules/TextRendering/Public/TextRenderingServices.h"
#include "Modules/TextRendering/TextGenerator.h"
#include "Modules/TextRendering/Tests/TextTestSupport.h"

using namespace TextRendering;
using namespace TextRenderingPrivate;

namespace
{
TextGenerationSettings Settings(float width, float height)
{
    TextGenerationSettings s;
    s.extents = Vector2f(width, height);
    s.pivot = Vector2f(0, 1);
    return s;
}
} // namespace

class TextGeneratorTest : public TextTest
{
protected:
    void SetUp() override
    {
        TextTest::SetUp();
        font = MakeDynamicFont(16);
    }
    bool Run(const char* text, const TextGenerationSettings& s)
    {
        const UTF16String units(text, kMemTempAlloc);
        return generator.Populate(units, font, s, error);
    }
    Font* font = nullptr;
    TextGenerator generator;
    uint32_t error = 0;
    ReferenceFace reference;
};

TEST_F(TextGeneratorTest, OutputSizesFollowTheImplicitFinalNewline)
{
    const struct
    {
        const char* text;
        float height;
        size_t vertices, characters, lines;
    } cases[] = {
        {"", 100, 4, 1, 1},
        {"", 1, 0, 0, 0},
        {"abc", 100, 16, 4, 1},
        {"a\nb", 100, 16, 4, 2},
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE(Run(c.text, Settings(500, c.height))) << c.text;
        EXPECT_EQ(generator.vertices.size(), c.vertices) << c.text;
        EXPECT_EQ(generator.characters.size(), c.characters) << c.text;
        EXPECT_EQ(generator.lines.size(), c.lines) << c.text;
    }
    Run("a\nb", Settings(500, 100));
    EXPECT_EQ(generator.lines[1].firstCharIndex, 2);
}

TEST_F(TextGeneratorTest, CaretsAdvanceByFreeTypeAdvancesAt16Pixels)
{
    ASSERT_TRUE(Run("Hello", Settings(500, 100)));
    float x = 0;
    const char* text = "Hello";
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_FLOAT_EQ(generator.characters[i].caret.x, x) << i;
        EXPECT_FLOAT_EQ(generator.characters[i].advance, reference.Advance(uint32_t(text[i]), 16)) << i;
        x += reference.Advance(uint32_t(text[i]), 16);
    }
    EXPECT_EQ(error, 0u);
}

TEST_F(TextGeneratorTest, AnOverWideWordIsBrokenBeforeTheOverflowingCharacter)
{
    const float w = reference.Advance('W', 16);
    ASSERT_TRUE(Run("WWWWWWWW", Settings(w * 3 + 1, 200)));
    ASSERT_EQ(generator.lines.size(), 3u);
    EXPECT_EQ(generator.lines[1].firstCharIndex, 3);
    EXPECT_EQ(generator.lines[2].firstCharIndex, 6);
    const float spacing = std::floor(reference.LineSpacing(16) + 0.5f);
    EXPECT_FLOAT_EQ(generator.lines[0].top, 0.0f);
    EXPECT_FLOAT_EQ(generator.lines[1].top, -spacing);
    EXPECT_FLOAT_EQ(generator.lines[2].top, -2 * spacing);
    EXPECT_EQ(generator.lines[0].lineHeight, int32_t(reference.LineSpacing(16)));
    // The broken word's first character starts its line.
    EXPECT_FLOAT_EQ(generator.characters[3].caret.x, 0.0f);

    // A spacing factor of 2 doubles the distance between baselines, not the first line's ascent.
    TextGenerationSettings doubled = Settings(w * 3 + 1, 200);
    doubled.spacingFactor = 2;
    ASSERT_TRUE(Run("WWWWWWWW", doubled));
    ASSERT_EQ(generator.lines.size(), 3u);
    EXPECT_FLOAT_EQ(generator.lines[0].top, 0.0f);
    EXPECT_FLOAT_EQ(generator.lines[1].top, -2 * spacing);
    EXPECT_FLOAT_EQ(generator.lines[2].top, -4 * spacing);
}

TEST_F(TextGeneratorTest, WordsWrapAtSpaces)
{
    const float width = reference.Advance('a', 16) * 4 + reference.Advance(' ', 16);
    ASSERT_TRUE(Run("aaa aaa", Settings(width, 200)));
    ASSERT_EQ(generator.lines.size(), 2u);
    EXPECT_EQ(generator.lines[1].firstCharIndex, 4);
}

TEST_F(TextGeneratorTest, BestFitTakesTheLargestSizeWhoseWordsFit)
{
    const float width = 100;
    TextGenerationSettings s = Settings(width, 500);
    s.bestFit = true;
    s.bestFitMin = 10;
    s.bestFitMax = 40;
    s.pointSize = 40;
    ASSERT_TRUE(Run("WWWW", s));
    int32_t expected = 10;
    for (int32_t size = 10; size <= 40; ++size)
    {
        float sum = 0;
        for (int i = 0; i < 4; ++i)
            sum += reference.Advance('W', size);
        if (sum <= width + 0.0001f)
            expected = size;
    }
    EXPECT_EQ(generator.bestFitSize, expected);
    EXPECT_EQ(generator.lines.size(), 1u);

    // Minimum above maximum: one pass at the minimum.
    s.bestFitMin = 12;
    s.bestFitMax = 8;
    ASSERT_TRUE(Run("WWWW", s));
    EXPECT_EQ(generator.bestFitSize, 12);
}

TEST_F(TextGeneratorTest, TabsAdvanceToTheNextStopOfFourSpaces)
{
    const float stop = float(int32_t(4 * reference.Advance(' ', 16)));
    ASSERT_TRUE(Run("\ta\tb", Settings(1000, 100)));
    EXPECT_FLOAT_EQ(generator.characters[1].caret.x, stop);
    EXPECT_FLOAT_EQ(generator.characters[3].caret.x, 2 * stop);
    EXPECT_FLOAT_EQ(generator.characters[0].advance, stop);
}

TEST_F(TextGeneratorTest, AMiddleCentreAnchorCentresALineOnThePivot)
{
    TextGenerationSettings s = Settings(300, 100);
    s.anchor = 4;
    s.pivot = Vector2f(0.5f, 0.5f);
    ASSERT_TRUE(Run("Centre", s));
    float width = 0;
    for (char c : std::string("Centre"))
        width += reference.Advance(uint32_t(c), 16);
    EXPECT_NEAR(generator.characters[0].caret.x, -width / 2, 0.5f + 1e-4f);
    EXPECT_NEAR(generator.characters[6].caret.x, width / 2, 0.5f + 1e-4f);
}

TEST_F(TextGeneratorTest, AHandMadeKerningPairMovesTheSecondQuadAcrossASpace)
{
    ASSERT_TRUE(Run("A V", Settings(500, 100)));
    const float plainLeft = generator.vertices[8].position.x;
    font->GetImpl()->m_Kerning.push_back(KerningEntry{'A', 'V', -3});
    ASSERT_TRUE(Run("A V", Settings(500, 100)));
    EXPECT_FLOAT_EQ(generator.vertices[8].position.x, plainLeft - 3);
    // The caret is taken before the pair's value is added.
    EXPECT_FLOAT_EQ(generator.characters[2].caret.x, reference.Advance('A', 16) + reference.Advance(' ', 16));
}

// After an image quad the previous character is 0, so a pair whose left code is 0 kerns the
// character that follows the quad.
TEST_F(TextGeneratorTest, TheCharacterAfterAnImageQuadKernsWithCodeZero)
{
    TextGenerationSettings s = Settings(500, 100);
    s.parseTags = true;
    const char* text = "<quad size=16 x=0 y=0 width=1 height=1>V";
    const size_t v = 4 * (std::strlen(text) - 1); // the first vertex of V's quad
    ASSERT_TRUE(Run(text, s));
    ASSERT_GT(generator.vertices.size(), v);
    const float plainLeft = generator.vertices[v].position.x;
    font->GetImpl()->m_Kerning.push_back(KerningEntry{0, 'V', -4});
    ASSERT_TRUE(Run(text, s));
    EXPECT_FLOAT_EQ(generator.vertices[v].position.x, plainLeft - 4);
}

TEST_F(TextGeneratorTest, RichTextTagsTakeNoRoomAndBadMaterialsFallBack)
{
    TextGenerationSettings s = Settings(500, 100);
    s.parseTags = true;
    ASSERT_TRUE(Run("<b>Hi</b>", s));
    ASSERT_EQ(generator.characters.size(), 10u);
    EXPECT_FLOAT_EQ(generator.characters[3].caret.x, 0.0f);
    EXPECT_EQ(generator.characters[0].advance, 0.0f);
    for (const char* text : {"<material=9>x</material>", "<material=-5>x</material>"})
    {
        ScopedLogCapture log;
        ASSERT_TRUE(Run(text, s));
        EXPECT_EQ(log.Count("Only 8 materials are allowed per TextMesh."), 1) << text;
    }
}

TEST_F(TextGeneratorTest, NoFontReportsAndLeavesTheResult)
{
    ASSERT_TRUE(Run("abc", Settings(500, 100)));
    const UTF16String units("x", kMemTempAlloc);
    EXPECT_FALSE(generator.Populate(units, nullptr, Settings(500, 100), error));
    EXPECT_EQ(error, kTextErrorNoFont);
    EXPECT_EQ(generator.GetCharacterCount(), 0);
    EXPECT_EQ(generator.vertices.size(), 16u);
}

TEST_F(TextGeneratorTest, LongTextIsLaidOutWithinSixteenBitIndices)
{
    std::string text(kMaxLaidOutUnits + 100, 'a');
    TextGenerationSettings s = Settings(0, 0);
    s.horizontalMode = 1;
    s.verticalMode = 1;
    ScopedLogCapture log;
    ASSERT_TRUE(Run(text.c_str(), s));
    EXPECT_EQ(generator.vertices.size(), size_t(kMaxLaidOutUnits) * 4 + 4);
    EXPECT_LE(generator.vertices.size(), 65536u);
    EXPECT_EQ(log.Count("laid out up to its first"), 1);
}

TEST_F(TextGeneratorTest, CharactersAreRequestedWithImmediateDestructionOff)
{
    static uint32_t s_SeenDuringRebuild;
    s_SeenDuringRebuild = 0;
    ScopedSlotInstall<FontTextureRebuiltFunction> rebuilt(
        gFontTextureRebuilt, +[](TextRendering::Font&) { s_SeenDuringRebuild = GetExecutionRestrictions(); });
    font = MakeDynamicFont(64); // too many glyphs for the first texture: the request rebuilds it
    ASSERT_TRUE(Run("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", Settings(5000, 5000)));
    EXPECT_EQ(s_SeenDuringRebuild, uint32_t(kDisableImmediateDestruction));
    EXPECT_EQ(GetExecutionRestrictions(), 0u);
}

TEST(TextConversions, FloorToIntSaturates)
{
    EXPECT_EQ(FloorToInt(2.5f), 2);
    EXPECT_EQ(FloorToInt(-2.5f), -3);
    EXPECT_EQ(FloorToInt(-3.0f), -3);
    EXPECT_EQ(FloorToInt(1e20f), INT32_MAX);
    EXPECT_EQ(FloorToInt(-1e20f), INT32_MIN);
    EXPECT_EQ(FloorToInt(std::nanf("")), 0);
}
