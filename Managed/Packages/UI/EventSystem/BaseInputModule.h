// What every input module shares: reusable event data, hover tracking with enter and exit
// events, move-direction quantisation, and the hooks the event system calls.
#pragma once
#include "Managed/Packages/UI/EventSystem/BaseInput.h"
#include "Managed/Packages/UI/EventSystem/EventData.h"

namespace VexalEngine::EventSystems
{
#define VX_MEMBERS_BaseInputModule(F, S, M, X) \
    F(RaycastResultList*, m_RaycastResultCache, FieldAttr::Family | FieldAttr::NotSerialized) \
    F(AxisEventData*, m_AxisEventData, FieldAttr::Private) \
    F(UIBehaviour*, m_EventSystem, FieldAttr::Private) \
    F(BaseEventData*, m_BaseEventData, FieldAttr::Private) \
    F(BaseInput*, m_InputOverride, FieldAttr::Family) \
    F(BaseInput*, m_DefaultInput, FieldAttr::Private)
class BaseInputModule : public UIBehaviour
{
    VX_CLASS(BaseInputModule, UIBehaviour, "VexalEngine.EventSystems", "BaseInputModule", kUIImage, TypeAttr::Public | TypeAttr::Abstract)
    void Ctor();

    virtual void Process() = 0;
    virtual AxisEventData* GetAxisEventData(float x, float y, float moveDeadZone);
    virtual BaseEventData* GetBaseEventData();
    virtual bool IsPointerOverGameObject(int32_t) { return false; }
    virtual bool ShouldActivateModule() { return get_enabled() && static_cast<GameObject*>(get_gameObject())->get_activeInHierarchy(); }
    virtual void DeactivateModule() {}
    virtual void ActivateModule() {}
    virtual void UpdateModule() {}
    virtual bool IsModuleSupported() { return true; }

    BaseInput* get_input();
    BaseInput* get_inputOverride() const { return m_InputOverride; }
    void set_inputOverride(BaseInput* value) { m_InputOverride = value; }
    EventSystem* get_eventSystem() const;

    void OnEnable() override;
    void OnDisable() override;

    static RaycastResult FindFirstRaycast(RaycastResultList* candidates);
    static MoveDirection DetermineMoveDirection(float x, float y) { return DetermineMoveDirection(x, y, 0.6f); }
    static MoveDirection DetermineMoveDirection(float x, float y, float deadZone);
    static GameObject* FindCommonRoot(GameObject* g1, GameObject* g2);
    // Exits from the old object upward and enters from the new one upward, each stopping below
    // their common ancestor.
    void HandlePointerExitAndEnter(PointerEventData* currentPointerData, GameObject* newEnterTarget);
    // On activation: the event system keeps its selection, or takes its first selected object
    // when it has none.
    void SelectCurrentOrFirst();
};
} // namespace VexalEngine::EventSystems
