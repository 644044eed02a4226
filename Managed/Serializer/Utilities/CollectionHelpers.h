// Small helpers for walking collections: the allocation-free iteration wrappers made from a
// list, set or dictionary (none gives a wrapper that yields nothing), an action run over every
// element of a sequence, and two sequences joined lazily.
#pragma once
#include "Host/ManagedRuntime/Delegates.h"
#include "Managed/Serializer/Utilities/AccessorDelegates.h"
#include "Managed/Serializer/Utilities/Iteration.h"
#include "Managed/Serializer/Utilities/LazySequences.h"

namespace Parvex::Serialization
{

struct IterationUtility
{
    template <class T>
    static ListIteration<T> Iterate(vexrt::List<T>* list) { return ListIteration<T>(list); }
    template <class T>
    static HashSetIteration<T> Iterate(vexrt::HashSet<T>* set) { return HashSetIteration<T>(set); }
    template <class K, class V>
    static DictionaryIteration<K, V> Iterate(vexrt::Dictionary<K, V>* dictionary) { return DictionaryIteration<K, V>(dictionary); }
    template <class K, class V>
    static DictionaryValueIteration<K, V> IterateValues(vexrt::Dictionary<K, V>* dictionary) { return DictionaryValueIteration<K, V>(dictionary); }
};

struct SequenceUtility
{
    // Calls the action once per element, in order, and answers the same sequence. A missing
    // sequence fails before anything runs; a missing action at the first element.
    template <class T>
    static vexrt::Object* ForEach(vexrt::Object* sequence, vexrt::Action<T>* action)
    {
        Walk<T>(sequence, [&](T item, int32_t) { Checked(action)->Invoke(item); });
        return sequence;
    }
    // The same, with each element's position counted from 0.
    template <class T>
    static vexrt::Object* ForEach(vexrt::Object* sequence, vexrt::Action<T, int32_t>* action)
    {
        Walk<T>(sequence, [&](T item, int32_t index) { Checked(action)->Invoke(item, index); });
        return sequence;
    }
    // Nothing is checked or enumerated until the joined sequence is.
    template <class T>
    static ConcatenatedSequence<T>* Concat(vexrt::Object* first, vexrt::Object* second)
    {
        return ConcatenatedSequence<T>::Create(first, second);
    }

private:
    template <class D>
    static D* Checked(D* d)
    {
        if (!d)
            vexrt::RaiseNullReference();
        return d;
    }
    // The enumerator is disposed on every path, an action's failure included.
    template <class T, class Step>
    static void Walk(vexrt::Object* sequence, Step step)
    {
        vexrt::Object* enumerator = vexrt::IEnumerable::GetEnumerator(Checked(sequence));
        try
        {
            for (int32_t index = 0; vexrt::IEnumerator::MoveNext(enumerator); ++index)
                step(FromObject<T>(vexrt::IEnumerator::get_Current(enumerator)), index);
        }
        catch (...)
        {
            DisposeIfDisposable(enumerator);
            throw;
        }
        DisposeIfDisposable(enumerator);
    }
};

} // namespace Parvex::Serialization
