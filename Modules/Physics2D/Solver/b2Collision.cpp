#include "Modules/Physics2D/Solver/b2Collision.h"

namespace
{
b2ContactID MakeID(uint8_t indexA, uint8_t indexB, uint8_t typeA, uint8_t typeB)
{
    b2ContactID id;
    id.cf.indexA = indexA;
    id.cf.indexB = indexB;
    id.cf.typeA = typeA;
    id.cf.typeB = typeB;
    return id;
}

b2ContactID SwapID(b2ContactID id)
{
    return MakeID(id.cf.indexB, id.cf.indexA, id.cf.typeB, id.cf.typeA);
}

// The separation of poly2 along normal i of poly1 (xf takes poly1's frame into poly2's), or
// any value at or below `floor` once the minimum has fallen to it.
inline float EdgeSeparation(const b2PolygonShape* poly1, const b2Transform& xf, int32_t i, const b2PolygonShape* poly2, float floor)
{
    b2Vec2 n = b2Mul(xf.q, poly1->m_normals[i]);
    b2Vec2 v1 = b2Mul(xf, poly1->m_vertices[i]);
    float si = b2_maxFloat;
    for (int32_t j = 0; j < poly2->m_count && si > floor; ++j)
    {
        float sij = b2Dot(n, poly2->m_vertices[j] - v1);
        if (sij < si)
            si = sij;
    }
    return si;
}

// Largest separation of poly2 along any face normal of poly1. Past `limit` the pair cannot
// touch, so the first edge beyond it ends the scan (its index then names that edge).
float FindMaxSeparation(int32_t* edgeIndex, const b2PolygonShape* poly1, const b2Transform& xf1, const b2PolygonShape* poly2, const b2Transform& xf2,
                        float limit)
{
    b2Transform xf = b2MulT(xf2, xf1);
    int32_t bestIndex = 0;
    float maxSeparation = -b2_maxFloat;
    for (int32_t i = 0; i < poly1->m_count; ++i)
    {
        float si = EdgeSeparation(poly1, xf, i, poly2, maxSeparation);
        if (si > maxSeparation)
        {
            maxSeparation = si;
            bestIndex = i;
            if (si > limit)
                break;
        }
    }
    *edgeIndex = bestIndex;
    return maxSeparation;
}

void FindIncidentEdge(b2ClipVertex c[2], const b2PolygonShape* poly1, const b2Transform& xf1, int32_t edge1, const b2PolygonShape* poly2, const b2Transform& xf2)
{
    b2Vec2 normal1 = b2MulT(xf2.q, b2Mul(xf1.q, poly1->m_normals[edge1]));
    int32_t index = 0;
    float minDot = b2_maxFloat;
    for (int32_t i = 0; i < poly2->m_count; ++i)
    {
        float dot = b2Dot(normal1, poly2->m_normals[i]);
        if (dot <= minDot)
        {
            minDot = dot;
            index = i;
        }
    }
    int32_t i1 = index;
    int32_t i2 = i1 + 1 < poly2->m_count ? i1 + 1 : 0;
    c[0].v = b2Mul(xf2, poly2->m_vertices[i1]);
    c[0].id = MakeID(uint8_t(edge1), uint8_t(i1), b2ContactFeature::e_face, b2ContactFeature::e_vertex);
    c[1].v = b2Mul(xf2, poly2->m_vertices[i2]);
    c[1].id = MakeID(uint8_t(edge1), uint8_t(i2), b2ContactFeature::e_face, b2ContactFeature::e_vertex);
}

// Whether the remembered edge still holds the pair farther apart than `limit`: then the largest
// separation does too, and there is no contact.
bool StillApart(int32_t separatingEdge, const b2PolygonShape* polyA, const b2Transform& xfA, const b2PolygonShape* polyB, const b2Transform& xfB, float limit)
{
    if (separatingEdge < 0)
        return false;
    const bool onB = separatingEdge >= b2_maxPolygonVertices;
    const int32_t edge = onB ? separatingEdge - b2_maxPolygonVertices : separatingEdge;
    const b2PolygonShape* poly1 = onB ? polyB : polyA;
    if (edge >= poly1->m_count)
        return false;
    const b2Transform xf = onB ? b2MulT(xfA, xfB) : b2MulT(xfB, xfA);
    return EdgeSeparation(poly1, xf, edge, onB ? polyA : polyB, -b2_maxFloat) > limit;
}

void CollidePolygonsImpl(b2Manifold* manifold, const b2PolygonShape* polyA, const b2Transform& xfA, const b2PolygonShape* polyB, const b2Transform& xfB, bool rounded,
                         int32_t* separatingEdge)
{
    manifold->pointCount = 0;
    float totalRadius = polyA->m_radius + polyB->m_radius;
    if (separatingEdge && StillApart(*separatingEdge, polyA, xfA, polyB, xfB, totalRadius))
        return;

    int32_t edgeA = 0;
    float separationA = FindMaxSeparation(&edgeA, polyA, xfA, polyB, xfB, totalRadius);
    if (separationA > totalRadius)
    {
        if (separatingEdge)
            *separatingEdge = edgeA;
        return;
    }
    int32_t edgeB = 0;
    float separationB = FindMaxSeparation(&edgeB, polyB, xfB, polyA, xfA, totalRadius);
    if (separationB > totalRadius)
    {
        if (separatingEdge)
            *separatingEdge = b2_maxPolygonVertices + edgeB;
        return;
    }
    // Pairs this close are seldom settled by one edge next time.
    if (separatingEdge)
        *separatingEdge = -1;

    const b2PolygonShape* poly1;
    const b2PolygonShape* poly2;
    b2Transform xf1, xf2;
    int32_t edge1;
    bool flip;
    const float kTol = 0.0005f;
    if (separationB > separationA + kTol)
    {
        poly1 = polyB;
        poly2 = polyA;
        xf1 = xfB;
        xf2 = xfA;
        edge1 = edgeB;
        manifold->type = b2Manifold::e_faceB;
        flip = true;
    }
    else
    {
        poly1 = polyA;
        poly2 = polyB;
        xf1 = xfA;
        xf2 = xfB;
        edge1 = edgeA;
        manifold->type = b2Manifold::e_faceA;
        flip = false;
    }

    b2ClipVertex incidentEdge[2];
    FindIncidentEdge(incidentEdge, poly1, xf1, edge1, poly2, xf2);

    int32_t count1 = poly1->m_count;
    int32_t iv1 = edge1;
    int32_t iv2 = edge1 + 1 < count1 ? edge1 + 1 : 0;
    b2Vec2 v11 = poly1->m_vertices[iv1];
    b2Vec2 v12 = poly1->m_vertices[iv2];

    b2Vec2 localTangent = v12 - v11;
    localTangent.Normalize();
    b2Vec2 localNormal(localTangent.y, -localTangent.x);
    b2Vec2 planePoint = 0.5f * (v11 + v12);

    b2Vec2 tangent = b2Mul(xf1.q, localTangent);
    b2Vec2 normal(tangent.y, -tangent.x);
    v11 = b2Mul(xf1, v11);
    v12 = b2Mul(xf1, v12);

    float frontOffset = b2Dot(normal, v11);
    float sideRadius = rounded ? 0.0f : totalRadius;
    float sideOffset1 = -b2Dot(tangent, v11) + sideRadius;
    float sideOffset2 = b2Dot(tangent, v12) + sideRadius;

    b2ClipVertex clipPoints1[2];
    b2ClipVertex clipPoints2[2];
    bool clipped = b2ClipSegmentToLine(clipPoints1, incidentEdge, -tangent, sideOffset1, iv1) >= 2 &&
                   b2ClipSegmentToLine(clipPoints2, clipPoints1, tangent, sideOffset2, iv2) >= 2;
    if (!clipped && !rounded)
        return;

    if (clipped)
    {
        manifold->localNormal = localNormal;
        manifold->localPoint = planePoint;
        int32_t pointCount = 0;
        for (int32_t i = 0; i < b2_maxManifoldPoints; ++i)
        {
            float separation = b2Dot(normal, clipPoints2[i].v) - frontOffset;
            if (separation <= totalRadius)
            {
                b2ManifoldPoint* cp = manifold->points + pointCount;
                cp->localPoint = b2MulT(xf2, clipPoints2[i].v);
                cp->id = flip ? SwapID(clipPoints2[i].id) : clipPoints2[i].id;
                ++pointCount;
            }
        }
        manifold->pointCount = pointCount;
        if (pointCount > 0 || !rounded)
            return;
    }

    // Rounded corners that clip to nothing meet at their nearest vertex pair.
    b2Vec2 i0 = incidentEdge[0].v;
    b2Vec2 i1 = incidentEdge[1].v;
    float d0 = b2DistanceSquared(i0, v11), d1 = b2DistanceSquared(i1, v11);
    float d2 = b2DistanceSquared(i0, v12), d3 = b2DistanceSquared(i1, v12);
    b2Vec2 refVertex = b2Min(d0, d1) < b2Min(d2, d3) ? v11 : v12;
    float e0 = b2DistanceSquared(i0, refVertex), e1 = b2DistanceSquared(i1, refVertex);
    b2Vec2 incVertex = e0 < e1 ? i0 : i1;
    float best = b2Min(e0, e1);
    manifold->pointCount = 0;
    if (best > totalRadius * totalRadius)
        return;
    manifold->type = b2Manifold::e_circles;
    manifold->localNormal.SetZero();
    b2Vec2 refLocal = b2MulT(xf1, refVertex);
    b2Vec2 incLocal = b2MulT(xf2, incVertex);
    manifold->localPoint = flip ? incLocal : refLocal;
    manifold->points[0].localPoint = flip ? refLocal : incLocal;
    manifold->points[0].id.key = 0;
    manifold->pointCount = 1;
}
}

void b2CollideCircles(b2Manifold* manifold, const b2CircleShape* circleA, const b2Transform& xfA, const b2CircleShape* circleB, const b2Transform& xfB)
{
    manifold->pointCount = 0;
    b2Vec2 pA = b2Mul(xfA, circleA->m_p);
    b2Vec2 pB = b2Mul(xfB, circleB->m_p);
    float rAB = circleA->m_radius + circleB->m_radius;
    if (b2DistanceSquared(pA, pB) > rAB * rAB)
        return;
    manifold->type = b2Manifold::e_circles;
    manifold->localPoint = circleA->m_p;
    manifold->localNormal.SetZero();
    manifold->pointCount = 1;
    manifold->points[0].localPoint = circleB->m_p;
    manifold->points[0].id.key = 0;
}

void b2CollidePolygonAndCircle(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA, const b2CircleShape* circleB, const b2Transform& xfB)
{
    manifold->pointCount = 0;
    b2Vec2 c = b2Mul(xfB, circleB->m_p);
    b2Vec2 cLocal = b2MulT(xfA, c);

    int32_t normalIndex = 0;
    float separation = -b2_maxFloat;
    float radius = polygonA->m_radius + circleB->m_radius;
    int32_t vertexCount = polygonA->m_count;
    const b2Vec2* vertices = polygonA->m_vertices;
    const b2Vec2* normals = polygonA->m_normals;
    for (int32_t i = 0; i < vertexCount; ++i)
    {
        float s = b2Dot(normals[i], cLocal - vertices[i]);
        if (s > radius)
            return;
        if (s > separation)
        {
            separation = s;
            normalIndex = i;
        }
    }

    int32_t vertIndex1 = normalIndex;
    int32_t vertIndex2 = vertIndex1 + 1 < vertexCount ? vertIndex1 + 1 : 0;
    b2Vec2 v1 = vertices[vertIndex1];
    b2Vec2 v2 = vertices[vertIndex2];

    if (separation < b2_epsilon)
    {
        manifold->pointCount = 1;
        manifold->type = b2Manifold::e_faceA;
        manifold->localNormal = normals[normalIndex];
        manifold->localPoint = 0.5f * (v1 + v2);
    }
    else
    {
        float u1 = b2Dot(cLocal - v1, v2 - v1);
        float u2 = b2Dot(cLocal - v2, v1 - v2);
        if (u1 <= 0.0f)
        {
            if (b2DistanceSquared(cLocal, v1) > radius * radius)
                return;
            manifold->pointCount = 1;
            manifold->type = b2Manifold::e_faceA;
            manifold->localNormal = cLocal - v1;
            manifold->localNormal.Normalize();
            manifold->localPoint = v1;
        }
        else if (u2 <= 0.0f)
        {
            if (b2DistanceSquared(cLocal, v2) > radius * radius)
                return;
            manifold->pointCount = 1;
            manifold->type = b2Manifold::e_faceA;
            manifold->localNormal = cLocal - v2;
            manifold->localNormal.Normalize();
            manifold->localPoint = v2;
        }
        else
        {
            b2Vec2 faceCenter = 0.5f * (v1 + v2);
            if (b2Dot(cLocal - faceCenter, normals[vertIndex1]) > radius)
                return;
            manifold->pointCount = 1;
            manifold->type = b2Manifold::e_faceA;
            manifold->localNormal = normals[vertIndex1];
            manifold->localPoint = faceCenter;
        }
    }
    manifold->points[0].localPoint = circleB->m_p;
    manifold->points[0].id.key = 0;
}

void b2CollideEdgeAndCircle(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA, const b2CircleShape* circleB, const b2Transform& xfB)
{
    manifold->pointCount = 0;
    b2Vec2 Q = b2MulT(xfA, b2Mul(xfB, circleB->m_p));
    b2Vec2 A = edgeA->m_vertex1, B = edgeA->m_vertex2;
    b2Vec2 e = B - A;
    float u = b2Dot(e, B - Q);
    float v = b2Dot(e, Q - A);
    float radius = edgeA->m_radius + circleB->m_radius;

    if (v <= 0.0f)
    {
        if (b2DistanceSquared(Q, A) > radius * radius)
            return;
        if (edgeA->m_hasVertex0 && b2Dot(A - edgeA->m_vertex0, A - Q) > 0.0f)
            return;
        manifold->pointCount = 1;
        manifold->type = b2Manifold::e_circles;
        manifold->localNormal.SetZero();
        manifold->localPoint = A;
        manifold->points[0].id = MakeID(0, 0, b2ContactFeature::e_vertex, b2ContactFeature::e_vertex);
        manifold->points[0].localPoint = circleB->m_p;
        return;
    }

    if (u <= 0.0f)
    {
        if (b2DistanceSquared(Q, B) > radius * radius)
            return;
        if (edgeA->m_hasVertex3 && b2Dot(edgeA->m_vertex3 - B, Q - B) > 0.0f)
            return;
        manifold->pointCount = 1;
        manifold->type = b2Manifold::e_circles;
        manifold->localNormal.SetZero();
        manifold->localPoint = B;
        manifold->points[0].id = MakeID(1, 0, b2ContactFeature::e_vertex, b2ContactFeature::e_vertex);
        manifold->points[0].localPoint = circleB->m_p;
        return;
    }

    float den = b2Dot(e, e);
    b2Vec2 P = (1.0f / den) * (u * A + v * B);
    if (b2DistanceSquared(Q, P) > radius * radius)
        return;
    b2Vec2 n(-e.y, e.x);
    if (b2Dot(n, Q - A) < 0.0f)
        n.Set(-n.x, -n.y);
    n.Normalize();
    manifold->pointCount = 1;
    manifold->type = b2Manifold::e_faceA;
    manifold->localNormal = n;
    manifold->localPoint = A;
    manifold->points[0].id = MakeID(0, 0, b2ContactFeature::e_face, b2ContactFeature::e_vertex);
    manifold->points[0].localPoint = circleB->m_p;
}

void b2CollidePolygons(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA, const b2PolygonShape* polygonB, const b2Transform& xfB)
{
    CollidePolygonsImpl(manifold, polygonA, xfA, polygonB, xfB, false, nullptr);
}

void b2CollidePolygons(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA, const b2PolygonShape* polygonB, const b2Transform& xfB,
                       int32_t* separatingEdge)
{
    CollidePolygonsImpl(manifold, polygonA, xfA, polygonB, xfB, false, separatingEdge);
}

void b2CollideRoundedPolygons(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA, const b2PolygonShape* polygonB, const b2Transform& xfB)
{
    CollidePolygonsImpl(manifold, polygonA, xfA, polygonB, xfB, true, nullptr);
}

void b2CollideRoundedPolygons(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA, const b2PolygonShape* polygonB, const b2Transform& xfB,
                              int32_t* separatingEdge)
{
    CollidePolygonsImpl(manifold, polygonA, xfA, polygonB, xfB, true, separatingEdge);
}

int32_t b2ClipSegmentToLine(b2ClipVertex vOut[2], const b2ClipVertex vIn[2], b2Vec2 normal, float offset, int32_t vertexIndexA)
{
    int32_t count = 0;
    float distance0 = b2Dot(normal, vIn[0].v) - offset;
    float distance1 = b2Dot(normal, vIn[1].v) - offset;
    if (distance0 <= 0.0f)
        vOut[count++] = vIn[0];
    if (distance1 <= 0.0f)
        vOut[count++] = vIn[1];
    if (distance0 * distance1 < 0.0f)
    {
        float interp = distance0 / (distance0 - distance1);
        vOut[count].v = vIn[0].v + interp * (vIn[1].v - vIn[0].v);
        vOut[count].id = MakeID(uint8_t(vertexIndexA), vIn[0].id.cf.indexB, b2ContactFeature::e_vertex, b2ContactFeature::e_face);
        ++count;
    }
    return count;
}

// ---- edge against polygon ----

namespace
{
struct EPAxis
{
    enum Type
    {
        e_unknown,
        e_edgeA,
        e_edgeB
    };
    Type type;
    int32_t index;
    float separation;
};

struct ReferenceFace
{
    int32_t i1, i2;
    b2Vec2 v1, v2;
    b2Vec2 normal;
    b2Vec2 sideNormal1;
    float sideOffset1;
    b2Vec2 sideNormal2;
    float sideOffset2;
};
}

void b2CollideEdgeAndPolygon(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA, const b2PolygonShape* polygonB, const b2Transform& xfB)
{
    manifold->pointCount = 0;
    b2Transform xf = b2MulT(xfA, xfB);

    b2Vec2 vertices[b2_maxPolygonVertices];
    b2Vec2 normals[b2_maxPolygonVertices];
    int32_t count = polygonB->m_count;
    for (int32_t i = 0; i < count; ++i)
    {
        vertices[i] = b2Mul(xf, polygonB->m_vertices[i]);
        normals[i] = b2Mul(xf.q, polygonB->m_normals[i]);
    }
    b2Vec2 centroidB = b2Mul(xf, polygonB->m_centroid);

    b2Vec2 v0 = edgeA->m_vertex0, v1 = edgeA->m_vertex1, v2 = edgeA->m_vertex2, v3 = edgeA->m_vertex3;
    bool hasVertex0 = edgeA->m_hasVertex0;
    bool hasVertex3 = edgeA->m_hasVertex3;

    b2Vec2 edge1 = v2 - v1;
    edge1.Normalize();
    b2Vec2 normal1(edge1.y, -edge1.x);
    float offset1 = b2Dot(normal1, centroidB - v1);
    float offset0 = 0.0f, offset2 = 0.0f;
    bool convex1 = false, convex2 = false;
    b2Vec2 normal0(0.0f, 0.0f), normal2(0.0f, 0.0f);

    if (hasVertex0)
    {
        b2Vec2 edge0 = v1 - v0;
        edge0.Normalize();
        normal0.Set(edge0.y, -edge0.x);
        convex1 = b2Cross(edge0, edge1) >= 0.0f;
        offset0 = b2Dot(normal0, centroidB - v0);
    }
    if (hasVertex3)
    {
        b2Vec2 edge2 = v3 - v2;
        edge2.Normalize();
        normal2.Set(edge2.y, -edge2.x);
        convex2 = b2Cross(edge1, edge2) > 0.0f;
        offset2 = b2Dot(normal2, centroidB - v2);
    }

    bool front;
    b2Vec2 normal, lowerLimit, upperLimit;
    auto choose = [&](bool isFront, b2Vec2 fl, b2Vec2 fu, b2Vec2 bl, b2Vec2 bu) {
        front = isFront;
        if (front)
        {
            normal = normal1;
            lowerLimit = fl;
            upperLimit = fu;
        }
        else
        {
            normal = -normal1;
            lowerLimit = bl;
            upperLimit = bu;
        }
    };
    b2Vec2 n0 = normal0, n1 = normal1, n2 = normal2;
    if (hasVertex0 && hasVertex3)
    {
        if (convex1 && convex2)
            choose(offset0 >= 0.0f || offset1 >= 0.0f || offset2 >= 0.0f, n0, n2, -n1, -n1);
        else if (convex1)
            choose(offset0 >= 0.0f || (offset1 >= 0.0f && offset2 >= 0.0f), n0, n1, -n2, -n1);
        else if (convex2)
            choose(offset2 >= 0.0f || (offset0 >= 0.0f && offset1 >= 0.0f), n1, n2, -n1, -n0);
        else
            choose(offset0 >= 0.0f && offset1 >= 0.0f && offset2 >= 0.0f, n1, n1, -n2, -n0);
    }
    else if (hasVertex0)
    {
        if (convex1)
            choose(offset0 >= 0.0f || offset1 >= 0.0f, n0, -n1, n1, -n1);
        else
            choose(offset0 >= 0.0f && offset1 >= 0.0f, n1, -n1, n1, -n0);
    }
    else if (hasVertex3)
    {
        if (convex2)
            choose(offset1 >= 0.0f || offset2 >= 0.0f, -n1, n2, -n1, n1);
        else
            choose(offset1 >= 0.0f && offset2 >= 0.0f, -n1, n1, -n2, n1);
    }
    else
    {
        choose(offset1 >= 0.0f, -n1, -n1, n1, n1);
    }

    float radius = polygonB->m_radius + edgeA->m_radius;

    EPAxis edgeAxis;
    edgeAxis.type = EPAxis::e_edgeA;
    edgeAxis.index = front ? 0 : 1;
    edgeAxis.separation = b2_maxFloat;
    for (int32_t i = 0; i < count; ++i)
    {
        float s = b2Dot(normal, vertices[i] - v1);
        if (s < edgeAxis.separation)
            edgeAxis.separation = s;
    }
    if (edgeAxis.separation > radius)
        return;

    EPAxis polygonAxis;
    polygonAxis.type = EPAxis::e_unknown;
    polygonAxis.index = -1;
    polygonAxis.separation = -b2_maxFloat;
    const float kAngularTolerance = 0.03490659f;
    b2Vec2 perp(-normal.y, normal.x);
    for (int32_t i = 0; i < count; ++i)
    {
        b2Vec2 n = -normals[i];
        float s1 = b2Dot(n, vertices[i] - v1);
        float s2 = b2Dot(n, vertices[i] - v2);
        float s = b2Min(s1, s2);
        if (s > radius)
        {
            polygonAxis.type = EPAxis::e_edgeB;
            polygonAxis.index = i;
            polygonAxis.separation = s;
            break;
        }
        if (b2Dot(n, perp) >= 0.0f)
        {
            if (b2Dot(n - upperLimit, normal) < -kAngularTolerance)
                continue;
        }
        else
        {
            if (b2Dot(n - lowerLimit, normal) < -kAngularTolerance)
                continue;
        }
        if (s > polygonAxis.separation)
        {
            polygonAxis.type = EPAxis::e_edgeB;
            polygonAxis.index = i;
            polygonAxis.separation = s;
        }
    }
    if (polygonAxis.type != EPAxis::e_unknown && polygonAxis.separation > radius)
        return;

    const float kRelativeTol = 0.98f;
    const float kAbsoluteTol = 0.001f;
    EPAxis primaryAxis;
    if (polygonAxis.type == EPAxis::e_unknown)
        primaryAxis = edgeAxis;
    else if (polygonAxis.separation > kRelativeTol * edgeAxis.separation + kAbsoluteTol)
        primaryAxis = polygonAxis;
    else
        primaryAxis = edgeAxis;

    b2ClipVertex ie[2];
    ReferenceFace rf;
    if (primaryAxis.type == EPAxis::e_edgeA)
    {
        manifold->type = b2Manifold::e_faceA;
        int32_t bestIndex = 0;
        float bestValue = b2Dot(normal, normals[0]);
        for (int32_t i = 1; i < count; ++i)
        {
            float value = b2Dot(normal, normals[i]);
            if (value < bestValue)
            {
                bestValue = value;
                bestIndex = i;
            }
        }
        int32_t i1 = bestIndex;
        int32_t i2 = i1 + 1 < count ? i1 + 1 : 0;
        ie[0].v = vertices[i1];
        ie[0].id = MakeID(0, uint8_t(i1), b2ContactFeature::e_face, b2ContactFeature::e_vertex);
        ie[1].v = vertices[i2];
        ie[1].id = MakeID(0, uint8_t(i2), b2ContactFeature::e_face, b2ContactFeature::e_vertex);
        if (front)
        {
            rf.i1 = 0;
            rf.i2 = 1;
            rf.v1 = v1;
            rf.v2 = v2;
            rf.normal = normal1;
        }
        else
        {
            rf.i1 = 1;
            rf.i2 = 0;
            rf.v1 = v2;
            rf.v2 = v1;
            rf.normal = -normal1;
        }
    }
    else
    {
        manifold->type = b2Manifold::e_faceB;
        ie[0].v = v1;
        ie[0].id = MakeID(0, uint8_t(primaryAxis.index), b2ContactFeature::e_vertex, b2ContactFeature::e_face);
        ie[1].v = v2;
        ie[1].id = MakeID(0, uint8_t(primaryAxis.index), b2ContactFeature::e_vertex, b2ContactFeature::e_face);
        rf.i1 = primaryAxis.index;
        rf.i2 = rf.i1 + 1 < count ? rf.i1 + 1 : 0;
        rf.v1 = vertices[rf.i1];
        rf.v2 = vertices[rf.i2];
        rf.normal = normals[rf.i1];
    }

    rf.sideNormal1.Set(rf.normal.y, -rf.normal.x);
    rf.sideNormal2 = -rf.sideNormal1;
    rf.sideOffset1 = b2Dot(rf.sideNormal1, rf.v1);
    rf.sideOffset2 = b2Dot(rf.sideNormal2, rf.v2);

    b2ClipVertex clipPoints1[2];
    b2ClipVertex clipPoints2[2];
    if (b2ClipSegmentToLine(clipPoints1, ie, rf.sideNormal1, rf.sideOffset1, rf.i1) < b2_maxManifoldPoints)
        return;
    if (b2ClipSegmentToLine(clipPoints2, clipPoints1, rf.sideNormal2, rf.sideOffset2, rf.i2) < b2_maxManifoldPoints)
        return;

    if (primaryAxis.type == EPAxis::e_edgeA)
    {
        manifold->localNormal = rf.normal;
        manifold->localPoint = rf.v1;
    }
    else
    {
        manifold->localNormal = polygonB->m_normals[rf.i1];
        manifold->localPoint = polygonB->m_vertices[rf.i1];
    }

    int32_t pointCount = 0;
    for (int32_t i = 0; i < b2_maxManifoldPoints; ++i)
    {
        float separation = b2Dot(rf.normal, clipPoints2[i].v - rf.v1);
        if (separation <= radius)
        {
            b2ManifoldPoint* cp = manifold->points + pointCount;
            if (primaryAxis.type == EPAxis::e_edgeA)
            {
                cp->localPoint = b2MulT(xf, clipPoints2[i].v);
                cp->id = clipPoints2[i].id;
            }
            else
            {
                cp->localPoint = clipPoints2[i].v;
                cp->id = SwapID(clipPoints2[i].id);
            }
            ++pointCount;
        }
    }
    manifold->pointCount = pointCount;
}

// ---- world manifold ----

b2Vec2 b2WorldManifoldNormal(const b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    switch (manifold->type)
    {
        case b2Manifold::e_circles:
        {
            const b2Vec2 pointA = b2Mul(xfA, manifold->localPoint);
            const b2Vec2 pointB = b2Mul(xfB, manifold->points[0].localPoint);
            b2Vec2 normal(1.0f, 0.0f);
            if (b2DistanceSquared(pointA, pointB) > b2_epsilon * b2_epsilon)
            {
                normal = pointB - pointA;
                normal.Normalize();
            }
            return normal;
        }
        case b2Manifold::e_faceA:
            return b2Mul(xfA.q, manifold->localNormal);
        case b2Manifold::e_faceB:
            return -b2Mul(xfB.q, manifold->localNormal);
    }
    return b2Vec2(1.0f, 0.0f);
}

void b2WorldManifold::Initialize(const b2Manifold* manifold, const b2Transform& xfA, float radiusA, const b2Transform& xfB, float radiusB)
{
    if (manifold->pointCount == 0)
        return;
    switch (manifold->type)
    {
        case b2Manifold::e_circles:
        {
            normal = b2WorldManifoldNormal(manifold, xfA, xfB);
            b2Vec2 pointA = b2Mul(xfA, manifold->localPoint);
            b2Vec2 pointB = b2Mul(xfB, manifold->points[0].localPoint);
            b2Vec2 cA = pointA + radiusA * normal;
            b2Vec2 cB = pointB - radiusB * normal;
            points[0] = 0.5f * (cA + cB);
            separations[0] = b2Dot(cB - cA, normal);
            break;
        }
        case b2Manifold::e_faceA:
        {
            normal = b2Mul(xfA.q, manifold->localNormal);
            b2Vec2 planePoint = b2Mul(xfA, manifold->localPoint);
            for (int32_t i = 0; i < manifold->pointCount; ++i)
            {
                b2Vec2 clipPoint = b2Mul(xfB, manifold->points[i].localPoint);
                b2Vec2 cA = clipPoint + (radiusA - b2Dot(clipPoint - planePoint, normal)) * normal;
                b2Vec2 cB = clipPoint - radiusB * normal;
                points[i] = 0.5f * (cA + cB);
                separations[i] = b2Dot(cB - cA, normal);
            }
            break;
        }
        case b2Manifold::e_faceB:
        {
            normal = b2Mul(xfB.q, manifold->localNormal);
            b2Vec2 planePoint = b2Mul(xfB, manifold->localPoint);
            for (int32_t i = 0; i < manifold->pointCount; ++i)
            {
                b2Vec2 clipPoint = b2Mul(xfA, manifold->points[i].localPoint);
                b2Vec2 cB = clipPoint + (radiusB - b2Dot(clipPoint - planePoint, normal)) * normal;
                b2Vec2 cA = clipPoint - radiusA * normal;
                points[i] = 0.5f * (cA + cB);
                separations[i] = b2Dot(cA - cB, normal);
            }
            normal = -normal;
            break;
        }
        default:
            break;
    }
}

// ---- distance ----

void b2DistanceProxy::Set(const b2Shape* shape, int32_t index)
{
    switch (shape->GetType())
    {
        case b2Shape::e_circle:
        {
            const b2CircleShape* circle = static_cast<const b2CircleShape*>(shape);
            m_buffer[0] = circle->m_p;
            m_vertices = m_buffer;
            m_count = 1;
            m_radius = circle->m_radius;
            break;
        }
        case b2Shape::e_polygon:
        {
            const b2PolygonShape* polygon = static_cast<const b2PolygonShape*>(shape);
            m_vertices = polygon->m_vertices;
            m_count = polygon->m_count;
            m_radius = polygon->m_radius;
            break;
        }
        case b2Shape::e_chain:
        {
            const b2ChainShape* chain = static_cast<const b2ChainShape*>(shape);
            m_buffer[0] = chain->m_vertices[index];
            m_buffer[1] = index + 1 < chain->m_count ? chain->m_vertices[index + 1] : chain->m_vertices[0];
            m_vertices = m_buffer;
            m_count = 2;
            m_radius = chain->m_radius;
            break;
        }
        case b2Shape::e_edge:
        {
            const b2EdgeShape* edge = static_cast<const b2EdgeShape*>(shape);
            m_buffer[0] = edge->m_vertex1;
            m_buffer[1] = edge->m_vertex2;
            m_vertices = m_buffer;
            m_count = 2;
            m_radius = edge->m_radius;
            break;
        }
        case b2Shape::e_capsule:
        {
            const b2CapsuleShape* capsule = static_cast<const b2CapsuleShape*>(shape);
            m_buffer[0] = capsule->m_p1;
            m_buffer[1] = capsule->m_p2;
            m_vertices = m_buffer;
            m_count = 2;
            m_radius = capsule->m_radius;
            break;
        }
        default:
            m_vertices = m_buffer;
            m_count = 0;
            m_radius = 0.0f;
            break;
    }
}

int32_t b2DistanceProxy::GetSupport(b2Vec2 d) const
{
    int32_t bestIndex = 0;
    float bestValue = b2Dot(m_vertices[0], d);
    for (int32_t i = 1; i < m_count; ++i)
    {
        float value = b2Dot(m_vertices[i], d);
        if (value > bestValue)
        {
            bestIndex = i;
            bestValue = value;
        }
    }
    return bestIndex;
}

namespace
{
struct SimplexVertex
{
    b2Vec2 wA;
    b2Vec2 wB;
    b2Vec2 w;
    float a;
    int32_t indexA;
    int32_t indexB;
};

struct Simplex
{
    SimplexVertex m_v1, m_v2, m_v3;
    int32_t m_count;

    void ReadCache(const b2SimplexCache* cache, const b2DistanceProxy* proxyA, const b2Transform& transformA, const b2DistanceProxy* proxyB, const b2Transform& transformB)
    {
        m_count = cache->count;
        SimplexVertex* vertices = &m_v1;
        for (int32_t i = 0; i < m_count; ++i)
        {
            SimplexVertex* v = vertices + i;
            v->indexA = cache->indexA[i];
            v->indexB = cache->indexB[i];
            v->wA = b2Mul(transformA, proxyA->GetVertex(v->indexA));
            v->wB = b2Mul(transformB, proxyB->GetVertex(v->indexB));
            v->w = v->wB - v->wA;
            v->a = 0.0f;
        }
        if (m_count > 1)
        {
            float metric1 = cache->metric;
            float metric2 = GetMetric();
            if (metric2 < 0.5f * metric1 || 2.0f * metric1 < metric2 || metric2 < b2_epsilon)
                m_count = 0;
        }
        if (m_count == 0)
        {
            SimplexVertex* v = vertices + 0;
            v->indexA = 0;
            v->indexB = 0;
            v->wA = b2Mul(transformA, proxyA->GetVertex(0));
            v->wB = b2Mul(transformB, proxyB->GetVertex(0));
            v->w = v->wB - v->wA;
            v->a = 1.0f;
            m_count = 1;
        }
    }

    void WriteCache(b2SimplexCache* cache) const
    {
        cache->metric = GetMetric();
        cache->count = uint16_t(m_count);
        const SimplexVertex* vertices = &m_v1;
        for (int32_t i = 0; i < m_count; ++i)
        {
            cache->indexA[i] = uint8_t(vertices[i].indexA);
            cache->indexB[i] = uint8_t(vertices[i].indexB);
        }
    }

    b2Vec2 GetSearchDirection() const
    {
        if (m_count == 1)
            return -m_v1.w;
        b2Vec2 e12 = m_v2.w - m_v1.w;
        float sgn = b2Cross(e12, -m_v1.w);
        return sgn > 0.0f ? b2Cross(1.0f, e12) : b2Cross(e12, 1.0f);
    }

    void GetWitnessPoints(b2Vec2* pA, b2Vec2* pB) const
    {
        switch (m_count)
        {
            case 1:
                *pA = m_v1.wA;
                *pB = m_v1.wB;
                break;
            case 2:
                *pA = m_v1.a * m_v1.wA + m_v2.a * m_v2.wA;
                *pB = m_v1.a * m_v1.wB + m_v2.a * m_v2.wB;
                break;
            case 3:
                *pA = m_v1.a * m_v1.wA + m_v2.a * m_v2.wA + m_v3.a * m_v3.wA;
                *pB = *pA;
                break;
            default:
                pA->SetZero();
                pB->SetZero();
                break;
        }
    }

    float GetMetric() const
    {
        switch (m_count)
        {
            case 2: return b2Distance(m_v1.w, m_v2.w);
            case 3: return b2Cross(m_v2.w - m_v1.w, m_v3.w - m_v1.w);
            default: return 0.0f;
        }
    }

    void Solve2()
    {
        b2Vec2 w1 = m_v1.w, w2 = m_v2.w;
        b2Vec2 e12 = w2 - w1;
        float d12_2 = -b2Dot(w1, e12);
        if (d12_2 <= 0.0f)
        {
            m_v1.a = 1.0f;
            m_count = 1;
            return;
        }
        float d12_1 = b2Dot(w2, e12);
        if (d12_1 <= 0.0f)
        {
            m_v2.a = 1.0f;
            m_count = 1;
            m_v1 = m_v2;
            return;
        }
        float inv = 1.0f / (d12_1 + d12_2);
        m_v1.a = d12_1 * inv;
        m_v2.a = d12_2 * inv;
        m_count = 2;
    }

    void Solve3()
    {
        b2Vec2 w1 = m_v1.w, w2 = m_v2.w, w3 = m_v3.w;
        b2Vec2 e12 = w2 - w1;
        float d12_1 = b2Dot(w2, e12);
        float d12_2 = -b2Dot(w1, e12);
        b2Vec2 e13 = w3 - w1;
        float d13_1 = b2Dot(w3, e13);
        float d13_2 = -b2Dot(w1, e13);
        b2Vec2 e23 = w3 - w2;
        float d23_1 = b2Dot(w3, e23);
        float d23_2 = -b2Dot(w2, e23);
        float n123 = b2Cross(e12, e13);
        float d123_1 = n123 * b2Cross(w2, w3);
        float d123_2 = n123 * b2Cross(w3, w1);
        float d123_3 = n123 * b2Cross(w1, w2);

        if (d12_2 <= 0.0f && d13_2 <= 0.0f)
        {
            m_v1.a = 1.0f;
            m_count = 1;
            return;
        }
        if (d12_1 > 0.0f && d12_2 > 0.0f && d123_3 <= 0.0f)
        {
            float inv = 1.0f / (d12_1 + d12_2);
            m_v1.a = d12_1 * inv;
            m_v2.a = d12_2 * inv;
            m_count = 2;
            return;
        }
        if (d13_1 > 0.0f && d13_2 > 0.0f && d123_2 <= 0.0f)
        {
            float inv = 1.0f / (d13_1 + d13_2);
            m_v1.a = d13_1 * inv;
            m_v3.a = d13_2 * inv;
            m_count = 2;
            m_v2 = m_v3;
            return;
        }
        if (d12_1 <= 0.0f && d23_2 <= 0.0f)
        {
            m_v2.a = 1.0f;
            m_count = 1;
            m_v1 = m_v2;
            return;
        }
        if (d13_1 <= 0.0f && d23_1 <= 0.0f)
        {
            m_v3.a = 1.0f;
            m_count = 1;
            m_v1 = m_v3;
            return;
        }
        if (d23_1 > 0.0f && d23_2 > 0.0f && d123_1 <= 0.0f)
        {
            float inv = 1.0f / (d23_1 + d23_2);
            m_v2.a = d23_1 * inv;
            m_v3.a = d23_2 * inv;
            m_count = 2;
            m_v1 = m_v3;
            return;
        }
        float inv = 1.0f / (d123_1 + d123_2 + d123_3);
        m_v1.a = d123_1 * inv;
        m_v2.a = d123_2 * inv;
        m_v3.a = d123_3 * inv;
        m_count = 3;
    }
};
}

void b2Distance(b2DistanceOutput* output, b2SimplexCache* cache, const b2DistanceInput* input)
{
    const b2DistanceProxy* proxyA = &input->proxyA;
    const b2DistanceProxy* proxyB = &input->proxyB;
    b2Transform transformA = input->transformA;
    b2Transform transformB = input->transformB;

    Simplex simplex;
    simplex.ReadCache(cache, proxyA, transformA, proxyB, transformB);
    SimplexVertex* vertices = &simplex.m_v1;
    const int32_t kMaxIters = 20;

    int32_t saveA[3], saveB[3];
    int32_t iter = 0;
    while (iter < kMaxIters)
    {
        int32_t saveCount = simplex.m_count;
        for (int32_t i = 0; i < saveCount; ++i)
        {
            saveA[i] = vertices[i].indexA;
            saveB[i] = vertices[i].indexB;
        }

        if (simplex.m_count == 2)
            simplex.Solve2();
        else if (simplex.m_count == 3)
            simplex.Solve3();
        if (simplex.m_count == 3)
            break;

        b2Vec2 d = simplex.GetSearchDirection();
        if (d.LengthSquared() < b2_epsilon * b2_epsilon)
            break;

        SimplexVertex* vertex = vertices + simplex.m_count;
        vertex->indexA = proxyA->GetSupport(b2MulT(transformA.q, -d));
        vertex->wA = b2Mul(transformA, proxyA->GetVertex(vertex->indexA));
        vertex->indexB = proxyB->GetSupport(b2MulT(transformB.q, d));
        vertex->wB = b2Mul(transformB, proxyB->GetVertex(vertex->indexB));
        vertex->w = vertex->wB - vertex->wA;
        ++iter;

        bool duplicate = false;
        for (int32_t i = 0; i < saveCount; ++i)
        {
            if (vertex->indexA == saveA[i] && vertex->indexB == saveB[i])
            {
                duplicate = true;
                break;
            }
        }
        if (duplicate)
            break;
        ++simplex.m_count;
    }

    simplex.GetWitnessPoints(&output->pointA, &output->pointB);
    output->distance = b2Distance(output->pointA, output->pointB);
    output->iterations = iter;
    simplex.WriteCache(cache);

    if (input->useRadii)
    {
        float rA = proxyA->m_radius;
        float rB = proxyB->m_radius;
        if (output->distance > rA + rB && output->distance > b2_epsilon)
        {
            output->distance -= rA + rB;
            b2Vec2 normal = output->pointB - output->pointA;
            normal.Normalize();
            output->pointA += rA * normal;
            output->pointB -= rB * normal;
        }
        else
        {
            b2Vec2 p = 0.5f * (output->pointA + output->pointB);
            output->pointA = p;
            output->pointB = p;
            output->distance = 0.0f;
        }
    }
}

bool b2TestOverlap(const b2Shape* shapeA, int32_t indexA, const b2Shape* shapeB, int32_t indexB, const b2Transform& xfA, const b2Transform& xfB)
{
    b2DistanceInput input;
    input.proxyA.Set(shapeA, indexA);
    input.proxyB.Set(shapeB, indexB);
    input.transformA = xfA;
    input.transformB = xfB;
    input.useRadii = true;
    b2SimplexCache cache;
    cache.count = 0;
    cache.metric = 0.0f;
    b2DistanceOutput output;
    b2Distance(&output, &cache, &input);
    return output.distance < 10.0f * b2_epsilon;
}

// ---- time of impact ----

namespace
{
struct SeparationFunction
{
    enum Type
    {
        e_points,
        e_faceA,
        e_faceB
    };

    float Initialize(const b2SimplexCache* cache, const b2DistanceProxy* proxyA, const b2Sweep& sweepA, const b2DistanceProxy* proxyB, const b2Sweep& sweepB, float t1)
    {
        m_proxyA = proxyA;
        m_proxyB = proxyB;
        m_sweepA = sweepA;
        m_sweepB = sweepB;
        b2Transform xfA, xfB;
        m_sweepA.GetTransform(&xfA, t1);
        m_sweepB.GetTransform(&xfB, t1);

        if (cache->count == 1)
        {
            m_type = e_points;
            b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(cache->indexA[0]));
            b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(cache->indexB[0]));
            m_axis = pointB - pointA;
            return m_axis.Normalize();
        }
        if (cache->indexA[0] == cache->indexA[1])
        {
            m_type = e_faceB;
            b2Vec2 localPointB1 = proxyB->GetVertex(cache->indexB[0]);
            b2Vec2 localPointB2 = proxyB->GetVertex(cache->indexB[1]);
            m_axis = b2Cross(localPointB2 - localPointB1, 1.0f);
            m_axis.Normalize();
            b2Vec2 normal = b2Mul(xfB.q, m_axis);
            m_localPoint = 0.5f * (localPointB1 + localPointB2);
            b2Vec2 pointB = b2Mul(xfB, m_localPoint);
            b2Vec2 pointA = b2Mul(xfA, proxyA->GetVertex(cache->indexA[0]));
            float s = b2Dot(pointA - pointB, normal);
            if (s < 0.0f)
            {
                m_axis = -m_axis;
                s = -s;
            }
            return s;
        }
        m_type = e_faceA;
        b2Vec2 localPointA1 = m_proxyA->GetVertex(cache->indexA[0]);
        b2Vec2 localPointA2 = m_proxyA->GetVertex(cache->indexA[1]);
        m_axis = b2Cross(localPointA2 - localPointA1, 1.0f);
        m_axis.Normalize();
        b2Vec2 normal = b2Mul(xfA.q, m_axis);
        m_localPoint = 0.5f * (localPointA1 + localPointA2);
        b2Vec2 pointA = b2Mul(xfA, m_localPoint);
        b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(cache->indexB[0]));
        float s = b2Dot(pointB - pointA, normal);
        if (s < 0.0f)
        {
            m_axis = -m_axis;
            s = -s;
        }
        return s;
    }

    // Deepest support points along the axis at t, then their separation.
    float FindMinSeparation(int32_t* indexA, int32_t* indexB, float t) const
    {
        b2Transform xfA, xfB;
        m_sweepA.GetTransform(&xfA, t);
        m_sweepB.GetTransform(&xfB, t);
        *indexA = -1;
        *indexB = -1;
        switch (m_type)
        {
            case e_points:
                *indexA = m_proxyA->GetSupport(b2MulT(xfA.q, m_axis));
                *indexB = m_proxyB->GetSupport(b2MulT(xfB.q, -m_axis));
                break;
            case e_faceA:
                *indexB = m_proxyB->GetSupport(b2MulT(xfB.q, -b2Mul(xfA.q, m_axis)));
                break;
            case e_faceB:
                *indexA = m_proxyA->GetSupport(b2MulT(xfA.q, -b2Mul(xfB.q, m_axis)));
                break;
        }
        return Evaluate(*indexA, *indexB, t);
    }

    float Evaluate(int32_t indexA, int32_t indexB, float t) const
    {
        b2Transform xfA, xfB;
        m_sweepA.GetTransform(&xfA, t);
        m_sweepB.GetTransform(&xfB, t);
        switch (m_type)
        {
            case e_points:
            {
                b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(indexA));
                b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(indexB));
                return b2Dot(pointB - pointA, m_axis);
            }
            case e_faceA:
            {
                b2Vec2 normal = b2Mul(xfA.q, m_axis);
                b2Vec2 pointA = b2Mul(xfA, m_localPoint);
                b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(indexB));
                return b2Dot(pointB - pointA, normal);
            }
            case e_faceB:
            {
                b2Vec2 normal = b2Mul(xfB.q, m_axis);
                b2Vec2 pointB = b2Mul(xfB, m_localPoint);
                b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(indexA));
                return b2Dot(pointA - pointB, normal);
            }
        }
        return 0.0f;
    }

    const b2DistanceProxy* m_proxyA;
    const b2DistanceProxy* m_proxyB;
    b2Sweep m_sweepA, m_sweepB;
    Type m_type;
    b2Vec2 m_localPoint;
    b2Vec2 m_axis;
};
}

void b2TimeOfImpact(b2TOIOutput* output, const b2TOIInput* input)
{
    output->state = b2TOIOutput::e_unknown;
    output->t = input->tMax;

    const b2DistanceProxy* proxyA = &input->proxyA;
    const b2DistanceProxy* proxyB = &input->proxyB;
    b2Sweep sweepA = input->sweepA;
    b2Sweep sweepB = input->sweepB;
    sweepA.Normalize();
    sweepB.Normalize();

    float tMax = input->tMax;
    float totalRadius = proxyA->m_radius + proxyB->m_radius;
    float target = b2Max(b2_linearSlop, totalRadius - 3.0f * b2_linearSlop);
    float tolerance = 0.25f * b2_linearSlop;

    float t1 = 0.0f;
    const int32_t kMaxIterations = 20;
    int32_t iter = 0;

    b2SimplexCache cache;
    cache.count = 0;
    cache.metric = 0.0f;
    b2DistanceInput distanceInput;
    distanceInput.proxyA = input->proxyA;
    distanceInput.proxyB = input->proxyB;
    distanceInput.useRadii = false;
    // The copied proxies may point into their own buffers.
    if (input->proxyA.m_vertices == input->proxyA.m_buffer)
        distanceInput.proxyA.m_vertices = distanceInput.proxyA.m_buffer;
    if (input->proxyB.m_vertices == input->proxyB.m_buffer)
        distanceInput.proxyB.m_vertices = distanceInput.proxyB.m_buffer;

    for (;;)
    {
        b2Transform xfA, xfB;
        sweepA.GetTransform(&xfA, t1);
        sweepB.GetTransform(&xfB, t1);
        distanceInput.transformA = xfA;
        distanceInput.transformB = xfB;
        b2DistanceOutput distanceOutput;
        b2Distance(&distanceOutput, &cache, &distanceInput);

        if (distanceOutput.distance <= 0.0f)
        {
            output->state = b2TOIOutput::e_overlapped;
            output->t = 0.0f;
            break;
        }
        if (distanceOutput.distance < target + tolerance)
        {
            output->state = b2TOIOutput::e_touching;
            output->t = t1;
            break;
        }

        SeparationFunction fcn;
        fcn.Initialize(&cache, proxyA, sweepA, proxyB, sweepB, t1);

        bool done = false;
        float t2 = tMax;
        int32_t pushBackIter = 0;
        for (;;)
        {
            int32_t indexA, indexB;
            float s2 = fcn.FindMinSeparation(&indexA, &indexB, t2);
            if (s2 > target + tolerance)
            {
                output->state = b2TOIOutput::e_separated;
                output->t = tMax;
                done = true;
                break;
            }
            if (s2 > target - tolerance)
            {
                t1 = t2;
                break;
            }
            float s1 = fcn.Evaluate(indexA, indexB, t1);
            if (s1 < target - tolerance)
            {
                output->state = b2TOIOutput::e_failed;
                output->t = t1;
                done = true;
                break;
            }
            if (s1 <= target + tolerance)
            {
                output->state = b2TOIOutput::e_touching;
                output->t = t1;
                done = true;
                break;
            }

            int32_t rootIterCount = 0;
            float a1 = t1, a2 = t2;
            for (;;)
            {
                float t;
                if (rootIterCount & 1)
                    t = a1 + (target - s1) * (a2 - a1) / (s2 - s1);
                else
                    t = 0.5f * (a1 + a2);
                ++rootIterCount;
                float s = fcn.Evaluate(indexA, indexB, t);
                if (std::fabs(s - target) < tolerance)
                {
                    t2 = t;
                    break;
                }
                if (s > target)
                {
                    a1 = t;
                    s1 = s;
                }
                else
                {
                    a2 = t;
                    s2 = s;
                }
                if (rootIterCount == 50)
                    break;
            }

            ++pushBackIter;
            if (pushBackIter == b2_maxPolygonVertices)
                break;
        }

        ++iter;
        if (done)
            break;
        if (iter == kMaxIterations)
        {
            output->state = b2TOIOutput::e_failed;
            output->t = t1;
            break;
        }
    }
}
