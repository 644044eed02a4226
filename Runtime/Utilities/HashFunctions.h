#pragma once
// Hashes of the engine's flat hash containers: 32-bit results, well mixed in
// the upper 30 bits (the two low bits are cleared when stored).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include "Runtime/Utilities/CoreString.h"

namespace core
{
// Robert Jenkins' 32-bit integer hash.
inline uint32_t HashInteger32(uint32_t k)
{
    k = (k + 0x7ed55d16u) + (k << 12);
    k = (k ^ 0xc761c23cu) ^ (k >> 19);
    k = (k + 0x165667b1u) + (k << 5);
    k = (k + 0xd3a2646cu) ^ (k << 9);
    k = (k + 0xfd7046c5u) + (k << 3);
    k = (k ^ 0xb55a4f09u) ^ (k >> 16);
    return k;
}

// 32-bit FNV-1a over bytes.
inline uint32_t HashFNV1a32(const void* data, size_t length)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < length; ++i)
    {
        h ^= p[i];
        h *= 16777619u;
    }
    return h;
}

// Low 32 bits of the address times a fixed odd constant.
inline uint32_t HashPointer(const void* p)
{
    return uint32_t(uintptr_t(p)) * 0x5497FDB5u;
}

template <typename T, typename Enable = void>
struct hash;

template <typename T>
struct hash<T, std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>>>
{
    uint32_t operator()(T value) const
    {
        if constexpr (sizeof(T) <= 4)
            return HashInteger32(uint32_t(value));
        else
        {
            uint64_t v = uint64_t(value);
            return HashInteger32(uint32_t(v) ^ HashInteger32(uint32_t(v >> 32)));
        }
    }
};

template <typename T>
struct hash<T*>
{
    uint32_t operator()(const T* p) const { return HashPointer(p); }
};

template <>
struct hash<string>
{
    uint32_t operator()(const string& s) const { return HashFNV1a32(s.data(), s.size()); }
    uint32_t operator()(std::string_view s) const { return HashFNV1a32(s.data(), s.size()); }
    uint32_t operator()(const char* s) const { return HashFNV1a32(s, string::Length(s)); }
};
}
