// Delegates: a target object and a function, combined into ordered invocation lists.
#pragma once
#include "Host/ManagedRuntime/Exceptions.h"

namespace vexrt
{

#define VX_MEMBERS_Delegate(F, S, M, X) \
    F(Object*, m_Target, FieldAttr::Private) \
    F(void*, m_Function, FieldAttr::Private) \
    F(ArrayOf<Delegate*>*, m_InvocationList, FieldAttr::Private) \
    F(void*, m_Method, FieldAttr::Private)
// The function is a plain function of (target, arguments...): a delegate never hides managed
// references in a C++ closure. Captured state belongs in a managed target object. A delegate
// made from a method record calls that method through its invoker instead.
class Delegate : public Object
{
    VX_CLASS(Delegate, Object, "System", "Delegate", "mscorlib.dll", TypeAttr::Public | TypeAttr::Abstract)

    // a + b: a's calls then b's; null operands give the other one.
    static Delegate* Combine(Delegate* a, Delegate* b);
    // Removes the last run of b's calls from a; null when nothing is left.
    static Delegate* Remove(Delegate* a, Delegate* b);
    // Same target and function, or equal invocation lists.
    static bool Equals(const Delegate* a, const Delegate* b);
    int32_t InvocationCount() const { return m_InvocationList ? int32_t(m_InvocationList->Length()) : 1; }
    Delegate* InvocationAt(int32_t index); // the single delegates in call order
    Object* get_Target() const { return m_Target; }
    // The method a single delegate made from a method record calls; null for one over a C++ function.
    const MethodInfo* MethodRecord() const { return static_cast<const MethodInfo*>(m_Method); }

protected:
    // Runs the recorded method on the target; what it raises is raised again.
    Object* CallRecordedMethod(void** args, void* result);
};

#define VX_MEMBERS_MulticastDelegate(F, S, M, X)
class MulticastDelegate : public Delegate
{
    VX_CLASS(MulticastDelegate, Delegate, "System", "MulticastDelegate", "mscorlib.dll", TypeAttr::Public | TypeAttr::Abstract)
};

template <class Signature>
class Func;

// A delegate of a C++ signature; its class record says which managed delegate type it is.
template <class R, class... A>
class Func<R(A...)> : public MulticastDelegate
{
public:
    using Thunk = R (*)(Object* target, A... args);

    static Func* Create(Object* target, Thunk function, Class* delegateClass = nullptr)
    {
        Class* klass = delegateClass ? delegateClass : &MulticastDelegate::s_Class;
        Func* d = static_cast<Func*>(AllocateObject(klass, sizeof(Func), &detail::Construct<Func>));
        d->m_Target = target;
        d->m_Function = reinterpret_cast<void*>(function);
        return d;
    }
    template <auto Member, class C>
    static Func* Bind(C* target, Class* delegateClass = nullptr)
    {
        return Create(target, [](Object* t, A... args) -> R { return (static_cast<C*>(t)->*Member)(args...); }, delegateClass);
    }

    // A delegate of delegateClass (a class of this signature) that calls the method, without a
    // target for a static one. Null when the method's parameters or result differ from the
    // signature's, or an instance method has no target.
    static Func* FromMethod(Class* delegateClass, Object* target, const MethodInfo* method)
    {
        if (!method || !delegateClass || !Matches(method) || (!method->IsStatic() && !target))
            return nullptr;
        Func* d = static_cast<Func*>(AllocateObject(delegateClass, sizeof(Func), &detail::Construct<Func>));
        d->m_Target = method->IsStatic() ? nullptr : target;
        d->m_Method = const_cast<MethodInfo*>(method);
        return d;
    }

    // Every call in order; answers the last one's result.
    R Invoke(A... args)
    {
        if (!m_InvocationList)
        {
            if (m_Method) [[unlikely]]
                return CallMethod(args...);
            return reinterpret_cast<Thunk>(m_Function)(m_Target, args...);
        }
        uint32_t n = m_InvocationList->Length();
        Delegate** calls = m_InvocationList->Elements();
        for (uint32_t i = 0; i + 1 < n; ++i)
            static_cast<Func*>(calls[i])->Invoke(args...);
        return static_cast<Func*>(calls[n - 1])->Invoke(args...);
    }
    R operator()(A... args) { return Invoke(args...); }

    static Func* Combine(Func* a, Func* b) { return static_cast<Func*>(Delegate::Combine(a, b)); }
    static Func* Remove(Func* a, Func* b) { return static_cast<Func*>(Delegate::Remove(a, b)); }

private:
    template <class T>
    static bool Is(Class* klass)
    {
        if constexpr (std::is_void_v<T>)
            return !klass || klass == &corlib::Void;
        else
            return klass == ClassOf<T>();
    }
    static bool Matches(const MethodInfo* method)
    {
        if (method->paramCount != sizeof...(A) || !Is<R>(method->returnType.klass))
            return false;
        uint16_t i = 0;
        return ((!method->params[i].byRef && Is<A>(method->params[i++].klass)) && ...);
    }
    template <class T>
    static void* Slot(T& value)
    {
        if constexpr (detail::kIsManagedPointer<T>)
            return const_cast<void*>(static_cast<const void*>(value));
        else
            return &value;
    }
    R CallMethod(A... args)
    {
        void* slots[sizeof...(A) + 1] = {Slot(args)..., nullptr};
        if constexpr (std::is_void_v<R>)
            CallRecordedMethod(slots, nullptr);
        else if constexpr (detail::kIsManagedPointer<R>)
            return reinterpret_cast<R>(CallRecordedMethod(slots, nullptr));
        else
        {
            R out{};
            CallRecordedMethod(slots, &out);
            return out;
        }
    }
};

template <class... A>
using Action = Func<void(A...)>;

} // namespace vexrt
