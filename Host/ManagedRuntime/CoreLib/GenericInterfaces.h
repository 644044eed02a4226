// The core library's generic interfaces (IEnumerable<T>, ICollection<T>, IList<T>,
// IDictionary<K,V>, IEquatable<T>, IComparable<T>, IEqualityComparer<T>) and IComparable, as
// the core collections and values implement them. Each dispatches the few operations every
// implementer has; their records answer the type queries (open interfaces, typed equality).
#pragma once
#include "Host/ManagedRuntime/Collections.h"

namespace vexrt
{
constexpr uint32_t kInterfaceFlags = TypeAttr::Public | TypeAttr::Interface | TypeAttr::Abstract;

VX_GENERIC_DEFINITION(IEnumerableOfDefinition, "System.Collections.Generic", "IEnumerable`1", "mscorlib.dll", kInterfaceFlags)
VX_GENERIC_DEFINITION(ICollectionOfDefinition, "System.Collections.Generic", "ICollection`1", "mscorlib.dll", kInterfaceFlags)
VX_GENERIC_DEFINITION(IListOfDefinition, "System.Collections.Generic", "IList`1", "mscorlib.dll", kInterfaceFlags)
VX_GENERIC_DEFINITION(IDictionaryOfDefinition, "System.Collections.Generic", "IDictionary`2", "mscorlib.dll", kInterfaceFlags, "TKey", "TValue")
VX_GENERIC_DEFINITION(IEquatableOfDefinition, "System", "IEquatable`1", "mscorlib.dll", kInterfaceFlags)
VX_GENERIC_DEFINITION(IComparableOfDefinition, "System", "IComparable`1", "mscorlib.dll", kInterfaceFlags)
VX_GENERIC_DEFINITION(IEqualityComparerOfDefinition, "System.Collections.Generic", "IEqualityComparer`1", "mscorlib.dll", kInterfaceFlags)

template <class T>
struct IEnumerableOf
{
    struct VTable
    {
        Object* (*GetEnumerator)(Object* self);
    };
#define VX_MEMBERS_IEnumerableOf(F, S, M, X) X(vexrt::GenericInstanceOf<&IEnumerableOfDefinition, T>)
    VX_INTERFACE(IEnumerableOf, "System.Collections.Generic", "IEnumerable`1", "mscorlib.dll")
    static Object* GetEnumerator(Object* self) { return TableOf(self)->GetEnumerator(self); }
    template <class C>
    static constexpr VTable kTableFor = {[](Object* o) -> Object* { return static_cast<C*>(o)->GetEnumerator(); }};
};

[[noreturn]] void RaiseReadOnlyCollection();

template <class T>
struct ICollectionOf
{
    struct VTable
    {
        int32_t (*get_Count)(Object* self);
        void (*Add)(Object* self, T item);
    };
#define VX_MEMBERS_ICollectionOf(F, S, M, X) X(vexrt::GenericInstanceOf<&ICollectionOfDefinition, T>)
    VX_INTERFACE(ICollectionOf, "System.Collections.Generic", "ICollection`1", "mscorlib.dll")
    static int32_t get_Count(Object* self) { return TableOf(self)->get_Count(self); }
    // A collection without an Add of its own: NotSupportedException.
    static void Add(Object* self, T item) { TableOf(self)->Add(self, item); }
    template <class C>
    static constexpr VTable kTableFor = {[](Object* o) -> int32_t { return static_cast<C*>(o)->get_Count(); },
                                         [](Object* o, T item) {
                                             if constexpr (requires(C * c, T t) { c->Add(t); })
                                                 static_cast<C*>(o)->Add(item);
                                             else
                                                 RaiseReadOnlyCollection();
                                         }};
};

template <class T>
struct IListOf
{
    struct VTable
    {
        T(*get_Item)
        (Object* self, int32_t index);
    };
#define VX_MEMBERS_IListOf(F, S, M, X) X(vexrt::GenericInstanceOf<&IListOfDefinition, T>)
    VX_INTERFACE(IListOf, "System.Collections.Generic", "IList`1", "mscorlib.dll")
    static T get_Item(Object* self, int32_t index) { return TableOf(self)->get_Item(self, index); }
    template <class C>
    static constexpr VTable kTableFor = {[](Object* o, int32_t i) -> T { return static_cast<C*>(o)->get_Item(i); }};
};

template <class K, class V>
struct IDictionaryOf
{
    struct VTable
    {
        bool (*ContainsKey)(Object* self, K key);
    };
#define VX_MEMBERS_IDictionaryOf(F, S, M, X) X(vexrt::GenericInstanceOf<&IDictionaryOfDefinition, K, V>)
    VX_INTERFACE(IDictionaryOf, "System.Collections.Generic", "IDictionary`2", "mscorlib.dll")
    static bool ContainsKey(Object* self, K key) { return TableOf(self)->ContainsKey(self, key); }
    template <class C>
    static constexpr VTable kTableFor = {[](Object* o, K key) -> bool { return static_cast<C*>(o)->ContainsKey(key); }};
};

// The receiver of a value type's interface call is its box: the value sits after the header.
template <class T>
T& ReceiverValue(Object* self)
{
    if constexpr (detail::kIsManagedPointer<T>)
        return *reinterpret_cast<T*>(&self); // never reached for references; keeps one signature
    else
        return *reinterpret_cast<T*>(reinterpret_cast<char*>(self) + sizeof(Object));
}

template <class T>
struct IEquatableOf
{
    struct VTable
    {
        bool (*Equals)(Object* self, T other);
    };
#define VX_MEMBERS_IEquatableOf(F, S, M, X) X(vexrt::GenericInstanceOf<&IEquatableOfDefinition, T>)
    VX_INTERFACE(IEquatableOf, "System", "IEquatable`1", "mscorlib.dll")
    static bool Equals(Object* self, T other) { return TableOf(self)->Equals(self, other); }
    template <class C>
    static constexpr VTable kTableFor = {[](Object* o, T other) -> bool {
        if constexpr (std::is_base_of_v<Object, C>)
            return static_cast<C*>(o)->Equals(other);
        else
            return ReceiverValue<C>(o) == other;
    }};
};

template <class T>
struct IComparableOf
{
    struct VTable
    {
        int32_t (*CompareTo)(Object* self, T other);
    };
#define VX_MEMBERS_IComparableOf(F, S, M, X) X(vexrt::GenericInstanceOf<&IComparableOfDefinition, T>)
    VX_INTERFACE(IComparableOf, "System", "IComparable`1", "mscorlib.dll")
    static int32_t CompareTo(Object* self, T other) { return TableOf(self)->CompareTo(self, other); }
    template <class C>
    static constexpr VTable kTableFor = {[](Object* o, T other) -> int32_t {
        if constexpr (std::is_base_of_v<Object, C>)
            return static_cast<C*>(o)->CompareTo(other);
        else
            return ReceiverValue<C>(o) < other ? -1 : (other < ReceiverValue<C>(o) ? 1 : 0);
    }};
};

template <class T>
struct IEqualityComparerOf
{
    struct VTable
    {
        bool (*Equals)(Object* self, T a, T b);
        int32_t (*GetHashCode)(Object* self, T value);
    };
#define VX_MEMBERS_IEqualityComparerOf(F, S, M, X) X(vexrt::GenericInstanceOf<&IEqualityComparerOfDefinition, T>)
    VX_INTERFACE(IEqualityComparerOf, "System.Collections.Generic", "IEqualityComparer`1", "mscorlib.dll")
    static bool Equals(Object* self, T a, T b) { return TableOf(self)->Equals(self, a, b); }
    static int32_t GetHashCode(Object* self, T value) { return TableOf(self)->GetHashCode(self, value); }
    template <class C>
    static constexpr VTable kTableFor = {[](Object* o, T a, T b) -> bool { return static_cast<C*>(o)->Equals(a, b); },
                                         [](Object* o, T v) -> int32_t { return static_cast<C*>(o)->GetHashCode(v); }};
};

struct IComparableTable
{
    int32_t (*CompareTo)(Object* self, Object* other);
};
#define VX_MEMBERS_IComparable(F, S, M, X)
struct IComparable
{
    using VTable = IComparableTable;
    VX_INTERFACE(IComparable, "System", "IComparable", "mscorlib.dll")
    static int32_t CompareTo(Object* self, Object* other) { return TableOf(self)->CompareTo(self, other); }
};

// The interfaces of every collection of T elements: X(vexrt::CollectionInterfaces<T>).
template <class T, bool Indexed = false>
struct CollectionInterfaces
{
    template <class Self>
    static void Apply(ClassBuilder& b)
    {
        Implements<IEnumerableOf<T>>::template Apply<Self>(b);
        Implements<ICollectionOf<T>>::template Apply<Self>(b);
        if constexpr (Indexed)
            Implements<IListOf<T>>::template Apply<Self>(b);
    }
};

// Adds IComparable, IComparable<T> and IEquatable<T> to a primitive's or the string's record.
void AddValueInterfaces();

} // namespace vexrt
