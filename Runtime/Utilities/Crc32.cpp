#include "Runtime/Utilities/Crc32.h"
#include <array>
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
    for (; first != last; ++first)
        state = kCrc32Table[(state ^ *first) & 0xFF] ^ (state >> 8);
    return state;
}

uint32_t Crc32Update(uint32_t state, const uint16_t* first, const uint16_t* last)
{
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
    bool ascii = true;
    for (size_t i = 0; i < length && ascii; ++i)
        ascii = characters[i] < 128;
    if (ascii)
        return ~Crc32Update(0xFFFFFFFFu, characters, characters + length);

    // UTF-8 form, fed in pieces so that no buffer is needed.
    uint32_t state = 0xFFFFFFFFu;
    for (size_t i = 0; i < length;)
    {
        uint8_t bytes[4];
        const size_t n = EncodeNextUTF16AsUTF8(characters, length, i, bytes);
        state = Crc32Update(state, bytes, bytes + n);
    }
    return ~state;
}
