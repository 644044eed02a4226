// Delegates: a target object and a function, combined into ordered invocation lists.
#pragma once
#include "Host/ManagedRuntime/Exceptions.h"

namespace vexrt
{

#define VX_MEMBERS_Delegate(F, S, M, X) \
    F(Object*, m_Target, FieldAttr::Private) \
    F(void*, m_Function, FieldAttr::Private) \
    F(ArrayOf<Delegate*>*, m_InvocationList, FieldAttr::Private)
// The function is a plain function of (target, arguments...): a delegate never hides managed
// references in a C++ closure. Captured state belongs in a managed target object.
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
        return Create(
            target, [](Object* t, A... args) -> R { return (static_cast<C*>(t)->*Member)(args...); }, delegateClass);
    }

    // Every call in order; answers the last one's result.
    R Invoke(A... args)
    {
        if (!m_InvocationList) [[likely]]
            return reinterpret_cast<Thunk>(m_Function)(m_Target, args...);
        return InvokeList(args...);
    }
    R operator()(A... args) { return Invoke(args...); }

    static Func* Combine(Func* a, Func* b) { return static_cast<Func*>(Delegate::Combine(a, b)); }
    static Func* Remove(Func* a, Func* b) { return static_cast<Func*>(Delegate::Remove(a, b)); }

private:
    // Apart from Invoke, whose single call then needs no saved registers around it.
    [[gnu::noinline]] R InvokeList(A... args)
    {
        uint32_t n = m_InvocationList->Length();
        Delegate** calls = m_InvocationList->Elements();
        for (uint32_t i = 0; i + 1 < n; ++i)
            static_cast<Func*>(calls[i])->Invoke(args...);
        return static_cast<Func*>(calls[n - 1])->Invoke(args...);
    }
};

template <class... A>
using Action = Func<void(A...)>;

} // namespace vexrt
