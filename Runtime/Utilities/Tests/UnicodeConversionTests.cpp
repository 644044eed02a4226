#include <gtest/gtest.h>
#include <iconv.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Math/Random.h"
#include "Runtime/Utilities/UnicodeConversion.h"

namespace
{
// glibc's converter as the oracle for well-formed text.
std::string Iconv(const char* to, const char* from, const void* data, size_t bytes)
{
    iconv_t cd = iconv_open(to, from);
    EXPECT_NE(cd, iconv_t(-1));
    std::string out(bytes * 4 + 16, '\0');
    char* in = const_cast<char*>(static_cast<const char*>(data));
    char* o = out.data();
    size_t inLeft = bytes, outLeft = out.size();
    EXPECT_NE(iconv(cd, &in, &inLeft, &o, &outLeft), size_t(-1));
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

std::vector<uint16_t> ToUTF16(const std::string& bytes, bool* ok)
{
    std::vector<uint16_t> out(bytes.size() + 1, 0xEEEE);
    int n = -1;
    *ok = ConvertUTF8ToUTF16(bytes.data(), bytes.size(), out.data(), &n);
    out.resize(size_t(n));
    return out;
}

std::string ToUTF8(const std::vector<uint16_t>& units)
{
    std::string out(units.size() * 4, '\0');
    size_t n = 0;
    EXPECT_TRUE(ConvertUTF16ToUTF8(units.data(), units.size(), out.data(), &n));
    out.resize(n);
    return out;
}

// Code points from every UTF-8 length; `astral` adds those above U+FFFF.
std::vector<uint32_t> RandomCodePoints(Rand& rand, size_t count, bool astral)
{
    std::vector<uint32_t> points;
    while (points.size() < count)
    {
        const uint32_t ranges[4] = {0x80, 0x800, 0x10000, 0x110000};
        const int k = int(rand.GetUInt() % (astral ? 4 : 3));
        const uint32_t c = rand.GetUInt() % ranges[k];
        if ((c >= 0xD800 && c <= 0xDFFF) || c == 0)
            continue;
        points.push_back(c);
    }
    return points;
}
} // namespace

TEST(UnicodeConversion, UTF8ToUTF16OfSequences)
{
    const struct
    {
        std::string bytes;
        bool ok;
        std::vector<uint16_t> units;
    } cases[] = {
        {"A\xE2\x82\xAC", true, {0x41, 0x20AC}},
        {"\xF0\x9F\x98\x80", true, {0xFFFD}},            // above U+FFFF: one replacement unit
        {"ab\xE2", true, {0x61, 0x62}},                  // cut off at the end: stops there
        {"a\xFC\x80", true, {0x61}},                     // a six-byte lead cut off is still a stop
        {"a\xC0\xAF", false, {}},                        // overlong
        {"a\x80", false, {}},                            // continuation byte as lead
        {"\xC1\xBF", false, {}},                         // overlong two-byte lead
        {"\xE0\x9F\xBF", false, {}},                     // overlong three-byte
        {"\xED\xA0\x80", false, {}},                     // a surrogate
        {"\xF0\x8F\xBF\xBF", false, {}},                 // overlong four-byte
        {"\xF4\x90\x80\x80", false, {}},                 // above U+10FFFF
        {"\xF5\x80\x80\x80", false, {}},                 // lead above F4
        {"\xF8\x88\x80\x80\x80", false, {}},             // five-byte form
        {"\xE2\x28\xA1", false, {}},                     // bad continuation
        {std::string("x\0y", 3), true, {0x78, 0, 0x79}}, // NUL is a character
        {"0123456789abcdef\xC3\xA9", true, {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f', 0xE9}},
    };
    for (const auto& c : cases)
    {
        bool ok = false;
        EXPECT_EQ(ToUTF16(c.bytes, &ok), c.units) << c.bytes;
        EXPECT_EQ(ok, c.ok) << c.bytes;
    }
}

TEST(UnicodeConversion, UTF16ToUTF8OfPairsAndLoneSurrogates)
{
    const struct
    {
        std::vector<uint16_t> units;
        std::string bytes;
    } cases[] = {
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {{0x41, 0x7FF, 0x800, 0xFFFF}, "A\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {{0xDC00}, "\xEF\xBF\xBD"}, // lone low
        {{0xD83D, 0x41}, "\xEF\xBF\xBD"
                         "A"},             // high not followed by a low
        {{0x41, 0xD83D}, "A\xEF\xBF\xBD"}, // high at the end
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToUTF8(c.units), c.bytes);
}

TEST(UnicodeConversion, LoneSurrogatesSurviveARoundTripAsReplacements)
{
    bool ok = false;
    const std::vector<uint16_t> back = ToUTF16(ToUTF8({0x61, 0xDC00, 0x62}), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(back, (std::vector<uint16_t>{0x61, 0xFFFD, 0x62}));
}

TEST(UnicodeConversion, WellFormedTextMatchesIconv)
{
    Rand rand(11);
    for (int round = 0; round < 20; ++round)
    {
        const std::vector<uint32_t> bmp = RandomCodePoints(rand, 500, false);
        const std::string utf8 = Iconv("UTF-8", "UTF-32LE", bmp.data(), bmp.size() * 4);
        const std::string expected16 = Iconv("UTF-16LE", "UTF-8", utf8.data(), utf8.size());
        bool ok = false;
        const std::vector<uint16_t> ours = ToUTF16(utf8, &ok);
        EXPECT_TRUE(ok);
        ASSERT_EQ(ours.size() * 2, expected16.size());
        EXPECT_EQ(std::memcmp(ours.data(), expected16.data(), expected16.size()), 0);

        const std::vector<uint32_t> any = RandomCodePoints(rand, 500, true);
        const std::string pairs = Iconv("UTF-16LE", "UTF-32LE", any.data(), any.size() * 4);
        std::vector<uint16_t> units(pairs.size() / 2);
        std::memcpy(units.data(), pairs.data(), pairs.size());
        EXPECT_EQ(ToUTF8(units), Iconv("UTF-8", "UTF-16LE", pairs.data(), pairs.size()));
    }
}
