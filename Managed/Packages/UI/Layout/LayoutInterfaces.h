// The interfaces of automatic layout: elements report sizes, controllers set them, groups drive
// their children, self controllers their own rect transform, and ignorers leave their group.
#pragma once
#include "Managed/Packages/UI/Core/PackageNames.h"

namespace VexalEngine::UI
{

inline constexpr uint16_t kInterfaceMember = MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract;
inline constexpr uint16_t kInterfaceGetter = kInterfaceMember | MethodAttr::SpecialName;

// K(member, type): the sizes an element reports, in slot order after the two calculations.
#define VX_LAYOUT_ELEMENT_VALUES(K) \
    K(minWidth, float) \
    K(preferredWidth, float) \
    K(flexibleWidth, float) \
    K(minHeight, float) \
    K(preferredHeight, float) \
    K(flexibleHeight, float) \
    K(layoutPriority, int32_t)

#define VX_LAYOUT_TABLE_ENTRY(member, type) type (*get_##member)(vexrt::Object * self);
struct ILayoutElementTable
{
    void (*CalculateLayoutInputHorizontal)(vexrt::Object* self);
    void (*CalculateLayoutInputVertical)(vexrt::Object* self);
    VX_LAYOUT_ELEMENT_VALUES(VX_LAYOUT_TABLE_ENTRY)
};
#undef VX_LAYOUT_TABLE_ENTRY
#define VX_MEMBERS_ILayoutElement(F, S, M, X) \
    M("CalculateLayoutInputHorizontal", &ILayoutElement::CalculateLayoutInputHorizontal, kInterfaceMember) \
    M("CalculateLayoutInputVertical", &ILayoutElement::CalculateLayoutInputVertical, kInterfaceMember) \
    M("get_minWidth", &ILayoutElement::get_minWidth, kInterfaceGetter) \
    M("get_preferredWidth", &ILayoutElement::get_preferredWidth, kInterfaceGetter) \
    M("get_flexibleWidth", &ILayoutElement::get_flexibleWidth, kInterfaceGetter) \
    M("get_minHeight", &ILayoutElement::get_minHeight, kInterfaceGetter) \
    M("get_preferredHeight", &ILayoutElement::get_preferredHeight, kInterfaceGetter) \
    M("get_flexibleHeight", &ILayoutElement::get_flexibleHeight, kInterfaceGetter) \
    M("get_layoutPriority", &ILayoutElement::get_layoutPriority, kInterfaceGetter)
struct ILayoutElement
{
    using VTable = ILayoutElementTable;
    VX_INTERFACE(ILayoutElement, "VexalEngine.UI", "ILayoutElement", kUIImage)
    static void CalculateLayoutInputHorizontal(vexrt::Object* self) { TableOf(self)->CalculateLayoutInputHorizontal(self); }
    static void CalculateLayoutInputVertical(vexrt::Object* self) { TableOf(self)->CalculateLayoutInputVertical(self); }
#define VX_LAYOUT_CALL(member, type) \
    static type get_##member(vexrt::Object* self) { return TableOf(self)->get_##member(self); }
    VX_LAYOUT_ELEMENT_VALUES(VX_LAYOUT_CALL)
#undef VX_LAYOUT_CALL
#define VX_LAYOUT_THUNK(member, type) , [](vexrt::Object* o) -> type { return static_cast<T*>(o)->get_##member(); }
    template <class T>
    static constexpr VTable kTableFor = {[](vexrt::Object* o) { static_cast<T*>(o)->CalculateLayoutInputHorizontal(); },
                                         [](vexrt::Object* o) { static_cast<T*>(o)->CalculateLayoutInputVertical(); } VX_LAYOUT_ELEMENT_VALUES(VX_LAYOUT_THUNK)};
#undef VX_LAYOUT_THUNK
};

struct ILayoutControllerTable
{
    void (*SetLayoutHorizontal)(vexrt::Object* self);
    void (*SetLayoutVertical)(vexrt::Object* self);
};
#define VX_MEMBERS_ILayoutController(F, S, M, X) \
    M("SetLayoutHorizontal", &ILayoutController::SetLayoutHorizontal, kInterfaceMember) \
    M("SetLayoutVertical", &ILayoutController::SetLayoutVertical, kInterfaceMember)
struct ILayoutController
{
    using VTable = ILayoutControllerTable;
    VX_INTERFACE(ILayoutController, "VexalEngine.UI", "ILayoutController", kUIImage)
    static void SetLayoutHorizontal(vexrt::Object* self) { TableOf(self)->SetLayoutHorizontal(self); }
    static void SetLayoutVertical(vexrt::Object* self) { TableOf(self)->SetLayoutVertical(self); }
    template <class T>
    static constexpr VTable kTableFor = {[](vexrt::Object* o) { static_cast<T*>(o)->SetLayoutHorizontal(); },
                                         [](vexrt::Object* o) { static_cast<T*>(o)->SetLayoutVertical(); }};
};

// Markers of the two kinds of controller; a class lists ILayoutController beside them.
struct ILayoutMarkerTable
{
};
#define VX_LAYOUT_MARKER(Name) \
    struct Name \
    { \
        using VTable = ILayoutMarkerTable; \
        VX_INTERFACE(Name, "VexalEngine.UI", #Name, kUIImage) \
        template <class T> \
        static constexpr VTable kTableFor = {}; \
    };
#define VX_MEMBERS_ILayoutGroup(F, S, M, X)
#define VX_MEMBERS_ILayoutSelfController(F, S, M, X)
VX_LAYOUT_MARKER(ILayoutGroup)
VX_LAYOUT_MARKER(ILayoutSelfController)
#undef VX_LAYOUT_MARKER

struct ILayoutIgnorerTable
{
    bool (*get_ignoreLayout)(vexrt::Object* self);
};
#define VX_MEMBERS_ILayoutIgnorer(F, S, M, X) M("get_ignoreLayout", &ILayoutIgnorer::get_ignoreLayout, kInterfaceGetter)
struct ILayoutIgnorer
{
    using VTable = ILayoutIgnorerTable;
    VX_INTERFACE(ILayoutIgnorer, "VexalEngine.UI", "ILayoutIgnorer", kUIImage)
    static bool get_ignoreLayout(vexrt::Object* self) { return TableOf(self)->get_ignoreLayout(self); }
    template <class T>
    static constexpr VTable kTableFor = {[](vexrt::Object* o) { return static_cast<T*>(o)->get_ignoreLayout(); }};
};

using ComponentList = vexrt::List<Component*>;
// The components of the rect transform's game object that implement the interface whose type
// object this is, in component order.
void GetComponentsImplementing(Component* rect, vexrt::Object* type, ComponentList* results);
// The same for the interface I; its type object is made once and never replaced, so layout,
// which searches for a handful of interfaces many times a pass, looks it up once.
template <class I>
void GetComponentsImplementing(Component* rect, ComponentList* results)
{
    static vexrt::Object* const type = vexrt::TypeObjectOf(vexrt::ClassOf<I>());
    GetComponentsImplementing(rect, type, results);
}
// Is this component a behaviour that is not active and enabled?
bool IsDisabledBehaviour(vexrt::Object* component);
// Is it a behaviour that is active and enabled (components that are not behaviours are not)?
bool IsActiveBehaviour(vexrt::Object* component);
} // namespace VexalEngine::UI
