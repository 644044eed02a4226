#pragma once
// The stored form of a float rectangle: "x", "y", "width", "height".
#include "Runtime/Serialize/Transfers/ValueTransfers.h"
#include "Runtime/Transform/RectTransform.h"

template <>
struct SerializeTraits<Rectf> : SerializeTraitsFloatFields<Rectf>
{
    static const char* GetTypeString(const void* = nullptr) { return "Rectf"; }
    template <class TransferFunction>
    static void Transfer(Rectf& r, TransferFunction& transfer)
    {
        transfer.Transfer(r.x, "x");
        transfer.Transfer(r.y, "y");
        transfer.Transfer(r.width, "width");
        transfer.Transfer(r.height, "height");
    }
};
