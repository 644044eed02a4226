#pragma once
// One behaviour update list: its members in order, and the node a behaviour embeds for
// each list it can join. Members sit in a dense array so a pass is a forward scan that
// writes nothing. A member that leaves has its place cleared; while the list is walked
// its array neither moves nor grows, and the holes are closed, keeping the order, after.
#include <cstddef>
#include <cstdint>
#include <vector>
#include "Runtime/Memory/LabelledSTLAllocator.h"

class Behaviour;
class BehaviourList;

class BehaviourListNode
{
public:
    explicit BehaviourListNode(Behaviour* owner) : m_Owner(owner) {}
    BehaviourListNode(const BehaviourListNode&) = delete;
    BehaviourListNode& operator=(const BehaviourListNode&) = delete;
    ~BehaviourListNode() { RemoveFromList(); }

    Behaviour* GetOwner() const { return m_Owner; }
    bool IsInList() const { return m_List != nullptr; }
    // Leaves whichever list holds the node; a node in no list is left alone.
    inline void RemoveFromList();

private:
    friend class BehaviourList;
    Behaviour* m_Owner;
    BehaviourList* m_List = nullptr;
    uint32_t m_Index = 0; // of the node's place in m_List
};

class BehaviourList
{
public:
    BehaviourList() = default;
    BehaviourList(const BehaviourList&) = delete;
    BehaviourList& operator=(const BehaviourList&) = delete;
    ~BehaviourList();

    // Appends the node, taking it out of any list it is in first. Not for a list being
    // walked: newcomers wait in a list of their own.
    void PushBack(BehaviourListNode& node);
    void Erase(BehaviourListNode& node);
    // Moves every member of `other` to the end of this list, in order. While this list is
    // walked it does nothing, and they stay in `other` for the next time.
    void Append(BehaviourList& other);

    // Calls `call` on each member, in order, unless it has left by its turn.
    template <class Call>
    void ForEach(Call call)
    {
        WalkScope walk(*this);
        // The array cannot move during the walk, so the bounds stay in registers.
        Behaviour* const* it = m_Owners.data();
        Behaviour* const* end = it + m_Owners.size();
        for (; it != end; ++it)
            if (Behaviour* owner = *it) [[likely]]
                call(*owner);
    }

    size_t Size() const { return m_Owners.size() - m_Holes; }
    bool Empty() const { return Size() == 0; }

private:
    struct WalkScope
    {
        explicit WalkScope(BehaviourList& l) : list(l) { ++list.m_Walks; }
        ~WalkScope()
        {
            --list.m_Walks;
            list.CompactIfSparse();
        }
        BehaviourList& list;
    };

    void CompactIfSparse();
    void Compact();

    // Side by side, so a walk reads only the owners. An owner is null once its member left.
    std::vector<Behaviour*, LabelledSTLAllocator<Behaviour*, kMemManagerId>> m_Owners;
    std::vector<BehaviourListNode*, LabelledSTLAllocator<BehaviourListNode*, kMemManagerId>> m_Nodes;
    size_t m_Holes = 0;
    int m_Walks = 0; // walks in progress; the entries must not move while there are any
};

inline void BehaviourListNode::RemoveFromList()
{
    if (m_List != nullptr)
        m_List->Erase(*this);
}
