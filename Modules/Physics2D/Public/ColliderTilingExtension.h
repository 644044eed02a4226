#pragma once
// The second base of box and polygon colliders: the stored tiling state that lets their
// geometry follow a sprite renderer drawn sliced or tiled.
#include <cstdint>
#include "Runtime/2D/ColliderTiling.h"
#include "Runtime/BaseClasses/MessageHandler.h"

class GameObject;
struct AABB;

class ColliderTilingExtension
{
public:
    virtual ~ColliderTilingExtension() = default;
    virtual void ResetTiling() { m_AutoTiling = false; }
    virtual void TilingChanged() = 0;

    bool IsTilingActive() const { return m_AutoTiling && m_SpriteTilingProperty.drawMode != 0; }
    bool GetAutoTiling() const { return m_AutoTiling; }
    void SetAutoTiling(bool value) { m_AutoTiling = value; }
    const SpriteTilingProperty& GetTilingProperty() const { return m_SpriteTilingProperty; }

    // A renderer's new property (null: it stopped tiling); an equal one changes nothing.
    void OnTilingPropertyChange(const SpriteTilingProperty* property);
    // The sprite renderer's current property, stored without a rebuild.
    void ReadTilingFromRenderer(GameObject& gameObject);
    // The sprite's bounds, else the renderer's local bounds; false without either.
    static bool GetTilingBounds(GameObject& gameObject, AABB& out);

    // Written before the owner's own fields.
    template <class TransferFunction>
    void TransferTiling(TransferFunction& transfer)
    {
        transfer.Transfer(m_SpriteTilingProperty, "m_SpriteTilingProperty", 0x800011);
        transfer.Transfer(m_AutoTiling, "m_AutoTiling", 0x800000);
        transfer.Align();
    }

protected:
    bool m_AutoTiling = false;
    SpriteTilingProperty m_SpriteTilingProperty = SpriteTilingProperty::Zero();
};

// The tiling-change message handler of a collider class deriving from the extension.
template <class Collider>
void RegisterTilingMessage()
{
    GetMessageHandlerTable().RegisterHandler(
        Collider::GetTypeStatic(), kOnSpriteTilingPropertyChange,
        [](void* receiver, int32_t, MessageData& data) { static_cast<Collider*>(receiver)->OnTilingPropertyChange(static_cast<const SpriteTilingProperty*>(data.pointerValue)); },
        &MessageParameterTypes::UnregisteredSpriteTiling);
}
