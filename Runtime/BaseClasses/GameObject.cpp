#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ActivityEpoch.h"
#include <cstdio>
#include "Runtime/BaseClasses/ComponentListEpoch.h"
#include "Runtime/BaseClasses/HandledMessagesEpoch.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
ActiveGameObjectLists* s_ActiveLists = nullptr;

void CreateActiveGameObjectLists()
{
    if (s_ActiveLists == nullptr)
        s_ActiveLists = VX_NEW(ActiveGameObjectLists, kMemBaseObject);
}

void DestroyActiveGameObjectLists()
{
    VX_DELETE(s_ActiveLists, kMemBaseObject);
    s_ActiveLists = nullptr;
}

uint32_t TypeIndexOf(const Vexal::Component* component)
{
    return component ? component->GetRuntimeTypeIndex() : kMissingComponentTypeIndex;
}

const char* ClassNameOfIndex(uint32_t typeIndex)
{
    const RuntimeTypeInfo* type = GetRuntimeTypeByIndex(typeIndex);
    return type ? type->className : "";
}

void LogObjectError(const char* text, const Object* object)
{
    ErrorStringObject(text, object ? object->GetInstanceID() : 0);
}
}

VX_IMPLEMENT_OBJECT(GameObject, GameObject, kTypeFlagsNone,
                    info.initCallback = &CreateActiveGameObjectLists;
                    info.cleanupCallback = &DestroyActiveGameObjectLists);

ActiveGameObjectLists& GetActiveGameObjectLists()
{
    CreateActiveGameObjectLists();
    return *s_ActiveLists;
}

const RuntimeTypeInfo* IGameObjectHierarchy::GetTransformType() const { return &TypeRecords::Transform; }
const RuntimeTypeInfo* IGameObjectHierarchy::GetRectTransformType() const { return &TypeRecords::RectTransform; }
TestHook<IGameObjectHierarchy> gGameObjectHierarchyHook;

static const RuntimeTypeInfo* TransformType()
{
    return GetIGameObjectHierarchy() ? GetIGameObjectHierarchy()->GetTransformType() : &TypeRecords::Transform;
}

// Components to initialise once a whole subtree has been walked. Held by instance ID,
// so a component destroyed by an earlier one's initialisation is skipped, not touched.
struct GameObject::ActivationQueue
{
    dynamic_array<int32_t> ids{kMemTempAlloc};

    void Add(Object* object) { ids.push_back(object->GetInstanceID()); }
    void InitAfterLoadAll(int32_t mode)
    {
        for (size_t i = 0; i < ids.size(); ++i)
            if (Object* object = Object::IDToPointer(ids[i]))
                object->InitAfterLoad(mode);
    }
};

GameObject::GameObject(MemLabelId label, CreationMode mode) : EditorExtension(label, mode), m_Component(label), m_ActiveListNode(this) {}

GameObject::~GameObject() = default;

void GameObject::ResetToDefaults()
{
    m_Layer = 0;
    m_Tag = 0;
}

void GameObject::SetName(const char* name) { m_Name.assign(name, GetMemoryLabel()); }

void GameObject::SetHideFlags(uint32_t flags)
{
    Object::SetHideFlags(flags & 0x7F);
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (Vexal::Component* c = m_Component[i].component)
            c->SetHideFlags(flags);
}

// ---- component list ----

void GameObject::AddComponentInternal(Vexal::Component* component)
{
    m_Component.push_back(ComponentPair{TypeIndexOf(component), component});
    AdvanceComponentListEpoch();
    AttachComponent(component);
}

void GameObject::AddComponentAtFront(Vexal::Component* component)
{
    m_Component.insert(m_Component.begin(), ComponentPair{TypeIndexOf(component), component});
    AdvanceComponentListEpoch();
    AttachComponent(component);
}

void GameObject::AddComponentRaw(Vexal::Component* component)
{
    m_Component.push_back(ComponentPair{TypeIndexOf(component), component});
    AdvanceComponentListEpoch();
    component->m_GameObject = this;
    RefreshHandledMessages();
}

void GameObject::AttachComponent(Vexal::Component* component)
{
    component->m_GameObject = this;
    component->SetHideFlags(GetHideFlags());
    UpdateSupportedMessages();
    component->InitAfterLoad(IsActiveInHierarchy() ? kInitAfterLoadActivate : kInitAfterLoadDefault);
}

void GameObject::RemoveComponentAtIndex(int index)
{
    Vexal::Component* component = m_Component[index].component;
    m_Component.erase(m_Component.begin() + index);
    AdvanceComponentListEpoch();
    if (component)
        component->m_GameObject = nullptr;
    MessageData data = MessageData::ObjectData(component);
    SendMessageAny(kDidRemoveComponent, data);
    UpdateSupportedMessages();
}

void GameObject::DetachComponentQuietly(Vexal::Component* component)
{
    const int index = GetComponentIndex(component);
    if (index >= 0)
    {
        m_Component.erase(m_Component.begin() + index);
        AdvanceComponentListEpoch();
    }
    if (component != nullptr && component->m_GameObject == this)
        component->m_GameObject = nullptr;
}

int GameObject::GetComponentIndex(const Vexal::Component* component) const
{
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].component == component)
            return int(i);
    return -1;
}

Vexal::Component* GameObject::QueryComponentByType(const RuntimeTypeInfo* type) const
{
    for (const ComponentPair& pair : m_Component)
        if (type->IsDerivedFromIndex(pair.typeIndex))
            return pair.component;
    return nullptr;
}

Vexal::Component* GameObject::QueryComponentExactType(const RuntimeTypeInfo* type) const
{
    for (const ComponentPair& pair : m_Component)
        if (pair.typeIndex == type->runtimeTypeIndex)
            return pair.component;
    return nullptr;
}

Vexal::Component* GameObject::QueryTransform() const { return QueryComponentByType(TransformType()); }

void GameObject::ReplaceTransform(Vexal::Component* newTransform)
{
    Vexal::Component* oldTransform = m_Component.empty() ? nullptr : m_Component[0].component;
    if (oldTransform == nullptr || newTransform == nullptr)
        return;
    if (GetIGameObjectHierarchy())
        GetIGameObjectHierarchy()->TakeOverTransformPlace(*oldTransform, *newTransform);
    m_Component[0] = ComponentPair{TypeIndexOf(newTransform), newTransform};
    AdvanceComponentListEpoch();
    oldTransform->m_GameObject = nullptr;
    AttachComponent(newTransform);
    DeleteObjectInternal(oldTransform);
    if (GetIGameObjectHierarchy())
        GetIGameObjectHierarchy()->TransformReplaced(*newTransform);
}

// ---- activation ----

bool GameObject::IsActiveInHierarchy()
{
    if (m_IsActiveCached != 255)
        return m_IsActiveCached != 0;
    bool own = m_IsActive && !IsPersistent();
    m_IsActiveCached = own ? 1 : 0;
    Vexal::Component* transform = QueryTransform();
    if (transform == nullptr || GetIGameObjectHierarchy() == nullptr)
        return own;
    Vexal::Component* parent = GetIGameObjectHierarchy()->GetParent(*transform);
    if (parent == nullptr || parent->GetGameObjectPtr() == nullptr)
        return own;
    if (!own)
        return false;
    bool result = parent->GetGameObjectPtr()->IsActiveInHierarchy();
    m_IsActiveCached = result ? 1 : 0;
    return result;
}

void GameObject::SetActive(bool active)
{
    if (active)
        Activate();
    else
        Deactivate(DeactivateNormal);
}

void GameObject::Activate()
{
    if (IsActiveInHierarchy())
        return;
    if (IsDestroying())
    {
        LogObjectError("GameObjects can not be made active when they are being destroyed.", this);
        return;
    }
    m_IsActive = true;
    UpdateHierarchyActivation(DeactivateNormal);
}

void GameObject::Deactivate(DeactivateMode mode)
{
    if (IsActiveInHierarchy())
    {
        m_IsActive = false;
        UpdateHierarchyActivation(mode);
    }
    else
        m_IsActive = false;
}

void GameObject::ReevaluateActivation()
{
    if (m_IsActiveCached != 255)
        UpdateHierarchyActivation(DeactivateNormal);
}

void GameObject::UpdateHierarchyActivation(DeactivateMode mode)
{
    ActivationQueue queue;
    PropagateActivation(mode, queue);
    queue.InitAfterLoadAll(kInitAfterLoadActivate);
}

void GameObject::PropagateActivation(DeactivateMode mode, ActivationQueue& queue)
{
    if (m_ActivationState & (ActivatingChildren | ActivatingComponents | DeactivatingChildren | DeactivatingComponents))
    {
        LogObjectError("GameObject is already being activated or deactivated.", this);
        return;
    }

    bool changed;
    bool active;
    if (m_IsActiveCached == 255)
    {
        active = IsActiveInHierarchy();
        changed = true;
    }
    else
    {
        bool old = m_IsActiveCached != 0;
        m_IsActiveCached = 255;
        active = IsActiveInHierarchy();
        changed = old != active;
    }

    m_ActivationState = active ? ActivatingChildren : DeactivatingChildren;
    if (Vexal::Component* transform = QueryTransform(); transform && GetIGameObjectHierarchy())
    {
        for (size_t i = 0; i < GetIGameObjectHierarchy()->GetChildCount(*transform); ++i)
        {
            Vexal::Component* child = GetIGameObjectHierarchy()->GetChild(*transform, i);
            if (child && child->GetGameObjectPtr())
                child->GetGameObjectPtr()->PropagateActivation(mode, queue);
        }
    }

    if (changed)
    {
        gActivityEpoch.Advance();
        m_ActivationState = active ? ActivatingComponents : DeactivatingComponents;
        for (size_t i = 0; i < m_Component.size(); ++i)
        {
            Vexal::Component* component = m_Component[i].component;
            if (component == nullptr)
                continue;
            if (active)
            {
                component->m_GameObject = this;
                queue.Add(component);
            }
            else
                component->Deactivate(mode);
        }
        if (active)
            UpdateActiveListMembership();
        else
            m_ActiveListNode.RemoveFromList();
    }
    m_ActivationState = 0;
}

void GameObject::UpdateActiveListMembership()
{
    m_ActiveListNode.RemoveFromList();
    if (!IsActiveInHierarchy())
        return;
    ActiveGameObjectLists& lists = GetActiveGameObjectLists();
    (m_Tag == 0 ? lists.untagged : lists.tagged).push_back(m_ActiveListNode);
}

void GameObject::WillDestroyGameObject()
{
    m_ActivationState = Destroying;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (Vexal::Component* c = m_Component[i].component)
            c->WillDestroyComponent();
}

void GameObject::InitAfterLoad(int32_t mode)
{
    if (mode == kInitAfterLoadForgetActivity)
        m_IsActiveCached = 255;
    UpdateSupportedMessages();
    UpdateActiveListMembership();
}

// ---- messages ----

void GameObject::CollectSupportedMessages()
{
    m_SupportedMessages = 0;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (Vexal::Component* c = m_Component[i].component)
            m_SupportedMessages |= c->GetSupportedMessages();
}

void GameObject::RefreshHandledMessages()
{
    const MessageHandlerTable& table = GetMessageHandlerTable();
    uint64_t handled = 0;
    for (const ComponentPair& pair : m_Component)
        handled |= table.GetTypeMessageMask(pair.typeIndex);
    m_HandledMessages = handled;
    m_HandledMessagesGeneration = MessageHandlerTable::GetGeneration();
    AdvanceHandledMessagesEpoch();
}

void GameObject::UpdateSupportedMessages()
{
    RefreshHandledMessages();
    uint32_t old = m_SupportedMessages;
    m_SupportedMessages = 0;
    if (IsDestroying())
        return;
    CollectSupportedMessages();
    if (m_SupportedMessages != old)
        for (size_t i = 0; i < m_Component.size(); ++i)
            if (Vexal::Component* c = m_Component[i].component)
                c->SupportedMessagesChanged(m_SupportedMessages);
}

void GameObject::SendMessageAny(const EngineMessage& message, MessageData& data)
{
    if (GetExecutionRestrictions() & kDisableSendMessage)
        WarningStringObject("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate", GetInstanceID());

    // A handler may destroy this game object; after each call only the registry is asked.
    const int32_t selfID = GetInstanceID();
    const MessageHandlerTable& table = GetMessageHandlerTable();
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        ComponentPair pair = m_Component[i];
        if (pair.component == nullptr || !table.HasHandler(pair.typeIndex, message.messageIndex))
            continue;
        table.HandleMessage(pair.typeIndex, static_cast<Object*>(pair.component), message.messageIndex, data);
        if (Object::IDToPointer(selfID) != this)
            return;
    }
}

bool GameObject::WillAComponentHandleMessage(const EngineMessage& message)
{
    const MessageHandlerTable& table = GetMessageHandlerTable();
    for (const ComponentPair& pair : m_Component)
        if (pair.component && table.HasHandler(pair.typeIndex, message.messageIndex) &&
            table.WillHandleMessage(pair.typeIndex, static_cast<Object*>(pair.component), message))
            return true;
    return false;
}

// ---- properties ----

void GameObject::SetLayer(uint32_t layer)
{
    if (layer >= 32)
    {
        ErrorString("A game object can only be in one layer. The layer needs to be in the range [0...31]");
        return;
    }
    m_Layer = layer;
    MessageData data;
    SendMessageAny(kLayersChanged, data);
}

int32_t GameObject::GetSceneHandle() const
{
    if (GetIGameObjectHierarchy() == nullptr)
        return -1;
    return GetIGameObjectHierarchy()->GetSceneHandle(QueryTransform());
}

void GameObject::CopyBasicState(const GameObject& source)
{
    m_Layer = source.m_Layer;
    m_Tag = source.m_Tag;
    m_IsActive = source.m_IsActive;
    m_Name.assign(source.GetName(), GetMemoryLabel());
    m_IsActiveCached = 255;
}

// ---- consistency ----

void GameObject::CheckConsistency()
{
    char text[1024];

    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        int32_t id = m_Component[i].component ? m_Component[i].component->GetInstanceID() : 0;
        for (size_t j = i + 1; j < m_Component.size();)
        {
            int32_t other = m_Component[j].component ? m_Component[j].component->GetInstanceID() : 0;
            if (other != id)
            {
                ++j;
                continue;
            }
            std::snprintf(text, sizeof(text), "Object %s (named '%s') has multiple entries of the same %s component. Removing it!",
                          GetRuntimeType()->className, GetName(), ClassNameOfIndex(m_Component[i].typeIndex));
            m_Component.erase(m_Component.begin() + j);
            AdvanceComponentListEpoch();
            LogObjectError(text, this);
        }
    }

    for (size_t i = 0; i < m_Component.size();)
    {
        int32_t id = m_Component[i].component ? m_Component[i].component->GetInstanceID() : 0;
        if (IsObjectAvailable(id))
        {
            ++i;
            continue;
        }
        m_Component.erase(m_Component.begin() + i);
        AdvanceComponentListEpoch();
        LogObjectError("Component could not be loaded when loading game object. Cleaning up!", this);
    }

    for (ComponentPair& pair : m_Component)
        pair.typeIndex = TypeIndexOf(pair.component);
    AdvanceComponentListEpoch();

    for (size_t i = 0; i < m_Component.size();)
    {
        Vexal::Component* c = m_Component[i].component;
        const char* className = c ? c->GetRuntimeType()->className : ClassNameOfIndex(m_Component[i].typeIndex);
        if (c != nullptr && c->m_GameObject == this)
        {
            ++i;
            continue;
        }
        if (c != nullptr && c->m_GameObject == nullptr)
        {
            std::snprintf(text, sizeof(text), "Component (%s) has a broken GameObject reference. Fixing!", className);
            LogObjectError(text, this);
            c->m_GameObject = this;
            ++i;
            continue;
        }
        std::snprintf(text, sizeof(text), c ? "Component (%s) added to multiple GameObjects! Removing it!" : "Failed to load component (%s)! Removing it!", className);
        m_Component.erase(m_Component.begin() + i);
        AdvanceComponentListEpoch();
        LogObjectError(text, this);
    }

    if (EnsureSingleTransform() == 2)
        LogObjectError(IsPersistent() ? "Prefab has multiple Transform components! Removing them automatically would not be safe."
                                      : "GameObject has multiple Transform components! Merged into single one.",
                       this);
    RefreshHandledMessages();
}

void GameObject::MergeTransform(Vexal::Component& source, Vexal::Component& target, bool copyLocal)
{
    if (GetIGameObjectHierarchy())
        GetIGameObjectHierarchy()->MergeTransform(source, target, copyLocal);
}

int GameObject::EnsureSingleTransform()
{
    const RuntimeTypeInfo* transformType = TransformType();
    const RuntimeTypeInfo* rectType = GetIGameObjectHierarchy() ? GetIGameObjectHierarchy()->GetRectTransformType() : &TypeRecords::RectTransform;
    int keptIndex = -1;
    bool reconciled = false;
    int found = 0;

    for (size_t i = 0; i < m_Component.size();)
    {
        Vexal::Component* c = m_Component[i].component;
        if (c == nullptr || !transformType->IsDerivedFromIndex(m_Component[i].typeIndex))
        {
            ++i;
            continue;
        }
        ++found;
        if (keptIndex < 0)
        {
            keptIndex = int(i++);
            continue;
        }
        if (IsPersistent())
            return 2;
        Vexal::Component* kept = m_Component[keptIndex].component;
        if (c->GetRuntimeType() == kept->GetRuntimeType() || reconciled)
        {
            MergeTransform(*c, *kept, false);
            m_Component.erase(m_Component.begin() + i);
            AdvanceComponentListEpoch();
            DeleteObjectInternal(c);
            continue;
        }
        reconciled = true;
        if (kept->GetRuntimeType() == rectType)
        {
            MergeTransform(*c, *kept, true);
            m_Component.erase(m_Component.begin() + i);
            AdvanceComponentListEpoch();
            DeleteObjectInternal(c);
        }
        else
        {
            MergeTransform(*kept, *c, true);
            m_Component.erase(m_Component.begin() + keptIndex);
            AdvanceComponentListEpoch();
            DeleteObjectInternal(kept);
            keptIndex = int(i) - 1;
            i = size_t(keptIndex) + 1;
        }
    }

    if (keptIndex < 0)
    {
        LogObjectError("Transform component could not be found on game object. Adding one!", this);
        if (GetIGameObjectHierarchy())
            if (Vexal::Component* added = GetIGameObjectHierarchy()->AddMissingTransform(*this))
                keptIndex = GetComponentIndex(added);
    }
    if (keptIndex > 0)
    {
        ComponentPair pair = m_Component[keptIndex];
        m_Component.erase(m_Component.begin() + keptIndex);
        m_Component.insert(m_Component.begin(), pair);
        AdvanceComponentListEpoch();
    }
    return found > 1 ? 2 : (found == 1 ? 1 : 0);
}

// ---- serialized form ----

// The type index is not stored: it follows from the component the reference resolves to.
template <>
struct SerializeTraits<ComponentPair>
{
    static const char* GetTypeString(const void* = nullptr) { return "ComponentPair"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferOptimization() { return false; }
    template <class TransferFunction>
    static void Transfer(ComponentPair& pair, TransferFunction& transfer)
    {
        transfer.Transfer(pair.component, "component");
        bool resolved = TransferFunction::IsReading();
        if constexpr (TransferFunction::IsRemapPPtrTransfer())
            resolved = transfer.GetWriteBack();
        if (resolved)
            pair.typeIndex = pair.component ? pair.component->GetRuntimeTypeIndex() : 0;
    }
};

namespace
{
// Older data kept the list as (class ID, component) pairs.
struct StoredClassComponentPair
{
    int32_t first = 0;
    Vexal::Component* second = nullptr;
};
}

template <>
struct SerializeTraits<StoredClassComponentPair>
{
    static const char* GetTypeString(const void* = nullptr) { return "pair"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferOptimization() { return false; }
    template <class TransferFunction>
    static void Transfer(StoredClassComponentPair& pair, TransferFunction& transfer)
    {
        transfer.Transfer(pair.first, "first");
        transfer.Transfer(pair.second, "second");
    }
};

template <class TransferFunction>
void GameObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    if ((transfer.GetFlags() & kTransferSkipObjectLinks) == 0)
    {
        const uint32_t componentFlags = kHideInEditorMask | kStrongPPtrMask;
        if (transfer.IsVersionSmallerOrEqual(4))
        {
            dynamic_array<StoredClassComponentPair> stored(kMemTempAlloc);
            transfer.Transfer(stored, "m_Component", componentFlags);
            for (const StoredClassComponentPair& pair : stored)
                if (pair.second != nullptr)
                    m_Component.push_back(ComponentPair{pair.second->GetRuntimeTypeIndex(), pair.second});
        }
        else
            transfer.Transfer(m_Component, "m_Component", componentFlags);
        transfer.Align();
        bool componentsSet = TransferFunction::IsReading();
        if constexpr (TransferFunction::IsRemapPPtrTransfer())
            componentsSet = transfer.GetWriteBack();
        if (componentsSet)
        {
            AdvanceComponentListEpoch();
            m_HandledMessagesGeneration = 0; // taken again once the components are known
            AdvanceHandledMessagesEpoch();
        }
    }
    TRANSFER(m_Layer);
    TRANSFER(m_Name);
    TRANSFER(m_Tag);
    TRANSFER(m_IsActive);
    // Older files never stored game objects of assets as inactive.
    if (transfer.IsVersionSmallerOrEqual(3) && IsPersistent())
        m_IsActive = true;
}
IMPLEMENT_OBJECT_SERIALIZE(GameObject)
