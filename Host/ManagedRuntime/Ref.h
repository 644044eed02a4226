// A managed reference as a field or array element holds it: a pointer whose dereference raises
// NullReferenceException for null instead of faulting.
#pragma once
#include <cstddef>
#include <type_traits>

namespace vexrt
{
[[noreturn]] void RaiseNullReference();

template <class T>
class Ref
{
public:
    Ref() = default;
    constexpr Ref(T* pointer) : m_Pointer(pointer) {}
    constexpr Ref(std::nullptr_t) : m_Pointer(nullptr) {}

    // A template, so that no overload taking bool catches a reference by way of the pointer: a
    // test is explicit, as `if (stored)`.
    template <class U>
    requires std::is_convertible_v<T*, U*>
    constexpr operator U*() const { return m_Pointer; }
    explicit constexpr operator bool() const { return m_Pointer != nullptr; }
    // A down-cast reads as it does on the raw pointer.
    template <class U>
    requires(std::is_base_of_v<T, U> && !std::is_same_v<T, U>) explicit constexpr operator U*() const { return static_cast<U*>(m_Pointer); }

    T* operator->() const { return Checked(); }
    T& operator*() const { return *Checked(); }
    constexpr T* Get() const { return m_Pointer; }
    // The stored pointer itself, for atomic access and out parameters.
    T*& Slot() { return m_Pointer; }

    friend constexpr bool operator==(Ref a, Ref b) { return a.m_Pointer == b.m_Pointer; }
    friend constexpr bool operator==(Ref a, std::nullptr_t) { return a.m_Pointer == nullptr; }
    template <class U>
    requires requires(T* t, U* u) { t == u; }
    friend constexpr bool operator==(Ref a, U* b)
    {
        return a.m_Pointer == b;
    }

private:
    T* Checked() const
    {
        if (!m_Pointer) [[unlikely]]
            RaiseNullReference();
        return m_Pointer;
    }

    T* m_Pointer;
};

template <class T>
Ref(T*) -> Ref<T>;

// How a member list stores a field of type T: with `checked`, class pointers (managed references;
// the class may be only declared yet) as Ref, the rest as declared.
template <class T, bool checked>
struct StoredAs
{
    using Type = T;
};
template <class T>
requires std::is_class_v<T>
struct StoredAs<T*, true>
{
    using Type = Ref<T>;
};
// Event and callback fields stay raw: they are swapped atomically through their address, and
// their readers test them before the call.
template <class Signature>
class Func;
template <class Signature>
struct StoredAs<Func<Signature>*, true>
{
    using Type = Func<Signature>*;
};
template <class T, bool checked>
using Stored = typename StoredAs<T, checked>::Type;

// The raw pointer behind a stored reference, for code that needs the plain pointer type.
template <class T>
constexpr T* RawOf(Ref<T> ref)
{
    return ref.Get();
}
template <class T>
constexpr T* RawOf(T* pointer)
{
    return pointer;
}

} // namespace vexrt

// Script code stores its references checked: a namespace opts in by declaring its own
// kVxCheckedReferences = true, which unqualified lookup from its classes finds before this one.
// The runtime and the engine's bindings keep raw pointers, which they hand out by address; the
// library kits opt in in their own headers.
inline constexpr bool kVxCheckedReferences = false;
// The game's and the sample scenes' scripts.
namespace Brellix
{
inline constexpr bool kVxCheckedReferences = true;
}
