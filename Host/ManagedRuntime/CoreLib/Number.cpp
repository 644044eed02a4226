#include "Host/ManagedRuntime/CoreLib/Number.h"
#include <charconv>
#include <cmath>
#include <cstdio>
#include "Host/ManagedRuntime/CoreLib/Char.h"

namespace vexrt
{

namespace
{
constexpr int32_t kDoublePrecision = 15;
constexpr int32_t kSinglePrecision = 7;

[[noreturn]] void RaiseBadSpecifier()
{
    Raise<FormatException>("Format specifier was invalid.");
}

// "X2", "F", "" (general): a letter and at most two digits. Anything else is a custom format.
bool ParseStandard(FormatSpec specifier, char& letter, int32_t& precision)
{
    if (specifier.length == 0)
    {
        letter = 'G';
        precision = -1;
        return true;
    }
    char16_t c = specifier.chars[0];
    if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) || specifier.length > 3)
        return false;
    precision = -1;
    if (specifier.length > 1)
    {
        precision = 0;
        for (int32_t i = 1; i < specifier.length; ++i)
        {
            char16_t d = specifier.chars[i];
            if (d < u'0' || d > u'9')
                return false;
            precision = precision * 10 + (d - u'0');
        }
    }
    letter = char(c);
    return true;
}

void StripTrailingZeros(NumberDigits& n)
{
    while (n.count > 0 && n.digits[n.count - 1] == '0')
        --n.count;
    if (n.count == 0)
    {
        n.scale = 0;
        n.negative = false;
    }
}

// Keeps the first `keep` digits, rounding half away from zero.
void RoundDigits(NumberDigits& n, int32_t keep)
{
    if (keep >= n.count)
        return;
    if (keep < 0)
    {
        n.count = 0;
        StripTrailingZeros(n);
        return;
    }
    bool up = n.digits[keep] >= '5';
    n.count = keep;
    if (up)
    {
        int32_t i = keep - 1;
        while (i >= 0 && n.digits[i] == '9')
            --i;
        if (i < 0)
        {
            n.digits[0] = '1';
            n.count = 1;
            n.scale++;
        }
        else
        {
            n.digits[i]++;
            n.count = i + 1;
        }
    }
    StripTrailingZeros(n);
}

void IntegerDigits(uint64_t magnitude, bool negative, NumberDigits& n)
{
    char buffer[24];
    auto r = std::to_chars(buffer, buffer + sizeof(buffer), magnitude);
    n.count = int32_t(r.ptr - buffer);
    std::memcpy(n.digits, buffer, size_t(n.count));
    n.scale = n.count;
    n.negative = negative;
    StripTrailingZeros(n);
}

// Digits of a finite double: `precision` significant ones, or the shortest that round-trip (0).
void DoubleDigits(double v, int32_t precision, bool single, NumberDigits& n)
{
    n.negative = std::signbit(v);
    v = std::fabs(v);
    n.count = 0;
    n.scale = 0;
    if (v == 0)
    {
        n.negative = false;
        return;
    }
    char buffer[64];
    int length;
    if (precision == 0)
    {
        auto r = single ? std::to_chars(buffer, buffer + sizeof(buffer), float(v), std::chars_format::scientific)
                        : std::to_chars(buffer, buffer + sizeof(buffer), v, std::chars_format::scientific);
        length = int(r.ptr - buffer);
    }
    else
    {
        // Exact and correctly rounded, as printf's %e is, without its multiprecision path.
        auto r = std::to_chars(buffer, buffer + sizeof(buffer), v, std::chars_format::scientific, precision - 1);
        length = int(r.ptr - buffer);
    }
    int i = 0;
    for (; i < length && buffer[i] != 'e'; ++i)
        if (buffer[i] >= '0' && buffer[i] <= '9')
            n.digits[n.count++] = buffer[i];
    int exponent = 0;
    std::from_chars(buffer + i + (buffer[i + 1] == '+' ? 2 : 1), buffer + length, exponent);
    n.scale = exponent + 1;
    StripTrailingZeros(n);
}

void AppendExponent(int32_t exponent, char e, int32_t minDigits, bool plusSign, TextSink& out)
{
    out.Append(char16_t(e));
    if (exponent < 0)
        out.Append(u'-');
    else if (plusSign)
        out.Append(u'+');
    char buffer[12];
    auto r = std::to_chars(buffer, buffer + sizeof(buffer), exponent < 0 ? -exponent : exponent);
    out.Repeat(u'0', minDigits - int32_t(r.ptr - buffer));
    out.AppendAscii(buffer, size_t(r.ptr - buffer));
}

char DigitAt(const NumberDigits& n, int32_t index)
{
    return index >= 0 && index < n.count ? n.digits[index] : '0';
}

void AppendFixed(const NumberDigits& n, int32_t decimals, bool grouping, TextSink& out)
{
    if (n.scale > 0)
        for (int32_t i = 0; i < n.scale; ++i)
        {
            if (grouping && i > 0 && (n.scale - i) % 3 == 0)
                out.Append(u',');
            out.Append(char16_t(DigitAt(n, i)));
        }
    else
        out.Append(u'0');
    if (decimals > 0)
    {
        out.Append(u'.');
        for (int32_t j = 0; j < decimals; ++j)
            out.Append(char16_t(DigitAt(n, n.scale + j)));
    }
}

// d.ddd with `decimals` digits after the point (-1: as many as there are).
void AppendScientific(const NumberDigits& n, int32_t decimals, char e, int32_t minExponentDigits, TextSink& out)
{
    out.Append(char16_t(DigitAt(n, 0)));
    int32_t after = decimals < 0 ? n.count - 1 : decimals;
    if (after > 0)
    {
        out.Append(u'.');
        for (int32_t j = 1; j <= after; ++j)
            out.Append(char16_t(DigitAt(n, j)));
    }
    AppendExponent(n.count ? n.scale - 1 : 0, e, minExponentDigits, true, out);
}

void AppendGeneral(NumberDigits& n, int32_t precision, int32_t sciThreshold, char e, TextSink& out)
{
    RoundDigits(n, precision);
    if (n.negative)
        out.Append(u'-');
    if (n.count && (n.scale > sciThreshold || n.scale < -3))
    {
        AppendScientific(n, -1, e, 2, out);
        return;
    }
    AppendFixed(n, n.count > n.scale ? n.count - n.scale : 0, false, out);
}

// ---- Custom formats ("#,##0.00", "0.#", "00;(00);zero", "0%") ----
struct Section
{
    const char16_t* chars;
    int32_t length;
};

int32_t SplitSections(FormatSpec specifier, Section* sections)
{
    int32_t count = 0, start = 0;
    char16_t quote = 0;
    for (int32_t i = 0; i <= specifier.length; ++i)
    {
        char16_t c = i < specifier.length ? specifier.chars[i] : 0;
        if (quote)
        {
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == u'\\' && i + 1 < specifier.length)
        {
            ++i;
            continue;
        }
        if (c == u'\'' || c == u'"')
            quote = c;
        else if (c == u';' || i == specifier.length)
        {
            if (count < 3)
                sections[count++] = Section{specifier.chars + start, i - start};
            start = i + 1;
        }
    }
    return count;
}

void AppendCustom(NumberDigits n, FormatSpec specifier, TextSink& out)
{
    Section sections[3];
    int32_t sectionCount = SplitSections(specifier, sections);
    bool negative = n.negative && n.count > 0;
    Section s = sections[0];
    bool writeSign = true;
    if (negative && sectionCount >= 2 && sections[1].length > 0)
    {
        s = sections[1];
        writeSign = false;
    }
    // Survey the placeholders: digits before and after the point, grouping, percent.
    int32_t intPlaceholders = 0, minInt = 0, minDec = 0, maxDec = 0, percent = 0;
    bool seenPoint = false, grouping = false, seenZero = false, lastWasPlaceholder = false;
    for (int32_t i = 0; i < s.length; ++i)
    {
        char16_t c = s.chars[i];
        if (c == u'\\')
        {
            ++i;
            continue;
        }
        if (c == u'\'' || c == u'"')
        {
            while (++i < s.length && s.chars[i] != c)
            {
            }
            continue;
        }
        if (c == u'0' || c == u'#')
        {
            if (seenPoint)
            {
                ++maxDec;
                if (c == u'0')
                    minDec = maxDec;
            }
            else
            {
                ++intPlaceholders;
                if (c == u'0')
                    seenZero = true;
                if (seenZero)
                    ++minInt;
            }
            lastWasPlaceholder = true;
            continue;
        }
        if (c == u'.' && !seenPoint)
            seenPoint = true;
        else if (c == u',' && !seenPoint && lastWasPlaceholder && intPlaceholders > 0)
            grouping = true;
        else if (c == u'%')
            ++percent;
        lastWasPlaceholder = false;
    }
    if (n.count)
        n.scale += 2 * percent;
    RoundDigits(n, n.scale + maxDec);
    if (n.count == 0)
    {
        negative = false;
        if (sectionCount >= 3 && sections[2].length > 0)
        {
            s = sections[2];
            writeSign = false;
        }
    }
    // The integer digits, padded to the minimum, grouped when asked.
    TextSink digits;
    for (int32_t i = 0; i < n.scale; ++i)
        digits.Append(char16_t(DigitAt(n, i)));
    if (int32_t(digits.Length()) < minInt)
        digits.Insert(0, u'0', minInt - int32_t(digits.Length()));
    if (grouping)
        for (int32_t at = int32_t(digits.Length()) - 3; at > 0; at -= 3)
            digits.Insert(size_t(at), u',', 1);
    int32_t decimals = 0;
    while (decimals < maxDec && (decimals < minDec || n.scale + decimals < n.count))
        ++decimals;

    if (negative && writeSign)
        out.Append(u'-');
    // Integer placeholders take digits right to left; the leftmost one takes the surplus.
    int32_t remaining = int32_t(digits.Length());
    int32_t placeholder = 0, fraction = 0;
    seenPoint = false;
    auto takeInteger = [&](int32_t count) {
        out.Append(digits.Data() + (int32_t(digits.Length()) - remaining), size_t(count));
        remaining -= count;
    };
    for (int32_t i = 0; i < s.length; ++i)
    {
        char16_t c = s.chars[i];
        if (c == u'\\' && i + 1 < s.length)
        {
            out.Append(s.chars[++i]);
            continue;
        }
        if (c == u'\'' || c == u'"')
        {
            while (++i < s.length && s.chars[i] != c)
                out.Append(s.chars[i]);
            continue;
        }
        if ((c == u'0' || c == u'#') && !seenPoint)
        {
            int32_t left = intPlaceholders - placeholder; // this one included
            ++placeholder;
            if (grouping)
            {
                if (placeholder == 1)
                    takeInteger(remaining);
            }
            else if (left == intPlaceholders && remaining > left)
                takeInteger(remaining - left + 1);
            else if (remaining >= left && remaining > 0)
                takeInteger(1);
            continue;
        }
        if ((c == u'0' || c == u'#') && seenPoint)
        {
            if (fraction < decimals)
                out.Append(char16_t(DigitAt(n, n.scale + fraction)));
            ++fraction;
            continue;
        }
        if (c == u'.' && !seenPoint)
        {
            seenPoint = true;
            if (placeholder == 0 && remaining > 0)
                takeInteger(remaining);
            if (decimals > 0)
                out.Append(u'.');
            continue;
        }
        if (c == u',' && !seenPoint)
            continue;
        out.Append(c);
    }
    if (remaining > 0 && intPlaceholders == 0 && !seenPoint && maxDec == 0)
        takeInteger(remaining);
}
} // namespace

void FormatDigits(NumberDigits& n, FormatSpec specifier, int32_t defaultPrecision, bool isInteger, TextSink& out)
{
    char letter;
    int32_t precision;
    if (!ParseStandard(specifier, letter, precision))
    {
        AppendCustom(n, specifier, out);
        return;
    }
    char upper = char(letter & ~0x20);
    switch (upper)
    {
        case 'G':
        case 'R':
        {
            int32_t p = precision > 0 ? precision : defaultPrecision;
            if (p <= 0)
                p = n.count > n.scale ? n.count : (n.scale > 0 ? n.scale : 1);
            AppendGeneral(n, p, p, letter == 'g' || letter == 'r' ? 'e' : 'E', out);
            return;
        }
        case 'F':
        case 'N':
        case 'P':
        case 'C':
        {
            int32_t decimals = precision >= 0 ? precision : 2;
            if (upper == 'P' && n.count)
                n.scale += 2;
            RoundDigits(n, n.scale + decimals);
            bool negative = n.negative && n.count > 0;
            if (upper == 'C')
            {
                out.AppendAscii(negative ? "(" : "");
                out.Append(u'\u00A4');
            }
            else if (negative)
                out.Append(u'-');
            AppendFixed(n, decimals, upper != 'F', out);
            if (upper == 'P')
                out.AppendAscii(" %");
            if (upper == 'C' && negative)
                out.Append(u')');
            return;
        }
        case 'E':
        {
            int32_t decimals = precision >= 0 ? precision : 6;
            RoundDigits(n, decimals + 1);
            if (n.negative && n.count)
                out.Append(u'-');
            AppendScientific(n, decimals, letter, 3, out);
            return;
        }
        case 'D':
        {
            if (!isInteger)
                RaiseBadSpecifier();
            if (n.negative && n.count)
                out.Append(u'-');
            int32_t width = n.scale > 0 ? n.scale : 1;
            out.Repeat(u'0', precision - width);
            AppendFixed(n, 0, false, out);
            return;
        }
        default:
            RaiseBadSpecifier();
    }
}

void FormatUInt64(uint64_t value, int bits, FormatSpec specifier, TextSink& out)
{
    if (specifier.length == 0)
    {
        char buffer[24];
        auto r = std::to_chars(buffer, buffer + sizeof(buffer), value);
        out.AppendAscii(buffer, size_t(r.ptr - buffer));
        return;
    }
    char letter;
    int32_t precision;
    if (ParseStandard(specifier, letter, precision) && (letter == 'X' || letter == 'x'))
    {
        if (bits < 64)
            value &= (uint64_t(1) << bits) - 1;
        char buffer[24];
        auto r = std::to_chars(buffer, buffer + sizeof(buffer), value, 16);
        int32_t length = int32_t(r.ptr - buffer);
        if (letter == 'X')
            for (int32_t i = 0; i < length; ++i)
                if (buffer[i] >= 'a')
                    buffer[i] = char(buffer[i] - 32);
        out.Repeat(u'0', precision - length);
        out.AppendAscii(buffer, size_t(length));
        return;
    }
    NumberDigits n;
    IntegerDigits(value, false, n);
    FormatDigits(n, specifier, 0, true, out);
}

void FormatInt64(int64_t value, int bits, FormatSpec specifier, TextSink& out)
{
    char letter;
    int32_t precision;
    if (value >= 0 || (ParseStandard(specifier, letter, precision) && (letter == 'X' || letter == 'x')))
    {
        FormatUInt64(uint64_t(value), bits, specifier, out);
        return;
    }
    uint64_t magnitude = uint64_t(0) - uint64_t(value);
    if (specifier.length == 0)
    {
        out.Append(u'-');
        FormatUInt64(magnitude, 64, specifier, out);
        return;
    }
    NumberDigits n;
    IntegerDigits(magnitude, true, n);
    FormatDigits(n, specifier, 0, true, out);
}

namespace
{
void FormatFloating(double value, bool single, FormatSpec specifier, TextSink& out)
{
    if (std::isnan(value))
    {
        out.AppendAscii("NaN");
        return;
    }
    if (std::isinf(value))
    {
        out.AppendAscii(value < 0 ? "-Infinity" : "Infinity");
        return;
    }
    char letter = 'G';
    int32_t precision = -1;
    bool standard = ParseStandard(specifier, letter, precision);
    int32_t digitsPrecision = single ? kSinglePrecision : kDoublePrecision;
    NumberDigits n;
    if (standard && (letter == 'R' || letter == 'r'))
    {
        DoubleDigits(value, 0, single, n);
        int32_t threshold = n.count > digitsPrecision ? n.count : digitsPrecision;
        AppendGeneral(n, n.count ? n.count : 1, threshold, letter == 'r' ? 'e' : 'E', out);
        return;
    }
    if (standard && (letter == 'G' || letter == 'g') && precision > digitsPrecision)
        digitsPrecision = precision > 17 ? 17 : precision;
    if (standard && (letter == 'E' || letter == 'e') && precision + 1 > digitsPrecision)
        digitsPrecision = precision + 1 > 17 ? 17 : precision + 1;
    DoubleDigits(value, digitsPrecision, single, n);
    FormatDigits(n, specifier, single ? kSinglePrecision : kDoublePrecision, false, out);
}
} // namespace

void FormatDouble(double value, FormatSpec specifier, TextSink& out)
{
    FormatFloating(value, false, specifier, out);
}

void FormatSingle(float value, FormatSpec specifier, TextSink& out)
{
    FormatFloating(double(value), true, specifier, out);
}

// ---- Parsing ----
namespace
{
bool IsParseSpace(char16_t c)
{
    return c == u' ' || (c >= 0x09 && c <= 0x0D);
}

// Trims the white space (and trailing NULs) the integer and float styles allow.
void TrimForParse(const char16_t*& chars, int32_t& length)
{
    while (length > 0 && IsParseSpace(chars[0]))
    {
        ++chars;
        --length;
    }
    while (length > 0 && (IsParseSpace(chars[length - 1]) || chars[length - 1] == 0))
        --length;
}

ParseResult ParseMagnitude(const char16_t* chars, int32_t length, bool& negative, uint64_t& magnitude, bool& overflow)
{
    if (!chars)
        return ParseResult::Format;
    TrimForParse(chars, length);
    negative = false;
    int32_t i = 0;
    if (i < length && (chars[i] == u'-' || chars[i] == u'+'))
        negative = chars[i++] == u'-';
    if (i >= length)
        return ParseResult::Format;
    magnitude = 0;
    overflow = false;
    for (; i < length; ++i)
    {
        char16_t c = chars[i];
        if (c < u'0' || c > u'9')
            return ParseResult::Format;
        uint64_t digit = uint64_t(c - u'0');
        if (magnitude > (UINT64_MAX - digit) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + digit;
    }
    return ParseResult::Ok;
}
} // namespace

ParseResult ParseInt64(const char16_t* chars, int32_t length, int64_t minimum, int64_t maximum, int64_t& out)
{
    bool negative, overflow;
    uint64_t magnitude;
    ParseResult r = ParseMagnitude(chars, length, negative, magnitude, overflow);
    if (r != ParseResult::Ok)
        return r;
    if (overflow)
        return ParseResult::Overflow;
    if (negative)
    {
        if (magnitude > uint64_t(0) - uint64_t(minimum))
            return ParseResult::Overflow;
        out = int64_t(uint64_t(0) - magnitude);
    }
    else
    {
        if (magnitude > uint64_t(maximum))
            return ParseResult::Overflow;
        out = int64_t(magnitude);
    }
    return ParseResult::Ok;
}

ParseResult ParseUInt64(const char16_t* chars, int32_t length, uint64_t maximum, uint64_t& out)
{
    bool negative, overflow;
    uint64_t magnitude;
    ParseResult r = ParseMagnitude(chars, length, negative, magnitude, overflow);
    if (r != ParseResult::Ok)
        return r;
    if (overflow || magnitude > maximum || (negative && magnitude != 0))
        return ParseResult::Overflow;
    out = magnitude;
    return ParseResult::Ok;
}

ParseResult ParseHex(const char16_t* chars, int32_t length, uint64_t maximum, uint64_t& out)
{
    if (!chars)
        return ParseResult::Format;
    TrimForParse(chars, length);
    if (length == 0)
        return ParseResult::Format;
    uint64_t value = 0;
    bool overflow = false;
    for (int32_t i = 0; i < length; ++i)
    {
        int digit = Char::HexValue(chars[i]);
        if (digit < 0)
            return ParseResult::Format;
        if (value > (maximum >> 4))
            overflow = true;
        value = (value << 4) | uint64_t(digit);
    }
    if (overflow || value > maximum)
        return ParseResult::Overflow;
    out = value;
    return ParseResult::Ok;
}

ParseResult ParseDouble(const char16_t* chars, int32_t length, double& out)
{
    if (!chars)
        return ParseResult::Format;
    TrimForParse(chars, length);
    char buffer[128];
    int32_t n = 0;
    int32_t i = 0;
    bool negative = false;
    if (i < length && (chars[i] == u'-' || chars[i] == u'+'))
        negative = chars[i++] == u'-';
    auto symbol = [&](const char* word) {
        int32_t w = int32_t(std::strlen(word));
        if (length - i != w)
            return false;
        for (int32_t k = 0; k < w; ++k)
            if (Char::ToLowerInvariant(chars[i + k]) != char16_t(word[k]))
                return false;
        return true;
    };
    if (symbol("infinity"))
    {
        out = negative ? -HUGE_VAL : HUGE_VAL;
        return ParseResult::Ok;
    }
    if (symbol("nan"))
    {
        out = NAN;
        return ParseResult::Ok;
    }
    // Digits (with thousands separators before the point), a point, more digits, an exponent.
    int32_t digits = 0, leadingIntegerDigits = 0, firstSignificant = -1, explicitExponent = 0;
    bool point = false;
    auto put = [&](char c) {
        if (n < int32_t(sizeof(buffer)) - 1)
            buffer[n++] = c;
        return n < int32_t(sizeof(buffer)) - 1;
    };
    bool truncated = false;
    for (; i < length; ++i)
    {
        char16_t c = chars[i];
        if (c >= u'0' && c <= u'9')
        {
            if (c != u'0' && firstSignificant < 0)
                firstSignificant = point ? -(digits - leadingIntegerDigits) - 1 : 0;
            if (!point)
                ++leadingIntegerDigits;
            ++digits;
            // Past the buffer only the count of integer digits still matters.
            if (!truncated && !put(char(c)))
                truncated = true;
        }
        else if (c == u',' && !point && digits > 0)
            continue;
        else if (c == u'.' && !point)
        {
            point = true;
            if (!truncated)
                put('.');
        }
        else
            break;
    }
    if (digits == 0)
        return ParseResult::Format;
    if (i < length && (chars[i] == u'e' || chars[i] == u'E'))
    {
        int32_t start = i++;
        bool expNegative = false;
        if (i < length && (chars[i] == u'-' || chars[i] == u'+'))
            expNegative = chars[i++] == u'-';
        int32_t expDigits = 0;
        for (; i < length && chars[i] >= u'0' && chars[i] <= u'9'; ++i, ++expDigits)
            if (explicitExponent < 100000)
                explicitExponent = explicitExponent * 10 + (chars[i] - u'0');
        if (expDigits == 0)
            return ParseResult::Format;
        if (expNegative)
            explicitExponent = -explicitExponent;
        (void)start;
    }
    if (i != length)
        return ParseResult::Format;
    int32_t integerDigitsLost = truncated ? leadingIntegerDigits - (n - (point ? 1 : 0)) : 0;
    if (integerDigitsLost < 0)
        integerDigitsLost = 0;
    n += std::snprintf(buffer + n, sizeof(buffer) - size_t(n), "e%d", explicitExponent + integerDigitsLost);
    double value = 0;
    auto r = std::from_chars(buffer, buffer + n, value);
    if (r.ec == std::errc::result_out_of_range)
    {
        if (firstSignificant < 0)
            value = 0;
        else
        {
            // Which way it left the range: the decimal exponent of the first significant digit.
            int32_t magnitude = (firstSignificant == 0 ? leadingIntegerDigits : firstSignificant) + explicitExponent;
            if (magnitude > 0)
                return ParseResult::Overflow;
            value = 0;
        }
    }
    else if (r.ec != std::errc())
        return ParseResult::Format;
    out = negative ? -value : value;
    return ParseResult::Ok;
}

void RaiseParseError(ParseResult result)
{
    if (result == ParseResult::Overflow)
        Raise<OverflowException>("Value was either too large or too small for the type.");
    Raise<FormatException>("Input string was not in a correct format.");
}

String* Boolean::ToString(bool value)
{
    return NewStringUTF8(value ? "True" : "False");
}

bool Boolean::TryParse(const String* s, bool& value)
{
    value = false;
    if (!s)
        return false;
    const char16_t* chars = s->Chars();
    int32_t length = s->Length();
    while (length > 0 && (Char::IsWhiteSpace(chars[0]) || chars[0] == 0))
        ++chars, --length;
    while (length > 0 && (Char::IsWhiteSpace(chars[length - 1]) || chars[length - 1] == 0))
        --length;
    auto is = [&](const char* word) {
        int32_t w = int32_t(std::strlen(word));
        if (w != length)
            return false;
        for (int32_t k = 0; k < w; ++k)
            if (Char::ToLowerInvariant(chars[k]) != char16_t(word[k]))
                return false;
        return true;
    };
    if (is("true"))
        value = true;
    else if (!is("false"))
        return false;
    return true;
}

bool Boolean::Parse(const String* s)
{
    if (!s)
        RaiseArgumentNull("value");
    bool value;
    if (!TryParse(s, value))
        Raise<FormatException>("String was not recognized as a valid Boolean.");
    return value;
}

} // namespace vexrt
