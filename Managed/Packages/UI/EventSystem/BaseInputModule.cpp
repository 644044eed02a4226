#include "Managed/Packages/UI/EventSystem/BaseInputModule.h"
#include <cmath>
#include "Managed/Packages/UI/EventSystem/EventSystem.h"

namespace VexalEngine::EventSystems
{
void BaseInputModule::Ctor()
{
    MonoBehaviour::Ctor();
    m_RaycastResultCache = RaycastResultList::Create();
}

EventSystem* BaseInputModule::get_eventSystem() const { return static_cast<EventSystem*>(m_EventSystem); }

namespace
{
// The module's own event system: a missing one is a null-reference error at each use.
EventSystem* Required(EventSystem* system)
{
    if (!system)
        vexrt::RaiseNullReference();
    return system;
}
} // namespace

BaseInput* BaseInputModule::get_input()
{
    if (!IsNull(m_InputOverride))
        return m_InputOverride;
    if (IsNull(m_DefaultInput))
    {
        auto* inputs = UI::ListPool<BaseInput*>::Get();
        OwnGameObject(this)->GetComponents<BaseInput>(inputs);
        for (int32_t i = 0; i < inputs->get_Count(); ++i)
        {
            vexrt::Ref<BaseInput> candidate = inputs->get_Item(i);
            // Exactly a BaseInput: a derived input is only used when set as the override.
            if (!IsNull(candidate) && candidate->GetClass() == vexrt::ClassOf<BaseInput>())
            {
                m_DefaultInput = candidate;
                break;
            }
        }
        UI::ListPool<BaseInput*>::Release(inputs);
        if (IsNull(m_DefaultInput))
            m_DefaultInput = OwnGameObject(this)->AddComponent<BaseInput>();
    }
    return m_DefaultInput;
}

void BaseInputModule::OnEnable()
{
    UIBehaviour::OnEnable();
    m_EventSystem = GetComponent<EventSystem>();
    Required(get_eventSystem())->UpdateModules();
}

void BaseInputModule::OnDisable()
{
    Required(get_eventSystem())->UpdateModules();
    UIBehaviour::OnDisable();
}

AxisEventData* BaseInputModule::GetAxisEventData(float x, float y, float moveDeadZone)
{
    if (!m_AxisEventData)
        m_AxisEventData = AxisEventData::Create(get_eventSystem());
    m_AxisEventData->Reset();
    m_AxisEventData->set_moveVector(Vector2{x, y});
    m_AxisEventData->set_moveDir(DetermineMoveDirection(x, y, moveDeadZone));
    return m_AxisEventData;
}

void BaseInputModule::SelectCurrentOrFirst()
{
    EventSystem* system = get_eventSystem();
    GameObject* toSelect = system->get_currentSelectedGameObject();
    if (IsNull(toSelect))
        toSelect = system->get_firstSelectedGameObject();
    system->SetSelectedGameObject(toSelect, GetBaseEventData());
}

BaseEventData* BaseInputModule::GetBaseEventData()
{
    if (!m_BaseEventData)
        m_BaseEventData = BaseEventData::Create(get_eventSystem());
    m_BaseEventData->Reset();
    return m_BaseEventData;
}

RaycastResult BaseInputModule::FindFirstRaycast(RaycastResultList* candidates)
{
    for (int32_t i = 0; i < vexrt::Ref(candidates)->get_Count(); ++i)
    {
        const RaycastResult& candidate = (*candidates)[i];
        if (!IsNull(candidate.m_GameObject))
            return candidate;
    }
    return RaycastResult{};
}

MoveDirection BaseInputModule::DetermineMoveDirection(float x, float y, float deadZone)
{
    if (Vector2::SqrMagnitude(Vector2{x, y}) < deadZone * deadZone)
        return MoveDirection::None;
    if (std::fabs(x) > std::fabs(y))
        return x > 0.0f ? MoveDirection::Right : MoveDirection::Left;
    return y > 0.0f ? MoveDirection::Up : MoveDirection::Down;
}

namespace
{
Transform* TransformOf(GameObject* go) { return static_cast<Transform*>(vexrt::Ref(go)->get_transform()); }
Transform* ParentOf(Transform* t) { return static_cast<Transform*>(vexrt::Ref(t)->get_parent()); }
GameObject* GameObjectOf(Transform* t) { return static_cast<GameObject*>(vexrt::Ref(t)->get_gameObject()); }
} // namespace

GameObject* BaseInputModule::FindCommonRoot(GameObject* g1, GameObject* g2)
{
    if (IsNull(g1) || IsNull(g2))
        return nullptr;
    for (Transform* t1 = TransformOf(g1); t1; t1 = ParentOf(t1))
        for (Transform* t2 = TransformOf(g2); t2; t2 = ParentOf(t2))
            if (Same(t1, t2))
                return GameObjectOf(t1);
    return nullptr;
}

void BaseInputModule::HandlePointerExitAndEnter(PointerEventData* currentPointerData, GameObject* newEnterTarget)
{
    if (IsNull(newEnterTarget) || IsNull(vexrt::Ref(currentPointerData)->pointerEnter))
    {
        auto hovered = currentPointerData->hovered;
        for (int32_t i = 0; i < hovered->get_Count(); ++i)
            EventExecution::Execute(hovered->get_Item(i), currentPointerData, EventExecution::pointerExitHandler);
        hovered->Clear();
        if (IsNull(newEnterTarget))
        {
            currentPointerData->pointerEnter = nullptr;
            return;
        }
    }
    if (Same(currentPointerData->pointerEnter, newEnterTarget) && Object::op_Implicit(newEnterTarget))
        return;
    GameObject* commonRoot = FindCommonRoot(currentPointerData->pointerEnter, newEnterTarget);
    if (!IsNull(currentPointerData->pointerEnter))
    {
        for (Transform* t = TransformOf(currentPointerData->pointerEnter); t; t = ParentOf(t))
        {
            if (!IsNull(commonRoot) && Same(TransformOf(commonRoot), t))
                break;
            GameObject* exited = GameObjectOf(t);
            EventExecution::Execute(exited, currentPointerData, EventExecution::pointerExitHandler);
            currentPointerData->hovered->Remove(exited);
        }
    }
    currentPointerData->pointerEnter = newEnterTarget;
    if (!IsNull(newEnterTarget))
    {
        for (Transform* t = TransformOf(newEnterTarget); t && !Same(GameObjectOf(t), commonRoot); t = ParentOf(t))
        {
            GameObject* entered = GameObjectOf(t);
            EventExecution::Execute(entered, currentPointerData, EventExecution::pointerEnterHandler);
            currentPointerData->hovered->Add(entered);
        }
    }
}
} // namespace VexalEngine::EventSystems
