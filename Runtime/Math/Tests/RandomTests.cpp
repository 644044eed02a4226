#include <gtest/gtest.h>
#include <climits>
#include <cstring>
#include <unistd.h>
#include "Runtime/Math/Random.h"
#include "Runtime/Utilities/SpookyHash.h"

TEST(Rand, SeedingAndSequence)
{
    Rand r(0);
    EXPECT_EQ(r.x, 0u);
    EXPECT_EQ(r.y, 1u);
    EXPECT_EQ(r.z, 1812433254u);
    EXPECT_EQ(r.w, 1900727103u);
    // Worked out by hand from the xorshift128 step.
    const uint32_t expected[] = {1900725526u, 1900725046u, 559298752u, 107093222u};
    for (uint32_t e : expected)
        EXPECT_EQ(r.GetUInt(), e);

    uint32_t four[16];
    InitRandomStateX4(four, 0);
    const uint32_t generator0[4] = {0u, 1u, 1812433254u, 1900727103u};
    const uint32_t generator1[4] = {367u, 3738040268u, 4151504765u, 1793941842u};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(four[k * 4 + 0], generator0[k]);
        EXPECT_EQ(four[k * 4 + 1], generator1[k]);
    }
    Rand third(734);
    EXPECT_EQ(four[2], third.x);
    EXPECT_EQ(four[14], third.w);
}

TEST(Rand, GetFloatCoversBothEnds)
{
    Rand r;
    // x = 0 makes the step's result w ^ (w >> 19); this w gives low 23 bits all ones.
    r.x = 0;
    r.w = 0x7FFFF0u;
    EXPECT_EQ(r.GetFloat(), 1.0f);
    r.x = 0;
    r.w = 0;
    EXPECT_EQ(r.GetFloat(), 0.0f);

    Rand s(12345);
    for (int i = 0; i < 1000; ++i)
    {
        const float f = s.GetFloat();
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
    }
}

TEST(Rand, RangeInt)
{
    Rand r(99);
    const Rand before = r;
    EXPECT_EQ(r.RangeInt(5, 5), 5);
    EXPECT_EQ(std::memcmp(&r, &before, sizeof(r)), 0);

    bool seen[3] = {};
    for (int i = 0; i < 200; ++i)
    {
        const int down = r.RangeInt(5, 2);
        ASSERT_TRUE(down == 5 || down == 4 || down == 3) << down;
        seen[5 - down] = true;
        const int up = r.RangeInt(-3, 4);
        ASSERT_GE(up, -3);
        ASSERT_LT(up, 4);
        // The full int range: unsigned differences, no overflow.
        (void)r.RangeInt(INT_MIN, INT_MAX);
        (void)r.RangeInt(INT_MAX, INT_MIN);
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);

    Rand a(7), b(7);
    EXPECT_EQ(a.RangeInt(10, 20), 10 + static_cast<int>(b.GetUInt() % 10u));
}

namespace
{
struct FakeSources
{
    static inline bool readSucceeds = false;
    static inline unsigned char recorded[48];
    static inline int hashCalls = 0;

    static bool Read(void* buffer, size_t size)
    {
        if (!readSucceeds)
            return false;
        for (size_t i = 0; i < size; ++i)
            static_cast<unsigned char*>(buffer)[i] = static_cast<unsigned char>(0xA0 + i);
        return true;
    }
    static uint64_t Ticks() { return 1111; }
    static uint64_t Monotonic() { return 2222; }
    // A recognisable stand-in hash: length and first byte, and it keeps a copy of the 48-byte record.
    static void Hash(const void* data, size_t size, uint64_t& h1, uint64_t& h2)
    {
        ++hashCalls;
        if (size == 48)
            std::memcpy(recorded, data, 48);
        h1 = size;
        h2 = size ? static_cast<const unsigned char*>(data)[0] : 0x77;
    }
    static const char* Vendor() { return "V"; }
};

class RandomSeeding : public ::testing::Test
{
protected:
    RandomSeedSources sources{FakeSources::Read, FakeSources::Ticks, FakeSources::Monotonic, FakeSources::Hash, FakeSources::Vendor};
    void SetUp() override
    {
        FakeSources::readSucceeds = false;
    }
    ScopedTestHook<const RandomSeedSources> installed{gRandomSeedSourcesHook, &sources};
};
} // namespace

TEST_F(RandomSeeding, SystemBytesAreUsedAsTheyCome)
{
    FakeSources::readSucceeds = true;
    FakeSources::hashCalls = 0;
    Rand r;
    FillRandomState128(&r);
    unsigned char bytes[16];
    std::memcpy(bytes, &r, 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(bytes[i], 0xA0 + i);
    EXPECT_EQ(FakeSources::hashCalls, 0);
}

TEST_F(RandomSeeding, FallbackHashesTheEntropyRecord)
{
    Rand first, second;
    FillRandomState128(&first);
    uint64_t record1[6];
    std::memcpy(record1, FakeSources::recorded, 48);
    FillRandomState128(&second);
    uint64_t record2[6];
    std::memcpy(record2, FakeSources::recorded, 48);

    EXPECT_EQ(record1[0], 1111u);
    EXPECT_EQ(record1[1], 2222u);
    EXPECT_EQ(record1[2], 24u ^ static_cast<uint64_t>('2')); // folded hash of the 24-character version
    EXPECT_EQ(record2[3], record1[3] + 1);                   // the per-process counter
    EXPECT_EQ(record1[4], static_cast<uint64_t>(getpid()));
    EXPECT_EQ(record1[5], 1u ^ static_cast<uint64_t>('V'));
    // The state is the record's hash: first word then second.
    uint64_t words[2];
    std::memcpy(words, &first, 16);
    EXPECT_EQ(words[0], 48u);
    EXPECT_EQ(words[1], record1[0] & 0xFF);
}

TEST_F(RandomSeeding, WithoutSourcesTwoFillsStillDiffer)
{
    ScopedTestHook<const RandomSeedSources> none(gRandomSeedSourcesHook, nullptr);
    Rand a, b;
    FillRandomState128(&a);
    FillRandomState128(&b);
    EXPECT_NE(std::memcmp(&a, &b, 16), 0);
}

TEST_F(RandomSeeding, GlobalInstanceLifecycle)
{
    FakeSources::readSucceeds = true;
    const bool hadGlobal = GetGlobalRand() != nullptr;
    DestroyGlobalRand();
    ASSERT_EQ(GetGlobalRand(), nullptr);
    CreateGlobalRand();
    Rand* global = GetGlobalRand();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->x, 0xA3A2A1A0u);
    DestroyGlobalRand();
    EXPECT_EQ(GetGlobalRand(), nullptr);
    if (hadGlobal)
        CreateGlobalRand();
}

// A fixed seed gives the same state on every fill (where the fallback's counter would not), a
// different state for the next seed, and never the all-zero state.
TEST(RandomFixedSeed, TheSameSeedGivesTheSameGenerator)
{
    ScopedTestHook<const RandomSeedSources> fixed(gRandomSeedSourcesHook, &GetFixedRandomSeedSources());
    auto fill = [](uint64_t seed) {
        SetFixedRandomSeed(seed);
        Rand state;
        FillRandomState128(&state);
        return state;
    };
    const Rand one = fill(1), again = fill(1), two = fill(2), zero = fill(0);
    EXPECT_EQ(std::memcmp(&one, &again, 16), 0);
    EXPECT_NE(std::memcmp(&one, &two, 16), 0);
    EXPECT_TRUE(zero.x | zero.y | zero.z | zero.w);
    // The seed's eight bytes hashed with seeds 0.
    uint64_t expected[2] = {0, 0};
    const uint64_t seed = 1;
    SpookyHash::Hash128(&seed, 8, &expected[0], &expected[1]);
    EXPECT_EQ(std::memcmp(&one, expected, 16), 0);
}
