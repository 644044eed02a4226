#pragma once
// An intrusive ring of records that link themselves in and out: the scenes' depth lists of
// bodies and their interpolation records.
#include <cstddef>

template <class T>
struct PhysicsListNode
{
    PhysicsListNode* prev = this;
    PhysicsListNode* next = this;
    T* owner = nullptr;

    PhysicsListNode() = default;
    explicit PhysicsListNode(T* o) : owner(o) {}
    PhysicsListNode(const PhysicsListNode&) = delete;
    PhysicsListNode& operator=(const PhysicsListNode&) = delete;
    ~PhysicsListNode() { Unlink(); }

    bool IsLinked() const { return next != this; }
    void Unlink()
    {
        prev->next = next;
        next->prev = prev;
        prev = next = this;
    }
};

template <class T>
class PhysicsList
{
public:
    PhysicsList() = default;
    PhysicsList(const PhysicsList&) = delete;
    PhysicsList& operator=(const PhysicsList&) = delete;
    ~PhysicsList() { Clear(); }

    void PushBack(PhysicsListNode<T>& node)
    {
        node.Unlink();
        node.prev = m_Root.prev;
        node.next = &m_Root;
        m_Root.prev->next = &node;
        m_Root.prev = &node;
    }
    bool Empty() const { return !m_Root.IsLinked(); }
    size_t Size() const
    {
        size_t n = 0;
        for (const PhysicsListNode<T>* p = m_Root.next; p != &m_Root; p = p->next)
            ++n;
        return n;
    }
    // Unlinks every record.
    void Clear()
    {
        while (m_Root.IsLinked())
            m_Root.next->Unlink();
    }
    template <class Visit>
    void ForEach(Visit&& visit) const
    {
        for (PhysicsListNode<T>* p = m_Root.next; p != &m_Root;)
        {
            PhysicsListNode<T>* next = p->next;
            visit(*p->owner);
            p = next;
        }
    }

private:
    mutable PhysicsListNode<T> m_Root;
};
