#include <gtest/gtest.h>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>
#include "Runtime/Utilities/Word.h"

TEST(WordCompareTests, ByteWiseAndCaseFolded)
{
    EXPECT_EQ(CompareStrings("abc", "abc"), 0);
    EXPECT_LT(CompareStrings("ab", "abc"), 0);
    EXPECT_EQ(CompareStrings("a\xF0", "a\x10"), 0xF0 - 0x10); // unsigned bytes
    EXPECT_EQ(CompareCaseInsensitive("HeLLo", "hello"), 0);
    EXPECT_GT(CompareCaseInsensitive("b", "A"), 0);
    EXPECT_EQ(CompareCaseInsensitive("\xC4", "\xE4"), 0xC4 - 0xE4); // no folding outside ASCII
    EXPECT_EQ(CompareCaseInsensitiveN("ABCx", "abcy", 3), 0);
    EXPECT_NE(CompareCaseInsensitiveN("ABCx", "abcy", 4), 0);
    EXPECT_EQ(CompareCaseInsensitiveN("ab", "ab", 10), 0); // stops at the end of a
    EXPECT_EQ(CompareBoundedN("abX", "abY", 2), 0);
    EXPECT_NE(CompareBoundedN("Ab", "ab", 2), 0);

    EXPECT_TRUE(BeginsWith("texture.png", "tex"));
    EXPECT_TRUE(BeginsWith("texture.png", ""));
    EXPECT_FALSE(BeginsWith("te", "tex"));
    EXPECT_TRUE(BeginsWithCaseInsensitive("TEXture", "texT"));
    EXPECT_TRUE(EndsWith("file.PNG", 8, ".PNG", 4));
    EXPECT_FALSE(EndsWith("file.PNG", 8, ".png", 4));
    EXPECT_TRUE(EndsWithCaseInsensitive("file.PNG", 8, ".png", 4));
    EXPECT_FALSE(EndsWith("ng", 2, ".png", 4));
}

TEST(WordCompareTests, FindBoundedRespectsTheLimit)
{
    const char* text = "abcdefabc";
    EXPECT_EQ(FindBounded(text, "", 0), text);
    EXPECT_EQ(FindBounded(text, "def", 9), text + 3);
    EXPECT_EQ(FindBounded(text, "def", 6), text + 3); // starts at 3 = 6 - 3
    EXPECT_EQ(FindBounded(text, "def", 5), nullptr);
    EXPECT_EQ(FindBounded(text, "def", 2), nullptr);   // limit below the pattern
    EXPECT_EQ(FindBounded("ab", "abc", 100), nullptr); // ends with the text
    EXPECT_EQ(FindBounded(text, "abc", 100), text);
}

TEST(WordCompareTests, FindFirstNotOfAndUrlScheme)
{
    core::string s("  \tword ");
    EXPECT_EQ(FindFirstNotOf(s, " \t", 0), 3u);
    EXPECT_EQ(FindFirstNotOf(s, " \t", 7), core::string::npos);
    EXPECT_EQ(FindFirstNotOf(s, " \t", 100), core::string::npos);
    EXPECT_EQ(FindFirstNotOf(core::string("   "), " ", 0), core::string::npos);

    EXPECT_TRUE(HasURLScheme(core::string("https://example.org")));
    EXPECT_TRUE(HasURLScheme(core::string("jar:file://x")) == false); // the letters must run up to "://"
    EXPECT_FALSE(HasURLScheme(core::string("://x")));
    EXPECT_FALSE(HasURLScheme(core::string("C:/x")));
    EXPECT_FALSE(HasURLScheme(core::string("file:/x")));
}

TEST(WordParseTests, IntegersTable)
{
    struct Case
    {
        const char* text;
        int64_t i32, i64;
        uint64_t u32, u64;
    };
    const Case cases[] = {
        {"  -42x", -42, -42, 0, 0},
        {"+", 0, 0, 0, 0},
        {"", 0, 0, 0, 0},
        {" \t\n\v\f\r 17", 17, 17, 17, 17},
        {"-5", -5, -5, 0, 0},
        {"+12 34", 12, 12, 12, 12},
        {"x12", 0, 0, 0, 0},
        {"- 3", 0, 0, 0, 0},
        // Range limits: exact bounds are kept, anything past them clamps.
        {"2147483647", INT32_MAX, 2147483647, 2147483647, 2147483647},
        {"2147483648", INT32_MAX, 2147483648LL, 2147483648ULL, 2147483648ULL},
        {"-2147483648", INT32_MIN, -2147483648LL, 0, 0},
        {"-2147483649", INT32_MIN, -2147483649LL, 0, 0},
        {"4294967295", INT32_MAX, 4294967295LL, 4294967295ULL, 4294967295ULL},
        {"4294967296", INT32_MAX, 4294967296LL, UINT32_MAX, 4294967296ULL},
        {"9223372036854775807", INT32_MAX, INT64_MAX, UINT32_MAX, 9223372036854775807ULL},
        {"9223372036854775808", INT32_MAX, INT64_MAX, UINT32_MAX, 9223372036854775808ULL},
        {"-9223372036854775808", INT32_MIN, INT64_MIN, 0, 0},
        {"-99999999999999999999999", INT32_MIN, INT64_MIN, 0, 0},
        {"18446744073709551615", INT32_MAX, INT64_MAX, UINT32_MAX, UINT64_MAX},
        {"99999999999999999999999", INT32_MAX, INT64_MAX, UINT32_MAX, UINT64_MAX},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseInt32(c.text), c.i32);
        EXPECT_EQ(ParseInt64(c.text), c.i64);
        EXPECT_EQ(ParseUInt32(c.text), c.u32);
        EXPECT_EQ(ParseUInt64(c.text), c.u64);
    }
    // The view's length bounds the digits even without a terminator.
    EXPECT_EQ(ParseInt32(std::string_view("12345", 3)), 123);
}

TEST(WordParseTests, StringToFloat)
{
    size_t consumed = 99;
    EXPECT_EQ(StringToFloat("1.5", &consumed), 1.5f);
    EXPECT_EQ(consumed, 3u);
    EXPECT_EQ(StringToFloat("-.25", &consumed), -0.25f);
    EXPECT_EQ(consumed, 4u);
    EXPECT_EQ(StringToFloat("12abc", &consumed), 12.0f);
    EXPECT_EQ(consumed, 2u);
    EXPECT_EQ(StringToFloat("3.", &consumed), 3.0f);
    EXPECT_EQ(consumed, 2u);
    EXPECT_EQ(StringToFloat(" 1", &consumed), 0.0f); // no white space skipping
    EXPECT_EQ(consumed, 0u);
    EXPECT_EQ(StringToFloat("1e5", &consumed), 1.0f); // no exponent
    EXPECT_EQ(consumed, 1u);
    EXPECT_EQ(StringToFloat("+0.125"), 0.125f);
}

TEST(WordFormatTests, NumbersToText)
{
    EXPECT_EQ(IntToString(-7), "-7");
    EXPECT_EQ(IntToString(INT32_MIN), "-2147483648");
    EXPECT_EQ(UnsignedToString(UINT32_MAX), "4294967295");
    EXPECT_EQ(Int64ToString(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(UInt64ToString(UINT64_MAX), "18446744073709551615");
    EXPECT_EQ(DoubleToString(0.5), "0.500000");
    EXPECT_EQ(DoubleToString(1e300).size(), 301u + 7u); // no truncation of huge values
    EXPECT_EQ(IntToString(1).get_memory_label(), kMemString);
}

TEST(WordFormatTests, FormatAndBoundedFormat)
{
    EXPECT_EQ(Format("%d-%s", 3, "x"), "3-x");
    std::string big(20000, 'q');
    EXPECT_EQ(Format("%s", big.c_str()).size(), 10239u);

    char buf[8];
    EXPECT_EQ(FormatBounded(buf, sizeof(buf), "%s", "abc"), 3u);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(FormatBounded(buf, sizeof(buf), "%s", "abcdefghij"), 8u);
    EXPECT_STREQ(buf, "abcdefg");
}

TEST(WordFormatTests, FormatPositionalTable)
{
    struct Case
    {
        const char* message;
        const char* expected;
    };
    // Arguments: "A", "B", "C".
    const Case cases[] = {
        {"{0}.{1} {2}", "A.B C"},
        {"{{0}}", "{0}"},
        {"x {5} y", "x {5} y"}, // no such argument: kept literally
        {"{12}", "B"},          // only the first digit counts
        {"a{name}b", "ab"},     // not a placeholder: removed
        {"a}b", "a}b"},         // lone closing brace is copied
        {"{1", "B"},            // unclosed placeholder ends the output
        {"x{1 tail", "xB"},
        {"x{7 tail", "x{7 tail}"}, // unclosed literal is closed with "}"
        {"x{abc", "x"},
        {"{0}{0}", "AA"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatPositional(c.message, "A", "B", "C", nullptr), c.expected) << c.message;

    EXPECT_EQ(FormatPositional("{0} {{ x", nullptr), "{0} {{ x"); // no arguments: unchanged
    EXPECT_EQ(FormatPositional("{5} {1}", "a", "b", nullptr), "{5} b");

    // Long output goes through a temporary block instead of the stack buffer.
    std::string arg(3000, 'z');
    core::string longResult = FormatPositional("<{0}>", arg.c_str(), nullptr);
    EXPECT_EQ(longResult.size(), 3002u);
    EXPECT_EQ(longResult[0], '<');
    EXPECT_EQ(longResult[3001], '>');
}

TEST(WordFormatTests, ConcatJoinAndBytes)
{
    EXPECT_EQ(ConcatStrings("ab", "cd"), "abcd");
    core::string a("left side of a long text", kMemTest);
    core::string joined = ConcatStrings(a, "+right");
    EXPECT_EQ(joined, "left side of a long text+right");
    EXPECT_EQ(joined.get_memory_label(), kMemTest);

    EXPECT_EQ(JoinWithSeparator(core::string(""), "/", core::string("b")), "b");
    EXPECT_EQ(JoinWithSeparator(core::string("a"), "/", core::string("")), "a");
    EXPECT_EQ(JoinWithSeparator(core::string("a"), ", ", core::string("b")), "a, b");

    struct Case
    {
        int64_t count;
        const char* text;
    };
    const Case cases[] = {
        {-1, "Unknown"}, {0, "0 B"}, {511, "511 B"}, {512, "0.5 KB"}, {524287, "512.0 KB"}, {524288, "0.5 MB"}, {536870911, "512.0 MB"}, {536870912, "0.50 GB"}, {1073741824 + 1048575, "1.00 GB"}, // whole megabytes only
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatBytes(c.count), c.text) << c.count;
}

TEST(WordEditTests, SplitString)
{
    auto split = [](const char* text, size_t maxParts) {
        std::vector<std::string_view> parts;
        SplitString(text, ',', parts, maxParts);
        return std::vector<std::string>(parts.begin(), parts.end());
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(split("a,,b", 0), (V{"a", "b"}));
    EXPECT_EQ(split(",a,b,", 0), (V{"a", "b"}));
    EXPECT_EQ(split("a,b,c", 2), (V{"a", "b,c"}));
    EXPECT_EQ(split("a,b,c", 1), (V{"a,b,c"}));
    EXPECT_EQ(split("a,b,c", 3), (V{"a", "b", "c"}));
    EXPECT_EQ(split("a,b,c", 9), (V{"a", "b", "c"}));
    EXPECT_EQ(split("", 0), V{});
    EXPECT_EQ(split(",,,", 0), V{});

    std::vector<core::string> strings;
    SplitString("x;yy", ';', strings);
    ASSERT_EQ(strings.size(), 2u);
    EXPECT_EQ(strings[1], "yy");
}

TEST(WordEditTests, TrimReplaceAndCopy)
{
    EXPECT_EQ(TrimCharacters(core::string("  \tab c\n "), " \t\n"), "ab c");
    EXPECT_EQ(TrimCharacters(core::string("    "), " "), "");
    EXPECT_EQ(TrimCharacters(core::string("x"), " "), "x");

    core::string s("a.b.c.d");
    ReplaceAll(s, ".", "/", 2);
    EXPECT_EQ(s, "a.b/c/d");
    core::string t("one two one two");
    ReplaceAll(t, "one", "ONE");
    EXPECT_EQ(t, "ONE two ONE two");
    core::string u("aXbXXc");
    ReplaceAll(u, "X", "<->");
    EXPECT_EQ(u, "a<->b<-><->c");
    core::string v("aaaa");
    ReplaceAll(v, "aa", "a");
    EXPECT_EQ(v, "aa");
    core::string w("xyz");
    ReplaceAll(w, "y", "");
    EXPECT_EQ(w, "xz");

    char dest[4];
    CopyBoundedString(dest, "abcdef", sizeof(dest), 6);
    EXPECT_STREQ(dest, "abc");
    CopyBoundedString(dest, "abcdef", sizeof(dest), 2);
    EXPECT_STREQ(dest, "ab");
}

TEST(WordHexTests, RoundTripAndCase)
{
    const uint8_t bytes[] = {0x00, 0x7f, 0x80, 0xab, 0xff};
    char text[10];
    BytesToHex(bytes, 5, text);
    EXPECT_EQ(std::string(text, 10), "007f80abff");

    uint8_t back[5];
    HexToBytes("007F80aBfF", 5, back);
    EXPECT_EQ(0, std::memcmp(back, bytes, 5));

    EXPECT_EQ(BitsToWords(0), 0u);
    EXPECT_EQ(BitsToWords(32), 1u);
    EXPECT_EQ(BitsToWords(33), 2u);
    EXPECT_EQ(BitsToWords(UINT32_MAX), 134217728u);
}
