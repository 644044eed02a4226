// A dictionary of dictionaries: a pair of keys maps to a value. Not thread-safe; its users lock.
#pragma once
#include "Managed/Serializer/Utilities/Iteration.h"
#include "Managed/Serializer/Utilities/SerializerImage.h"

namespace Parvex::Serialization
{
VX_GENERIC_DEFINITION(TwoKeyDictionaryDefinition, "Parvex.Serialization", "TwoKeyDictionary`3", kSerializerImage, vexrt::TypeAttr::Public,
                      "TFirstKey", "TSecondKey", "TValue")

// The message of a duplicate pair names the dictionary's own type (TypeHelpers.cpp).
[[noreturn]] void RaiseDuplicatePair(vexrt::Object* dictionary);

template <class K1, class K2, class V>
class TwoKeyDictionary : public vexrt::Dictionary<K1, vexrt::Dictionary<K2, V>*>
{
public:
    using Inner = vexrt::Dictionary<K2, V>;
    using Base = vexrt::Dictionary<K1, Inner*>;
#define VX_MEMBERS_TwoKeyDictionary(F, S, M, X) \
    F(vexrt::EqualityComparer<K2>*, secondKeyComparer, vexrt::FieldAttr::Private) \
    X(vexrt::GenericInstanceOf<&TwoKeyDictionaryDefinition, K1, K2, V>)
    VX_CLASS(TwoKeyDictionary, Base, "Parvex.Serialization", "TwoKeyDictionary`3", kSerializerImage, vexrt::TypeAttr::Public | vexrt::TypeAttr::Serializable)

    // Null comparers take the default equality of their key.
    static TwoKeyDictionary* Create(vexrt::EqualityComparer<K1>* firstKeyComparer = nullptr, vexrt::EqualityComparer<K2>* secondKeyComparer = nullptr)
    {
        auto* d = vexrt::New<TwoKeyDictionary>();
        d->Ctor();
        d->_comparer = firstKeyComparer;
        d->secondKeyComparer = secondKeyComparer ? secondKeyComparer : vexrt::EqualityComparer<K2>::Default();
        return d;
    }

    // Creates the inner dictionary of an absent first key: a read through it adds one.
    Inner* GetInner(K1 k1)
    {
        Inner* inner = nullptr;
        if (this->TryGetValue(k1, inner))
            return inner;
        inner = Inner::Create(0, secondKeyComparer);
        this->Add(k1, inner);
        return inner;
    }

    int32_t CountFor(K1 k1)
    {
        Inner* inner = nullptr;
        return this->TryGetValue(k1, inner) ? inner->get_Count() : 0;
    }

    int32_t CountAll()
    {
        if (this->get_Count() <= 0)
            return 0;
        int32_t total = 0;
        for (Inner* inner : Loop(DictionaryValueIteration<K1, Inner*>(this)))
            total += inner->get_Count();
        return total;
    }

    bool ContainsPair(K1 k1, K2 k2)
    {
        Inner* inner = nullptr;
        return this->TryGetValue(k1, inner) && inner->ContainsKey(k2);
    }

    bool TryGetInnerValue(K1 k1, K2 k2, V& value)
    {
        Inner* inner = nullptr;
        if (this->TryGetValue(k1, inner) && inner->TryGetValue(k2, value))
            return true;
        value = V{};
        return false;
    }

    V AddInner(K1 k1, K2 k2, V value)
    {
        if (ContainsPair(k1, k2))
            RaiseDuplicatePair(this);
        GetInner(k1)->Add(k2, value);
        return value;
    }

    bool RemovePair(K1 k1, K2 k2)
    {
        Inner* inner = nullptr;
        if (!this->TryGetValue(k1, inner))
            return false;
        bool removed = inner->Remove(k2);
        if (inner->get_Count() == 0)
            this->Remove(k1);
        return removed;
    }

    // Collects first and removes afterwards: no dictionary changes while it is enumerated.
    int32_t RemoveMatching(vexrt::Func<bool(V)>* predicate)
    {
        auto* firstKeys = vexrt::List<K1>::Create();
        auto* secondKeys = vexrt::List<K2>::Create();
        for (auto outer : Loop(DictionaryIteration<K1, Inner*>(this)))
            for (auto pair : Loop(DictionaryIteration<K2, V>(outer.Value())))
            {
                if (!predicate)
                    vexrt::RaiseNullReference();
                if (predicate->Invoke(pair.Value()))
                {
                    firstKeys->Add(outer.Key());
                    secondKeys->Add(pair.Key());
                }
            }
        for (int32_t i = 0; i < firstKeys->get_Count(); ++i)
            RemovePair(firstKeys->get_Item(i), secondKeys->get_Item(i));
        return firstKeys->get_Count();
    }
};

} // namespace Parvex::Serialization
