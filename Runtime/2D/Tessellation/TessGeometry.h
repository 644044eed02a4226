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

// The sweep axis A and the distance axis B of the plain and the transposed predicates; inline,
// since the sweep evaluates them at every step.
struct SCoordinate
{
    static float A(const TessVertex* v) { return v->s; }
    static float B(const TessVertex* v) { return v->t; }
};
struct TCoordinate
{
    static float A(const TessVertex* v) { return v->t; }
    static float B(const TessVertex* v) { return v->s; }
};

template <class C>
inline float Eval(const TessVertex* u, const TessVertex* v, const TessVertex* w)
{
    const float gapL = C::A(v) - C::A(u);
    const float gapR = C::A(w) - C::A(v);
    if (gapL + gapR > 0)
    {
        if (gapL < gapR)
            return (C::B(v) - C::B(u)) + (C::B(u) - C::B(w)) * (gapL / (gapL + gapR));
        return (C::B(v) - C::B(w)) + (C::B(w) - C::B(u)) * (gapR / (gapL + gapR));
    }
    return 0;
}

template <class C>
inline float Sign(const TessVertex* u, const TessVertex* v, const TessVertex* w)
{
    const float gapL = C::A(v) - C::A(u);
    const float gapR = C::A(w) - C::A(v);
    if (gapL + gapR > 0)
        return (C::B(v) - C::B(w)) * gapL + (C::B(v) - C::B(u)) * gapR;
    return 0;
}

// Signed t-distance of v above the segment u-w, for u <= v <= w.
inline float EdgeEval(const TessVertex* u, const TessVertex* v, const TessVertex* w) { return Eval<SCoordinate>(u, v, w); }
// The sign of EdgeEval without the division.
inline float EdgeSign(const TessVertex* u, const TessVertex* v, const TessVertex* w) { return Sign<SCoordinate>(u, v, w); }
// The same two with s and t exchanged.
inline float TransEval(const TessVertex* u, const TessVertex* v, const TessVertex* w) { return Eval<TCoordinate>(u, v, w); }
inline float TransSign(const TessVertex* u, const TessVertex* v, const TessVertex* w) { return Sign<TCoordinate>(u, v, w); }
// (s, t) of the crossing of segments o1-d1 and o2-d2, written into v.
void EdgeIntersect(const TessVertex* o1, const TessVertex* d1, const TessVertex* o2, const TessVertex* d2, TessVertex* v);
// u, v, w turn counter-clockwise (or are collinear).
inline bool VertCCW(const TessVertex* u, const TessVertex* v, const TessVertex* w)
{
    return u->s * (v->t - w->t) + v->s * (w->t - u->t) + w->s * (u->t - v->t) >= 0;
}
float InCircle(const TessVertex* q, const TessVertex* q1, const TessVertex* q2, const TessVertex* q3);
} // namespace tess
