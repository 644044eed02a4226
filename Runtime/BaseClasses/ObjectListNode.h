#pragma once
// Intrusive circular doubly linked list node with a back pointer to its owner; a
// node whose owner is null serves as a list head. Used by the active game-object
// lists and the scene, render and GUI lists, so linking never allocates.
#include <cstddef>

template <class T>
class ObjectListNode
{
public:
    explicit ObjectListNode(T* owner = nullptr) : m_Prev(this), m_Next(this), m_Owner(owner) {}
    ObjectListNode(const ObjectListNode&) = delete;
    ObjectListNode& operator=(const ObjectListNode&) = delete;
    ~ObjectListNode() { RemoveFromList(); }

    T* GetOwner() const { return m_Owner; }
    void SetOwner(T* owner) { m_Owner = owner; }
    bool IsInList() const { return m_Next != this; }
    ObjectListNode* GetNext() const { return m_Next; }
    ObjectListNode* GetPrev() const { return m_Prev; }

    void RemoveFromList()
    {
        m_Prev->m_Next = m_Next;
        m_Next->m_Prev = m_Prev;
        m_Prev = m_Next = this;
    }

    // Heads only.
    bool empty() const { return m_Next == this; }
    ObjectListNode* begin() const { return m_Next; }
    const ObjectListNode* end() const { return this; }
    void push_back(ObjectListNode& node) { node.InsertBefore(*this); }
    void push_front(ObjectListNode& node)
    {
        if (m_Next != &node)
            node.InsertBefore(*m_Next);
    }

    // Moves `node`, the first node of this list, to the end of `other`.
    void MoveFrontToBack(ObjectListNode& node, ObjectListNode& other)
    {
        ObjectListNode* next = node.m_Next;
        ObjectListNode* tail = other.m_Prev;
        m_Next = next;
        next->m_Prev = this;
        node.m_Prev = tail;
        node.m_Next = &other;
        tail->m_Next = &node;
        other.m_Prev = &node;
    }

    // Moves every node of `other` to the end of this list, in order.
    void append(ObjectListNode& other)
    {
        if (other.empty())
            return;
        ObjectListNode* first = other.m_Next;
        ObjectListNode* last = other.m_Prev;
        other.m_Next = other.m_Prev = &other;
        first->m_Prev = m_Prev;
        m_Prev->m_Next = first;
        last->m_Next = this;
        m_Prev = last;
    }

private:
    void InsertBefore(ObjectListNode& position)
    {
        RemoveFromList();
        m_Next = &position;
        m_Prev = position.m_Prev;
        position.m_Prev->m_Next = this;
        position.m_Prev = this;
    }

    ObjectListNode* m_Prev;
    ObjectListNode* m_Next;
    T* m_Owner;
};
