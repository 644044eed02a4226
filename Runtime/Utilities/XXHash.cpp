#include "Runtime/Utilities/XXHash.h"
#include "Runtime/Utilities/UnalignedLoad.h"

namespace
{
constexpr uint32_t kPrime1 = 2654435761u, kPrime2 = 2246822519u, kPrime3 = 3266489917u, kPrime4 = 668265263u, kPrime5 = 374761393u;

inline uint32_t Rotl(uint32_t v, int r) { return (v << r) | (v >> (32 - r)); }
inline uint32_t Round(uint32_t acc, uint32_t input) { return Rotl(acc + input * kPrime2, 13) * kPrime1; }
} // namespace

uint32_t ComputeXXHash32(const void* data, size_t length, uint32_t seed)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const uint8_t* end = p + length;
    uint32_t h;
    if (length >= 16)
    {
        uint32_t v1 = seed + kPrime1 + kPrime2, v2 = seed + kPrime2, v3 = seed, v4 = seed - kPrime1;
        for (; p + 16 <= end; p += 16)
        {
            v1 = Round(v1, LoadUnaligned32(p));
            v2 = Round(v2, LoadUnaligned32(p + 4));
            v3 = Round(v3, LoadUnaligned32(p + 8));
            v4 = Round(v4, LoadUnaligned32(p + 12));
        }
        h = Rotl(v1, 1) + Rotl(v2, 7) + Rotl(v3, 12) + Rotl(v4, 18);
    }
    else
        h = seed + kPrime5;
    h += uint32_t(length);
    for (; p + 4 <= end; p += 4)
        h = Rotl(h + LoadUnaligned32(p) * kPrime3, 17) * kPrime4;
    for (; p < end; ++p)
        h = Rotl(h + *p * kPrime5, 11) * kPrime1;
    h ^= h >> 15;
    h *= kPrime2;
    h ^= h >> 13;
    h *= kPrime3;
    h ^= h >> 16;
    return h;
}
