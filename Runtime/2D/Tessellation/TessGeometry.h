#pragma once
// The sweep's predicates on projected (s, t) coordinates, in 32-bit floats.
#include "Runtime/2D/Tessellation/TessMesh.h"

namespace tess
{
inline bool VertEq(const TessVertex* u, const TessVertex* v) { return u->s == v->s && u->t == v->t; }
inline bool VertLeq(const TessVertex* u, const TessVertex* v) { return u->s < v->s || (u->s == v->s && u->t <= v->t); }
inline bool TransLeq(const TessVertex* u, const TessVertex* v) { return u->t < v->t || (u->t == v->t && u->s <= v->s); }
inline bool EdgeGoesLeft(TessHalfEdge* e) { return VertLeq(e->Dst(), e->Org); }
inline bool EdgeGoesRight(TessHalfEdge* e) { return VertLeq(e->Org, e->Dst()); }
inline float VertL1Dist(const TessVertex* u, const TessVertex* v)
{
    const float ds = u->s - v->s, dt = u->t - v->t;
    return (ds < 0 ? -ds : ds) + (dt < 0 ? -dt : dt);
}

// Signed t-distance of v above the segment u-w, for u <= v <= w.
float EdgeEval(const TessVertex* u, const TessVertex* v, const TessVertex* w);
// The sign of EdgeEval without the division.
float EdgeSign(const TessVertex* u, const TessVertex* v, const TessVertex* w);
// The same two with s and t exchanged.
float TransEval(const TessVertex* u, const TessVertex* v, const TessVertex* w);
float TransSign(const TessVertex* u, const TessVertex* v, const TessVertex* w);
// (s, t) of the crossing of segments o1-d1 and o2-d2, written into v.
void EdgeIntersect(const TessVertex* o1, const TessVertex* d1, const TessVertex* o2, const TessVertex* d2, TessVertex* v);
// u, v, w turn counter-clockwise (or are collinear).
inline bool VertCCW(const TessVertex* u, const TessVertex* v, const TessVertex* w)
{
    return u->s * (v->t - w->t) + v->s * (w->t - u->t) + w->s * (u->t - v->t) >= 0;
}
float InCircle(const TessVertex* q, const TessVertex* q1, const TessVertex* q2, const TessVertex* q3);
} // namespace tess
