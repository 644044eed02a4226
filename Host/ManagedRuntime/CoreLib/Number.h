// Number texts of the core library in the invariant culture: standard and custom format
// specifiers, round-trip texts, and parsing with the platform's format and overflow errors.
#pragma once
#include <cstdint>
#include <limits>
#include "Host/ManagedRuntime/CoreLib/Format.h"

namespace vexrt
{

// bits: the integer's width, which the hexadecimal forms print in two's complement.
void FormatInt64(int64_t value, int bits, FormatSpec specifier, TextSink& out);
void FormatUInt64(uint64_t value, int bits, FormatSpec specifier, TextSink& out);
void FormatDouble(double value, FormatSpec specifier, TextSink& out);
void FormatSingle(float value, FormatSpec specifier, TextSink& out);

// A number's decimal digits: value = 0.d1d2d3... x 10^scale. Shared by every number type
// (Decimal formats through it too).
struct NumberDigits
{
    char digits[64];
    int32_t count = 0;
    int32_t scale = 0;
    bool negative = false;
};
// Default precision for "G": 0 means all digits (integers, decimals).
void FormatDigits(NumberDigits& number, FormatSpec specifier, int32_t defaultPrecision, bool isInteger, TextSink& out);

enum class ParseResult
{
    Ok,
    Format,
    Overflow
};
ParseResult ParseInt64(const char16_t* chars, int32_t length, int64_t minimum, int64_t maximum, int64_t& out);
ParseResult ParseUInt64(const char16_t* chars, int32_t length, uint64_t maximum, uint64_t& out);
// Float style with thousands separators; "Infinity", "-Infinity" and "NaN" too.
ParseResult ParseDouble(const char16_t* chars, int32_t length, double& out);
ParseResult ParseHex(const char16_t* chars, int32_t length, uint64_t maximum, uint64_t& out);
[[noreturn]] void RaiseParseError(ParseResult result);

// Parse, TryParse and ToString of one number type, as the platform's number structs offer them.
template <class T>
struct Number
{
    static T Parse(const String* s)
    {
        if (!s)
            RaiseArgumentNull("s");
        T value{};
        ParseResult r = TryParseText(s->Chars(), s->Length(), value);
        if (r != ParseResult::Ok)
            RaiseParseError(r);
        return value;
    }
    static bool TryParse(const String* s, T& value)
    {
        value = T{};
        if (!s)
            return false;
        T parsed{};
        if (TryParseText(s->Chars(), s->Length(), parsed) != ParseResult::Ok)
            return false;
        value = parsed;
        return true;
    }
    static void FormatTo(T value, FormatSpec specifier, TextSink& out)
    {
        if constexpr (std::is_same_v<T, double>)
            FormatDouble(value, specifier, out);
        else if constexpr (std::is_same_v<T, float>)
            FormatSingle(value, specifier, out);
        else if constexpr (std::is_signed_v<T>)
            FormatInt64(int64_t(value), int(sizeof(T) * 8), specifier, out);
        else
            FormatUInt64(uint64_t(value), int(sizeof(T) * 8), specifier, out);
    }
    static String* ToString(T value, const String* format = nullptr)
    {
        TextSink out;
        FormatTo(value, FormatSpec::Of(format), out);
        return out.ToString();
    }

    static ParseResult TryParseText(const char16_t* chars, int32_t length, T& value)
    {
        if constexpr (std::is_floating_point_v<T>)
        {
            double d = 0;
            ParseResult r = ParseDouble(chars, length, d);
            if (r == ParseResult::Ok)
            {
                if constexpr (std::is_same_v<T, float>)
                {
                    // Out of float range is an overflow, not infinity, unless the text said so.
                    if (d == d && (d > 3.4028234663852886e38 || d < -3.4028234663852886e38) && d != 1.0 / 0.0 && d != -1.0 / 0.0)
                        return ParseResult::Overflow;
                }
                value = T(d);
            }
            return r;
        }
        else if constexpr (std::is_signed_v<T>)
        {
            int64_t v = 0;
            ParseResult r = ParseInt64(chars, length, int64_t(std::numeric_limits<T>::min()), int64_t(std::numeric_limits<T>::max()), v);
            value = T(v);
            return r;
        }
        else
        {
            uint64_t v = 0;
            ParseResult r = ParseUInt64(chars, length, uint64_t(std::numeric_limits<T>::max()), v);
            value = T(v);
            return r;
        }
    }
};

using SByte = Number<int8_t>;
using Byte = Number<uint8_t>;
using Int16 = Number<int16_t>;
using UInt16 = Number<uint16_t>;
using Int32 = Number<int32_t>;
using UInt32 = Number<uint32_t>;
using Int64 = Number<int64_t>;
using UInt64 = Number<uint64_t>;
using Single = Number<float>;
using Double = Number<double>;

// Boolean texts: "True" and "False"; parsing ignores case and surrounding white space.
struct Boolean
{
    static String* ToString(bool value);
    static bool TryParse(const String* s, bool& value);
    static bool Parse(const String* s); // FormatException
};

} // namespace vexrt
