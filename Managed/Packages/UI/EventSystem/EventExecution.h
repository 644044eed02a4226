// Delivers one event kind to the handlers on a game object, walks up the hierarchy to the first
// object that handles it, and finds the nearest object that would. Nothing else in the package
// calls a handler method directly.
#pragma once
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Transform.h"
#include "Managed/Packages/UI/Core/ObjectPool.h"
#include "Managed/Packages/UI/EventSystem/EventHandlers.h"

namespace VexalEngine::EventSystems
{
// Calls one interface's method with the event data, converted to the type the method takes. The
// handler as a T is the object with its table of T's methods, found once by the cast.
template <class T>
struct EventFunction
{
    void (*call)(vexrt::Object* handler, const typename T::VTable* table, BaseEventData* eventData) = nullptr;
};

using HandlerList = vexrt::List<vexrt::Object*>; // of IEventSystemHandler
using HandlerListPool = UI::ObjectPool<HandlerList>;
using TransformList = vexrt::List<Transform*>;
using ComponentList = vexrt::List<Component*>;

namespace detail
{
[[noreturn]] void RaiseWrongEventData(vexrt::Object* data, vexrt::Class* expected);
void LogCastFailure(vexrt::Class* expected, vexrt::Object* component, vexrt::Exception* failure);
void LogException(vexrt::Exception* exception);
bool Implements(vexrt::Object* component, vexrt::Class* interfaceClass);

// What a delivery asks of a handler's class, kept for the class asked last: the handlers and
// layout elements of one look-up are nearly always of one class. Class records live for the
// whole run, and a described class keeps its parents and interfaces, so no answer goes stale.
struct LastClassAnswers
{
    const vexrt::Class* tableClass = nullptr;
    const vexrt::Class* tableInterface = nullptr;
    const void* table = nullptr;
    const vexrt::Class* behaviourClass = nullptr;
    bool isBehaviour = false;
};
inline thread_local LastClassAnswers tLastClass;
const void* FindAndKeepInterfaceTable(const vexrt::Class* klass, const vexrt::Class* interfaceClass);
bool FindAndKeepIsBehaviour(const vexrt::Class* klass);

// FindInterfaceTable, answered from the last class asked when it is asked again.
inline const void* InterfaceTableOf(const vexrt::Class* klass, const vexrt::Class* interfaceClass)
{
    const LastClassAnswers& last = tLastClass;
    if (klass == last.tableClass && interfaceClass == last.tableInterface) [[likely]]
        return last.table;
    return FindAndKeepInterfaceTable(klass, interfaceClass);
}

// Behaviour is a plain class, so the parent chain alone answers the cast.
inline Behaviour* AsBehaviour(vexrt::Object* component)
{
    if (!component)
        return nullptr;
    const vexrt::Class* klass = component->GetClass();
    const bool isBehaviour = klass == tLastClass.behaviourClass ? tLastClass.isBehaviour : FindAndKeepIsBehaviour(klass);
    return isBehaviour ? static_cast<Behaviour*>(component) : nullptr;
}

// The rest of ShouldSendToComponent once the type is known: a live behaviour counts when active
// and enabled, anything else always.
inline bool ShouldSendToHandler(Component* component)
{
    if (Behaviour* behaviour = AsBehaviour(component); behaviour && !IsNull(behaviour))
        return behaviour->get_isActiveAndEnabled();
    return true;
}

// Takes out of a list of T's components, in place and in order, those ShouldSendToHandler refuses.
[[gnu::always_inline]] inline void KeepHandlersToSendTo(HandlerList* handlers)
{
    const int32_t count = vexrt::Ref(handlers)->get_Count();
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        vexrt::Object* handler = handlers->get_Item(i);
        if (!ShouldSendToHandler(static_cast<Component*>(handler)))
            continue;
        if (kept != i)
            handlers->set_Item(kept, handler);
        ++kept;
    }
    if (kept != count)
        handlers->RemoveRange(kept, count - kept);
}
} // namespace detail

#define VX_MEMBERS_EventExecution(F, S, M, X) \
    S(HandlerListPool*, s_HandlerListPool, FieldAttr::Private | FieldAttr::InitOnly) \
    S(TransformList*, s_InternalTransformList, FieldAttr::Private | FieldAttr::InitOnly)
class EventExecution : public vexrt::Object
{
    VX_CLASS(EventExecution, vexrt::Object, "VexalEngine.EventSystems", "EventExecution", kUIImage, TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Sealed)


    // The data as T, or an ArgumentException; a null reference fails while the message is built.
    template <class T>
    static T* ValidateEventData(BaseEventData* data)
    {
        if constexpr (std::is_same_v<T, BaseEventData>)
            return data;
        else
        {
            // Most data is exactly the type asked for; only other classes need the walk.
            return IsExactly<T>(data) ? static_cast<T*>(data) : ValidateOtherEventData<T>(data);
        }
    }

    // method(handler, ValidateEventData<Data>(data)), with nothing kept across a call when the
    // data is exactly a Data.
    template <class Data>
    static void CallWithEventData(void (*method)(vexrt::Object*, Data*), vexrt::Object* handler, BaseEventData* data)
    {
        if constexpr (std::is_same_v<Data, BaseEventData>)
            method(handler, data);
        else if (IsExactly<Data>(data)) [[likely]]
            method(handler, static_cast<Data*>(data));
        else
            CallWithOtherEventData(method, handler, data);
    }

#define VX_UI_EVENT_FUNCTION(function, Interface, Method, Data) \
    static constexpr EventFunction<Interface> function{[](vexrt::Object* handler, const Interface::VTable* table, BaseEventData* eventData) { \
        CallWithEventData<Data>(table->Method, handler, eventData); \
    }}; \
    static EventFunction<Interface> get_##function() { return function; }
    VX_UI_EVENT_KINDS(VX_UI_EVENT_FUNCTION)
#undef VX_UI_EVENT_FUNCTION

    // Every active handler of T on the target gets the event; true when there was one. A
    // handler's exception is logged and delivery goes on.
    template <class T>
    static bool Execute(GameObject* target, BaseEventData* eventData, EventFunction<T> functor)
    {
        HandlerList* internalHandlers = HandlerPool()->Get();
        GetEventList<T>(target, internalHandlers);
        const vexrt::Class* interfaceClass = vexrt::ClassOf<T>();
        for (int32_t i = 0; i < internalHandlers->get_Count(); ++i)
        {
            vexrt::Ref<vexrt::Object> handler = internalHandlers->get_Item(i);
            const auto* table = handler ? static_cast<const typename T::VTable*>(detail::InterfaceTableOf(handler->GetClass(), interfaceClass)) : nullptr;
            if (!table)
            {
                detail::LogCastFailure(vexrt::ClassOf<T>(), handler, nullptr);
                continue;
            }
            try
            {
                if (!functor.call)
                    vexrt::RaiseNullReference();
                functor.call(handler, table, eventData);
            }
            catch (const vexrt::ManagedException& e)
            {
                detail::LogException(e.Get());
            }
        }
        const int32_t handlerCount = internalHandlers->get_Count();
        HandlerPool()->Release(internalHandlers);
        return handlerCount > 0;
    }

    // Execute on the root, then on each ancestor, up to the first object that had a handler.
    template <class T>
    static GameObject* ExecuteHierarchy(GameObject* root, BaseEventData* eventData, EventFunction<T> callbackFunction)
    {
        TransformList* chain = InternalTransformList();
        GetEventChain(root, chain);
        // A handler may walk again and replace the shared chain: the walk reads it as it is.
        for (int32_t i = 0; i < chain->get_Count(); ++i)
        {
            GameObject* transform = static_cast<GameObject*>(vexrt::Ref(chain->get_Item(i))->get_gameObject());
            if (Execute<T>(transform, eventData, callbackFunction))
                return transform;
        }
        return nullptr;
    }

    // The root or its nearest ancestor with an active handler of T.
    template <class T>
    static GameObject* GetEventHandler(GameObject* root)
    {
        if (IsNull(root))
            return nullptr;
        Transform* t = static_cast<Transform*>(root->get_transform());
        while (t)
        {
            auto* gameObject = static_cast<GameObject*>(t->get_gameObject());
            if (CanHandleEvent<T>(gameObject))
                return gameObject;
            t = static_cast<Transform*>(t->get_parent());
        }
        return nullptr;
    }

    template <class T>
    static bool CanHandleEvent(GameObject* go)
    {
        HandlerList* internalHandlers = HandlerPool()->Get();
        GetEventList<T>(go, internalHandlers);
        const int32_t handlerCount = internalHandlers->get_Count();
        HandlerPool()->Release(internalHandlers);
        return handlerCount != 0;
    }

    // The root's transform and all its ancestors, nearest first.
    static void GetEventChain(GameObject* root, TransformList* eventChain);

    template <class T>
    static bool ShouldSendToComponent(Component* component)
    {
        return detail::Implements(component, vexrt::ClassOf<T>()) && detail::ShouldSendToHandler(component);
    }

    // Inline in each delivery, which then keeps one frame for the whole of it.
    template <class T>
    [[gnu::always_inline]] static void GetEventList(GameObject* go, HandlerList* results)
    {
        if (!results)
            vexrt::Raise(vexrt::CreateArgumentException(vexrt::ClassOf<vexrt::ArgumentException>(), "Results array is null", "results"));
        if (IsNull(go) || !go->get_activeInHierarchy())
            return;
        // A type object is made once per class and never collected.
        static vexrt::Object* const searchType = GameObject::TypeOf<T>();
        // Only T's components come back: the engine's search matches the interface, so the
        // type test of ShouldSendToComponent is already answered.
        if (results->get_Count() != 0)
            return AppendEventList(go, searchType, results);
        // An empty list, as every delivery's own is, takes the search's answer itself and keeps
        // what should hear the event: the same list as appending through a pooled one.
        go->GetComponentsInternal(searchType, false, false, true, false, results);
        detail::KeepHandlersToSendTo(results);
    }

    static HandlerListPool* HandlerPool() { return s_HandlerListPool ? s_HandlerListPool.Get() : MakeHandlerPool(); }
    static TransformList* InternalTransformList();

private:
    static HandlerListPool* MakeHandlerPool();
    // GetEventList into a list that already holds handlers, through a pooled component list.
    static void AppendEventList(GameObject* go, vexrt::Object* searchType, HandlerList* results);

    template <class T>
    static bool IsExactly(BaseEventData* data)
    {
        return data && data->GetClass() == vexrt::ClassOf<T>();
    }
    template <class T>
    [[gnu::noinline]] static T* ValidateOtherEventData(BaseEventData* data)
    {
        // A null reference fails while the message is built.
        if (!data)
            vexrt::RaiseNullReference();
        if (!vexrt::Type::IsAssignableFrom(vexrt::ClassOf<T>(), data->GetClass()))
            detail::RaiseWrongEventData(data, vexrt::ClassOf<T>());
        return static_cast<T*>(data);
    }
    template <class Data>
    [[gnu::noinline]] static void CallWithOtherEventData(void (*method)(vexrt::Object*, Data*), vexrt::Object* handler, BaseEventData* data)
    {
        method(handler, ValidateOtherEventData<Data>(data));
    }
};
} // namespace VexalEngine::EventSystems
