#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include "Host/ManagedRuntime/CoreLib/Char.h"
#include "Host/ManagedRuntime/CoreLib/CoreTypes.h"
#include "Host/ManagedRuntime/CoreLib/Number.h"
#include "Host/ManagedRuntime/CoreLib/StringBuilder.h"
#include "Host/ManagedRuntime/Tests/CoreLibTestSupport.h"
#include "Host/ManagedRuntime/Tests/TestClasses.h"

using namespace vexrt;
using namespace corelibtest;

namespace
{
#define VX_VALUES_Access(V) V(None, 0) V(Read, 1) V(Write, 2) V(Execute, 4)
VX_ENUM(Access, uint8_t, "Tests", "Access", "Tests.dll")
// The same values marked as flags, so marking never changes how Access formats.
#define VX_VALUES_AccessFlags(V) V(None, 0) V(Read, 1) V(Write, 2) V(Execute, 4)
VX_ENUM(AccessFlags, uint8_t, "Tests", "AccessFlags", "Tests.dll")
} // namespace

TEST(CoreString, SearchSliceAndCompareOrdinally)
{
    Initialize();
    String* s = S("Hello, World");
    EXPECT_EQ(s->IndexOf(u'o'), 4);
    EXPECT_EQ(s->IndexOf(u'o', 5), 8);
    EXPECT_EQ(s->LastIndexOf(u'o'), 8);
    EXPECT_EQ(s->IndexOf(S("World")), 7);
    EXPECT_EQ(s->IndexOf(S("")), 0);
    EXPECT_EQ(s->LastIndexOf(S("l")), 10);
    EXPECT_TRUE(s->StartsWith(S("Hell")));
    EXPECT_TRUE(s->EndsWith(S("ld")));
    EXPECT_FALSE(s->EndsWith(S("Hello, World!")));
    EXPECT_EQ(U(s->Substring(7)), "World");
    EXPECT_EQ(U(s->Substring(0, 5)), "Hello");
    EXPECT_EQ(U(s->Substring(12)), "");
    EXPECT_EQ(RaisedBy([&] { s->Substring(8, 5); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedBy([&] { s->get_Chars(12); }), "IndexOutOfRangeException");

    EXPECT_TRUE(String::Equals(S("abc"), S("abc")));
    EXPECT_FALSE(String::Equals(S("abc"), nullptr));
    EXPECT_LT(String::CompareOrdinal(S("B"), S("a")), 0); // ordinal: upper case sorts first
    EXPECT_LT(String::CompareOrdinal(S("ab"), S("abc")), 0);
    EXPECT_EQ(String::Compare(S("ÄBC"), S("äbc"), true), 0);
    EXPECT_EQ(S("same")->GetHashCode(), S("same")->GetHashCode());
    EXPECT_TRUE(S("x")->Equals(static_cast<Object*>(S("x"))));
}

TEST(CoreString, SplitTrimReplaceAndCase)
{
    Initialize();
    auto joined = [](ArrayOf<String*>* parts) { return U(String::Join(S("|"), parts)); };
    EXPECT_EQ(joined(S("a,,b,")->Split(u',')), "a||b|");
    EXPECT_EQ(joined(S("a,,b,")->Split(u',', String::RemoveEmptyEntries)), "a|b");
    EXPECT_EQ(joined(S("one::two::")->Split(S("::"))), "one|two|");
    EXPECT_EQ(joined(S(" a\tb  c ")->Split(static_cast<const ArrayOf<char16_t>*>(nullptr), String::RemoveEmptyEntries)), "a|b|c");
    EXPECT_EQ(S("")->Split(u',')->Length(), 1u);

    EXPECT_EQ(U(S(" \t pad \n")->Trim()), "pad");
    EXPECT_EQ(U(S("  pad ")->TrimStart()), "pad ");
    EXPECT_EQ(U(S("  pad ")->TrimEnd()), "  pad");
    auto xs = ArrayOf<char16_t>::New(1);
    xs->Elements()[0] = u'x';
    EXPECT_EQ(U(S("xxaxx")->Trim(xs)), "a");

    EXPECT_EQ(U(S("a-b-c")->Replace(u'-', u'+')), "a+b+c");
    EXPECT_EQ(U(S("aXbXXc")->Replace(S("X"), S("--"))), "a--b----c");
    EXPECT_EQ(U(S("aXb")->Replace(S("X"), nullptr)), "ab");
    EXPECT_EQ(RaisedBy([] { S("a")->Replace(S(""), S("b")); }), "ArgumentException");
    EXPECT_EQ(U(S("abc")->Insert(1, S("--"))), "a--bc");
    EXPECT_EQ(U(S("abcdef")->Remove(2, 3)), "abf");
    EXPECT_EQ(U(S("7")->PadLeft(3, u'0')), "007");
    EXPECT_EQ(U(S("7")->PadRight(3)), "7  ");

    EXPECT_EQ(U(S("Grüße, Ωμέγα, Привет")->ToUpperInvariant()), "GRÜßE, ΩΜΈΓΑ, ПРИВЕТ");
    EXPECT_EQ(U(S("ÀÉÎ Ÿ ĀĹ")->ToLowerInvariant()), "àéî ÿ āĺ");
    EXPECT_TRUE(Char::IsWhiteSpace(0x3000));
    EXPECT_TRUE(Char::IsLetter(u'ж'));
    EXPECT_FALSE(Char::IsLetter(u'7'));
    EXPECT_TRUE(String::IsNullOrWhiteSpace(S(" \u00a0")));
}

TEST(CoreFormat, CompositeItemsAlignmentAndEscapes)
{
    Initialize();
    EXPECT_EQ(U(String::Format(S("{0} + {1} = {2}"), 2, 3, 5)), "2 + 3 = 5");
    EXPECT_EQ(U(String::Format(S("[{0,5}][{0,-5}][{1:F2}]"), 42, 3.14159)), "[   42][42   ][3.14]");
    EXPECT_EQ(U(String::Format(S("{{literal}} {0}"), S("x"))), "{literal} x");
    EXPECT_EQ(U(String::Format(S("{0} {1} {2}"), true, u'c', nullptr)), "True c ");
    EXPECT_EQ(U(String::Format(S("{0:X4} {1}"), int16_t(-2), static_cast<Object*>(Box(int32_t(9))))), "FFFE 9");
    EXPECT_EQ(U(String::Format(S("{0} {0:D} {1}"), Access::Write, static_cast<Access>(3))), "Write 2 3");

    const char* malformed[] = {"{", "}", "{0", "{x}", "{0,}", "{1}", "{0:{}"};
    for (const char* f : malformed)
        EXPECT_EQ(RaisedBy([&] { String::Format(S(f), 1); }), "FormatException") << f;
}

TEST(CoreFormat, FlagsEnumsListTheirNames)
{
    Initialize();
    MarkFlagsEnum(ClassOf<AccessFlags>());
    EXPECT_EQ(U(String::Format(S("{0}|{1}|{2}|{3:X}"), static_cast<AccessFlags>(5), AccessFlags::None, static_cast<AccessFlags>(8), AccessFlags::Execute)),
              "Read, Execute|None|8|04");
    EXPECT_EQ(U(Box(static_cast<AccessFlags>(3))->ToString()), "Read, Write");
}

TEST(CoreNumber, IntegerSpecifiers)
{
    Initialize();
    struct Case
    {
        int64_t value;
        const char* specifier;
        const char* text;
    };
    const Case cases[] = {
        {0, "", "0"},
        {-12345, "", "-12345"},
        {INT64_MIN, "", "-9223372036854775808"},
        {42, "D5", "00042"},
        {-42, "D5", "-00042"},
        {255, "x", "ff"},
        {255, "X4", "00FF"},
        {1234567, "N", "1,234,567.00"},
        {-1234567, "N0", "-1,234,567"},
        {1234, "F1", "1234.0"},
        {1234, "E2", "1.23E+003"},
        {12345, "G3", "1.23E+04"},
        {25, "P0", "2,500 %"},
        {-5, "C", "(\u00a45.00)"},
        {1234567, "#,##0", "1,234,567"},
        {7, "000", "007"},
        {-7, "0;(0)", "(7)"},
        {0, "0;(0);'zero'", "zero"},
        {5551234, "(###) ###-####", "() 555-1234"},
        {12, "0.00", "12.00"},
    };
    for (const Case& c : cases)
    {
        TextSink out;
        String* specifier = S(c.specifier);
        FormatInt64(c.value, 64, FormatSpec::Of(specifier), out);
        EXPECT_EQ(U(out.ToString()), c.text) << c.value << " " << c.specifier;
    }
    EXPECT_EQ(U(Int32::ToString(-1, S("X"))), "FFFFFFFF"); // two's complement of the type's width
    EXPECT_EQ(U(UInt64::ToString(UINT64_MAX)), "18446744073709551615");
    EXPECT_EQ(RaisedBy([] { Int32::ToString(1, S("Q")); }), "FormatException");
}

TEST(CoreNumber, FloatingSpecifiersAndRoundTrip)
{
    Initialize();
    struct Case
    {
        double value;
        const char* specifier;
        const char* text;
    };
    const Case cases[] = {
        {0.1 + 0.2, "", "0.3"},
        {0.1 + 0.2, "R", "0.30000000000000004"},
        {1e15, "", "1E+15"},
        {123456789012345.0, "", "123456789012345"},
        {0.0001, "", "0.0001"},
        {0.00001, "", "1E-05"},
        {-0.0, "", "0"},
        {1.5, "F0", "2"},
        {2.5, "F0", "3"},
        {-0.001, "F2", "0.00"},
        {1234.5678, "N2", "1,234.57"},
        {0.125, "P1", "12.5 %"},
        {1234.5678, "E3", "1.235E+003"},
        {1234.5678, "e", "1.234568e+003"},
        {1.0 / 0.0, "", "Infinity"},
        {-1.0 / 0.0, "F2", "-Infinity"},
        {std::nan(""), "", "NaN"},
        {1e-7, "R", "1E-07"},
        {3.14159, "0.##", "3.14"},
        {3.1, "0.00#", "3.10"},
        {0.5, "#.#", ".5"},
        {1.7976931348623157e308, "R", "1.7976931348623157E+308"},
        {100, "G", "100"},
    };
    for (const Case& c : cases)
    {
        TextSink out;
        FormatDouble(c.value, FormatSpec::Of(S(c.specifier)), out);
        EXPECT_EQ(U(out.ToString()), c.text) << c.value << " " << c.specifier;
    }
    EXPECT_EQ(U(Single::ToString(0.1f)), "0.1");
    EXPECT_EQ(U(Single::ToString(1.0f / 3.0f)), "0.3333333");
    EXPECT_EQ(U(Single::ToString(1.0f / 3.0f, S("R"))), "0.33333334");
    // "R" texts read back to the same bits.
    const double samples[] = {0.1, 1.0 / 3.0, 2.0 / 3.0 * 1e-300, 5e-324, 123456.789e200};
    for (double d : samples)
        EXPECT_EQ(Double::Parse(Double::ToString(d, S("R"))), d);
}

TEST(CoreNumber, ParsingAcceptsTheInvariantStylesAndReportsErrors)
{
    Initialize();
    EXPECT_EQ(Int32::Parse(S("  -2147483648 ")), INT32_MIN);
    EXPECT_EQ(Int32::Parse(S("+17")), 17);
    EXPECT_EQ(Byte::Parse(S("255")), 255);
    EXPECT_EQ(UInt32::Parse(S("-0")), 0u);
    EXPECT_EQ(Int64::Parse(S("9223372036854775807")), INT64_MAX);
    EXPECT_DOUBLE_EQ(Double::Parse(S(" 1,234.5e-1 ")), 123.45);
    EXPECT_DOUBLE_EQ(Double::Parse(S(".5")), 0.5);
    EXPECT_TRUE(std::isinf(Double::Parse(S("-Infinity"))));
    EXPECT_TRUE(std::isnan(Double::Parse(S("NaN"))));
    EXPECT_EQ(Double::Parse(S("1e-400")), 0.0);
    EXPECT_FLOAT_EQ(Single::Parse(S("3.25")), 3.25f);

    struct Bad
    {
        const char* text;
        const char* error;
        bool asDouble;
    };
    const Bad bad[] = {
        {"", "FormatException", false},
        {"12a", "FormatException", false},
        {"2147483648", "OverflowException", false},
        {"1 2", "FormatException", false},
        {"99999999999999999999", "OverflowException", false},
        {"1e400", "OverflowException", true},
        {"1.2.3", "FormatException", true},
        {"e5", "FormatException", true},
        {"1e", "FormatException", true},
    };
    for (const Bad& b : bad)
        EXPECT_EQ(RaisedBy([&] { b.asDouble ? (void)Double::Parse(S(b.text)) : (void)Int32::Parse(S(b.text)); }), b.error) << b.text;
    int32_t v = 5;
    EXPECT_FALSE(Int32::TryParse(S("x"), v));
    EXPECT_EQ(v, 0);
    EXPECT_FALSE(Int32::TryParse(nullptr, v));
    EXPECT_EQ(RaisedBy([] { Single::Parse(S("1e39")); }), "OverflowException");
    bool flag = false;
    EXPECT_TRUE(Boolean::TryParse(S(" TRUE "), flag));
    EXPECT_TRUE(flag);
    EXPECT_EQ(RaisedBy([] { Boolean::Parse(S("yes")); }), "FormatException");
}

TEST(CoreStringBuilder, BuildsEditsAndFormats)
{
    Initialize();
    StringBuilder* sb = StringBuilder::Create(2);
    sb->Append(S("abc"))->Append(u'-')->Append(FormatArg(42))->Append(FormatArg(1.5))->AppendFormat(S("[{0:D3}]"), 7);
    EXPECT_EQ(U(sb->ToString()), "abc-421.5[007]");
    sb->Insert(0, S(">>"))->Remove(2, 3)->Replace(S("42"), S("x"));
    EXPECT_EQ(U(sb->ToString()), ">>-x1.5[007]");
    EXPECT_EQ(sb->get_Chars(2), u'-');
    sb->set_Length(2);
    EXPECT_EQ(U(sb->ToString()), ">>");
    sb->set_Length(3);
    EXPECT_EQ(sb->get_Chars(2), 0);
    EXPECT_EQ(RaisedBy([&] { sb->Remove(2, 5); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(U(sb->Clear()->AppendLine(S("line"))->ToString()), "line\n");
}

TEST(CoreObject, BoxedValuesAnswerByValue)
{
    Initialize();
    Object* a = Box(int32_t(7));
    Object* b = Box(int32_t(7));
    EXPECT_TRUE(a->Equals(b));
    EXPECT_EQ(a->GetHashCode(), b->GetHashCode());
    EXPECT_FALSE(a->Equals(Box(int64_t(7)))); // another type is never equal
    EXPECT_EQ(U(Box(2.5)->ToString()), "2.5");
    EXPECT_EQ(U(Box(true)->ToString()), "True");
    EXPECT_EQ(U(New<rttest::Node>()->ToString()), "Tests.Node");
    Object* o = New<rttest::Node>();
    EXPECT_TRUE(o->Equals(o));
    EXPECT_FALSE(o->Equals(New<rttest::Node>()));
}
