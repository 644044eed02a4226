#include "Runtime/Utilities/Word.h"
#include <cstdio>
#include <cstring>
#include <limits>
#include "Runtime/Memory/MemoryMacros.h"

// ---- comparison and search ----

int CompareStrings(const char* a, const char* b)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
    while (*p != 0 && *p == *q)
        ++p, ++q;
    return int(*p) - int(*q);
}

int CompareCaseInsensitive(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        unsigned char ca = static_cast<unsigned char>(ToLowerASCII(*a));
        unsigned char cb = static_cast<unsigned char>(ToLowerASCII(*b));
        if (ca != cb || ca == 0)
            return int(ca) - int(cb);
    }
}

int CompareCaseInsensitiveN(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        unsigned char ca = static_cast<unsigned char>(ToLowerASCII(a[i]));
        unsigned char cb = static_cast<unsigned char>(ToLowerASCII(b[i]));
        if (ca != cb || ca == 0)
            return int(ca) - int(cb);
    }
    return 0;
}

int CompareBoundedN(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if (ca != cb || ca == 0)
            return int(ca) - int(cb);
    }
    return 0;
}

bool BeginsWith(const char* s, const char* prefix)
{
    for (; *prefix != 0; ++s, ++prefix)
        if (*s != *prefix)
            return false;
    return true;
}

bool BeginsWithCaseInsensitive(const char* s, const char* prefix)
{
    for (; *prefix != 0; ++s, ++prefix)
        if (ToLowerASCII(*s) != ToLowerASCII(*prefix))
            return false;
    return true;
}

bool EndsWith(const char* s, size_t length, const char* suffix, size_t suffixLength)
{
    if (length < suffixLength)
        return false;
    return std::memcmp(s + length - suffixLength, suffix, suffixLength) == 0;
}

bool EndsWithCaseInsensitive(const char* s, size_t length, const char* suffix, size_t suffixLength)
{
    if (length < suffixLength)
        return false;
    return CompareCaseInsensitiveN(s + length - suffixLength, suffix, suffixLength) == 0;
}

const char* FindBounded(const char* text, const char* pattern, size_t limit)
{
    size_t patternLength = std::strlen(pattern);
    if (patternLength == 0)
        return text;
    if (limit < patternLength)
        return nullptr;
    size_t lastStart = limit - patternLength;
    for (size_t offset = 0; offset <= lastStart && text[offset] != 0; ++offset)
        if (std::strncmp(text + offset, pattern, patternLength) == 0)
            return text + offset;
    return nullptr;
}

size_t FindFirstNotOf(const core::string& text, const char* characters, size_t position)
{
    for (size_t i = position; i < text.size(); ++i)
        if (std::strchr(characters, text[i]) == nullptr || text[i] == 0)
            return i;
    return core::string::npos;
}

bool HasURLScheme(const core::string& text)
{
    size_t i = 0;
    while (i < text.size() && IsAlphaASCII(text[i]))
        ++i;
    return i > 0 && std::string_view(text).substr(i).starts_with("://");
}

// ---- numbers from text ----

namespace
{
inline bool IsParseSpace(char c) { return c == ' ' || (c >= 9 && c <= 13); }

// Magnitude of the digit run, clamped at limit; sets negative for a "-" sign.
uint64_t ParseMagnitude(std::string_view text, uint64_t limit, bool& negative)
{
    size_t i = 0;
    while (i < text.size() && IsParseSpace(text[i]))
        ++i;
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    uint64_t value = 0;
    for (; i < text.size() && IsDigitASCII(text[i]); ++i)
    {
        unsigned digit = unsigned(text[i] - '0');
        if (value > (limit - digit) / 10)
            value = limit; // keep consuming digits, the value stays clamped
        else
            value = value * 10 + digit;
    }
    return value;
}

template <typename T>
T ParseSigned(std::string_view text)
{
    constexpr uint64_t maxPositive = uint64_t(std::numeric_limits<T>::max());
    bool negative;
    uint64_t magnitude = ParseMagnitude(text, maxPositive + 1, negative);
    if (!negative)
        return magnitude > maxPositive ? std::numeric_limits<T>::max() : T(magnitude);
    if (magnitude > maxPositive)
        return std::numeric_limits<T>::min();
    return T(-T(magnitude));
}

template <typename T>
T ParseUnsigned(std::string_view text)
{
    bool negative;
    uint64_t magnitude = ParseMagnitude(text, std::numeric_limits<T>::max(), negative);
    return negative ? T(0) : T(magnitude);
}
} // namespace

int32_t ParseInt32(std::string_view text) { return ParseSigned<int32_t>(text); }
int64_t ParseInt64(std::string_view text) { return ParseSigned<int64_t>(text); }
uint32_t ParseUInt32(std::string_view text) { return ParseUnsigned<uint32_t>(text); }
uint64_t ParseUInt64(std::string_view text) { return ParseUnsigned<uint64_t>(text); }

float StringToFloat(std::string_view text, size_t* consumed)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    double value = 0.0;
    for (; i < text.size() && IsDigitASCII(text[i]); ++i)
        value = value * 10.0 + double(text[i] - '0');
    if (i < text.size() && text[i] == '.')
    {
        ++i;
        double weight = 0.1;
        for (; i < text.size() && IsDigitASCII(text[i]); ++i)
        {
            value += double(text[i] - '0') * weight;
            weight *= 0.1;
        }
    }
    if (consumed)
        *consumed = i;
    return float(negative ? -value : value);
}

// ---- numbers to text ----

namespace
{
template <typename T>
core::string PrintNumber(const char* format, T value)
{
    char buffer[64];
    int n = std::snprintf(buffer, sizeof(buffer), format, value);
    return core::string(buffer, n > 0 ? size_t(n) : 0, kMemString);
}
} // namespace

core::string IntToString(int32_t value) { return PrintNumber("%i", value); }
core::string UnsignedToString(uint32_t value) { return PrintNumber("%u", value); }
core::string Int64ToString(int64_t value) { return PrintNumber("%lli", static_cast<long long>(value)); }
core::string UInt64ToString(uint64_t value) { return PrintNumber("%llu", static_cast<unsigned long long>(value)); }

core::string DoubleToString(double value)
{
    // "%f" of a large double needs up to 309 digits before the point.
    char buffer[512];
    int n = std::snprintf(buffer, sizeof(buffer), "%f", value);
    return core::string(buffer, n > 0 ? size_t(n) : 0, kMemString);
}

// ---- formatting ----

size_t FormatBoundedV(char* buffer, size_t size, const char* format, va_list args)
{
    if (size == 0)
        return 0;
    int n = std::vsnprintf(buffer, size, format, args);
    buffer[size - 1] = 0;
    if (n < 0)
    {
        buffer[0] = 0;
        return 0;
    }
    return size_t(n) < size ? size_t(n) : size;
}

size_t FormatBounded(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    size_t n = FormatBoundedV(buffer, size, format, args);
    va_end(args);
    return n;
}

core::string FormatV(const char* format, va_list args)
{
    char buffer[10240];
    size_t n = FormatBoundedV(buffer, sizeof(buffer), format, args);
    if (n >= sizeof(buffer))
        n = sizeof(buffer) - 1;
    return core::string(buffer, n, kMemString);
}

core::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    core::string result = FormatV(format, args);
    va_end(args);
    return result;
}

namespace
{
// Writes into out when it is set; always returns the length of the result.
size_t ExpandPositional(const char* message, const char* const* arguments, size_t count, char* out)
{
    size_t n = 0;
    auto put = [&](const char* p, size_t len) {
        if (out)
            std::memcpy(out + n, p, len);
        n += len;
    };
    const char* p = message;
    while (*p != 0)
    {
        if (p[0] == '{' && p[1] == '{')
        {
            put("{", 1);
            p += 2;
            continue;
        }
        if (p[0] == '}' && p[1] == '}')
        {
            put("}", 1);
            p += 2;
            continue;
        }
        if (p[0] != '{')
        {
            put(p, 1);
            ++p;
            continue;
        }

        const char* groupStart = p;
        const char* close = std::strchr(p + 1, '}');
        const char* groupEnd = close ? close + 1 : p + std::strlen(p);
        if (!IsDigitASCII(p[1]))
        {
            // Not a placeholder: the whole group is dropped.
            p = groupEnd;
            continue;
        }
        size_t index = size_t(p[1] - '0');
        if (index < count)
        {
            put(arguments[index], std::strlen(arguments[index]));
            if (!close)
                break;
        }
        else
        {
            put(groupStart, size_t(groupEnd - groupStart));
            if (!close)
                put("}", 1);
        }
        p = groupEnd;
    }
    return n;
}
} // namespace

core::string FormatPositionalList(const char* message, const char* const* arguments, size_t count)
{
    if (count == 0)
        return core::string(message, kMemString);
    size_t length = ExpandPositional(message, arguments, count, nullptr);
    char stackBuffer[2000];
    char* buffer = length < sizeof(stackBuffer) ? stackBuffer : static_cast<char*>(VX_MALLOC(kMemTempAlloc, length + 1));
    ExpandPositional(message, arguments, count, buffer);
    core::string result(buffer, length, kMemString);
    if (buffer != stackBuffer)
        VX_FREE(kMemTempAlloc, buffer);
    return result;
}

core::string FormatPositional(const char* message, ...)
{
    const char* arguments[10];
    size_t count = 0;
    va_list args;
    va_start(args, message);
    while (count < 10)
    {
        const char* argument = va_arg(args, const char*);
        if (argument == nullptr)
            break;
        arguments[count++] = argument;
    }
    va_end(args);
    return FormatPositionalList(message, arguments, count);
}

core::string ConcatStrings(const char* a, const char* b)
{
    size_t la = std::strlen(a), lb = std::strlen(b);
    core::string result(kMemString);
    result.reserve(la + lb);
    result.append(a, la);
    result.append(b, lb);
    return result;
}

core::string ConcatStrings(const core::string& a, const char* b)
{
    size_t lb = std::strlen(b);
    core::string result(a.get_memory_label());
    result.reserve(a.size() + lb);
    result.append(a.data(), a.size());
    result.append(b, lb);
    return result;
}

core::string JoinWithSeparator(const core::string& a, const char* separator, const core::string& b)
{
    core::string result(a);
    if (!a.empty() && !b.empty())
        result.append(separator);
    result.append(b);
    return result;
}

core::string FormatBytes(int64_t count)
{
    if (count < 0)
        return core::string("Unknown", kMemString);
    if (count <= 511)
        return Format("%lld B", static_cast<long long>(count));
    if (count < 524288)
        return Format("%01.1f KB", double(count) / 1024.0);
    if (count <= 536870911)
        return Format("%01.1f MB", double(count / 1024) / 1024.0);
    return Format("%01.2f GB", double(count / 1048576) / 1024.0);
}

// ---- splitting and editing ----

core::string TrimCharacters(const core::string& text, const char* characters)
{
    size_t first = FindFirstNotOf(text, characters, 0);
    if (first == core::string::npos)
        return core::string(text.get_memory_label());
    size_t last = text.size() - 1;
    while (last > first && std::strchr(characters, text[last]) != nullptr && text[last] != 0)
        --last;
    return core::string(text.data() + first, last - first + 1, text.get_memory_label());
}

void ReplaceAll(core::string& text, std::string_view from, std::string_view to, size_t start)
{
    if (from.empty() || start >= text.size())
        return;
    if (from.size() == to.size())
    {
        char* data = text.begin();
        if (from.size() == 1)
        {
            for (size_t i = start; i < text.size(); ++i)
                if (data[i] == from[0])
                    data[i] = to[0];
            return;
        }
        for (size_t pos = text.find(from.data(), start, from.size()); pos != core::string::npos;
             pos = text.find(from.data(), pos + from.size(), from.size()))
            std::memcpy(text.begin() + pos, to.data(), to.size());
        return;
    }

    core::string rebuilt(text.get_memory_label());
    rebuilt.reserve(text.size());
    rebuilt.append(text.data(), start);
    size_t copied = start;
    for (size_t pos = text.find(from.data(), start, from.size()); pos != core::string::npos;
         pos = text.find(from.data(), pos + from.size(), from.size()))
    {
        rebuilt.append(text.data() + copied, pos - copied);
        rebuilt.append(to.data(), to.size());
        copied = pos + from.size();
    }
    rebuilt.append(text.data() + copied, text.size() - copied);
    text = rebuilt;
}

void CopyBoundedString(char* destination, const char* source, size_t destinationSize, size_t n)
{
    if (destinationSize == 0)
        return;
    size_t count = n < destinationSize - 1 ? n : destinationSize - 1;
    std::memcpy(destination, source, count);
    destination[count] = 0;
}

// ---- hexadecimal ----

void BytesToHex(const void* bytes, size_t count, char* output)
{
    static const char kDigits[] = "0123456789abcdef";
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i)
    {
        output[2 * i] = kDigits[p[i] >> 4];
        output[2 * i + 1] = kDigits[p[i] & 15];
    }
}

namespace
{
inline uint8_t HexNibble(char c)
{
    if (c >= '0' && c <= '9')
        return uint8_t(c - '0');
    if (c >= 'a' && c <= 'f')
        return uint8_t(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return uint8_t(c - 'A' + 10);
    return uint8_t(c & 15); // not a digit: meaningless, but stays inside a byte
}
} // namespace

void HexToBytes(const char* text, size_t count, void* output)
{
    uint8_t* out = static_cast<uint8_t*>(output);
    for (size_t i = 0; i < count; ++i)
        out[i] = uint8_t((HexNibble(text[2 * i]) << 4) | HexNibble(text[2 * i + 1]));
}
