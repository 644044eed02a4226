#include "Managed/Packages/UI/Layout/LayoutUtility.h"
#include <algorithm>
#include <climits>
#include <vector>
#include "Managed/Packages/UI/Layout/LayoutElement.h"
#include "Managed/Packages/UI/Layout/LayoutSearch.h"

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
auto WithRanked(const LayoutComponents& components, Use use)
{
    constexpr int32_t kOnStack = 8;
    Ranked onStack[kOnStack];
    std::vector<Ranked> spilled;
    Ranked* ranked = onStack;
    if (components.Count() > kOnStack)
    {
        spilled.resize(size_t(components.Count()));
        ranked = spilled.data();
    }
    int32_t count = 0;
    bool userCodeRan = false;
    for (const LayoutPart& part : components)
    {
        // A user's getter may have switched a later element off: from then on each is asked.
        if (userCodeRan && IsDisabledBehaviour(part.component))
            continue;
        const auto* table = part.TableAs<ILayoutElementTable>();
        ranked[count++] = {part.component, table, table->get_layoutPriority(part.component)};
        userCodeRan |= !part.plain;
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
    LayoutComponents components;
    FindEnabledLayoutComponents(rect, LayoutSearch::Element, components);
    return WithRanked(components, [&](const Ranked* ranked, int32_t count) {
        return PropertyOf(
            ranked, count, [property](const Ranked& r) { return property(r.element); }, defaultValue, source);
    });
}

namespace
{
// The three sizes of one axis, each keeping its own best priority: every size reads the same
// elements, and decides the same way, as a pass of its own would.
struct SizesOfAxis
{
    struct Best
    {
        float value = 0;
        int32_t priority = INT32_MIN;
        void Offer(float prop, int32_t withPriority)
        {
            if (prop < 0)
                return;
            if (withPriority > priority || prop > value)
                value = prop;
            priority = withPriority;
        }
    };
    Best min, preferred, flexible;
    // Each value is read only when its priority can still count, as a pass of its own reads it.
    template <class Read>
    void Offer(int32_t priority, Read read)
    {
        if (priority >= min.priority)
            min.Offer(read(0), priority);
        if (priority >= preferred.priority)
            preferred.Offer(read(1), priority);
        if (priority >= flexible.priority)
            flexible.Offer(read(2), priority);
    }
    // A LayoutElement's getters give its fields and nothing else: they are read directly.
    void OfferFields(const LayoutPart& part, bool x)
    {
        auto* plain = static_cast<LayoutElement*>(part.component);
        Offer(plain->get_layoutPriority(), [plain, x](int which) {
            switch (which)
            {
                case 0:
                    return x ? plain->get_minWidth() : plain->get_minHeight();
                case 1:
                    return x ? plain->get_preferredWidth() : plain->get_preferredHeight();
                default:
                    return x ? plain->get_flexibleWidth() : plain->get_flexibleHeight();
            }
        });
    }
};
} // namespace

void LayoutUtility::SizesFromFields(const LayoutView& elements, Sizes (&axes)[2])
{
    // One element decides alone: each size it gives, or 0 (the lowest priority can only raise 0).
    if (elements.count == 1 && static_cast<LayoutElement*>(elements.parts[0].component)->get_layoutPriority() != INT32_MIN) [[likely]]
    {
        auto* plain = static_cast<LayoutElement*>(elements.parts[0].component);
        auto given = [](float value) { return value < 0 ? 0.0f : value; };
        const float minWidth = given(plain->get_minWidth()), minHeight = given(plain->get_minHeight());
        axes[0] = {minWidth, std::max(minWidth, given(plain->get_preferredWidth())), given(plain->get_flexibleWidth()), true};
        axes[1] = {minHeight, std::max(minHeight, given(plain->get_preferredHeight())), given(plain->get_flexibleHeight()), true};
        return;
    }
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        SizesOfAxis sizes;
        for (const LayoutPart& part : elements)
            sizes.OfferFields(part, axis == 0);
        axes[axis] = {sizes.min.value, std::max(sizes.min.value, sizes.preferred.value), sizes.flexible.value, true};
    }
}

LayoutUtility::Sizes LayoutUtility::GetSizes(RectTransform* rect, int32_t axis)
{
    if (EventSystems::IsNull(rect))
        return {0, 0, 0, true};
    const bool x = axis == 0;
    SizesOfAxis sizes;
    const LayoutView view = LayoutAnswers::OfThread().View(rect, LayoutSearch::Element, true);
    if (view.plainOnly) [[likely]]
    {
        Sizes axes[2];
        SizesFromFields(view, axes);
        return axes[axis];
    }
    // A user's getter may change anything: the list is ours while it runs.
    LayoutComponents components;
    components.Assign(view.parts, view.count);
    bool userCodeRan = false;
    for (const LayoutPart& part : components)
    {
        // A user's getter may have switched a later element off: from then on each is asked.
        if (userCodeRan && IsDisabledBehaviour(part.component))
            continue;
        if (part.plain)
        {
            sizes.OfferFields(part, x);
            continue;
        }
        const auto* table = part.TableAs<ILayoutElementTable>();
        Component* element = part.component;
        sizes.Offer(table->get_layoutPriority(element), [table, element, x](int which) {
            switch (which)
            {
                case 0:
                    return (x ? table->get_minWidth : table->get_minHeight)(element);
                case 1:
                    return (x ? table->get_preferredWidth : table->get_preferredHeight)(element);
                default:
                    return (x ? table->get_flexibleWidth : table->get_flexibleHeight)(element);
            }
        });
        userCodeRan = true;
    }
    return {sizes.min.value, std::max(sizes.min.value, sizes.preferred.value), sizes.flexible.value, !userCodeRan};
}
} // namespace VexalEngine::UI
