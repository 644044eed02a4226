// The handler interfaces: a component takes part in an event kind by implementing its interface
// (listed with X(EventHandlers<I...>), which adds the marker interface too).
#pragma once
#include "Host/ManagedRuntime/CoreLib/StackTrace.h"
#include "Managed/Packages/UI/EventSystem/EventData.h"

namespace VexalEngine::EventSystems
{
// Every handler interface is also one of these.
struct IEventSystemHandlerTable
{
};
#define VX_MEMBERS_IEventSystemHandler(F, S, M, X)
struct IEventSystemHandler
{
    using VTable = IEventSystemHandlerTable;
    VX_INTERFACE(IEventSystemHandler, "VexalEngine.EventSystems", "IEventSystemHandler", kUIImage)
    template <class T>
    static constexpr VTable kTableFor = {};
};

namespace detail
{
// The class's handler method, unless its member list names it.
template <auto F>
void AddHandlerMethod(vexrt::ClassBuilder& b, const char* name)
{
    if (vexrt::FindMethod(b.GetClass(), name) == nullptr)
        b.template Method<F>(name, vexrt::MethodAttr::Public | vexrt::MethodAttr::Virtual);
}
} // namespace detail

// The seventeen kinds, in the order the event functions are declared:
// K(event function, interface, method, data type).
#define VX_UI_EVENT_KINDS(K) \
    K(pointerEnterHandler, IPointerEnterHandler, OnPointerEnter, PointerEventData) \
    K(pointerExitHandler, IPointerExitHandler, OnPointerExit, PointerEventData) \
    K(pointerDownHandler, IPointerDownHandler, OnPointerDown, PointerEventData) \
    K(pointerUpHandler, IPointerUpHandler, OnPointerUp, PointerEventData) \
    K(pointerClickHandler, IPointerClickHandler, OnPointerClick, PointerEventData) \
    K(initializePotentialDrag, IInitializePotentialDragHandler, OnInitializePotentialDrag, PointerEventData) \
    K(beginDragHandler, IBeginDragHandler, OnBeginDrag, PointerEventData) \
    K(dragHandler, IDragHandler, OnDrag, PointerEventData) \
    K(endDragHandler, IEndDragHandler, OnEndDrag, PointerEventData) \
    K(dropHandler, IDropHandler, OnDrop, PointerEventData) \
    K(scrollHandler, IScrollHandler, OnScroll, PointerEventData) \
    K(updateSelectedHandler, IUpdateSelectedHandler, OnUpdateSelected, BaseEventData) \
    K(selectHandler, ISelectHandler, OnSelect, BaseEventData) \
    K(deselectHandler, IDeselectHandler, OnDeselect, BaseEventData) \
    K(moveHandler, IMoveHandler, OnMove, AxisEventData) \
    K(submitHandler, ISubmitHandler, OnSubmit, BaseEventData) \
    K(cancelHandler, ICancelHandler, OnCancel, BaseEventData)

#define VX_UI_HANDLER_INTERFACE(function, Interface, Method, Data) \
    struct Interface##Table \
    { \
        void (*Method)(vexrt::Object * self, Data* eventData); \
    }; \
    struct Interface \
    { \
        using VTable = Interface##Table; \
        using EventDataType = Data; \
        VX_INTERFACE(Interface, "VexalEngine.EventSystems", #Interface, kUIImage) \
        static void Method(vexrt::Object* self, Data* eventData) { TableOf(self)->Method(self, eventData); } \
        template <class T> \
        static constexpr VTable kTableFor = {[](vexrt::Object* o, Data* d) { static_cast<T*>(o)->Method(d); }}; \
        template <class T> \
        static void AddImplementation(vexrt::ClassBuilder& b) \
        { \
            detail::AddHandlerMethod<&T::Method>(b, #Method); \
            vexrt::AddMethodEntry(reinterpret_cast<uintptr_t>(kTableFor<T>.Method), b.GetClass(), #Method); \
        } \
    };
#define VX_MEMBERS_IPointerEnterHandler(F, S, M, X) M("OnPointerEnter", &IPointerEnterHandler::OnPointerEnter, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
#define VX_MEMBERS_IPointerExitHandler(F, S, M, X) M("OnPointerExit", &IPointerExitHandler::OnPointerExit, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
#define VX_MEMBERS_IPointerDownHandler(F, S, M, X) M("OnPointerDown", &IPointerDownHandler::OnPointerDown, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
#define VX_MEMBERS_IPointerUpHandler(F, S, M, X) M("OnPointerUp", &IPointerUpHandler::OnPointerUp, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
#define VX_MEMBERS_IPointerClickHandler(F, S, M, X) M("OnPointerClick", &IPointerClickHandler::OnPointerClick, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
#define VX_MEMBERS_IInitializePotentialDragHandler(F, S, M, X) \
    M("OnInitializePotentialDrag", &IInitializePotentialDragHandler::OnInitializePotentialDrag, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
#define VX_MEMBERS_IBeginDragHandler(F, S, M, X) M("OnBeginDrag", &IBeginDragHandler::OnBeginDrag, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
#define VX_MEMBERS_IDragHandler(F, S, M, X) M("OnDrag", &IDragHandler::OnDrag, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
#define VX_MEMBERS_IEndDragHandler(F, S, M, X) M("OnEndDrag", &IEndDragHandler::OnEndDrag, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
#define VX_MEMBERS_IDropHandler(F, S, M, X) M("OnDrop", &IDropHandler::OnDrop, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
#define VX_MEMBERS_IScrollHandler(F, S, M, X) M("OnScroll", &IScrollHandler::OnScroll, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
#define VX_MEMBERS_IUpdateSelectedHandler(F, S, M, X) M("OnUpdateSelected", &IUpdateSelectedHandler::OnUpdateSelected, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
#define VX_MEMBERS_ISelectHandler(F, S, M, X) M("OnSelect", &ISelectHandler::OnSelect, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
#define VX_MEMBERS_IDeselectHandler(F, S, M, X) M("OnDeselect", &IDeselectHandler::OnDeselect, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
#define VX_MEMBERS_IMoveHandler(F, S, M, X) M("OnMove", &IMoveHandler::OnMove, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
#define VX_MEMBERS_ISubmitHandler(F, S, M, X) M("OnSubmit", &ISubmitHandler::OnSubmit, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
#define VX_MEMBERS_ICancelHandler(F, S, M, X) M("OnCancel", &ICancelHandler::OnCancel, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
VX_UI_EVENT_KINDS(VX_UI_HANDLER_INTERFACE)
#undef VX_UI_HANDLER_INTERFACE

// X(EventHandlers<IPointerClickHandler, IDragHandler>): the interfaces and the marker.
template <class... Interfaces>
struct EventHandlers
{
    template <class Self>
    static void Apply(vexrt::ClassBuilder& b)
    {
        vexrt::Implements<IEventSystemHandler>::template Apply<Self>(b);
        (vexrt::Implements<Interfaces>::template Apply<Self>(b), ...);
        // A handler is a method of the class too, so that its frame is named in a logged stack
        // (its table entry as well, which the compiler may build the handler into).
        (Interfaces::template AddImplementation<Self>(b), ...);
    }
};
} // namespace VexalEngine::EventSystems
