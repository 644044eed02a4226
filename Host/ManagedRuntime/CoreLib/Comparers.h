// Default equality, hashing and ordering of managed values, the comparer classes over them,
// and the array sort the collections use.
#pragma once
#include <cstring>
#include <type_traits>
#include "Host/ManagedRuntime/Collections.h"
#include "Host/ManagedRuntime/CoreLib/GenericInterfaces.h"
#include "Host/ManagedRuntime/Delegates.h"
#include "Host/ManagedRuntime/CoreLib/Format.h"

namespace vexrt
{

template <class T>
using Comparison = Func<int32_t(T, T)>;
template <class T>
using Predicate = Func<bool(T)>;

[[noreturn]] void RaiseNotComparable();
[[noreturn]] void RaiseCollectionModified();
[[noreturn]] void RaiseArgumentOutOfRange(const char* paramName);

// What the platform's default comparers do for each kind of T.
template <class T>
struct DefaultOps
{
    static bool Equals(const T& a, const T& b)
    {
        if constexpr (std::is_floating_point_v<T>)
            return a == b || (a != a && b != b); // NaN equals NaN, as Equals does
        else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
            return a == b;
        else if constexpr (std::is_pointer_v<T>)
        {
            using U = std::remove_cv_t<std::remove_pointer_t<T>>;
            if constexpr (std::is_same_v<U, String>)
                return String::Equals(a, b);
            else
                return a == b || (a && b && const_cast<U*>(a)->Equals(const_cast<U*>(b)));
        }
        else if constexpr (requires { a.Equals(b); })
            return a.Equals(b);
        else
            return std::memcmp(&a, &b, sizeof(T)) == 0;
    }
    static int32_t Hash(const T& v)
    {
        if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>)
        {
            if (v == 0)
                return 0; // +0 and -0 are equal
            if constexpr (sizeof(T) == 8)
            {
                uint64_t bits;
                std::memcpy(&bits, &v, 8);
                return int32_t(uint32_t(bits) ^ uint32_t(bits >> 32));
            }
            else
            {
                uint32_t bits;
                std::memcpy(&bits, &v, 4);
                return int32_t(bits);
            }
        }
        else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
        {
            if constexpr (sizeof(T) == 8)
                return int32_t(uint32_t(uint64_t(v)) ^ uint32_t(uint64_t(v) >> 32));
            else
                return int32_t(v);
        }
        else if constexpr (std::is_pointer_v<T>)
            return v ? const_cast<std::remove_cv_t<std::remove_pointer_t<T>>*>(v)->GetHashCode() : 0;
        else if constexpr (requires { v.GetHashCode(); })
            return v.GetHashCode();
        else
        {
            const auto* bytes = reinterpret_cast<const unsigned char*>(&v);
            uint32_t h = 2166136261u;
            for (size_t i = 0; i < sizeof(T); ++i)
                h = (h ^ bytes[i]) * 16777619u;
            return int32_t(h);
        }
    }
    // Raises InvalidOperationException for a type without an order.
    static int32_t Compare(const T& a, const T& b)
    {
        if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
        {
            if constexpr (std::is_floating_point_v<T>)
                if (a != a || b != b) // NaN sorts first, as CompareTo orders it
                    return (a != a) == (b != b) ? 0 : (a != a ? -1 : 1);
            return a < b ? -1 : (b < a ? 1 : 0);
        }
        else if constexpr (std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, String>)
            return String::CompareOrdinal(a, b);
        else if constexpr (std::is_pointer_v<T> && requires { a->CompareTo(b); })
            return a == b ? 0 : !a ? -1
                            : !b   ? 1
                                   : a->CompareTo(b);
        else if constexpr (!std::is_pointer_v<T> && requires { a.CompareTo(b); })
            return a.CompareTo(b);
        else
            RaiseNotComparable();
    }
};

VX_GENERIC_DEFINITION(EqualityComparerDefinition, "System.Collections.Generic", "EqualityComparer`1", "mscorlib.dll",
                      TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Serializable)
// Custom equality for dictionaries and sets: derive and override both.
template <class T>
class EqualityComparer : public Object
{
#define VX_MEMBERS_EqualityComparer(F, S, M, X) \
    X(vexrt::Implements<IEqualityComparerOf<T>>) \
    X(vexrt::GenericInstanceOf<&EqualityComparerDefinition, T>)
    VX_CLASS(EqualityComparer, Object, "System.Collections.Generic", "EqualityComparer`1", "mscorlib.dll", TypeAttr::Public | TypeAttr::Abstract)
    virtual bool Equals(T a, T b) { return DefaultOps<T>::Equals(a, b); }
    virtual int32_t GetHashCode(T value) { return DefaultOps<T>::Hash(value); }
    using Object::Equals;
    using Object::GetHashCode;
    static EqualityComparer* Default();

private:
    static inline EqualityComparer* s_Default = nullptr; // static data: the collector sees it
};

VX_GENERIC_DEFINITION(DefaultEqualityComparerDefinition, "System.Collections.Generic", "DefaultEqualityComparer`1", "mscorlib.dll",
                      TypeAttr::Public | TypeAttr::Sealed | TypeAttr::Serializable)
// What EqualityComparer<T>::Default answers: a class of its own, so saves can name it.
template <class T>
class DefaultEqualityComparer : public EqualityComparer<T>
{
#define VX_MEMBERS_DefaultEqualityComparer(F, S, M, X) X(vexrt::GenericInstanceOf<&DefaultEqualityComparerDefinition, T>)
    VX_CLASS(DefaultEqualityComparer, EqualityComparer<T>, "System.Collections.Generic", "DefaultEqualityComparer`1", "mscorlib.dll",
             TypeAttr::Public | TypeAttr::Sealed | TypeAttr::Serializable)
};

template <class T>
EqualityComparer<T>* EqualityComparer<T>::Default()
{
    if (!s_Default)
        s_Default = New<DefaultEqualityComparer<T>>();
    return s_Default;
}

VX_GENERIC_DEFINITION(ComparerDefinition, "System.Collections.Generic", "Comparer`1", "mscorlib.dll", TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Serializable)
template <class T>
class Comparer : public Object
{
#define VX_MEMBERS_Comparer(F, S, M, X) \
    F(Comparison<T>*, m_Comparison, FieldAttr::Private) \
    X(vexrt::GenericInstanceOf<&ComparerDefinition, T>)
    VX_CLASS(Comparer, Object, "System.Collections.Generic", "Comparer`1", "mscorlib.dll", TypeAttr::Public | TypeAttr::Abstract)
    virtual int32_t Compare(T a, T b) { return m_Comparison ? m_Comparison->Invoke(a, b) : DefaultOps<T>::Compare(a, b); }
    static Comparer* Default();
    static Comparer* Create(Comparison<T>* comparison)
    {
        if (!comparison)
            RaiseArgumentNull("comparison");
        auto* c = static_cast<Comparer*>(AllocateObject(ClassOf<Comparer>(), sizeof(Comparer), &detail::Construct<Comparer>));
        c->m_Comparison = comparison;
        return c;
    }

private:
    static inline Comparer* s_Default = nullptr;
};

template <class T>
Comparer<T>* Comparer<T>::Default()
{
    if (!s_Default)
        s_Default = static_cast<Comparer*>(AllocateObject(ClassOf<Comparer>(), sizeof(Comparer), &detail::Construct<Comparer>));
    return s_Default;
}

namespace detail
{
// Introspective sort that stays inside [lo, hi] whatever the comparison answers.
template <class T, class Less>
void InsertionSort(T* a, int32_t lo, int32_t hi, Less& less)
{
    for (int32_t i = lo + 1; i <= hi; ++i)
    {
        T v = a[i];
        int32_t j = i - 1;
        while (j >= lo && less(v, a[j]))
        {
            a[j + 1] = a[j];
            --j;
        }
        a[j + 1] = v;
    }
}

template <class T, class Less>
void SiftDown(T* a, int32_t lo, int32_t i, int32_t n, Less& less)
{
    T v = a[lo + i - 1];
    while (i <= n / 2)
    {
        int32_t child = 2 * i;
        if (child < n && less(a[lo + child - 1], a[lo + child]))
            ++child;
        if (!less(v, a[lo + child - 1]))
            break;
        a[lo + i - 1] = a[lo + child - 1];
        i = child;
    }
    a[lo + i - 1] = v;
}

template <class T, class Less>
void HeapSort(T* a, int32_t lo, int32_t hi, Less& less)
{
    int32_t n = hi - lo + 1;
    for (int32_t i = n / 2; i >= 1; --i)
        SiftDown(a, lo, i, n, less);
    for (int32_t i = n; i > 1; --i)
    {
        T t = a[lo];
        a[lo] = a[lo + i - 1];
        a[lo + i - 1] = t;
        SiftDown(a, lo, 1, i - 1, less);
    }
}

template <class T, class Less>
void IntroSort(T* a, int32_t lo, int32_t hi, int32_t depth, Less& less)
{
    while (hi - lo >= 16)
    {
        if (depth-- == 0)
        {
            HeapSort(a, lo, hi, less);
            return;
        }
        int32_t mid = lo + (hi - lo) / 2;
        if (less(a[mid], a[lo]))
            std::swap(a[mid], a[lo]);
        if (less(a[hi], a[lo]))
            std::swap(a[hi], a[lo]);
        if (less(a[hi], a[mid]))
            std::swap(a[hi], a[mid]);
        T pivot = a[mid];
        int32_t i = lo, j = hi;
        while (i <= j)
        {
            while (i < hi && less(a[i], pivot))
                ++i;
            while (j > lo && less(pivot, a[j]))
                --j;
            if (i <= j)
            {
                std::swap(a[i], a[j]);
                ++i;
                --j;
            }
        }
        if (j - lo < hi - i)
        {
            IntroSort(a, lo, j, depth, less);
            lo = i;
        }
        else
        {
            IntroSort(a, i, hi, depth, less);
            hi = j;
        }
    }
    InsertionSort(a, lo, hi, less);
}
} // namespace detail

// Array.Sort: the default order, a comparer or a comparison (null: the default order).
struct ArraySort
{
    template <class T, class Compare>
    static void SortWith(T* items, int32_t count, Compare compare)
    {
        if (count < 2)
            return;
        auto less = [&](const T& a, const T& b) { return compare(a, b) < 0; };
        int32_t depth = 2;
        for (int32_t n = count; n > 1; n >>= 1)
            depth += 2;
        detail::IntroSort(items, 0, count - 1, depth, less);
    }
    template <class T>
    static void Sort(ArrayOf<T>* array, int32_t index, int32_t length, Comparer<T>* comparer)
    {
        if (!array)
            RaiseArgumentNull("array");
        if (index < 0 || length < 0 || int64_t(index) + length > int64_t(array->Length()))
            RaiseArgumentOutOfRange("length");
        if (comparer)
            SortWith(array->Elements() + index, length, [&](const T& a, const T& b) { return comparer->Compare(a, b); });
        else
            SortWith(array->Elements() + index, length, [](const T& a, const T& b) { return DefaultOps<T>::Compare(a, b); });
    }
    template <class T>
    static void Sort(ArrayOf<T>* array, Comparer<T>* comparer = nullptr)
    {
        Sort(array, 0, array ? int32_t(array->Length()) : 0, comparer);
    }
    template <class T>
    static void Sort(ArrayOf<T>* array, Comparison<T>* comparison)
    {
        if (!array)
            RaiseArgumentNull("array");
        if (!comparison)
            RaiseArgumentNull("comparison");
        SortWith(array->Elements(), int32_t(array->Length()), [&](const T& a, const T& b) { return comparison->Invoke(a, b); });
    }
};

} // namespace vexrt

// The comparers nearly every managed unit names, described once (CoreLib/Collections.cpp).
#define VX_SHARED_COMPARER_INSTANCES(X) \
    X(vexrt::EqualityComparer<vexrt::Object*>) \
    X(vexrt::EqualityComparer<vexrt::String*>) \
    X(vexrt::EqualityComparer<int32_t>)
VX_SHARED_COMPARER_INSTANCES(VX_INSTANCE_COMPILED_ELSEWHERE)
