#include "Managed/Packages/UI/EventSystem/EventSystem.h"
#include <cmath>
#include "Managed/Engine/LayerMask.h"

namespace VexalEngine::EventSystems
{
namespace
{
// Greater first: -1 when lhs's value is the greater.
int32_t GreaterFirst(int32_t lhs, int32_t rhs) { return lhs > rhs ? -1 : 1; }

// The merge sort's scratch: managed, so the collector sees the results while they sit in it.
using ResultArray = vexrt::ArrayOf<RaycastResult>;
#define VX_MEMBERS_RaycastSortScratch(F, S, M, X) S(ResultArray*, s_Scratch, FieldAttr::Private)
struct RaycastSortScratch : vexrt::Object
{
    VX_CLASS(RaycastSortScratch, vexrt::Object, "VexalEngine.EventSystems", "RaycastSortScratch", kUIImage, TypeAttr::NotPublic | TypeAttr::Sealed)
};
} // namespace

int32_t RaycastComparer(const RaycastResult& lhs, const RaycastResult& rhs)
{
    if (!Same(lhs.module, rhs.module))
    {
        Camera* lhsEventCamera = lhs.module->get_eventCamera();
        Camera* rhsEventCamera = rhs.module->get_eventCamera();
        if (!IsNull(lhsEventCamera) && !IsNull(rhsEventCamera) && lhsEventCamera->get_depth() != rhsEventCamera->get_depth())
            return lhsEventCamera->get_depth() < rhsEventCamera->get_depth() ? 1 : -1;
        if (lhs.module->get_sortOrderPriority() != rhs.module->get_sortOrderPriority())
            return GreaterFirst(lhs.module->get_sortOrderPriority(), rhs.module->get_sortOrderPriority());
        if (lhs.module->get_renderOrderPriority() != rhs.module->get_renderOrderPriority())
            return GreaterFirst(lhs.module->get_renderOrderPriority(), rhs.module->get_renderOrderPriority());
    }
    if (lhs.sortingLayer != rhs.sortingLayer)
        return GreaterFirst(SortingLayer::GetLayerValueFromID(lhs.sortingLayer), SortingLayer::GetLayerValueFromID(rhs.sortingLayer));
    if (lhs.sortingOrder != rhs.sortingOrder)
        return GreaterFirst(lhs.sortingOrder, rhs.sortingOrder);
    if (lhs.depth != rhs.depth)
        return GreaterFirst(lhs.depth, rhs.depth);
    // A NaN distance sorts after every number; two NaNs fall through to the index.
    const bool lhsNaN = std::isnan(lhs.distance), rhsNaN = std::isnan(rhs.distance);
    if (lhsNaN != rhsNaN)
        return lhsNaN ? 1 : -1;
    if (!lhsNaN && lhs.distance != rhs.distance)
        return lhs.distance < rhs.distance ? -1 : 1;
    if (lhs.index == rhs.index)
        return 0;
    return lhs.index < rhs.index ? -1 : 1;
}

void SortRaycastResults(RaycastResultList* results)
{
    const int32_t count = vexrt::Ref(results)->get_Count();
    if (count < 2)
        return;
    auto& scratch = RaycastSortScratch::s_Scratch;
    if (!scratch || int32_t(scratch->Length()) < count)
        scratch = ResultArray::New(count);
    RaycastResult* items = results->_items->Elements();
    RaycastResult* buffer = scratch->Elements();
    // Bottom-up: runs of `width` merged pairwise; every index stays below `count`.
    for (int32_t width = 1; width < count; width *= 2)
    {
        for (int32_t lo = 0; lo < count; lo += 2 * width)
        {
            const int32_t mid = std::min(lo + width, count), hi = std::min(lo + 2 * width, count);
            int32_t a = lo, b = mid, out = lo;
            while (a < mid && b < hi)
                buffer[out++] = RaycastComparer(items[b], items[a]) < 0 ? items[b++] : items[a++];
            while (a < mid)
                buffer[out++] = items[a++];
            while (b < hi)
                buffer[out++] = items[b++];
        }
        for (int32_t i = 0; i < count; ++i)
            items[i] = buffer[i];
    }
    for (int32_t i = 0; i < count; ++i)
        buffer[i] = RaycastResult{}; // the scratch holds no references between sorts
}

void EventSystem::Ctor()
{
    MonoBehaviour::Ctor();
    m_SystemInputModules = InputModuleList::Create();
    m_sendNavigationEvents = true;
    m_DragThreshold = 10;
    m_HasFocus = true;
}

EventSystemList* EventSystem::Systems()
{
    if (!m_EventSystems)
        m_EventSystems = EventSystemList::Create();
    return m_EventSystems;
}

EventSystem* EventSystem::get_current()
{
    EventSystemList* systems = Systems();
    return systems->get_Count() > 0 ? systems->get_Item(0) : nullptr;
}

void EventSystem::set_current(EventSystem* value)
{
    EventSystemList* systems = Systems();
    for (int32_t i = 0; i < systems->get_Count(); ++i)
        if (systems->get_Item(i) == value)
        {
            systems->RemoveAt(i);
            systems->Insert(0, value);
            return;
        }
}

void EventSystem::UpdateModules()
{
    OwnGameObject(this)->GetComponents<BaseInputModule>(m_SystemInputModules);
    for (int32_t i = m_SystemInputModules->get_Count() - 1; i >= 0; --i)
    {
        vexrt::Ref<BaseInputModule> module = m_SystemInputModules->get_Item(i);
        if (IsNull(module) || !module->IsActive())
            m_SystemInputModules->RemoveAt(i);
    }
}

void EventSystem::SetSelectedGameObject(GameObject* selected, BaseEventData* pointer)
{
    if (m_SelectionGuard)
    {
        const std::string message = "Attempting to select " + TextOf(selected) + "while already selecting an object.";
        Debug::LogError(vexrt::NewStringUTF8(message.c_str()));
        return;
    }
    m_SelectionGuard = true;
    if (Same(selected, m_CurrentSelected))
    {
        m_SelectionGuard = false;
        return;
    }
    EventExecution::Execute(m_CurrentSelected, pointer, EventExecution::deselectHandler);
    m_CurrentSelected = selected;
    EventExecution::Execute(m_CurrentSelected, pointer, EventExecution::selectHandler);
    m_SelectionGuard = false;
}

BaseEventData* EventSystem::baseEventDataCache()
{
    if (!m_DummyData)
        m_DummyData = BaseEventData::Create(this);
    return m_DummyData;
}

void EventSystem::RaycastAll(PointerEventData* eventData, RaycastResultList* raycastResults)
{
    vexrt::Ref(raycastResults)->Clear();
    RaycasterList* modules = RaycasterRegistry::GetRaycasters();
    for (int32_t i = 0; i < modules->get_Count(); ++i)
    {
        vexrt::Ref<BaseRaycaster> module = modules->get_Item(i);
        if (IsNull(module) || !module->IsActive())
            continue;
        module->Raycast(eventData, raycastResults);
    }
    SortRaycastResults(raycastResults);
}

bool EventSystem::IsPointerOverGameObject(int32_t pointerId)
{
    if (IsNull(m_CurrentInputModule))
        return false;
    return m_CurrentInputModule->IsPointerOverGameObject(pointerId);
}

void EventSystem::OnEnable()
{
    UIBehaviour::OnEnable();
    Systems()->Add(this);
}

void EventSystem::OnDisable()
{
    if (m_CurrentInputModule)
    {
        m_CurrentInputModule->DeactivateModule();
        m_CurrentInputModule = nullptr;
    }
    Systems()->Remove(this);
    UIBehaviour::OnDisable();
}

void EventSystem::TickModules()
{
    for (int32_t i = 0; i < m_SystemInputModules->get_Count(); ++i)
    {
        vexrt::Ref<BaseInputModule> module = m_SystemInputModules->get_Item(i);
        if (!IsNull(module))
            module->UpdateModule();
    }
}

void EventSystem::Update()
{
    if (!Same(get_current(), this))
        return;
    TickModules();
    bool changedModule = false;
    for (int32_t i = 0; i < m_SystemInputModules->get_Count(); ++i)
    {
        vexrt::Ref<BaseInputModule> module = m_SystemInputModules->get_Item(i);
        if (module->IsModuleSupported() && module->ShouldActivateModule())
        {
            if (!Same(m_CurrentInputModule, module))
            {
                ChangeEventModule(module);
                changedModule = true;
            }
            break;
        }
    }
    if (IsNull(m_CurrentInputModule))
    {
        for (int32_t i = 0; i < m_SystemInputModules->get_Count(); ++i)
        {
            vexrt::Ref<BaseInputModule> module = m_SystemInputModules->get_Item(i);
            if (module->IsModuleSupported())
            {
                ChangeEventModule(module);
                changedModule = true;
                break;
            }
        }
    }
    if (!changedModule && !IsNull(m_CurrentInputModule))
        m_CurrentInputModule->Process();
}

void EventSystem::ChangeEventModule(BaseInputModule* module)
{
    if (Same(m_CurrentInputModule, module))
        return;
    if (!IsNull(m_CurrentInputModule))
        m_CurrentInputModule->DeactivateModule();
    if (!IsNull(module))
        module->ActivateModule();
    m_CurrentInputModule = module;
}

vexrt::String* EventSystem::ToString()
{
    std::string text = "<b>Selected:</b>" + TextOf(m_CurrentSelected) + "\n\n\n";
    text += m_CurrentInputModule ? TextOf(m_CurrentInputModule) : std::string("No module");
    text += "\n";
    return vexrt::NewStringUTF8(text.c_str());
}
} // namespace VexalEngine::EventSystems

VX_EVENT_SYSTEM_SHARED_INSTANCES(VX_DESCRIBE_INSTANCE)
