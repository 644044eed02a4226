#include "Runtime/Utilities/Hash128.h"
#include <sys/random.h>
#include "Runtime/Utilities/Word.h"

core::string Hash128::ToString() const
{
    char text[32];
    BytesToHex(hashData.bytes, 16, text);
    return core::string(text, 32, kMemString);
}

core::string Hash128::ToHexString() const
{
    static const char kDigits[] = "0123456789abcdef";
    char text[32];
    for (int word = 0; word < 4; ++word)
    {
        uint32_t w = hashData.u32[word];
        for (int nibble = 0; nibble < 8; ++nibble)
            text[word * 8 + nibble] = kDigits[(w >> (4 * nibble)) & 15];
    }
    return core::string(text, 32, kMemString);
}

void GenerateGUID(uint8_t out[16])
{
    size_t filled = 0;
    while (filled < 16)
    {
        ssize_t n = getrandom(out + filled, 16 - filled, 0);
        if (n <= 0)
            break;
        filled += size_t(n);
    }
    // Should the random source fail, a zero GUID would be mistaken for "none";
    // mix the address and a counter in instead.
    if (filled < 16)
    {
        static uint64_t counter = 0;
        uint64_t a = reinterpret_cast<uintptr_t>(out) ^ (++counter * 0x9e3779b97f4a7c15ULL);
        for (size_t i = filled; i < 16; ++i, a = a * 6364136223846793005ULL + 1442695040888963407ULL)
            out[i] = uint8_t(a >> 56);
    }
    MarkRandomGUID(out);
}

void MarkRandomGUID(uint8_t guid[16])
{
    guid[6] = uint8_t((guid[6] & 0x0F) | 0x40);
    guid[8] = uint8_t((guid[8] & 0x3F) | 0x80);
}
