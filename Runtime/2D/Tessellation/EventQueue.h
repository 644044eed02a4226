#pragma once
// The sweep's vertex events in vertex order: the input vertices in one presorted array
// (sorted once), and only the vertices made at crossings in a heap. Handles: heap entries
// non-negative, presorted entries the complement of their index, kTessInvalidHandle when an
// insertion cannot grow the arrays.
#include <cstdint>
#include "Runtime/2D/Tessellation/TessAllocator.h"

struct TessVertex;
typedef bool (*EventQueueOrder)(const TessVertex* a, const TessVertex* b); // a at or before b

struct EventHeap
{
    struct Node
    {
        int32_t handle;
    };
    struct HandleEntry
    {
        TessVertex* key;
        int32_t node;
    };
    Node* nodes;
    HandleEntry* handles;
    int32_t size, max;
    int32_t freeList;
    bool initialized;
    EventQueueOrder leq;
};

struct EventQueue
{
    EventHeap* heap;
    TessVertex** keys;
    TessVertex*** order;
    int32_t size, max;
    bool initialized;
    EventQueueOrder leq;
};

// The sweep's vertex order (by s, then t), which the heap compares inline.
bool TessVertexOrder(const TessVertex* a, const TessVertex* b);

EventQueue* CreateEventQueue(TessAllocator* alloc, int32_t capacity, EventQueueOrder leq);
void DestroyEventQueue(TessAllocator* alloc, EventQueue* queue);
int32_t EventQueueInsert(TessAllocator* alloc, EventQueue* queue, TessVertex* key);
// Sorts the presorted array and builds the heap; false when the sort's array cannot be made.
bool EventQueueInit(TessAllocator* alloc, EventQueue* queue);
TessVertex* EventQueueMinimum(const EventQueue* queue);
TessVertex* EventQueueExtractMin(EventQueue* queue);
void EventQueueRemove(EventQueue* queue, int32_t handle);
