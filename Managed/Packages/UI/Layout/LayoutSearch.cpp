#include "Managed/Packages/UI/Layout/LayoutSearch.h"
#include <algorithm>
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Packages/UI/EventSystem/EventExecution.h"
#include "Managed/Packages/UI/Layout/LayoutElement.h"

namespace VexalEngine::UI
{
namespace
{
vexrt::Class* InterfaceOf(LayoutSearch which)
{
    static vexrt::Class* const interfaces[kLayoutSearches] = {vexrt::ClassOf<ILayoutElement>(), vexrt::ClassOf<ILayoutController>(),
                                                              vexrt::ClassOf<ILayoutIgnorer>(), vexrt::ClassOf<ILayoutGroup>()};
    return interfaces[int(which)];
}

vexrt::Object* TypeObjectOf(LayoutSearch which)
{
    // Each type object is made once and never replaced.
    static vexrt::Object* const types[kLayoutSearches] = {vexrt::TypeObjectOf(InterfaceOf(LayoutSearch::Element)),
                                                          vexrt::TypeObjectOf(InterfaceOf(LayoutSearch::Controller)),
                                                          vexrt::TypeObjectOf(InterfaceOf(LayoutSearch::Ignorer)),
                                                          vexrt::TypeObjectOf(InterfaceOf(LayoutSearch::Group))};
    return types[int(which)];
}

ComponentList* KeptList()
{
    ComponentList* list = ComponentList::Create();
    vexrt::NewHandle(list, vexrt::HandleType::Strong); // the thread's for good
    return list;
}
} // namespace

void LayoutComponents::Spill(const LayoutPart* items, int32_t count)
{
    m_Spilled.assign(items, items + count);
    m_Count = count;
}

void LayoutAnswers::MakeForThread() { tOfThread = new LayoutAnswers(); } // its lists are the collector's for good

LayoutAnswers::LayoutAnswers() : m_Table(256, Slot{}), m_Scratch(KeptList()), m_Kept(KeptList()) {}

void LayoutAnswers::Forget(uint32_t date)
{
    m_Entries.clear();
    std::fill(m_Table.begin(), m_Table.end(), Slot{});
    m_Parts.clear();
    m_Children.clear();
    m_Visits.clear();
    m_Kept->Clear();
    m_Date = date;
}

void LayoutAnswers::Grow()
{
    std::vector<Slot> old(m_Table.size() * 2, Slot{});
    std::swap(old, m_Table);
    --m_HashShift;
    const size_t mask = m_Table.size() - 1;
    for (const Slot& kept : old)
        if (kept.rect)
        {
            size_t slot = Hash(kept.rect);
            while (m_Table[slot].rect)
                slot = (slot + 1) & mask;
            m_Table[slot] = kept;
        }
}

LayoutAnswers::Entry& LayoutAnswers::NewEntry(Component* rect, size_t slot)
{
    m_Table[slot] = {rect, int32_t(m_Entries.size())};
    m_Entries.emplace_back();
    // At most a quarter full: every probe ends at an empty slot, most at the first.
    if (m_Entries.size() * 4 > m_Table.size())
        Grow();
    return m_Entries.back();
}

void LayoutAnswers::Search(Component* rect, LayoutSearch which, bool enabledOnly, Entry& entry)
{
    Range& all = entry.all[int(which)];
    if (all.first < 0)
    {
        GetComponentsImplementing(rect, TypeObjectOf(which), m_Scratch);
        all = {int32_t(m_Parts.size()), m_Scratch->get_Count(), true};
        const vexrt::Class* interface = InterfaceOf(which);
        const vexrt::Class* selfController = vexrt::ClassOf<ILayoutSelfController>();
        for (int32_t i = 0; i < all.count; ++i)
        {
            Component* component = m_Scratch->get_Item(i);
            const vexrt::Class* klass = vexrt::Ref(component)->GetClass();
            m_Parts.push_back({component, vexrt::FindInterfaceTable(klass, interface), klass == vexrt::ClassOf<LayoutElement>(),
                               which == LayoutSearch::Controller && vexrt::FindInterfaceTable(klass, selfController) != nullptr});
            all.plainOnly &= m_Parts.back().plain;
            m_Kept->Add(component);
        }
    }
    Range& enabled = entry.enabled[int(which)];
    if (enabledOnly && enabled.first < 0)
    {
        enabled.first = int32_t(m_Parts.size());
        enabled.plainOnly = true;
        for (int32_t i = 0; i < all.count; ++i)
        {
            const LayoutPart part = m_Parts[size_t(all.first + i)];
            if (!IsDisabledBehaviour(part.component))
            {
                m_Parts.push_back(part);
                enabled.plainOnly &= part.plain;
            }
        }
        enabled.count = int32_t(m_Parts.size()) - enabled.first;
    }
}

void LayoutAnswers::ReadChildren(RectTransform* rect, Entry& entry)
{
    const int32_t first = int32_t(m_Children.size());
    vexrt::Ref<RectTransform> parent = rect;
    const int32_t count = parent->get_childCount();
    for (int32_t i = 0; i < count; ++i)
    {
        RectTransform* child = AsRectTransform(parent->GetChild(i));
        m_Children.push_back(child);
        if (child)
            m_Kept->Add(child);
    }
    entry.children = {first, count};
}

LayoutAnswers::Range LayoutAnswers::ReadVisits(RectTransform* rect, Pass pass)
{
    const ChildRange children = NodeOf(rect).Children();
    const int32_t first = int32_t(m_Visits.size());
    for (int32_t i = 0; i < children.count; ++i)
    {
        RectTransform* child = ChildAt(children.first + i);
        if (EventSystems::IsNull(child))
            continue;
        Node node = NodeOf(child);
        bool idle;
        if (pass == Pass::Control)
            idle = node.View(LayoutSearch::Controller, true).count == 0;
        else
        {
            const LayoutView elements = node.View(LayoutSearch::Element, true);
            idle = elements.count == 0 ? node.View(LayoutSearch::Group, false).count == 0 || node.Children().count == 0
                                       : elements.plainOnly && node.Children().count == 0;
        }
        if (!idle)
            m_Visits.push_back({i, child});
    }
    // Asked again: the children's entries may have moved the table.
    Range& visits = EntryNow(rect).visits[int(pass)];
    visits = {first, int32_t(m_Visits.size()) - first, false};
    return visits;
}

int8_t LayoutAnswers::ReadActive(RectTransform* rect) { return EventSystems::OwnGameObject(rect)->get_activeInHierarchy() ? 1 : 0; }
} // namespace VexalEngine::UI
