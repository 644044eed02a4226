#include "Runtime/Utilities/Crc32.h"
#include <array>
#include <cstring>
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Runtime/Utilities/UnicodeConversion.h"

namespace
{
constexpr uint32_t kPolynomial = 0x04C11DB7u;
constexpr uint32_t kReflectedPolynomial = 0xEDB88320u;

constexpr std::array<uint32_t, 256> MakeReflectedTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ kReflectedPolynomial : c >> 1;
        table[i] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kTable = MakeReflectedTable();

// Slicing by eight: table k advances a byte through k further zero bytes, so eight bytes cost
// eight independent lookups instead of a chain of eight.
constexpr std::array<std::array<uint32_t, 256>, 8> MakeSlices()
{
    std::array<std::array<uint32_t, 256>, 8> slices{};
    slices[0] = kTable;
    for (int k = 1; k < 8; ++k)
        for (uint32_t i = 0; i < 256; ++i)
            slices[k][i] = (slices[k - 1][i] >> 8) ^ kTable[slices[k - 1][i] & 0xFF];
    return slices;
}
constexpr std::array<std::array<uint32_t, 256>, 8> kSlices = MakeSlices();

// Eight bytes, the first in the low byte of `lo` (little-endian order of the stream).
inline uint32_t StepEight(uint32_t state, uint32_t lo, uint32_t hi)
{
    lo ^= state;
    return kSlices[7][lo & 0xFF] ^ kSlices[6][(lo >> 8) & 0xFF] ^ kSlices[5][(lo >> 16) & 0xFF] ^ kSlices[4][lo >> 24] ^ kSlices[3][hi & 0xFF] ^
           kSlices[2][(hi >> 8) & 0xFF] ^ kSlices[1][(hi >> 16) & 0xFF] ^ kSlices[0][hi >> 24];
}

inline uint32_t Bytes4(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
inline uint32_t Lows4(const uint16_t* p) { return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 | uint32_t(uint8_t(p[3])) << 24; }

uint32_t Reflect(uint32_t value, int bits)
{
    uint32_t r = 0;
    for (int i = 0; i < bits; ++i)
        if (value & (1u << i))
            r |= 1u << (bits - 1 - i);
    return r;
}

uint32_t gRuntimeTable[256];
bool gRuntimeTableReady = false;

void InitRuntimeCrc32Table(void*)
{
    BuildCrc32TableFromPolynomial(gRuntimeTable);
    gRuntimeTableReady = true;
}

RuntimeInitCleanupNode gCrc32TableNode;
REGISTER_RUNTIME_INIT_CLEANUP(gCrc32TableNode, InitRuntimeCrc32Table, nullptr, -1, nullptr);
} // namespace

const uint32_t kCrc32Table[256] = {
#define VX_CRC_ROW(i) kTable[i], kTable[i + 1], kTable[i + 2], kTable[i + 3], kTable[i + 4], kTable[i + 5], kTable[i + 6], kTable[i + 7]
    VX_CRC_ROW(0),
    VX_CRC_ROW(8),
    VX_CRC_ROW(16),
    VX_CRC_ROW(24),
    VX_CRC_ROW(32),
    VX_CRC_ROW(40),
    VX_CRC_ROW(48),
    VX_CRC_ROW(56),
    VX_CRC_ROW(64),
    VX_CRC_ROW(72),
    VX_CRC_ROW(80),
    VX_CRC_ROW(88),
    VX_CRC_ROW(96),
    VX_CRC_ROW(104),
    VX_CRC_ROW(112),
    VX_CRC_ROW(120),
    VX_CRC_ROW(128),
    VX_CRC_ROW(136),
    VX_CRC_ROW(144),
    VX_CRC_ROW(152),
    VX_CRC_ROW(160),
    VX_CRC_ROW(168),
    VX_CRC_ROW(176),
    VX_CRC_ROW(184),
    VX_CRC_ROW(192),
    VX_CRC_ROW(200),
    VX_CRC_ROW(208),
    VX_CRC_ROW(216),
    VX_CRC_ROW(224),
    VX_CRC_ROW(232),
    VX_CRC_ROW(240),
    VX_CRC_ROW(248),
#undef VX_CRC_ROW
};

void BuildCrc32TableFromPolynomial(uint32_t table[256])
{
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t c = Reflect(i, 8) << 24;
        for (int k = 0; k < 8; ++k)
            c = (c & 0x80000000u) ? (c << 1) ^ kPolynomial : c << 1;
        table[i] = Reflect(c, 32);
    }
}

const uint32_t* GetRuntimeCrc32Table() { return gRuntimeTableReady ? gRuntimeTable : nullptr; }

uint32_t Crc32Update(uint32_t state, const uint8_t* first, const uint8_t* last)
{
    for (; last - first >= 8; first += 8)
        state = StepEight(state, Bytes4(first), Bytes4(first + 4));
    for (; first != last; ++first)
        state = kCrc32Table[(state ^ *first) & 0xFF] ^ (state >> 8);
    return state;
}

uint32_t Crc32Update(uint32_t state, const uint16_t* first, const uint16_t* last)
{
    for (; last - first >= 8; first += 8)
        state = StepEight(state, Lows4(first), Lows4(first + 4));
    for (; first != last; ++first)
        state = kCrc32Table[(state ^ uint8_t(*first)) & 0xFF] ^ (state >> 8);
    return state;
}

uint32_t ComputeCrc32(const void* data, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    return ~Crc32Update(0xFFFFFFFFu, p, p + size);
}

uint32_t PropertyNameHash(const uint16_t* characters, size_t length)
{
    // The UTF-8 form: eight ASCII units at a time are their low bytes; any other code point is
    // encoded on its own.
    constexpr uint64_t kNotAscii = 0xFF80FF80FF80FF80ull;
    auto lows = [](uint64_t four) { return uint32_t((four & 0xFF) | ((four >> 8) & 0xFF00) | ((four >> 16) & 0xFF0000) | ((four >> 24) & 0xFF000000)); };
    uint32_t state = 0xFFFFFFFFu;
    size_t i = 0;
    while (i < length)
    {
        if (length - i >= 8)
        {
            uint64_t a, b;
            std::memcpy(&a, characters + i, 8);
            std::memcpy(&b, characters + i + 4, 8);
            if (((a | b) & kNotAscii) == 0)
            {
                state = StepEight(state, lows(a), lows(b));
                i += 8;
                continue;
            }
        }
        if (characters[i] < 128)
        {
            state = kCrc32Table[(state ^ uint8_t(characters[i++])) & 0xFF] ^ (state >> 8);
            continue;
        }
        uint8_t bytes[4];
        const size_t n = EncodeNextUTF16AsUTF8(characters, length, i, bytes);
        state = Crc32Update(state, bytes, bytes + n);
    }
    return ~state;
}
