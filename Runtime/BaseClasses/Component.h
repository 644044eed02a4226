#pragma once
// The base of everything that sits in a game object's component list: the link to
// its game object and the operations through which the game object notifies it.
#include <cstdint>
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/ObjectSerializeDeclare.h"

class GameObject;
struct MessageData;
struct EngineMessage;

enum DeactivateMode : int32_t
{
    DeactivateNormal = 0,
    DeactivateForComponentDestroy = 1,
    DeactivateForGameObjectDestroy = 2,
};

namespace Vexal
{
class Component : public EditorExtension
{
    VX_DECLARE_OBJECT(Component, EditorExtension)
    DECLARE_OBJECT_SERIALIZE()
public:
    Component(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) {}

    void InitAfterLoad(int32_t mode) override {}
    void CheckConsistency() override;
    const char* GetName() const override;
    void SetName(const char* name) override;

    virtual uint32_t GetSupportedMessages() { return 0; }
    virtual void SupportedMessagesChanged(uint32_t mask) {}
    virtual void WillDestroyComponent() {}
    virtual void Deactivate(DeactivateMode mode) {}
    virtual bool SupportsEnabled() const { return false; }
    virtual bool GetEnabled() const { return true; }
    virtual void SetEnabled(bool enabled);

    void SendMessageAny(const EngineMessage& message, MessageData& data);

    GameObject* GetGameObjectPtr() const { return m_GameObject; }
    GameObject& GetGameObject() const { return *m_GameObject; }
    // The link alone, as reading "m_GameObject" and cloning set it.
    void SetGameObjectInternal(GameObject* gameObject)
    {
        m_GameObject = gameObject;
        m_GameObjectUnresolved = false;
    }
    // True when the last read found a game object stored that it could not resolve, so a null
    // link is damage rather than a component stored without one.
    bool IsGameObjectUnresolved() const { return m_GameObjectUnresolved; }
    bool IsActive() const;

    // Unused-object collection: reports the instance ID of the game object (0 when detached).
    template <class Collector>
    void MarkGameObjectReachable(Collector& collector) const;

private:
    friend class ::GameObject;
    GameObject* m_GameObject = nullptr; // "m_GameObject"
    bool m_GameObjectUnresolved = false;
};
}
