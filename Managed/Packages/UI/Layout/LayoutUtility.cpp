#include "Managed/Packages/UI/Layout/LayoutUtility.h"
#include <algorithm>
#include <climits>
#include <vector>
#include "Managed/Packages/UI/Core/ObjectPool.h"

namespace VexalEngine::UI
{
float LayoutUtility::GetPreferredWidth(RectTransform* rect)
{
    return std::max(GetLayoutProperty(rect, &ILayoutElement::get_minWidth, 0), GetLayoutProperty(rect, &ILayoutElement::get_preferredWidth, 0));
}

float LayoutUtility::GetPreferredHeight(RectTransform* rect)
{
    return std::max(GetLayoutProperty(rect, &ILayoutElement::get_minHeight, 0), GetLayoutProperty(rect, &ILayoutElement::get_preferredHeight, 0));
}

namespace
{
// What every property pass over one look-up reads first of each element: whether it counts at
// all (disabled behaviours do not), and its priority.
struct Ranked
{
    Component* element;
    const ILayoutElementTable* table; // found once: every size read goes through it
    int32_t priority;
};

// Ranks the elements into a buffer on the stack (on the heap past a handful) and hands it on.
template <class Use>
auto WithRanked(ComponentList* components, Use use)
{
    constexpr int32_t kOnStack = 8;
    Ranked onStack[kOnStack];
    std::vector<Ranked> spilled;
    Ranked* ranked = onStack;
    if (vexrt::Ref(components)->get_Count() > kOnStack)
    {
        spilled.resize(size_t(components->get_Count()));
        ranked = spilled.data();
    }
    int32_t count = 0;
    for (int32_t i = 0; i < components->get_Count(); ++i)
    {
        Component* element = components->get_Item(i);
        if (IsDisabledBehaviour(element))
            continue;
        const ILayoutElementTable* table = ILayoutElement::TableOf(element);
        ranked[count++] = {element, table, table->get_layoutPriority(element)};
    }
    return use(ranked, count);
}

// read(ranked element) gives the property's value.
template <class Read>
float PropertyOf(const Ranked* elements, int32_t count, Read read, float defaultValue, vexrt::Object*& source)
{
    source = nullptr;
    float value = defaultValue;
    int32_t maxPriority = INT32_MIN;
    for (int32_t i = 0; i < count; ++i)
    {
        if (elements[i].priority < maxPriority)
            continue; // a lower priority never counts, whatever it gives
        const float prop = read(elements[i]);
        if (prop < 0)
            continue; // gives no value
        if (elements[i].priority > maxPriority)
        {
            value = prop;
            maxPriority = elements[i].priority;
            source = elements[i].element;
        }
        else if (prop > value)
        {
            value = prop;
            source = elements[i].element;
        }
    }
    return value;
}
} // namespace

float LayoutUtility::GetLayoutProperty(RectTransform* rect, LayoutProperty property, float defaultValue, vexrt::Object*& source)
{
    source = nullptr;
    if (EventSystems::IsNull(rect))
        return 0;
    ComponentList* components = ListPool<Component*>::Get();
    GetComponentsImplementing<ILayoutElement>(rect, components);
    const float value = WithRanked(components, [&](const Ranked* ranked, int32_t count) {
        return PropertyOf(
            ranked, count, [property](const Ranked& r) { return property(r.element); }, defaultValue, source);
    });
    ListPool<Component*>::Release(components);
    return value;
}

LayoutUtility::Sizes LayoutUtility::GetSizes(RectTransform* rect, int32_t axis)
{
    if (EventSystems::IsNull(rect))
        return {0, 0, 0};
    ComponentList* components = ListPool<Component*>::Get();
    GetComponentsImplementing<ILayoutElement>(rect, components);
    const bool x = axis == 0;
    using Getter = float (*ILayoutElementTable::*)(vexrt::Object*);
    const Getter minOf = x ? &ILayoutElementTable::get_minWidth : &ILayoutElementTable::get_minHeight;
    const Getter preferredOf = x ? &ILayoutElementTable::get_preferredWidth : &ILayoutElementTable::get_preferredHeight;
    const Getter flexibleOf = x ? &ILayoutElementTable::get_flexibleWidth : &ILayoutElementTable::get_flexibleHeight;
    // One walk of the elements serves the three properties: each keeps its own best priority,
    // so every property reads the same elements, and decides the same way, as a pass of its own.
    struct Best
    {
        float value = 0;
        int32_t priority = INT32_MIN;
        void Offer(const ILayoutElementTable* table, Getter getter, Component* element, int32_t withPriority)
        {
            if (withPriority < priority)
                return;
            const float prop = (table->*getter)(element);
            if (prop < 0)
                return;
            if (withPriority > priority || prop > value)
                value = prop;
            priority = withPriority;
        }
    };
    Best min, preferred, flexible;
    const int32_t count = components->get_Count();
    for (int32_t i = 0; i < count; ++i)
    {
        Component* element = components->get_Item(i);
        if (IsDisabledBehaviour(element))
            continue;
        const ILayoutElementTable* table = ILayoutElement::TableOf(element);
        const int32_t priority = table->get_layoutPriority(element);
        min.Offer(table, minOf, element, priority);
        preferred.Offer(table, preferredOf, element, priority);
        flexible.Offer(table, flexibleOf, element, priority);
    }
    ListPool<Component*>::Release(components);
    return {min.value, std::max(min.value, preferred.value), flexible.value};
}
} // namespace VexalEngine::UI
