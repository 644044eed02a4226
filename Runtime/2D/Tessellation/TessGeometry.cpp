#include "Runtime/2D/Tessellation/TessGeometry.h"
#include <utility>

namespace tess
{
namespace
{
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
