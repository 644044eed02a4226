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

thread_local LayoutSearchScope* tOpenScope = nullptr;
thread_local bool tSpareInUse = false;

void AssignFromList(LayoutComponents& found, ComponentList* list)
{
    found.Assign(list->get_Count() ? &list->_items->Elements()[0] : nullptr, list->get_Count());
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

void FindLayoutComponents(Component* rect, LayoutSearch which, LayoutComponents& found)
{
    if (LayoutSearchScope* scope = tOpenScope)
    {
        scope->Find(rect, which, found);
        return;
    }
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

LayoutSearchScope::LayoutSearchScope() : m_Scratch(ListPool<Component*>::Get()), m_Found(ListPool<Component*>::Get()), m_Outer(tOpenScope)
{
    if (!tSpareInUse)
    {
        tSpareInUse = m_Borrowed = true;
        std::swap(m_Storage, Spare());
    }
    if (m_Storage.table.empty())
        m_Storage.table.assign(256, -1);
    tOpenScope = this;
}

LayoutSearchScope::~LayoutSearchScope()
{
    tOpenScope = m_Outer;
    if (m_Borrowed)
    {
        m_Storage.entries.clear();
        std::fill(m_Storage.table.begin(), m_Storage.table.end(), -1);
        std::swap(m_Storage, Spare());
        tSpareInUse = false;
    }
    ListPool<Component*>::Release(m_Found);
    ListPool<Component*>::Release(m_Scratch);
}

void LayoutSearchScope::Grow()
{
    std::vector<int32_t>& table = m_Storage.table;
    table.assign(table.size() * 2, -1);
    const size_t mask = table.size() - 1;
    for (size_t e = 0; e < m_Storage.entries.size(); ++e)
    {
        size_t slot = (uintptr_t(m_Storage.entries[e].rect) >> 4) * 0x9E3779B97F4A7C15ull >> 40 & mask;
        while (table[slot] >= 0)
            slot = (slot + 1) & mask;
        table[slot] = int32_t(e);
    }
}

LayoutSearchScope::Entry& LayoutSearchScope::EntryFor(Component* rect)
{
    std::vector<int32_t>& table = m_Storage.table;
    const size_t mask = table.size() - 1;
    size_t slot = (uintptr_t(rect) >> 4) * 0x9E3779B97F4A7C15ull >> 40 & mask;
    for (; table[slot] >= 0; slot = (slot + 1) & mask)
        if (m_Storage.entries[size_t(table[slot])].rect == rect)
            return m_Storage.entries[size_t(table[slot])];
    table[slot] = int32_t(m_Storage.entries.size());
    m_Storage.entries.push_back({rect, {}});
    Entry& entry = m_Storage.entries.back();
    // At most half full, so every probe ends at an empty slot.
    if (m_Storage.entries.size() * 2 > table.size())
        Grow();
    return entry;
}

void LayoutSearchScope::Find(Component* rect, LayoutSearch which, LayoutComponents& found)
{
    // Dated before the search: a date that moved while it ran only makes the next ask search.
    const uint32_t date = icalls::Component_GetComponentSearchDate();
    Answer& answer = EntryFor(rect).answers[int(which)];
    if (answer.first < 0 || answer.date != date)
    {
        GetComponentsImplementing(rect, TypeObjectOf(which), m_Scratch);
        answer.first = m_Found->get_Count();
        answer.count = m_Scratch->get_Count();
        answer.date = date;
        for (int32_t i = 0; i < answer.count; ++i)
            m_Found->Add(m_Scratch->get_Item(i));
    }
    found.Assign(answer.count ? &m_Found->_items->Elements()[answer.first] : nullptr, answer.count);
}
} // namespace VexalEngine::UI
