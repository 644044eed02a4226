// Call objects of the serializable events: listener calls over callbacks, calls bound to a
// method found by reflection, and calls that always pass one fixed argument.
#pragma once
#include <atomic>
#include <type_traits>
#include <utility>
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Host/ManagedRuntime/CoreLib/Reflection.h"
#include "Managed/Engine/Object.h"

namespace VexalEngine::Events
{
inline constexpr const char* kCoreModuleImage = "VexalEngine.CoreModule.dll";

template <class... A>
using VexalEventCallback = vexrt::Action<A...>;

#define VX_MEMBERS_BoundMethodTarget(F, S, M, X) \
    F(vexrt::Object*, m_Target, FieldAttr::Private) \
    F(vexrt::RuntimeMethodInfo*, m_Method, FieldAttr::Private)
// A delegate holds only a target and a plain function, so a callback made from a method
// descriptor keeps the real target and the method in this object and uses it as the target.
class BoundMethodTarget : public vexrt::Object
{
    VX_CLASS(BoundMethodTarget, vexrt::Object, "VexalEngine.Events", "BoundMethodTarget", kCoreModuleImage, TypeAttr::NotPublic | TypeAttr::Sealed)
};

// The callback operations the calls need: create from a method, read target and method.
// A callback's method is an identity: the method record for callbacks made from a method,
// the function for callbacks made in code.
struct DelegateHelpers
{
    // Checks that the method fits the callback's parameter list and the target's class
    // (ArgumentException otherwise), so a mismatched method can never be invoked.
    static void CheckBindable(vexrt::Object* target, vexrt::RuntimeMethodInfo* method, vexrt::Class* const* parameters, int32_t count);

    template <class... A>
    static VexalEventCallback<A...>* CreateCallback(vexrt::Object* target, vexrt::RuntimeMethodInfo* method)
    {
        vexrt::Class* const parameters[] = {vexrt::ClassOf<A>()..., nullptr};
        CheckBindable(target, method, parameters, int32_t(sizeof...(A)));
        auto* bound = vexrt::New<BoundMethodTarget>();
        bound->m_Target = method->IsStatic() ? nullptr : target;
        bound->m_Method = method;
        return VexalEventCallback<A...>::Create(bound, &RunBound<A...>);
    }
    static vexrt::Object* GetCallbackTarget(vexrt::Delegate* callback); // null: NullReferenceException
    static const void* GetCallbackMethod(vexrt::Delegate* callback);    // null: NullReferenceException
    static const void* MethodIdentity(vexrt::RuntimeMethodInfo* method) { return method ? method->Record() : nullptr; }

private:
    template <class T>
    static void* ArgumentSlot(T& value)
    {
        if constexpr (std::is_pointer_v<T>)
            return const_cast<void*>(static_cast<const void*>(value));
        else
            return &value;
    }
    static void InvokeBound(vexrt::Object* bound, void** arguments);
    template <class... A>
    static void RunBound(vexrt::Object* bound, A... args)
    {
        void* arguments[] = {ArgumentSlot(args)..., nullptr};
        InvokeBound(bound, arguments);
    }
};

#define VX_MEMBERS_EventCall(F, S, M, X)
class EventCall : public vexrt::Object
{
    VX_CLASS(EventCall, vexrt::Object, "VexalEngine.Events", "EventCall", kCoreModuleImage, TypeAttr::Public | TypeAttr::Abstract)
    void Ctor() {}
    void Ctor(vexrt::Object* target, vexrt::RuntimeMethodInfo* method);
    static bool IsTargetAlive(vexrt::Delegate* callback);
    virtual void Invoke(vexrt::ArrayOf<vexrt::Object*>* args) = 0;
    // method: a DelegateHelpers method identity.
    virtual bool Matches(vexrt::Object* target, const void* method) = 0;

    // Null passes; otherwise the element must be a T or derived from it.
    template <class T>
    static void CheckArgumentType(vexrt::Object* argument)
    {
        if (argument && !vexrt::Type::IsAssignableFrom(vexrt::ClassOf<T>(), argument->GetClass()))
            RaiseWrongArgumentType(vexrt::ClassOf<T>(), argument->GetClass());
    }

protected:
    [[noreturn]] static void RaiseWrongArgumentType(vexrt::Class* expected, vexrt::Class* actual);
    [[noreturn]] static void RaiseWrongArgumentCount();
    static bool MatchesCallback(vexrt::Delegate* callback, vexrt::Object* target, const void* method);

    // The array form shared by the typed listener calls: count, types, liveness, then the
    // converted arguments reach run.
    template <class... P, class Run>
    static void InvokeFromArray(vexrt::Delegate* callback, vexrt::ArrayOf<vexrt::Object*>* args, Run&& run)
    {
        InvokeFromArrayImpl<P...>(callback, args, std::forward<Run>(run), std::index_sequence_for<P...>{});
    }

    template <class Callback>
    static void AttachOrDetach(Callback*& field, Callback* callback, bool attach)
    {
        std::atomic_ref<Callback*> slot(field);
        Callback* seen = slot.load();
        for (;;)
        {
            Callback* next = attach ? Callback::Combine(seen, callback) : Callback::Remove(seen, callback);
            if (slot.compare_exchange_weak(seen, next))
                return;
        }
    }

private:
    template <class T>
    static T ConvertArgument(vexrt::Object* element)
    {
        if constexpr (std::is_pointer_v<T>)
            return static_cast<T>(element);
        else
        {
            if (!element)
                vexrt::Raise<vexrt::NullReferenceException>("A value argument was null");
            return vexrt::UnboxAs<T>(element);
        }
    }
    template <class... P, class Run, size_t... I>
    static void InvokeFromArrayImpl(vexrt::Delegate* callback, vexrt::ArrayOf<vexrt::Object*>* args, Run&& run, std::index_sequence<I...>)
    {
        if (!args || args->Length() != sizeof...(P))
            RaiseWrongArgumentCount();
        vexrt::Object** elements = args->Elements();
        (CheckArgumentType<P>(elements[I]), ...);
        if (!IsTargetAlive(callback))
            return;
        run(ConvertArgument<P>(elements[I])...);
    }
};

template <class... A>
class EventListenerCall;

#define VX_MEMBERS_EventListenerCall0(F, S, M, X) F(VexalEventCallback<>*, m_Callback, FieldAttr::Private)
template <>
class EventListenerCall<> : public EventCall
{
    VX_CLASS_WITH(EventListenerCall, EventListenerCall0, EventCall, "VexalEngine.Events", "EventListenerCall", kCoreModuleImage, TypeAttr::Public)
    using Callback = VexalEventCallback<>;
    void Ctor(vexrt::Object* target, vexrt::RuntimeMethodInfo* method)
    {
        EventCall::Ctor(target, method);
        AttachCallback(DelegateHelpers::CreateCallback<>(target, method));
    }
    void Ctor(Callback* callback)
    {
        EventCall::Ctor();
        AttachCallback(callback);
    }
    void AttachCallback(Callback* callback) { AttachOrDetach(m_Callback, callback, true); }
    void DetachCallback(Callback* callback) { AttachOrDetach(m_Callback, callback, false); }
    void Invoke()
    {
        if (IsTargetAlive(m_Callback))
            m_Callback->Invoke();
    }
    void Invoke(vexrt::ArrayOf<vexrt::Object*>*) override { Invoke(); }
    bool Matches(vexrt::Object* target, const void* method) override { return MatchesCallback(m_Callback, target, method); }
};

VX_GENERIC_DEFINITION(EventListenerCall1Definition, "VexalEngine.Events", "EventListenerCall`1", "VexalEngine.CoreModule.dll", TypeAttr::Public)
VX_GENERIC_DEFINITION(EventListenerCall2Definition, "VexalEngine.Events", "EventListenerCall`2", "VexalEngine.CoreModule.dll", TypeAttr::Public)
VX_GENERIC_DEFINITION(EventListenerCall3Definition, "VexalEngine.Events", "EventListenerCall`3", "VexalEngine.CoreModule.dll", TypeAttr::Public)
VX_GENERIC_DEFINITION(EventListenerCall4Definition, "VexalEngine.Events", "EventListenerCall`4", "VexalEngine.CoreModule.dll", TypeAttr::Public)
VX_GENERIC_DEFINITION(BoundArgumentCallDefinition, "VexalEngine.Events", "BoundArgumentCall`1", "VexalEngine.CoreModule.dll", TypeAttr::Public)

template <class T0>
class EventListenerCall<T0> : public EventCall
{
public:
    using Callback = VexalEventCallback<T0>;
#define VX_MEMBERS_EventListenerCall1(F, S, M, X) \
    F(Callback*, m_Callback, FieldAttr::Private) \
    X(vexrt::GenericInstanceOf<&EventListenerCall1Definition, T0>)
    VX_CLASS_WITH(EventListenerCall, EventListenerCall1, EventCall, "VexalEngine.Events", "EventListenerCall`1", kCoreModuleImage, TypeAttr::Public)
    void Ctor(vexrt::Object* target, vexrt::RuntimeMethodInfo* method)
    {
        EventCall::Ctor(target, method);
        AttachCallback(DelegateHelpers::CreateCallback<T0>(target, method));
    }
    void Ctor(Callback* callback)
    {
        EventCall::Ctor();
        AttachCallback(callback);
    }
    void AttachCallback(Callback* callback) { AttachOrDetach(m_Callback, callback, true); }
    void DetachCallback(Callback* callback) { AttachOrDetach(m_Callback, callback, false); }
    virtual void Invoke(T0 arg0)
    {
        if (IsTargetAlive(m_Callback))
            m_Callback->Invoke(arg0);
    }
    void Invoke(vexrt::ArrayOf<vexrt::Object*>* args) override
    {
        InvokeFromArray<T0>(m_Callback, args, [this](T0 a0) { m_Callback->Invoke(a0); });
    }
    bool Matches(vexrt::Object* target, const void* method) override { return MatchesCallback(m_Callback, target, method); }
};

template <size_t N>
constexpr vexrt::Class* ListenerCallDefinition()
{
    if constexpr (N == 2)
        return &EventListenerCall2Definition;
    else if constexpr (N == 3)
        return &EventListenerCall3Definition;
    else
        return &EventListenerCall4Definition;
}
inline constexpr const char* kListenerCallNames[] = {"", "", "EventListenerCall`2", "EventListenerCall`3", "EventListenerCall`4"};

// Two to four arguments: assigned once at construction, no attach or detach.
template <class T0, class T1, class... Rest>
class EventListenerCall<T0, T1, Rest...> : public EventCall
{
    static_assert(sizeof...(Rest) <= 2, "listener calls take at most four arguments");

public:
    using Callback = VexalEventCallback<T0, T1, Rest...>;
#define VX_MEMBERS_EventListenerCallN(F, S, M, X) \
    F(Callback*, m_Callback, FieldAttr::Private) \
    X(vexrt::GenericInstanceOf<ListenerCallDefinition<2 + sizeof...(Rest)>(), T0, T1, Rest...>)
    VX_CLASS_WITH(EventListenerCall, EventListenerCallN, EventCall, "VexalEngine.Events", kListenerCallNames[2 + sizeof...(Rest)], kCoreModuleImage, TypeAttr::Public)
    void Ctor(vexrt::Object* target, vexrt::RuntimeMethodInfo* method)
    {
        EventCall::Ctor(target, method);
        m_Callback = DelegateHelpers::CreateCallback<T0, T1, Rest...>(target, method);
    }
    void Invoke(T0 arg0, T1 arg1, Rest... rest)
    {
        if (IsTargetAlive(m_Callback))
            m_Callback->Invoke(arg0, arg1, rest...);
    }
    void Invoke(vexrt::ArrayOf<vexrt::Object*>* args) override
    {
        InvokeFromArray<T0, T1, Rest...>(m_Callback, args, [this](T0 a0, T1 a1, Rest... r) { m_Callback->Invoke(a0, a1, r...); });
    }
    bool Matches(vexrt::Object* target, const void* method) override { return MatchesCallback(m_Callback, target, method); }
};

// A one-argument call that always passes the argument it was created with.
template <class T>
class BoundArgumentCall : public EventListenerCall<T>
{
public:
    using Base = EventListenerCall<T>;
#define VX_MEMBERS_BoundArgumentCall(F, S, M, X) \
    F(T, m_BoundArgument, FieldAttr::Private) \
    X(vexrt::GenericInstanceOf<&BoundArgumentCallDefinition, T>)
    VX_CLASS(BoundArgumentCall, Base, "VexalEngine.Events", "BoundArgumentCall`1", kCoreModuleImage, TypeAttr::Public)
    void Ctor(vexrt::Object* target, vexrt::RuntimeMethodInfo* method, T argument)
    {
        Base::Ctor(target, method);
        m_BoundArgument = argument;
    }
    void Invoke(vexrt::ArrayOf<vexrt::Object*>*) override { Base::Invoke(m_BoundArgument); }
    void Invoke(T) override { Base::Invoke(m_BoundArgument); }
};

// New call objects with their managed constructor run.
template <class C, class... Args>
C* NewCall(Args... args)
{
    C* call = vexrt::New<C>();
    call->Ctor(args...);
    return call;
}


using CallEntries = vexrt::List<EventCall*>;

#define VX_MEMBERS_EventCallList(F, S, M, X) \
    F(CallEntries*, m_SerializedCallEntries, FieldAttr::Private) \
    F(CallEntries*, m_RuntimeCallEntries, FieldAttr::Private) \
    F(CallEntries*, m_ExecutingCalls, FieldAttr::Private) \
    F(bool, m_NeedsMerge, FieldAttr::Private)
// An event's call objects: those built from its serialized calls, those added at run time,
// and the merged list an invocation walks.
class EventCallList : public vexrt::Object
{
    VX_CLASS(EventCallList, vexrt::Object, "VexalEngine.Events", "EventCallList", kCoreModuleImage, TypeAttr::NotPublic)
    void Ctor();
    void AddSerialized(EventCall* call);
    void AddRuntime(EventCall* call);
    void RemoveRuntime(vexrt::Object* target, const void* method);
    void ClearSerialized();
    // The same list object every time; rebuilt in place only after a change.
    CallEntries* PrepareInvoke();
};

} // namespace VexalEngine::Events
