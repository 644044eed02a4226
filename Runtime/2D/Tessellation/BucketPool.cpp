#include "Runtime/2D/Tessellation/BucketPool.h"
#include <algorithm>

namespace
{
struct Bucket
{
    Bucket* next;
};
} // namespace

bool BucketPoolGrow(BucketPool* pool)
{
    const size_t bytes = sizeof(Bucket) + pool->itemSize * size_t(pool->bucketSize);
    Bucket* bucket = static_cast<Bucket*>(pool->alloc->memalloc(pool->alloc->userData, bytes));
    if (bucket == nullptr)
        return false;
    bucket->next = static_cast<Bucket*>(pool->buckets);
    pool->buckets = bucket;

    // Threaded from the top down, so the lowest item comes out first.
    char* first = reinterpret_cast<char*>(bucket + 1);
    void* head = pool->freeList;
    for (char* item = first + pool->itemSize * size_t(pool->bucketSize); item != first;)
    {
        item -= pool->itemSize;
        *reinterpret_cast<void**>(item) = head;
        head = item;
    }
    pool->freeList = head;
    return true;
}

BucketPool* CreateBucketPool(TessAllocator* alloc, const char* name, size_t itemSize, int bucketSize)
{
    BucketPool* pool = static_cast<BucketPool*>(alloc->memalloc(alloc->userData, sizeof(BucketPool)));
    if (pool == nullptr)
        return nullptr;
    pool->freeList = nullptr;
    pool->buckets = nullptr;
    // Items keep pointer alignment, and a free item holds the free-list link.
    pool->itemSize = (std::max(itemSize, sizeof(void*)) + alignof(void*) - 1) & ~(alignof(void*) - 1);
    pool->bucketSize = std::max(bucketSize, 1);
    pool->name = name;
    pool->alloc = alloc;
    if (!BucketPoolGrow(pool))
    {
        alloc->memfree(alloc->userData, pool);
        return nullptr;
    }
    return pool;
}

void DestroyBucketPool(BucketPool* pool)
{
    TessAllocator* alloc = pool->alloc;
    for (Bucket* bucket = static_cast<Bucket*>(pool->buckets); bucket != nullptr;)
    {
        Bucket* next = bucket->next;
        alloc->memfree(alloc->userData, bucket);
        bucket = next;
    }
    alloc->memfree(alloc->userData, pool);
}
