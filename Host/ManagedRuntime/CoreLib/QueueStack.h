// First-in-first-out queue and last-in-first-out stack of the core library.
#pragma once
#include "Host/ManagedRuntime/CoreLib/List.h"

namespace vexrt
{

VX_GENERIC_DEFINITION(QueueDefinition, "System.Collections.Generic", "Queue`1", "mscorlib.dll", TypeAttr::Public | TypeAttr::Serializable)
template <class T>
class Queue : public Object
{
#define VX_MEMBERS_Queue(F, S, M, X) \
    F(ArrayOf<T>*, _array, FieldAttr::Private) \
    F(int32_t, _head, FieldAttr::Private) \
    F(int32_t, _size, FieldAttr::Private) \
    F(int32_t, _version, FieldAttr::Private) \
    M("Enqueue", &Queue::Enqueue, MethodAttr::Public) \
    M("Dequeue", &Queue::Dequeue, MethodAttr::Public) \
    M("get_Count", &Queue::get_Count, MethodAttr::Public | MethodAttr::SpecialName) \
    M("GetEnumerator", &Queue::GetEnumerator, MethodAttr::Public) \
    X(vexrt::Implements<IEnumerable>) \
    X(vexrt::Implements<IEnumerableOf<T>>) \
    X(vexrt::GenericInstanceOf<&QueueDefinition, T>)
    VX_CLASS(Queue, Object, "System.Collections.Generic", "Queue`1", "mscorlib.dll", TypeAttr::Public | TypeAttr::Serializable)
    static Queue* Create(int32_t capacity = 0)
    {
        if (capacity < 0)
            RaiseArgumentOutOfRange("capacity");
        auto* q = New<Queue>();
        if (capacity > 0)
            q->_array = ArrayOf<T>::New(capacity);
        return q;
    }
    int32_t get_Count() const { return _size; }
    void Enqueue(T item)
    {
        int32_t capacity = _array ? int32_t(_array->Length()) : 0;
        if (_size == capacity)
        {
            auto* grown = ArrayOf<T>::New(capacity ? capacity * 2 : 4);
            for (int32_t i = 0; i < _size; ++i)
                grown->Elements()[i] = _array->Elements()[(_head + i) % capacity];
            _array = grown;
            _head = 0;
        }
        _array->Elements()[(_head + _size) % int32_t(_array->Length())] = item;
        ++_size;
        ++_version;
    }
    T Dequeue()
    {
        if (_size == 0)
            Raise<InvalidOperationException>("Queue empty.");
        T item = _array->Elements()[_head];
        _array->Elements()[_head] = T{};
        _head = (_head + 1) % int32_t(_array->Length());
        --_size;
        ++_version;
        return item;
    }
    T Peek() const
    {
        if (_size == 0)
            Raise<InvalidOperationException>("Queue empty.");
        return _array->Elements()[_head];
    }
    void Clear()
    {
        for (int32_t i = 0; i < _size; ++i)
            _array->Elements()[(_head + i) % int32_t(_array->Length())] = T{};
        _head = _size = 0;
        ++_version;
    }
    bool Contains(T item) const
    {
        for (int32_t i = 0; i < _size; ++i)
            if (DefaultOps<T>::Equals(ValueAtCursor(i), item))
                return true;
        return false;
    }

    Object* GetEnumerator() { return CollectionEnumerator<Queue>::Create(this); }
    CheckedIterator<Queue, T> begin() { return CheckedIterator<Queue, T>(this, 0); }
    CheckedIterator<Queue, T> end() { return CheckedIterator<Queue, T>(this, _size); }
    bool StepBoxed(int32_t& cursor, Object*& current)
    {
        if (cursor >= _size)
            return false;
        current = BoxIfValue(ValueAtCursor(cursor++));
        return true;
    }
    int32_t SkipFree(int32_t cursor) const { return cursor; }
    int32_t CursorEnd() const { return _size; }
    T ValueAtCursor(int32_t cursor) const { return _array->Elements()[(_head + cursor) % int32_t(_array->Length())]; }
};

VX_GENERIC_DEFINITION(StackDefinition, "System.Collections.Generic", "Stack`1", "mscorlib.dll", TypeAttr::Public | TypeAttr::Serializable)
// Enumerates from the top down, as the platform's stack does.
template <class T>
class Stack : public Object
{
#define VX_MEMBERS_Stack(F, S, M, X) \
    F(ArrayOf<T>*, _array, FieldAttr::Private) \
    F(int32_t, _size, FieldAttr::Private) \
    F(int32_t, _version, FieldAttr::Private) \
    M("Push", &Stack::Push, MethodAttr::Public) \
    M("Pop", &Stack::Pop, MethodAttr::Public) \
    M("get_Count", &Stack::get_Count, MethodAttr::Public | MethodAttr::SpecialName) \
    M("GetEnumerator", &Stack::GetEnumerator, MethodAttr::Public) \
    X(vexrt::Implements<IEnumerable>) \
    X(vexrt::Implements<IEnumerableOf<T>>) \
    X(vexrt::GenericInstanceOf<&StackDefinition, T>)
    VX_CLASS(Stack, Object, "System.Collections.Generic", "Stack`1", "mscorlib.dll", TypeAttr::Public | TypeAttr::Serializable)
    static Stack* Create(int32_t capacity = 0)
    {
        if (capacity < 0)
            RaiseArgumentOutOfRange("capacity");
        auto* s = New<Stack>();
        if (capacity > 0)
            s->_array = ArrayOf<T>::New(capacity);
        return s;
    }
    int32_t get_Count() const { return _size; }
    void Push(T item)
    {
        int32_t capacity = _array ? int32_t(_array->Length()) : 0;
        if (_size == capacity)
        {
            auto* grown = ArrayOf<T>::New(capacity ? capacity * 2 : 4);
            if (_size)
                std::memcpy(static_cast<void*>(grown->Elements()), _array->Elements(), sizeof(T) * size_t(_size));
            _array = grown;
        }
        _array->Elements()[_size++] = item;
        ++_version;
    }
    T Pop()
    {
        if (_size == 0)
            Raise<InvalidOperationException>("Stack empty.");
        T item = _array->Elements()[--_size];
        _array->Elements()[_size] = T{};
        ++_version;
        return item;
    }
    T Peek() const
    {
        if (_size == 0)
            Raise<InvalidOperationException>("Stack empty.");
        return _array->Elements()[_size - 1];
    }
    void Clear()
    {
        for (int32_t i = 0; i < _size; ++i)
            _array->Elements()[i] = T{};
        _size = 0;
        ++_version;
    }

    Object* GetEnumerator() { return CollectionEnumerator<Stack>::Create(this); }
    CheckedIterator<Stack, T> begin() { return CheckedIterator<Stack, T>(this, 0); }
    CheckedIterator<Stack, T> end() { return CheckedIterator<Stack, T>(this, _size); }
    bool StepBoxed(int32_t& cursor, Object*& current)
    {
        if (cursor >= _size)
            return false;
        current = BoxIfValue(ValueAtCursor(cursor++));
        return true;
    }
    int32_t SkipFree(int32_t cursor) const { return cursor; }
    int32_t CursorEnd() const { return _size; }
    T ValueAtCursor(int32_t cursor) const { return _array->Elements()[_size - 1 - cursor]; }
};

} // namespace vexrt
