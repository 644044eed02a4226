// Allocation-free iteration of lists, sets and dictionaries: small value types embedding the
// collection's value enumerator; a null collection yields nothing.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Dictionary.h"
#include "Host/ManagedRuntime/CoreLib/List.h"

namespace Parvex::Serialization
{

// The wrappers share their steps; Element says what an enumerator position yields.
template <class Derived, class Collection, class Value, class Element>
struct IterationBase
{
    using Enumerator = vexrt::ValueEnumerator<Collection, Value>;

    explicit IterationBase(Collection* c)
    {
        isNull = c == nullptr;
        if (c) // else the reference and the enumerator stay cleared
        {
            collection = c;
            enumerator = Enumerator(c);
        }
    }
    // The loop runs on a copy: the wrapper itself does not advance.
    Derived GetEnumerator() const { return static_cast<const Derived&>(*this); }
    auto Current() const { return Element::From(enumerator.Current()); }
    bool MoveNext() { return isNull ? false : enumerator.MoveNext(); }
    void Dispose() { enumerator.Dispose(); }

    // C++ range-for over the copy GetEnumerator hands out.
    struct Cursor
    {
        IterationBase* loop;
        bool more;
        auto operator*() const { return loop->Current(); }
        Cursor& operator++()
        {
            more = loop->MoveNext();
            return *this;
        }
        bool operator!=(const Cursor&) const { return more; }
    };

    bool isNull = true;
    Collection* collection = nullptr;
    Enumerator enumerator{};
};

namespace detail
{
template <class T>
struct Same
{
    static T From(const T& v) { return v; }
};
template <class K, class V>
struct PairValue
{
    static V From(const vexrt::KeyValuePair<K, V>& p) { return p.Value(); }
};
} // namespace detail

// A for-each loop over a copy: `for (auto x : Loop(ListIteration<T>(list)))`.
template <class Iteration>
class Loop
{
public:
    explicit Loop(const Iteration& iteration) : m_Copy(iteration.GetEnumerator()) {}
    ~Loop() { m_Copy.Dispose(); }
    typename Iteration::Cursor begin() { return {&m_Copy, m_Copy.MoveNext()}; }
    typename Iteration::Cursor end() { return {&m_Copy, false}; }

private:
    Iteration m_Copy;
};

template <class T>
struct ListIteration : IterationBase<ListIteration<T>, vexrt::List<T>, T, detail::Same<T>>
{
    using IterationBase<ListIteration<T>, vexrt::List<T>, T, detail::Same<T>>::IterationBase;
};

template <class T>
struct HashSetIteration : IterationBase<HashSetIteration<T>, vexrt::HashSet<T>, T, detail::Same<T>>
{
    using IterationBase<HashSetIteration<T>, vexrt::HashSet<T>, T, detail::Same<T>>::IterationBase;
};

template <class K, class V>
struct DictionaryIteration
    : IterationBase<DictionaryIteration<K, V>, vexrt::Dictionary<K, V>, vexrt::KeyValuePair<K, V>, detail::Same<vexrt::KeyValuePair<K, V>>>
{
    using IterationBase<DictionaryIteration<K, V>, vexrt::Dictionary<K, V>, vexrt::KeyValuePair<K, V>,
                        detail::Same<vexrt::KeyValuePair<K, V>>>::IterationBase;
};

template <class K, class V>
struct DictionaryValueIteration
    : IterationBase<DictionaryValueIteration<K, V>, vexrt::Dictionary<K, V>, vexrt::KeyValuePair<K, V>, detail::PairValue<K, V>>
{
    using IterationBase<DictionaryValueIteration<K, V>, vexrt::Dictionary<K, V>, vexrt::KeyValuePair<K, V>, detail::PairValue<K, V>>::IterationBase;
};

} // namespace Parvex::Serialization
