#pragma once
// Rings of nodes threaded through their own `prev` and `next` members. A ring's head is a node
// of the same type that points at itself while the ring is empty; an unlinked node holds nulls.

template <class Node>
void RingInit(Node& head)
{
    head.prev = head.next = &head;
}

template <class Node>
void RingUnlink(Node& node)
{
    if (node.prev != nullptr)
    {
        node.prev->next = node.next;
        node.next->prev = node.prev;
    }
    node.prev = node.next = nullptr;
}

// Takes the node out of any ring first.
template <class Node>
void RingPushBack(Node& head, Node& node)
{
    RingUnlink(node);
    node.prev = head.prev;
    node.next = &head;
    head.prev->next = &node;
    head.prev = &node;
}
