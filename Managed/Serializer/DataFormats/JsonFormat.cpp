#include "Managed/Serializer/DataFormats/JsonFormat.h"
#include <charconv>
#include <cmath>
#include <string>
#include "Host/ManagedRuntime/CoreLib/Char.h"
#include "Host/ManagedRuntime/CoreLib/Number.h"

namespace Parvex::Serialization
{
using namespace vexrt;

bool TextEqualsIgnoringCase(std::u16string_view text, const char16_t* word)
{
    const size_t length = text.size();
    for (size_t i = 0; i < length; ++i)
    {
        const char16_t a = text[i], b = word[i];
        if (!b)
            return false;
        if (a != b && Char::ToLowerInvariant(a) != Char::ToLowerInvariant(b))
            return false;
    }
    return !word[length];
}

bool TextStartsWith(std::u16string_view text, const char16_t* word)
{
    const size_t length = text.size();
    for (size_t i = 0; word[i]; ++i)
        if (i >= length || text[i] != word[i])
            return false;
    return true;
}

namespace
{
// A number text taken apart: value = digits x 10^exponent.
struct NumberParts
{
    bool negative = false;
    std::string digits;
    int64_t exponent = 0;
};

bool IsSpace(char16_t c) { return c == u' ' || (c >= 0x09 && c <= 0x0D); }

bool Decompose(std::u16string_view text, NumberParts& parts)
{
    const char16_t* chars = text.data();
    int32_t begin = 0, end = int32_t(text.size());
    auto trim = [&] {
        while (begin < end && IsSpace(chars[begin]))
            ++begin;
        while (end > begin && IsSpace(chars[end - 1]))
            --end;
    };
    auto dropCurrency = [&] {
        if (begin < end && chars[begin] == u'\u00A4')
            ++begin;
        if (end > begin && chars[end - 1] == u'\u00A4')
            --end;
        trim();
    };
    trim();
    dropCurrency();
    bool signSeen = false;
    if (begin < end && chars[begin] == u'(' && chars[end - 1] == u')' && end - begin >= 2)
    {
        parts.negative = signSeen = true;
        ++begin;
        --end;
        trim();
        dropCurrency();
    }
    if (begin < end && (chars[begin] == u'-' || chars[begin] == u'+'))
    {
        if (signSeen)
            return false;
        parts.negative = chars[begin] == u'-';
        signSeen = true;
        ++begin;
        trim();
        dropCurrency();
    }
    if (end > begin && (chars[end - 1] == u'-' || chars[end - 1] == u'+'))
    {
        if (signSeen)
            return false;
        parts.negative = chars[end - 1] == u'-';
        --end;
        trim();
        dropCurrency();
    }
    int32_t i = begin;
    bool anyDigit = false, point = false;
    int64_t fraction = 0;
    for (; i < end; ++i)
    {
        char16_t c = chars[i];
        if (c >= u'0' && c <= u'9')
        {
            anyDigit = true;
            if (point)
                ++fraction;
            // Leading zeros carry nothing and would only lengthen the digits.
            if (!(parts.digits.empty() && c == u'0'))
                parts.digits.push_back(char(c));
        }
        else if (c == u',' && !point)
            continue;
        else if (c == u'.' && !point)
            point = true;
        else
            break;
    }
    if (!anyDigit)
        return false;
    int64_t exponent = 0;
    if (i < end && (chars[i] == u'e' || chars[i] == u'E'))
    {
        ++i;
        bool negativeExponent = false;
        if (i < end && (chars[i] == u'-' || chars[i] == u'+'))
            negativeExponent = chars[i++] == u'-';
        if (i >= end)
            return false;
        for (; i < end; ++i)
        {
            if (chars[i] < u'0' || chars[i] > u'9')
                return false;
            if (exponent < 100000)
                exponent = exponent * 10 + (chars[i] - u'0');
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != end)
        return false;
    parts.exponent = exponent - fraction;
    // Trailing zeros move into the exponent, so that 5.000 stays the integer 5.
    while (!parts.digits.empty() && parts.digits.back() == '0')
    {
        parts.digits.pop_back();
        ++parts.exponent;
    }
    return true;
}

// |value| when it is integral and at most `limit`.
bool IntegralMagnitude(const NumberParts& parts, unsigned __int128 limit, unsigned __int128& magnitude)
{
    magnitude = 0;
    if (parts.digits.empty())
        return true;
    if (parts.exponent < 0 || int64_t(parts.digits.size()) + parts.exponent > 20)
        return false;
    for (char d : parts.digits)
        magnitude = magnitude * 10 + unsigned(d - '0');
    for (int64_t k = 0; k < parts.exponent; ++k)
        magnitude *= 10;
    return magnitude <= limit;
}

// "[-]d.ddd" with the point placed, for the parses that take no exponent.
std::u16string PlainText(const NumberParts& parts)
{
    std::u16string out = parts.negative ? u"-" : u"";
    if (parts.digits.empty())
        return out + u"0";
    const int64_t count = int64_t(parts.digits.size());
    const int64_t pointAt = count + parts.exponent;
    if (pointAt <= 0)
    {
        out += u"0.";
        out.append(size_t(-pointAt), u'0');
        for (char d : parts.digits)
            out.push_back(char16_t(d));
    }
    else if (pointAt >= count)
    {
        for (char d : parts.digits)
            out.push_back(char16_t(d));
        out.append(size_t(pointAt - count), u'0');
    }
    else
    {
        for (int64_t k = 0; k < count; ++k)
        {
            if (k == pointAt)
                out.push_back(u'.');
            out.push_back(char16_t(parts.digits[size_t(k)]));
        }
    }
    return out;
}

// The writer's integer texts, an optional minus and at most 18 digits, take none of the
// permissive forms: they are read straight, and anything else goes the long way.
bool PlainInteger(std::u16string_view text, int64_t& value)
{
    const bool negative = !text.empty() && text[0] == u'-';
    const size_t size = text.size();
    size_t i = negative ? 1 : 0;
    if (size == i || size - i > 18)
        return false;
    int64_t magnitude = 0;
    for (; i < size; ++i)
    {
        const uint32_t digit = uint32_t(text[i]) - u'0';
        if (digit > 9)
            return false;
        magnitude = magnitude * 10 + int64_t(digit);
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

// A writer's number text, digits with at most one point between digits, parsed exactly as the
// long way would: both round the same decimal value correctly.
bool PlainDecimal(std::u16string_view text, double& value)
{
    char chars[64];
    const size_t size = text.size();
    if (size == 0 || size > sizeof chars)
        return false;
    size_t i = text[0] == u'-' ? 1 : 0;
    bool point = false;
    for (size_t k = 0; k < size; ++k)
    {
        const char16_t c = text[k];
        if (c == u'.' && !point && k > i && k + 1 < size)
            point = true;
        else if ((c < u'0' || c > u'9') && k >= i)
            return false;
        chars[k] = char(c);
    }
    if (i == size)
        return false;
    // Up to 15 digits make an integer a double holds exactly, and so does a power of ten up
    // to 10^22: their quotient is then the correctly rounded value, as the parse below gives.
    uint64_t mantissa = 0;
    int32_t digits = 0, places = -1;
    for (size_t k = i; k < size; ++k)
    {
        if (chars[k] == '.')
            places = 0;
        else
        {
            mantissa = mantissa * 10 + uint64_t(chars[k] - '0');
            ++digits;
            places += places >= 0;
        }
    }
    if (digits <= 15)
    {
        static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        const double magnitude = double(mantissa) / kPowers[places < 0 ? 0 : places];
        value = i == 1 ? -magnitude : magnitude;
        return true;
    }
    double parsed = 0;
    const auto result = std::from_chars(chars, chars + size, parsed);
    if (result.ec != std::errc() || result.ptr != chars + size)
        return false;
    value = parsed;
    return true;
}
} // namespace

bool ParsePermissive(std::u16string_view text, int64_t minimum, int64_t maximum, int64_t& value)
{
    value = 0;
    int64_t plain = 0;
    if (PlainInteger(text, plain))
    {
        if (plain < minimum || plain > maximum)
            return false;
        value = plain;
        return true;
    }
    NumberParts parts;
    unsigned __int128 magnitude = 0;
    if (!Decompose(text, parts))
        return false;
    const unsigned __int128 bound = parts.negative ? (unsigned __int128)(-(__int128)minimum) : (unsigned __int128)maximum;
    if (!IntegralMagnitude(parts, bound, magnitude))
        return false;
    value = parts.negative ? int64_t(-(__int128)magnitude) : int64_t(magnitude);
    return true;
}

bool ParsePermissive(std::u16string_view text, uint64_t& value)
{
    value = 0;
    int64_t plain = 0;
    if (!text.empty() && text[0] != u'-' && PlainInteger(text, plain))
    {
        value = uint64_t(plain);
        return true;
    }
    NumberParts parts;
    unsigned __int128 magnitude = 0;
    if (!Decompose(text, parts) || !IntegralMagnitude(parts, parts.negative ? 0 : UINT64_MAX, magnitude))
        return false;
    value = uint64_t(magnitude);
    return true;
}

bool ParsePermissive(std::u16string_view text, double& value)
{
    value = 0;
    if (PlainDecimal(text, value))
        return true;
    NumberParts parts;
    if (Decompose(text, parts))
    {
        std::u16string plain = parts.negative ? u"-" : u"";
        for (char d : parts.digits.empty() ? std::string("0") : parts.digits)
            plain.push_back(char16_t(d));
        std::string exponent = "E" + std::to_string(parts.exponent);
        for (char c : exponent)
            plain.push_back(char16_t(c));
        return ParseDouble(plain.data(), int32_t(plain.size()), value) == ParseResult::Ok || (value = 0, false);
    }
    // The words of infinity and not-a-number.
    return !text.empty() && ParseDouble(text.data(), int32_t(text.size()), value) == ParseResult::Ok;
}

bool ParsePermissive(std::u16string_view text, float& value)
{
    value = 0;
    double wide = 0;
    if (!ParsePermissive(text, wide))
        return false;
    // Texts that round to the largest float are still floats; beyond that is an overflow.
    const float narrow = float(wide);
    if (std::isinf(narrow) && !std::isinf(wide))
        return false;
    value = narrow;
    return true;
}

bool ParsePermissive(std::u16string_view text, Decimal& value)
{
    value = Decimal::Zero();
    NumberParts parts;
    if (!Decompose(text, parts))
        return false;
    // Far outside the decimal's 29 digits and 28 places the parse would only fail slowly.
    if (!parts.digits.empty() && (parts.exponent > 29 || int64_t(parts.digits.size()) + parts.exponent < -60))
        return false;
    std::u16string plain = PlainText(parts);
    return Decimal::TryParse(NewString(plain.data(), int32_t(plain.size())), value);
}

namespace
{
constexpr char16_t kRoundTrip[] = u"R";
}

void ExactText(float value, TextSink& out) { FormatSingle(value, FormatSpec{kRoundTrip, 1}, out); }
void ExactText(double value, TextSink& out) { FormatDouble(value, FormatSpec{kRoundTrip, 1}, out); }

String* ExactText(float value)
{
    TextSink out;
    ExactText(value, out);
    return out.ToString();
}

String* ExactText(double value)
{
    TextSink out;
    ExactText(value, out);
    return out.ToString();
}

String* ExactText(const Decimal& value) { return value.ToString(); }

} // namespace Parvex::Serialization
