#include "Managed/Engine/IMGUI/GUILayout.h"
#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/IMGUI/GUI.h"
#include "Managed/Engine/Screen.h"

namespace VexalEngine
{
namespace
{
// Halves go to the even neighbour (2.5 -> 2, 3.5 -> 4), as the layout's placement rounds.
float RoundToEven(float v) { return std::nearbyint(v); }

float Lerp(float a, float b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }

// The bounds are tested in this order, so a range whose maximum is below its minimum (a maximum
// of 0 is "none" on entries) still gives an answer.
float Clamp(float v, float lo, float hi)
{
    if (v < lo)
        return lo;
    if (v > hi)
        return hi;
    return v;
}

template <class T>
T OptionValue(GUILayoutOption* option)
{
    if (option->value == nullptr)
        vexrt::RaiseNullReference();
    if (option->value->GetClass() != vexrt::ClassOf<T>())
        vexrt::RaiseInvalidCast();
    return vexrt::UnboxAs<T>(option->value);
}

GUILayoutOption* OptionAt(GUILayoutOptions* options, int32_t i)
{
    GUILayoutOption* option = (*options)[i];
    if (option == nullptr)
        vexrt::RaiseNullReference();
    return option;
}

// Static classes have no first instance to run their static constructor; the first use does.
void EnsureEntryStatics()
{
    static std::once_flag once;
    std::call_once(once, &GUILayoutEntry::StaticCtor);
}

void EnsureUtilityStatics()
{
    static std::once_flag once;
    std::call_once(once, &GUILayoutUtility::StaticCtor);
}

int32_t Margin(GUIStyle* style, int32_t side)
{
    RectOffset* margin = style->get_margin();
    switch (side)
    {
        case 0: return margin->get_left();
        case 1: return margin->get_right();
        case 2: return margin->get_top();
        default: return margin->get_bottom();
    }
}
} // namespace

// ---- GUILayoutEntry ----

void GUILayoutEntry::StaticCtor()
{
    kDummyRect = Rect::Make(0, 0, 1, 1);
    indent = 0;
}

void GUILayoutEntry::InitializeFields()
{
    EnsureEntryStatics();
    rect = Rect::Make(0, 0, 0, 0);
    countsForMargins = true;
    m_Style = GUIStyle::get_none();
}

void GUILayoutEntry::Ctor(float minimumWidth, float maximumWidth, float minimumHeight, float maximumHeight, GUIStyle* entryStyle)
{
    InitializeFields();
    minWidth = minimumWidth;
    maxWidth = maximumWidth;
    minHeight = minimumHeight;
    maxHeight = maximumHeight;
    set_style(entryStyle);
}

GUILayoutEntry* GUILayoutEntry::Make(float minimumWidth, float maximumWidth, float minimumHeight, float maximumHeight, GUIStyle* entryStyle)
{
    auto* entry = vexrt::New<GUILayoutEntry>();
    entry->Ctor(minimumWidth, maximumWidth, minimumHeight, maximumHeight, entryStyle);
    return entry;
}

void GUILayoutEntry::set_style(GUIStyle* value)
{
    m_Style = value != nullptr ? value : GUIStyle::get_none();
    ApplyStyleSettings(m_Style);
}

int32_t GUILayoutEntry::get_marginLeft() { return Margin(m_Style, 0); }
int32_t GUILayoutEntry::get_marginRight() { return Margin(m_Style, 1); }
int32_t GUILayoutEntry::get_marginTop() { return Margin(m_Style, 2); }
int32_t GUILayoutEntry::get_marginBottom() { return Margin(m_Style, 3); }

void GUILayoutEntry::SetHorizontal(float x, float width)
{
    rect.x = x;
    rect.width = width;
}

void GUILayoutEntry::SetVertical(float y, float height)
{
    rect.y = y;
    rect.height = height;
}

void GUILayoutEntry::ApplyStyleSettings(GUIStyle* entryStyle)
{
    stretchWidth = entryStyle->get_fixedWidth() == 0 && entryStyle->get_stretchWidth() ? 1 : 0;
    stretchHeight = entryStyle->get_fixedHeight() == 0 && entryStyle->get_stretchHeight() ? 1 : 0;
    m_Style = entryStyle;
}

void GUILayoutEntry::ApplyOptions(GUILayoutOptions* options)
{
    if (options == nullptr)
        return;
    for (int32_t i = 0; i < int32_t(options->Length()); ++i)
    {
        GUILayoutOption* option = OptionAt(options, i);
        switch (option->type)
        {
            case kLayoutFixedWidth:
                minWidth = maxWidth = OptionValue<float>(option);
                stretchWidth = 0;
                break;
            case kLayoutFixedHeight:
                minHeight = maxHeight = OptionValue<float>(option);
                stretchHeight = 0;
                break;
            case kLayoutMinWidth:
                minWidth = OptionValue<float>(option);
                if (maxWidth < minWidth)
                    maxWidth = minWidth;
                break;
            case kLayoutMaxWidth:
                maxWidth = OptionValue<float>(option);
                if (minWidth > maxWidth)
                    minWidth = maxWidth;
                stretchWidth = 0;
                break;
            case kLayoutMinHeight:
                minHeight = OptionValue<float>(option);
                if (maxHeight < minHeight)
                    maxHeight = minHeight;
                break;
            case kLayoutMaxHeight:
                maxHeight = OptionValue<float>(option);
                if (minHeight > maxHeight)
                    minHeight = maxHeight;
                stretchHeight = 0;
                break;
            case kLayoutStretchWidth: stretchWidth = OptionValue<int32_t>(option); break;
            case kLayoutStretchHeight: stretchHeight = OptionValue<int32_t>(option); break;
            default: break;
        }
    }
    if (maxWidth != 0 && maxWidth < minWidth)
        maxWidth = minWidth;
    if (maxHeight != 0 && maxHeight < minHeight)
        maxHeight = minHeight;
}

std::string GUILayoutEntry::DebugLine()
{
    auto stretchMark = [](int32_t stretch) { return stretch != 0 ? "+" : ""; };
    char name[128] = "NULL STYLE";
    if (m_Style != nullptr)
        vexrt::StringToUTF8(m_Style->get_name(), name, sizeof name);
    char line[256];
    std::snprintf(line, sizeof line, "%s %s: x: %g-%g y: %g-%g width: %g-%g%s height: %g-%g%s", name, GetClass()->name, rect.x, rect.x + rect.width, rect.y,
                  rect.y + rect.height, minWidth, maxWidth, stretchMark(stretchWidth), minHeight, maxHeight, stretchMark(stretchHeight));
    return line;
}

vexrt::String* GUILayoutEntry::ToString() { return vexrt::NewStringUTF8((std::string(size_t(std::max(indent, 0)), ' ') + DebugLine()).c_str()); }

// ---- GUILayoutGroup ----

void GUILayoutGroup::InitializeGroupFields()
{
    entries = GUILayoutEntries::Create();
    isVertical = true;
    resetOrigin = false;
    spacing = 0;
    uniformSize = true;
    isWindow = false;
    windowID = -1;
    cursor = 0;
    stretchableCountX = stretchableCountY = 100;
    heightOptionSeen = widthOptionSeen = false;
    childMinWidth = childMaxWidth = childMinHeight = childMaxHeight = 100;
}

void GUILayoutGroup::Ctor()
{
    InitializeGroupFields();
    GUILayoutEntry::Ctor(0, 0, 0, 0, GUIStyle::get_none());
}

GUILayoutGroup* GUILayoutGroup::Make()
{
    auto* group = vexrt::New<GUILayoutGroup>();
    group->Ctor();
    return group;
}

GUILayoutEntry* GUILayoutGroup::Child(int32_t index)
{
    GUILayoutEntry* child = entries->get_Item(index);
    if (child == nullptr)
        vexrt::RaiseNullReference();
    return child;
}

void GUILayoutGroup::ApplyOptions(GUILayoutOptions* options)
{
    if (options == nullptr)
        return;
    GUILayoutEntry::ApplyOptions(options);
    for (int32_t i = 0; i < int32_t(options->Length()); ++i)
    {
        GUILayoutOption* option = OptionAt(options, i);
        switch (option->type)
        {
            case kLayoutFixedWidth:
            case kLayoutMinWidth:
            case kLayoutMaxWidth: widthOptionSeen = true; break;
            case kLayoutFixedHeight:
            case kLayoutMinHeight:
            case kLayoutMaxHeight: heightOptionSeen = true; break;
            case kLayoutSpacing: spacing = float(OptionValue<int32_t>(option)); break;
            default: break;
        }
    }
}

void GUILayoutGroup::ApplyStyleSettings(GUIStyle* groupStyle)
{
    GUILayoutEntry::ApplyStyleSettings(groupStyle);
    RectOffset* margin = groupStyle->get_margin();
    ownMarginLeft = margin->get_left();
    ownMarginRight = margin->get_right();
    ownMarginTop = margin->get_top();
    ownMarginBottom = margin->get_bottom();
}

void GUILayoutGroup::CalcWidth()
{
    const int32_t count = entries->get_Count();
    RectOffset* padding = m_Style->get_padding();
    if (count == 0)
    {
        maxWidth = minWidth = float(padding->get_left() + padding->get_right());
        return;
    }
    childMinWidth = childMaxWidth = 0;
    stretchableCountX = 0;
    int32_t leftMargin = 0, rightMargin = 0;
    if (!isVertical)
    {
        bool first = true;
        int32_t lastMargin = 0;
        for (int32_t i = 0; i < count; ++i)
        {
            GUILayoutEntry* child = Child(i);
            child->CalcWidth();
            if (!child->countsForMargins)
            {
                childMinWidth += child->minWidth;
                childMaxWidth += child->maxWidth;
            }
            else
            {
                const int32_t m = first ? 0 : std::max(lastMargin, child->get_marginLeft());
                childMinWidth += child->minWidth + spacing + float(m);
                childMaxWidth += child->maxWidth + spacing + float(m);
                lastMargin = child->get_marginRight();
                first = false;
            }
            stretchableCountX += child->stretchWidth;
        }
        childMinWidth -= spacing;
        childMaxWidth -= spacing;
        leftMargin = Child(0)->get_marginLeft();
        rightMargin = lastMargin;
    }
    else
    {
        bool first = true;
        for (int32_t i = 0; i < count; ++i)
        {
            GUILayoutEntry* child = Child(i);
            child->CalcWidth();
            if (child->countsForMargins)
            {
                if (first)
                {
                    leftMargin = child->get_marginLeft();
                    rightMargin = child->get_marginRight();
                    first = false;
                }
                else
                {
                    leftMargin = std::min(child->get_marginLeft(), leftMargin);
                    rightMargin = std::min(child->get_marginRight(), rightMargin);
                }
                childMinWidth = std::max(child->minWidth + float(child->get_marginHorizontal()), childMinWidth);
                childMaxWidth = std::max(child->maxWidth + float(child->get_marginHorizontal()), childMaxWidth);
            }
            stretchableCountX += child->stretchWidth;
        }
        childMinWidth -= float(leftMargin + rightMargin);
        childMaxWidth -= float(leftMargin + rightMargin);
    }
    float padLeft, padRight;
    if (m_Style == GUIStyle::get_none() && !heightOptionSeen)
    {
        // The children's outer margins become the group's own.
        ownMarginLeft = leftMargin;
        ownMarginRight = rightMargin;
        padLeft = padRight = 0;
    }
    else
    {
        padLeft = float(std::max(padding->get_left(), leftMargin));
        padRight = float(std::max(padding->get_right(), rightMargin));
    }
    minWidth = std::max(minWidth, childMinWidth + padLeft + padRight);
    if (maxWidth == 0)
    {
        stretchWidth += stretchableCountX + (m_Style->get_stretchWidth() ? 1 : 0);
        maxWidth = childMaxWidth + padLeft + padRight;
    }
    else
        stretchWidth = 0;
    maxWidth = std::max(maxWidth, minWidth);
    if (m_Style->get_fixedWidth() != 0)
    {
        maxWidth = minWidth = m_Style->get_fixedWidth();
        stretchWidth = 0;
    }
}

void GUILayoutGroup::CalcHeight()
{
    const int32_t count = entries->get_Count();
    RectOffset* padding = m_Style->get_padding();
    if (count == 0)
    {
        maxHeight = minHeight = float(padding->get_top() + padding->get_bottom());
        return;
    }
    childMinHeight = childMaxHeight = 0;
    stretchableCountY = 0;
    int32_t topMargin = 0, bottomMargin = 0;
    if (isVertical)
    {
        bool first = true;
        int32_t lastMargin = 0;
        for (int32_t i = 0; i < count; ++i)
        {
            GUILayoutEntry* child = Child(i);
            child->CalcHeight();
            if (!child->countsForMargins)
            {
                childMinHeight += child->minHeight;
                childMaxHeight += child->maxHeight;
            }
            else
            {
                const int32_t m = first ? 0 : std::max(lastMargin, child->get_marginTop());
                childMinHeight += child->minHeight + spacing + float(m);
                childMaxHeight += child->maxHeight + spacing + float(m);
                lastMargin = child->get_marginBottom();
                first = false;
            }
            stretchableCountY += child->stretchHeight;
        }
        childMinHeight -= spacing;
        childMaxHeight -= spacing;
        topMargin = Child(0)->get_marginTop();
        bottomMargin = lastMargin;
    }
    else
    {
        bool first = true;
        for (int32_t i = 0; i < count; ++i)
        {
            GUILayoutEntry* child = Child(i);
            child->CalcHeight();
            if (child->countsForMargins)
            {
                if (first)
                {
                    topMargin = child->get_marginTop();
                    bottomMargin = child->get_marginBottom();
                    first = false;
                }
                else
                {
                    topMargin = std::min(child->get_marginTop(), topMargin);
                    bottomMargin = std::min(child->get_marginBottom(), bottomMargin);
                }
                childMinHeight = std::max(child->minHeight, childMinHeight);
                childMaxHeight = std::max(child->maxHeight, childMaxHeight);
            }
            stretchableCountY += child->stretchHeight;
        }
    }
    float padTop, padBottom;
    if (m_Style == GUIStyle::get_none() && !widthOptionSeen)
    {
        ownMarginTop = topMargin;
        ownMarginBottom = bottomMargin;
        padTop = padBottom = 0;
    }
    else
    {
        padTop = float(std::max(padding->get_top(), topMargin));
        padBottom = float(std::max(padding->get_bottom(), bottomMargin));
    }
    minHeight = std::max(minHeight, childMinHeight + padTop + padBottom);
    if (maxHeight == 0)
    {
        stretchHeight += stretchableCountY + (m_Style->get_stretchHeight() ? 1 : 0);
        maxHeight = childMaxHeight + padTop + padBottom;
    }
    else
        stretchHeight = 0;
    maxHeight = std::max(maxHeight, minHeight);
    if (m_Style->get_fixedHeight() != 0)
    {
        maxHeight = minHeight = m_Style->get_fixedHeight();
        stretchHeight = 0;
    }
}

void GUILayoutGroup::SetHorizontal(float x, float width)
{
    GUILayoutEntry::SetHorizontal(x, width);
    if (resetOrigin)
        x = 0;
    RectOffset* padding = m_Style->get_padding();
    const int32_t count = entries->get_Count();
    if (!isVertical)
    {
        if (m_Style != GUIStyle::get_none())
        {
            float padLeft = float(padding->get_left());
            float padRight = float(padding->get_right());
            if (count != 0)
            {
                padLeft = std::max(padLeft, float(Child(0)->get_marginLeft()));
                padRight = std::max(padRight, float(Child(count - 1)->get_marginRight()));
            }
            x += padLeft;
            width -= padRight + padLeft;
        }
        const float available = width - spacing * float(count - 1);
        const float t = childMinWidth == childMaxWidth ? 0.0f : std::clamp((available - childMinWidth) / (childMaxWidth - childMinWidth), 0.0f, 1.0f);
        const float perStretch = available > childMaxWidth && stretchableCountX > 0 ? (available - childMaxWidth) / float(stretchableCountX) : 0.0f;
        bool first = true;
        int32_t lastMargin = 0;
        for (int32_t i = 0; i < count; ++i)
        {
            GUILayoutEntry* child = Child(i);
            const float w = Lerp(child->minWidth, child->maxWidth, t) + perStretch * float(child->stretchWidth);
            if (child->countsForMargins)
            {
                x += float(std::max(lastMargin, first ? 0 : child->get_marginLeft()));
                lastMargin = child->get_marginRight();
                first = false;
            }
            child->SetHorizontal(RoundToEven(x), RoundToEven(w));
            x += w + spacing;
        }
    }
    else if (m_Style == GUIStyle::get_none())
    {
        const float ml = float(get_marginLeft());
        const float outer = width + float(get_marginHorizontal());
        for (int32_t i = 0; i < count; ++i)
        {
            GUILayoutEntry* child = Child(i);
            float cw = outer - float(child->get_marginHorizontal());
            if (child->stretchWidth == 0)
                cw = Clamp(cw, child->minWidth, child->maxWidth);
            child->SetHorizontal(x - ml + float(child->get_marginLeft()), cw);
        }
    }
    else
    {
        for (int32_t i = 0; i < count; ++i)
        {
            GUILayoutEntry* child = Child(i);
            const float l = float(std::max(child->get_marginLeft(), padding->get_left()));
            const float r = float(std::max(child->get_marginRight(), padding->get_right()));
            float cw = width - r - l;
            if (child->stretchWidth == 0)
                cw = Clamp(cw, child->minWidth, child->maxWidth);
            child->SetHorizontal(x + l, cw);
        }
    }
}

void GUILayoutGroup::SetVertical(float y, float height)
{
    GUILayoutEntry::SetVertical(y, height);
    const int32_t count = entries->get_Count();
    if (count == 0)
        return;
    if (resetOrigin)
        y = 0;
    RectOffset* padding = m_Style->get_padding();
    if (isVertical)
    {
        if (m_Style != GUIStyle::get_none())
        {
            float padTop = float(padding->get_top());
            float padBottom = float(padding->get_bottom());
            padTop = std::max(padTop, float(Child(0)->get_marginTop()));
            padBottom = std::max(padBottom, float(Child(count - 1)->get_marginBottom()));
            y += padTop;
            height -= padBottom + padTop;
        }
        const float available = height - spacing * float(count - 1);
        const float t = childMinHeight == childMaxHeight ? 0.0f : std::clamp((available - childMinHeight) / (childMaxHeight - childMinHeight), 0.0f, 1.0f);
        const float perStretch = available > childMaxHeight && stretchableCountY > 0 ? (available - childMaxHeight) / float(stretchableCountY) : 0.0f;
        bool first = true;
        int32_t lastMargin = 0;
        for (int32_t i = 0; i < count; ++i)
        {
            GUILayoutEntry* child = Child(i);
            const float h = Lerp(child->minHeight, child->maxHeight, t) + perStretch * float(child->stretchHeight);
            if (child->countsForMargins)
            {
                y += float(std::max(lastMargin, first ? 0 : child->get_marginTop()));
                lastMargin = child->get_marginBottom();
                first = false;
            }
            child->SetVertical(RoundToEven(y), RoundToEven(h));
            y += h + spacing;
        }
    }
    else if (m_Style == GUIStyle::get_none())
    {
        const float mt = float(get_marginTop());
        const float outer = height + float(get_marginVertical());
        for (int32_t i = 0; i < count; ++i)
        {
            GUILayoutEntry* child = Child(i);
            float ch = outer - float(child->get_marginVertical());
            if (child->stretchHeight == 0)
                ch = Clamp(ch, child->minHeight, child->maxHeight);
            child->SetVertical(y - mt + float(child->get_marginTop()), ch);
        }
    }
    else
    {
        for (int32_t i = 0; i < count; ++i)
        {
            GUILayoutEntry* child = Child(i);
            const float t = float(std::max(child->get_marginTop(), padding->get_top()));
            const float b = float(std::max(child->get_marginBottom(), padding->get_bottom()));
            float ch = height - b - t;
            if (child->stretchHeight == 0)
                ch = Clamp(ch, child->minHeight, child->maxHeight);
            child->SetVertical(y + t, ch);
        }
    }
}

vexrt::String* GUILayoutGroup::ToString()
{
    const std::string pad(size_t(std::max(indent, 0)), ' ');
    char extent[64];
    std::snprintf(extent, sizeof extent, " childMinHeight: %g", childMinHeight);
    vexrt::String* text = vexrt::NewStringUTF8((pad + DebugLine() + extent + " {\n").c_str());
    vexrt::String* newline = vexrt::NewStringUTF8("\n");
    indent += 4;
    for (int32_t i = 0; i < entries->get_Count(); ++i)
        text = vexrt::String::Concat(text, Child(i)->ToString(), newline);
    indent -= 4;
    return vexrt::String::Concat(text, vexrt::NewStringUTF8((pad + "}").c_str()));
}

// ---- GUIScrollGroup ----

void GUIScrollGroup::Ctor()
{
    allowHorizontalScroll = allowVerticalScroll = true;
    needsHorizontalScrollbar = needsVerticalScrollbar = false;
    GUILayoutGroup::Ctor();
}

GUIScrollGroup* GUIScrollGroup::Make()
{
    auto* group = vexrt::New<GUIScrollGroup>();
    group->Ctor();
    return group;
}

float GUIScrollGroup::VerticalBarWidth()
{
    if (verticalScrollbar == nullptr)
        vexrt::RaiseNullReference();
    return verticalScrollbar->get_fixedWidth() + float(verticalScrollbar->get_margin()->get_left());
}

float GUIScrollGroup::HorizontalBarHeight()
{
    if (horizontalScrollbar == nullptr)
        vexrt::RaiseNullReference();
    return horizontalScrollbar->get_fixedHeight() + float(horizontalScrollbar->get_margin()->get_top());
}

void GUIScrollGroup::CalcWidth()
{
    const float givenMin = minWidth, givenMax = maxWidth;
    if (allowHorizontalScroll)
        minWidth = maxWidth = 0;
    GUILayoutGroup::CalcWidth();
    contentMinWidth = minWidth;
    contentMaxWidth = maxWidth;
    if (!allowHorizontalScroll)
        return;
    // A scroll view asks for little unless given a minimum: its content scrolls instead.
    if (minWidth > 32 || givenMin != 0)
        minWidth = givenMin != 0 ? givenMin : 32;
    if (givenMax != 0)
    {
        maxWidth = givenMax;
        stretchWidth = 0;
    }
}

void GUIScrollGroup::SetHorizontal(float x, float width)
{
    float cw = width;
    if (needsVerticalScrollbar)
        cw -= VerticalBarWidth();
    if (allowHorizontalScroll && cw < contentMinWidth)
    {
        needsHorizontalScrollbar = true;
        minWidth = contentMinWidth;
        maxWidth = contentMaxWidth;
        GUILayoutGroup::SetHorizontal(x, contentMinWidth);
        rect.width = width;
        clientWidth = contentMinWidth;
    }
    else
    {
        needsHorizontalScrollbar = false;
        if (allowHorizontalScroll)
        {
            minWidth = contentMinWidth;
            maxWidth = contentMaxWidth;
        }
        GUILayoutGroup::SetHorizontal(x, cw);
        rect.width = width;
        clientWidth = cw;
    }
}

void GUIScrollGroup::CalcHeight()
{
    const float givenMin = minHeight, givenMax = maxHeight;
    if (allowVerticalScroll)
        minHeight = maxHeight = 0;
    GUILayoutGroup::CalcHeight();
    contentMinHeight = minHeight;
    contentMaxHeight = maxHeight;
    if (needsHorizontalScrollbar)
    {
        const float bar = HorizontalBarHeight();
        minHeight += bar;
        maxHeight += bar;
    }
    if (!allowVerticalScroll)
        return;
    if (minHeight > 32 || givenMin != 0)
        minHeight = givenMin != 0 ? givenMin : 32;
    if (givenMax != 0)
    {
        maxHeight = givenMax;
        stretchHeight = 0;
    }
}

void GUIScrollGroup::SetVertical(float y, float height)
{
    float ch = height;
    if (needsHorizontalScrollbar)
        ch -= HorizontalBarHeight();
    if (allowVerticalScroll && ch < contentMinHeight)
    {
        if (!needsHorizontalScrollbar && !needsVerticalScrollbar)
        {
            // The vertical bar will take width: place the content again in what is left.
            clientWidth = std::max(rect.width - VerticalBarWidth(), contentMinWidth);
            const float keptWidth = rect.width;
            SetHorizontal(rect.x, clientWidth);
            CalcHeight();
            rect.width = keptWidth;
        }
        const float keptMin = minHeight, keptMax = maxHeight;
        minHeight = contentMinHeight;
        maxHeight = contentMaxHeight;
        GUILayoutGroup::SetVertical(y, contentMinHeight);
        minHeight = keptMin;
        maxHeight = keptMax;
        rect.height = height;
        clientHeight = contentMinHeight;
    }
    else
    {
        if (allowVerticalScroll)
        {
            minHeight = contentMinHeight;
            maxHeight = contentMaxHeight;
        }
        GUILayoutGroup::SetVertical(y, ch);
        rect.height = height;
        clientHeight = ch;
    }
}

// ---- LayoutCache and GUILayoutUtility ----

void LayoutCache::Ctor()
{
    topLevel = GUILayoutGroup::Make();
    layoutGroups = LayoutGroupStack::Create();
    windows = GUILayoutGroup::Make();
    layoutGroups->Push(topLevel);
}

LayoutCache* LayoutCache::Make()
{
    auto* cache = vexrt::New<LayoutCache>();
    cache->Ctor();
    return cache;
}

void GUILayoutUtility::StaticCtor()
{
    storedLayouts = LayoutCaches::Create();
    storedWindows = LayoutCaches::Create();
    current = LayoutCache::Make();
    kDummyRect = Rect::Make(0, 0, 1, 1);
}

LayoutCache* GUILayoutUtility::SelectIDList(int32_t instanceID, bool isWindow)
{
    EnsureUtilityStatics();
    LayoutCaches* store = isWindow ? storedWindows : storedLayouts;
    LayoutCache* cache = nullptr;
    if (!store->TryGetValue(instanceID, cache))
    {
        cache = LayoutCache::Make();
        store->Add(instanceID, cache);
    }
    current->topLevel = cache->topLevel;
    current->layoutGroups = cache->layoutGroups;
    current->windows = cache->windows;
    return cache;
}

namespace
{
bool IsLayoutEvent()
{
    Event* e = Event::get_current();
    if (e == nullptr)
        vexrt::RaiseNullReference();
    return e->get_type() == EventType::Layout;
}

// A fresh tree for the cache and the current selection; `prepare` sets up the new top level
// before it is pushed.
template <class Prepare>
void StartTree(LayoutCache* cache, LayoutCache* current, Prepare&& prepare)
{
    GUILayoutGroup* top = GUILayoutGroup::Make();
    cache->topLevel = current->topLevel = top;
    prepare(top);
    cache->layoutGroups->Clear();
    cache->layoutGroups->Push(top);
    cache->windows = current->windows = GUILayoutGroup::Make();
}
} // namespace

void GUILayoutUtility::Begin(int32_t instanceID)
{
    // Selecting already hands the stored tree to the other events; a layout event builds anew.
    LayoutCache* cache = SelectIDList(instanceID, false);
    if (IsLayoutEvent())
        StartTree(cache, current, [](GUILayoutGroup*) {});
}

void GUILayoutUtility::BeginWindow(int32_t windowID, GUIStyle* style, GUILayoutOptions* options)
{
    LayoutCache* cache = SelectIDList(windowID, true);
    if (IsLayoutEvent())
        StartTree(cache, current, [&](GUILayoutGroup* top) {
            top->set_style(style);
            top->windowID = windowID;
            if (options != nullptr)
                top->ApplyOptions(options);
        });
}

void GUILayoutUtility::Layout()
{
    EnsureUtilityStatics();
    GUILayoutGroup* top = current->topLevel;
    if (top == nullptr)
        vexrt::RaiseNullReference();
    if (top->windowID == -1)
    {
        const float pixelsPerPoint = GUIUtility::get_pixelsPerPoint();
        top->CalcWidth();
        top->SetHorizontal(0, std::min(float(Screen::get_width()) / pixelsPerPoint, top->maxWidth));
        top->CalcHeight();
        top->SetVertical(0, std::min(float(Screen::get_height()) / pixelsPerPoint, top->maxHeight));
    }
    else
        LayoutSingleGroup(top);
    LayoutFreeGroup(current->windows);
}

void GUILayoutUtility::LayoutFullScreen()
{
    EnsureUtilityStatics();
    GUILayoutGroup* top = current->topLevel;
    if (top == nullptr)
    {
        Debug::LogError(vexrt::NewStringUTF8("GUILayout: there is no layout tree to lay out full screen (was the pass begun with automatic layout?)"));
        return;
    }
    const float pixelsPerPoint = GUIUtility::get_pixelsPerPoint();
    top->CalcWidth();
    top->SetHorizontal(0, float(Screen::get_width()) / pixelsPerPoint);
    top->CalcHeight();
    top->SetVertical(0, float(Screen::get_height()) / pixelsPerPoint);
    LayoutFreeGroup(current->windows);
}

void GUILayoutUtility::LayoutFreeGroup(GUILayoutGroup* toplevel)
{
    if (toplevel == nullptr)
        vexrt::RaiseNullReference();
    for (int32_t i = 0; i < toplevel->entries->get_Count(); ++i)
    {
        GUILayoutEntry* child = toplevel->entries->get_Item(i);
        if (child == nullptr)
            vexrt::RaiseNullReference();
        if (!vexrt::IsSubclassOf(child->GetClass(), vexrt::ClassOf<GUILayoutGroup>()))
            vexrt::RaiseInvalidCast();
        LayoutSingleGroup(static_cast<GUILayoutGroup*>(child));
    }
    toplevel->ResetCursor();
}

void GUILayoutUtility::LayoutSingleGroup(GUILayoutGroup* group)
{
    if (!group->isWindow)
    {
        const float keptMinWidth = group->minWidth, keptMaxWidth = group->maxWidth;
        group->CalcWidth();
        group->SetHorizontal(group->rect.x, Clamp(group->maxWidth, keptMinWidth, keptMaxWidth));
        const float keptMinHeight = group->minHeight, keptMaxHeight = group->maxHeight;
        group->CalcHeight();
        group->SetVertical(group->rect.y, Clamp(group->maxHeight, keptMinHeight, keptMaxHeight));
        return;
    }
    group->CalcWidth();
    Rect window = Internal_GetWindowRect(group->windowID);
    group->SetHorizontal(window.x, Clamp(window.width, group->minWidth, group->maxWidth));
    group->CalcHeight();
    group->SetVertical(window.y, Clamp(window.height, group->minHeight, group->maxHeight));
    Internal_MoveWindow(group->windowID, group->rect);
}
} // namespace VexalEngine
