#include <gtest/gtest.h>
#include <cstring>
#include <cmath>
#include <string>
#include "Host/ManagedRuntime/CoreLib/DateTime.h"
#include "Host/ManagedRuntime/CoreLib/Dictionary.h"
#include "Host/ManagedRuntime/CoreLib/Decimal.h"
#include "Host/ManagedRuntime/CoreLib/Guid.h"
#include "Host/ManagedRuntime/CoreLib/Nullable.h"
#include "Host/ManagedRuntime/CoreLib/Version.h"
#include "Host/ManagedRuntime/Runtime.h"
#include "Host/ManagedRuntime/Tests/CoreLibTestSupport.h"

using namespace vexrt;
using namespace corelibtest;

namespace
{
std::string Hex(const void* data, size_t size)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i)
    {
        uint8_t b = static_cast<const uint8_t*>(data)[i];
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

// 2021-03-04 05:06:07 in ticks: 737852 days from 0001-01-01, then the time of day.
constexpr int64_t kMarch4 = 737852 * kTicksPerDay + 5 * kTicksPerHour + 6 * kTicksPerMinute + 7 * kTicksPerSecond;

int64_t gFixedOffset = 2 * kTicksPerHour;
int64_t FixedNow() { return kMarch4; }
int64_t FixedOffset(int64_t) { return gFixedOffset; }

// A device at UTC+2 (or whatever gFixedOffset says) whose clock reads kMarch4.
class CoreDateTime : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Initialize();
        gFixedOffset = 2 * kTicksPerHour;
    }
    static constexpr TimeSource kFixedSource{&FixedNow, &FixedOffset};
    ScopedSlotInstall<const TimeSource> installed{gTimeSource, &kFixedSource};
};
} // namespace

TEST(CoreGuid, ImageTextAndParseForms)
{
    Initialize();
    Guid g = Guid::Parse(S("00112233-4455-6677-8899-aabbccddeeff"));
    // First group little-endian 32-bit, the next two little-endian 16-bit, then the bytes in order.
    uint8_t bytes[16];
    g.ToBytes(bytes);
    EXPECT_EQ(Hex(bytes, 16), "33221100554477668899aabbccddeeff");
    EXPECT_EQ(Hex(&g, 16), "33221100554477668899aabbccddeeff");
    EXPECT_EQ(U(g.ToString()), "00112233-4455-6677-8899-aabbccddeeff");
    EXPECT_EQ(U(g.ToString(S("N"))), "00112233445566778899aabbccddeeff");
    EXPECT_EQ(U(g.ToString(S("B"))), "{00112233-4455-6677-8899-aabbccddeeff}");
    EXPECT_EQ(U(g.ToString(S("P"))), "(00112233-4455-6677-8899-aabbccddeeff)");
    EXPECT_EQ(U(g.ToString(S("X"))), "{0x00112233,0x4455,0x6677,{0x88,0x99,0xaa,0xbb,0xcc,0xdd,0xee,0xff}}");
    for (const char* form : {"00112233445566778899AABBCCDDEEFF", " {00112233-4455-6677-8899-aabbccddeeff} ", "(00112233-4455-6677-8899-AABBCCDDEEFF)",
                             "{0x00112233,0x4455,0x6677,{0x88,0x99,0xaa,0xbb,0xcc,0xdd,0xee,0xff}}"})
        EXPECT_TRUE(Guid::Parse(S(form)) == g) << form;
    for (const char* bad : {"", "00112233-4455-6677-8899-aabbccddeef", "00112233-4455-6677-8899_aabbccddeeff", "{00112233-4455-6677-8899-aabbccddeeff)",
                            "0011223g445566778899aabbccddeeff"})
    {
        Guid out = g;
        EXPECT_FALSE(Guid::TryParse(S(bad), out)) << bad;
        EXPECT_TRUE(out == Guid::Empty());
        EXPECT_EQ(RaisedBy([&] { Guid::Parse(S(bad)); }), "FormatException") << bad;
    }
    EXPECT_EQ(RaisedBy([&] { g.ToString(S("Q")); }), "FormatException");
    EXPECT_EQ(RaisedBy([] { Guid::FromByteArray(ArrayOf<uint8_t>::New(15)); }), "ArgumentException");
    EXPECT_TRUE(Guid::FromByteArray(g.ToByteArray()) == g);
}

TEST(CoreGuid, NewGuidsAreVersionFourAndDistinct)
{
    Initialize();
    Guid a = Guid::NewGuid(), b = Guid::NewGuid();
    EXPECT_FALSE(a == b);
    std::string text = U(a.ToString());
    EXPECT_EQ(text[14], '4');
    EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos);
    // Ordering is by groups read as unsigned numbers, not by bytes of the image.
    Guid low = Guid::Parse(S("00000001-0000-0000-0000-000000000000"));
    Guid high = Guid::Parse(S("00000100-0000-0000-0000-000000000000"));
    EXPECT_LT(low.CompareTo(high), 0);
    EXPECT_GT(Guid::Parse(S("ffffffff-0000-0000-0000-000000000000")).CompareTo(high), 0);
    // Boxed, a guid formats like the unboxed value.
    EXPECT_EQ(U(String::Format(S("[{0:N}]"), Box(low))), "[00000001000000000000000000000000]");
}

TEST(CoreTimeSpan, TextsAndParsing)
{
    Initialize();
    TimeSpan span = TimeSpan::Create(1, 2, 3, 4, 500);
    EXPECT_EQ(span.get_Ticks(), 937845000000);
    EXPECT_EQ(U(span.ToString()), "1.02:03:04.5000000");
    EXPECT_EQ(U(span.ToString(S("g"))), "1:2:03:04.5");
    EXPECT_EQ(U(span.ToString(S("G"))), "1:02:03:04.5000000");
    EXPECT_EQ(U(TimeSpan::FromSeconds(-1).ToString()), "-00:00:01");
    EXPECT_EQ(U(TimeSpan::MinValue().ToString()), "-10675199.02:48:05.4775808");
    struct Case
    {
        const char* text;
        int64_t ticks;
    } cases[] = {
        {"5", 5 * kTicksPerDay},
        {" 01:02 ", kTicksPerHour + 2 * kTicksPerMinute},
        {"01:02:03", kTicksPerHour + 2 * kTicksPerMinute + 3 * kTicksPerSecond},
        {"-1.02:03:04.5", -(kTicksPerDay + 2 * kTicksPerHour + 3 * kTicksPerMinute + 4 * kTicksPerSecond + 5000000)},
        {"1:02:03:04", kTicksPerDay + 2 * kTicksPerHour + 3 * kTicksPerMinute + 4 * kTicksPerSecond},
        {"00:00:00.0000001", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeSpan::Parse(S(c.text)).get_Ticks(), c.ticks) << c.text;
    EXPECT_EQ(RaisedBy([] { TimeSpan::Parse(S("1:60")); }), "OverflowException");
    EXPECT_EQ(RaisedBy([] { TimeSpan::Parse(S("24:00")); }), "OverflowException");
    EXPECT_EQ(RaisedBy([] { TimeSpan::Parse(S("00:00:00.12345678")); }), "OverflowException");
    EXPECT_EQ(RaisedBy([] { TimeSpan::Parse(S("1.2")); }), "FormatException");
    EXPECT_EQ(RaisedBy([] { TimeSpan::Parse(S("abc")); }), "FormatException");
    EXPECT_EQ(RaisedBy([] { TimeSpan::MinValue().Negate(); }), "OverflowException");
    EXPECT_EQ(RaisedBy([] { TimeSpan::MaxValue().Add(TimeSpan::FromTicks(1)); }), "OverflowException");
    EXPECT_EQ(RaisedBy([] { TimeSpan::FromSeconds(NAN); }), "ArgumentException");
    EXPECT_EQ(TimeSpan::FromSeconds(1.0005).get_Ticks(), 10010000); // rounded to whole milliseconds
}

TEST_F(CoreDateTime, DateFieldsArithmeticAndTexts)
{
    DateTime d = DateTime::Create(2021, 3, 4, 5, 6, 7, 0, DateTimeKind::Utc);
    EXPECT_EQ(d.get_Ticks(), kMarch4);
    EXPECT_EQ(d.Year(), 2021);
    EXPECT_EQ(d.Month(), 3);
    EXPECT_EQ(d.Day(), 4);
    EXPECT_EQ(d.GetDayOfWeek(), DayOfWeek::Thursday);
    EXPECT_EQ(d.DayOfYear(), 63);
    EXPECT_EQ(DateTime::Create(2000, 1, 1).get_Ticks(), 630822816000000000);
    EXPECT_EQ(U(d.ToString()), "03/04/2021 05:06:07");
    EXPECT_EQ(U(d.AddTicks(1234567).ToString(S("o"))), "2021-03-04T05:06:07.1234567Z");
    EXPECT_EQ(U(d.ToString(S("s"))), "2021-03-04T05:06:07");
    EXPECT_EQ(U(d.ToString(S("R"))), "Thu, 04 Mar 2021 05:06:07 GMT");
    EXPECT_EQ(U(d.ToString(S("dddd d MMMM yy, h:mm tt"))), "Thursday 4 March 21, 5:06 AM");
    EXPECT_EQ(U(d.ToString(S("HH:mm:ss.FFF"))), "05:06:07");
    EXPECT_EQ(U(DateTime::SpecifyKind(d, DateTimeKind::Local).ToString(S("o"))), "2021-03-04T05:06:07.0000000+02:00");
    // Month ends clamp, leap years count.
    EXPECT_EQ(U(DateTime::Create(2020, 1, 31).AddMonths(1).ToString(S("d"))), "02/29/2020");
    EXPECT_EQ(U(DateTime::Create(2021, 1, 31).AddMonths(1).ToString(S("d"))), "02/28/2021");
    EXPECT_EQ(RaisedBy([] { DateTime::Create(2021, 2, 29); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedBy([] { DateTime::MaxValue().AddTicks(1); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedBy([] { DateTime::FromTicks(-1); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(DateTime::UtcNow().get_Ticks(), kMarch4);
    EXPECT_EQ(DateTime::Now().get_Ticks(), kMarch4 + 2 * kTicksPerHour);
    EXPECT_EQ(DateTime::Now().Kind(), DateTimeKind::Local);
    EXPECT_EQ(DateTime::Now().ToUniversalTime().get_Ticks(), kMarch4);
    EXPECT_EQ((DateTime::Now() - DateTime::UtcNow()).get_Ticks(), 2 * kTicksPerHour); // ticks only, kinds ignored
}

TEST_F(CoreDateTime, BinaryFormKeepsKindAndInstant)
{
    // Unspecified and UTC are stored as they are; bit 62 marks UTC.
    DateTime utc = DateTime::FromTicks(kMarch4, DateTimeKind::Utc);
    EXPECT_EQ(utc.ToBinary(), kMarch4 | (int64_t(1) << 62));
    EXPECT_EQ(DateTime::FromTicks(kMarch4).ToBinary(), kMarch4);
    // Local: the UTC instant with bit 63.
    DateTime local = DateTime::FromTicks(kMarch4, DateTimeKind::Local);
    int64_t binary = local.ToBinary();
    EXPECT_EQ(uint64_t(binary), uint64_t(kMarch4 - 2 * kTicksPerHour) | (uint64_t(1) << 63));
    DateTime back = DateTime::FromBinary(binary);
    EXPECT_EQ(back.get_Ticks(), kMarch4);
    EXPECT_EQ(back.Kind(), DateTimeKind::Local);
    // Read on a device in another zone, the same instant shows that zone's clock.
    gFixedOffset = -5 * kTicksPerHour;
    EXPECT_EQ(DateTime::FromBinary(binary).get_Ticks(), kMarch4 - 7 * kTicksPerHour);
    // A local time just after the first representable date east of UTC is a negative instant,
    // stored as 2^62 minus the distance.
    gFixedOffset = kTicksPerHour;
    DateTime early = DateTime::FromTicks(30 * kTicksPerMinute, DateTimeKind::Local);
    int64_t earlyBinary = early.ToBinary();
    EXPECT_EQ(uint64_t(earlyBinary), ((uint64_t(1) << 62) - uint64_t(30 * kTicksPerMinute)) | (uint64_t(1) << 63));
    EXPECT_EQ(DateTime::FromBinary(earlyBinary).get_Ticks(), 30 * kTicksPerMinute);
    EXPECT_EQ(RaisedBy([] { DateTime::FromBinary(kMaxDateTicks + 1); }), "ArgumentException");
    EXPECT_EQ(RaisedBy([] { DateTime::FromBinary(int64_t(uint64_t(kMaxDateTicks) | (uint64_t(1) << 62)) + 1); }), "ArgumentException");
}

TEST_F(CoreDateTime, ParsingDatesAndOffsets)
{
    EXPECT_EQ(DateTime::Parse(S("2021-03-04T05:06:07")).get_Ticks(), kMarch4);
    EXPECT_EQ(DateTime::Parse(S("2021-03-04T05:06:07")).Kind(), DateTimeKind::Unspecified);
    EXPECT_EQ(DateTime::Parse(S("03/04/2021 05:06:07")).get_Ticks(), kMarch4);
    EXPECT_EQ(DateTime::Parse(S("3/4/2021 5:06:07 PM")).get_Ticks(), kMarch4 + 12 * kTicksPerHour);
    EXPECT_EQ(DateTime::Parse(S("2021-03-04")).get_Ticks(), kMarch4 - kMarch4 % kTicksPerDay);
    // A zone gives the local clock time of that instant.
    DateTime zoned = DateTime::Parse(S("2021-03-04T05:06:07.5Z"));
    EXPECT_EQ(zoned.Kind(), DateTimeKind::Local);
    EXPECT_EQ(zoned.get_Ticks(), kMarch4 + 2 * kTicksPerHour + 5000000);
    for (const char* bad : {"", "2021-02-29", "2021-03-04T25:00", "2021-03-04X", "03/04/21", "2021-03-04T05:06:07+15:00"})
    {
        DateTime out = DateTime::MaxValue();
        EXPECT_FALSE(DateTime::TryParse(S(bad), out)) << bad;
        EXPECT_EQ(out.get_Ticks(), 0);
    }
    EXPECT_EQ(RaisedBy([] { DateTime::Parse(S("nonsense")); }), "FormatException");

    DateTimeOffset o = DateTimeOffset::Create(kMarch4 + 1234567, TimeSpan::FromHours(2));
    EXPECT_EQ(U(o.ToString(S("O"))), "2021-03-04T05:06:07.1234567+02:00");
    EXPECT_EQ(U(o.ToString(S("yyyy-MM-ddTHH:mm:ss.fffffffzzz"))), "2021-03-04T05:06:07.1234567+02:00");
    EXPECT_EQ(U(o.ToString()), "03/04/2021 05:06:07 +02:00");
    EXPECT_EQ(U(o.ToString(S("u"))), "2021-03-04 03:06:07Z");
    EXPECT_EQ(o.UtcTicks(), kMarch4 + 1234567 - 2 * kTicksPerHour);
    DateTimeOffset round = DateTimeOffset::Parse(o.ToString(S("O")));
    EXPECT_TRUE(round.EqualsExact(o));
    DateTimeOffset west = DateTimeOffset::Parse(S("2021-03-04T05:06:07-0330"));
    EXPECT_EQ(west.Offset().get_Ticks(), -(3 * kTicksPerHour + 30 * kTicksPerMinute));
    EXPECT_EQ(DateTimeOffset::Parse(S("2021-03-04T05:06:07")).Offset().get_Ticks(), 2 * kTicksPerHour); // the device's zone
    DateTimeOffset failed = o;
    EXPECT_FALSE(DateTimeOffset::TryParse(S("2021-13-01T00:00:00+00:00"), failed));
    EXPECT_TRUE(failed.EqualsExact(DateTimeOffset::MinValue()));
    EXPECT_EQ(RaisedBy([] { DateTimeOffset::Create(kMarch4, TimeSpan::FromSeconds(30)); }), "ArgumentException");
    EXPECT_EQ(RaisedBy([] { DateTimeOffset::Create(kMarch4, TimeSpan::FromHours(15)); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedBy([] { DateTimeOffset::Create(0, TimeSpan::FromHours(1)); }), "ArgumentOutOfRangeException");
    // Equality is of instants; exact equality adds the offset.
    EXPECT_TRUE(o.ToOffset(TimeSpan::Zero()) == o);
    EXPECT_FALSE(o.ToOffset(TimeSpan::Zero()).EqualsExact(o));
}

TEST(CoreDecimal, ImageMatchesItsByteLayout)
{
    Initialize();
    // Scale 2, sign set, coefficient 1.
    Decimal d = Decimal::Create(1, 0, 0, true, 2);
    EXPECT_EQ(Hex(&d, 16), "00000280000000000100000000000000");
    EXPECT_EQ(U(d.ToString()), "-0.01");
    // Coefficient words: high, low, middle.
    Decimal wide = Decimal::Create(0x04030201, 0x0C0B0A09, 0x100F0E0D, false, 0);
    EXPECT_EQ(Hex(&wide, 16), "000000000d0e0f1001020304090a0b0c");
    EXPECT_EQ(RaisedBy([] { Decimal::Create(1, 0, 0, false, 29); }), "ArgumentOutOfRangeException");
    const int32_t badFlags[4] = {1, 0, 0, 0x00000001};
    EXPECT_EQ(RaisedBy([&] { Decimal::FromBits(badFlags); }), "ArgumentException");
    auto* bits = d.GetBits();
    EXPECT_EQ(bits->Elements()[0], 1);
    EXPECT_EQ(uint32_t(bits->Elements()[3]), 0x80020000u);
    EXPECT_TRUE(Decimal::FromBits(bits) == d);
}

// An image copied in whole may carry any scale byte; printing it stays within its digits.
TEST(CoreDecimal, AnImageOfAnUndefinedScalePrintsWithoutOverrunning)
{
    Initialize();
    for (uint8_t scale : {29, 39, 255})
    {
        Decimal d = Decimal::One();
        const int32_t flags = int32_t(uint32_t(scale) << 16);
        std::memcpy(&d, &flags, 4);
        EXPECT_EQ(U(d.ToString()), "0." + std::string(scale - 1, '0') + "1") << int(scale);
    }
}

TEST(CoreDecimal, ArithmeticRoundsLikeThePlatform)
{
    Initialize();
    auto D = [](const char* text) { return Decimal::Parse(S(text)); };
    struct Case
    {
        char op;
        const char* a;
        const char* b;
        const char* result;
    } cases[] = {
        {'+', "1.10", "2.205", "3.305"},
        {'+', "1", "0.0000000000000000000000000001", "1.0000000000000000000000000001"},
        {'+', "79228162514264337593543950335", "-1", "79228162514264337593543950334"},
        {'-', "1.5", "1.5", "0.0"},
        {'-', "-2", "3.25", "-5.25"},
        {'*', "0.1", "0.2", "0.02"},
        {'*', "1.5", "-2", "-3.0"},
        // Past 28 decimals the dropped digits round half to even; far past, to a zero at scale 28.
        {'*', "0.5", "0.0000000000000000000000000005", "0.0000000000000000000000000002"},
        {'*', "0.5", "0.0000000000000000000000000007", "0.0000000000000000000000000004"},
        {'*', "0.0000000000000005", "0.0000000000000000000000000001", "0.0000000000000000000000000000"},
        {'/', "1", "3", "0.3333333333333333333333333333"},
        {'/', "2", "3", "0.6666666666666666666666666667"},
        {'/', "10.00", "2", "5.00"},
        {'/', "1", "4", "0.25"},
        {'/', "1", "0.001", "1000"},
        {'%', "7.5", "2", "1.5"},
        {'%', "-7", "3", "-1"},
    };
    for (const Case& c : cases)
    {
        Decimal a = D(c.a), b = D(c.b);
        Decimal r = c.op == '+' ? a + b : c.op == '-' ? a - b
                                      : c.op == '*'   ? a * b
                                      : c.op == '/'   ? a / b
                                                      : Decimal::Remainder(a, b);
        EXPECT_EQ(U(r.ToString()), c.result) << c.a << ' ' << c.op << ' ' << c.b;
    }
    EXPECT_EQ(RaisedBy([&] { Decimal::MaxValue() + Decimal::One(); }), "OverflowException");
    EXPECT_EQ(RaisedBy([&] { Decimal::MaxValue() * D("1.1"); }), "OverflowException");
    EXPECT_EQ(RaisedBy([&] { Decimal::One() / Decimal::Zero(); }), "DivideByZeroException");
    EXPECT_TRUE(D("1.0") == D("1.00"));
    EXPECT_EQ(D("1.0").GetHashCode(), D("1.00").GetHashCode());
    EXPECT_LT(Decimal::Compare(D("-0.5"), D("0.25")), 0);
    EXPECT_EQ(Decimal::Compare(D("0"), D("-0.00")), 0);
    EXPECT_EQ(U(Decimal::Round(D("2.5")).ToString()), "2");
    EXPECT_EQ(U(Decimal::Round(D("3.5")).ToString()), "4");
    EXPECT_EQ(U(Decimal::Round(D("2.501")).ToString()), "3");
    EXPECT_EQ(U(Decimal::Round(D("1.2345"), 2).ToString()), "1.23");
    EXPECT_EQ(U(Decimal::Floor(D("-1.5")).ToString()), "-2");
    EXPECT_EQ(U(Decimal::Ceiling(D("1.2")).ToString()), "2");
    EXPECT_EQ(D("-7.9").ToInt64(), -7);
    EXPECT_EQ(RaisedBy([&] { D("9223372036854775808").ToInt64(); }), "OverflowException");
}

TEST(CoreDecimal, ConversionsTextsAndParsing)
{
    Initialize();
    struct Case
    {
        double value;
        const char* text;
    } doubles[] = {{0.1, "0.1"}, {1.0 / 3, "0.333333333333333"}, {100.0, "100"}, {-1.5e-20, "-0.000000000000000000015"}, {1e28, "10000000000000000000000000000"}, {1e-30, "0"}};
    for (const Case& c : doubles)
        EXPECT_EQ(U(Decimal::FromDouble(c.value).ToString()), c.text) << c.value;
    EXPECT_EQ(U(Decimal::FromSingle(1.1f).ToString()), "1.1");
    EXPECT_EQ(RaisedBy([] { Decimal::FromDouble(NAN); }), "OverflowException");
    EXPECT_EQ(RaisedBy([] { Decimal::FromDouble(8e28); }), "OverflowException");
    EXPECT_EQ(Decimal::Parse(S("0.1")).ToDouble(), 0.1);
    EXPECT_EQ(Decimal::Parse(S("-12345.678")).ToSingle(), -12345.678f);
    EXPECT_EQ(U(Decimal::Parse(S(" 1,234.50 ")).ToString()), "1234.50");
    EXPECT_EQ(U(Decimal::Parse(S("5-")).ToString()), "-5");
    EXPECT_EQ(U(Decimal::Parse(S("0.00000000000000000000000000015")).ToString()), "0.0000000000000000000000000002");
    EXPECT_EQ(U(Decimal::Parse(S("1234.5")).ToString(S("N2"))), "1,234.50");
    EXPECT_EQ(U(Decimal::Parse(S("1234.5")).ToString(S("F0"))), "1235");
    EXPECT_EQ(RaisedBy([] { Decimal::Parse(S("79228162514264337593543950336")); }), "OverflowException");
    EXPECT_EQ(RaisedBy([] { Decimal::Parse(S("1.2.3")); }), "FormatException");
    EXPECT_EQ(RaisedBy([] { Decimal::Parse(S("")); }), "FormatException");
    Decimal out = Decimal::One();
    EXPECT_FALSE(Decimal::TryParse(S("x"), out));
    EXPECT_TRUE(out == Decimal::Zero());
    EXPECT_EQ(U(String::Format(S("{0}"), Box(Decimal::Parse(S("2.50"))))), "2.50");
    EXPECT_EQ(U(Decimal::MaxValue().ToString()), "79228162514264337593543950335");
}

TEST(CoreVersion, ComponentsTextsAndErrors)
{
    Initialize();
    Version* two = Version::Parse(S("1.2"));
    EXPECT_EQ(two->get_Build(), -1);
    EXPECT_EQ(two->get_Revision(), -1);
    EXPECT_EQ(U(two->ToString()), "1.2");
    Version* four = Version::Parse(S("1.2.3.4"));
    EXPECT_EQ(U(four->ToString()), "1.2.3.4");
    EXPECT_EQ(U(four->ToString(2)), "1.2");
    EXPECT_EQ(RaisedBy([&] { two->ToString(3); }), "ArgumentException");
    EXPECT_LT(two->CompareTo(Version::Create(1, 2, 0)), 0); // an absent build sorts before 0
    EXPECT_GT(four->CompareTo(nullptr), 0);
    EXPECT_TRUE(four->Equals(Version::Create(1, 2, 3, 4)));
    EXPECT_EQ(four->GetHashCode(), Version::Create(1, 2, 3, 4)->GetHashCode());
    struct Bad
    {
        const char* text;
        const char* exception;
    } bad[] = {{"1", "ArgumentException"},
               {"1.2.3.4.5", "ArgumentException"},
               {"1.x", "FormatException"},
               {"1.-2", "ArgumentOutOfRangeException"},
               {"1.99999999999", "OverflowException"}};
    for (const Bad& b : bad)
    {
        EXPECT_EQ(RaisedBy([&] { Version::Parse(S(b.text)); }), b.exception) << b.text;
        Version* out = two;
        EXPECT_FALSE(Version::TryParse(S(b.text), out));
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(RaisedBy([] { Version::Create(1, 2, -1); }), "ArgumentOutOfRangeException");
}

TEST(CoreNullable, BoxingAndValueAccess)
{
    Initialize();
    auto empty = Nullable<int32_t>::Empty();
    EXPECT_EQ(empty.BoxValue(), nullptr);
    EXPECT_EQ(RaisedBy([&] { empty.Value(); }), "InvalidOperationException");
    EXPECT_EQ(empty.GetValueOrDefault(7), 7);
    Object* boxed = Nullable<int32_t>::Of(5).BoxValue();
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(boxed->GetClass(), ClassOf<int32_t>()); // the value's own box, not a box of the optional
    EXPECT_EQ(Nullable<int32_t>::Unbox(boxed).Value(), 5);
    EXPECT_FALSE(Nullable<int32_t>::Unbox(nullptr).HasValue());
    EXPECT_EQ(RaisedBy([] { Nullable<int32_t>::Unbox(Box(1.5)); }), "InvalidCastException");
    Class* klass = ClassOf<Nullable<int32_t>>();
    EXPECT_TRUE(klass->IsGenericInstance());
    EXPECT_EQ(klass->genericDefinition, &NullableDefinition);
}

TEST(CoreValueEquality, BoxedValuesCompareAsTheirTypeDefines)
{
    Initialize();
    struct Case
    {
        const char* what;
        Object* a;
        Object* b;
        bool equal;
    } cases[] = {
        {"decimals of other scales", Box(Decimal::Parse(S("1.0"))), Box(Decimal::Parse(S("1.00"))), true},
        {"different decimals", Box(Decimal::Parse(S("1.0"))), Box(Decimal::Parse(S("1.01"))), false},
        {"dates of other kinds", Box(DateTime::FromTicks(kMarch4, DateTimeKind::Utc)), Box(DateTime::FromTicks(kMarch4, DateTimeKind::Local)), true},
        {"one instant at two offsets", Box(DateTimeOffset::Create(kMarch4, TimeSpan::FromHours(1))),
         Box(DateTimeOffset::Create(kMarch4 - kTicksPerHour, TimeSpan::Zero())), true},
        {"two instants", Box(DateTimeOffset::Create(kMarch4, TimeSpan::FromHours(1))), Box(DateTimeOffset::Create(kMarch4, TimeSpan::Zero())), false},
        {"equal guids", Box(Guid::Parse(S("00112233-4455-6677-8899-aabbccddeeff"))), Box(Guid::Parse(S("00112233445566778899AABBCCDDEEFF"))), true},
        {"durations", Box(TimeSpan::FromSeconds(1)), Box(TimeSpan::FromMilliseconds(1000)), true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.a->Equals(c.b), c.equal) << c.what;
        if (c.equal)
        {
            EXPECT_EQ(c.a->GetHashCode(), c.b->GetHashCode()) << c.what;
        }
    }
    // Typed collections use the same rules.
    auto* prices = Dictionary<Decimal, int32_t>::Create();
    prices->Add(Decimal::Parse(S("2.50")), 1);
    EXPECT_EQ(RaisedBy([&] { prices->Add(Decimal::Parse(S("2.5")), 2); }), "ArgumentException");
    auto* days = Dictionary<DateTime, int32_t>::Create();
    days->Add(DateTime::FromTicks(kMarch4, DateTimeKind::Utc), 1);
    int32_t found = 0;
    EXPECT_TRUE(days->TryGetValue(DateTime::FromTicks(kMarch4), found));
    EXPECT_EQ(found, 1);
}
