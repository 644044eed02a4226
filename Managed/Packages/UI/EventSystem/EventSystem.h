// The component that holds the UI's selection and drives input: each frame the current one
// ticks its modules, picks the one to run and lets it process; it also changes the selection
// with select and deselect events and casts pointers through every registered raycaster.
#pragma once
#include "Managed/Packages/UI/EventSystem/BaseInputModule.h"
#include "Managed/Engine/SetupCoroutine.h"
#include "Managed/Packages/UI/EventSystem/EventExecution.h"

namespace VexalEngine::EventSystems
{
using InputModuleList = vexrt::List<BaseInputModule*>;
class EventSystem;
using EventSystemList = vexrt::List<EventSystem*>;

// The order of the hits of one cast: negative when lhs sorts first. Consistent wherever the
// keys are (a camera-less raycaster against two cameras of different depths need not be).
int32_t RaycastComparer(const RaycastResult& lhs, const RaycastResult& rhs);
// A stable merge sort whose bounds never depend on the comparison's answers, so an
// inconsistent one still reads and writes only inside the list.
void SortRaycastResults(RaycastResultList* results);

// The first selection's field was stored as "m_Selected" before.
#define VX_MEMBERS_FormerlySelectedAttribute(F, S, M, X) M(".ctor", &FormerlySelectedAttribute::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class FormerlySelectedAttribute : public FormerlySerializedAsAttribute
{
    VX_CLASS(FormerlySelectedAttribute, FormerlySerializedAsAttribute, "VexalEngine.EventSystems", "FormerlySelectedAttribute", kUIImage,
             TypeAttr::NotPublic | TypeAttr::Sealed)
    void Ctor() { FormerlySerializedAsAttribute::Ctor(vexrt::NewStringUTF8("m_Selected")); }
};

#define VX_MEMBERS_EventSystem(F, S, M, X) \
    F(InputModuleList*, m_SystemInputModules, FieldAttr::Private) \
    F(BaseInputModule*, m_CurrentInputModule, FieldAttr::Private) \
    F(GameObject*, m_FirstSelected, FieldAttr::Private, SerializeField, FormerlySelectedAttribute) \
    F(bool, m_sendNavigationEvents, FieldAttr::Private, SerializeField) \
    F(int32_t, m_DragThreshold, FieldAttr::Private, SerializeField) \
    F(GameObject*, m_CurrentSelected, FieldAttr::Private) \
    F(bool, m_HasFocus, FieldAttr::Private) \
    F(bool, m_SelectionGuard, FieldAttr::Private) \
    F(BaseEventData*, m_DummyData, FieldAttr::Private) \
    S(EventSystemList*, m_EventSystems, FieldAttr::Private) \
    M(".ctor", &EventSystem::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("Update", &EventSystem::Update, kHandler) \
    M("OnApplicationFocus", &EventSystem::OnApplicationFocus, kHandler)
class EventSystem : public UIBehaviour
{
    VX_CLASS(EventSystem, UIBehaviour, "VexalEngine.EventSystems", "EventSystem", kUIImage, TypeAttr::Public)
    void Ctor();

    static EventSystem* get_current();
    static void set_current(EventSystem* value);

    BaseInputModule* get_currentInputModule() const { return m_CurrentInputModule; }
    GameObject* get_currentSelectedGameObject() const { return m_CurrentSelected; }
    GameObject* get_firstSelectedGameObject() const { return m_FirstSelected; }
    void set_firstSelectedGameObject(GameObject* value) { m_FirstSelected = value; }
    bool get_sendNavigationEvents() const { return m_sendNavigationEvents; }
    void set_sendNavigationEvents(bool value) { m_sendNavigationEvents = value; }
    int32_t get_pixelDragThreshold() const { return m_DragThreshold; }
    void set_pixelDragThreshold(int32_t value) { m_DragThreshold = value; }
    bool get_isFocused() const { return m_HasFocus; }
    bool get_alreadySelecting() const { return m_SelectionGuard; }
    GameObject* get_lastSelectedGameObject() const { return nullptr; }

    void UpdateModules();
    void SetSelectedGameObject(GameObject* selected, BaseEventData* pointer);
    void SetSelectedGameObject(GameObject* selected) { SetSelectedGameObject(selected, baseEventDataCache()); }
    void RaycastAll(PointerEventData* eventData, RaycastResultList* raycastResults);
    bool IsPointerOverGameObject() { return IsPointerOverGameObject(-1); }
    bool IsPointerOverGameObject(int32_t pointerId);

    void OnEnable() override;
    void OnDisable() override;
    void Update();
    void OnApplicationFocus(bool hasFocus) { m_HasFocus = hasFocus; }
    vexrt::String* ToString() override;

private:
    BaseEventData* baseEventDataCache();
    void TickModules();
    void ChangeEventModule(BaseInputModule* module);
    static EventSystemList* Systems();
};
} // namespace VexalEngine::EventSystems

// Described once (EventSystem.cpp).
#define VX_EVENT_SYSTEM_SHARED_INSTANCES(X) \
    X(VexalEngine::EventSystems::InputModuleList) \
    X(VexalEngine::EventSystems::EventSystemList)
VX_EVENT_SYSTEM_SHARED_INSTANCES(VX_INSTANCE_DESCRIBED_ELSEWHERE)
