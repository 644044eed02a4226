// Crunch containers laid out field by field for the unpacking and load-job tests.
#pragma once
#include <zlib.h>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace crunchtest
{
inline void Put16(std::vector<uint8_t>& f, size_t at, uint32_t v)
{
    f[at] = uint8_t(v);
    f[at + 1] = uint8_t(v >> 8);
}
inline void Put32(std::vector<uint8_t>& f, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        f[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// One level of one face: every byte the same, so each lands where it can be recognised.
inline std::vector<uint8_t> Fill(size_t size, int level, int face) { return std::vector<uint8_t>(size, uint8_t(0x10 * (level + 1) + face)); }

// A container laid out field by field: the 32-byte header, the (offset, size) table in
// level-major order, then each entry deflated.
inline std::vector<uint8_t> MakeFile(uint8_t code, int levels, int faces, int width, int height, size_t bytesPerBlock)
{
    std::vector<uint8_t> f(32 + size_t(levels * faces) * 8, 0);
    std::memcpy(f.data(), "VXCR", 4);
    Put16(f, 4, 32);
    Put16(f, 6, 1);
    Put32(f, 8, 1);
    f[12] = code;
    f[13] = uint8_t(levels);
    f[14] = uint8_t(faces);
    Put16(f, 16, uint32_t(width));
    Put16(f, 18, uint32_t(height));
    Put32(f, 24, 32);
    for (int level = 0; level < levels; ++level)
        for (int face = 0; face < faces; ++face)
        {
            const int w = std::max(1, width >> level), h = std::max(1, height >> level);
            const std::vector<uint8_t> data = Fill(size_t((w + 3) / 4) * size_t((h + 3) / 4) * bytesPerBlock, level, face);
            uLongf stored = compressBound(uLong(data.size()));
            std::vector<uint8_t> deflated(stored);
            compress(deflated.data(), &stored, data.data(), uLong(data.size()));
            Put32(f, 32 + size_t(level * faces + face) * 8, uint32_t(f.size()));
            Put32(f, 36 + size_t(level * faces + face) * 8, uint32_t(stored));
            f.insert(f.end(), deflated.begin(), deflated.begin() + long(stored));
        }
    Put32(f, 20, uint32_t(f.size()));
    return f;
}
} // namespace crunchtest
