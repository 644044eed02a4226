#include "Runtime/Network/MessageQueue.h"
#include <new>
#include "Runtime/Memory/MemoryMacros.h"

NetworkMessageQueue::NetworkMessageQueue(std::atomic<int32_t>* counter) : m_Counter(counter)
{
    Node* first = (Node*)VX_MALLOC_ALIGNED(kMemVexnet, sizeof(Node), 16);
    new (first) Node{{nullptr}, nullptr};
    m_Allocated = 1;
    m_Head = first;
    m_Tail = first;
    m_Recycle = first;
    m_ConsumerCopy = first;
}

NetworkMessageQueue::~NetworkMessageQueue()
{
    for (Node* node = m_Recycle; node != nullptr;)
    {
        Node* next = node->next.load();
        VX_FREE(kMemVexnet, node);
        node = next;
    }
}

NetworkMessageQueue::Node* NetworkMessageQueue::TakeNode()
{
    // Nodes before the consumer's are free; refresh the copy of its position when caught up.
    if (m_Recycle == m_ConsumerCopy)
        m_ConsumerCopy = m_Head.load(std::memory_order_acquire);
    if (m_Recycle != m_ConsumerCopy)
    {
        Node* node = m_Recycle;
        m_Recycle = node->next.load(std::memory_order_relaxed);
        return node;
    }
    Node* node = (Node*)VX_MALLOC_MAY_FAIL(kMemVexnet, sizeof(Node), 16);
    if (node != nullptr)
    {
        new (node) Node{{nullptr}, nullptr};
        ++m_Allocated;
    }
    return node;
}

bool NetworkMessageQueue::Enqueue(void* item)
{
    Node* node = TakeNode();
    if (node == nullptr)
        return false;
    node->next.store(nullptr, std::memory_order_relaxed);
    node->item = item;
    if (m_Counter)
        m_Counter->fetch_add(1);
    m_Tail->next.store(node, std::memory_order_release);
    m_Tail = node;
    return true;
}

void* NetworkMessageQueue::Dequeue()
{
    Node* head = m_Head.load(std::memory_order_relaxed);
    Node* next = head->next.load(std::memory_order_acquire);
    if (next == nullptr)
        return nullptr;
    void* item = next->item;
    m_Head.store(next, std::memory_order_release);
    if (m_Counter)
        m_Counter->fetch_sub(1);
    return item;
}
