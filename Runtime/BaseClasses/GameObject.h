#pragma once
// A scene entity: the ordered component list (the Transform first), name, layer, tag
// and own active flag, activation through the transform hierarchy, delivery of
// engine messages to the components, and the repairs made after loading.
#include <cstdint>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/ConstantString.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectListNode.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/TestHook.h"

struct ComponentPair
{
    uint32_t typeIndex;
    Vexal::Component* component;
};

inline constexpr uint32_t kMissingComponentTypeIndex = 0x80000000u;

enum ActivationState : uint32_t
{
    ActivatingChildren = 1,
    ActivatingComponents = 2,
    DeactivatingChildren = 4,
    DeactivatingComponents = 8,
    Destroying = 16,
};

class GameObject;
typedef ObjectListNode<GameObject> GameObjectListNode;

// The game objects active in the hierarchy: tagged first, untagged second.
struct ActiveGameObjectLists
{
    GameObjectListNode tagged;
    GameObjectListNode untagged;
};
ActiveGameObjectLists& GetActiveGameObjectLists();

// What game objects need of the transform hierarchy and the scene system; null until the
// transform class starts it (until then a game object sees only its own activity).
class IGameObjectHierarchy
{
public:
    virtual ~IGameObjectHierarchy() = default;
    virtual const RuntimeTypeInfo* GetTransformType() const;
    virtual const RuntimeTypeInfo* GetRectTransformType() const;
    virtual Vexal::Component* GetParent(Vexal::Component& transform) = 0;
    virtual size_t GetChildCount(Vexal::Component& transform) = 0;
    virtual Vexal::Component* GetChild(Vexal::Component& transform, size_t index) = 0;
    // The scene handle of the transform's root, or of the active scene for null; -1 for none.
    virtual int32_t GetSceneHandle(Vexal::Component* transform) = 0;
    // Hands the old transform's parent, children, scene root and slot to the new one.
    virtual void TakeOverTransformPlace(Vexal::Component& oldTransform, Vexal::Component& newTransform) = 0;
    // After the new transform was attached and the old one destroyed.
    virtual void TransformReplaced(Vexal::Component& newTransform) = 0;
    virtual void MergeTransform(Vexal::Component& source, Vexal::Component& target, bool copyLocal) = 0;
    // Adds a Transform through the checked add-component path, in the last loaded scene.
    virtual Vexal::Component* AddMissingTransform(GameObject& gameObject) = 0;
};
IGameObjectHierarchy* GetIGameObjectHierarchy();
// Tests' fake hierarchy in its place.
extern TestHook<IGameObjectHierarchy> gGameObjectHierarchyHook;

class GameObject : public EditorExtension
{
    VX_DECLARE_OBJECT(GameObject, EditorExtension)
    DECLARE_OBJECT_SERIALIZE()
public:
    typedef dynamic_array<ComponentPair> Container;

    GameObject(MemLabelId label, CreationMode mode);
    ~GameObject() override;

    void InitAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;
    void SetHideFlags(uint32_t flags) override;

    // Component list.
    void AddComponentInternal(Vexal::Component* component);
    void AddComponentAtFront(Vexal::Component* component);
    void AddComponentRaw(Vexal::Component* component);
    void AttachComponent(Vexal::Component* component);
    void ReplaceTransform(Vexal::Component* newTransform);
    void RemoveComponentAtIndex(int index);
    // Takes a component out with no message, for a teardown that deletes it next.
    void DetachComponentQuietly(Vexal::Component* component);
    int GetComponentIndex(const Vexal::Component* component) const;
    int GetComponentCount() const { return int(m_Component.size()); }
    Vexal::Component* GetComponentPtrAtIndex(int index) const { return m_Component[index].component; }
    const Container& GetComponentContainer() const { return m_Component; }
    Vexal::Component* QueryComponentByType(const RuntimeTypeInfo* type) const;
    Vexal::Component* QueryComponentExactType(const RuntimeTypeInfo* type) const;
    template <class T>
    T* QueryComponent() const { return static_cast<T*>(QueryComponentByType(T::GetTypeStatic())); }
    // The first Transform-derived component, or null.
    Vexal::Component* QueryTransform() const;

    // Activation.
    bool IsActive() const { return m_IsActive; }
    bool IsActiveInHierarchy();
    void SetActive(bool active);
    void Activate();
    void Deactivate(DeactivateMode mode);
    void ReevaluateActivation();
    void ForgetCachedActivity() { m_IsActiveCached = 255; } // recomputed at the next query
    void WillDestroyGameObject();
    uint32_t GetActivationState() const { return m_ActivationState; }
    bool IsDestroying() const { return (m_ActivationState & Destroying) != 0; }

    // Messages.
    void SendMessageAny(const EngineMessage& message, MessageData& data);
    bool WillHandleMessage(const EngineMessage& message)
    {
        const uint32_t index = uint32_t(message.messageIndex);
        return (index >= 64 || MayHandleAnyMessage(uint64_t(1) << index)) && WillAComponentHandleMessage(message);
    }
    // False only when no component's type claims any of the messages (bits by message
    // number, below 64): then none of them is handled, by code or by a script.
    bool MayHandleAnyMessage(uint64_t messages) const
    {
        return m_HandledMessagesGeneration != MessageHandlerTable::GetGeneration() || (m_HandledMessages & messages) != 0;
    }
    uint32_t GetSupportedMessages() const { return m_SupportedMessages; }
    void UpdateSupportedMessages();

    // Properties.
    uint32_t GetLayer() const { return m_Layer; }
    void SetLayer(uint32_t layer);
    uint16_t GetTag() const { return m_Tag; }
    void SetTag(uint16_t tag) { m_Tag = tag; }
    int32_t GetSceneHandle() const;
    void CopyBasicState(const GameObject& source);
    bool CanBeStaticBatched() const { return false; }
    bool IsInActiveList() const { return m_ActiveListNode.IsInList(); }

    // Unused-object collection: reports every component's instance ID.
    template <class Collector>
    void MarkComponentsReachable(Collector& collector) const
    {
        for (const ComponentPair& pair : m_Component)
            collector.MarkInstanceIDReachable(pair.component ? pair.component->GetInstanceID() : 0);
    }

    // Repairs run by CheckConsistency; answers 0 none, 1 exactly one, 2 more than one.
    int EnsureSingleTransform();

private:
    struct ActivationQueue;
    void UpdateHierarchyActivation(DeactivateMode mode);
    void PropagateActivation(DeactivateMode mode, ActivationQueue& queue);
    void UpdateActiveListMembership();
    void CollectSupportedMessages();
    // Takes the component types' handler bits for the low-numbered messages afresh.
    void RefreshHandledMessages();
    bool WillAComponentHandleMessage(const EngineMessage& message);
    void MergeTransform(Vexal::Component& source, Vexal::Component& target, bool copyLocal);

    Container m_Component;          // "m_Component"
    uint32_t m_Layer = 0;           // "m_Layer"
    uint16_t m_Tag = 0;             // "m_Tag"
    bool m_IsActive = false;        // "m_IsActive"
    uint8_t m_IsActiveCached = 255; // 0 inactive, 1 active, 255 not known
    uint32_t m_ActivationState = 0;
    uint32_t m_SupportedMessages = 0;
    // The messages below 64 that some component's type claims, valid while the generation
    // matches the handler table's (0: never taken).
    uint32_t m_HandledMessagesGeneration = 0;
    uint64_t m_HandledMessages = 0;
    ConstantString m_Name; // "m_Name"
    GameObjectListNode m_ActiveListNode;
};

namespace Vexal
{
template <class Collector>
void Component::MarkGameObjectReachable(Collector& collector) const
{
    collector.MarkInstanceIDReachable(m_GameObject ? m_GameObject->GetInstanceID() : 0);
}
inline bool Component::IsActive() const { return m_GameObject != nullptr && m_GameObject->IsActiveInHierarchy(); }
}
