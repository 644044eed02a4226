#pragma once
// The allocation hooks and pool sizes a tessellator allocates through; copied into each
// tessellator, so separate tessellators share nothing.
#include <cstddef>

struct TessAllocator
{
    void* (*memalloc)(void* userData, size_t size);
    void* (*memrealloc)(void* userData, void* ptr, size_t size);
    void (*memfree)(void* userData, void* ptr);
    void* userData;

    // Items per bucket; 0 takes the default, the rest is clamped when the pool is made.
    int meshEdgeBucketSize;
    int meshVertexBucketSize;
    int meshFaceBucketSize;
    int dictNodeBucketSize;
    int regionBucketSize;

    // Room in the event queue beyond the input vertices, for crossings.
    int extraVertices;
};

// The memory manager's allocation under the tessellator's own label, null user data, all counts 0.
const TessAllocator& GetDefaultTessAllocator();

// Clamps a bucket count to the range the pools accept and writes it back.
int ClampTessBucketSize(int& count);

inline constexpr int kTessInvalidHandle = 0x0fffffff;
