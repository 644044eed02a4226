// Delegates of a declared delegate type: a C++ class derived from a Func that adds no fields.
#pragma once
#include <type_traits>
#include "Host/ManagedRuntime/Delegates.h"

namespace vexrt
{
// Made as a D, so that code holding it as a D* holds what it is (its combinations are clones).
template <class D>
D* NewDelegateOf(Object* target, typename D::Thunk function)
{
    static_assert(std::is_base_of_v<Delegate, D>, "a delegate type");
    D* d = static_cast<D*>(AllocateObject(ClassOf<D>(), sizeof(D), &detail::Construct<D>));
    d->m_Target = target;
    d->m_Function = reinterpret_cast<void*>(function);
    return d;
}

// A delegate of type D calling Member on target.
template <class D, auto Member, class C, class R, class... A>
D* BindDelegateOf(C* target, R (*)(Object*, A...))
{
    return NewDelegateOf<D>(target, [](Object* t, A... args) -> R { return (static_cast<C*>(t)->*Member)(args...); });
}
template <class D, auto Member, class C>
D* BindDelegateOf(C* target)
{
    return BindDelegateOf<D, Member>(target, typename D::Thunk{});
}
} // namespace vexrt
