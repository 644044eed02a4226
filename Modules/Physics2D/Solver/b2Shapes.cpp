#include "Modules/Physics2D/Solver/b2Shapes.h"
#include <cstring>
#include <new>
#include "Modules/Physics2D/Solver/b2Allocators.h"
#include "Runtime/Memory/MemoryMacros.h"

int32_t b2Shape::GetBlockSize() const
{
    switch (m_type)
    {
        case e_circle: return int32_t(sizeof(b2CircleShape));
        case e_edge: return int32_t(sizeof(b2EdgeShape));
        case e_polygon: return int32_t(sizeof(b2PolygonShape));
        case e_chain: return int32_t(sizeof(b2ChainShape));
        case e_capsule: return int32_t(sizeof(b2CapsuleShape));
        default: return 0;
    }
}

namespace
{
b2Vec2 ClosestPointOnSegment(b2Vec2 p, b2Vec2 a, b2Vec2 b)
{
    b2Vec2 e = b - a;
    float ee = b2Dot(e, e);
    if (ee < 1.4210855e-14f)
        return a;
    float t = b2Clamp(b2Dot(p - a, e) / ee, 0.0f, 1.0f);
    return a + t * e;
}

b2Vec2 UnitRightPerp(b2Vec2 d)
{
    b2Vec2 n(d.y, -d.x);
    n.Normalize();
    return n;
}

void SegmentAABB(b2AABB* aabb, b2Vec2 v1, b2Vec2 v2, float r)
{
    b2Vec2 ext(r, r);
    aabb->lowerBound = b2Min(v1, v2) - ext;
    aabb->upperBound = b2Max(v1, v2) + ext;
}
}

bool b2PointInCapsule(b2Vec2 p, b2Vec2 c1, b2Vec2 c2, float r)
{
    return b2DistanceSquared(p, ClosestPointOnSegment(p, c1, c2)) <= r * r;
}

bool b2RayCastCapsule(b2RayCastOutput* output, const b2RayCastInput& input, b2Vec2 c1, b2Vec2 c2, float r)
{
    b2Vec2 p1 = input.p1;
    if (b2PointInCapsule(p1, c1, c2, r))
        return false;

    b2Vec2 d = input.p2 - p1;
    b2Vec2 A = c2 - c1;
    float side = b2Cross(A, c1 - p1);
    float AA = b2Dot(A, A);
    if (side * side > AA * r * r)
    {
        // p1 is off to one side of the axis: only the facing flank can be hit first.
        b2Vec2 n = (r / std::sqrt(AA)) * b2Vec2(A.y, -A.x);
        b2Vec2 start, end;
        if (side < 0.0f)
        {
            start = c2 - n;
            end = c1 - n;
        }
        else
        {
            start = c1 + n;
            end = c2 + n;
        }
        b2Vec2 D = end - start;
        float h = b2Cross(d, D);
        if (h < -1.1920929e-5f)
        {
            float a = b2Cross(p1 - start, D);
            float mu = b2Cross(p1 - start, d);
            if (a >= 0.0f && a <= input.maxFraction * -h && mu >= 1.1920929e-5f * h && mu <= -1.0000119f * h)
            {
                output->fraction = a / -h;
                output->normal = UnitRightPerp(D);
                return true;
            }
        }
    }

    float dd = b2Dot(d, d);
    if (dd < b2_epsilon)
        return false;
    b2Vec2 centers[2];
    if (b2DistanceSquared(p1, c1) <= b2DistanceSquared(p1, c2))
    {
        centers[0] = c1;
        centers[1] = c2;
    }
    else
    {
        centers[0] = c2;
        centers[1] = c1;
    }
    for (b2Vec2 c : centers)
    {
        b2Vec2 s = p1 - c;
        float b = b2Dot(s, d);
        float sigma = b * b - dd * (b2Dot(s, s) - r * r);
        if (sigma < 0.0f)
            continue;
        float t = -(b + std::sqrt(sigma));
        if (t >= 0.0f && t <= input.maxFraction * dd)
        {
            output->fraction = t / dd;
            b2Vec2 n = s + output->fraction * d;
            n.Normalize();
            output->normal = n;
            return true;
        }
    }
    return false;
}

// ---- circle ----

b2Shape* b2CircleShape::Clone(b2BlockAllocator* allocator) const
{
    void* mem = allocator->Allocate(int32_t(sizeof(b2CircleShape)));
    return new (mem) b2CircleShape(*this);
}

bool b2CircleShape::TestPoint(const b2Transform& xf, b2Vec2 p) const
{
    b2Vec2 d = p - b2Mul(xf, m_p);
    return b2Dot(d, d) <= m_radius * m_radius;
}

bool b2CircleShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t) const
{
    b2Vec2 s = input.p1 - b2Mul(xf, m_p);
    b2Vec2 r = input.p2 - input.p1;
    float rr = b2Dot(r, r);
    if (rr < b2_epsilon)
        return false;
    float c = b2Dot(s, r);
    float sigma = c * c - rr * (b2Dot(s, s) - m_radius * m_radius);
    if (sigma < 0.0f)
        return false;
    float a = -(c + std::sqrt(sigma));
    if (a >= 0.0f && a <= input.maxFraction * rr)
    {
        output->fraction = a / rr;
        b2Vec2 n = s + output->fraction * r;
        n.Normalize();
        output->normal = n;
        return true;
    }
    return false;
}

void b2CircleShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t, bool) const
{
    b2Vec2 p = b2Mul(xf, m_p);
    aabb->lowerBound.Set(p.x - m_radius, p.y - m_radius);
    aabb->upperBound.Set(p.x + m_radius, p.y + m_radius);
}

void b2CircleShape::ComputeMass(b2MassData* massData, float density) const
{
    float area = b2_pi * m_radius * m_radius;
    massData->mass = density * area;
    massData->center = m_p;
    massData->I = massData->mass * (0.5f * m_radius * m_radius + b2Dot(m_p, m_p));
    massData->area = area;
}

// ---- edge ----

b2EdgeShape::b2EdgeShape()
{
    m_type = e_edge;
    m_radius = b2GetSolverTuning().contactOffset;
    m_vertex0.SetZero();
    m_vertex1.SetZero();
    m_vertex2.SetZero();
    m_vertex3.SetZero();
    m_hasVertex0 = false;
    m_hasVertex3 = false;
}

void b2EdgeShape::Set(b2Vec2 v1, b2Vec2 v2)
{
    m_vertex1 = v1;
    m_vertex2 = v2;
    m_hasVertex0 = false;
    m_hasVertex3 = false;
}

b2Shape* b2EdgeShape::Clone(b2BlockAllocator* allocator) const
{
    void* mem = allocator->Allocate(int32_t(sizeof(b2EdgeShape)));
    return new (mem) b2EdgeShape(*this);
}

bool b2EdgeShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t) const
{
    if (b2IsRounded(m_radius))
        return b2RayCastCapsule(output, input, b2Mul(xf, m_vertex1), b2Mul(xf, m_vertex2), m_radius - b2GetSolverTuning().contactOffset);

    b2Vec2 p1 = b2MulT(xf, input.p1);
    b2Vec2 p2 = b2MulT(xf, input.p2);
    b2Vec2 w1 = m_vertex1, w2 = m_vertex2;
    b2Vec2 d = p2 - p1;
    float s1 = b2Cross(d, w1 - p1);
    float s2 = b2Cross(d, w2 - p1);
    if (s1 * s2 > 0.0f)
        return false;
    float a3 = b2Cross(w1 - p1, w2 - p1);
    float a4 = b2Cross(w1 - p2, w2 - p2);
    if (!(a3 * a4 < 0.0f))
        return false;
    output->fraction = a3 / (a3 - a4);
    b2Vec2 n = UnitRightPerp(w2 - w1);
    if (b2Dot(n, w1 - p1) > 0.0f)
        n = -n;
    output->normal = b2Mul(xf.q, n);
    return true;
}

void b2EdgeShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t, bool includeRadius) const
{
    SegmentAABB(aabb, b2Mul(xf, m_vertex1), b2Mul(xf, m_vertex2), includeRadius ? GetEdgeRadius() : 0.0f);
}

void b2EdgeShape::ComputeMass(b2MassData* massData, float) const
{
    massData->mass = 0.0f;
    massData->center = 0.5f * (m_vertex1 + m_vertex2);
    massData->I = 0.0f;
    massData->area = 0.0f;
}

// ---- polygon ----

b2PolygonShape::b2PolygonShape()
{
    m_type = e_polygon;
    m_radius = b2GetSolverTuning().contactOffset;
    m_count = 0;
    m_centroid.SetZero();
}

b2Shape* b2PolygonShape::Clone(b2BlockAllocator* allocator) const
{
    void* mem = allocator->Allocate(int32_t(sizeof(b2PolygonShape)));
    return new (mem) b2PolygonShape(*this);
}

void b2PolygonShape::SetAsUnitBox()
{
    m_count = 4;
    m_vertices[0].Set(-1.0f, -1.0f);
    m_vertices[1].Set(1.0f, -1.0f);
    m_vertices[2].Set(1.0f, 1.0f);
    m_vertices[3].Set(-1.0f, 1.0f);
    m_normals[0].Set(0.0f, -1.0f);
    m_normals[1].Set(1.0f, 0.0f);
    m_normals[2].Set(0.0f, 1.0f);
    m_normals[3].Set(-1.0f, 0.0f);
    m_centroid.SetZero();
}

void b2PolygonShape::SetAsSegment(b2Vec2 p1, b2Vec2 p2)
{
    m_count = 2;
    m_vertices[0] = p1;
    m_vertices[1] = p2;
    m_centroid = 0.5f * (p1 + p2);
    m_normals[0] = UnitRightPerp(p2 - p1);
    m_normals[1] = -m_normals[0];
}

void b2PolygonShape::Set(const b2Vec2* points, int32_t count)
{
    if (count < 3)
    {
        SetAsUnitBox();
        return;
    }
    int32_t n = b2Min(count, b2_maxPolygonVertices);

    b2Vec2 ps[b2_maxPolygonVertices];
    int32_t tempCount = 0;
    for (int32_t i = 0; i < n; ++i)
    {
        b2Vec2 v = points[i];
        bool unique = true;
        for (int32_t j = 0; j < tempCount; ++j)
        {
            if (b2DistanceSquared(v, ps[j]) < 6.25e-6f)
            {
                unique = false;
                break;
            }
        }
        if (unique)
            ps[tempCount++] = v;
    }
    n = tempCount;
    if (n < 3)
    {
        SetAsUnitBox();
        return;
    }

    int32_t i0 = 0;
    float x0 = ps[0].x;
    for (int32_t i = 1; i < n; ++i)
    {
        float x = ps[i].x;
        if (x > x0 || (x == x0 && ps[i].y < ps[i0].y))
        {
            i0 = i;
            x0 = x;
        }
    }

    int32_t hull[b2_maxPolygonVertices];
    int32_t m = 0;
    int32_t ih = i0;
    for (;;)
    {
        hull[m] = ih;
        int32_t ie = 0;
        for (int32_t j = 1; j < n; ++j)
        {
            if (ie == ih)
            {
                ie = j;
                continue;
            }
            b2Vec2 r = ps[ie] - ps[hull[m]];
            b2Vec2 v = ps[j] - ps[hull[m]];
            float c = b2Cross(r, v);
            if (c < 0.0f)
                ie = j;
            if (c == 0.0f && v.LengthSquared() > r.LengthSquared())
                ie = j;
        }
        ++m;
        ih = ie;
        if (ie == i0 || m == b2_maxPolygonVertices)
            break;
    }

    // Collinear input wraps into a line of zero area, whose centroid is undefined.
    if (m < 3)
    {
        SetAsUnitBox();
        return;
    }

    m_count = m;
    for (int32_t i = 0; i < m; ++i)
        m_vertices[i] = ps[hull[i]];
    for (int32_t i = 0; i < m; ++i)
    {
        int32_t i2 = i + 1 < m ? i + 1 : 0;
        m_normals[i] = UnitRightPerp(m_vertices[i2] - m_vertices[i]);
    }

    b2Vec2 s(0.0f, 0.0f);
    for (int32_t i = 0; i < m; ++i)
        s += m_vertices[i];
    s *= 1.0f / float(m);
    b2Vec2 c(0.0f, 0.0f);
    float area = 0.0f;
    const float inv3 = 1.0f / 3.0f;
    for (int32_t i = 0; i < m; ++i)
    {
        b2Vec2 e1 = m_vertices[i] - s;
        b2Vec2 e2 = (i + 1 < m ? m_vertices[i + 1] : m_vertices[0]) - s;
        float triangleArea = 0.5f * b2Cross(e1, e2);
        area += triangleArea;
        c += triangleArea * inv3 * (e1 + e2);
    }
    area = std::fabs(area);
    if (area > 0.0f)
        m_centroid = (1.0f / area) * c + s;
    else
        m_centroid = s;
}

bool b2PolygonShape::TestPoint(const b2Transform& xf, b2Vec2 p) const
{
    b2Vec2 pLocal = b2MulT(xf, p);
    bool rounded = b2IsRounded(m_radius);
    float skin = m_radius - b2GetSolverTuning().contactOffset;
    for (int32_t i = 0; i < m_count; ++i)
    {
        if (b2Dot(m_normals[i], pLocal - m_vertices[i]) > 0.0f)
        {
            if (!rounded)
                return false;
            b2Vec2 v2 = i + 1 < m_count ? m_vertices[i + 1] : m_vertices[0];
            return b2PointInCapsule(pLocal, m_vertices[i], v2, skin);
        }
    }
    return true;
}

bool b2PolygonShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t) const
{
    if (b2IsRounded(m_radius))
    {
        float skin = m_radius - b2GetSolverTuning().contactOffset;
        bool hit = false;
        for (int32_t i = 0; i < m_count; ++i)
        {
            b2Vec2 v2 = i + 1 < m_count ? m_vertices[i + 1] : m_vertices[0];
            b2RayCastOutput out;
            if (b2RayCastCapsule(&out, input, b2Mul(xf, m_vertices[i]), b2Mul(xf, v2), skin))
            {
                if (!hit || out.fraction < output->fraction)
                    *output = out;
                hit = true;
            }
        }
        return hit;
    }

    b2Vec2 p1 = b2MulT(xf.q, input.p1 - xf.p);
    b2Vec2 p2 = b2MulT(xf.q, input.p2 - xf.p);
    b2Vec2 d = p2 - p1;
    float lower = 0.0f, upper = input.maxFraction;
    int32_t index = -1;
    for (int32_t i = 0; i < m_count; ++i)
    {
        float numerator = b2Dot(m_normals[i], m_vertices[i] - p1);
        float denominator = b2Dot(m_normals[i], d);
        if (denominator == 0.0f)
        {
            if (numerator < 0.0f)
                return false;
        }
        else if (denominator < 0.0f && numerator < lower * denominator)
        {
            lower = numerator / denominator;
            index = i;
        }
        else if (denominator > 0.0f && numerator < upper * denominator)
        {
            upper = numerator / denominator;
        }
        if (upper < lower)
            return false;
    }
    if (index >= 0)
    {
        output->fraction = lower;
        output->normal = b2Mul(xf.q, m_normals[index]);
        return true;
    }
    return false;
}

void b2PolygonShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t, bool includeRadius) const
{
    b2Vec2 lower = b2Mul(xf, m_vertices[0]);
    b2Vec2 upper = lower;
    for (int32_t i = 1; i < m_count; ++i)
    {
        b2Vec2 v = b2Mul(xf, m_vertices[i]);
        lower = b2Min(lower, v);
        upper = b2Max(upper, v);
    }
    float r = includeRadius ? GetEdgeRadius() : 0.0f;
    aabb->lowerBound = lower - b2Vec2(r, r);
    aabb->upperBound = upper + b2Vec2(r, r);
}

void b2PolygonShape::ComputeMass(b2MassData* massData, float density) const
{
    b2Vec2 s(0.0f, 0.0f);
    for (int32_t i = 0; i < m_count; ++i)
        s += m_vertices[i];
    s *= 1.0f / float(m_count);

    b2Vec2 center(0.0f, 0.0f);
    float area = 0.0f;
    float I = 0.0f;
    const float inv3 = 1.0f / 3.0f;
    for (int32_t i = 0; i < m_count; ++i)
    {
        b2Vec2 e1 = m_vertices[i] - s;
        b2Vec2 e2 = (i + 1 < m_count ? m_vertices[i + 1] : m_vertices[0]) - s;
        float D = b2Cross(e1, e2);
        float triangleArea = 0.5f * D;
        area += triangleArea;
        center += triangleArea * inv3 * (e1 + e2);
        float intx2 = e1.x * e1.x + e2.x * e1.x + e2.x * e2.x;
        float inty2 = e1.y * e1.y + e2.y * e1.y + e2.y * e2.y;
        I += (0.083333336f * D) * (intx2 + inty2);
    }
    area = std::fabs(area);
    massData->mass = density * area;
    b2Vec2 local = area > 0.0f ? (1.0f / area) * center : b2Vec2(0.0f, 0.0f);
    massData->center = local + s;
    massData->I = density * I + massData->mass * (b2Dot(massData->center, massData->center) - b2Dot(local, local));
    massData->area = area;
}

// ---- chain ----

b2ChainShape::b2ChainShape()
{
    m_type = e_chain;
    m_radius = b2GetSolverTuning().contactOffset;
    m_vertices = nullptr;
    m_count = 0;
    m_prevVertex.SetZero();
    m_nextVertex.SetZero();
    m_hasPrevVertex = false;
    m_hasNextVertex = false;
}

b2ChainShape::~b2ChainShape()
{
    Clear();
}

void b2ChainShape::Clear()
{
    if (m_vertices)
        VX_FREE(kMemPhysics2D, m_vertices);
    m_vertices = nullptr;
    m_count = 0;
}

void b2ChainShape::CreateLoop(const b2Vec2* points, int32_t count)
{
    if (count < 3)
        return;
    Clear();
    m_count = count + 1;
    m_vertices = static_cast<b2Vec2*>(VX_MALLOC(kMemPhysics2D, sizeof(b2Vec2) * size_t(m_count)));
    std::memcpy(m_vertices, points, sizeof(b2Vec2) * size_t(count));
    m_vertices[count] = m_vertices[0];
    m_prevVertex = m_vertices[count - 1];
    m_nextVertex = m_vertices[1];
    m_hasPrevVertex = true;
    m_hasNextVertex = true;
}

void b2ChainShape::CreateChain(const b2Vec2* points, int32_t count)
{
    Clear();
    if (count <= 0)
        return;
    m_count = count;
    m_vertices = static_cast<b2Vec2*>(VX_MALLOC(kMemPhysics2D, sizeof(b2Vec2) * size_t(m_count)));
    std::memcpy(m_vertices, points, sizeof(b2Vec2) * size_t(count));
    m_prevVertex.SetZero();
    m_nextVertex.SetZero();
    m_hasPrevVertex = false;
    m_hasNextVertex = false;
}

b2Shape* b2ChainShape::Clone(b2BlockAllocator* allocator) const
{
    void* mem = allocator->Allocate(int32_t(sizeof(b2ChainShape)));
    b2ChainShape* clone = new (mem) b2ChainShape;
    clone->m_radius = m_radius;
    if (m_count > 0)
    {
        clone->m_count = m_count;
        clone->m_vertices = static_cast<b2Vec2*>(VX_MALLOC(kMemPhysics2D, sizeof(b2Vec2) * size_t(m_count)));
        std::memcpy(clone->m_vertices, m_vertices, sizeof(b2Vec2) * size_t(m_count));
    }
    clone->m_prevVertex = m_prevVertex;
    clone->m_nextVertex = m_nextVertex;
    clone->m_hasPrevVertex = m_hasPrevVertex;
    clone->m_hasNextVertex = m_hasNextVertex;
    return clone;
}

void b2ChainShape::GetChildEdge(b2EdgeShape* edge, int32_t index) const
{
    edge->m_type = e_edge;
    edge->m_radius = m_radius;
    edge->m_vertex1 = m_vertices[index];
    edge->m_vertex2 = m_vertices[index + 1];
    if (index > 0)
    {
        edge->m_vertex0 = m_vertices[index - 1];
        edge->m_hasVertex0 = true;
    }
    else
    {
        edge->m_vertex0 = m_prevVertex;
        edge->m_hasVertex0 = m_hasPrevVertex;
    }
    if (index < m_count - 2)
    {
        edge->m_vertex3 = m_vertices[index + 2];
        edge->m_hasVertex3 = true;
    }
    else
    {
        edge->m_vertex3 = m_nextVertex;
        edge->m_hasVertex3 = m_hasNextVertex;
    }
}

bool b2ChainShape::TestPoint(const b2Transform& xf, b2Vec2 p) const
{
    b2Vec2 pLocal = b2MulT(xf, p);
    float skin = m_radius - b2GetSolverTuning().contactOffset;
    for (int32_t i = 0; i < m_count - 1; ++i)
    {
        if (b2PointInCapsule(pLocal, m_vertices[i], m_vertices[i + 1], skin))
            return true;
    }
    return false;
}

bool b2ChainShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t childIndex) const
{
    b2EdgeShape edge;
    int32_t i2 = childIndex + 1;
    if (i2 == m_count)
        i2 = 0;
    edge.m_radius = m_radius;
    edge.Set(m_vertices[childIndex], m_vertices[i2]);
    return edge.RayCast(output, input, xf, 0);
}

void b2ChainShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const
{
    int32_t i2 = childIndex + 1;
    if (i2 == m_count)
        i2 = 0;
    SegmentAABB(aabb, b2Mul(xf, m_vertices[childIndex]), b2Mul(xf, m_vertices[i2]), includeRadius ? GetEdgeRadius() : 0.0f);
}

void b2ChainShape::ComputeMass(b2MassData* massData, float) const
{
    massData->mass = 0.0f;
    massData->center.SetZero();
    massData->I = 0.0f;
    massData->area = 0.0f;
}

// ---- capsule ----

b2Shape* b2CapsuleShape::Clone(b2BlockAllocator* allocator) const
{
    void* mem = allocator->Allocate(int32_t(sizeof(b2CapsuleShape)));
    return new (mem) b2CapsuleShape(*this);
}

bool b2CapsuleShape::TestPoint(const b2Transform& xf, b2Vec2 p) const
{
    return b2PointInCapsule(b2MulT(xf, p), m_p1, m_p2, m_radius);
}

bool b2CapsuleShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t) const
{
    return b2RayCastCapsule(output, input, b2Mul(xf, m_p1), b2Mul(xf, m_p2), m_radius);
}

void b2CapsuleShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t, bool) const
{
    SegmentAABB(aabb, b2Mul(xf, m_p1), b2Mul(xf, m_p2), m_radius);
}

void b2CapsuleShape::ComputeMass(b2MassData* massData, float density) const
{
    float r = m_radius;
    float L = (m_p2 - m_p1).Length();
    float rectArea = 2.0f * r * L;
    float circleArea = b2_pi * r * r;
    massData->mass = density * (rectArea + circleArea);
    massData->center = 0.5f * (m_p1 + m_p2);
    massData->area = rectArea + circleArea;
    massData->I = density * rectArea * (L * L + r * r) / 12.0f + density * circleArea * (0.25f * L * L + 0.5f * r * r) +
                  massData->mass * b2Dot(massData->center, massData->center);
}
