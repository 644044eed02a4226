#include "Runtime/BaseClasses/BehaviourList.h"

BehaviourList::~BehaviourList()
{
    for (size_t i = 0; i < m_Owners.size(); ++i)
        if (m_Owners[i] != nullptr)
            m_Nodes[i]->m_List = nullptr;
}

void BehaviourList::PushBack(BehaviourListNode& node)
{
    node.RemoveFromList();
    node.m_List = this;
    node.m_Index = uint32_t(m_Owners.size());
    m_Owners.push_back(node.m_Owner);
    m_Nodes.push_back(&node);
}

void BehaviourList::Erase(BehaviourListNode& node)
{
    m_Owners[node.m_Index] = nullptr;
    m_Nodes[node.m_Index] = nullptr;
    node.m_List = nullptr;
    ++m_Holes;
    CompactIfSparse();
}

void BehaviourList::Append(BehaviourList& other)
{
    if (m_Walks != 0)
        return;
    for (size_t i = 0; i < other.m_Owners.size(); ++i)
    {
        if (other.m_Owners[i] == nullptr)
            continue;
        BehaviourListNode& node = *other.m_Nodes[i];
        node.m_List = this;
        node.m_Index = uint32_t(m_Owners.size());
        m_Owners.push_back(node.m_Owner);
        m_Nodes.push_back(&node);
    }
    other.m_Owners.clear();
    other.m_Nodes.clear();
    other.m_Holes = 0;
}

// Closing holes costs a pass over the list, so it waits until they are a quarter of it:
// a member leaving stays constant-time on average, and walks skip little.
void BehaviourList::CompactIfSparse()
{
    if (m_Walks == 0 && m_Holes != 0 && m_Holes * 4 >= m_Owners.size())
        Compact();
}

void BehaviourList::Compact()
{
    size_t kept = 0;
    for (size_t i = 0; i < m_Owners.size(); ++i)
    {
        if (m_Owners[i] == nullptr)
            continue;
        if (kept != i)
        {
            m_Owners[kept] = m_Owners[i];
            m_Nodes[kept] = m_Nodes[i];
            m_Nodes[kept]->m_Index = uint32_t(kept);
        }
        ++kept;
    }
    m_Owners.resize(kept);
    m_Nodes.resize(kept);
    m_Holes = 0;
}
