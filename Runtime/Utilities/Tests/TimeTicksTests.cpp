#include <gtest/gtest.h>

#include <sys/time.h>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <unistd.h>
#include "Runtime/Utilities/TimeTicks.h"
#include "Tests/Fixtures/TemporaryFolder.h"

TEST(TimeTicks, SecondsSinceUnixEpochAsTicks)
{
    struct Case
    {
        int64_t seconds;
        int64_t ticks;
    };
    const Case cases[] = {
        {0, 621355968000000000ll},
        {1, 621355968010000000ll},
        {-62135596800ll, 0},                     // 0001-01-01
        {253402300799ll, 3155378975990000000ll}, // 9999-12-31 23:59:59
        {INT64_MAX / 1000, INT64_MAX},           // out of range saturates
        {INT64_MIN / 1000, INT64_MIN},
    };
    for (const Case& c : cases)
    {
        DateTime date;
        SecondsToTimeTicks(c.seconds, date);
        EXPECT_EQ(date.ticks, c.ticks) << c.seconds;
    }
    DateTime date;
    SecondsToTimeTicks(5, date);
    date.Clear();
    EXPECT_EQ(date.ticks, 0);
}

TEST(TimeTicks, WallClockMatchesTheSystemClock)
{
    timeval before, after;
    gettimeofday(&before, nullptr);
    int64_t ticks = GetTimeTicks();
    gettimeofday(&after, nullptr);
    auto toTicks = [](const timeval& t) { return int64_t(t.tv_sec) * 10000000 + int64_t(t.tv_usec) * 10 + 621355968000000000ll; };
    EXPECT_LE(toTicks(before), ticks);
    EXPECT_GE(toTicks(after), ticks);
}

TEST(SystemRandom, FillsTheBufferAndRejectsShortReads)
{
    unsigned char bytes[64];
    std::memset(bytes, 0, sizeof(bytes));
    ASSERT_TRUE(ReadSystemRandomBytes(bytes, sizeof(bytes)));
    int nonZero = 0;
    for (unsigned char b : bytes)
        nonZero += b != 0;
    EXPECT_GT(nonZero, 32); // all-zero odds: negligible

    unsigned char untouched = 0xAB;
    EXPECT_TRUE(ReadSystemRandomBytes(&untouched, 0));
    EXPECT_EQ(untouched, 0xAB);
}

TEST(SystemRandom, ShortReadFails)
{
    TemporaryFolder temp("vx_random");
    const std::string file = temp.String() + "/short";
    const char* path = file.c_str();
    FILE* f = std::fopen(path, "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite("12345678", 1, 8, f), 8u);
    std::fclose(f);
    unsigned char bytes[16];
    EXPECT_FALSE(ReadRandomDeviceBytes(path, "/dev/zero", bytes, sizeof(bytes)));
    EXPECT_TRUE(ReadRandomDeviceBytes(path, "/dev/zero", bytes, 8));
}

TEST(SystemRandom, FallsBackToTheSecondDeviceThenFails)
{
    unsigned char bytes[16];
    std::memset(bytes, 0xFF, sizeof(bytes));
    EXPECT_TRUE(ReadRandomDeviceBytes("/nonexistent/urandom", "/dev/zero", bytes, sizeof(bytes)));
    for (unsigned char b : bytes)
        EXPECT_EQ(b, 0);
    EXPECT_FALSE(ReadRandomDeviceBytes("/nonexistent/urandom", "/nonexistent/random", bytes, sizeof(bytes)));
}
