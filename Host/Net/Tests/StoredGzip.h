#pragma once
// A gzip stream laid by hand: the header, one stored deflate block, CRC-32 and size.
#include <zlib.h>
#include <cstdint>
#include <string>
#include <vector>

inline std::vector<uint8_t> StoredGzip(const std::string& text)
{
    std::vector<uint8_t> bytes = {0x1f, 0x8b, 0x08, 0x00, 0, 0, 0, 0, 0x00, 0xff, 0x01};
    const uint16_t length = (uint16_t)text.size();
    bytes.push_back((uint8_t)length);
    bytes.push_back((uint8_t)(length >> 8));
    bytes.push_back((uint8_t)~length);
    bytes.push_back((uint8_t)(~length >> 8));
    bytes.insert(bytes.end(), text.begin(), text.end());
    const uLong crc = crc32(0, (const Bytef*)text.data(), (uInt)text.size());
    for (int i = 0; i < 4; ++i)
        bytes.push_back((uint8_t)(crc >> (8 * i)));
    for (int i = 0; i < 4; ++i)
        bytes.push_back((uint8_t)(text.size() >> (8 * i)));
    return bytes;
}
