#pragma once
// Lays stored bytes by hand, little-endian, for the particle format fixtures.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

struct HandBytes
{
    std::vector<uint8_t> bytes;

    HandBytes& U8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    HandBytes& U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
    HandBytes& I32(int32_t v)
    {
        const uint32_t u = uint32_t(v);
        return U16(uint16_t(u)).U16(uint16_t(u >> 16));
    }
    HandBytes& F32(float v)
    {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return I32(int32_t(u));
    }
    HandBytes& Floats(std::initializer_list<float> values)
    {
        for (float v : values)
            F32(v);
        return *this;
    }
    HandBytes& Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
    // An AnimationCurve without keys: count 0, clamp before and after, rotation order 4.
    HandBytes& EmptyCurve() { return I32(0).I32(2).I32(2).I32(4); }
    // The default gradient: white keys 0 and 1 at times 0 and 65535, the rest zero, blend.
    HandBytes& DefaultGradient()
    {
        Floats({1, 1, 1, 1, 1, 1, 1, 1});
        for (int i = 2; i < 8; ++i)
            Floats({0, 0, 0, 0});
        for (int pass = 0; pass < 2; ++pass)
        {
            U16(0).U16(65535);
            for (int i = 2; i < 8; ++i)
                U16(0);
        }
        return I32(0).U8(2).U8(2).Align();
    }
};
