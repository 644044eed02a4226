// The sweep over the mesh: regions in the dictionary between the edges that cross the sweep
// line, crossings turned into vertices, winding numbers into inside flags.
#include <algorithm>
#include "Runtime/2D/Tessellation/EdgeDictionary.h"
#include "Runtime/2D/Tessellation/EventQueue.h"
#include "Runtime/2D/Tessellation/SweepRegion.h"
#include "Runtime/2D/Tessellation/TessGeometry.h"
#include "Runtime/2D/Tessellation/Tessellator.h"

using namespace tess;

namespace
{
[[noreturn]] void Fail() { throw TessFailure(); }

template <class T>
T* Check(T* p)
{
    if (p == nullptr)
        Fail();
    return p;
}
void Check(bool ok)
{
    if (!ok)
        Fail();
}

SweepRegion* RegionBelow(SweepRegion* r) { return r->nodeUp->prev->key; }
SweepRegion* RegionAbove(SweepRegion* r) { return r->nodeUp->next->key; }

bool EdgeLeq(void* frame, SweepRegion* reg1, SweepRegion* reg2)
{
    Tessellator* tess = static_cast<Tessellator*>(frame);
    TessVertex* event = tess->event;
    TessHalfEdge* e1 = reg1->eUp;
    TessHalfEdge* e2 = reg2->eUp;
    if (e1->Dst() == event)
    {
        if (e2->Dst() == event)
        {
            // Two edges right of the sweep line meeting at the event: sort by slope.
            if (VertLeq(e1->Org, e2->Org))
                return EdgeSign(e2->Dst(), e1->Org, e2->Org) <= 0;
            return EdgeSign(e1->Dst(), e2->Org, e1->Org) >= 0;
        }
        return EdgeSign(e2->Dst(), event, e2->Org) <= 0;
    }
    if (e2->Dst() == event)
        return EdgeSign(e1->Dst(), event, e1->Org) >= 0;
    return EdgeEval(e1->Dst(), event, e1->Org) >= EdgeEval(e2->Dst(), event, e2->Org);
}

void AddWinding(TessHalfEdge* eDst, TessHalfEdge* eSrc)
{
    eDst->winding += eSrc->winding;
    eDst->Sym->winding += eSrc->Sym->winding;
}

class Sweep
{
public:
    explicit Sweep(Tessellator* tess) : m_Tess(tess), m_Mesh(tess->mesh) {}
    void ComputeInterior();

private:
    Tessellator* m_Tess;
    TessMesh* m_Mesh;

    void DeleteRegion(SweepRegion* reg)
    {
        reg->eUp->activeRegion = nullptr;
        DictDelete(m_Tess->dict, reg->nodeUp);
        BucketPoolReturn(m_Tess->regionPool, reg);
    }

    void FixUpperEdge(SweepRegion* reg, TessHalfEdge* newEdge)
    {
        Check(DeleteEdge(m_Mesh, reg->eUp));
        reg->fixUpperEdge = false;
        reg->eUp = newEdge;
        newEdge->activeRegion = reg;
    }

    SweepRegion* TopLeftRegion(SweepRegion* reg)
    {
        TessVertex* org = reg->eUp->Org;
        do
            reg = RegionAbove(reg);
        while (reg->eUp->Org == org);
        // A temporary edge above the vertex's left-going edges is replaced by a real one now.
        if (reg->fixUpperEdge)
        {
            TessHalfEdge* e = Check(Connect(m_Mesh, RegionBelow(reg)->eUp->Sym, reg->eUp->Lnext));
            FixUpperEdge(reg, e);
            reg = RegionAbove(reg);
        }
        return reg;
    }

    static SweepRegion* TopRightRegion(SweepRegion* reg)
    {
        TessVertex* dst = reg->eUp->Dst();
        do
            reg = RegionAbove(reg);
        while (reg->eUp->Dst() == dst);
        return reg;
    }

    SweepRegion* AddRegionBelow(SweepRegion* regAbove, TessHalfEdge* eNewUp)
    {
        SweepRegion* regNew = Check(BucketPoolTakeAs<SweepRegion>(m_Tess->regionPool));
        regNew->eUp = eNewUp;
        regNew->nodeUp = DictInsertBefore(m_Tess->dict, regAbove->nodeUp, regNew);
        if (regNew->nodeUp == nullptr)
        {
            BucketPoolReturn(m_Tess->regionPool, regNew);
            Fail();
        }
        regNew->windingNumber = 0;
        regNew->inside = false;
        regNew->fixUpperEdge = false;
        regNew->sentinel = false;
        regNew->dirty = false;
        eNewUp->activeRegion = regNew;
        return regNew;
    }

    void ComputeWinding(SweepRegion* reg)
    {
        reg->windingNumber = RegionAbove(reg)->windingNumber + reg->eUp->winding;
        reg->inside = IsTessWindingInside(m_Tess->windingRule, reg->windingNumber);
    }

    void FinishRegion(SweepRegion* reg)
    {
        TessHalfEdge* e = reg->eUp;
        TessFace* f = e->Lface;
        f->inside = reg->inside;
        f->anEdge = e;
        DeleteRegion(reg);
    }

    TessHalfEdge* FinishLeftRegions(SweepRegion* regFirst, SweepRegion* regLast)
    {
        SweepRegion* regPrev = regFirst;
        TessHalfEdge* ePrev = regFirst->eUp;
        while (regPrev != regLast)
        {
            regPrev->fixUpperEdge = false;
            SweepRegion* reg = RegionBelow(regPrev);
            TessHalfEdge* e = reg->eUp;
            if (e->Org != ePrev->Org)
            {
                if (!reg->fixUpperEdge)
                {
                    FinishRegion(regPrev);
                    break;
                }
                // The lower region's temporary edge becomes a real one to this vertex.
                e = Check(Connect(m_Mesh, ePrev->Lprev(), e->Sym));
                FixUpperEdge(reg, e);
            }
            if (ePrev->Onext != e)
                Check(MoveBefore(m_Mesh, e, ePrev->Onext)); // e follows ePrev around the vertex
            FinishRegion(regPrev);
            ePrev = reg->eUp;
            regPrev = reg;
        }
        return ePrev;
    }

    void AddRightEdges(SweepRegion* regUp, TessHalfEdge* eFirst, TessHalfEdge* eLast, TessHalfEdge* eTopLeft, bool cleanUp)
    {
        TessHalfEdge* e = eFirst;
        do
        {
            AddRegionBelow(regUp, e->Sym);
            e = e->Onext;
        } while (e != eLast);

        if (eTopLeft == nullptr)
            eTopLeft = RegionBelow(regUp)->eUp->Rprev();
        SweepRegion* regPrev = regUp;
        TessHalfEdge* ePrev = eTopLeft;
        bool firstTime = true;
        SweepRegion* reg;
        for (;;)
        {
            reg = RegionBelow(regPrev);
            e = reg->eUp->Sym;
            if (e->Org != ePrev->Org)
                break;
            if (e->Onext != ePrev)
            {
                // Relink e so that it follows ePrev around the vertex, in dictionary order.
                Check(MoveBefore(m_Mesh, e, ePrev));
            }
            reg->windingNumber = regPrev->windingNumber - e->winding;
            reg->inside = IsTessWindingInside(m_Tess->windingRule, reg->windingNumber);
            regPrev->dirty = true;
            if (!firstTime && CheckForRightSplice(regPrev))
            {
                AddWinding(e, ePrev);
                DeleteRegion(regPrev);
                Check(DeleteEdge(m_Mesh, ePrev));
            }
            firstTime = false;
            regPrev = reg;
            ePrev = e;
        }
        regPrev->dirty = true;
        if (cleanUp)
            WalkDirtyRegions(regPrev);
    }

    void SpliceMergeVertices(TessHalfEdge* e1, TessHalfEdge* e2) { Check(Splice(m_Mesh, e1, e2)); }

    static void VertexWeights(TessVertex* isect, const TessVertex* org, const TessVertex* dst)
    {
        const float t1 = VertL1Dist(org, isect);
        const float t2 = VertL1Dist(dst, isect);
        const float w0 = 0.5f * t2 / (t1 + t2);
        const float w1 = 0.5f * t1 / (t1 + t2);
        for (int i = 0; i < 3; ++i)
            isect->coords[i] += w0 * org->coords[i] + w1 * dst->coords[i];
    }

    static void GetIntersectData(TessVertex* isect, const TessVertex* orgUp, const TessVertex* dstUp, const TessVertex* orgLo, const TessVertex* dstLo)
    {
        isect->coords[0] = isect->coords[1] = isect->coords[2] = 0;
        VertexWeights(isect, orgUp, dstUp);
        VertexWeights(isect, orgLo, dstLo);
    }

    // A vertex split off an edge and moved to the event's position takes its coordinates too.
    void MoveToEvent(TessVertex* v)
    {
        const TessVertex* event = m_Tess->event;
        v->s = event->s;
        v->t = event->t;
        for (int i = 0; i < 3; ++i)
            v->coords[i] = event->coords[i];
    }

    bool CheckForRightSplice(SweepRegion* regUp)
    {
        SweepRegion* regLo = RegionBelow(regUp);
        TessHalfEdge* eUp = regUp->eUp;
        TessHalfEdge* eLo = regLo->eUp;
        if (VertLeq(eUp->Org, eLo->Org))
        {
            if (EdgeSign(eLo->Dst(), eUp->Org, eLo->Org) > 0)
                return false;
            if (!VertEq(eUp->Org, eLo->Org))
            {
                // eUp's right end lies on eLo: split eLo there.
                Check(SplitEdge(m_Mesh, eLo->Sym));
                Check(Splice(m_Mesh, eUp, eLo->Oprev()));
                regUp->dirty = regLo->dirty = true;
            }
            else if (eUp->Org != eLo->Org)
            {
                EventQueueRemove(m_Tess->pq, eUp->Org->pqHandle);
                SpliceMergeVertices(eLo->Oprev(), eUp);
            }
        }
        else
        {
            if (EdgeSign(eUp->Dst(), eLo->Org, eUp->Org) < 0)
                return false;
            RegionAbove(regUp)->dirty = regUp->dirty = true;
            Check(SplitEdge(m_Mesh, eUp->Sym));
            Check(Splice(m_Mesh, eLo->Oprev(), eUp));
        }
        return true;
    }

    bool CheckForLeftSplice(SweepRegion* regUp)
    {
        SweepRegion* regLo = RegionBelow(regUp);
        TessHalfEdge* eUp = regUp->eUp;
        TessHalfEdge* eLo = regLo->eUp;
        if (VertLeq(eUp->Dst(), eLo->Dst()))
        {
            if (EdgeSign(eUp->Dst(), eLo->Dst(), eUp->Org) < 0)
                return false;
            RegionAbove(regUp)->dirty = regUp->dirty = true;
            TessHalfEdge* e = Check(SplitEdge(m_Mesh, eUp));
            Check(Splice(m_Mesh, eLo->Sym, e));
            e->Lface->inside = regUp->inside;
        }
        else
        {
            if (EdgeSign(eLo->Dst(), eUp->Dst(), eLo->Org) > 0)
                return false;
            regUp->dirty = regLo->dirty = true;
            TessHalfEdge* e = Check(SplitEdge(m_Mesh, eLo));
            Check(Splice(m_Mesh, eUp->Lnext, eLo->Sym));
            e->Rface()->inside = regUp->inside;
        }
        return true;
    }

    // True when the walk of dirty regions is finished (the event was processed again).
    bool CheckForIntersect(SweepRegion* regUp)
    {
        SweepRegion* regLo = RegionBelow(regUp);
        TessHalfEdge* eUp = regUp->eUp;
        TessHalfEdge* eLo = regLo->eUp;
        TessVertex* orgUp = eUp->Org;
        TessVertex* orgLo = eLo->Org;
        TessVertex* dstUp = eUp->Dst();
        TessVertex* dstLo = eLo->Dst();
        TessVertex* event = m_Tess->event;

        if (orgUp == orgLo)
            return false;
        const float tMinUp = std::min(orgUp->t, dstUp->t);
        const float tMaxLo = std::max(orgLo->t, dstLo->t);
        if (tMinUp > tMaxLo)
            return false;
        if (VertLeq(orgUp, orgLo))
        {
            if (EdgeSign(dstLo, orgUp, orgLo) > 0)
                return false;
        }
        else if (EdgeSign(dstUp, orgLo, orgUp) < 0)
            return false;

        TessVertex isect;
        EdgeIntersect(dstUp, orgUp, dstLo, orgLo, &isect);
        // Rounding may put the crossing left of the sweep line or right of both edges.
        if (VertLeq(&isect, event))
        {
            isect.s = event->s;
            isect.t = event->t;
        }
        TessVertex* orgMin = VertLeq(orgUp, orgLo) ? orgUp : orgLo;
        if (VertLeq(orgMin, &isect))
        {
            isect.s = orgMin->s;
            isect.t = orgMin->t;
        }
        if (VertEq(&isect, orgUp) || VertEq(&isect, orgLo))
        {
            CheckForRightSplice(regUp);
            return false;
        }

        if ((!VertEq(dstUp, event) && EdgeSign(dstUp, event, &isect) >= 0) || (!VertEq(dstLo, event) && EdgeSign(dstLo, event, &isect) <= 0))
        {
            // The crossing lies on the wrong side of the event.
            if (dstLo == event)
            {
                Check(SplitEdge(m_Mesh, eUp->Sym));
                Check(Splice(m_Mesh, eLo->Sym, eUp));
                regUp = TopLeftRegion(regUp);
                eUp = RegionBelow(regUp)->eUp;
                FinishLeftRegions(RegionBelow(regUp), regLo);
                AddRightEdges(regUp, eUp->Oprev(), eUp, eUp, true);
                return true;
            }
            if (dstUp == event)
            {
                Check(SplitEdge(m_Mesh, eLo->Sym));
                Check(Splice(m_Mesh, eUp->Lnext, eLo->Oprev()));
                regLo = regUp;
                regUp = TopRightRegion(regUp);
                TessHalfEdge* e = RegionBelow(regUp)->eUp->Rprev();
                regLo->eUp = eLo->Oprev();
                eLo = FinishLeftRegions(regLo, nullptr);
                AddRightEdges(regUp, eLo->Onext, eUp->Rprev(), e, true);
                return true;
            }
            if (EdgeSign(dstUp, event, &isect) >= 0)
            {
                RegionAbove(regUp)->dirty = regUp->dirty = true;
                Check(SplitEdge(m_Mesh, eUp->Sym));
                MoveToEvent(eUp->Org);
            }
            if (EdgeSign(dstLo, event, &isect) <= 0)
            {
                regUp->dirty = regLo->dirty = true;
                Check(SplitEdge(m_Mesh, eLo->Sym));
                MoveToEvent(eLo->Org);
            }
            return false;
        }

        // A proper crossing: split both edges and join them at a new vertex.
        Check(SplitEdge(m_Mesh, eUp->Sym));
        Check(SplitEdge(m_Mesh, eLo->Sym));
        Check(Splice(m_Mesh, eLo->Oprev(), eUp));
        eUp->Org->s = isect.s;
        eUp->Org->t = isect.t;
        eUp->Org->pqHandle = EventQueueInsert(&m_Tess->alloc, m_Tess->pq, eUp->Org);
        if (eUp->Org->pqHandle == kTessInvalidHandle)
            Fail();
        GetIntersectData(eUp->Org, orgUp, dstUp, orgLo, dstLo);
        RegionAbove(regUp)->dirty = regUp->dirty = regLo->dirty = true;
        return false;
    }

    void WalkDirtyRegions(SweepRegion* regUp)
    {
        SweepRegion* regLo = RegionBelow(regUp);
        for (;;)
        {
            while (regLo->dirty)
            {
                regUp = regLo;
                regLo = RegionBelow(regLo);
            }
            if (!regUp->dirty)
            {
                regLo = regUp;
                regUp = RegionAbove(regUp);
                if (regUp == nullptr || !regUp->dirty)
                    return;
            }
            regUp->dirty = false;
            TessHalfEdge* eUp = regUp->eUp;
            TessHalfEdge* eLo = regLo->eUp;
            if (eUp->Dst() != eLo->Dst())
            {
                if (CheckForLeftSplice(regUp))
                {
                    // A temporary edge that took part in the splice is no longer needed.
                    if (regLo->fixUpperEdge)
                    {
                        DeleteRegion(regLo);
                        Check(DeleteEdge(m_Mesh, eLo));
                        regLo = RegionBelow(regUp);
                        eLo = regLo->eUp;
                    }
                    else if (regUp->fixUpperEdge)
                    {
                        DeleteRegion(regUp);
                        Check(DeleteEdge(m_Mesh, eUp));
                        regUp = RegionAbove(regLo);
                        eUp = regUp->eUp;
                    }
                }
            }
            if (eUp->Org != eLo->Org)
            {
                if (eUp->Dst() != eLo->Dst() && !regUp->fixUpperEdge && !regLo->fixUpperEdge &&
                    (eUp->Dst() == m_Tess->event || eLo->Dst() == m_Tess->event))
                {
                    if (CheckForIntersect(regUp))
                        return;
                }
                else
                    CheckForRightSplice(regUp);
            }
            if (eUp->Org == eLo->Org && eUp->Dst() == eLo->Dst())
            {
                // A doubled edge: keep one with both windings.
                AddWinding(eLo, eUp);
                DeleteRegion(regUp);
                Check(DeleteEdge(m_Mesh, eUp));
                regUp = RegionAbove(regLo);
            }
        }
    }

    void ConnectRightVertex(SweepRegion* regUp, TessHalfEdge* eBottomLeft)
    {
        TessHalfEdge* eTopLeft = eBottomLeft->Onext;
        SweepRegion* regLo = RegionBelow(regUp);
        TessHalfEdge* eUp = regUp->eUp;
        TessHalfEdge* eLo = regLo->eUp;
        bool degenerate = false;

        if (eUp->Dst() != eLo->Dst())
            CheckForIntersect(regUp);

        // The vertex may now lie on an edge's right end: splice it in instead of connecting.
        if (VertEq(eUp->Org, m_Tess->event))
        {
            Check(Splice(m_Mesh, eTopLeft->Oprev(), eUp));
            regUp = TopLeftRegion(regUp);
            eTopLeft = RegionBelow(regUp)->eUp;
            FinishLeftRegions(RegionBelow(regUp), regLo);
            degenerate = true;
        }
        if (VertEq(eLo->Org, m_Tess->event))
        {
            Check(Splice(m_Mesh, eBottomLeft, eLo->Oprev()));
            eBottomLeft = FinishLeftRegions(regLo, nullptr);
            degenerate = true;
        }
        if (degenerate)
        {
            AddRightEdges(regUp, eBottomLeft->Onext, eTopLeft, eTopLeft, true);
            return;
        }

        // A temporary edge to the nearer right end keeps the region below monotone.
        TessHalfEdge* eNew = VertLeq(eLo->Org, eUp->Org) ? eLo->Oprev() : eUp;
        eNew = Check(Connect(m_Mesh, eBottomLeft->Lprev(), eNew));
        AddRightEdges(regUp, eNew, eNew->Onext, eNew->Onext, false);
        eNew->Sym->activeRegion->fixUpperEdge = true;
        WalkDirtyRegions(regUp);
    }

    void ConnectLeftDegenerate(SweepRegion* regUp, TessVertex* vEvent)
    {
        TessHalfEdge* e = regUp->eUp;
        if (VertEq(e->Org, vEvent))
        {
            // e's right end is still in the queue: merge now, process when it comes out.
            SpliceMergeVertices(e, vEvent->anEdge);
            return;
        }
        if (!VertEq(e->Dst(), vEvent))
        {
            // The vertex lies inside e: split e there and process again.
            Check(SplitEdge(m_Mesh, e->Sym));
            if (regUp->fixUpperEdge)
            {
                Check(DeleteEdge(m_Mesh, e->Onext));
                regUp->fixUpperEdge = false;
            }
            Check(Splice(m_Mesh, vEvent->anEdge, e));
            SweepEvent(vEvent);
            return;
        }
        // The vertex coincides with e's already processed left end.
        regUp = TopRightRegion(regUp);
        SweepRegion* reg = RegionBelow(regUp);
        TessHalfEdge* eTopRight = reg->eUp->Sym;
        TessHalfEdge* eTopLeft = eTopRight->Onext;
        TessHalfEdge* eLast = eTopLeft;
        if (reg->fixUpperEdge)
        {
            // That vertex's only right-going edge was temporary.
            DeleteRegion(reg);
            Check(DeleteEdge(m_Mesh, eTopRight));
            eTopRight = eTopLeft->Oprev();
        }
        Check(Splice(m_Mesh, vEvent->anEdge, eTopRight));
        if (!EdgeGoesLeft(eTopLeft))
            eTopLeft = nullptr;
        AddRightEdges(regUp, eTopRight->Onext, eLast, eTopLeft, true);
    }

    void ConnectLeftVertex(TessVertex* vEvent)
    {
        SweepRegion probe{};
        probe.eUp = vEvent->anEdge->Sym;
        SweepRegion* regUp = DictSearch(m_Tess->dict, &probe)->key;
        if (regUp == nullptr)
            return;
        SweepRegion* regLo = RegionBelow(regUp);
        if (regLo == nullptr)
            return;
        TessHalfEdge* eUp = regUp->eUp;
        TessHalfEdge* eLo = regLo->eUp;

        if (EdgeSign(eUp->Dst(), vEvent, eUp->Org) == 0)
        {
            ConnectLeftDegenerate(regUp, vEvent);
            return;
        }
        SweepRegion* reg = VertLeq(eLo->Dst(), eUp->Dst()) ? regUp : regLo;
        if (regUp->inside || reg->fixUpperEdge)
        {
            TessHalfEdge* eNew;
            if (reg == regUp)
                eNew = Check(Connect(m_Mesh, vEvent->anEdge->Sym, eUp->Lnext));
            else
                eNew = Check(Connect(m_Mesh, eLo->Dnext(), vEvent->anEdge))->Sym;
            if (reg->fixUpperEdge)
                FixUpperEdge(reg, eNew);
            else
                ComputeWinding(AddRegionBelow(regUp, eNew));
            SweepEvent(vEvent);
        }
        else
            AddRightEdges(regUp, vEvent->anEdge, vEvent->anEdge, nullptr, true);
    }

    void SweepEvent(TessVertex* vEvent)
    {
        m_Tess->event = vEvent;
        TessHalfEdge* e = vEvent->anEdge;
        while (e->activeRegion == nullptr)
        {
            e = e->Onext;
            if (e == vEvent->anEdge)
            {
                ConnectLeftVertex(vEvent);
                return;
            }
        }
        SweepRegion* regUp = TopLeftRegion(e->activeRegion);
        SweepRegion* reg = RegionBelow(regUp);
        TessHalfEdge* eTopLeft = reg->eUp;
        TessHalfEdge* eBottomLeft = FinishLeftRegions(reg, nullptr);
        if (eBottomLeft->Onext == eTopLeft)
            ConnectRightVertex(regUp, eBottomLeft);
        else
            AddRightEdges(regUp, eBottomLeft->Onext, eTopLeft, eTopLeft, true);
    }

    void AddSentinel(float smin, float smax, float t)
    {
        SweepRegion* reg = Check(BucketPoolTakeAs<SweepRegion>(m_Tess->regionPool));
        TessHalfEdge* e = MakeEdge(m_Mesh);
        if (e == nullptr)
        {
            BucketPoolReturn(m_Tess->regionPool, reg);
            Fail();
        }
        e->Org->s = smax;
        e->Org->t = t;
        e->Dst()->s = smin;
        e->Dst()->t = t;
        m_Tess->event = e->Dst();
        reg->eUp = e;
        reg->windingNumber = 0;
        reg->inside = false;
        reg->fixUpperEdge = false;
        reg->sentinel = true;
        reg->dirty = false;
        reg->nodeUp = DictInsert(m_Tess->dict, reg);
        if (reg->nodeUp == nullptr)
        {
            BucketPoolReturn(m_Tess->regionPool, reg);
            Fail();
        }
    }

    void RemoveDegenerateEdges()
    {
        TessHalfEdge* eHead = &m_Mesh->eHead.e;
        TessHalfEdge* eNext;
        for (TessHalfEdge* e = eHead->next; e != eHead; e = eNext)
        {
            eNext = e->next;
            TessHalfEdge* eLnext = e->Lnext;
            if (VertEq(e->Org, e->Dst()) && e->Lnext->Lnext != e)
            {
                // A zero-length edge in a loop of three or more: merge its ends.
                SpliceMergeVertices(eLnext, e);
                Check(DeleteEdge(m_Mesh, e));
                e = eLnext;
                eLnext = e->Lnext;
            }
            if (eLnext->Lnext == e)
            {
                // A loop of one or two edges encloses nothing.
                if (eLnext != e)
                {
                    if (eLnext == eNext || eLnext == eNext->Sym)
                        eNext = eNext->next;
                    Check(DeleteEdge(m_Mesh, eLnext));
                }
                if (e == eNext || e == eNext->Sym)
                    eNext = eNext->next;
                Check(DeleteEdge(m_Mesh, e));
            }
        }
    }

    void InitEventQueue()
    {
        TessVertex* vHead = &m_Mesh->vHead;
        int64_t vertexCount = 0;
        for (TessVertex* v = vHead->next; v != vHead; v = v->next)
            ++vertexCount;
        vertexCount += std::max(8, m_Tess->alloc.extraVertices);
        if (vertexCount > INT32_MAX / 2)
            Fail();
        m_Tess->pq = Check(CreateEventQueue(&m_Tess->alloc, int32_t(vertexCount), TessVertexOrder));
        for (TessVertex* v = vHead->next; v != vHead; v = v->next)
        {
            v->pqHandle = EventQueueInsert(&m_Tess->alloc, m_Tess->pq, v);
            if (v->pqHandle == kTessInvalidHandle)
                Fail();
        }
        Check(EventQueueInit(&m_Tess->alloc, m_Tess->pq));
    }

    void InitEdgeDict()
    {
        m_Tess->dict = Check(CreateEdgeDictionary(&m_Tess->alloc, m_Tess, EdgeLeq));
        const float w = (m_Tess->bmax[0] - m_Tess->bmin[0]) + 0.01f;
        const float h = (m_Tess->bmax[1] - m_Tess->bmin[1]) + 0.01f;
        const float smin = m_Tess->bmin[0] - w;
        const float smax = m_Tess->bmax[0] + w;
        AddSentinel(smin, smax, m_Tess->bmin[1] - h);
        AddSentinel(smin, smax, m_Tess->bmax[1] + h);
    }

    void DoneEdgeDict()
    {
        while (SweepRegion* reg = DictMin(m_Tess->dict)->key)
            DeleteRegion(reg);
        DestroyEdgeDictionary(&m_Tess->alloc, m_Tess->dict);
        m_Tess->dict = nullptr;
    }

    void RemoveDegenerateFaces()
    {
        TessFace* fNext;
        for (TessFace* f = m_Mesh->fHead.next; f != &m_Mesh->fHead; f = fNext)
        {
            fNext = f->next;
            TessHalfEdge* e = f->anEdge;
            if (e->Lnext->Lnext == e)
            {
                AddWinding(e->Onext, e);
                Check(DeleteEdge(m_Mesh, e));
            }
        }
    }
};

void Sweep::ComputeInterior()
{
    RemoveDegenerateEdges();
    InitEventQueue();
    InitEdgeDict();
    while (TessVertex* v = EventQueueExtractMin(m_Tess->pq))
    {
        v->pqHandle = kTessInvalidHandle;
        // Every vertex at one position forms one event.
        for (;;)
        {
            TessVertex* vNext = EventQueueMinimum(m_Tess->pq);
            if (vNext == nullptr || !VertEq(vNext, v))
                break;
            vNext = EventQueueExtractMin(m_Tess->pq);
            vNext->pqHandle = kTessInvalidHandle;
            SpliceMergeVertices(v->anEdge, vNext->anEdge);
        }
        SweepEvent(v);
    }
    DoneEdgeDict();
    DestroyEventQueue(&m_Tess->alloc, m_Tess->pq);
    m_Tess->pq = nullptr;
    RemoveDegenerateFaces();
}
} // namespace

bool IsTessWindingInside(int windingRule, int n)
{
    switch (windingRule)
    {
        case kTessWindingOdd: return (n & 1) != 0;
        case kTessWindingNonZero: return n != 0;
        case kTessWindingPositive: return n > 0;
        case kTessWindingNegative: return n < 0;
        case kTessWindingAbsGeqTwo: return n >= 2 || n <= -2;
        default: return false;
    }
}

void ComputeTessInterior(Tessellator* tess)
{
    Sweep(tess).ComputeInterior();
}
