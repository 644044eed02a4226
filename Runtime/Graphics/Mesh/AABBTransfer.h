#pragma once
// How a bounding box is stored: "AABB" of "m_Center" and "m_Extent", three floats each.
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Serialize/Transfers/ValueTransfers.h"

template <>
struct SerializeTraits<AABB>
{
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferOptimization() { return true; }
    static const char* GetTypeString(const void* = nullptr) { return "AABB"; }
    template <class TransferFunction>
    static void Transfer(AABB& box, TransferFunction& transfer)
    {
        transfer.Transfer(box.center, "m_Center");
        transfer.Transfer(box.extent, "m_Extent");
    }
};
