#pragma once
// Turns closed contours (overlapping, self-crossing, nested, with repeated or collinear
// points) into convex polygons of at most a given number of corners, inside by a winding
// rule, with a sweep line over a half-edge mesh. Allocates only through its hooks and keeps
// all its state in one record; one thread at a time per tessellator.
//
//     Tessellator* tess = Tessellator::Create(nullptr);
//     tess->AddContour(2, points, sizeof(Vector2f), count);
//     if (tess->Tessellate(kTessWindingOdd, kTessPolygons, 8, 2, nullptr))
//         ... GetElementCount(), GetElements() (indices, -1 padded), GetVertices()
//     Tessellator::Destroy(tess);
#include <cstdint>
#include "Runtime/2D/Tessellation/TessAllocator.h"

struct TessMesh;
struct TessVertex;
struct BucketPool;
struct EdgeDictionary;
struct EventQueue;

enum TessWindingRule
{
    kTessWindingOdd = 0,
    kTessWindingNonZero = 1,
    kTessWindingPositive = 2,
    kTessWindingNegative = 3,
    kTessWindingAbsGeqTwo = 4,
};

enum TessElementType
{
    kTessPolygons = 0,
    kTessConnectedPolygons = 1,
    kTessBoundaryContours = 2,
};

struct Tessellator
{
    TessMesh* mesh;
    int32_t outOfMemory;

    float normal[3];
    float sUnit[3];
    float tUnit[3];
    float bmin[2];
    float bmax[2];

    int32_t processCDT;
    int32_t reverseContours;
    int32_t windingRule;

    EdgeDictionary* dict;
    EventQueue* pq;
    TessVertex* event;

    BucketPool* regionPool;

    float* vertices;
    int32_t vertexCount;
    int32_t* elements;
    int32_t elementCount;

    TessAllocator alloc;

    // A new tessellator (the default hooks when null), or null.
    static Tessellator* Create(const TessAllocator* hooks);
    static void Destroy(Tessellator* tess);

    // One closed contour of `count` points, `size` (2 or 3) floats each, `stride` bytes apart.
    void AddContour(int size, const void* points, int stride, int count);
    // 1 on success, 0 on failure; consumes the contours added so far.
    int Tessellate(int windingRule, int elementType, int polySize, int vertexSize, const float* normal);

    const float* GetVertices() const { return vertices; }
    int GetVertexCount() const { return vertexCount; }
    const int32_t* GetElements() const { return elements; }
    int GetElementCount() const { return elementCount; }
};

// Whether a region of winding number n is inside under the rule.
bool IsTessWindingInside(int windingRule, int n);

// The sweep: gives every face of the tessellator's mesh its inside flag; throws TessFailure.
void ComputeTessInterior(Tessellator* tess);

// The long jump out of a failed tessellation, caught in Tessellate.
struct TessFailure
{
};
