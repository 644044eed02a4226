#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Host/ManagedRuntime/CoreLib/Convert.h"
#include "Host/ManagedRuntime/CoreLib/CoreTypes.h"
#include "Host/ManagedRuntime/CoreLib/Encoding.h"
#include "Host/ManagedRuntime/CoreLib/Enum.h"
#include "Host/ManagedRuntime/CoreLib/Math.h"
#include "Host/ManagedRuntime/Tests/CoreLibTestSupport.h"

using namespace vexrt;
using namespace corelibtest;

namespace
{
std::u16string Units(const String* s)
{
    return std::u16string(s->Chars(), size_t(s->Length()));
}

String* FromUnits(const std::u16string& units)
{
    return NewString(units.data(), int32_t(units.size()));
}

#define VX_VALUES_Toppings(V) V(None, 0) V(Cheese, 1) V(Olives, 2) V(Basil, 4) V(Everything, 7)
VX_ENUM(Toppings, int32_t, "Tests", "Toppings", "Tests.dll")
#define VX_VALUES_Level(V) V(High, 200) V(Low, 1) V(Top, 255)
VX_ENUM(Level, uint8_t, "Tests", "Level", "Tests.dll")
} // namespace

TEST(CoreBase64, EncodesAndDecodesHandWorkedTexts)
{
    Initialize();
    struct Case
    {
        std::vector<uint8_t> bytes;
        const char* text;
    } cases[] = {
        {{}, ""},
        {{'M'}, "TQ=="},
        {{'M', 'a'}, "TWE="},
        {{'M', 'a', 'n'}, "TWFu"},
        {{0xFB, 0xFF}, "+/8="},
        {{0, 0, 0, 0xFF}, "AAAA/w=="},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(U(Convert::ToBase64String(Bytes(c.bytes))), c.text);
        EXPECT_EQ(Of(Convert::FromBase64String(S(c.text))), c.bytes) << c.text;
    }
    EXPECT_EQ(Of(Convert::FromBase64String(S(" TW\r\nFu "))), (std::vector<uint8_t>{'M', 'a', 'n'}));
    EXPECT_EQ(U(Convert::ToBase64String(Bytes({'x', 'M', 'a', 'n'}), 1, 3)), "TWFu");
    EXPECT_EQ(RaisedBy([] { Convert::ToBase64String(Bytes({1, 2}), 1, 2); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedBy([] { Convert::ToBase64String(nullptr); }), "ArgumentNullException");
    for (const char* bad : {"TWFu=", "TQ=", "T@==", "TW=u", "TQ===", "T===", "=TWF"})
        EXPECT_EQ(RaisedBy([&] { Convert::FromBase64String(S(bad)); }), "FormatException") << bad;
    EXPECT_EQ(RaisedBy([] { Convert::FromBase64String(nullptr); }), "ArgumentNullException");
}

TEST(CoreConvert, NumbersRoundHalfToEvenAndCheckRanges)
{
    Initialize();
    EXPECT_EQ(Convert::ToInt32(2.5), 2);
    EXPECT_EQ(Convert::ToInt32(3.5), 4);
    EXPECT_EQ(Convert::ToInt32(-2.5), -2);
    EXPECT_EQ(Convert::ToInt32(2147483647.4), 2147483647);
    EXPECT_EQ(RaisedBy([] { Convert::ToInt32(2147483647.5); }), "OverflowException");
    EXPECT_EQ(RaisedBy([] { Convert::ToInt32(NAN); }), "OverflowException");
    EXPECT_EQ(RaisedBy([] { Convert::ToInt64(9223372036854775808.0); }), "OverflowException");
    EXPECT_EQ(Convert::ToByte(254.5), 254);
    EXPECT_EQ(RaisedBy([] { Convert::ToByte(255.5); }), "OverflowException");
    EXPECT_EQ(RaisedBy([] { Convert::ToInt32(int64_t(1) << 31); }), "OverflowException");
    EXPECT_EQ(Convert::ToInt32(static_cast<const String*>(nullptr)), 0);
    EXPECT_EQ(Convert::ToInt32(S(" -12 ")), -12);
    EXPECT_EQ(Convert::ToDouble(S("1.5e3")), 1500.0);
    EXPECT_FALSE(Convert::ToBoolean(static_cast<const String*>(nullptr)));
    EXPECT_TRUE(Convert::ToBoolean(S(" TRUE ")));
    EXPECT_EQ(RaisedBy([] { Convert::ToBoolean(S("yes")); }), "FormatException");
    EXPECT_EQ(Convert::ToInt32(S("0x1F"), 16), 31);
    EXPECT_EQ(Convert::ToInt32(S("ffffffff"), 16), -1);
    EXPECT_EQ(Convert::ToInt32(S("101"), 2), 5);
    EXPECT_EQ(RaisedBy([] { Convert::ToInt32(S("12"), 2); }), "FormatException");
    EXPECT_EQ(RaisedBy([] { Convert::ToInt32(S("100000000"), 16); }), "OverflowException");
    EXPECT_EQ(RaisedBy([] { Convert::ToInt32(S("1"), 3); }), "ArgumentException");
    EXPECT_EQ(U(Convert::ToString(255, 2)), "11111111");
    EXPECT_EQ(U(Convert::ToString(-1, 16)), "ffffffffffffffff");
    EXPECT_EQ(U(Convert::ToString(FormatArg(0.1))), "0.1");
}

TEST(CoreConvert, ChangeTypeFollowsConversionRules)
{
    Initialize();
    struct Case
    {
        Object* value;
        Class* type;
        const char* text;      // the result's invariant text, when it converts
        const char* exception; // otherwise the exception
    } cases[] = {
        {S("42"), ClassOf<int32_t>(), "42", ""},
        {S("4x"), ClassOf<int32_t>(), "", "FormatException"},
        {S("300"), ClassOf<uint8_t>(), "", "OverflowException"},
        {S("ab"), ClassOf<char16_t>(), "", "FormatException"},
        {Box(3.7), ClassOf<int32_t>(), "4", ""},
        {Box(2.5f), ClassOf<int64_t>(), "2", ""},
        {Box(int32_t(300)), ClassOf<uint8_t>(), "", "OverflowException"},
        {Box(int32_t(-1)), ClassOf<uint32_t>(), "", "OverflowException"},
        {Box(uint64_t(UINT64_MAX)), ClassOf<int64_t>(), "", "OverflowException"},
        {Box(char16_t(u'A')), ClassOf<int32_t>(), "65", ""},
        {Box(char16_t(u'A')), ClassOf<double>(), "", "InvalidCastException"},
        {Box(1.0), ClassOf<char16_t>(), "", "InvalidCastException"},
        {Box(true), ClassOf<int32_t>(), "1", ""},
        {Box(0.0), ClassOf<bool>(), "False", ""},
        {Box(int32_t(5)), ClassOf<String>(), "5", ""},
        {Box(0.1), ClassOf<Decimal>(), "0.1", ""},
        {Box(Decimal::Parse(S("2.5"))), ClassOf<int32_t>(), "2", ""},
        {Box(Toppings::Basil), ClassOf<int32_t>(), "4", ""},
        {Box(int32_t(1)), ClassOf<Toppings>(), "", "InvalidCastException"},
        {nullptr, ClassOf<int32_t>(), "", "InvalidCastException"},
    };
    for (const Case& c : cases)
    {
        Object* result = nullptr;
        std::string raised = RaisedBy([&] { result = Convert::ChangeType(c.value, c.type); });
        EXPECT_EQ(raised, c.exception) << c.type->name << " from " << (c.value ? U(ObjectToString(c.value)) : "null");
        if (raised.empty())
        {
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(result->GetClass(), c.type);
            EXPECT_EQ(U(ObjectToString(result)), c.text);
        }
    }
    EXPECT_EQ(Convert::ChangeType(nullptr, ClassOf<String>()), nullptr);
}

TEST(CoreMath, RoundingSignsAndErrors)
{
    Initialize();
    EXPECT_EQ(Math::Round(2.5), 2.0);
    EXPECT_EQ(Math::Round(-3.5), -4.0);
    EXPECT_EQ(Math::Round(2.5, MidpointRounding::AwayFromZero), 3.0);
    EXPECT_EQ(Math::Round(1.25, 1), 1.2);
    EXPECT_EQ(Math::Round(1.25, 1, MidpointRounding::AwayFromZero), 1.3);
    EXPECT_EQ(RaisedBy([] { Math::Round(1.0, 16); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(Math::Sign(-0.0), 0);
    EXPECT_EQ(Math::Sign(int64_t(-5)), -1);
    EXPECT_EQ(RaisedBy([] { Math::Sign(NAN); }), "ArithmeticException");
    EXPECT_EQ(RaisedBy([] { Math::Abs(INT32_MIN); }), "OverflowException");
    EXPECT_EQ(Math::Abs(-2.5), 2.5);
    EXPECT_TRUE(std::isnan(Math::Min(double(NAN), 1.0)));
    EXPECT_TRUE(std::isnan(Math::Max(1.0, double(NAN))));
    EXPECT_EQ(Math::Clamp(5, 1, 3), 3);
    EXPECT_EQ(RaisedBy([] { Math::Clamp(5, 10, 1); }), "ArgumentException");
    EXPECT_DOUBLE_EQ(Math::Log(8, 2), 3.0);
    EXPECT_TRUE(std::isnan(Math::Log(8, 1)));
    int32_t rest = 0;
    EXPECT_EQ(Math::DivRem(-7, 2, rest), -3);
    EXPECT_EQ(rest, -1);
    EXPECT_EQ(RaisedBy([&] { Math::DivRem(1, 0, rest); }), "DivideByZeroException");
    EXPECT_EQ(RaisedBy([&] { Math::DivRem(INT32_MIN, -1, rest); }), "OverflowException");
}

TEST(CoreEnum, NamesValuesAndParsing)
{
    Initialize();
    Class* toppings = ClassOf<Toppings>();
    auto* names = Enum::GetNames(toppings);
    ASSERT_EQ(names->Length(), 5u);
    EXPECT_EQ(U(names->Elements()[3]), "Basil");
    // Unsigned value order, not declaration order.
    Class* level = ClassOf<Level>();
    auto* levelNames = Enum::GetNames(level);
    EXPECT_EQ(U(levelNames->Elements()[0]), "Low");
    EXPECT_EQ(U(levelNames->Elements()[2]), "Top");
    Array* values = Enum::GetValues(level);
    EXPECT_EQ(values->GetClass()->elementClass, level);
    auto* raw = static_cast<const uint8_t*>(values->Data());
    EXPECT_EQ(std::vector<uint8_t>(raw, raw + 3), (std::vector<uint8_t>{1, 200, 255}));
    EXPECT_EQ(U(Enum::GetName(toppings, 2)), "Olives");
    EXPECT_EQ(Enum::GetName(toppings, 3), nullptr);
    EXPECT_EQ(Enum::GetUnderlyingType(level), ClassOf<uint8_t>());

    EXPECT_EQ(Enum::Parse<Toppings>(S("Olives")), Toppings::Olives);
    EXPECT_EQ(Enum::Parse<Toppings>(S(" cheese , basil "), true), Toppings(5));
    EXPECT_EQ(Enum::Parse<Toppings>(S("Cheese, 8")), Toppings(9));
    EXPECT_EQ(Enum::Parse<Toppings>(S("-3")), Toppings(-3));
    EXPECT_EQ(RaisedBy([] { Enum::Parse<Toppings>(S("cheese")); }), "ArgumentException");
    EXPECT_EQ(RaisedBy([] { Enum::Parse<Toppings>(S("Cheese,,Basil")); }), "ArgumentException");
    EXPECT_EQ(RaisedBy([] { Enum::Parse<Level>(S("256")); }), "OverflowException");
    EXPECT_EQ(RaisedBy([] { Enum::GetNames(ClassOf<int32_t>()); }), "ArgumentException");
    int64_t parsed = 99;
    EXPECT_FALSE(Enum::TryParse(toppings, S("Pineapple"), false, parsed));
    EXPECT_EQ(parsed, 0);

    EXPECT_TRUE(Enum::IsDefined(toppings, S("Basil")));
    EXPECT_FALSE(Enum::IsDefined(toppings, S("basil")));
    EXPECT_TRUE(Enum::IsDefined(toppings, Box(int32_t(7))));
    EXPECT_FALSE(Enum::IsDefined(toppings, Box(Toppings(3))));
    EXPECT_EQ(RaisedBy([&] { Enum::IsDefined(toppings, Box(int64_t(1))); }), "ArgumentException");
    EXPECT_EQ(RaisedBy([&] { Enum::IsDefined(toppings, Box(Level::Low)); }), "ArgumentException");

    Object* boxed = Enum::ToObject(level, 456); // truncated to the byte, as the platform does
    EXPECT_EQ(boxed->GetClass(), level);
    EXPECT_EQ(UnboxAs<uint8_t>(boxed), 200);
    EXPECT_EQ(U(ObjectToString(boxed)), "High");
    EXPECT_EQ(U(Enum::Format(toppings, 4, S("D"))), "4");
    EXPECT_EQ(U(Enum::ToString(Toppings::Everything)), "Everything");
}

TEST(CoreEncoding, Utf8BytesAndReplacement)
{
    Initialize();
    Encoding* utf8 = Encoding::get_UTF8();
    EXPECT_EQ(Encoding::get_UTF8(), utf8);
    struct Case
    {
        std::u16string text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {u"A", {0x41}},
        {u"\u00e9", {0xC3, 0xA9}},
        {u"\u20ac", {0xE2, 0x82, 0xAC}},
        {u"\U0001F600", {0xF0, 0x9F, 0x98, 0x80}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Of(utf8->GetBytes(FromUnits(c.text))), c.bytes);
        EXPECT_EQ(Units(utf8->GetString(Bytes(c.bytes))), c.text);
        EXPECT_EQ(utf8->GetByteCount(FromUnits(c.text)), int32_t(c.bytes.size()));
    }
    // A lone surrogate has no UTF-8 form: U+FFFD.
    EXPECT_EQ(Of(utf8->GetBytes(FromUnits(u"a\xD800"))), (std::vector<uint8_t>{0x61, 0xEF, 0xBF, 0xBD}));
    // One replacement per maximal ill-formed subsequence.
    struct Bad
    {
        std::vector<uint8_t> bytes;
        std::u16string text;
    } bad[] = {
        {{0xE2, 0x82, 0x41}, u"\uFFFDA"},
        {{0xC0, 0x80}, u"\uFFFD\uFFFD"},
        {{0xED, 0xA0, 0x80}, u"\uFFFD\uFFFD\uFFFD"},
        {{0xF0, 0x9F, 0x98}, u"\uFFFD"},
        {{0xF4, 0x90, 0x80, 0x80}, u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {{0xFF, 0x41}, u"\uFFFDA"},
    };
    for (const Bad& b : bad)
    {
        EXPECT_EQ(Units(utf8->GetString(Bytes(b.bytes))), b.text);
        EXPECT_EQ(utf8->GetCharCount(Bytes(b.bytes)), int32_t(b.text.size()));
    }
    EXPECT_EQ(Of(utf8->GetPreamble()), (std::vector<uint8_t>{0xEF, 0xBB, 0xBF}));
    EXPECT_EQ(UTF8Encoding::Create()->GetPreamble()->Length(), 0u);
    EXPECT_EQ(U(utf8->GetString(Bytes({'x', 'a', 'b', 'y'}), 1, 2)), "ab");
    EXPECT_EQ(RaisedBy([&] { utf8->GetString(Bytes({1, 2}), 1, 2); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedBy([&] { utf8->GetString(nullptr); }), "ArgumentNullException");
    auto* target = ArrayOf<uint8_t>::New(3);
    EXPECT_EQ(utf8->GetBytes(S("\xE2\x82\xAC"), 0, 1, target, 0), 3);
    EXPECT_EQ(RaisedBy([&] { utf8->GetBytes(S("\xE2\x82\xAC"), 0, 1, target, 1); }), "ArgumentException");
}

TEST(CoreEncoding, Utf16AndAscii)
{
    Initialize();
    Encoding* unicode = Encoding::get_Unicode();
    EXPECT_EQ(Of(unicode->GetBytes(FromUnits(u"A\u20ac\U0001F600"))), (std::vector<uint8_t>{0x41, 0x00, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE}));
    EXPECT_EQ(Of(unicode->GetBytes(FromUnits(u"\xDC00"))), (std::vector<uint8_t>{0xFD, 0xFF}));
    EXPECT_EQ(Units(unicode->GetString(Bytes({0x41, 0x00, 0x42}))), u"A\uFFFD");
    EXPECT_EQ(Units(unicode->GetString(Bytes({0x00, 0xD8, 0x41, 0x00}))), u"\uFFFDA");
    EXPECT_EQ(Units(unicode->GetString(Bytes({0x3D, 0xD8, 0x00, 0xDE}))), u"\U0001F600");
    EXPECT_EQ(Of(unicode->GetPreamble()), (std::vector<uint8_t>{0xFF, 0xFE}));
    Encoding* ascii = Encoding::get_ASCII();
    EXPECT_EQ(Of(ascii->GetBytes(FromUnits(u"a\u00e9\U0001F600"))), (std::vector<uint8_t>{'a', '?', '?'}));
    EXPECT_EQ(Units(ascii->GetString(Bytes({'a', 0x80}))), u"a\uFFFD");
}
