#pragma once
// Lenient conversion between UTF-8 engine text and UTF-16 text layout and managed
// strings. Neither produces surrogate pairs from UTF-8 nor rejects UTF-16.
#include <cstddef>
#include <cstdint>

// `output` has room for one unit per input byte. A sequence cut off by the end stops the
// conversion with success; an ill-formed one fails with a count of 0. Surrogate code points
// and those above U+FFFF become U+FFFD.
bool ConvertUTF8ToUTF16(const char* source, size_t length, uint16_t* output, int* outLength);
// `output` has room for 4 bytes per unit. Pairs join; a lone surrogate becomes U+FFFD.
bool ConvertUTF16ToUTF8(const uint16_t* source, size_t count, char* output, size_t* outBytes);

// The code point at units[i] as UTF-8 (the bytes written); `i` moves past it.
inline size_t EncodeNextUTF16AsUTF8(const uint16_t* units, size_t count, size_t& i, uint8_t out[4])
{
    uint32_t c = units[i++];
    if (c >= 0xD800 && c <= 0xDBFF && i < count && units[i] >= 0xDC00 && units[i] <= 0xDFFF)
        c = 0x10000 + ((c - 0xD800) << 10) + (units[i++] - 0xDC00);
    else if (c >= 0xD800 && c <= 0xDFFF)
        c = 0xFFFD; // encoded by itself it would be UTF-8 that ConvertUTF8ToUTF16 rejects
    if (c < 0x80)
    {
        out[0] = uint8_t(c);
        return 1;
    }
    if (c < 0x800)
    {
        out[0] = uint8_t(0xC0 | (c >> 6));
        out[1] = uint8_t(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000)
    {
        out[0] = uint8_t(0xE0 | (c >> 12));
        out[1] = uint8_t(0x80 | ((c >> 6) & 0x3F));
        out[2] = uint8_t(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = uint8_t(0xF0 | (c >> 18));
    out[1] = uint8_t(0x80 | ((c >> 12) & 0x3F));
    out[2] = uint8_t(0x80 | ((c >> 6) & 0x3F));
    out[3] = uint8_t(0x80 | (c & 0x3F));
    return 4;
}
