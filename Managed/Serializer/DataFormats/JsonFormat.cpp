#include "Managed/Serializer/DataFormats/JsonFormat.h"
#include <cmath>
#include <string>
#include "Host/ManagedRuntime/CoreLib/Char.h"
#include "Host/ManagedRuntime/CoreLib/Number.h"

namespace Parvex::Serialization
{
using namespace vexrt;

bool TextEquals(const String* text, const char16_t* word, bool ignoreCase)
{
    if (!text || size_t(text->Length()) != std::char_traits<char16_t>::length(word))
        return false;
    const char16_t* chars = text->Chars();
    const int32_t length = text->Length();
    int32_t i = 0;
    for (; i < length && word[i]; ++i)
    {
        char16_t a = chars[i], b = word[i];
        if (ignoreCase)
        {
            a = Char::ToLowerInvariant(a);
            b = Char::ToLowerInvariant(b);
        }
        if (a != b)
            return false;
    }
    return i == length && !word[i];
}

bool TextStartsWith(const String* text, const char16_t* word)
{
    if (!text)
        return false;
    const int32_t length = text->Length();
    for (int32_t i = 0; word[i]; ++i)
        if (i >= length || text->Chars()[i] != word[i])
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

bool Decompose(const String* text, NumberParts& parts)
{
    if (!text)
        return false;
    const char16_t* chars = text->Chars();
    int32_t begin = 0, end = text->Length();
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
} // namespace

bool ParsePermissive(const String* text, int64_t minimum, int64_t maximum, int64_t& value)
{
    value = 0;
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

bool ParsePermissive(const String* text, uint64_t& value)
{
    value = 0;
    NumberParts parts;
    unsigned __int128 magnitude = 0;
    if (!Decompose(text, parts) || !IntegralMagnitude(parts, parts.negative ? 0 : UINT64_MAX, magnitude))
        return false;
    value = uint64_t(magnitude);
    return true;
}

bool ParsePermissive(const String* text, double& value)
{
    value = 0;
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
    return text && ParseDouble(text->Chars(), text->Length(), value) == ParseResult::Ok;
}

bool ParsePermissive(const String* text, float& value)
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

bool ParsePermissive(const String* text, Decimal& value)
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

String* ExactText(float value)
{
    static const char16_t kRoundTrip[] = u"R";
    TextSink out;
    FormatSingle(value, FormatSpec{kRoundTrip, 1}, out);
    return out.ToString();
}

String* ExactText(double value)
{
    static const char16_t kRoundTrip[] = u"R";
    TextSink out;
    FormatDouble(value, FormatSpec{kRoundTrip, 1}, out);
    return out.ToString();
}

String* ExactText(const Decimal& value) { return value.ToString(); }

} // namespace Parvex::Serialization
