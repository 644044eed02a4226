#include "Runtime/Utilities/SpookyHash.h"
#include <cstring>
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/UnalignedLoad.h"

namespace
{
constexpr size_t kNumVars = 12;
constexpr size_t kBlockSize = kNumVars * 8;    // 96
constexpr size_t kBufferSize = 2 * kBlockSize; // inputs below this take the short path
constexpr uint64_t kConst = 0xdeadbeefdeadbeefULL;

inline uint64_t Rot64(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

inline void Mix(const uint64_t* data, uint64_t* s)
{
    static constexpr int kRot[kNumVars] = {11, 32, 43, 31, 17, 28, 39, 57, 55, 54, 22, 46};
    for (size_t i = 0; i < kNumVars; ++i)
    {
        uint64_t& si = s[i];
        uint64_t& s1 = s[(i + 1) % kNumVars];
        uint64_t& s2 = s[(i + 2) % kNumVars];
        uint64_t& s10 = s[(i + 10) % kNumVars];
        uint64_t& s11 = s[(i + 11) % kNumVars];
        si += data[i];
        s2 ^= s10;
        s11 ^= si;
        si = Rot64(si, kRot[i]);
        s11 += s1;
    }
}

inline void EndPartial(uint64_t* h)
{
    static constexpr int kRot[kNumVars] = {44, 15, 34, 21, 38, 33, 10, 13, 38, 53, 42, 54};
    for (size_t i = 0; i < kNumVars; ++i)
    {
        uint64_t& h1 = h[(i + 1) % kNumVars];
        uint64_t& h2 = h[(i + 2) % kNumVars];
        uint64_t& h11 = h[(i + 11) % kNumVars];
        h11 += h1;
        h2 ^= h11;
        h1 = Rot64(h1, kRot[i]);
    }
}

inline void End(const uint64_t* data, uint64_t* h)
{
    for (size_t i = 0; i < kNumVars; ++i)
        h[i] += data[i];
    EndPartial(h);
    EndPartial(h);
    EndPartial(h);
}

inline void ShortMix(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    h2 = Rot64(h2, 50);
    h2 += h3;
    h0 ^= h2;
    h3 = Rot64(h3, 52);
    h3 += h0;
    h1 ^= h3;
    h0 = Rot64(h0, 30);
    h0 += h1;
    h2 ^= h0;
    h1 = Rot64(h1, 41);
    h1 += h2;
    h3 ^= h1;
    h2 = Rot64(h2, 54);
    h2 += h3;
    h0 ^= h2;
    h3 = Rot64(h3, 48);
    h3 += h0;
    h1 ^= h3;
    h0 = Rot64(h0, 38);
    h0 += h1;
    h2 ^= h0;
    h1 = Rot64(h1, 37);
    h1 += h2;
    h3 ^= h1;
    h2 = Rot64(h2, 62);
    h2 += h3;
    h0 ^= h2;
    h3 = Rot64(h3, 34);
    h3 += h0;
    h1 ^= h3;
    h0 = Rot64(h0, 5);
    h0 += h1;
    h2 ^= h0;
    h1 = Rot64(h1, 36);
    h1 += h2;
    h3 ^= h1;
}

inline void ShortEnd(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    h3 ^= h2;
    h2 = Rot64(h2, 15);
    h3 += h2;
    h0 ^= h3;
    h3 = Rot64(h3, 52);
    h0 += h3;
    h1 ^= h0;
    h0 = Rot64(h0, 26);
    h1 += h0;
    h2 ^= h1;
    h1 = Rot64(h1, 51);
    h2 += h1;
    h3 ^= h2;
    h2 = Rot64(h2, 28);
    h3 += h2;
    h0 ^= h3;
    h3 = Rot64(h3, 9);
    h0 += h3;
    h1 ^= h0;
    h0 = Rot64(h0, 47);
    h1 += h0;
    h2 ^= h1;
    h1 = Rot64(h1, 54);
    h2 += h1;
    h3 ^= h2;
    h2 = Rot64(h2, 32);
    h3 += h2;
    h0 ^= h3;
    h3 = Rot64(h3, 25);
    h0 += h3;
    h1 ^= h0;
    h0 = Rot64(h0, 63);
    h1 += h0;
}

void Short(const uint8_t* p, size_t length, uint64_t* hash1, uint64_t* hash2)
{
    uint64_t a = *hash1, b = *hash2, c = kConst, d = kConst;
    size_t remainder = length % 32;
    if (length > 15)
    {
        const uint8_t* end = p + (length / 32) * 32;
        for (; p < end; p += 32)
        {
            c += LoadUnaligned64(p);
            d += LoadUnaligned64(p + 8);
            ShortMix(a, b, c, d);
            a += LoadUnaligned64(p + 16);
            b += LoadUnaligned64(p + 24);
        }
        if (remainder >= 16)
        {
            c += LoadUnaligned64(p);
            d += LoadUnaligned64(p + 8);
            ShortMix(a, b, c, d);
            p += 16;
            remainder -= 16;
        }
    }

    d += uint64_t(length) << 56;
    switch (remainder)
    {
        case 15: d += uint64_t(p[14]) << 48; [[fallthrough]];
        case 14: d += uint64_t(p[13]) << 40; [[fallthrough]];
        case 13: d += uint64_t(p[12]) << 32; [[fallthrough]];
        case 12:
            d += LoadUnaligned32(p + 8);
            c += LoadUnaligned64(p);
            break;
        case 11: d += uint64_t(p[10]) << 16; [[fallthrough]];
        case 10: d += uint64_t(p[9]) << 8; [[fallthrough]];
        case 9: d += uint64_t(p[8]); [[fallthrough]];
        case 8: c += LoadUnaligned64(p); break;
        case 7: c += uint64_t(p[6]) << 48; [[fallthrough]];
        case 6: c += uint64_t(p[5]) << 40; [[fallthrough]];
        case 5: c += uint64_t(p[4]) << 32; [[fallthrough]];
        case 4: c += LoadUnaligned32(p); break;
        case 3: c += uint64_t(p[2]) << 16; [[fallthrough]];
        case 2: c += uint64_t(p[1]) << 8; [[fallthrough]];
        case 1: c += uint64_t(p[0]); break;
        case 0:
            c += kConst;
            d += kConst;
            break;
    }
    ShortEnd(a, b, c, d);
    *hash1 = a;
    *hash2 = b;
}
} // namespace

void SpookyHash::Hash128(const void* data, size_t length, uint64_t* hash1, uint64_t* hash2)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (length < kBufferSize)
    {
        Short(p, length, hash1, hash2);
        return;
    }

    uint64_t h[kNumVars];
    for (size_t i = 0; i < kNumVars; i += 3)
    {
        h[i] = *hash1;
        h[i + 1] = *hash2;
        h[i + 2] = kConst;
    }

    uint64_t block[kNumVars];
    const uint8_t* end = p + (length / kBlockSize) * kBlockSize;
    for (; p < end; p += kBlockSize)
    {
        std::memcpy(block, p, kBlockSize);
        Mix(block, h);
    }

    // The last partial block is zero-padded and carries its length in its final byte.
    size_t remainder = length - size_t(end - static_cast<const uint8_t*>(data));
    uint8_t* tail = reinterpret_cast<uint8_t*>(block);
    std::memcpy(tail, end, remainder);
    std::memset(tail + remainder, 0, kBlockSize - remainder);
    tail[kBlockSize - 1] = uint8_t(remainder);
    End(block, h);
    *hash1 = h[0];
    *hash2 = h[1];
}

::Hash128 SpookyHash::Hash128Of(const void* data, size_t length)
{
    ::Hash128 result;
    Append(data, length, result);
    return result;
}

void SpookyHash::Append(const void* data, size_t length, ::Hash128& inOut)
{
    Hash128(data, length, &inOut.hashData.u64[0], &inOut.hashData.u64[1]);
}
