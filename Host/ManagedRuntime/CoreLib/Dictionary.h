// Hashed collections of the core library: Dictionary<K,V> and HashSet<T>, with KeyValuePair.
// Both keep their entries in one managed array, so enumeration follows insertion order while
// nothing is removed; a removed slot is reused by the next insertion.
#pragma once
#include "Host/ManagedRuntime/CoreLib/List.h"

namespace vexrt
{

VX_GENERIC_DEFINITION(KeyValuePairDefinition, "System.Collections.Generic", "KeyValuePair`2", "mscorlib.dll", TypeAttr::Public | TypeAttr::Serializable, "TKey", "TValue")
template <class K, class V>
struct KeyValuePair
{
#define VX_MEMBERS_KeyValuePair(F, S, M, X) \
    F(K, key, FieldAttr::Private) \
    F(V, value, FieldAttr::Private) \
    X(vexrt::GenericInstanceOf<&KeyValuePairDefinition, K, V>)
    VX_STRUCT(KeyValuePair, "System.Collections.Generic", "KeyValuePair`2", "mscorlib.dll", TypeAttr::Public | TypeAttr::Serializable)
    K Key() const { return key; }
    V Value() const { return value; }
};

namespace detail
{
VX_GENERIC_DEFINITION(HashEntryDefinition, "System.Collections.Generic", "Entry`2", "mscorlib.dll", TypeAttr::NestedPrivate, "TKey", "TValue")
// One slot: a free slot has hashCode -1 and next links the free list.
template <class K, class V>
struct HashEntry
{
#define VX_MEMBERS_HashEntry(F, S, M, X) \
    F(int32_t, hashCode, FieldAttr::Public) \
    F(int32_t, next, FieldAttr::Public) \
    F(K, key, FieldAttr::Public) \
    F(V, value, FieldAttr::Public) \
    X(vexrt::GenericInstanceOf<&HashEntryDefinition, K, V>)
    VX_STRUCT(HashEntry, "System.Collections.Generic", "Entry`2", "mscorlib.dll", TypeAttr::NestedPrivate)
};
struct NoValue
{
#define VX_MEMBERS_NoValue(F, S, M, X)
    VX_STRUCT(NoValue, "System.Collections.Generic", "NoValue", "mscorlib.dll", TypeAttr::NotPublic)
};

[[noreturn]] void RaiseDuplicateKey();
[[noreturn]] void RaiseKeyNotFound();
[[noreturn]] void RaiseConcurrentUse();

// The table both hashed collections share. Buckets hold entry index + 1 (0: empty), so a
// fresh zeroed array is an empty table. Bucket count is a power of two, indexed by the
// multiplicatively mixed hash.
template <class K, class V>
struct HashTable
{
    using Entry = HashEntry<K, V>;
    static uint32_t Bucket(int32_t hash, uint32_t bucketCount)
    {
        return (uint32_t(hash) * 0x9E3779B9u) >> (32 - __builtin_ctz(bucketCount)) & (bucketCount - 1);
    }

    // Dictionaries refuse null keys; sets keep null as an ordinary item.
    template <class Owner>
    static bool IsNull(const K& key)
    {
        if constexpr (std::is_pointer_v<K>)
        {
            if (!key && !Owner::kAllowsNull)
                RaiseArgumentNull("key");
            return !key;
        }
        else
            return false;
    }

    template <class Owner>
    static int32_t Hash(Owner* o, const K& key)
    {
        if (IsNull<Owner>(key))
            return 0;
        int32_t h = o->_comparer ? o->_comparer->GetHashCode(key) : DefaultOps<K>::Hash(key);
        return h & 0x7FFFFFFF;
    }

    template <class Owner>
    static int32_t Find(Owner* o, const K& key)
    {
        if (!o->_buckets)
        {
            IsNull<Owner>(key);
            return -1;
        }
        int32_t h = Hash(o, key);
        Entry* entries = o->_entries->Elements();
        uint32_t n = o->_buckets->Length();
        uint32_t guard = o->_entries->Length();
        for (int32_t i = o->_buckets->Elements()[Bucket(h, n)] - 1; i >= 0; i = entries[i].next)
        {
            if (entries[i].hashCode == h && (o->_comparer ? o->_comparer->Equals(entries[i].key, key) : DefaultOps<K>::Equals(entries[i].key, key)))
                return i;
            if (guard-- == 0)
                RaiseConcurrentUse();
        }
        return -1;
    }

    // Inserts or (when allowed) overwrites; answers the entry index.
    template <class Owner>
    static int32_t Insert(Owner* o, const K& key, const V& value, bool overwrite, bool& added)
    {
        int32_t found = Find(o, key);
        added = found < 0;
        if (found >= 0)
        {
            if (!overwrite)
                return found;
            o->_entries->Elements()[found].value = value;
            o->_version++;
            return found;
        }
        int32_t h = Hash(o, key);
        int32_t index;
        if (o->_freeCount > 0)
        {
            index = o->_freeList;
            o->_freeList = o->_entries->Elements()[index].next;
            o->_freeCount--;
        }
        else
        {
            if (!o->_entries || o->_count == int32_t(o->_entries->Length()))
                Resize(o, o->_count == 0 ? 4 : o->_count * 2);
            index = o->_count++;
        }
        Entry& e = o->_entries->Elements()[index];
        uint32_t b = Bucket(h, o->_buckets->Length());
        e.hashCode = h;
        e.next = o->_buckets->Elements()[b] - 1;
        e.key = key;
        e.value = value;
        o->_buckets->Elements()[b] = index + 1;
        o->_version++;
        return index;
    }

    template <class Owner>
    static void Resize(Owner* o, int32_t capacity)
    {
        if (capacity < o->_count || capacity > 0x3FFFFFFF)
            Raise<OutOfMemoryException>(nullptr);
        auto* entries = ArrayOf<Entry>::New(capacity);
        if (o->_entries)
            std::memcpy(static_cast<void*>(entries->Elements()), o->_entries->Elements(), sizeof(Entry) * size_t(o->_count));
        uint32_t bucketCount = 4;
        while (bucketCount < uint32_t(capacity))
            bucketCount *= 2;
        auto* buckets = ArrayOf<int32_t>::New(int32_t(bucketCount));
        for (int32_t i = 0; i < o->_count; ++i)
        {
            Entry& e = entries->Elements()[i];
            if (e.hashCode < 0)
                continue;
            uint32_t b = Bucket(e.hashCode, bucketCount);
            e.next = buckets->Elements()[b] - 1;
            buckets->Elements()[b] = i + 1;
        }
        o->_entries = entries;
        o->_buckets = buckets;
    }

    template <class Owner>
    static bool Remove(Owner* o, const K& key, V* removedValue)
    {
        if (!o->_buckets)
        {
            IsNull<Owner>(key);
            return false;
        }
        int32_t h = Hash(o, key);
        Entry* entries = o->_entries->Elements();
        int32_t* bucket = &o->_buckets->Elements()[Bucket(h, o->_buckets->Length())];
        int32_t last = -1;
        for (int32_t i = *bucket - 1; i >= 0; last = i, i = entries[i].next)
        {
            if (entries[i].hashCode != h || !(o->_comparer ? o->_comparer->Equals(entries[i].key, key) : DefaultOps<K>::Equals(entries[i].key, key)))
                continue;
            if (last < 0)
                *bucket = entries[i].next + 1;
            else
                entries[last].next = entries[i].next;
            if (removedValue)
                *removedValue = entries[i].value;
            entries[i].hashCode = -1;
            entries[i].next = o->_freeList;
            entries[i].key = K{};
            entries[i].value = V{};
            o->_freeList = i;
            o->_freeCount++;
            o->_version++;
            return true;
        }
        return false;
    }

    template <class Owner>
    static void Clear(Owner* o)
    {
        if (o->_count > 0)
        {
            std::memset(static_cast<void*>(o->_buckets->Elements()), 0, sizeof(int32_t) * o->_buckets->Length());
            std::memset(static_cast<void*>(o->_entries->Elements()), 0, sizeof(Entry) * size_t(o->_count));
        }
        o->_count = 0;
        o->_freeList = -1;
        o->_freeCount = 0;
        o->_version++;
    }

    template <class Owner>
    static int32_t SkipFree(const Owner* o, int32_t cursor)
    {
        while (cursor < o->_count && o->_entries->Elements()[cursor].hashCode < 0)
            ++cursor;
        return cursor;
    }
};
} // namespace detail

VX_GENERIC_DEFINITION(DictionaryDefinition, "System.Collections.Generic", "Dictionary`2", "mscorlib.dll", TypeAttr::Public | TypeAttr::Serializable, "TKey", "TValue")

template <class K, class V>
class Dictionary : public Object
{
    using Table = detail::HashTable<K, V>;
    using Entry = detail::HashEntry<K, V>;
    friend Table;

public:
    using Pair = KeyValuePair<K, V>;
    static constexpr bool kAllowsNull = false;
#define VX_MEMBERS_Dictionary(F, S, M, X) \
    F(ArrayOf<int32_t>*, _buckets, FieldAttr::Private) \
    F(ArrayOf<Entry>*, _entries, FieldAttr::Private) \
    F(int32_t, _count, FieldAttr::Private) \
    F(int32_t, _version, FieldAttr::Private) \
    F(int32_t, _freeList, FieldAttr::Private) \
    F(int32_t, _freeCount, FieldAttr::Private) \
    F(EqualityComparer<K>*, _comparer, FieldAttr::Private) \
    M(".ctor", &Dictionary::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("Add", &Dictionary::Add, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("ContainsKey", &Dictionary::ContainsKey, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("get_Count", &Dictionary::get_Count, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_Item", &Dictionary::get_Item, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_Item", &Dictionary::set_Item, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Remove", static_cast<bool (Dictionary::*)(K)>(&Dictionary::Remove), MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("Clear", &Dictionary::Clear, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("GetEnumerator", &Dictionary::GetEnumerator, MethodAttr::Public) \
    X(vexrt::Implements<IEnumerable>) \
    X(vexrt::CollectionInterfaces<KeyValuePair<K, V>>) \
    X(vexrt::Implements<IDictionaryOf<K, V>>) \
    X(vexrt::GenericInstanceOf<&DictionaryDefinition, K, V>)
    VX_CLASS(Dictionary, Object, "System.Collections.Generic", "Dictionary`2", "mscorlib.dll", TypeAttr::Public | TypeAttr::Serializable)

    // A null comparer uses the default equality of K.
    static Dictionary* Create(int32_t capacity = 0, EqualityComparer<K>* comparer = nullptr)
    {
        if (capacity < 0)
            RaiseArgumentOutOfRange("capacity");
        auto* d = New<Dictionary>();
        d->Ctor();
        d->_comparer = comparer;
        if (capacity > 0)
            Table::Resize(d, capacity);
        return d;
    }
    void Ctor() { _freeList = -1; }

    int32_t get_Count() const { return _count - _freeCount; }
    EqualityComparer<K>* get_Comparer() { return _comparer ? _comparer : EqualityComparer<K>::Default(); }
    V get_Item(K key)
    {
        int32_t i = Table::Find(this, key);
        if (i < 0)
            detail::RaiseKeyNotFound();
        return _entries->Elements()[i].value;
    }
    void set_Item(K key, V value)
    {
        bool added;
        Table::Insert(this, key, value, true, added);
    }
    void Add(K key, V value)
    {
        bool added;
        Table::Insert(this, key, value, false, added);
        if (!added)
            detail::RaiseDuplicateKey();
    }
    bool TryAdd(K key, V value)
    {
        bool added;
        Table::Insert(this, key, value, false, added);
        return added;
    }
    bool TryGetValue(K key, V& value)
    {
        int32_t i = Table::Find(this, key);
        value = i >= 0 ? _entries->Elements()[i].value : V{};
        return i >= 0;
    }
    bool ContainsKey(K key) { return Table::Find(this, key) >= 0; }
    bool ContainsValue(V value)
    {
        for (int32_t i = 0; i < _count; ++i)
            if (_entries->Elements()[i].hashCode >= 0 && DefaultOps<V>::Equals(_entries->Elements()[i].value, value))
                return true;
        return false;
    }
    bool Remove(K key) { return Table::Remove(this, key, nullptr); }
    bool Remove(K key, V& value)
    {
        value = V{};
        return Table::Remove(this, key, &value);
    }
    void Clear() { Table::Clear(this); }

    Object* GetEnumerator() { return CollectionEnumerator<Dictionary>::Create(this); }
    CheckedIterator<Dictionary, Pair> begin() { return CheckedIterator<Dictionary, Pair>(this, 0); }
    CheckedIterator<Dictionary, Pair> end() { return CheckedIterator<Dictionary, Pair>(this, _count); }

    // Keys and values, in enumeration order.
    List<K>* KeysToList()
    {
        auto* keys = List<K>::Create(get_Count());
        for (int32_t i = SkipFree(0); i < _count; i = SkipFree(i + 1))
            keys->Add(_entries->Elements()[i].key);
        return keys;
    }
    List<V>* ValuesToList()
    {
        auto* values = List<V>::Create(get_Count());
        for (int32_t i = SkipFree(0); i < _count; i = SkipFree(i + 1))
            values->Add(_entries->Elements()[i].value);
        return values;
    }

    bool StepBoxed(int32_t& cursor, Object*& current)
    {
        cursor = SkipFree(cursor);
        if (cursor >= _count)
            return false;
        current = Box(ValueAtCursor(cursor++));
        return true;
    }
    int32_t SkipFree(int32_t cursor) const { return Table::SkipFree(this, cursor); }
    int32_t CursorEnd() const { return _count; }
    Pair ValueAtCursor(int32_t cursor) const
    {
        const Entry& e = _entries->Elements()[cursor];
        return Pair{e.key, e.value};
    }
};

VX_GENERIC_DEFINITION(HashSetDefinition, "System.Collections.Generic", "HashSet`1", "mscorlib.dll", TypeAttr::Public | TypeAttr::Serializable)

template <class T>
class HashSet : public Object
{
    using Table = detail::HashTable<T, detail::NoValue>;
    using Entry = detail::HashEntry<T, detail::NoValue>;
    friend Table;

public:
    static constexpr bool kAllowsNull = true;
#define VX_MEMBERS_HashSet(F, S, M, X) \
    F(ArrayOf<int32_t>*, _buckets, FieldAttr::Private) \
    F(ArrayOf<Entry>*, _entries, FieldAttr::Private) \
    F(int32_t, _count, FieldAttr::Private) \
    F(int32_t, _version, FieldAttr::Private) \
    F(int32_t, _freeList, FieldAttr::Private) \
    F(int32_t, _freeCount, FieldAttr::Private) \
    F(EqualityComparer<T>*, _comparer, FieldAttr::Private) \
    M(".ctor", &HashSet::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("Add", &HashSet::Add, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("Contains", &HashSet::Contains, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("Remove", &HashSet::Remove, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("get_Count", &HashSet::get_Count, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Clear", &HashSet::Clear, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("GetEnumerator", &HashSet::GetEnumerator, MethodAttr::Public) \
    X(vexrt::Implements<IEnumerable>) \
    X(vexrt::CollectionInterfaces<T>) \
    X(vexrt::GenericInstanceOf<&HashSetDefinition, T>)
    VX_CLASS(HashSet, Object, "System.Collections.Generic", "HashSet`1", "mscorlib.dll", TypeAttr::Public | TypeAttr::Serializable)

    static HashSet* Create(EqualityComparer<T>* comparer = nullptr)
    {
        auto* s = New<HashSet>();
        s->Ctor();
        s->_comparer = comparer;
        return s;
    }
    void Ctor() { _freeList = -1; }

    int32_t get_Count() const { return _count - _freeCount; }
    bool Add(T item)
    {
        bool added;
        Table::Insert(this, item, detail::NoValue{}, false, added);
        return added;
    }
    bool Contains(T item) { return Table::Find(this, item) >= 0; }
    bool Remove(T item) { return Table::Remove(this, item, nullptr); }
    void Clear() { Table::Clear(this); }
    void UnionWith(HashSet* other)
    {
        if (!other)
            RaiseArgumentNull("other");
        for (T item : *other)
            Add(item);
    }

    Object* GetEnumerator() { return CollectionEnumerator<HashSet>::Create(this); }
    CheckedIterator<HashSet, T> begin() { return CheckedIterator<HashSet, T>(this, 0); }
    CheckedIterator<HashSet, T> end() { return CheckedIterator<HashSet, T>(this, _count); }

    bool StepBoxed(int32_t& cursor, Object*& current)
    {
        cursor = SkipFree(cursor);
        if (cursor >= _count)
            return false;
        current = BoxIfValue(ValueAtCursor(cursor++));
        return true;
    }
    int32_t SkipFree(int32_t cursor) const { return Table::SkipFree(this, cursor); }
    int32_t CursorEnd() const { return _count; }
    T ValueAtCursor(int32_t cursor) const { return _entries->Elements()[cursor].key; }
};

} // namespace vexrt

// The dictionaries many managed units name, described once (CoreLib/Collections.cpp).
#define VX_SHARED_DICTIONARY_INSTANCES(X) \
    X(vexrt::Dictionary<vexrt::Object*, vexrt::Object*>) \
    X(vexrt::Dictionary<vexrt::Object*, vexrt::String*>) \
    X(vexrt::Dictionary<vexrt::Object*, int32_t>) \
    X(vexrt::Dictionary<vexrt::Object*, vexrt::Dictionary<vexrt::Object*, vexrt::Object*>*>) \
    X(vexrt::Dictionary<int32_t, vexrt::Object*>) \
    X(vexrt::Dictionary<vexrt::String*, vexrt::Object*>) \
    X(vexrt::Dictionary<vexrt::String*, int32_t>)
VX_SHARED_DICTIONARY_INSTANCES(VX_INSTANCE_COMPILED_ELSEWHERE)
