#pragma once
// A 32-layer mask as lights and reflection probes store it: a "BitField" of version 2 holding
// "m_Bits". Copy the mask in, transfer, copy it back out.
#include <cstdint>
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
    }
};
