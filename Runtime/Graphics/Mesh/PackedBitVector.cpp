#include "Runtime/Graphics/Mesh/PackedBitVector.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace
{
class BitWriter
{
public:
    explicit BitWriter(uint8_t* data) : m_Data(data) {}
    void Write(uint32_t value, int bits)
    {
        int written = 0;
        while (written < bits)
        {
            const int n = std::min(8 - m_Bit, bits - written);
            m_Data[m_Index] |= uint8_t((value >> written) << m_Bit);
            written += n;
            m_Bit += n;
            if (m_Bit == 8)
                ++m_Index, m_Bit = 0;
        }
    }

private:
    uint8_t* m_Data;
    size_t m_Index = 0;
    int m_Bit = 0;
};

// Reads items lowest bit first. An item with eight bytes left from its first byte comes from
// one load; near the end the bytes it touches are taken one by one, and never a byte past them.
class BitReader
{
public:
    BitReader(const uint8_t* data, size_t size, uint64_t firstBit) : m_Data(data), m_Size(size), m_Bit(firstBit) {}
    uint32_t Read(int bits)
    {
        const uint64_t byte = m_Bit >> 3;
        uint64_t window = 0;
        if (byte + 8 <= m_Size) [[likely]]
            std::memcpy(&window, m_Data + byte, 8);
        else
            for (uint64_t i = byte, last = (m_Bit + uint64_t(bits) + 7) >> 3; i < last; ++i)
                window |= uint64_t(m_Data[i]) << (8 * (i - byte));
        window >>= m_Bit & 7;
        m_Bit += uint64_t(bits);
        return bits >= 32 ? uint32_t(window) : uint32_t(window & ((uint64_t(1) << bits) - 1));
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    uint64_t m_Bit;
};

size_t ByteCount(uint64_t bits, uint64_t items) { return size_t((bits * items + 7) / 8); }

// How many items from `first` on have eight bytes of data from their first byte: those need
// no bounds test of their own.
uint64_t ItemsWithWholeWindows(size_t size, uint64_t first, int bits)
{
    if (size < 8)
        return 0;
    const uint64_t last = (uint64_t(size - 8) * 8 + 7) / uint64_t(bits);
    return last < first ? 0 : last - first + 1;
}

// The quantised floats of whole-window items; N items a chunk (0: `items`), so the common
// counts get a loop of their own.
template <int N>
void UnpackWholeWindows(const uint8_t* data, uint64_t bit, int bits, double scale, double start, float* out, int items, int chunkStride,
                        int chunkCount)
{
    const int n = N > 0 ? N : items;
    const uint64_t mask = (uint64_t(1) << bits) - 1;
    for (int c = 0; c < chunkCount; ++c)
    {
        float* chunk = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(out) + size_t(c) * chunkStride);
        for (int i = 0; i < n; ++i, bit += uint64_t(bits))
        {
            uint64_t window;
            std::memcpy(&window, data + (bit >> 3), 8);
            chunk[i] = float(scale * double(uint32_t((window >> (bit & 7)) & mask)) + start);
        }
    }
}

int BitsFor(uint32_t value)
{
    int bits = 0;
    while (value != 0)
        ++bits, value >>= 1;
    return bits;
}
} // namespace

bool PackedBitVector::IsSound() const { return m_BitSize <= 32 && m_Data.size() >= ByteCount(m_BitSize, m_NumItems); }

void PackedBitVector::PackFloats(const float* values, int itemsPerChunk, int chunkStride, int chunkCount, int bitSize, bool adjustBitSize)
{
    auto item = [&](int c, int i) { return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(values) + size_t(c) * chunkStride)[i]; };
    float lo = std::numeric_limits<float>::infinity();
    float hi = -std::numeric_limits<float>::infinity();
    for (int c = 0; c < chunkCount; ++c)
        for (int i = 0; i < itemsPerChunk; ++i)
        {
            lo = std::min(lo, item(c, i));
            hi = std::max(hi, item(c, i));
        }
    m_Range = hi - lo;
    m_Start = lo;
    m_NumItems = uint32_t(itemsPerChunk * chunkCount);
    int bits = bitSize;
    if (m_Range > 0.0f && adjustBitSize)
        bits += std::max(int(std::ceil(std::log2(m_Range))), 0);
    bits = std::min(bits, 24);
    if (lo == hi)
        bits = 0;
    m_BitSize = uint8_t(bits);
    m_Data.clear();
    m_Data.resize_initialized(ByteCount(uint64_t(bits), m_NumItems));
    if (bits == 0)
        return;
    const float scale = m_Range > 0.0f ? 1.0f / m_Range : 0.0f;
    const uint32_t maximum = uint32_t((1u << bits) - 1);
    BitWriter writer(m_Data.data());
    for (int c = 0; c < chunkCount; ++c)
        for (int i = 0; i < itemsPerChunk; ++i)
        {
            float x = (item(c, i) - m_Start) * scale;
            if (!(x >= 0.0f))
                x = 0.0f; // NaN too
            if (x > 1.0f)
                x = 1.0f;
            const uint32_t q = std::min(uint32_t(float(maximum) * x + 0.5f), maximum);
            writer.Write(q, bits);
        }
}

void PackedBitVector::UnpackFloats(float* out, int itemsPerChunk, int chunkStride, int firstItem, int chunkCount) const
{
    const int bits = m_BitSize;
    double scale = m_Range;
    if (bits > 0)
        scale /= double((uint64_t(1) << bits) - 1);
    if (chunkCount == -1)
        chunkCount = itemsPerChunk > 0 ? int(m_NumItems / uint32_t(itemsPerChunk)) : 0;
    const double start = m_Start;
    if (bits == 0)
    {
        const float value = float(scale * 0.0 + start); // the same sum: a NaN range stays NaN, -0 becomes +0
        for (int c = 0; c < chunkCount; ++c)
        {
            float* chunk = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(out) + size_t(c) * chunkStride);
            for (int i = 0; i < itemsPerChunk; ++i)
                chunk[i] = value;
        }
        return;
    }
    int c = 0;
    if (itemsPerChunk > 0 && chunkCount > 0)
    {
        const uint64_t whole = ItemsWithWholeWindows(m_Data.size(), uint64_t(firstItem), bits) / uint64_t(itemsPerChunk);
        const int fast = int(std::min<uint64_t>(whole, uint64_t(chunkCount)));
        const uint64_t bit = uint64_t(firstItem) * bits;
        switch (itemsPerChunk)
        {
            case 1: UnpackWholeWindows<1>(m_Data.data(), bit, bits, scale, start, out, 1, chunkStride, fast); break;
            case 2: UnpackWholeWindows<2>(m_Data.data(), bit, bits, scale, start, out, 2, chunkStride, fast); break;
            case 3: UnpackWholeWindows<3>(m_Data.data(), bit, bits, scale, start, out, 3, chunkStride, fast); break;
            case 4: UnpackWholeWindows<4>(m_Data.data(), bit, bits, scale, start, out, 4, chunkStride, fast); break;
            default: UnpackWholeWindows<0>(m_Data.data(), bit, bits, scale, start, out, itemsPerChunk, chunkStride, fast); break;
        }
        c = fast;
    }
    BitReader reader(m_Data.data(), m_Data.size(), (uint64_t(firstItem) + uint64_t(c) * uint64_t(itemsPerChunk)) * bits);
    for (; c < chunkCount; ++c)
    {
        float* chunk = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(out) + size_t(c) * chunkStride);
        for (int i = 0; i < itemsPerChunk; ++i)
            chunk[i] = float(scale * double(reader.Read(bits)) + start);
    }
}

template <class T>
static void PackIntsOf(PackedBitVector& v, const T* values, uint32_t count)
{
    uint32_t largest = 0;
    for (uint32_t i = 0; i < count; ++i)
        largest = std::max<uint32_t>(largest, values[i]);
    const int bits = BitsFor(largest);
    v.m_NumItems = count;
    v.m_BitSize = uint8_t(bits);
    v.m_Data.clear();
    v.m_Data.resize_initialized(ByteCount(uint64_t(bits), count));
    BitWriter writer(v.m_Data.data());
    for (uint32_t i = 0; i < count && bits > 0; ++i)
        writer.Write(values[i], bits);
}

template <class T>
static void UnpackIntsOf(const PackedBitVector& v, T* out)
{
    BitReader reader(v.m_Data.data(), v.m_Data.size(), 0);
    for (uint32_t i = 0; i < v.m_NumItems; ++i)
        out[i] = T(v.m_BitSize > 0 ? reader.Read(v.m_BitSize) : 0);
}

void PackedBitVector::PackInts(const uint32_t* values, uint32_t count) { PackIntsOf(*this, values, count); }
void PackedBitVector::PackInts(const uint16_t* values, uint32_t count) { PackIntsOf(*this, values, count); }
void PackedBitVector::UnpackInts(uint32_t* out) const { UnpackIntsOf(*this, out); }
void PackedBitVector::UnpackInts(uint16_t* out) const { UnpackIntsOf(*this, out); }

void PackedBitVector::PackQuats(const Quaternionf* values, uint32_t count)
{
    m_NumItems = count;
    m_BitSize = 32;
    m_Data.clear();
    m_Data.resize_initialized(size_t(count) * 4);
    BitWriter writer(m_Data.data());
    for (uint32_t q = 0; q < count; ++q)
    {
        const float c[4] = {values[q].x, values[q].y, values[q].z, values[q].w};
        int largest = 0;
        for (int k = 1; k < 4; ++k)
            if (std::fabs(c[k]) > std::fabs(c[largest]))
                largest = k;
        writer.Write(uint32_t(largest + (c[largest] < 0.0f ? 4 : 0)), 3);
        for (int k = 1; k < 4; ++k)
        {
            const int index = (largest + k) % 4;
            const int bits = k == 1 ? 9 : 10;
            const float x = std::clamp((c[index] + 1.0f) * 0.5f, 0.0f, 1.0f);
            writer.Write(uint32_t(float((1u << bits) - 1) * x), bits);
        }
    }
}

void PackedBitVector::UnpackQuats(Quaternionf* out) const
{
    BitReader reader(m_Data.data(), m_Data.size(), 0);
    for (uint32_t q = 0; q < m_NumItems; ++q)
    {
        const uint32_t header = reader.Read(3);
        const int largest = int(header & 3);
        float c[4] = {};
        float sum = 0.0f;
        for (int k = 1; k < 4; ++k)
        {
            const int index = (largest + k) % 4;
            const int bits = k == 1 ? 9 : 10;
            c[index] = float(reader.Read(bits)) / (float((1u << bits) - 1) * 0.5f) - 1.0f;
            sum += c[index] * c[index];
        }
        c[largest] = std::sqrt(std::max(0.0f, 1.0f - sum));
        if (header & 4)
            c[largest] = -c[largest];
        out[q] = Quaternionf(c[0], c[1], c[2], c[3]);
    }
}

template <class TransferFunction>
void PackedBitVector::TransferFloatForm(TransferFunction& transfer)
{
    TRANSFER(m_NumItems);
    TRANSFER(m_Range);
    TRANSFER(m_Start);
    TRANSFER(m_Data);
    transfer.Align();
    TRANSFER(m_BitSize);
    transfer.Align();
}

template <class TransferFunction>
void PackedBitVector::TransferIntForm(TransferFunction& transfer)
{
    TRANSFER(m_NumItems);
    TRANSFER(m_Data);
    transfer.Align();
    TRANSFER(m_BitSize);
    transfer.Align();
}

template <class TransferFunction>
void PackedBitVector::TransferQuatForm(TransferFunction& transfer)
{
    TRANSFER(m_NumItems);
    TRANSFER(m_Data);
    transfer.Align();
    m_BitSize = 32;
}

#define VX_INSTANTIATE_PACKED_FORMS(backend, unused) \
    template void PackedBitVector::TransferFloatForm<backend>(backend&); \
    template void PackedBitVector::TransferIntForm<backend>(backend&); \
    template void PackedBitVector::TransferQuatForm<backend>(backend&);
VX_FOR_EACH_TRANSFER_BACKEND(VX_INSTANTIATE_PACKED_FORMS, 0)
