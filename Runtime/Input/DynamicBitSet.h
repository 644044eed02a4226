#pragma once
// A run-time sized set of bits over labelled words (the input manager's key states).
#include <cstddef>
#include <cstdint>
#include "Runtime/Utilities/DynamicArray.h"

class DynamicBitSet
{
public:
    explicit DynamicBitSet(MemLabelId label = kMemDefault) : m_Words(label) {}

    void resize(size_t bitCount)
    {
        m_Words.resize_filled((bitCount + 31) / 32, 0u);
        m_BitCount = bitCount;
    }
    size_t size() const { return m_BitCount; }
    bool test(size_t bit) const { return (m_Words[bit >> 5] >> (bit & 31)) & 1u; }
    void set(size_t bit) { m_Words[bit >> 5] |= 1u << (bit & 31); }
    void reset(size_t bit) { m_Words[bit >> 5] &= ~(1u << (bit & 31)); }
    void reset()
    {
        for (uint32_t& word : m_Words)
            word = 0;
    }

private:
    dynamic_array<uint32_t> m_Words;
    size_t m_BitCount = 0;
};
