#pragma once
// A named pool of fixed-size items, allocated a bucket at a time and freed whole, so the
// tessellator makes one system allocation per bucket instead of one per mesh item.
#include "Runtime/2D/Tessellation/TessAllocator.h"

struct BucketPool
{
    void* freeList;
    void* buckets;
    size_t itemSize;
    int bucketSize;
    const char* name;
    TessAllocator* alloc;
};

// A pool with its first bucket, or null.
BucketPool* CreateBucketPool(TessAllocator* alloc, const char* name, size_t itemSize, int bucketSize);
// Adds a bucket's items to the free list; false when the bucket cannot be allocated.
bool BucketPoolGrow(BucketPool* pool);
void DestroyBucketPool(BucketPool* pool);

// An item, or null when a needed bucket cannot be allocated. Inline: the mesh takes one for
// every vertex, face and edge it makes.
inline void* BucketPoolTake(BucketPool* pool)
{
    if (pool->freeList == nullptr || *static_cast<void**>(pool->freeList) == nullptr)
        if (!BucketPoolGrow(pool))
            return nullptr;
    void* item = pool->freeList;
    pool->freeList = *static_cast<void**>(item);
    return item;
}

inline void BucketPoolReturn(BucketPool* pool, void* item)
{
    *static_cast<void**>(item) = pool->freeList;
    pool->freeList = item;
}

template <class T>
T* BucketPoolTakeAs(BucketPool* pool)
{
    return static_cast<T*>(BucketPoolTake(pool));
}
