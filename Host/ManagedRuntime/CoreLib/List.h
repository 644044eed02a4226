// The growable list of the core library (System.Collections.Generic.List<T>), with the
// boxed enumerator that managed foreach uses and checked C++ iteration.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Comparers.h"

namespace vexrt
{

VX_GENERIC_DEFINITION(CollectionEnumeratorDefinition, "System.Collections.Generic", "Enumerator`1", "mscorlib.dll", TypeAttr::Public | TypeAttr::Sealed)

// Boxed enumeration over any collection C that offers `bool StepBoxed(int32_t& cursor, Object*& current)`
// and `_version`. Changing the collection while enumerating raises InvalidOperationException.
template <class C>
class CollectionEnumerator : public Object
{
#define VX_MEMBERS_CollectionEnumerator(F, S, M, X) \
    F(C*, m_Collection, FieldAttr::Private) \
    F(Object*, m_Current, FieldAttr::Private) \
    F(int32_t, m_Cursor, FieldAttr::Private) \
    F(int32_t, m_Version, FieldAttr::Private) \
    M("MoveNext", &CollectionEnumerator::MoveNext, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("get_Current", &CollectionEnumerator::get_Current, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("Dispose", &CollectionEnumerator::Dispose, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    X(vexrt::Implements<IEnumerator>) \
    X(vexrt::Implements<IDisposable>) \
    X(vexrt::GenericInstanceOf<&CollectionEnumeratorDefinition, C>)
    VX_CLASS(CollectionEnumerator, Object, "System.Collections.Generic", "Enumerator`1", "mscorlib.dll", TypeAttr::Public | TypeAttr::Sealed)
    static CollectionEnumerator* Create(C* collection)
    {
        auto* e = New<CollectionEnumerator>();
        e->m_Collection = collection;
        e->m_Version = collection->_version;
        return e;
    }
    bool MoveNext()
    {
        if (m_Version != m_Collection->_version)
            RaiseCollectionModified();
        if (m_Collection->StepBoxed(m_Cursor, m_Current))
            return true;
        m_Current = nullptr;
        return false;
    }
    Object* get_Current() { return m_Current; }
    void Reset()
    {
        if (m_Version != m_Collection->_version)
            RaiseCollectionModified();
        m_Cursor = 0;
        m_Current = nullptr;
    }
    void Dispose() {}
};

// C++ range-for over a collection: `for (T x : *list)`, checked against changes like foreach.
template <class C, class Value>
class CheckedIterator
{
public:
    CheckedIterator(C* c, int32_t cursor) : m_Collection(c), m_Cursor(cursor), m_Version(c ? c->_version : 0)
    {
        if (c)
            m_Cursor = c->SkipFree(cursor);
    }
    Value operator*() const { return m_Collection->ValueAtCursor(m_Cursor); }
    CheckedIterator& operator++()
    {
        if (m_Collection->_version != m_Version)
            RaiseCollectionModified();
        m_Cursor = m_Collection->SkipFree(m_Cursor + 1);
        return *this;
    }
    bool operator!=(const CheckedIterator& end) const
    {
        if (m_Collection && m_Collection->_version != m_Version)
            RaiseCollectionModified();
        return m_Cursor < m_Collection->CursorEnd();
    }

private:
    C* m_Collection;
    int32_t m_Cursor;
    int32_t m_Version;
};

// The value-type enumerator of a collection (List, HashSet, Dictionary, ...): foreach without an
// allocation, checked against changes like the boxed one.
template <class C, class Value>
struct ValueEnumerator
{
    C* collection = nullptr;
    int32_t cursor = -1;
    int32_t version = 0;
    Value current{};

    ValueEnumerator() = default;
    explicit ValueEnumerator(C* c) : collection(c), version(c ? c->_version : 0) {}
    bool MoveNext()
    {
        if (!collection)
            RaiseNullReference();
        if (version != collection->_version)
            RaiseCollectionModified();
        int32_t end = collection->CursorEnd();
        int32_t next = cursor + 1 < end ? collection->SkipFree(cursor + 1) : end;
        if (next < end)
        {
            cursor = next;
            current = collection->ValueAtCursor(next);
            return true;
        }
        cursor = end;
        current = Value{};
        return false;
    }
    const Value& Current() const { return current; }
    void Dispose() {}
};

template <class T>
Object* BoxIfValue(const T& value)
{
    if constexpr (detail::kIsManagedPointer<T>)
        return const_cast<Object*>(static_cast<const Object*>(value));
    else
        return Box(value);
}

VX_GENERIC_DEFINITION(ListDefinition, "System.Collections.Generic", "List`1", "mscorlib.dll", TypeAttr::Public | TypeAttr::Serializable)

template <class T>
class List : public Object
{
// The items array is the first field: bindings read it at byte 16.
#define VX_MEMBERS_List(F, S, M, X) \
    F(ArrayOf<T>*, _items, FieldAttr::Private) \
    F(int32_t, _size, FieldAttr::Private) \
    F(int32_t, _version, FieldAttr::Private) \
    M(".ctor", &List::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("Add", &List::Add, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("Clear", &List::Clear, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("get_Count", &List::get_Count, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_Item", &List::get_Item, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_Item", &List::set_Item, MethodAttr::Public | MethodAttr::SpecialName) \
    M("RemoveAt", &List::RemoveAt, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("GetEnumerator", &List::GetEnumerator, MethodAttr::Public) \
    X(vexrt::Implements<IEnumerable>) \
    X(vexrt::CollectionInterfaces<T, true>) \
    X(vexrt::GenericInstanceOf<&ListDefinition, T>)
    VX_CLASS(List, Object, "System.Collections.Generic", "List`1", "mscorlib.dll", TypeAttr::Public | TypeAttr::Serializable)

    static List* Create(int32_t capacity = 0)
    {
        if (capacity < 0)
            RaiseArgumentOutOfRange("capacity");
        auto* list = New<List>();
        if (capacity > 0)
            list->_items = ArrayOf<T>::New(capacity);
        return list;
    }
    void Ctor() {}

    int32_t get_Count() const { return _size; }
    int32_t get_Capacity() const { return _items ? int32_t(_items->Length()) : 0; }
    void set_Capacity(int32_t capacity)
    {
        if (capacity < _size)
            RaiseArgumentOutOfRange("value");
        if (capacity == get_Capacity())
            return;
        ArrayOf<T>* grown = capacity ? ArrayOf<T>::New(capacity) : nullptr;
        if (grown && _size)
            std::memcpy(static_cast<void*>(grown->Elements()), _items->Elements(), sizeof(T) * size_t(_size));
        _items = grown;
    }
    T get_Item(int32_t index) const
    {
        if (uint32_t(index) >= uint32_t(_size))
            RaiseArgumentOutOfRange("index");
        return _items->Elements()[index];
    }
    void set_Item(int32_t index, T value)
    {
        if (uint32_t(index) >= uint32_t(_size))
            RaiseArgumentOutOfRange("index");
        _items->Elements()[index] = value;
        ++_version;
    }
    T& operator[](int32_t index)
    {
        if (uint32_t(index) >= uint32_t(_size))
            RaiseArgumentOutOfRange("index");
        return _items->Elements()[index];
    }

    void Add(T item)
    {
        if (_size == get_Capacity())
            Grow(_size + 1);
        _items->Elements()[_size++] = item;
        ++_version;
    }
    void AddRange(const List* other)
    {
        if (!other)
            RaiseArgumentNull("collection");
        int32_t n = other->_size;
        if (n == 0)
            return;
        Grow(_size + n);
        std::memmove(static_cast<void*>(_items->Elements() + _size), other->_items->Elements(), sizeof(T) * size_t(n));
        _size += n;
        ++_version;
    }
    void Insert(int32_t index, T item)
    {
        if (uint32_t(index) > uint32_t(_size))
            RaiseArgumentOutOfRange("index");
        if (_size == get_Capacity())
            Grow(_size + 1);
        T* p = _items->Elements();
        std::memmove(static_cast<void*>(p + index + 1), p + index, sizeof(T) * size_t(_size - index));
        p[index] = item;
        ++_size;
        ++_version;
    }
    void RemoveAt(int32_t index)
    {
        if (uint32_t(index) >= uint32_t(_size))
            RaiseArgumentOutOfRange("index");
        RemoveRange(index, 1);
    }
    void RemoveRange(int32_t index, int32_t count)
    {
        if (index < 0 || count < 0 || _size - index < count)
            RaiseArgumentOutOfRange("count");
        if (count == 0)
            return;
        T* p = _items->Elements();
        std::memmove(static_cast<void*>(p + index), p + index + count, sizeof(T) * size_t(_size - index - count));
        _size -= count;
        for (int32_t i = 0; i < count; ++i)
            p[_size + i] = T{}; // let go of references
        ++_version;
    }
    bool Remove(T item)
    {
        int32_t at = IndexOf(item);
        if (at < 0)
            return false;
        RemoveAt(at);
        return true;
    }
    int32_t RemoveAll(Predicate<T>* match)
    {
        if (!match)
            RaiseArgumentNull("match");
        int32_t kept = 0;
        for (int32_t i = 0; i < _size; ++i)
            if (!match->Invoke(_items->Elements()[i]))
                _items->Elements()[kept++] = _items->Elements()[i];
        int32_t removed = _size - kept;
        for (int32_t i = kept; i < _size; ++i)
            _items->Elements()[i] = T{};
        _size = kept;
        if (removed)
            ++_version;
        return removed;
    }
    void Clear()
    {
        for (int32_t i = 0; i < _size; ++i)
            _items->Elements()[i] = T{};
        _size = 0;
        ++_version;
    }
    int32_t IndexOf(T item) const
    {
        for (int32_t i = 0; i < _size; ++i)
            if (DefaultOps<T>::Equals(_items->Elements()[i], item))
                return i;
        return -1;
    }
    bool Contains(T item) const { return IndexOf(item) >= 0; }
    // The elements into the array from `start` on.
    void CopyTo(ArrayOf<T>* array, int32_t start) const
    {
        if (!array)
            RaiseArgumentNull("array");
        if (start < 0)
            RaiseArgumentOutOfRange("arrayIndex");
        if (int64_t(array->Length()) - start < _size)
            Raise<ArgumentException>("Destination array was not long enough.");
        for (int32_t i = 0; i < _size; ++i)
            array->Elements()[start + i] = _items->Elements()[i];
    }
    int32_t FindIndex(Predicate<T>* match) const
    {
        if (!match)
            RaiseArgumentNull("match");
        for (int32_t i = 0; i < _size; ++i)
            if (match->Invoke(_items->Elements()[i]))
                return i;
        return -1;
    }
    bool Exists(Predicate<T>* match) const { return FindIndex(match) >= 0; }
    void Reverse()
    {
        for (int32_t i = 0, j = _size - 1; i < j; ++i, --j)
            std::swap(_items->Elements()[i], _items->Elements()[j]);
        ++_version;
    }
    void Sort(Comparer<T>* comparer = nullptr)
    {
        if (_size > 1)
            ArraySort::Sort(_items, 0, _size, comparer);
        ++_version;
    }
    void Sort(Comparison<T>* comparison)
    {
        if (!comparison)
            RaiseArgumentNull("comparison");
        if (_size > 1)
            ArraySort::SortWith(_items->Elements(), _size, [&](const T& a, const T& b) { return comparison->Invoke(a, b); });
        ++_version;
    }
    ArrayOf<T>* ToArray() const
    {
        auto* a = ArrayOf<T>::New(_size);
        if (_size)
            std::memcpy(static_cast<void*>(a->Elements()), _items->Elements(), sizeof(T) * size_t(_size));
        return a;
    }

    Object* GetEnumerator() { return CollectionEnumerator<List>::Create(this); }
    CheckedIterator<List, T> begin() { return CheckedIterator<List, T>(this, 0); }
    CheckedIterator<List, T> end() { return CheckedIterator<List, T>(this, _size); }

    // ---- Enumeration protocol of CollectionEnumerator and CheckedIterator ----
    bool StepBoxed(int32_t& cursor, Object*& current)
    {
        if (cursor >= _size)
            return false;
        current = BoxIfValue(_items->Elements()[cursor++]);
        return true;
    }
    int32_t SkipFree(int32_t cursor) const { return cursor; }
    int32_t CursorEnd() const { return _size; }
    T ValueAtCursor(int32_t cursor) const { return _items->Elements()[cursor]; }

private:
    void Grow(int32_t minimum)
    {
        int64_t capacity = get_Capacity() == 0 ? 4 : int64_t(get_Capacity()) * 2;
        if (capacity < minimum)
            capacity = minimum;
        if (capacity > 0x7FEFFFFF)
            capacity = minimum > 0x7FEFFFFF ? minimum : 0x7FEFFFFF;
        set_Capacity(int32_t(capacity));
    }
};

} // namespace vexrt

// The lists many managed units name, described once (CoreLib/Collections.cpp).
#define VX_SHARED_LIST_INSTANCES(X) \
    X(vexrt::List<vexrt::Object*>) \
    X(vexrt::List<vexrt::String*>) \
    X(vexrt::List<int32_t>) \
    X(vexrt::List<bool>)
VX_SHARED_LIST_INSTANCES(VX_INSTANCE_COMPILED_ELSEWHERE)
