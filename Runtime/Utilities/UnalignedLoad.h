#pragma once
// Reads of little-endian words at any address, for hashing byte streams.
#include <cstdint>
#include <cstring>

inline uint64_t LoadUnaligned64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline uint32_t LoadUnaligned32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
