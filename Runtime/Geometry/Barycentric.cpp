#include "Runtime/Geometry/Barycentric.h"
#include <cmath>

Vector3f TriangleBarycentric(const Vector3f triangle[3], const Vector3f& point)
{
    const Vector3f& p0 = triangle[0];
    const Vector3f& p1 = triangle[1];
    const Vector3f& p2 = triangle[2];
    const Vector3f n = Cross(p1 - p0, p2 - p0);
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    // Solve in the two axes that keep the triangle largest; (u, v) ordered so that their 2D
    // cross product equals the dropped normal component.
    int u, v;
    float area;
    if (ax >= ay && ax >= az)
        u = 1, v = 2, area = n.x;
    else if (ay >= az)
        u = 2, v = 0, area = n.y;
    else
        u = 0, v = 1, area = n.z;
    auto cross2 = [u, v](const Vector3f& a, const Vector3f& b) { return a[u] * b[v] - a[v] * b[u]; };
    const float w0 = cross2(p1 - point, p2 - point) / area;
    const float w1 = cross2(p2 - point, p0 - point) / area;
    return Vector3f(w0, w1, 1.0f - w0 - w1);
}
