#pragma once
// A 128-bit hash value: content hashes, state hashes and GUID-like identifiers.
#include <cstdint>
#include <cstring>
#include "Runtime/Utilities/CoreString.h"

struct Hash128
{
    union
    {
        uint8_t bytes[16];
        uint32_t u32[4];
        uint64_t u64[2];
    } hashData;

    Hash128() { Reset(); }
    Hash128(uint64_t a, uint64_t b)
    {
        hashData.u64[0] = a;
        hashData.u64[1] = b;
    }

    void Reset() { std::memset(hashData.bytes, 0, sizeof(hashData.bytes)); }
    bool IsValid() const { return hashData.u64[0] != 0 || hashData.u64[1] != 0; }

    // The 16 bytes in order, two lower-case digits each.
    core::string ToString() const;
    // GUID text: each 32-bit word as eight digits, lowest nibble first.
    core::string ToHexString() const;

    friend bool operator==(const Hash128& a, const Hash128& b)
    {
        return a.hashData.u64[0] == b.hashData.u64[0] && a.hashData.u64[1] == b.hashData.u64[1];
    }
    friend bool operator!=(const Hash128& a, const Hash128& b) { return !(a == b); }
    friend bool operator<(const Hash128& a, const Hash128& b)
    {
        if (a.hashData.u64[0] != b.hashData.u64[0])
            return a.hashData.u64[0] < b.hashData.u64[0];
        return a.hashData.u64[1] < b.hashData.u64[1];
    }
};
static_assert(sizeof(Hash128) == 16, "Hash128 is stored as 16 bytes");

// Hash-container helpers: fold the words together.
inline uint64_t HashOfHash128(const Hash128& h) { return h.hashData.u64[0] ^ h.hashData.u64[1]; }
inline uint32_t HashOfGUIDBytes(const uint32_t words[4]) { return words[0] ^ words[1] ^ words[2] ^ words[3]; }

// 16 random bytes laid out as a version-4 UUID.
void GenerateGUID(uint8_t out[16]);
// Sets the version and variant bits of a GUID made of random bytes.
void MarkRandomGUID(uint8_t guid[16]);
