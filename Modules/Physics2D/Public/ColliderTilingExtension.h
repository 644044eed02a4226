#pragma once
// The stored tiling state of box and polygon colliders, whose geometry can follow a sprite
// drawn sliced or tiled. This build generates no tiled outlines: the fields are kept so the
// stored layout is final, and the geometry is the collider's own.
#include <cstdint>
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/SerializeTypes.h"

struct SpriteTilingProperty
{
    DECLARE_SERIALIZE(SpriteTilingProperty)

    Vector4f border = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    Vector2f pivot;
    Vector2f oldSize;
    Vector2f newSize;
    float adaptiveTilingThreshold = 0.0f;
    int32_t drawMode = 0;
    bool adaptiveTiling = false;
};

struct ColliderTilingExtension
{
    bool m_AutoTiling = false;
    SpriteTilingProperty m_SpriteTilingProperty;

    // Written before the owner's own fields.
    template <class TransferFunction>
    void TransferTiling(TransferFunction& transfer)
    {
        transfer.Transfer(m_SpriteTilingProperty, "m_SpriteTilingProperty", 0x800011);
        transfer.Transfer(m_AutoTiling, "m_AutoTiling", 0x800000);
        transfer.Align();
    }
};

template <class TransferFunction>
void SpriteTilingProperty::Transfer(TransferFunction& transfer)
{
    TRANSFER(border);
    TRANSFER(pivot);
    TRANSFER(oldSize);
    TRANSFER(newSize);
    TRANSFER(adaptiveTilingThreshold);
    TRANSFER(drawMode);
    TRANSFER(adaptiveTiling);
    transfer.Align();
}
