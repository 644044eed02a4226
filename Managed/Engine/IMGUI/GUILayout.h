// Automatic GUI layout: the option records, the entry tree that measures and places rectangles in
// two passes (widths, then heights), and the per-script and per-window trees a GUI pass selects.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Dictionary.h"
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Host/ManagedRuntime/CoreLib/QueueStack.h"
#include "Managed/Engine/IMGUI/IMGUI.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(GUILayoutUtility_Internal_GetWindowRect_Injected, "VexalEngine.GUILayoutUtility::Internal_GetWindowRect_Injected(System.Int32,VexalEngine.Rect&)",
                 void (*)(int32_t, Rectf*));
VX_MANAGED_ICALL(GUILayoutUtility_Internal_MoveWindow_Injected, "VexalEngine.GUILayoutUtility::Internal_MoveWindow_Injected(System.Int32,VexalEngine.Rect&)",
                 void (*)(int32_t, const Rectf*));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
// The option codes the layout reads; the others are carried and ignored.
enum GUILayoutOptionType : int32_t
{
    kLayoutFixedWidth = 0,
    kLayoutFixedHeight = 1,
    kLayoutMinWidth = 2,
    kLayoutMaxWidth = 3,
    kLayoutMinHeight = 4,
    kLayoutMaxHeight = 5,
    kLayoutStretchWidth = 6,
    kLayoutStretchHeight = 7,
    kLayoutSpacing = 13,
};

#define VX_MEMBERS_GUILayoutOption(F, S, M, X) \
    F(int32_t, type, FieldAttr::Assembly) \
    F(vexrt::Object*, value, FieldAttr::Assembly) \
    M(".ctor", &GUILayoutOption::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName)
class GUILayoutOption : public vexrt::Object
{
    VX_CLASS(GUILayoutOption, vexrt::Object, "VexalEngine", "GUILayoutOption", kIMGUIModuleImage, TypeAttr::Public | TypeAttr::Sealed)
    void Ctor(int32_t optionType, vexrt::Object* optionValue)
    {
        type = optionType;
        value = optionValue;
    }
    static GUILayoutOption* Make(int32_t optionType, vexrt::Object* optionValue)
    {
        auto* option = vexrt::New<GUILayoutOption>();
        option->Ctor(optionType, optionValue);
        return option;
    }
};
using GUILayoutOptions = vexrt::ArrayOf<GUILayoutOption*>;

#define VX_MEMBERS_GUILayoutEntry(F, S, M, X) \
    F(float, minWidth, FieldAttr::Public) \
    F(float, maxWidth, FieldAttr::Public) \
    F(float, minHeight, FieldAttr::Public) \
    F(float, maxHeight, FieldAttr::Public) \
    F(Rect, rect, FieldAttr::Public) \
    F(int32_t, stretchWidth, FieldAttr::Public) \
    F(int32_t, stretchHeight, FieldAttr::Public) \
    F(bool, countsForMargins, FieldAttr::Public) \
    F(GUIStyle*, m_Style, FieldAttr::Private) \
    S(Rect, kDummyRect, FieldAttr::Assembly | FieldAttr::InitOnly) \
    S(int32_t, indent, FieldAttr::Family) \
    M(".ctor", &GUILayoutEntry::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M(".cctor", &GUILayoutEntry::StaticCtor, MethodAttr::Private | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("get_marginLeft", &GUILayoutEntry::get_marginLeft, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("get_marginRight", &GUILayoutEntry::get_marginRight, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("get_marginTop", &GUILayoutEntry::get_marginTop, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("get_marginBottom", &GUILayoutEntry::get_marginBottom, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("CalcWidth", &GUILayoutEntry::CalcWidth, MethodAttr::Public | MethodAttr::Virtual) \
    M("CalcHeight", &GUILayoutEntry::CalcHeight, MethodAttr::Public | MethodAttr::Virtual) \
    M("SetHorizontal", &GUILayoutEntry::SetHorizontal, MethodAttr::Public | MethodAttr::Virtual) \
    M("SetVertical", &GUILayoutEntry::SetVertical, MethodAttr::Public | MethodAttr::Virtual) \
    M("ApplyStyleSettings", &GUILayoutEntry::ApplyStyleSettings, MethodAttr::Public | MethodAttr::Virtual) \
    M("ApplyOptions", &GUILayoutEntry::ApplyOptions, MethodAttr::Public | MethodAttr::Virtual) \
    M("get_marginHorizontal", &GUILayoutEntry::get_marginHorizontal, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_marginVertical", &GUILayoutEntry::get_marginVertical, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_style", &GUILayoutEntry::get_style, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_style", &GUILayoutEntry::set_style, MethodAttr::Public | MethodAttr::SpecialName) \
    M("ToString", &GUILayoutEntry::ToString, MethodAttr::Public | MethodAttr::Virtual)
class GUILayoutEntry : public vexrt::Object
{
    VX_CLASS(GUILayoutEntry, vexrt::Object, "VexalEngine", "GUILayoutEntry", kIMGUIModuleImage, TypeAttr::NotPublic)
    void Ctor(float minimumWidth, float maximumWidth, float minimumHeight, float maximumHeight, GUIStyle* entryStyle);
    static GUILayoutEntry* Make(float minimumWidth, float maximumWidth, float minimumHeight, float maximumHeight, GUIStyle* entryStyle);
    static void StaticCtor();

    virtual int32_t get_marginLeft();
    virtual int32_t get_marginRight();
    virtual int32_t get_marginTop();
    virtual int32_t get_marginBottom();
    virtual void CalcWidth() {}
    virtual void CalcHeight() {}
    virtual void SetHorizontal(float x, float width);
    virtual void SetVertical(float y, float height);
    virtual void ApplyStyleSettings(GUIStyle* entryStyle);
    virtual void ApplyOptions(GUILayoutOptions* options);

    int32_t get_marginHorizontal() { return get_marginLeft() + get_marginRight(); }
    int32_t get_marginVertical() { return get_marginBottom() + get_marginTop(); }
    GUIStyle* get_style() { return m_Style; }
    void set_style(GUIStyle* value);
    vexrt::String* ToString() override;

protected:
    // The fields every constructor sets before its own work.
    void InitializeFields();
    // This entry's line of the debug text, without the indentation.
    std::string DebugLine();
};

using GUILayoutEntries = vexrt::List<GUILayoutEntry*>;

#define VX_MEMBERS_GUILayoutGroup(F, S, M, X) \
    F(GUILayoutEntries*, entries, FieldAttr::Public) \
    F(bool, isVertical, FieldAttr::Public) \
    F(bool, resetOrigin, FieldAttr::Public) \
    F(float, spacing, FieldAttr::Public) \
    F(bool, uniformSize, FieldAttr::Private) \
    F(bool, isWindow, FieldAttr::Public) \
    F(int32_t, windowID, FieldAttr::Public) \
    F(int32_t, cursor, FieldAttr::Private) \
    F(int32_t, stretchableCountX, FieldAttr::Family) \
    F(int32_t, stretchableCountY, FieldAttr::Family) \
    F(bool, heightOptionSeen, FieldAttr::Family) \
    F(bool, widthOptionSeen, FieldAttr::Family) \
    F(float, childMinWidth, FieldAttr::Family) \
    F(float, childMaxWidth, FieldAttr::Family) \
    F(float, childMinHeight, FieldAttr::Family) \
    F(float, childMaxHeight, FieldAttr::Family) \
    F(int32_t, ownMarginLeft, FieldAttr::Family) \
    F(int32_t, ownMarginRight, FieldAttr::Family) \
    F(int32_t, ownMarginTop, FieldAttr::Family) \
    F(int32_t, ownMarginBottom, FieldAttr::Family) \
    M(".ctor", &GUILayoutGroup::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("get_marginLeft", &GUILayoutGroup::get_marginLeft, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("get_marginRight", &GUILayoutGroup::get_marginRight, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("get_marginTop", &GUILayoutGroup::get_marginTop, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("get_marginBottom", &GUILayoutGroup::get_marginBottom, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("ApplyOptions", &GUILayoutGroup::ApplyOptions, MethodAttr::Public | MethodAttr::Virtual) \
    M("ApplyStyleSettings", &GUILayoutGroup::ApplyStyleSettings, MethodAttr::Public | MethodAttr::Virtual) \
    M("ResetCursor", &GUILayoutGroup::ResetCursor, MethodAttr::Public) \
    M("CalcWidth", &GUILayoutGroup::CalcWidth, MethodAttr::Public | MethodAttr::Virtual) \
    M("SetHorizontal", &GUILayoutGroup::SetHorizontal, MethodAttr::Public | MethodAttr::Virtual) \
    M("CalcHeight", &GUILayoutGroup::CalcHeight, MethodAttr::Public | MethodAttr::Virtual) \
    M("SetVertical", &GUILayoutGroup::SetVertical, MethodAttr::Public | MethodAttr::Virtual) \
    M("ToString", &GUILayoutGroup::ToString, MethodAttr::Public | MethodAttr::Virtual)
class GUILayoutGroup : public GUILayoutEntry
{
    VX_CLASS(GUILayoutGroup, GUILayoutEntry, "VexalEngine", "GUILayoutGroup", kIMGUIModuleImage, TypeAttr::NotPublic)
    void Ctor();
    static GUILayoutGroup* Make();

    int32_t get_marginLeft() override { return ownMarginLeft; }
    int32_t get_marginRight() override { return ownMarginRight; }
    int32_t get_marginTop() override { return ownMarginTop; }
    int32_t get_marginBottom() override { return ownMarginBottom; }
    void ApplyOptions(GUILayoutOptions* options) override;
    void ApplyStyleSettings(GUIStyle* groupStyle) override;
    void ResetCursor() { cursor = 0; }
    void CalcWidth() override;
    void SetHorizontal(float x, float width) override;
    void CalcHeight() override;
    void SetVertical(float y, float height) override;
    vexrt::String* ToString() override;

protected:
    void InitializeGroupFields();
    // Child `index`; a null child raises, as a pass over the list would.
    GUILayoutEntry* Child(int32_t index);
};

#define VX_MEMBERS_GUIScrollGroup(F, S, M, X) \
    F(float, contentMinWidth, FieldAttr::Public) \
    F(float, contentMaxWidth, FieldAttr::Public) \
    F(float, contentMinHeight, FieldAttr::Public) \
    F(float, contentMaxHeight, FieldAttr::Public) \
    F(float, clientWidth, FieldAttr::Public) \
    F(float, clientHeight, FieldAttr::Public) \
    F(bool, allowHorizontalScroll, FieldAttr::Public) \
    F(bool, allowVerticalScroll, FieldAttr::Public) \
    F(bool, needsHorizontalScrollbar, FieldAttr::Public) \
    F(bool, needsVerticalScrollbar, FieldAttr::Public) \
    F(GUIStyle*, horizontalScrollbar, FieldAttr::Public) \
    F(GUIStyle*, verticalScrollbar, FieldAttr::Public) \
    M(".ctor", &GUIScrollGroup::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("CalcWidth", &GUIScrollGroup::CalcWidth, MethodAttr::Public | MethodAttr::Virtual) \
    M("SetHorizontal", &GUIScrollGroup::SetHorizontal, MethodAttr::Public | MethodAttr::Virtual) \
    M("CalcHeight", &GUIScrollGroup::CalcHeight, MethodAttr::Public | MethodAttr::Virtual) \
    M("SetVertical", &GUIScrollGroup::SetVertical, MethodAttr::Public | MethodAttr::Virtual)
class GUIScrollGroup : public GUILayoutGroup
{
    VX_CLASS(GUIScrollGroup, GUILayoutGroup, "VexalEngine", "GUIScrollGroup", kIMGUIModuleImage, TypeAttr::NotPublic)
    void Ctor();
    static GUIScrollGroup* Make();

    void CalcWidth() override;
    void SetHorizontal(float x, float width) override;
    void CalcHeight() override;
    void SetVertical(float y, float height) override;

private:
    // What the vertical bar takes off the width, the horizontal bar off the height.
    float VerticalBarWidth();
    float HorizontalBarHeight();
};

using LayoutGroupStack = vexrt::Stack<GUILayoutGroup*>;

#define VX_MEMBERS_LayoutCache(F, S, M, X) \
    F(GUILayoutGroup*, topLevel, FieldAttr::Assembly) \
    F(LayoutGroupStack*, layoutGroups, FieldAttr::Assembly) \
    F(GUILayoutGroup*, windows, FieldAttr::Assembly) \
    M(".ctor", &LayoutCache::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName)
class LayoutCache : public vexrt::Object
{
    VX_CLASS(LayoutCache, vexrt::Object, "VexalEngine", "LayoutCache", kIMGUIModuleImage, TypeAttr::NotPublic | TypeAttr::Sealed)
    void Ctor();
    static LayoutCache* Make();
};

using LayoutCaches = vexrt::Dictionary<int32_t, LayoutCache*>;

#define VX_MEMBERS_GUILayoutUtility(F, S, M, X) \
    S(LayoutCaches*, storedLayouts, FieldAttr::Private | FieldAttr::InitOnly) \
    S(LayoutCaches*, storedWindows, FieldAttr::Private | FieldAttr::InitOnly) \
    S(LayoutCache*, current, FieldAttr::Assembly) \
    S(Rect, kDummyRect, FieldAttr::Private | FieldAttr::InitOnly) \
    M(".cctor", &GUILayoutUtility::StaticCtor, MethodAttr::Private | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("SelectIDList", &GUILayoutUtility::SelectIDList, MethodAttr::Public) \
    M("Begin", &GUILayoutUtility::Begin, MethodAttr::Public) \
    M("BeginWindow", &GUILayoutUtility::BeginWindow, MethodAttr::Public) \
    M("Layout", &GUILayoutUtility::Layout, MethodAttr::Public) \
    M("LayoutFullScreen", &GUILayoutUtility::LayoutFullScreen, MethodAttr::Public) \
    M("LayoutFreeGroup", &GUILayoutUtility::LayoutFreeGroup, MethodAttr::Public) \
    M("LayoutSingleGroup", &GUILayoutUtility::LayoutSingleGroup, MethodAttr::Private) \
    M("Internal_GetWindowRect", &GUILayoutUtility::Internal_GetWindowRect, MethodAttr::Private) \
    M("Internal_MoveWindow", &GUILayoutUtility::Internal_MoveWindow, MethodAttr::Private)
class GUILayoutUtility : public vexrt::Object
{
    VX_CLASS(GUILayoutUtility, vexrt::Object, "VexalEngine", "GUILayoutUtility", kIMGUIModuleImage, TypeAttr::Public)
    static void StaticCtor();
    static LayoutCache* SelectIDList(int32_t instanceID, bool isWindow);
    static void Begin(int32_t instanceID);
    static void BeginWindow(int32_t windowID, GUIStyle* style, GUILayoutOptions* options);
    static void Layout();
    static void LayoutFullScreen();
    static void LayoutFreeGroup(GUILayoutGroup* toplevel);
    static void LayoutSingleGroup(GUILayoutGroup* group);
    static Rect Internal_GetWindowRect(int32_t windowID)
    {
        Rect r{};
        icalls::GUILayoutUtility_Internal_GetWindowRect_Injected(windowID, reinterpret_cast<Rectf*>(&r));
        return r;
    }
    static void Internal_MoveWindow(int32_t windowID, Rect r) { icalls::GUILayoutUtility_Internal_MoveWindow_Injected(windowID, reinterpret_cast<const Rectf*>(&r)); }
};

#define VX_MEMBERS_GUILayout(F, S, M, X) \
    M("Width", &GUILayout::Width, MethodAttr::Public) \
    M("Height", &GUILayout::Height, MethodAttr::Public)
class GUILayout : public vexrt::Object
{
    VX_CLASS(GUILayout, vexrt::Object, "VexalEngine", "GUILayout", kIMGUIModuleImage, TypeAttr::Public)
    static GUILayoutOption* Width(float width) { return GUILayoutOption::Make(kLayoutFixedWidth, vexrt::Box(width)); }
    static GUILayoutOption* Height(float height) { return GUILayoutOption::Make(kLayoutFixedHeight, vexrt::Box(height)); }
};
} // namespace VexalEngine
