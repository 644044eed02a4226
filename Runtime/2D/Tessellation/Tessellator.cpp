#include "Runtime/2D/Tessellation/Tessellator.h"
#include <cmath>
#include <cstring>
#include "Runtime/2D/Tessellation/EdgeDictionary.h"
#include "Runtime/2D/Tessellation/EventQueue.h"
#include "Runtime/2D/Tessellation/SweepRegion.h"
#include "Runtime/2D/Tessellation/TessGeometry.h"
#include "Runtime/2D/Tessellation/TessMesh.h"
#include "Runtime/Memory/MemoryMacros.h"

using namespace tess;

namespace
{
// The tessellator's only user is 2D physics; its memory is counted there.
constexpr MemLabelId kTessellatorLabel = kMemPhysics2D;

void* DefaultAlloc(void*, size_t size) { return VX_MALLOC_MAY_FAIL(kTessellatorLabel, size, VX_DEFAULT_ALIGN); }
void* DefaultRealloc(void*, void* ptr, size_t size)
{
    return MemRealloc(ptr, size, VX_DEFAULT_ALIGN, kTessellatorLabel, kAllocateOptionsMayFail, __FILE__, __LINE__);
}
void DefaultFree(void*, void* ptr)
{
    if (ptr != nullptr)
        VX_FREE(kTessellatorLabel, ptr);
}

const TessAllocator kDefaultAllocator = {DefaultAlloc, DefaultRealloc, DefaultFree, nullptr, 0, 0, 0, 0, 0, 0};

void FreeHook(Tessellator* tess, void* p)
{
    if (p != nullptr)
        tess->alloc.memfree(tess->alloc.userData, p);
}

void FreeOutput(Tessellator* tess)
{
    FreeHook(tess, tess->vertices);
    FreeHook(tess, tess->elements);
    tess->vertices = nullptr;
    tess->elements = nullptr;
    tess->vertexCount = 0;
    tess->elementCount = 0;
}

// Element and vertex array sizes in bytes; false when they cannot be represented.
bool ArrayBytes(size_t count, size_t width, size_t elementSize, size_t& bytes)
{
    if (width != 0 && count > SIZE_MAX / width / elementSize)
        return false;
    bytes = count * width * elementSize;
    return true;
}

template <class T>
T* AllocateArray(Tessellator* tess, size_t count, size_t width)
{
    size_t bytes;
    if (!ArrayBytes(count, width, sizeof(T), bytes))
        return nullptr;
    return static_cast<T*>(tess->alloc.memalloc(tess->alloc.userData, bytes == 0 ? 1 : bytes));
}

// ---- projection ----

float Dot(const float* u, const float* v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }

int LongAxis(const float* v)
{
    int i = 0;
    if (std::fabs(v[1]) > std::fabs(v[0]))
        i = 1;
    if (std::fabs(v[2]) > std::fabs(v[i]))
        i = 2;
    return i;
}

int ShortAxis(const float* v)
{
    int i = 0;
    if (std::fabs(v[1]) < std::fabs(v[0]))
        i = 1;
    if (std::fabs(v[2]) < std::fabs(v[i]))
        i = 2;
    return i;
}

void ComputeNormal(TessMesh* mesh, float norm[3])
{
    TessVertex* vHead = &mesh->vHead;
    TessVertex* v = vHead->next;
    float minVal[3], maxVal[3];
    TessVertex* minVert[3];
    TessVertex* maxVert[3];
    for (int i = 0; i < 3; ++i)
    {
        minVal[i] = maxVal[i] = v->coords[i];
        minVert[i] = maxVert[i] = v;
    }
    for (; v != vHead; v = v->next)
        for (int i = 0; i < 3; ++i)
        {
            const float c = v->coords[i];
            if (c < minVal[i])
            {
                minVal[i] = c;
                minVert[i] = v;
            }
            if (c > maxVal[i])
            {
                maxVal[i] = c;
                maxVert[i] = v;
            }
        }

    int i = 0;
    if (maxVal[1] - minVal[1] > maxVal[0] - minVal[0])
        i = 1;
    if (maxVal[2] - minVal[2] > maxVal[i] - minVal[i])
        i = 2;
    if (minVal[i] >= maxVal[i])
    {
        // Every vertex at one point.
        norm[0] = 0;
        norm[1] = 0;
        norm[2] = 1;
        return;
    }

    // The normal of greatest length among the triangles on the longest extent.
    float maxLen2 = 0;
    const TessVertex* v1 = minVert[i];
    const TessVertex* v2 = maxVert[i];
    const float d1[3] = {v1->coords[0] - v2->coords[0], v1->coords[1] - v2->coords[1], v1->coords[2] - v2->coords[2]};
    for (v = vHead->next; v != vHead; v = v->next)
    {
        const float d2[3] = {v->coords[0] - v2->coords[0], v->coords[1] - v2->coords[1], v->coords[2] - v2->coords[2]};
        const float tNorm[3] = {d1[1] * d2[2] - d1[2] * d2[1], d1[2] * d2[0] - d1[0] * d2[2], d1[0] * d2[1] - d1[1] * d2[0]};
        const float tLen2 = tNorm[0] * tNorm[0] + tNorm[1] * tNorm[1] + tNorm[2] * tNorm[2];
        if (tLen2 > maxLen2)
        {
            maxLen2 = tLen2;
            std::memcpy(norm, tNorm, sizeof(tNorm));
        }
    }
    if (maxLen2 <= 0)
    {
        // All points collinear: any normal perpendicular to the line.
        norm[0] = norm[1] = norm[2] = 0;
        norm[ShortAxis(d1)] = 1;
    }
}

// Makes the contours' total signed area non-negative.
void CheckOrientation(Tessellator* tess)
{
    TessMesh* mesh = tess->mesh;
    float area = 0;
    for (TessFace* f = mesh->fHead.next; f != &mesh->fHead; f = f->next)
    {
        TessHalfEdge* e = f->anEdge;
        if (e->winding <= 0)
            continue;
        do
        {
            area += (e->Org->s - e->Dst()->s) * (e->Org->t + e->Dst()->t);
            e = e->Lnext;
        } while (e != f->anEdge);
    }
    if (area < 0)
    {
        for (TessVertex* v = mesh->vHead.next; v != &mesh->vHead; v = v->next)
            v->t = -v->t;
        for (float& c : tess->tUnit)
            c = -c;
    }
}

void ProjectPolygon(Tessellator* tess)
{
    TessMesh* mesh = tess->mesh;
    float norm[3] = {tess->normal[0], tess->normal[1], tess->normal[2]};
    bool computedNormal = false;
    if (norm[0] == 0 && norm[1] == 0 && norm[2] == 0)
    {
        ComputeNormal(mesh, norm);
        computedNormal = true;
    }
    const int i = LongAxis(norm);
    float* sUnit = tess->sUnit;
    float* tUnit = tess->tUnit;
    sUnit[i] = 0;
    sUnit[(i + 1) % 3] = 1;
    sUnit[(i + 2) % 3] = 0;
    tUnit[i] = 0;
    tUnit[(i + 1) % 3] = norm[i] > 0 ? -0.0f : 0.0f;
    tUnit[(i + 2) % 3] = norm[i] > 0 ? 1.0f : -1.0f;
    for (TessVertex* v = mesh->vHead.next; v != &mesh->vHead; v = v->next)
    {
        v->s = Dot(v->coords, sUnit);
        v->t = Dot(v->coords, tUnit);
    }
    if (computedNormal)
        CheckOrientation(tess);

    bool first = true;
    for (TessVertex* v = mesh->vHead.next; v != &mesh->vHead; v = v->next)
    {
        if (first)
        {
            tess->bmin[0] = tess->bmax[0] = v->s;
            tess->bmin[1] = tess->bmax[1] = v->t;
            first = false;
            continue;
        }
        tess->bmin[0] = std::fmin(tess->bmin[0], v->s);
        tess->bmax[0] = std::fmax(tess->bmax[0], v->s);
        tess->bmin[1] = std::fmin(tess->bmin[1], v->t);
        tess->bmax[1] = std::fmax(tess->bmax[1], v->t);
    }
}

// ---- triangulation ----

bool TessellateMonoRegion(TessMesh* mesh, TessFace* face)
{
    // The upper chain's edge at the rightmost vertex; the lower chain starts before it.
    TessHalfEdge* up = face->anEdge;
    while (VertLeq(up->Dst(), up->Org))
        up = up->Lprev();
    while (VertLeq(up->Org, up->Dst()))
        up = up->Lnext;
    TessHalfEdge* lo = up->Lprev();

    while (up->Lnext != lo)
    {
        if (VertLeq(up->Dst(), lo->Org))
        {
            // up's destination is left of lo's origin: triangles from the lower chain.
            while (lo->Lnext != up && (EdgeGoesLeft(lo->Lnext) || EdgeSign(lo->Org, lo->Dst(), lo->Lnext->Dst()) <= 0))
            {
                TessHalfEdge* e = Connect(mesh, lo->Lnext, lo);
                if (e == nullptr)
                    return false;
                lo = e->Sym;
            }
            lo = lo->Lprev();
        }
        else
        {
            while (lo->Lnext != up && (EdgeGoesRight(up->Lprev()) || EdgeSign(up->Dst(), up->Org, up->Lprev()->Org) >= 0))
            {
                TessHalfEdge* e = Connect(mesh, up, up->Lprev());
                if (e == nullptr)
                    return false;
                up = e->Sym;
            }
            up = up->Lnext;
        }
    }
    // A fan from the leftmost vertex closes the rest.
    while (lo->Lnext->Lnext != up)
    {
        TessHalfEdge* e = Connect(mesh, lo->Lnext, lo);
        if (e == nullptr)
            return false;
        lo = e->Sym;
    }
    return true;
}

bool TessellateInterior(TessMesh* mesh)
{
    TessFace* next;
    for (TessFace* f = mesh->fHead.next; f != &mesh->fHead; f = next)
    {
        next = f->next; // faces made here are linked before f and not revisited
        if (f->inside && !TessellateMonoRegion(mesh, f))
            return false;
    }
    return true;
}

bool MergeConvexFaces(TessMesh* mesh, int maxVertsPerFace)
{
    TessHalfEdge* eHead = &mesh->eHead.e;
    TessHalfEdge* eNext;
    for (TessHalfEdge* e = eHead->next; e != eHead; e = eNext)
    {
        eNext = e->next;
        TessHalfEdge* eSym = e->Sym;
        if (e->Lface == nullptr || !e->Lface->inside || eSym->Lface == nullptr || !eSym->Lface->inside)
            continue;
        const int leftNv = e->Lface->loopLength;
        const int rightNv = eSym->Lface->loopLength;
        if (leftNv + rightNv - 2 > maxVertsPerFace)
            continue;
        const TessVertex* va = e->Lprev()->Org;
        const TessVertex* vb = e->Org;
        const TessVertex* vc = e->Sym->Lnext->Dst();
        const TessVertex* vd = e->Sym->Lprev()->Org;
        const TessVertex* ve = e->Sym->Org;
        const TessVertex* vf = e->Lnext->Dst();
        if (VertCCW(va, vb, vc) && VertCCW(vd, ve, vf))
        {
            if (e == eNext || e == eNext->Sym)
                eNext = eNext->next;
            if (!DeleteEdge(mesh, e))
                return false;
        }
    }
    return true;
}

// ---- Delaunay refinement ----

struct EdgeStackNode
{
    TessHalfEdge* edge;
    EdgeStackNode* next;
};

bool EdgeIsInternal(TessHalfEdge* e) { return e->Rface() != nullptr && e->Rface()->inside; }

float Orient(const TessVertex* u, const TessVertex* v, const TessVertex* w)
{
    return u->s * (v->t - w->t) + v->s * (w->t - u->t) + w->s * (u->t - v->t);
}

// A flip is only sound between two triangles with different far corners whose quad is strictly
// convex: with repeated or collinear points it would invert a triangle or tangle the loops.
bool CanFlip(TessHalfEdge* e)
{
    TessHalfEdge* a2 = e->Lnext->Lnext;
    TessHalfEdge* b2 = e->Sym->Lnext->Lnext;
    if (a2->Lnext != e || b2->Lnext != e->Sym || a2->Org == b2->Org)
        return false;
    const TessVertex* org = e->Org;
    const TessVertex* dst = e->Sym->Org;
    const TessVertex* aOpp = a2->Org;
    const TessVertex* bOpp = b2->Org;
    const auto opposite = [](float x, float y) { return (x > 0 && y < 0) || (x < 0 && y > 0); };
    return opposite(Orient(org, dst, aOpp), Orient(org, dst, bOpp)) && opposite(Orient(aOpp, bOpp, org), Orient(aOpp, bOpp, dst));
}

void RefineDelaunay(Tessellator* tess, TessMesh* mesh)
{
    BucketPool* pool = CreateBucketPool(&tess->alloc, "CDT nodes", sizeof(EdgeStackNode), 512);
    EdgeStackNode* top = nullptr;
    auto push = [&](TessHalfEdge* e) {
        if (pool == nullptr)
            return;
        EdgeStackNode* node = BucketPoolTakeAs<EdgeStackNode>(pool);
        if (node == nullptr)
            return;
        node->edge = e;
        node->next = top;
        top = node;
    };
    int64_t faces = 0;
    for (TessFace* f = mesh->fHead.next; f != &mesh->fHead; f = f->next)
    {
        if (!f->inside)
            continue;
        TessHalfEdge* e = f->anEdge;
        do
        {
            e->mark = EdgeIsInternal(e);
            if (e->mark && !e->Sym->mark)
                push(e);
            e = e->Lnext;
        } while (e != f->anEdge);
        ++faces;
    }
    const int64_t maxIter = faces * faces;
    for (int64_t iter = 0; top != nullptr && iter < maxIter; ++iter)
    {
        EdgeStackNode* node = top;
        top = node->next;
        TessHalfEdge* e = node->edge;
        BucketPoolReturn(pool, node);
        e->mark = e->Sym->mark = 0;
        if (CanFlip(e) && InCircle(e->Sym->Lnext->Lnext->Org, e->Lnext->Org, e->Lnext->Lnext->Org, e->Org) >= 0)
        {
            FlipEdge(mesh, e);
            TessHalfEdge* edges[4] = {e->Lnext, e->Lprev(), e->Sym->Lnext, e->Sym->Lprev()};
            for (TessHalfEdge* neighbour : edges)
                if (!neighbour->mark && EdgeIsInternal(neighbour))
                {
                    neighbour->mark = neighbour->Sym->mark = 1;
                    push(neighbour);
                }
        }
    }
    if (pool != nullptr)
        DestroyBucketPool(pool);
}

// ---- output ----

// Every edge pair between an inside and an outside face stays, wound +1 with the inside on its
// left; every other pair goes.
bool KeepBoundaryEdges(TessMesh* mesh)
{
    TessHalfEdge* eHead = &mesh->eHead.e;
    TessHalfEdge* eNext;
    for (TessHalfEdge* e = eHead->next; e != eHead; e = eNext)
    {
        eNext = e->next;
        if (e->Rface()->inside != e->Lface->inside)
            e->winding = e->Lface->inside ? 1 : -1;
        else if (!DeleteEdge(mesh, e))
            return false;
    }
    return true;
}

void WriteVertex(float* out, const TessVertex* v, int vertexSize)
{
    out[0] = v->coords[0];
    out[1] = v->coords[1];
    if (vertexSize > 2)
        out[2] = v->coords[2];
}

void OutputPolygons(Tessellator* tess, TessMesh* mesh, int elementType, int polySize, int vertexSize)
{
    if (polySize > 3 && !MergeConvexFaces(mesh, polySize))
    {
        tess->outOfMemory = 1;
        return;
    }
    // Every vertex is made with number -1 and nothing numbers it before this.
    int32_t faceCount = 0;
    for (TessFace* f = mesh->fHead.next; f != &mesh->fHead; f = f->next)
        f->n = f->inside ? faceCount++ : -1;

    // Vertices are numbered as the elements are written, in one walk of the loops.
    const size_t width = size_t(polySize) * (elementType == kTessConnectedPolygons ? 2 : 1);
    tess->elements = AllocateArray<int32_t>(tess, size_t(faceCount), width);
    if (tess->elements == nullptr)
    {
        tess->outOfMemory = 1;
        return;
    }
    int32_t vertexCount = 0;
    int32_t* elements = tess->elements;
    for (TessFace* f = mesh->fHead.next; f != &mesh->fHead; f = f->next)
    {
        if (!f->inside)
            continue;
        int faceVerts = 0;
        TessHalfEdge* edge = f->anEdge;
        do
        {
            TessVertex* v = edge->Org;
            if (v->n == -1)
                v->n = vertexCount++;
            *elements++ = v->n;
            ++faceVerts;
            edge = edge->Lnext;
        } while (edge != f->anEdge);
        for (int i = faceVerts; i < polySize; ++i)
            *elements++ = -1;
        if (elementType == kTessConnectedPolygons)
        {
            edge = f->anEdge;
            do
            {
                TessFace* across = edge->Rface();
                *elements++ = (across != nullptr && across->inside) ? across->n : -1;
                edge = edge->Lnext;
            } while (edge != f->anEdge);
            for (int i = faceVerts; i < polySize; ++i)
                *elements++ = -1;
        }
    }

    tess->vertices = AllocateArray<float>(tess, size_t(vertexCount), size_t(vertexSize));
    if (tess->vertices == nullptr)
    {
        tess->outOfMemory = 1;
        return;
    }
    tess->elementCount = faceCount;
    tess->vertexCount = vertexCount;
    for (TessVertex* v = mesh->vHead.next; v != &mesh->vHead; v = v->next)
        if (v->n != -1)
            WriteVertex(&tess->vertices[size_t(v->n) * size_t(vertexSize)], v, vertexSize);
}

void OutputContours(Tessellator* tess, TessMesh* mesh, int vertexSize)
{
    int32_t vertexCount = 0;
    int32_t contourCount = 0;
    for (TessFace* f = mesh->fHead.next; f != &mesh->fHead; f = f->next)
        if (f->inside)
        {
            vertexCount += f->loopLength;
            ++contourCount;
        }
    tess->elements = AllocateArray<int32_t>(tess, size_t(contourCount), 2);
    tess->vertices = tess->elements ? AllocateArray<float>(tess, size_t(vertexCount), size_t(vertexSize)) : nullptr;
    if (tess->vertices == nullptr)
    {
        tess->outOfMemory = 1;
        return;
    }
    float* verts = tess->vertices;
    int32_t* elements = tess->elements;
    int32_t startVert = 0;
    for (TessFace* f = mesh->fHead.next; f != &mesh->fHead; f = f->next)
    {
        if (!f->inside)
            continue;
        int32_t count = 0;
        TessHalfEdge* edge = f->anEdge;
        do
        {
            WriteVertex(verts, edge->Org, vertexSize);
            verts += vertexSize;
            ++count;
            edge = edge->Lnext;
        } while (edge != f->anEdge);
        elements[0] = startVert;
        elements[1] = count;
        elements += 2;
        startVert += count;
    }
    tess->vertexCount = vertexCount;
    tess->elementCount = contourCount;
}

// Frees what a failed sweep leaves: its dictionary and queue, and the mesh, which may be
// part-way through an operation and must not be swept again.
void AbandonTessellation(Tessellator* tess)
{
    if (tess->dict != nullptr)
        DestroyEdgeDictionary(&tess->alloc, tess->dict);
    if (tess->pq != nullptr)
        DestroyEventQueue(&tess->alloc, tess->pq);
    tess->dict = nullptr;
    tess->pq = nullptr;
    if (tess->mesh != nullptr)
        DestroyTessMesh(&tess->alloc, tess->mesh);
    tess->mesh = nullptr;
    FreeOutput(tess);
}
} // namespace

const TessAllocator& GetDefaultTessAllocator() { return kDefaultAllocator; }

int ClampTessBucketSize(int& count)
{
    count = count < 16 ? 16 : (count > 4096 ? 4096 : count);
    return count;
}

Tessellator* Tessellator::Create(const TessAllocator* hooks)
{
    const TessAllocator& source = hooks != nullptr ? *hooks : kDefaultAllocator;
    Tessellator* tess = static_cast<Tessellator*>(source.memalloc(source.userData, sizeof(Tessellator)));
    if (tess == nullptr)
        return nullptr;
    std::memset(static_cast<void*>(tess), 0, sizeof(Tessellator));
    tess->alloc = source;
    int* counts[] = {&tess->alloc.meshEdgeBucketSize, &tess->alloc.meshVertexBucketSize, &tess->alloc.meshFaceBucketSize,
                     &tess->alloc.dictNodeBucketSize, &tess->alloc.regionBucketSize};
    const int defaults[] = {512, 512, 256, 512, 256};
    for (int i = 0; i < 5; ++i)
        if (*counts[i] == 0)
            *counts[i] = defaults[i];
    tess->windingRule = kTessWindingOdd;
    tess->regionPool = CreateBucketPool(&tess->alloc, "Regions", sizeof(SweepRegion), ClampTessBucketSize(tess->alloc.regionBucketSize));
    if (tess->regionPool == nullptr)
    {
        source.memfree(source.userData, tess);
        return nullptr;
    }
    return tess;
}

void Tessellator::Destroy(Tessellator* tess)
{
    if (tess == nullptr)
        return;
    AbandonTessellation(tess);
    DestroyBucketPool(tess->regionPool);
    const TessAllocator alloc = tess->alloc;
    alloc.memfree(alloc.userData, tess);
}

void Tessellator::AddContour(int size, const void* points, int stride, int count)
{
    if (count <= 0)
        return;
    if (size < 2)
        size = 2;
    if (size > 3)
        size = 3;
    // A non-finite coordinate breaks every order the sweep relies on.
    const char* src = static_cast<const char*>(points);
    for (int i = 0; i < count; ++i)
    {
        const float* coords = reinterpret_cast<const float*>(src + ptrdiff_t(i) * stride);
        for (int c = 0; c < size; ++c)
            if (!std::isfinite(coords[c]))
            {
                outOfMemory = 1;
                return;
            }
    }
    if (mesh == nullptr)
        mesh = CreateTessMesh(&alloc);
    if (mesh == nullptr)
    {
        outOfMemory = 1;
        return;
    }
    TessHalfEdge* e = nullptr;
    for (int i = 0; i < count; ++i)
    {
        const float* coords = reinterpret_cast<const float*>(src + ptrdiff_t(i) * stride);
        if (e == nullptr)
        {
            // A one-vertex loop to start.
            e = MakeEdge(mesh);
            if (e == nullptr || !Splice(mesh, e, e->Sym))
            {
                outOfMemory = 1;
                return;
            }
        }
        else
        {
            if (SplitEdge(mesh, e) == nullptr)
            {
                outOfMemory = 1;
                return;
            }
            e = e->Lnext;
        }
        e->Org->coords[0] = coords[0];
        e->Org->coords[1] = coords[1];
        e->Org->coords[2] = size > 2 ? coords[2] : 0;
        // A counter-clockwise contour adds +1 to the winding number of what it encloses.
        e->winding = reverseContours ? -1 : 1;
        e->Sym->winding = reverseContours ? 1 : -1;
    }
}

int Tessellator::Tessellate(int rule, int elementType, int polySize, int vertexSize, const float* givenNormal)
{
    FreeOutput(this);
    if (givenNormal != nullptr)
        std::memcpy(normal, givenNormal, sizeof(normal));
    windingRule = rule;
    vertexSize = vertexSize < 2 ? 2 : (vertexSize > 3 ? 3 : vertexSize);
    // Every triangle writes three indices, whatever size was asked for.
    polySize = polySize < 3 ? 3 : polySize;

    if (mesh == nullptr)
        return 0;
    try
    {
        ProjectPolygon(this);
        ComputeTessInterior(this);
        bool ok;
        if (elementType == kTessBoundaryContours)
            ok = KeepBoundaryEdges(mesh);
        else
        {
            ok = TessellateInterior(mesh);
            if (ok && processCDT)
                RefineDelaunay(this, mesh);
        }
        if (!ok)
            throw TessFailure();
    }
    catch (const TessFailure&)
    {
        AbandonTessellation(this);
        return 0;
    }

    if (elementType == kTessBoundaryContours)
        OutputContours(this, mesh, vertexSize);
    else
        OutputPolygons(this, mesh, elementType, polySize, vertexSize);
    DestroyTessMesh(&alloc, mesh);
    mesh = nullptr;
    if (outOfMemory)
    {
        FreeOutput(this);
        return 0;
    }
    return 1;
}
