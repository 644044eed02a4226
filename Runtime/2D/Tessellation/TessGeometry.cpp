#include "Runtime/2D/Tessellation/TessGeometry.h"
#include <utility>

namespace tess
{
namespace
{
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

// A is the sweep coordinate, B the distance coordinate.
template <class C>
float Eval(const TessVertex* u, const TessVertex* v, const TessVertex* w)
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
float Sign(const TessVertex* u, const TessVertex* v, const TessVertex* w)
{
    const float gapL = C::A(v) - C::A(u);
    const float gapR = C::A(w) - C::A(v);
    if (gapL + gapR > 0)
        return (C::B(v) - C::B(w)) * gapL + (C::B(v) - C::B(u)) * gapR;
    return 0;
}

template <class C>
bool Leq(const TessVertex* u, const TessVertex* v)
{
    return C::A(u) < C::A(v) || (C::A(u) == C::A(v) && C::B(u) <= C::B(v));
}

float Interpolate(float a, float x, float b, float y)
{
    a = a < 0 ? 0 : a;
    b = b < 0 ? 0 : b;
    if (a <= b)
        return b == 0 ? (x + y) / 2 : x + (y - x) * (a / (a + b));
    return y + (x - y) * (b / (a + b));
}

// The crossing's coordinate along C's sweep axis.
template <class C>
float Intersect(const TessVertex* o1, const TessVertex* d1, const TessVertex* o2, const TessVertex* d2)
{
    if (!Leq<C>(o1, d1))
        std::swap(o1, d1);
    if (!Leq<C>(o2, d2))
        std::swap(o2, d2);
    if (!Leq<C>(o1, o2))
    {
        std::swap(o1, o2);
        std::swap(d1, d2);
    }
    if (!Leq<C>(o2, d1))
        return (C::A(o2) + C::A(d1)) / 2;
    if (Leq<C>(d1, d2))
    {
        float z1 = Eval<C>(o1, o2, d1);
        float z2 = Eval<C>(o2, d1, d2);
        if (z1 + z2 < 0)
        {
            z1 = -z1;
            z2 = -z2;
        }
        return Interpolate(z1, C::A(o2), z2, C::A(d1));
    }
    float z1 = Sign<C>(o1, o2, d1);
    float z2 = -Sign<C>(o1, d2, d1);
    if (z1 + z2 < 0)
    {
        z1 = -z1;
        z2 = -z2;
    }
    return Interpolate(z1, C::A(o2), z2, C::A(d2));
}
} // namespace

float EdgeEval(const TessVertex* u, const TessVertex* v, const TessVertex* w) { return Eval<SCoordinate>(u, v, w); }
float EdgeSign(const TessVertex* u, const TessVertex* v, const TessVertex* w) { return Sign<SCoordinate>(u, v, w); }
float TransEval(const TessVertex* u, const TessVertex* v, const TessVertex* w) { return Eval<TCoordinate>(u, v, w); }
float TransSign(const TessVertex* u, const TessVertex* v, const TessVertex* w) { return Sign<TCoordinate>(u, v, w); }

void EdgeIntersect(const TessVertex* o1, const TessVertex* d1, const TessVertex* o2, const TessVertex* d2, TessVertex* v)
{
    v->s = Intersect<SCoordinate>(o1, d1, o2, d2);
    v->t = Intersect<TCoordinate>(o1, d1, o2, d2);
}

float InCircle(const TessVertex* q, const TessVertex* q1, const TessVertex* q2, const TessVertex* q3)
{
    const float as = q1->s - q->s, at = q1->t - q->t;
    const float bs = q2->s - q->s, bt = q2->t - q->t;
    const float cs = q3->s - q->s, ct = q3->t - q->t;
    const float bxc = bs * ct - cs * bt;
    const float cxa = cs * at - as * ct;
    const float axb = as * bt - bs * at;
    return (as * as + at * at) * bxc + (bs * bs + bt * bt) * cxa + (cs * cs + ct * ct) * axb;
}
} // namespace tess
