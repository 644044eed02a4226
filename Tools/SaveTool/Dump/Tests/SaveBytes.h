// Binary save bytes laid by hand for the save tool's tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace savetest
{
using B = std::vector<uint8_t>;

// A string value in two-byte form.
inline B Str(const std::u16string& text)
{
    B b = {1};
    int32_t n = int32_t(text.size());
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(uint32_t(n) >> (8 * i)));
    for (char16_t c : text)
    {
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 8));
    }
    return b;
}
inline B Int(int32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
inline B operator+(B a, const B& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
} // namespace savetest
