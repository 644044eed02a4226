// Call objects of the serializable events: listener calls over callbacks, calls bound to a
// method found by reflection, and calls that always pass one fixed argument.
#pragma once
#include <atomic>
#include <type_traits>
#include <utility>
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Host/ManagedRuntime/CoreLib/Reflection.h"
#include "Managed/Engine/Object.h"
#include "Managed/Engine/SetupCoroutine.h"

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
        return CreateCallbackWith<A...>(target, method, parameters);
    }
    // As CreateCallback, with the method's parameter classes given: a reference parameter of a
    // class derived from A, for callers that only ever pass values of that class.
    template <class... A>
    static VexalEventCallback<A...>* CreateCallbackWith(vexrt::Object* target, vexrt::RuntimeMethodInfo* method, vexrt::Class* const* parameters)
    {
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
    void CtorWithParameter(vexrt::Object* target, vexrt::RuntimeMethodInfo* method, vexrt::Class* parameter)
    {
        EventCall::Ctor(target, method);
        vexrt::Class* const parameters[] = {parameter};
        AttachCallback(DelegateHelpers::CreateCallbackWith<T0>(target, method, parameters));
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
    // A stored object bound to a method whose parameter is the object's declared class.
    void CtorDeclared(vexrt::Object* target, vexrt::RuntimeMethodInfo* method, T argument, vexrt::Class* declared) requires std::is_pointer_v<T>
    {
        Base::CtorWithParameter(target, method, declared);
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

#define VX_VALUES_EventArgumentMode(V) \
    V(FromEvent, 0) \
    V(NoArgument, 1) \
    V(ObjectArgument, 2) \
    V(IntArgument, 3) \
    V(FloatArgument, 4) \
    V(StringArgument, 5) \
    V(BoolArgument, 6)
VX_ENUM(EventArgumentMode, int32_t, "VexalEngine.Events", "EventArgumentMode", "VexalEngine.CoreModule.dll")
#define VX_VALUES_EventCallState(V) V(Off, 0) V(EditorAndRuntime, 1) V(RuntimeOnly, 2)
VX_ENUM(EventCallState, int32_t, "VexalEngine.Events", "EventCallState", "VexalEngine.CoreModule.dll")

#define VX_MEMBERS_SerializedEventArgument(F, S, M, X) \
    F(VexalEngine::Object*, m_ObjectValue, FieldAttr::Private, SerializeField) \
    F(vexrt::String*, m_ObjectValueTypeName, FieldAttr::Private, SerializeField) \
    F(int32_t, m_IntValue, FieldAttr::Private, SerializeField) \
    F(float, m_FloatValue, FieldAttr::Private, SerializeField) \
    F(vexrt::String*, m_StringValue, FieldAttr::Private, SerializeField) \
    F(bool, m_BoolValue, FieldAttr::Private, SerializeField)
// The argument a serialized call stores for the bound-argument modes.
class SerializedEventArgument : public vexrt::Object
{
    VX_CLASS(SerializedEventArgument, vexrt::Object, "VexalEngine.Events", "SerializedEventArgument", kCoreModuleImage, TypeAttr::Public | TypeAttr::Serializable)
    void Ctor() {}
    VexalEngine::Object* get_ObjectValue() const { return m_ObjectValue; }
    vexrt::String* get_ObjectValueTypeName() const { return m_ObjectValueTypeName; }
    int32_t get_IntValue() const { return m_IntValue; }
    float get_FloatValue() const { return m_FloatValue; }
    vexrt::String* get_StringValue() const { return m_StringValue; }
    bool get_BoolValue() const { return m_BoolValue; }
    void OnBeforeSerialize() { TidyTypeName(); }
    void OnAfterDeserialize() { TidyTypeName(); }

private:
    void TidyTypeName();
};

class VexalEventBase;

#define VX_MEMBERS_SerializedEventCall(F, S, M, X) \
    F(VexalEngine::Object*, m_TargetObject, FieldAttr::Private, SerializeField) \
    F(vexrt::String*, m_TargetMethodName, FieldAttr::Private, SerializeField) \
    F(EventArgumentMode, m_ArgumentMode, FieldAttr::Private, SerializeField) \
    F(SerializedEventArgument*, m_StoredArgument, FieldAttr::Private, SerializeField) \
    F(EventCallState, m_State, FieldAttr::Private, SerializeField)
// One listener set up in data: target, method name, argument mode and stored argument.
class SerializedEventCall : public vexrt::Object
{
    VX_CLASS(SerializedEventCall, vexrt::Object, "VexalEngine.Events", "SerializedEventCall", kCoreModuleImage, TypeAttr::Public | TypeAttr::Serializable)
    void Ctor()
    {
        m_ArgumentMode = EventArgumentMode::FromEvent;
        m_StoredArgument = NewCall<SerializedEventArgument>();
        m_State = EventCallState::RuntimeOnly;
    }
    VexalEngine::Object* get_TargetObject() const { return m_TargetObject; }
    vexrt::String* get_TargetMethodName() const { return m_TargetMethodName; }
    EventArgumentMode get_ArgumentMode() const { return m_ArgumentMode; }
    SerializedEventArgument* get_StoredArgument() const { return m_StoredArgument; }
    bool IsValid() const;
    EventCall* CreateRuntimeCall(VexalEventBase* owner); // null when it cannot be bound
    static EventCall* CreateObjectArgumentCall(vexrt::Object* target, vexrt::RuntimeMethodInfo* method, SerializedEventArgument* argument);
    // The stored type name's class; VexalEngine.Object when it names none.
    static vexrt::Class* DeclaredObjectType(SerializedEventArgument* argument);
};

using SerializedEntries = vexrt::List<SerializedEventCall*>;
#define VX_MEMBERS_SerializedEventCallList(F, S, M, X) F(SerializedEntries*, m_Entries, FieldAttr::Private, SerializeField)
class SerializedEventCallList : public vexrt::Object
{
    VX_CLASS(SerializedEventCallList, vexrt::Object, "VexalEngine.Events", "SerializedEventCallList", kCoreModuleImage, TypeAttr::Public | TypeAttr::Serializable)
    void Ctor() { m_Entries = SerializedEntries::Create(); }
    void AddRuntimeCallsTo(EventCallList* calls, VexalEventBase* owner);
};

#define VX_MEMBERS_VexalEventBase(F, S, M, X) \
    F(EventCallList*, m_CallList, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(SerializedEventCallList*, m_SerializedCalls, FieldAttr::Private, SerializeField) \
    F(bool, m_SerializedCallsDirty, FieldAttr::Private | FieldAttr::NotSerialized)
// The base of every serializable event: serialized calls, turned into call objects lazily,
// ahead of the runtime listeners.
class VexalEventBase : public vexrt::Object
{
    VX_CLASS(VexalEventBase, vexrt::Object, "VexalEngine.Events", "VexalEventBase", kCoreModuleImage, TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Serializable)
    void Ctor();
    virtual void OnBeforeSerialize() {}
    virtual void OnAfterDeserialize() { MarkSerializedCallsDirty(); }
    virtual vexrt::RuntimeMethodInfo* FindEventMethod(vexrt::String* name, vexrt::Object* target) = 0;
    virtual EventCall* CreateCallForMethod(vexrt::Object* target, vexrt::RuntimeMethodInfo* method) = 0;

    vexrt::RuntimeMethodInfo* ResolveMethod(SerializedEventCall* call);
    vexrt::RuntimeMethodInfo* ResolveMethod(vexrt::String* name, vexrt::Object* target, EventArgumentMode mode, vexrt::Class* argumentType);
    // Instance methods, public or not, along the target's class chain; each argument must
    // agree with its parameter in being primitive.
    static vexrt::RuntimeMethodInfo* FindValidMethod(vexrt::Object* target, vexrt::String* name, vexrt::Class* const* argumentTypes, int32_t count);

    void MarkSerializedCallsDirty();
    void RebuildSerializedCallsIfNeeded();
    void AddRuntimeCall(EventCall* call) { m_CallList->AddRuntime(call); }
    void RemoveRuntimeCalls(vexrt::Object* target, const void* method) { m_CallList->RemoveRuntime(target, method); }
    CallEntries* PrepareInvoke();
    vexrt::String* ToString() override;
};

template <class T>
vexrt::Object* BoxArgument(const T& value)
{
    if constexpr (std::is_pointer_v<T>)
        return const_cast<vexrt::Object*>(static_cast<const vexrt::Object*>(value));
    else
        return vexrt::Box(value);
}

template <class... A>
class VexalEvent;

// The constructor is listed so an event read from a scene gets its call lists like one made in code.
#define VX_MEMBERS_VexalEvent0(F, S, M, X) \
    F(vexrt::ArrayOf<vexrt::Object*>*, m_ArgumentArray, FieldAttr::Private | FieldAttr::NotSerialized) \
    M(".ctor", &VexalEvent<>::Construct, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName)
template <>
class VexalEvent<> : public VexalEventBase
{
    VX_CLASS_WITH(VexalEvent, VexalEvent0, VexalEventBase, "VexalEngine.Events", "VexalEvent", kCoreModuleImage, TypeAttr::Public | TypeAttr::Serializable)
    void Construct() { VexalEventBase::Ctor(); }
    void AddCallback(VexalEventCallback<>* callback) { AddRuntimeCall(WrapCallback(callback)); }
    static EventCall* WrapCallback(VexalEventCallback<>* callback) { return NewCall<EventListenerCall<>>(callback); }
    vexrt::RuntimeMethodInfo* FindEventMethod(vexrt::String* name, vexrt::Object* target) override { return FindValidMethod(target, name, nullptr, 0); }
    EventCall* CreateCallForMethod(vexrt::Object* target, vexrt::RuntimeMethodInfo* method) override
    {
        return NewCall<EventListenerCall<>>(target, method);
    }
    void Invoke()
    {
        CallEntries* calls = PrepareInvoke();
        for (int32_t i = 0; i < calls->get_Count(); ++i)
        {
            EventCall* call = calls->get_Item(i);
            if (auto* plain = dynamic_cast<EventListenerCall<>*>(call))
                plain->Invoke();
            else
            {
                if (!m_ArgumentArray)
                    m_ArgumentArray = vexrt::ArrayOf<vexrt::Object*>::New(0);
                call->Invoke(m_ArgumentArray);
            }
        }
    }
};

VX_GENERIC_DEFINITION(VexalEvent1Definition, "VexalEngine.Events", "VexalEvent`1", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Serializable)
VX_GENERIC_DEFINITION(VexalEvent2Definition, "VexalEngine.Events", "VexalEvent`2", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Serializable)
VX_GENERIC_DEFINITION(VexalEvent3Definition, "VexalEngine.Events", "VexalEvent`3", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Serializable)
VX_GENERIC_DEFINITION(VexalEvent4Definition, "VexalEngine.Events", "VexalEvent`4", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Serializable)

template <size_t N>
constexpr vexrt::Class* EventDefinition()
{
    if constexpr (N == 1)
        return &VexalEvent1Definition;
    else if constexpr (N == 2)
        return &VexalEvent2Definition;
    else if constexpr (N == 3)
        return &VexalEvent3Definition;
    else
        return &VexalEvent4Definition;
}
inline constexpr const char* kEventNames[] = {"VexalEvent", "VexalEvent`1", "VexalEvent`2", "VexalEvent`3", "VexalEvent`4"};

// One to four arguments; only the one-argument event takes runtime callbacks.
template <class T0, class... Rest>
class VexalEvent<T0, Rest...> : public VexalEventBase
{
    static_assert(sizeof...(Rest) <= 3, "events take at most four arguments");

public:
    using Call = EventListenerCall<T0, Rest...>;
    using Callback = VexalEventCallback<T0, Rest...>;
#define VX_MEMBERS_VexalEventN(F, S, M, X) \
    F(vexrt::ArrayOf<vexrt::Object*>*, m_ArgumentArray, FieldAttr::Private | FieldAttr::NotSerialized) \
    X(vexrt::GenericInstanceOf<EventDefinition<1 + sizeof...(Rest)>(), T0, Rest...>)
    VX_CLASS_WITH(VexalEvent, VexalEventN, VexalEventBase, "VexalEngine.Events", kEventNames[1 + sizeof...(Rest)], kCoreModuleImage, TypeAttr::Public | TypeAttr::Serializable)

    void AddCallback(Callback* callback) requires(sizeof...(Rest) == 0) { AddRuntimeCall(WrapCallback(callback)); }
    void RemoveCallback(Callback* callback) requires(sizeof...(Rest) == 0)
    {
        RemoveRuntimeCalls(DelegateHelpers::GetCallbackTarget(callback), DelegateHelpers::GetCallbackMethod(callback));
    }
    static EventCall* WrapCallback(Callback* callback) requires(sizeof...(Rest) == 0) { return NewCall<Call>(callback); }

    vexrt::RuntimeMethodInfo* FindEventMethod(vexrt::String* name, vexrt::Object* target) override
    {
        vexrt::Class* const types[] = {vexrt::ClassOf<T0>(), vexrt::ClassOf<Rest>()...};
        return FindValidMethod(target, name, types, int32_t(1 + sizeof...(Rest)));
    }
    EventCall* CreateCallForMethod(vexrt::Object* target, vexrt::RuntimeMethodInfo* method) override { return NewCall<Call>(target, method); }

    void Invoke(T0 arg0, Rest... rest)
    {
        CallEntries* calls = PrepareInvoke();
        for (int32_t i = 0; i < calls->get_Count(); ++i)
        {
            EventCall* call = calls->get_Item(i);
            if (auto* typed = dynamic_cast<Call*>(call))
                typed->Invoke(arg0, rest...);
            else if (auto* plain = dynamic_cast<EventListenerCall<>*>(call))
                plain->Invoke();
            else
            {
                if (!m_ArgumentArray)
                    m_ArgumentArray = vexrt::ArrayOf<vexrt::Object*>::New(int32_t(1 + sizeof...(Rest)));
                vexrt::Object* boxed[] = {BoxArgument(arg0), BoxArgument(rest)...};
                for (int32_t k = 0; k < int32_t(1 + sizeof...(Rest)); ++k)
                    (*m_ArgumentArray)[k] = boxed[k];
                call->Invoke(m_ArgumentArray);
            }
        }
    }
};

} // namespace VexalEngine::Events

// Described once (Events.cpp).
#define VX_EVENT_SHARED_INSTANCES(X) \
    X(VexalEngine::Events::CallEntries) \
    X(VexalEngine::Events::SerializedEntries) \
    X(VexalEngine::Events::VexalEvent<float>) \
    X(VexalEngine::Events::VexalEvent<int32_t>)
VX_EVENT_SHARED_INSTANCES(VX_INSTANCE_DESCRIBED_ELSEWHERE)
