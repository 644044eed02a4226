// A rect transform's effective layout sizes: the values of all its layout elements combined by
// priority (the highest priority that gives a value wins, the largest value among equals).
#pragma once
#include "Managed/Engine/RectTransform.h"
#include "Managed/Packages/UI/Layout/LayoutInterfaces.h"

namespace VexalEngine::UI
{
// One member of ILayoutElement read from an element.
using LayoutProperty = float (*)(vexrt::Object* element);

#define VX_MEMBERS_LayoutUtility(F, S, M, X) \
    M("GetMinSize", &LayoutUtility::GetMinSize, MethodAttr::Public) \
    M("GetPreferredSize", &LayoutUtility::GetPreferredSize, MethodAttr::Public) \
    M("GetFlexibleSize", &LayoutUtility::GetFlexibleSize, MethodAttr::Public) \
    M("GetMinWidth", &LayoutUtility::GetMinWidth, MethodAttr::Public) \
    M("GetPreferredWidth", &LayoutUtility::GetPreferredWidth, MethodAttr::Public) \
    M("GetFlexibleWidth", &LayoutUtility::GetFlexibleWidth, MethodAttr::Public) \
    M("GetMinHeight", &LayoutUtility::GetMinHeight, MethodAttr::Public) \
    M("GetPreferredHeight", &LayoutUtility::GetPreferredHeight, MethodAttr::Public) \
    M("GetFlexibleHeight", &LayoutUtility::GetFlexibleHeight, MethodAttr::Public)
class LayoutUtility : public vexrt::Object
{
    VX_CLASS(LayoutUtility, vexrt::Object, "VexalEngine.UI", "LayoutUtility", kUIImage, TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Sealed)

    static float GetMinSize(RectTransform* rect, int32_t axis) { return axis == 0 ? GetMinWidth(rect) : GetMinHeight(rect); }
    static float GetPreferredSize(RectTransform* rect, int32_t axis) { return axis == 0 ? GetPreferredWidth(rect) : GetPreferredHeight(rect); }
    static float GetFlexibleSize(RectTransform* rect, int32_t axis) { return axis == 0 ? GetFlexibleWidth(rect) : GetFlexibleHeight(rect); }

    static float GetMinWidth(RectTransform* rect) { return GetLayoutProperty(rect, &ILayoutElement::get_minWidth, 0); }
    static float GetPreferredWidth(RectTransform* rect);
    static float GetFlexibleWidth(RectTransform* rect) { return GetLayoutProperty(rect, &ILayoutElement::get_flexibleWidth, 0); }
    static float GetMinHeight(RectTransform* rect) { return GetLayoutProperty(rect, &ILayoutElement::get_minHeight, 0); }
    static float GetPreferredHeight(RectTransform* rect);
    static float GetFlexibleHeight(RectTransform* rect) { return GetLayoutProperty(rect, &ILayoutElement::get_flexibleHeight, 0); }

    static float GetLayoutProperty(RectTransform* rect, LayoutProperty property, float defaultValue)
    {
        vexrt::Object* source = nullptr;
        return GetLayoutProperty(rect, property, defaultValue, source);
    }
    // The element that gave the value goes to source (null when the default stands).
    static float GetLayoutProperty(RectTransform* rect, LayoutProperty property, float defaultValue, vexrt::Object*& source);

    // GetMinSize, GetPreferredSize and GetFlexibleSize of one axis, from one look-up of the
    // elements: a group asks for all three of every child, twice a pass.
    struct Sizes
    {
        float min, preferred, flexible;
        bool fromFields; // only layout elements' stored values were read: no user code ran
    };
    static Sizes GetSizes(RectTransform* rect, int32_t axis);
    // The same, on both axes, from elements that are all exactly LayoutElement, whose sizes are
    // their fields.
    static void SizesFromFields(const struct LayoutView& elements, Sizes (&axes)[2]);
};
} // namespace VexalEngine::UI
