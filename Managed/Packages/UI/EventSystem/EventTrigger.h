// Event handling configured in data: handles every event kind and invokes the stored callbacks
// of the entries registered for the kind it receives.
#pragma once
#include "Managed/Engine/Events.h"
#include "Managed/Engine/MonoBehaviour.h"
#include "Managed/Packages/UI/EventSystem/EventHandlers.h"

namespace VexalEngine::EventSystems
{
// Stored entries carry these ids: the order of the event kinds, fixed once data exists.
#define VX_VALUES_EventTriggerType(V) \
    V(PointerEnter, 0) \
    V(PointerExit, 1) \
    V(PointerDown, 2) \
    V(PointerUp, 3) \
    V(PointerClick, 4) \
    V(InitializePotentialDrag, 5) \
    V(BeginDrag, 6) \
    V(Drag, 7) \
    V(EndDrag, 8) \
    V(Drop, 9) \
    V(Scroll, 10) \
    V(UpdateSelected, 11) \
    V(Select, 12) \
    V(Deselect, 13) \
    V(Move, 14) \
    V(Submit, 15) \
    V(Cancel, 16)
VX_ENUM(EventTriggerType, int32_t, "VexalEngine.EventSystems", "EventTriggerType", kUIImage)

#define VX_MEMBERS_TriggerEvent(F, S, M, X) M(".ctor", &TriggerEvent::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class TriggerEvent : public Events::VexalEvent<BaseEventData*>
{
    VX_CLASS(TriggerEvent, Events::VexalEvent<BaseEventData*>, "VexalEngine.EventSystems", "TriggerEvent", kUIImage, TypeAttr::Public | TypeAttr::Serializable)
    void Ctor() { VexalEvent<BaseEventData*>::Ctor(); }
};

#define VX_MEMBERS_TriggerEntry(F, S, M, X) \
    F(EventTriggerType, eventID, FieldAttr::Public) \
    F(TriggerEvent*, callback, FieldAttr::Public) \
    M(".ctor", &TriggerEntry::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class TriggerEntry : public vexrt::Object
{
    VX_CLASS(TriggerEntry, vexrt::Object, "VexalEngine.EventSystems", "Entry", kUIImage, TypeAttr::Public | TypeAttr::Serializable)
    void Ctor()
    {
        eventID = EventTriggerType::PointerClick;
        callback = vexrt::New<TriggerEvent>();
        callback->Ctor();
    }
    static TriggerEntry* Create()
    {
        auto* entry = vexrt::New<TriggerEntry>();
        entry->Ctor();
        return entry;
    }
};

using TriggerEntryList = vexrt::List<TriggerEntry*>;

// The entry list was stored as "delegates" before.
#define VX_MEMBERS_FormerlyDelegatesAttribute(F, S, M, X) M(".ctor", &FormerlyDelegatesAttribute::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class FormerlyDelegatesAttribute : public FormerlySerializedAsAttribute
{
    VX_CLASS(FormerlyDelegatesAttribute, FormerlySerializedAsAttribute, "VexalEngine.EventSystems", "FormerlyDelegatesAttribute", kUIImage,
             TypeAttr::NotPublic | TypeAttr::Sealed)
    void Ctor() { FormerlySerializedAsAttribute::Ctor(vexrt::NewStringUTF8("delegates")); }
};

#define VX_MEMBERS_EventTrigger(F, S, M, X) \
    F(TriggerEntryList*, m_Delegates, FieldAttr::Private, SerializeField, FormerlyDelegatesAttribute) \
    M(".ctor", &EventTrigger::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("get_triggers", &EventTrigger::get_triggers, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_triggers", &EventTrigger::set_triggers, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_delegates", &EventTrigger::get_delegates, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_delegates", &EventTrigger::set_delegates, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Execute", &EventTrigger::Execute, MethodAttr::Private) \
    X(EventHandlers<IPointerEnterHandler, IPointerExitHandler, IPointerDownHandler, IPointerUpHandler, IPointerClickHandler, IInitializePotentialDragHandler, \
                    IBeginDragHandler, IDragHandler, IEndDragHandler, IDropHandler, IScrollHandler, IUpdateSelectedHandler, ISelectHandler, IDeselectHandler, \
                    IMoveHandler, ISubmitHandler, ICancelHandler>)
class EventTrigger : public MonoBehaviour
{
// The description still names the obsolete members, for old code that finds them by name.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    VX_CLASS(EventTrigger, MonoBehaviour, "VexalEngine.EventSystems", "EventTrigger", kUIImage, TypeAttr::Public)
#pragma GCC diagnostic pop
    void Ctor()
    {
        MonoBehaviour::Ctor();
    }

    // Made empty on first read when the loaded data held none.
    TriggerEntryList* get_triggers()
    {
        if (!m_Delegates)
            m_Delegates = TriggerEntryList::Create();
        return m_Delegates;
    }
    void set_triggers(TriggerEntryList* value) { m_Delegates = value; }
    [[deprecated("Please use triggers instead (VexalUpgradable) -> triggers")]] TriggerEntryList* get_delegates() { return get_triggers(); }
    [[deprecated("Please use triggers instead (VexalUpgradable) -> triggers")]] void set_delegates(TriggerEntryList* value) { set_triggers(value); }

    virtual void OnPointerEnter(PointerEventData* eventData) { Execute(EventTriggerType::PointerEnter, eventData); }
    virtual void OnPointerExit(PointerEventData* eventData) { Execute(EventTriggerType::PointerExit, eventData); }
    virtual void OnPointerDown(PointerEventData* eventData) { Execute(EventTriggerType::PointerDown, eventData); }
    virtual void OnPointerUp(PointerEventData* eventData) { Execute(EventTriggerType::PointerUp, eventData); }
    virtual void OnPointerClick(PointerEventData* eventData) { Execute(EventTriggerType::PointerClick, eventData); }
    virtual void OnInitializePotentialDrag(PointerEventData* eventData) { Execute(EventTriggerType::InitializePotentialDrag, eventData); }
    virtual void OnBeginDrag(PointerEventData* eventData) { Execute(EventTriggerType::BeginDrag, eventData); }
    virtual void OnDrag(PointerEventData* eventData) { Execute(EventTriggerType::Drag, eventData); }
    virtual void OnEndDrag(PointerEventData* eventData) { Execute(EventTriggerType::EndDrag, eventData); }
    virtual void OnDrop(PointerEventData* eventData) { Execute(EventTriggerType::Drop, eventData); }
    virtual void OnScroll(PointerEventData* eventData) { Execute(EventTriggerType::Scroll, eventData); }
    virtual void OnUpdateSelected(BaseEventData* eventData) { Execute(EventTriggerType::UpdateSelected, eventData); }
    virtual void OnSelect(BaseEventData* eventData) { Execute(EventTriggerType::Select, eventData); }
    virtual void OnDeselect(BaseEventData* eventData) { Execute(EventTriggerType::Deselect, eventData); }
    virtual void OnMove(AxisEventData* eventData) { Execute(EventTriggerType::Move, eventData); }
    virtual void OnSubmit(BaseEventData* eventData) { Execute(EventTriggerType::Submit, eventData); }
    virtual void OnCancel(BaseEventData* eventData) { Execute(EventTriggerType::Cancel, eventData); }

private:
    void Execute(EventTriggerType id, BaseEventData* eventData);
};
} // namespace VexalEngine::EventSystems
