#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Logging/Tests/LogCapture.h"
#include "Runtime/Shaders/Base/ShaderKeywords.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// A fresh registry per test, so indices from 33 on are the test's own.
class ShaderKeywordsTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        LogCaptureTest::SetUp();
        ShaderKeywordRegistry::Cleanup();
        ShaderKeywordRegistry::Initialize();
    }
    void TearDown() override
    {
        ShaderKeywordRegistry::Cleanup();
        ShaderKeywordRegistry::Initialize();
        LogCaptureTest::TearDown();
    }
    static std::string Names(const ShaderKeywordSet& set)
    {
        core::string text;
        ShaderKeywordSet::ToString(set, text);
        return text.c_str();
    }
    static ShaderKeywordSet Parse(const char* text)
    {
        ShaderKeywordSet set;
        ShaderKeywordSet::SetFromString(core::string(text), set);
        return set;
    }
    // Fills the registry to its limit with "K000".."K222" (byte order = registration order).
    static void Fill()
    {
        for (int i = kBuiltinShaderKeywordCount; i < kMaxShaderKeywords; ++i)
        {
            char name[16]; // room for any int: -Og does not track the range of i
            std::snprintf(name, sizeof(name), "K%03d", i - kBuiltinShaderKeywordCount);
            ASSERT_EQ(ShaderKeywordRegistry::RegisterUserKeyword(name), i);
        }
    }
};

TEST_F(ShaderKeywordsTest, BuiltinKeywordsHaveFixedIndicesAndUserKeywordsFollow)
{
    const struct
    {
        const char* name;
        int index;
    } cases[] = {{"SPOT", 0}, {"SHADOWS_DEPTH", 5}, {"SHADOWS_SCREEN", 6}, {"SHADOWS_CUBE", 7}, {"LIGHTMAP_ON", 11}, {"FOG_EXP2", 19}, {"INSTANCING_ON", 25}, {"PROCEDURAL_INSTANCING_ON", 26}, {"EDITOR_VISUALIZATION", 32}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(ShaderKeywordRegistry::RegisterUserKeyword(c.name), c.index) << c.name;
        EXPECT_STREQ(ShaderKeywordRegistry::GetName(c.index), c.name);
    }
    EXPECT_EQ(ShaderKeywordRegistry::GetType("SPOT"), KeywordTypeBuiltin);
    EXPECT_EQ(ShaderKeywordRegistry::GetType("FOG_EXP2"), KeywordTypeBuiltinGlobal);
    EXPECT_EQ(ShaderKeywordRegistry::RegisterUserKeyword("MY_KEYWORD"), 33);
    EXPECT_EQ(ShaderKeywordRegistry::RegisterUserKeyword("ANOTHER"), 34);
    EXPECT_EQ(ShaderKeywordRegistry::RegisterUserKeyword("MY_KEYWORD"), 33);
    EXPECT_EQ(ShaderKeywordRegistry::GetType("MY_KEYWORD"), KeywordTypeUser);
    EXPECT_STREQ(ShaderKeywordRegistry::GetName(35), "");
    EXPECT_STREQ(ShaderKeywordRegistry::GetName(-1), "");
    // Case matters: a different name.
    EXPECT_EQ(ShaderKeywordRegistry::RegisterUserKeyword("spot"), 35);
}

TEST_F(ShaderKeywordsTest, AnEngineRequestPromotesAUserKeywordOnly)
{
    const int index = ShaderKeywordRegistry::RegisterUserKeyword("_NORMALMAP");
    EXPECT_EQ(ShaderKeywordRegistry::Register("_NORMALMAP", KeywordTypeEngine), index);
    EXPECT_EQ(ShaderKeywordRegistry::GetType("_NORMALMAP"), KeywordTypeEngine);
    EXPECT_EQ(ShaderKeywordRegistry::RegisterUserKeyword("_NORMALMAP"), index);
    EXPECT_EQ(ShaderKeywordRegistry::GetType("_NORMALMAP"), KeywordTypeEngine);
    // A built-in keeps its own type.
    ShaderKeywordRegistry::Register("SPOT", KeywordTypeEngine);
    EXPECT_EQ(ShaderKeywordRegistry::GetType("SPOT"), KeywordTypeBuiltin);
    // A new name asked for as an engine keyword is stored as one.
    ShaderKeywordRegistry::Register("BILLBOARD_FACE_CAMERA_POS", KeywordTypeEngine);
    EXPECT_EQ(ShaderKeywordRegistry::GetType("BILLBOARD_FACE_CAMERA_POS"), KeywordTypeEngine);
}

TEST_F(ShaderKeywordsTest, The257thNameIsIgnoredAndReportedOncePerName)
{
    ExecuteRuntimeInitializations(); // creates the set LogMessageOnce remembers in
    ClearLogMessagesOnce();
    Fill();
    writes.clear();

    EXPECT_EQ(ShaderKeywordRegistry::RegisterUserKeyword("ONE_TOO_MANY"), kShaderKeywordIgnored);
    ASSERT_EQ(writes.size(), 1u);
    std::string expected =
        "Maximum number (256) of shader keywords exceeded, keyword ONE_TOO_MANY will be ignored.\n"
        "You will have to delete some shaders or make them use less keywords.\n"
        "Keywords used in project now:";
    // Byte-wise order: capitals and digits, then '_'.
    std::vector<std::string> all;
    for (int i = 0; i < kMaxShaderKeywords; ++i)
        all.push_back(ShaderKeywordRegistry::GetName(i));
    std::sort(all.begin(), all.end());
    for (const std::string& name : all)
        expected += " " + name;
    EXPECT_NE(writes[0].text.find(expected), std::string::npos);
    EXPECT_EQ(writes[0].type, LogType_Error);

    EXPECT_EQ(ShaderKeywordRegistry::RegisterUserKeyword("ONE_TOO_MANY"), kShaderKeywordIgnored);
    EXPECT_EQ(writes.size(), 1u);
    EXPECT_EQ(ShaderKeywordRegistry::RegisterUserKeyword("ANOTHER_TOO_MANY"), kShaderKeywordIgnored);
    EXPECT_EQ(writes.size(), 2u);
    EXPECT_EQ(ShaderKeywordRegistry::GetType("ONE_TOO_MANY"), 0);
    EXPECT_STREQ(ShaderKeywordRegistry::GetName(255), "K222");

    // The ignored name sets no bit, so it never stands for keyword 255.
    ShaderKeywordSet set = Parse("ONE_TOO_MANY SPOT");
    EXPECT_EQ(set.Count(), 1);
    EXPECT_FALSE(set.IsEnabled(255));
    EXPECT_EQ(Names(set), "SPOT");
    ClearLogMessagesOnce();
}

TEST_F(ShaderKeywordsTest, SetFromStringSkipsEmptyPiecesAndToStringSortsThem)
{
    ShaderKeywordSet set = Parse("  BETA  ALPHA  ");
    const int alpha = ShaderKeywordRegistry::RegisterUserKeyword("ALPHA");
    const int beta = ShaderKeywordRegistry::RegisterUserKeyword("BETA");
    EXPECT_EQ(set.Count(), 2);
    EXPECT_TRUE(set.IsEnabled(alpha));
    EXPECT_TRUE(set.IsEnabled(beta));
    EXPECT_EQ(beta, 33); // registered in string order
    EXPECT_EQ(Names(set), "ALPHA BETA");
    EXPECT_EQ(Names(ShaderKeywordSet()), "");
    EXPECT_EQ(Names(Parse("")), "");
    EXPECT_EQ(Names(Parse("   ")), "");
    // Filling a set clears what it held.
    ShaderKeywordSet::SetFromString(core::string("SPOT"), set);
    EXPECT_EQ(Names(set), "SPOT");
}

TEST_F(ShaderKeywordsTest, LongKeywordStringsUseTheHeapScratch)
{
    std::string text;
    for (int i = 0; i < 150; ++i)
        text += "LONG_KEYWORD_NUMBER_" + std::to_string(i) + " ";
    ASSERT_GT(text.size(), 2000u);
    ShaderKeywordSet set = Parse(text.c_str());
    EXPECT_EQ(set.Count(), 150);
    EXPECT_TRUE(set.IsEnabled(ShaderKeywordRegistry::RegisterUserKeyword("LONG_KEYWORD_NUMBER_149")));
}

TEST_F(ShaderKeywordsTest, NamesAreSortedByteWiseShorterPrefixFirst)
{
    ShaderKeywordSet set = Parse("_B AB A a");
    EXPECT_EQ(Names(set), "A AB _B a");
    std::vector<core::string> names{core::string("B"), core::string("A_"), core::string("A")};
    core::string text;
    JoinSortedKeywordNames(names, text);
    EXPECT_STREQ(text.c_str(), "A A_ B");
    JoinWithSpaces(names, text);
    EXPECT_STREQ(text.c_str(), "B A_ A");
    JoinWithSpaces({}, text);
    EXPECT_STREQ(text.c_str(), "");
}

TEST_F(ShaderKeywordsTest, SetBitsCountsAndEquality)
{
    ShaderKeywordSet a, b;
    for (int i : {0, 63, 64, 200, 255})
        a.Enable(i);
    EXPECT_EQ(a.words[0], (uint64_t(1) << 63) | 1);
    EXPECT_EQ(a.words[1], 1u);
    EXPECT_EQ(a.words[3], (uint64_t(1) << 63) | (uint64_t(1) << (200 - 192)));
    EXPECT_EQ(a.Count(), 5);
    b.Enable(63);
    b.Enable(100);
    EXPECT_EQ(a.CountShared(b), 1);
    EXPECT_EQ(a.CountWithout(b), 4);
    EXPECT_EQ(b.CountWithout(a), 1);
    EXPECT_NE(a, b);
    a.Disable(0);
    a.Disable(64);
    a.Disable(200);
    a.Disable(255);
    a.Enable(100);
    EXPECT_EQ(a, b);
    a.Enable(256);
    a.Enable(-1);
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a.IsEnabled(256));
    EXPECT_FALSE(a.IsEnabled(256 + 63)) << "no wrap onto bit 63";
    ShaderKeywordSet last;
    last.Enable(255);
    EXPECT_FALSE(last.IsEnabled(-1)) << "no wrap onto bit 255";
    a.Clear();
    EXPECT_TRUE(a.IsEmpty());
}

TEST_F(ShaderKeywordsTest, ConcurrentRegistrationGivesEveryNameOneIndex)
{
    std::vector<std::thread> threads;
    std::vector<std::vector<int>> seen(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &seen] {
            for (int i = 0; i < 100; ++i)
                seen[t].push_back(ShaderKeywordRegistry::RegisterUserKeyword(("T_" + std::to_string(i)).c_str()));
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 1; t < 4; ++t)
        EXPECT_EQ(seen[t], seen[0]);
    std::vector<int> sorted = seen[0];
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(sorted[i], kBuiltinShaderKeywordCount + i);
}
} // namespace
