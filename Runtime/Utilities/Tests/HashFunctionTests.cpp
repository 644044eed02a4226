#include <gtest/gtest.h>
#include <string>
#include <cstring>
#include <vector>
#include "Runtime/Utilities/CityHash.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/SpookyHash.h"

namespace
{
// Bytes (7 i + 3) mod 256: no runs of equal bytes, so a misplaced load shows.
std::vector<uint8_t> PatternBytes(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 7 + 3);
    return v;
}

struct SpookyCase
{
    size_t length;
    uint64_t h1, h2;
};

// Worked out with a separate re-implementation of the published algorithm. The
// lengths cover each tail size of the short path, the 191/192 switch to the long
// path, whole and partial 96-byte blocks.
const SpookyCase kSpookyCases[] = {
    {0, 0x232706fc6bf50919ULL, 0x8b72ee65b4e851c7ULL},
    {1, 0x4b87fa4c899cff30ULL, 0x81b68b651a1176a5ULL},
    {15, 0x80ff2557a5f3fce9ULL, 0x9f9124303074ed55ULL},
    {16, 0x996b234d7cd0c4edULL, 0x8a808f0f205dfad7ULL},
    {31, 0xb8cc43d889b92e0cULL, 0x833b8c390ccc43c5ULL},
    {32, 0xe10b9985690e40f4ULL, 0x28554cf193842d36ULL},
    {100, 0x9c6d47f3223495a7ULL, 0x0a9a967ba851da93ULL},
    {191, 0x5a8b556721e70004ULL, 0xbfbe8ba61a7acb43ULL},
    {192, 0x4bd5231fc1b3b9cfULL, 0xf70d440762d6f476ULL},
    {193, 0x898f9ebe5674b3c2ULL, 0xe9529fbaf0941aa2ULL},
    {287, 0xef60b12696bcb0ecULL, 0x4b891c4440f99a7cULL},
    {288, 0x70a2ef669478aefbULL, 0x338f2a05aa705160ULL},
    {300, 0x5fed2a2acbdfb6a4ULL, 0x11142dfa3d3e2a8cULL},
    {400, 0x422fb73df404205eULL, 0xee09363b08d4a825ULL},
};
} // namespace

TEST(SpookyHashTests, MatchesReferenceValuesOnBothPaths)
{
    std::vector<uint8_t> data = PatternBytes(400);
    for (const SpookyCase& c : kSpookyCases)
    {
        uint64_t h1 = 0, h2 = 0;
        SpookyHash::Hash128(data.data(), c.length, &h1, &h2);
        EXPECT_EQ(h1, c.h1) << "length " << c.length;
        EXPECT_EQ(h2, c.h2) << "length " << c.length;
    }
}

TEST(SpookyHashTests, LowWordMatchesPublishedThirtyTwoBitVectors)
{
    // The author's published 32-bit results for message bytes i + 128, seed 0.
    const uint32_t expected[8] = {0x6bf50919, 0x70de1d26, 0xa2b37298, 0x35bc5fbf, 0x8223b279, 0x5bcb315e, 0x53fe88a1, 0xf9f1a233};
    uint8_t buf[8];
    for (int i = 0; i < 8; ++i)
        buf[i] = uint8_t(i + 128);
    for (size_t n = 0; n < 8; ++n)
    {
        uint64_t h1 = 0, h2 = 0;
        SpookyHash::Hash128(buf, n, &h1, &h2);
        EXPECT_EQ(uint32_t(h1), expected[n]) << "length " << n;
    }
}

TEST(SpookyHashTests, ChainingFeedsTheFirstResultAsSeeds)
{
    std::vector<uint8_t> data = PatternBytes(32);
    Hash128 chained;
    SpookyHash::Append(data.data(), 16, chained);
    SpookyHash::Append(data.data() + 16, 16, chained);
    EXPECT_EQ(chained, Hash128(0x237bc8ff9705491cULL, 0xe6a1aa3e164b3d28ULL));

    EXPECT_NE(chained, SpookyHash::Hash128Of(data.data(), 32));
    EXPECT_NE(chained, SpookyHash::Hash128Of(data.data(), 16));
    EXPECT_NE(chained, SpookyHash::Hash128Of(data.data() + 16, 16));
}

TEST(SpookyHashTests, ReadsNothingBeyondTheLength)
{
    // Long path with a partial last block placed at the very end of a buffer.
    std::vector<uint8_t> data = PatternBytes(300);
    uint64_t a1 = 0, a2 = 0, b1 = 0, b2 = 0;
    SpookyHash::Hash128(data.data(), 300, &a1, &a2);
    data.push_back(0xAA);
    SpookyHash::Hash128(data.data(), 300, &b1, &b2);
    EXPECT_EQ(a1, b1);
    EXPECT_EQ(a2, b2);
}

TEST(CityHashTests, MatchesReferenceValuesAcrossLengthClasses)
{
    struct Case
    {
        size_t length;
        uint64_t hash;
    };
    const Case cases[] = {
        {0, 0x9ae16a3b2f90404fULL},
        {1, 0xbec09cc447469d8bULL},
        {3, 0x40b4412e33eefd64ULL},
        {4, 0xf3c7ee05197a7b92ULL},
        {7, 0x4fef0b39c12aa9a4ULL},
        {8, 0x0c97ecbc1e9d2626ULL},
        {15, 0x2ca35f0a039b4f1bULL},
        {16, 0x7eda0ed8c837a168ULL},
        {17, 0xc9518fe63ebf6127ULL},
        {31, 0xbd5ca6ee28fc43cbULL},
        {32, 0xa53f806f23a314e8ULL},
        {33, 0x0d861240f8a6c64bULL},
        {63, 0x4195af3f87ce359cULL},
        {64, 0x1ccefea99389ae75ULL},
        {65, 0xacf6a69f1f078342ULL},
        {127, 0x851a2c52e0e0c4dfULL},
        {128, 0x899e1a09acbba491ULL},
        {129, 0x511fb0cf56a6e561ULL},
        {300, 0x04954d84a69f0ea2ULL},
    };
    std::vector<uint8_t> data = PatternBytes(300);
    for (const Case& c : cases)
        EXPECT_EQ(CityHash64(data.data(), c.length), c.hash) << "length " << c.length;
    EXPECT_EQ(CityHash64("abc", 3), 0x24a5b3a074e7f369ULL);
}

TEST(Crc32Tests, KnownCheckValues)
{
    EXPECT_EQ(ComputeCrc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(ComputeCrc32("", 0), 0u);
    EXPECT_EQ(kCrc32Table[1], 0x77073096u);
    EXPECT_EQ(kCrc32Table[255], 0x2D02EF8Du);

    // Feeding in two pieces gives the same state.
    const uint8_t* text = reinterpret_cast<const uint8_t*>("123456789");
    uint32_t state = Crc32Update(0xFFFFFFFFu, text, text + 4);
    state = Crc32Update(state, text + 4, text + 9);
    EXPECT_EQ(~state, 0xCBF43926u);
}

// Eight bytes at a time must agree with the definition, one bit at a time, at every length and
// alignment, for bytes and for the low bytes of 16-bit units.
TEST(Crc32Tests, BlocksAgreeWithTheBitwiseDefinition)
{
    auto bitwise = [](const uint8_t* p, size_t n) {
        uint32_t c = 0xFFFFFFFFu;
        for (size_t i = 0; i < n; ++i)
        {
            c ^= p[i];
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        }
        return ~c;
    };
    std::vector<uint8_t> data = PatternBytes(64);
    std::vector<uint16_t> units(data.begin(), data.end());
    for (size_t start = 0; start < 3; ++start)
        for (size_t n = 0; n + start <= 40; ++n)
        {
            EXPECT_EQ(ComputeCrc32(data.data() + start, n), bitwise(data.data() + start, n)) << start << " " << n;
            EXPECT_EQ(~Crc32Update(0xFFFFFFFFu, units.data() + start, units.data() + start + n), bitwise(data.data() + start, n)) << start << " " << n;
        }
}

// A name is hashed as its UTF-8 bytes, whatever mix of ASCII runs and wider code points it has.
TEST(Crc32Tests, PropertyNameHashIsTheCrcOfTheUtf8Form)
{
    struct Case
    {
        std::u16string name;
        std::string utf8;
    } cases[] = {{u"", ""},
                 {u"Base Layer.Pulse", "Base Layer.Pulse"},
                 {u"Base Layer.State \u00e9"
                  u"123456789",
                  "Base Layer.State \xC3\xA9"
                  "123456789"},
                 {u"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9x", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9x"},
                 {u"abcdefg\u20ac"
                  u"abcdefgh\U0001F600",
                  "abcdefg\xE2\x82\xAC"
                  "abcdefgh\xF0\x9F\x98\x80"}};
    for (const Case& c : cases)
        EXPECT_EQ(PropertyNameHash(reinterpret_cast<const uint16_t*>(c.name.data()), c.name.size()), ComputeCrc32(c.utf8.data(), c.utf8.size())) << c.utf8;
}

TEST(Crc32Tests, MostSignificantBitFirstTableEqualsTheConstantOne)
{
    uint32_t table[256];
    BuildCrc32TableFromPolynomial(table);
    EXPECT_EQ(0, std::memcmp(table, kCrc32Table, sizeof(table)));
}

TEST(Crc32Tests, WideCharactersFeedTheirLowByteAndPropertyNamesUseUtf8)
{
    const uint16_t wide[] = {'1', '2', '3', 0x0134, '5'}; // 0x0134 feeds 0x34, i.e. '4'
    EXPECT_EQ(~Crc32Update(0xFFFFFFFFu, wide, wide + 5), ComputeCrc32("12345", 5));

    const uint16_t ascii[] = {'_', 'C', 'o', 'l', 'o', 'r'};
    EXPECT_EQ(PropertyNameHash(ascii, 6), ComputeCrc32("_Color", 6));

    // U+00E9 and U+1F600 (a surrogate pair) take their UTF-8 bytes.
    const uint16_t accented[] = {'c', 0x00E9, 0xD83D, 0xDE00};
    const char utf8[] = "c\xC3\xA9\xF0\x9F\x98\x80";
    EXPECT_EQ(PropertyNameHash(accented, 4), ComputeCrc32(utf8, sizeof(utf8) - 1));
}

TEST(Hash128Tests, TextForms)
{
    Hash128 zero;
    EXPECT_EQ(zero.ToString(), "00000000000000000000000000000000");

    Hash128 h;
    for (int i = 0; i < 16; ++i)
        h.hashData.bytes[i] = uint8_t(i * 17);
    EXPECT_EQ(h.ToString(), "00112233445566778899aabbccddeeff");

    // Each 32-bit word's nibbles from lowest to highest.
    Hash128 g;
    g.hashData.u32[0] = 0x12345678u;
    g.hashData.u32[1] = 0x0000000Fu;
    g.hashData.u32[2] = 0xA0000000u;
    g.hashData.u32[3] = 0xDEADBEEFu;
    EXPECT_EQ(g.ToHexString(), "87654321f00000000000000afeebdaed");

    g.Reset();
    EXPECT_EQ(g, zero);
    uint32_t words[4] = {1, 2, 4, 8};
    EXPECT_EQ(HashOfGUIDBytes(words), 15u);
    EXPECT_EQ(HashOfHash128(Hash128(0xF0, 0x0F)), 0xFFu);
}

TEST(Hash128Tests, GeneratedGUIDsDifferAndCarryVersionBits)
{
    uint8_t a[16], b[16];
    GenerateGUID(a);
    GenerateGUID(b);
    EXPECT_NE(0, std::memcmp(a, b, 16));
    EXPECT_EQ(a[6] >> 4, 4);
    EXPECT_EQ(a[8] >> 6, 2);
}
