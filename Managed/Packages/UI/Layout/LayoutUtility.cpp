#include "Managed/Packages/UI/Layout/LayoutUtility.h"
#include <algorithm>
#include <climits>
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

float LayoutUtility::GetLayoutProperty(RectTransform* rect, LayoutProperty property, float defaultValue, vexrt::Object*& source)
{
    source = nullptr;
    if (EventSystems::IsNull(rect))
        return 0;
    ComponentList* components = ListPool<Component*>::Get();
    GetComponentsImplementing<ILayoutElement>(rect, components);
    const float value = PropertyOf(components, property, defaultValue, source);
    ListPool<Component*>::Release(components);
    return value;
}

LayoutUtility::Sizes LayoutUtility::GetSizes(RectTransform* rect, int32_t axis)
{
    if (EventSystems::IsNull(rect))
        return {0, 0, 0};
    ComponentList* components = ListPool<Component*>::Get();
    GetComponentsImplementing<ILayoutElement>(rect, components);
    vexrt::Object* source = nullptr;
    const bool x = axis == 0;
    Sizes sizes;
    sizes.min = PropertyOf(components, x ? &ILayoutElement::get_minWidth : &ILayoutElement::get_minHeight, 0, source);
    sizes.preferred = std::max(PropertyOf(components, x ? &ILayoutElement::get_minWidth : &ILayoutElement::get_minHeight, 0, source),
                               PropertyOf(components, x ? &ILayoutElement::get_preferredWidth : &ILayoutElement::get_preferredHeight, 0, source));
    sizes.flexible = PropertyOf(components, x ? &ILayoutElement::get_flexibleWidth : &ILayoutElement::get_flexibleHeight, 0, source);
    ListPool<Component*>::Release(components);
    return sizes;
}

float LayoutUtility::PropertyOf(ComponentList* components, LayoutProperty property, float defaultValue, vexrt::Object*& source)
{
    source = nullptr;
    float min = defaultValue;
    int32_t maxPriority = INT32_MIN;
    for (int32_t i = 0; i < components->get_Count(); ++i)
    {
        Component* layoutComp = components->get_Item(i);
        if (IsDisabledBehaviour(layoutComp))
            continue;
        const int32_t priority = ILayoutElement::get_layoutPriority(layoutComp);
        if (priority < maxPriority)
            continue; // a lower priority never counts, whatever it gives
        const float prop = property(layoutComp);
        if (prop < 0)
            continue; // gives no value
        if (priority > maxPriority)
        {
            min = prop;
            maxPriority = priority;
            source = layoutComp;
        }
        else if (prop > min)
        {
            min = prop;
            source = layoutComp;
        }
    }
    return min;
}
} // namespace VexalEngine::UI
