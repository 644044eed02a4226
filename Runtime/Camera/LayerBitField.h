#pragma once
// A 32-layer mask as every component stores it: a "BitField" of version 2 holding "m_Bits".
// Copy the mask in, transfer, copy it back out.
#include <cstdint>
#include <type_traits>
#include "Runtime/Serialize/SerializeTypes.h"

struct LayerBitField
{
    uint32_t m_Bits = ~0u;
    static const char* GetTypeString() { return "BitField"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Bits, "m_Bits", TransferMetaFlags(0x400001));
        // A version-1 mask with layer 5 set also covers layers 16-31.
        if constexpr (std::is_same_v<TransferFunction, ConvertingBinaryRead>)
            if (transfer.IsOldVersion(1) && (m_Bits & 32u) != 0)
                m_Bits |= 0xFFFF0000u;
    }
};
