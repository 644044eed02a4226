#pragma once
// Bytes of a stored record laid by hand, little-endian, as the format's field tables give them:
// the fixtures that anchor a format without its writer.
#include <cstdint>
#include <cstring>
#include <vector>

struct HandLaidBytes
{
    std::vector<uint8_t> data;
    HandLaidBytes& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    HandLaidBytes& F32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    HandLaidBytes& U8(uint8_t v)
    {
        data.push_back(v);
        return *this;
    }
    HandLaidBytes& U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
    HandLaidBytes& Align()
    {
        while (data.size() % 4)
            data.push_back(0);
        return *this;
    }
    // A stored string: its length, its bytes, then padding to 4.
    HandLaidBytes& Text(const char* s)
    {
        U32(uint32_t(std::strlen(s)));
        for (const char* c = s; *c; ++c)
            data.push_back(uint8_t(*c));
        return Align();
    }
};
