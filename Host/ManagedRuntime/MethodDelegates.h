// Delegates made from a method record rather than a C++ function: the delegate's target is a
// MethodBinding that holds the real target and the method, and its function is one thunk per
// signature that calls the method through its invoker.
#pragma once
#include <type_traits>
#include "Host/ManagedRuntime/Delegates.h"

namespace vexrt
{

#define VX_MEMBERS_MethodBinding(F, S, M, X) \
    F(Object*, m_BoundTarget, FieldAttr::Private) \
    F(void*, m_Method, FieldAttr::Private)
class MethodBinding : public Object
{
    VX_CLASS(MethodBinding, Object, "System", "MethodBinding", "mscorlib.dll", TypeAttr::NotPublic | TypeAttr::Sealed)
    static MethodBinding* Create(Object* target, const MethodInfo* method);
    Object* Target() const { return m_BoundTarget; }
    const MethodInfo* Method() const { return static_cast<const MethodInfo*>(m_Method); }
    // The binding of a single delegate made from a method; null for one over a C++ function.
    static MethodBinding* Of(const Delegate* d);
    // Runs the method with the argument slots; what it raises is raised again.
    Object* Call(void** args, void* result);
};

template <class Signature>
struct MethodDelegates;

template <class R, class... A>
struct MethodDelegates<R(A...)>
{
    // A delegate of delegateClass, made as the C++ delegate class D of this signature, that
    // calls the method, with no target for a static one. Null when the method's parameters or
    // result are not the signature's, or an instance method has no target.
    template <class D>
    static D* Create(Class* delegateClass, Object* target, const MethodInfo* method)
    {
        static_assert(std::is_base_of_v<Func<R(A...)>, D>, "a delegate class of this signature");
        if (!method || !delegateClass || !Matches(method) || (!method->IsStatic() && !target))
            return nullptr;
        auto* d = static_cast<D*>(AllocateObject(delegateClass, sizeof(D), &detail::Construct<D>));
        d->m_Target = MethodBinding::Create(method->IsStatic() ? nullptr : target, method);
        d->m_Function = reinterpret_cast<void*>(&Thunk);
        return d;
    }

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
    static R Thunk(Object* binding, A... args)
    {
        void* slots[sizeof...(A) + 1] = {Slot(args)..., nullptr};
        auto* b = static_cast<MethodBinding*>(binding);
        if constexpr (std::is_void_v<R>)
            b->Call(slots, nullptr);
        else if constexpr (detail::kIsManagedPointer<R>)
            return reinterpret_cast<R>(b->Call(slots, nullptr));
        else
        {
            R out{};
            b->Call(slots, &out);
            return out;
        }
    }
};

// The method delegates of a delegate class D derived from Func<R(A...)>.
template <class R, class... A>
MethodDelegates<R(A...)> MethodDelegatesFor(Func<R(A...)>*);
template <class D>
using MethodDelegatesOf = decltype(MethodDelegatesFor(static_cast<D*>(nullptr)));
template <class D>
D* CreateMethodDelegate(Class* delegateClass, Object* target, const MethodInfo* method)
{
    return MethodDelegatesOf<D>::template Create<D>(delegateClass, target, method);
}

} // namespace vexrt
