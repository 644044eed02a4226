#include "Runtime/Utilities/UnicodeConversion.h"
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// Trailing bytes by lead byte; 4 and 5 mark the old long forms, never well-formed.
int TrailingBytes(uint8_t lead)
{
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 1;
    if (lead < 0xF0)
        return 2;
    if (lead < 0xF8)
        return 3;
    if (lead < 0xFC)
        return 4;
    return 5;
}

bool WellFormed(const uint8_t* s, int trailing)
{
    const uint8_t lead = s[0];
    if ((lead >= 0x80 && lead <= 0xC1) || lead >= 0xF5)
        return false;
    for (int i = 1; i <= trailing; ++i)
        if (s[i] < 0x80 || s[i] > 0xBF)
            return false;
    switch (lead)
    {
        case 0xE0: return s[1] >= 0xA0;
        case 0xED: return s[1] < 0xA0;
        case 0xF0: return s[1] >= 0x90;
        case 0xF4: return s[1] < 0x90;
        default: return true;
    }
}

uint64_t Load64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}
} // namespace

bool ConvertUTF8ToUTF16(const char* source, size_t length, uint16_t* output, int* outLength)
{
    const uint8_t* s = reinterpret_cast<const uint8_t*>(source);
    const uint8_t* end = s + length;
    uint16_t* out = output;
    while (s < end)
    {
        // Runs of ASCII, sixteen then eight bytes at a time.
#if defined(__SSE2__)
        while (end - s >= 16)
        {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            if (_mm_movemask_epi8(bytes) != 0)
                break;
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
            out += 16;
            s += 16;
        }
#endif
        while (end - s >= 8 && (Load64(s) & 0x8080808080808080ull) == 0)
        {
            for (int i = 0; i < 8; ++i)
                out[i] = s[i];
            out += 8;
            s += 8;
        }
        if (s == end)
            break;
        const uint8_t lead = *s;
        if (lead < 0x80)
        {
            *out++ = lead;
            ++s;
            continue;
        }
        // The common two- and three-byte forms first, checked inline.
        if (lead >= 0xC2 && lead <= 0xDF)
        {
            if (end - s < 2)
                break;
            if ((s[1] & 0xC0) != 0x80)
            {
                *outLength = 0;
                return false;
            }
            *out++ = uint16_t(((lead & 0x1F) << 6) | (s[1] & 0x3F));
            s += 2;
            continue;
        }
        if ((lead & 0xF0) == 0xE0)
        {
            if (end - s < 3)
                break;
            const uint8_t b1 = s[1], b2 = s[2];
            // E0 needs b1 >= A0 (not overlong), ED b1 < A0 (no surrogates).
            if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80 || (lead == 0xE0 && b1 < 0xA0) || (lead == 0xED && b1 >= 0xA0))
            {
                *outLength = 0;
                return false;
            }
            *out++ = uint16_t(((lead & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
            s += 3;
            continue;
        }
        const int trailing = TrailingBytes(lead);
        if (end - s <= trailing)
            break;
        if (!WellFormed(s, trailing))
        {
            *outLength = 0;
            return false;
        }
        uint32_t c = lead & (0x7F >> (trailing + 1));
        for (int i = 1; i <= trailing; ++i)
            c = (c << 6) | (s[i] & 0x3F);
        s += trailing + 1;
        *out++ = (c >= 0xD800 && c <= 0xDFFF) || c > 0xFFFF ? 0xFFFD : uint16_t(c);
    }
    *outLength = int(out - output);
    return true;
}

bool ConvertUTF16ToUTF8(const uint16_t* units, size_t count, char* output, size_t* outBytes)
{
    uint8_t* out = reinterpret_cast<uint8_t*>(output);
    size_t n = 0;
    for (size_t i = 0; i < count;)
        n += EncodeNextUTF16AsUTF8(units, count, i, out + n);
    *outBytes = n;
    return true;
}
