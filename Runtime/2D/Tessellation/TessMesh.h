#pragma once
// The half-edge mesh the tessellator keeps its contours in (the quad-edge structure):
// circular lists of all vertices, faces and edge pairs, and the topological operations the
// sweep and the triangulation are written in. Items come from the mesh's three pools;
// every operation reports a failed allocation by false or null.
#include <cstdint>
#include "Runtime/2D/Tessellation/BucketPool.h"

struct TessHalfEdge;
struct SweepRegion;

struct TessVertex
{
    TessVertex* next;
    TessVertex* prev;
    TessHalfEdge* anEdge;
    float coords[3];
    float s, t;
    int32_t pqHandle;
    int32_t n;
};

struct TessFace
{
    TessFace* next;
    TessFace* prev;
    TessHalfEdge* anEdge;
    int32_t n;
    uint8_t inside;
    // Half-edges in its loop, kept by every operation, so joining faces need not walk loops to
    // find the shorter one.
    int32_t loopLength;
};

struct TessHalfEdge
{
    TessHalfEdge* next; // the global edge list; the two halves run through it in opposite directions
    TessHalfEdge* Sym;
    TessHalfEdge* Onext;
    TessHalfEdge* Lnext;
    TessVertex* Org;
    TessFace* Lface;
    SweepRegion* activeRegion;
    int32_t winding;
    int32_t mark;

    TessVertex*& Dst() { return Sym->Org; }
    TessFace*& Rface() { return Sym->Lface; }
    TessHalfEdge* Oprev() const { return Sym->Lnext; }
    TessHalfEdge* Lprev() const { return Onext->Sym; }
    TessHalfEdge* Rprev() const { return Sym->Onext; }
    TessHalfEdge* Dnext() const { return Rprev()->Sym; }
};

// Both halves of an edge in one pool item; the first half has the lower address.
struct TessEdgePair
{
    TessHalfEdge e, eSym;
};

struct TessMesh
{
    TessVertex vHead;
    TessFace fHead;
    TessEdgePair eHead;
    BucketPool* edgePool;
    BucketPool* vertexPool;
    BucketPool* facePool;
};

// Clamps the three mesh counts in the hooks and makes the pools; null on failure.
TessMesh* CreateTessMesh(TessAllocator* alloc);
void DestroyTessMesh(TessAllocator* alloc, TessMesh* mesh);

// One edge with two new vertices and one new face: a contour of one edge.
TessHalfEdge* MakeEdge(TessMesh* mesh);
// Exchanges a.Onext and b.Onext, joining or splitting origin rings and face loops.
bool Splice(TessMesh* mesh, TessHalfEdge* a, TessHalfEdge* b);
// Removes an edge pair, joining the faces on its sides or splitting a vertex or face.
bool DeleteEdge(TessMesh* mesh, TessHalfEdge* e);
// A new edge from e's destination to a new vertex, after e around e's left face.
TessHalfEdge* AddEdgeVertex(TessMesh* mesh, TessHalfEdge* e);
// e now ends at a new vertex; the returned edge continues to the old destination.
TessHalfEdge* SplitEdge(TessMesh* mesh, TessHalfEdge* e);
// A new edge from a's destination to b's origin, splitting their common left face.
TessHalfEdge* Connect(TessMesh* mesh, TessHalfEdge* a, TessHalfEdge* b);
// Moves e around its origin to just before eNext, leaving the mesh as Splice(e->Oprev(), e)
// and then Splice(eNext->Oprev(), e) would; where that only rearranges the loops of e's faces
// it re-points just the edges that change loop.
bool MoveBefore(TessMesh* mesh, TessHalfEdge* e, TessHalfEdge* eNext);
// Replaces e by the other diagonal of the quadrilateral of its two triangles.
void FlipEdge(TessMesh* mesh, TessHalfEdge* e);
