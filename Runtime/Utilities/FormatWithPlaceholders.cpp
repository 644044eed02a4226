#include "Runtime/Utilities/FormatWithPlaceholders.h"
#include <cstring>
#include "Runtime/Utilities/Word.h"

namespace
{
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The precision after the selecting character, or fallback when none is given.
int Precision(std::string_view format, int fallback)
{
    if (format.size() < 2)
        return fallback;
    return ParseInt32(format.substr(1));
}

void AppendZeros(core::string& output, int count)
{
    if (count > 0)
        output.append(size_t(count), '0');
}

// Decimal digits of the magnitude, most significant first.
std::string_view Digits(uint64_t value, char (&buffer)[24])
{
    char* end = buffer + sizeof(buffer);
    char* p = end;
    do
    {
        *--p = char('0' + value % 10);
        value /= 10;
    } while (value);
    return std::string_view(p, size_t(end - p));
}

void AppendExponent(core::string& output, uint64_t magnitude, int precision, char letter, int exponentDigits)
{
    char buffer[24];
    std::string_view digits = Digits(magnitude, buffer);
    int exponent = int(digits.size()) - 1;
    char kept[32];
    size_t keep = digits.size();
    if (precision < 0)
        precision = 0;
    if (precision > 20)
        precision = 20;
    if (keep > size_t(precision) + 1)
    {
        keep = size_t(precision) + 1;
        std::memcpy(kept, digits.data(), keep);
        if (digits[keep] >= '5')
        {
            size_t i = keep;
            while (i > 0 && kept[i - 1] == '9')
                kept[--i] = '0';
            if (i > 0)
                ++kept[i - 1];
            else
            {
                // The carry ran past the first digit: 9.9 -> 1.0 with the exponent up.
                kept[0] = '1';
                ++exponent;
            }
        }
    }
    else
        std::memcpy(kept, digits.data(), keep);
    output.push_back(kept[0]);
    if (precision > 0)
        output.push_back('.');
    output.append(kept + 1, keep - 1);
    AppendZeros(output, precision + 1 - int(keep));
    output.push_back(letter);
    output.push_back('+');
    char exponentText[24];
    std::string_view exponentDigitsText = Digits(uint64_t(exponent), exponentText);
    AppendZeros(output, exponentDigits - int(exponentDigitsText.size()));
    output.append(exponentDigitsText.data(), exponentDigitsText.size());
}

void AppendHex(core::string& output, uint64_t magnitude, bool upper, int precision)
{
    const char* alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char bytes[16];
    size_t count = 0;
    // Whole bytes from the lowest up, so the digit count is always even.
    do
    {
        unsigned byte = unsigned(magnitude & 0xFF);
        bytes[count++] = alphabet[byte & 0xF];
        bytes[count++] = alphabet[byte >> 4];
        magnitude >>= 8;
    } while (magnitude != 0);
    AppendZeros(output, precision - int(count));
    while (count > 0)
        output.push_back(bytes[--count]);
}
} // namespace

void FormatCStringArgument(core::string& output, std::string_view, const void* cell)
{
    const char* text = *static_cast<const char* const*>(cell);
    if (text)
        output.append(text);
}

void FormatInt32Argument(core::string& output, std::string_view format, const void* cell)
{
    int32_t value;
    std::memcpy(&value, cell, sizeof(value));
    uint64_t magnitude = value < 0 ? uint64_t(-int64_t(value)) : uint64_t(value);
    if (value < 0)
        output.push_back('-');
    const char select = format.empty() ? 0 : format[0];
    char buffer[24];
    switch (select)
    {
        case 'D':
        case 'd':
        {
            std::string_view digits = Digits(magnitude, buffer);
            AppendZeros(output, Precision(format, 0) - int(digits.size()));
            output.append(digits.data(), digits.size());
            return;
        }
        case 'F':
        case 'f':
        {
            std::string_view digits = Digits(magnitude, buffer);
            output.append(digits.data(), digits.size());
            int precision = Precision(format, 0);
            if (precision > 0)
            {
                output.push_back('.');
                AppendZeros(output, precision);
            }
            return;
        }
        case 'X':
        case 'x':
            AppendHex(output, magnitude, select == 'X', Precision(format, 0));
            return;
        case 'E':
        case 'e':
            AppendExponent(output, magnitude, Precision(format, 6), select, 3);
            return;
        default:
        {
            int precision = Precision(format, 10);
            // 10^precision, saturating: beyond 10^19 every 32-bit value is smaller.
            uint64_t limit = 1;
            for (int i = 0; i < precision && limit <= UINT64_MAX / 10; ++i)
                limit *= 10;
            if (precision >= 0 && precision < 20 && magnitude > limit)
                AppendExponent(output, magnitude, precision, select == 'G' ? 'E' : 'e', 2);
            else
            {
                std::string_view digits = Digits(magnitude, buffer);
                output.append(digits.data(), digits.size());
            }
            return;
        }
    }
}

core::string FormatWithPlaceholders(const char* format, const FormatArgumentsDescriptor& descriptor, const uint64_t* cells)
{
    core::string output(kMemTempAlloc);
    if (!format)
        return output;
    const char* p = format;
    while (*p)
    {
        const char c = *p;
        if (c == '}')
        {
            // "}}" and a lone '}' both give one '}'.
            output.push_back('}');
            p += p[1] == '}' ? 2 : 1;
            continue;
        }
        if (c != '{')
        {
            output.push_back(c);
            ++p;
            continue;
        }
        if (p[1] == '{')
        {
            output.push_back('{');
            p += 2;
            continue;
        }
        // The placeholder runs to the next single '}'; doubled braces inside are escapes.
        core::string inside(kMemTempAlloc);
        const char* q = p + 1;
        bool closed = false;
        while (*q)
        {
            if ((q[0] == '{' && q[1] == '{') || (q[0] == '}' && q[1] == '}'))
            {
                inside.push_back(q[0]);
                q += 2;
                continue;
            }
            if (q[0] == '}')
            {
                closed = true;
                break;
            }
            if (q[0] != '{')
                inside.push_back(q[0]);
            ++q;
        }
        if (!closed)
        {
            output.append(p);
            break;
        }
        const char* placeholderEnd = q + 1;
        std::string_view text(inside.data(), inside.size());
        size_t indexEnd = text.find_first_of(",:");
        std::string_view indexPart = text.substr(0, indexEnd);
        int width = 0;
        std::string_view formatText;
        if (indexEnd != std::string_view::npos)
        {
            size_t colon = text.find(':', indexEnd);
            if (text[indexEnd] == ',')
                width = ParseInt32(text.substr(indexEnd + 1, colon == std::string_view::npos ? std::string_view::npos : colon - indexEnd - 1));
            if (colon != std::string_view::npos)
                formatText = text.substr(colon + 1);
        }
        int64_t index = -1;
        if (!indexPart.empty() && IsDigit(indexPart[0]))
            index = ParseInt32(indexPart);
        else
            for (uint32_t i = 0; i < descriptor.count && i < 32; ++i)
                if ((descriptor.namedMask >> i) & 1)
                {
                    const NamedFormatArgument* named = reinterpret_cast<const NamedFormatArgument*>(cells[i]);
                    if (named && named->name && indexPart == std::string_view(named->name))
                    {
                        index = i;
                        break;
                    }
                }
        if (index < 0 || index >= int64_t(descriptor.count))
        {
            output.append(p, size_t(placeholderEnd - p));
            p = placeholderEnd;
            continue;
        }
        const bool isNamed = index < 32 && ((descriptor.namedMask >> index) & 1);
        const void* cell = isNamed ? reinterpret_cast<const void*>(cells[index]) : static_cast<const void*>(&cells[index]);
        core::string piece(kMemTempAlloc);
        descriptor.types[index].format(piece, formatText, cell);
        const int64_t magnitude = width < 0 ? -int64_t(width) : int64_t(width);
        const int64_t padding = magnitude - int64_t(piece.size());
        if (padding > 0 && width > 0)
            output.append(size_t(padding), ' ');
        output.append(piece);
        if (padding > 0 && width < 0)
            output.append(size_t(padding), ' ');
        p = placeholderEnd;
    }
    return output;
}
