#pragma once
// Bit-packed arrays of quantised floats, small integers and unit quaternions: items one after
// another, each from its lowest bit, bytes filled from bit 0.
#include <cstdint>
#include "Runtime/Utilities/DynamicArray.h"

struct Quaternionf;

struct PackedBitVector
{
    uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    dynamic_array<uint8_t> m_Data{kMemDefault};
    uint8_t m_BitSize = 0;

    // Whether the data may be read: a bit size of at most 32 and enough bytes for every item.
    bool IsSound() const;

    void PackFloats(const float* values, int itemsPerChunk, int chunkStride, int chunkCount, int bitSize, bool adjustBitSize);
    // chunkCount -1: every chunk.
    void UnpackFloats(float* out, int itemsPerChunk, int chunkStride, int firstItem = 0, int chunkCount = -1) const;
    void PackInts(const uint32_t* values, uint32_t count);
    void PackInts(const uint16_t* values, uint32_t count);
    void UnpackInts(uint32_t* out) const;
    void UnpackInts(uint16_t* out) const;
    void PackQuats(const Quaternionf* values, uint32_t count);
    void UnpackQuats(Quaternionf* out) const;

    template <class TransferFunction>
    void TransferFloatForm(TransferFunction& transfer);
    template <class TransferFunction>
    void TransferIntForm(TransferFunction& transfer);
    template <class TransferFunction>
    void TransferQuatForm(TransferFunction& transfer);
};

// The three stored forms, each its own type in type trees.
struct PackedFloatVector : PackedBitVector
{
    static const char* GetTypeString() { return "PackedBitVector"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer) { TransferFloatForm(transfer); }
};
struct PackedIntVector : PackedBitVector
{
    static const char* GetTypeString() { return "PackedBitVector"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer) { TransferIntForm(transfer); }
};
struct PackedQuatVector : PackedBitVector
{
    static const char* GetTypeString() { return "PackedBitVector"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer) { TransferQuatForm(transfer); }
};
