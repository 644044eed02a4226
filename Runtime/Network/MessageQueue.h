#pragma once
// The network layer's single-producer, single-consumer queue: lock-free, counting what it
// holds in an outside counter, reusing the nodes the consumer has passed.
#include <atomic>
#include <cstddef>
#include <cstdint>

class NetworkMessageQueue
{
public:
    explicit NetworkMessageQueue(std::atomic<int32_t>* counter);
    ~NetworkMessageQueue();
    NetworkMessageQueue(const NetworkMessageQueue&) = delete;
    NetworkMessageQueue& operator=(const NetworkMessageQueue&) = delete;

    // Producer side; false when no node could be had.
    bool Enqueue(void* item);
    // Consumer side; null when empty.
    void* Dequeue();
    size_t AllocatedNodes() const { return m_Allocated; }

private:
    struct Node
    {
        std::atomic<Node*> next;
        void* item;
    };
    Node* TakeNode();

    // The consumer's current node (already consumed).
    std::atomic<Node*> m_Head;
    Node* m_Tail;
    Node* m_Recycle;
    Node* m_ConsumerCopy;
    std::atomic<int32_t>* m_Counter;
    size_t m_Allocated = 0;
};
