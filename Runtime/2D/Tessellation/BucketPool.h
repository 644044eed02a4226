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
// An item, or null when a needed bucket cannot be allocated.
void* BucketPoolTake(BucketPool* pool);
void BucketPoolReturn(BucketPool* pool, void* item);
void DestroyBucketPool(BucketPool* pool);

template <class T>
T* BucketPoolTakeAs(BucketPool* pool)
{
    return static_cast<T*>(BucketPoolTake(pool));
}
