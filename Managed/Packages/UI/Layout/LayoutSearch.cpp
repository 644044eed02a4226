#include "Managed/Packages/UI/Layout/LayoutSearch.h"
#include <algorithm>
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Packages/UI/Core/ObjectPool.h"
#include "Managed/Packages/UI/EventSystem/EventExecution.h"

namespace VexalEngine::UI
{
namespace
{
vexrt::Object* TypeObjectOf(LayoutSearch which)
{
    // Each type object is made once and never replaced.
    static vexrt::Object* const types[kLayoutSearches] = {
        vexrt::TypeObjectOf(vexrt::ClassOf<ILayoutElement>()), vexrt::TypeObjectOf(vexrt::ClassOf<ILayoutController>()),
        vexrt::TypeObjectOf(vexrt::ClassOf<ILayoutIgnorer>()), vexrt::TypeObjectOf(vexrt::ClassOf<ILayoutGroup>())};
    return types[int(which)];
}

thread_local bool tSpareInUse = false;

void AssignFromList(LayoutComponents& found, ComponentList* list)
{
    const int32_t count = vexrt::Ref(list)->get_Count();
    found.Assign(count ? list->_items->Elements() : nullptr, count);
}
} // namespace

void LayoutComponents::Spill(Component* const* items, int32_t count)
{
    m_Spilled.assign(items, items + count);
    m_Count = count;
}

void LayoutComponents::StripDisabledBehaviours()
{
    Component** items = Items();
    int32_t kept = 0;
    for (int32_t i = 0; i < m_Count; ++i)
        if (!IsDisabledBehaviour(items[i]))
            items[kept++] = items[i];
    if (kept == m_Count)
        return;
    if (m_Count > kInline && kept <= kInline)
        std::copy(items, items + kept, m_Inline); // read from the inline slots from now on
    m_Count = kept;
    if (m_Count > kInline)
        m_Spilled.resize(size_t(kept));
}

void FindUnkeptLayoutComponents(Component* rect, LayoutSearch which, LayoutComponents& found)
{
    ComponentList* list = ListPool<Component*>::Get();
    GetComponentsImplementing(rect, TypeObjectOf(which), list);
    AssignFromList(found, list);
    ListPool<Component*>::Release(list);
}

LayoutSearchScope::Storage& LayoutSearchScope::Spare()
{
    thread_local Storage spare;
    return spare;
}

LayoutSearchScope::LayoutSearchScope() : m_Scratch(ListPool<Component*>::Get()), m_Found(ListPool<Component*>::Get()), m_Outer(tOpen)
{
    if (!tSpareInUse)
    {
        tSpareInUse = m_Borrowed = true;
        std::swap(m_Storage, Spare());
    }
    if (m_Storage.table.empty())
        m_Storage.table.assign(256, Slot{});
    tOpen = this;
}

LayoutSearchScope::~LayoutSearchScope()
{
    tOpen = m_Outer;
    if (m_Borrowed)
    {
        m_Storage.entries.clear();
        std::fill(m_Storage.table.begin(), m_Storage.table.end(), Slot{});
        std::swap(m_Storage, Spare());
        tSpareInUse = false;
    }
    ListPool<Component*>::Release(m_Found);
    ListPool<Component*>::Release(m_Scratch);
}

void LayoutSearchScope::Grow()
{
    std::vector<Slot> old(m_Storage.table.size() * 2, Slot{});
    std::swap(old, m_Storage.table);
    const size_t mask = m_Storage.table.size() - 1;
    for (const Slot& kept : old)
        if (kept.rect)
        {
            size_t slot = Hash(kept.rect, mask);
            while (m_Storage.table[slot].rect)
                slot = (slot + 1) & mask;
            m_Storage.table[slot] = kept;
        }
}

LayoutSearchScope::Entry& LayoutSearchScope::NewEntry(Component* rect, size_t slot)
{
    m_Storage.table[slot] = {rect, int32_t(m_Storage.entries.size())};
    m_Storage.entries.emplace_back();
    // At most half full, so every probe ends at an empty slot.
    if (m_Storage.entries.size() * 2 > m_Storage.table.size())
        Grow();
    return m_Storage.entries.back();
}

void LayoutSearchScope::Search(Component* rect, LayoutSearch which, Answer& answer, uint32_t date)
{
    GetComponentsImplementing(rect, TypeObjectOf(which), m_Scratch);
    answer.first = m_Found->get_Count();
    answer.count = m_Scratch->get_Count();
    answer.date = date;
    for (int32_t i = 0; i < answer.count; ++i)
        m_Found->Add(m_Scratch->get_Item(i));
}
} // namespace VexalEngine::UI
