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
    const Sizes sizes = WithRanked(components, [&](const Ranked* ranked, int32_t count) {
        auto through = [](Getter getter) { return [getter](const Ranked& r) { return (r.table->*getter)(r.element); }; };
        vexrt::Object* source = nullptr;
        Sizes measured;
        measured.min = PropertyOf(ranked, count, through(minOf), 0, source);
        measured.preferred = std::max(measured.min, PropertyOf(ranked, count, through(preferredOf), 0, source));
        measured.flexible = PropertyOf(ranked, count, through(flexibleOf), 0, source);
        return measured;
    });
    ListPool<Component*>::Release(components);
    return sizes;
}
} // namespace VexalEngine::UI
