#include "Runtime/2D/Tessellation/EventQueue.h"
#include <utility>
#include "Runtime/2D/Tessellation/TessGeometry.h"

namespace
{
template <class T>
T* Allocate(TessAllocator* alloc, size_t count)
{
    return static_cast<T*>(alloc->memalloc(alloc->userData, count * sizeof(T)));
}

template <class T>
bool Grow(TessAllocator* alloc, T*& array, size_t count)
{
    if (alloc->memrealloc == nullptr)
        return false;
    T* grown = static_cast<T*>(alloc->memrealloc(alloc->userData, array, count * sizeof(T)));
    if (grown == nullptr)
        return false;
    array = grown;
    return true;
}

// ---- heap ----

EventHeap* CreateHeap(TessAllocator* alloc, int32_t capacity, EventQueueOrder leq)
{
    EventHeap* heap = Allocate<EventHeap>(alloc, 1);
    if (heap == nullptr)
        return nullptr;
    heap->size = 0;
    heap->max = capacity;
    heap->nodes = Allocate<EventHeap::Node>(alloc, size_t(capacity) + 1);
    heap->handles = heap->nodes ? Allocate<EventHeap::HandleEntry>(alloc, size_t(capacity) + 1) : nullptr;
    if (heap->handles == nullptr)
    {
        if (heap->nodes)
            alloc->memfree(alloc->userData, heap->nodes);
        alloc->memfree(alloc->userData, heap);
        return nullptr;
    }
    heap->initialized = false;
    heap->freeList = 0;
    heap->leq = leq;
    // An empty heap's minimum reads as null.
    heap->nodes[1].handle = 1;
    heap->handles[1].key = nullptr;
    return heap;
}

void DestroyHeap(TessAllocator* alloc, EventHeap* heap)
{
    alloc->memfree(alloc->userData, heap->handles);
    alloc->memfree(alloc->userData, heap->nodes);
    alloc->memfree(alloc->userData, heap);
}

// The heap's sifts with the order as a parameter, so the sweep's vertex order is inlined.
template <class Order>
void FloatDownBy(EventHeap* heap, int32_t curr, Order leq)
{
    EventHeap::Node* n = heap->nodes;
    EventHeap::HandleEntry* h = heap->handles;
    const int32_t hCurr = n[curr].handle;
    for (;;)
    {
        int32_t child = curr << 1;
        if (child < heap->size && leq(h[n[child + 1].handle].key, h[n[child].handle].key))
            ++child;
        if (child > heap->size || leq(h[hCurr].key, h[n[child].handle].key))
        {
            n[curr].handle = hCurr;
            h[hCurr].node = curr;
            return;
        }
        const int32_t hChild = n[child].handle;
        n[curr].handle = hChild;
        h[hChild].node = curr;
        curr = child;
    }
}

template <class Order>
void FloatUpBy(EventHeap* heap, int32_t curr, Order leq)
{
    EventHeap::Node* n = heap->nodes;
    EventHeap::HandleEntry* h = heap->handles;
    const int32_t hCurr = n[curr].handle;
    for (;;)
    {
        const int32_t parent = curr >> 1;
        if (parent == 0 || leq(h[n[parent].handle].key, h[hCurr].key))
        {
            n[curr].handle = hCurr;
            h[hCurr].node = curr;
            return;
        }
        const int32_t hParent = n[parent].handle;
        n[curr].handle = hParent;
        h[hParent].node = curr;
        curr = parent;
    }
}

struct InlineVertexOrder
{
    bool operator()(const TessVertex* a, const TessVertex* b) const { return tess::VertLeq(a, b); }
};

void FloatDown(EventHeap* heap, int32_t curr)
{
    if (heap->leq == TessVertexOrder)
        FloatDownBy(heap, curr, InlineVertexOrder());
    else
        FloatDownBy(heap, curr, heap->leq);
}

void FloatUp(EventHeap* heap, int32_t curr)
{
    if (heap->leq == TessVertexOrder)
        FloatUpBy(heap, curr, InlineVertexOrder());
    else
        FloatUpBy(heap, curr, heap->leq);
}

int32_t HeapInsert(TessAllocator* alloc, EventHeap* heap, TessVertex* key)
{
    const int32_t curr = heap->size + 1;
    if (curr > heap->max)
    {
        if (heap->max > (INT32_MAX - 1) / 2)
            return kTessInvalidHandle;
        const size_t grown = size_t(heap->max) * 2 + 1;
        if (!Grow(alloc, heap->nodes, grown) || !Grow(alloc, heap->handles, grown))
            return kTessInvalidHandle;
        heap->max *= 2;
    }
    heap->size = curr;
    int32_t slot;
    if (heap->freeList == 0)
        slot = curr;
    else
    {
        slot = heap->freeList;
        heap->freeList = heap->handles[slot].node;
    }
    heap->nodes[curr].handle = slot;
    heap->handles[slot].node = curr;
    heap->handles[slot].key = key;
    if (heap->initialized)
        FloatUp(heap, curr);
    return slot;
}

TessVertex* HeapMinimum(const EventHeap* heap) { return heap->handles[heap->nodes[1].handle].key; }

TessVertex* HeapExtractMin(EventHeap* heap)
{
    EventHeap::Node* n = heap->nodes;
    EventHeap::HandleEntry* h = heap->handles;
    const int32_t hMin = n[1].handle;
    TessVertex* min = h[hMin].key;
    if (heap->size > 0)
    {
        n[1].handle = n[heap->size].handle;
        h[n[1].handle].node = 1;
        h[hMin].key = nullptr;
        h[hMin].node = heap->freeList;
        heap->freeList = hMin;
        if (--heap->size > 0)
            FloatDown(heap, 1);
    }
    return min;
}

void HeapRemove(EventHeap* heap, int32_t hCurr)
{
    EventHeap::Node* n = heap->nodes;
    EventHeap::HandleEntry* h = heap->handles;
    const int32_t curr = h[hCurr].node;
    n[curr].handle = n[heap->size].handle;
    h[n[curr].handle].node = curr;
    if (curr <= --heap->size)
    {
        if (curr <= 1 || heap->leq(h[n[curr >> 1].handle].key, h[n[curr].handle].key))
            FloatDown(heap, curr);
        else
            FloatUp(heap, curr);
    }
    h[hCurr].key = nullptr;
    h[hCurr].node = heap->freeList;
    heap->freeList = hCurr;
}

// Drops removed entries from the end of the sorted array.
void TrimSorted(EventQueue* queue)
{
    while (queue->size > 0 && *queue->order[queue->size - 1] == nullptr)
        --queue->size;
}
} // namespace

bool TessVertexOrder(const TessVertex* a, const TessVertex* b) { return tess::VertLeq(a, b); }

EventQueue* CreateEventQueue(TessAllocator* alloc, int32_t capacity, EventQueueOrder leq)
{
    EventQueue* queue = Allocate<EventQueue>(alloc, 1);
    if (queue == nullptr)
        return nullptr;
    if (capacity < 1)
        capacity = 1;
    queue->heap = CreateHeap(alloc, capacity, leq);
    queue->keys = queue->heap ? Allocate<TessVertex*>(alloc, size_t(capacity)) : nullptr;
    if (queue->keys == nullptr)
    {
        if (queue->heap)
            DestroyHeap(alloc, queue->heap);
        alloc->memfree(alloc->userData, queue);
        return nullptr;
    }
    queue->order = nullptr;
    queue->size = 0;
    queue->max = capacity;
    queue->initialized = false;
    queue->leq = leq;
    return queue;
}

void DestroyEventQueue(TessAllocator* alloc, EventQueue* queue)
{
    DestroyHeap(alloc, queue->heap);
    if (queue->order)
        alloc->memfree(alloc->userData, queue->order);
    alloc->memfree(alloc->userData, queue->keys);
    alloc->memfree(alloc->userData, queue);
}

int32_t EventQueueInsert(TessAllocator* alloc, EventQueue* queue, TessVertex* key)
{
    if (queue->initialized)
        return HeapInsert(alloc, queue->heap, key);
    const int32_t curr = queue->size;
    if (curr >= queue->max)
    {
        if (queue->max > INT32_MAX / 2 || !Grow(alloc, queue->keys, size_t(queue->max) * 2))
            return kTessInvalidHandle;
        queue->max *= 2;
    }
    queue->size = curr + 1;
    queue->keys[curr] = key;
    return ~curr;
}

bool EventQueueInit(TessAllocator* alloc, EventQueue* queue)
{
    queue->order = Allocate<TessVertex**>(alloc, size_t(queue->size) + 1);
    if (queue->order == nullptr)
        return false;
    // Keys removed before this point are left out of the order.
    TessVertex*** first = queue->order;
    int32_t sorted = 0;
    for (int32_t i = 0; i < queue->size; ++i)
        if (queue->keys[i] != nullptr)
            first[sorted++] = &queue->keys[i];
    queue->size = sorted;

    // Descending vertex order, so the least vertex is last; random pivots keep sorted or
    // adversarial input from degrading the sort.
    const EventQueueOrder leq = queue->leq;
    auto greater = [leq](TessVertex** a, TessVertex** b) { return !leq(*a, *b); };
    auto less = [leq](TessVertex** a, TessVertex** b) { return !leq(*b, *a); };
    struct Range
    {
        TessVertex*** p;
        TessVertex*** r;
    } stack[64];
    Range* top = stack;
    uint32_t seed = 2016473283u;
    if (queue->size > 0)
        *top++ = {first, first + queue->size - 1};
    while (top != stack)
    {
        --top;
        TessVertex*** p = top->p;
        TessVertex*** r = top->r;
        while (r > p + 10)
        {
            seed = seed * 1539415821u + 1u;
            TessVertex*** i = p + seed % uint32_t(r - p + 1);
            TessVertex** pivot = *i;
            *i = *p;
            *p = pivot;
            i = p - 1;
            TessVertex*** j = r + 1;
            do
            {
                do
                    ++i;
                while (greater(*i, pivot));
                do
                    --j;
                while (less(*j, pivot));
                std::swap(*i, *j);
            } while (i < j);
            std::swap(*i, *j); // undoes the last swap
            if (i - p < r - j)
            {
                *top++ = {j + 1, r};
                r = i - 1;
            }
            else
            {
                *top++ = {p, i - 1};
                p = j + 1;
            }
        }
        for (TessVertex*** i = p + 1; i <= r; ++i)
        {
            TessVertex** pivot = *i;
            TessVertex*** j = i;
            for (; j > p && less(*(j - 1), pivot); --j)
                *j = *(j - 1);
            *j = pivot;
        }
    }
    queue->max = queue->size;
    queue->initialized = true;
    EventHeap* heap = queue->heap;
    for (int32_t i = heap->size; i >= 1; --i)
        FloatDown(heap, i);
    heap->initialized = true;
    return true;
}

TessVertex* EventQueueMinimum(const EventQueue* queue)
{
    if (queue->size == 0)
        return HeapMinimum(queue->heap);
    TessVertex* sortMin = *queue->order[queue->size - 1];
    if (queue->heap->size != 0)
    {
        TessVertex* heapMin = HeapMinimum(queue->heap);
        if (queue->leq(heapMin, sortMin))
            return heapMin;
    }
    return sortMin;
}

TessVertex* EventQueueExtractMin(EventQueue* queue)
{
    if (queue->size == 0)
        return HeapExtractMin(queue->heap);
    TessVertex* sortMin = *queue->order[queue->size - 1];
    if (queue->heap->size != 0 && queue->leq(HeapMinimum(queue->heap), sortMin))
        return HeapExtractMin(queue->heap);
    --queue->size;
    TrimSorted(queue);
    return sortMin;
}

void EventQueueRemove(EventQueue* queue, int32_t handle)
{
    if (handle == kTessInvalidHandle)
        return; // not in the queue
    if (handle >= 0)
    {
        HeapRemove(queue->heap, handle);
        return;
    }
    queue->keys[~handle] = nullptr;
    if (queue->initialized) // before that there is no order to trim
        TrimSorted(queue);
}
