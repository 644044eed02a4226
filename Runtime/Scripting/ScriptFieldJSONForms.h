#pragma once
// The JSON forms of the engine value types that script fields hold and that have no native
// transfer of their own: each struct has exactly the layout of its managed value.
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scripting/TransferProgramHandlers.h"
#include "Runtime/Serialize/TransferFunctions/JSONTypes.h"
#include "Runtime/Serialize/Transfers/ValueTransfers.h"

namespace scriptfields
{
struct JSONInt2
{
    int32_t x, y;
    static const char* GetTypeString() { return "int2_storage"; }
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
};

struct JSONInt3
{
    int32_t x, y, z;
    static const char* GetTypeString() { return "int3_storage"; }
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }
};

// The declared version is written, never consulted when reading.
struct JSONRect
{
    float x, y, width, height;
    static const char* GetTypeString() { return "Rectf"; }
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(width, "width");
        transfer.Transfer(height, "height");
    }
};

struct JSONRectInt
{
    int32_t x, y, width, height;
    static const char* GetTypeString() { return "RectInt"; }
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(width, "width");
        transfer.Transfer(height, "height");
    }
};

struct JSONBounds
{
    Vector3f center, extent;
    static const char* GetTypeString() { return "AABB"; }
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(center, "m_Center");
        transfer.Transfer(extent, "m_Extent");
    }
};

struct JSONBoundsInt
{
    JSONInt3 position, size;
    static const char* GetTypeString() { return "BoundsInt"; }
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(position, "m_Position");
        transfer.Transfer(size, "m_Size");
    }
};

// Version 1 masks with bit 5 set also had the upper 16 bits set.
struct JSONBitField
{
    uint32_t bits;
    static const char* GetTypeString() { return "BitField"; }
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(bits, "m_Bits", 0x400001);
        if constexpr (T::IsReading())
            if (transfer.GetVersion() == 1 && (bits & 32u))
                bits |= 0xFFFF0000u;
    }
};

// Only the identifier travels, not the name's text.
struct JSONPropertyName
{
    int32_t id;
    static const char* GetTypeString() { return "string"; }
    template <class T>
    void Transfer(T& transfer) { transfer.Transfer(id, "id"); }
};

static_assert(sizeof(JSONInt2) == 8 && sizeof(JSONInt3) == 12 && sizeof(JSONRect) == 16 && sizeof(JSONBounds) == 24 && sizeof(JSONBoundsInt) == 24 &&
                  sizeof(JSONBitField) == 4 && sizeof(JSONPropertyName) == 4,
              "managed value layouts");
} // namespace scriptfields
