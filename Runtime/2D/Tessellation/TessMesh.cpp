#include "Runtime/2D/Tessellation/TessMesh.h"
#include <initializer_list>

namespace
{
void InitHalf(TessHalfEdge* e, TessHalfEdge* sym, TessHalfEdge* next)
{
    e->next = next;
    e->Sym = sym;
    e->Onext = e;
    e->Lnext = sym;
    e->Org = nullptr;
    e->Lface = nullptr;
    e->activeRegion = nullptr;
    e->winding = 0;
    e->mark = 0;
}

// A new pair linked into the edge list before eNext's pair.
TessHalfEdge* MakeEdgePair(TessMesh* mesh, TessHalfEdge* eNext)
{
    TessEdgePair* pair = BucketPoolTakeAs<TessEdgePair>(mesh->edgePool);
    if (pair == nullptr)
        return nullptr;
    TessHalfEdge* e = &pair->e;
    TessHalfEdge* eSym = &pair->eSym;
    if (eNext->Sym < eNext)
        eNext = eNext->Sym;
    TessHalfEdge* ePrev = eNext->Sym->next;
    InitHalf(e, eSym, eNext);
    InitHalf(eSym, e, ePrev);
    ePrev->Sym->next = e;
    eNext->Sym->next = eSym;
    return e;
}

// Swaps the origin rings (and face loops) of a and b.
void SpliceRings(TessHalfEdge* a, TessHalfEdge* b)
{
    TessHalfEdge* aOnext = a->Onext;
    TessHalfEdge* bOnext = b->Onext;
    aOnext->Sym->Lnext = b;
    bOnext->Sym->Lnext = a;
    a->Onext = bOnext;
    b->Onext = aOnext;
}

// vNew becomes the origin of eOrig's ring, linked before vNext.
void MakeVertex(TessVertex* vNew, TessHalfEdge* eOrig, TessVertex* vNext)
{
    TessVertex* vPrev = vNext->prev;
    vNew->prev = vPrev;
    vPrev->next = vNew;
    vNew->next = vNext;
    vNext->prev = vNew;
    vNew->anEdge = eOrig;
    vNew->coords[0] = vNew->coords[1] = vNew->coords[2] = 0.0f;
    vNew->s = vNew->t = 0.0f;
    vNew->pqHandle = kTessInvalidHandle;
    vNew->n = -1;
    TessHalfEdge* e = eOrig;
    do
    {
        e->Org = vNew;
        e = e->Onext;
    } while (e != eOrig);
}

// fNew becomes the left face of eOrig's loop, linked before fNext, inheriting its inside flag.
void MakeFace(TessFace* fNew, TessHalfEdge* eOrig, TessFace* fNext)
{
    TessFace* fPrev = fNext->prev;
    fNew->prev = fPrev;
    fPrev->next = fNew;
    fNew->next = fNext;
    fNext->prev = fNew;
    fNew->anEdge = eOrig;
    fNew->n = -1;
    fNew->inside = fNext->inside;
    int32_t length = 0;
    TessHalfEdge* e = eOrig;
    do
    {
        e->Lface = fNew;
        e = e->Lnext;
        ++length;
    } while (e != eOrig);
    fNew->loopLength = length;
}

void KillEdge(TessMesh* mesh, TessHalfEdge* eDel)
{
    if (eDel->Sym < eDel)
        eDel = eDel->Sym;
    TessHalfEdge* eNext = eDel->next;
    TessHalfEdge* ePrev = eDel->Sym->next;
    eNext->Sym->next = ePrev;
    ePrev->Sym->next = eNext;
    BucketPoolReturn(mesh->edgePool, eDel);
}

void KillVertex(TessMesh* mesh, TessVertex* vDel, TessVertex* newOrg)
{
    TessHalfEdge* eStart = vDel->anEdge;
    TessHalfEdge* e = eStart;
    do
    {
        e->Org = newOrg;
        e = e->Onext;
    } while (e != eStart);
    vDel->prev->next = vDel->next;
    vDel->next->prev = vDel->prev;
    BucketPoolReturn(mesh->vertexPool, vDel);
}

void KillFace(TessMesh* mesh, TessFace* fDel, TessFace* newLface)
{
    TessHalfEdge* eStart = fDel->anEdge;
    TessHalfEdge* e = eStart;
    do
    {
        e->Lface = newLface;
        e = e->Lnext;
    } while (e != eStart);
    fDel->prev->next = fDel->next;
    fDel->next->prev = fDel->prev;
    BucketPoolReturn(mesh->facePool, fDel);
}

void SetLoopFace(TessHalfEdge* eStart, TessFace* f)
{
    TessHalfEdge* e = eStart;
    do
    {
        e->Lface = f;
        e = e->Lnext;
    } while (e != eStart);
}

// Whether the loop at a is no longer than the loop at b, walking both in step; `shorter` is
// the length of the shorter one.
bool LoopNoLonger(const TessHalfEdge* a, const TessHalfEdge* b, int32_t& shorter)
{
    const TessHalfEdge* ea = a;
    const TessHalfEdge* eb = b;
    for (shorter = 1;; ++shorter)
    {
        ea = ea->Lnext;
        eb = eb->Lnext;
        if (ea == a)
            return true;
        if (eb == b)
            return false;
    }
}

void UnlinkFace(TessFace* f)
{
    f->prev->next = f->next;
    f->next->prev = f->prev;
}

void LinkFaceBefore(TessFace* f, TessFace* fNext)
{
    TessFace* fPrev = fNext->prev;
    f->prev = fPrev;
    fPrev->next = f;
    f->next = fNext;
    fNext->prev = f;
}

// Joins the loop of eDel (face fDel) into fKeep. Re-pointing the edges of a long loop is the
// sweep's main cost, so when fDel's loop is the longer one, its record takes over fKeep's
// fields and place in the face list and only fKeep's loop is re-pointed: the mesh ends the same.
void JoinFaces(TessMesh* mesh, TessHalfEdge* eDel, TessHalfEdge* eKeep)
{
    TessFace* fDel = eDel->Lface;
    TessFace* fKeep = eKeep->Lface;
    const int32_t joined = fDel->loopLength + fKeep->loopLength;
    if (fDel->loopLength <= fKeep->loopLength)
    {
        KillFace(mesh, fDel, fKeep);
        fKeep->loopLength = joined;
        return;
    }
    SetLoopFace(eKeep, fDel);
    fDel->loopLength = joined;
    fDel->anEdge = fKeep->anEdge;
    fDel->n = fKeep->n;
    fDel->inside = fKeep->inside;
    UnlinkFace(fDel);
    LinkFaceBefore(fDel, fKeep);
    UnlinkFace(fKeep);
    BucketPoolReturn(mesh->facePool, fKeep);
}

// After a loop split, gives eNewLoop's loop the new face fNew (linked before fOld, taking its
// inside flag) and leaves eOldLoop's loop to fOld with eOldLoop as its edge; like JoinFaces it
// re-points the shorter loop and swaps the records' places when that is the old face's loop.
// fOld's loop length is still the total of the two loops.
void SplitFace(TessFace* fNew, TessHalfEdge* eNewLoop, TessFace* fOld, TessHalfEdge* eOldLoop)
{
    const int32_t total = fOld->loopLength;
    int32_t shorter;
    if (LoopNoLonger(eNewLoop, eOldLoop, shorter))
    {
        MakeFace(fNew, eNewLoop, fOld);
        fOld->anEdge = eOldLoop;
        fOld->loopLength = total - shorter;
        return;
    }
    // fOld's record keeps the long loop in the new face's place; fNew takes the short one.
    LinkFaceBefore(fNew, fOld->next);
    fNew->anEdge = eOldLoop;
    fNew->n = fOld->n;
    fNew->inside = fOld->inside;
    fOld->anEdge = eNewLoop;
    fOld->n = -1;
    fOld->loopLength = total - shorter;
    fNew->loopLength = shorter;
    SetLoopFace(eOldLoop, fNew);
}

// Gives `count` edges from eStart along their loop the face f.
void SetRunFace(TessHalfEdge* eStart, int32_t count, TessFace* f)
{
    for (TessHalfEdge* e = eStart; count > 0; --count, e = e->Lnext)
        e->Lface = f;
}

// The end state of splitting one loop at e's origin and joining the parts again at b's, when
// b lies on the part that does not hold e: the loop is the same face, recorded from a.
bool RejoinsOneLoop(TessHalfEdge* e, TessHalfEdge* a, TessHalfEdge* b)
{
    // The part holding e runs from e to e->Sym, the other from a back to e.
    for (TessHalfEdge *ex = e, *ey = a;;)
    {
        if (ey == b)
            return true;
        if (ex == b)
            return false;
        ex = ex->Lnext;
        ey = ey->Lnext;
        if (ex == a)
            return true;
        if (ey == e)
            return false;
    }
}

// The end state of joining e's two faces fL and fR at its origin and splitting the joined loop
// again at b's, when b lies on one of them: e's loop becomes a new face just before fR's place,
// b's loop keeps fR's place and fields. By how the loops are cut, one new loop holds edges of
// one old face only; the other holds the rest of that face's edges in one run from its start,
// then all of the other face's. Either the run is re-pointed (fL's record takes e's loop) or
// everything else is (fR's record takes it), whichever is fewer edges.
void RejoinTwoFaces(TessHalfEdge* e, TessHalfEdge* a, TessHalfEdge* b, TessFace* fL, TessFace* fR)
{
    const bool eLoopPure = e->Lprev()->Lface == fL;
    TessHalfEdge* pureStart = eLoopPure ? e : b;
    TessHalfEdge* runStart = eLoopPure ? b : a;
    TessHalfEdge* otherStart = eLoopPure ? a : e; // the other face's edges, all in the mixed loop
    TessFace* pureFace = eLoopPure ? fL : fR;
    TessFace* otherFace = eLoopPure ? fR : fL;
    const int32_t pureTotal = pureFace->loopLength;
    const int32_t otherTotal = otherFace->loopLength;

    // The pure loop's length and the run's, from whichever walk ends first.
    int32_t pure, run = 0;
    for (TessHalfEdge *er = runStart, *ep = pureStart;;)
    {
        if (er->Lface != pureFace)
        {
            pure = pureTotal - run;
            break;
        }
        ++run;
        er = er->Lnext;
        ep = ep->Lnext;
        if (ep == pureStart)
        {
            pure = run;
            run = pureTotal - pure;
            break;
        }
    }
    const int32_t mixed = pureTotal + otherTotal - pure;
    const int32_t eLoop = eLoopPure ? pure : mixed;
    const int32_t bLoop = eLoopPure ? mixed : pure;
    const bool moveRun = run <= pure + otherTotal;
    if (moveRun)
        SetRunFace(runStart, run, otherFace);
    else
    {
        SetRunFace(pureStart, pure, otherFace);
        SetRunFace(otherStart, otherTotal, pureFace);
    }

    UnlinkFace(fL);
    if (moveRun)
    {
        // fL's record is the new face of e's loop.
        LinkFaceBefore(fL, fR);
        fL->anEdge = e;
        fL->n = -1;
        fL->inside = fR->inside;
        fL->loopLength = eLoop;
        fR->anEdge = b;
        fR->loopLength = bLoop;
    }
    else
    {
        // fR's record is the new face; fL's takes fR's fields just after it.
        LinkFaceBefore(fL, fR->next);
        fL->anEdge = b;
        fL->n = fR->n;
        fL->inside = fR->inside;
        fL->loopLength = bLoop;
        fR->anEdge = e;
        fR->n = -1;
        fR->loopLength = eLoop;
    }
}
} // namespace

TessMesh* CreateTessMesh(TessAllocator* alloc)
{
    TessMesh* mesh = static_cast<TessMesh*>(alloc->memalloc(alloc->userData, sizeof(TessMesh)));
    if (mesh == nullptr)
        return nullptr;
    TessVertex* v = &mesh->vHead;
    TessFace* f = &mesh->fHead;
    TessHalfEdge* e = &mesh->eHead.e;
    TessHalfEdge* eSym = &mesh->eHead.eSym;
    *v = TessVertex{v, v, nullptr, {0, 0, 0}, 0, 0, 0, -1};
    *f = TessFace{f, f, nullptr, -1, 0, 0};
    InitHalf(e, eSym, e);
    InitHalf(eSym, e, eSym);

    mesh->edgePool = CreateBucketPool(alloc, "Mesh Edges", sizeof(TessEdgePair), ClampTessBucketSize(alloc->meshEdgeBucketSize));
    mesh->vertexPool = CreateBucketPool(alloc, "Mesh Vertices", sizeof(TessVertex), ClampTessBucketSize(alloc->meshVertexBucketSize));
    mesh->facePool = CreateBucketPool(alloc, "Mesh Faces", sizeof(TessFace), ClampTessBucketSize(alloc->meshFaceBucketSize));
    if (mesh->edgePool == nullptr || mesh->vertexPool == nullptr || mesh->facePool == nullptr)
    {
        DestroyTessMesh(alloc, mesh);
        return nullptr;
    }
    return mesh;
}

void DestroyTessMesh(TessAllocator* alloc, TessMesh* mesh)
{
    for (BucketPool* pool : {mesh->edgePool, mesh->vertexPool, mesh->facePool})
        if (pool != nullptr)
            DestroyBucketPool(pool);
    alloc->memfree(alloc->userData, mesh);
}

TessHalfEdge* MakeEdge(TessMesh* mesh)
{
    TessVertex* v1 = BucketPoolTakeAs<TessVertex>(mesh->vertexPool);
    TessVertex* v2 = BucketPoolTakeAs<TessVertex>(mesh->vertexPool);
    TessFace* f = BucketPoolTakeAs<TessFace>(mesh->facePool);
    TessHalfEdge* e = (v1 && v2 && f) ? MakeEdgePair(mesh, &mesh->eHead.e) : nullptr;
    if (e == nullptr)
    {
        if (v1)
            BucketPoolReturn(mesh->vertexPool, v1);
        if (v2)
            BucketPoolReturn(mesh->vertexPool, v2);
        if (f)
            BucketPoolReturn(mesh->facePool, f);
        return nullptr;
    }
    MakeVertex(v1, e, &mesh->vHead);
    MakeVertex(v2, e->Sym, &mesh->vHead);
    MakeFace(f, e, &mesh->fHead);
    return e;
}

bool Splice(TessMesh* mesh, TessHalfEdge* eOrg, TessHalfEdge* eDst)
{
    if (eOrg == eDst)
        return true;
    // New items first, so a failure leaves the mesh as it was.
    TessVertex* newVertex = nullptr;
    TessFace* newFace = nullptr;
    const bool joiningVertices = eDst->Org != eOrg->Org;
    const bool joiningLoops = eDst->Lface != eOrg->Lface;
    if (!joiningVertices && (newVertex = BucketPoolTakeAs<TessVertex>(mesh->vertexPool)) == nullptr)
        return false;
    if (!joiningLoops && (newFace = BucketPoolTakeAs<TessFace>(mesh->facePool)) == nullptr)
    {
        if (newVertex)
            BucketPoolReturn(mesh->vertexPool, newVertex);
        return false;
    }
    if (joiningVertices)
        KillVertex(mesh, eDst->Org, eOrg->Org);
    if (joiningLoops)
        JoinFaces(mesh, eDst, eOrg);
    SpliceRings(eDst, eOrg);
    if (!joiningVertices)
    {
        MakeVertex(newVertex, eDst, eOrg->Org);
        eOrg->Org->anEdge = eOrg;
    }
    if (!joiningLoops)
        SplitFace(newFace, eDst, eOrg->Lface, eOrg);
    return true;
}

bool DeleteEdge(TessMesh* mesh, TessHalfEdge* eDel)
{
    TessHalfEdge* eDelSym = eDel->Sym;
    const bool joiningLoops = eDel->Lface != eDel->Rface();
    TessFace* newFace = nullptr;
    if (!joiningLoops && eDel->Onext != eDel && (newFace = BucketPoolTakeAs<TessFace>(mesh->facePool)) == nullptr)
        return false;

    if (joiningLoops)
        JoinFaces(mesh, eDel, eDelSym);
    if (eDel->Onext == eDel)
        KillVertex(mesh, eDel->Org, nullptr);
    else
    {
        eDel->Rface()->anEdge = eDel->Oprev();
        eDel->Org->anEdge = eDel->Onext;
        TessHalfEdge* eOldLoop = eDel->Oprev();
        SpliceRings(eDel, eOldLoop);
        if (!joiningLoops)
        {
            TessFace* fOld = eDel->Lface;
            TessHalfEdge* eOldEdge = fOld->anEdge;
            SplitFace(newFace, eDel, fOld, eOldEdge);
        }
    }
    // Both halves now run in eDel's loop, which the last splice cuts them out of.
    eDel->Lface->loopLength -= 2;
    if (eDelSym->Onext == eDelSym)
    {
        KillVertex(mesh, eDelSym->Org, nullptr);
        KillFace(mesh, eDelSym->Lface, nullptr);
    }
    else
    {
        eDel->Lface->anEdge = eDelSym->Oprev();
        eDelSym->Org->anEdge = eDelSym->Onext;
        SpliceRings(eDelSym, eDelSym->Oprev());
    }
    KillEdge(mesh, eDel);
    return true;
}

TessHalfEdge* AddEdgeVertex(TessMesh* mesh, TessHalfEdge* eOrg)
{
    TessVertex* newVertex = BucketPoolTakeAs<TessVertex>(mesh->vertexPool);
    if (newVertex == nullptr)
        return nullptr;
    TessHalfEdge* eNew = MakeEdgePair(mesh, eOrg);
    if (eNew == nullptr)
    {
        BucketPoolReturn(mesh->vertexPool, newVertex);
        return nullptr;
    }
    TessHalfEdge* eNewSym = eNew->Sym;
    SpliceRings(eNew, eOrg->Lnext);
    eNew->Org = eOrg->Dst();
    MakeVertex(newVertex, eNewSym, eNew->Org);
    eNew->Lface = eNewSym->Lface = eOrg->Lface;
    eOrg->Lface->loopLength += 2;
    return eNew;
}

TessHalfEdge* SplitEdge(TessMesh* mesh, TessHalfEdge* eOrg)
{
    TessHalfEdge* temp = AddEdgeVertex(mesh, eOrg);
    if (temp == nullptr)
        return nullptr;
    TessHalfEdge* eNew = temp->Sym;
    SpliceRings(eOrg->Sym, eOrg->Sym->Oprev());
    SpliceRings(eOrg->Sym, eNew);
    eOrg->Dst() = eNew->Org;
    eNew->Dst()->anEdge = eNew->Sym;
    eNew->Rface() = eOrg->Rface();
    // One half in each of eOrg's loops.
    --eOrg->Lface->loopLength;
    ++eOrg->Rface()->loopLength;
    eNew->winding = eOrg->winding;
    eNew->Sym->winding = eOrg->Sym->winding;
    return eNew;
}

TessHalfEdge* Connect(TessMesh* mesh, TessHalfEdge* eOrg, TessHalfEdge* eDst)
{
    const bool joiningLoops = eDst->Lface != eOrg->Lface;
    TessFace* newFace = nullptr;
    if (!joiningLoops && (newFace = BucketPoolTakeAs<TessFace>(mesh->facePool)) == nullptr)
        return nullptr;
    TessHalfEdge* eNew = MakeEdgePair(mesh, eOrg);
    if (eNew == nullptr)
    {
        if (newFace)
            BucketPoolReturn(mesh->facePool, newFace);
        return nullptr;
    }
    TessHalfEdge* eNewSym = eNew->Sym;
    if (joiningLoops)
        JoinFaces(mesh, eDst, eOrg);
    SpliceRings(eNew, eOrg->Lnext);
    SpliceRings(eNewSym, eDst);
    eNew->Org = eOrg->Dst();
    eNewSym->Org = eDst->Org;
    eNew->Lface = eNewSym->Lface = eOrg->Lface;
    eOrg->Lface->anEdge = eNewSym;
    eOrg->Lface->loopLength += 2;
    if (!joiningLoops)
        SplitFace(newFace, eNew, eOrg->Lface, eNewSym);
    return eNew;
}

void FlipEdge(TessMesh*, TessHalfEdge* edge)
{
    TessHalfEdge* a0 = edge;
    TessHalfEdge* a1 = a0->Lnext;
    TessHalfEdge* a2 = a1->Lnext;
    TessHalfEdge* b0 = edge->Sym;
    TessHalfEdge* b1 = b0->Lnext;
    TessHalfEdge* b2 = b1->Lnext;
    TessVertex* aOrg = a0->Org;
    TessVertex* aOpp = a2->Org;
    TessVertex* bOrg = b0->Org;
    TessVertex* bOpp = b2->Org;
    TessFace* fa = a0->Lface;
    TessFace* fb = b0->Lface;

    a0->Org = bOpp;
    a0->Onext = b1->Sym;
    b0->Org = aOpp;
    b0->Onext = a1->Sym;
    a2->Onext = b0;
    b2->Onext = a0;
    b1->Onext = a2->Sym;
    a1->Onext = b2->Sym;

    a0->Lnext = a2;
    a2->Lnext = b1;
    b1->Lnext = a0;
    b0->Lnext = b2;
    b2->Lnext = a1;
    a1->Lnext = b0;

    a1->Lface = fb;
    b1->Lface = fa;
    fa->anEdge = a0;
    fb->anEdge = b0;
    if (aOrg->anEdge == a0)
        aOrg->anEdge = b1;
    if (bOrg->anEdge == b0)
        bOrg->anEdge = a1;
}

bool MoveBefore(TessMesh* mesh, TessHalfEdge* e, TessHalfEdge* eNext)
{
    TessHalfEdge* a = e->Oprev();
    // eNext's ring predecessor once e has left the ring.
    TessHalfEdge* b = eNext == e->Onext ? a : eNext->Oprev();
    TessFace* fL = e->Lface;
    TessFace* fR = e->Rface();
    if (a != e && b != e)
    {
        const bool oneLoop = fL == fR && b->Lface == fL && RejoinsOneLoop(e, a, b);
        const bool twoFaces = fL != fR && (b->Lface == fL || b->Lface == fR);
        if (oneLoop || twoFaces)
        {
            SpliceRings(e, a);
            SpliceRings(e, b);
            e->Org->anEdge = a;
            if (oneLoop)
                fL->anEdge = a;
            else
                RejoinTwoFaces(e, a, b, fL, fR);
            return true;
        }
    }
    return Splice(mesh, a, e) && Splice(mesh, eNext->Oprev(), e);
}
