#include "Runtime/Geometry/FrustumGeometry.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Math/Vector4.h"

namespace
{
const float kCubeCorners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};

Vector4f Multiply(const Matrix4x4f& m, const Vector4f& v)
{
    Vector4f r;
    for (int i = 0; i < 4; ++i)
        r[i] = m.Get(i, 0) * v.x + m.Get(i, 1) * v.y + m.Get(i, 2) * v.z + m.Get(i, 3) * v.w;
    return r;
}

// Keeps the part of a homogeneous polygon where the chosen distance is not negative.
template <class Distance>
int ClipHomogeneous(const Vector4f* in, int n, Vector4f* out, Distance distance)
{
    int count = 0;
    for (int i = 0; i < n; ++i)
    {
        const Vector4f& a = in[i];
        const Vector4f& b = in[(i + 1) % n];
        const float da = distance(a), db = distance(b);
        if (da >= 0.0f)
            out[count++] = a;
        if (da * db < 0.0f)
            out[count++] = a + (b - a) * (da / (da - db));
    }
    return count;
}
}

void GetFrustumCorners(const Matrix4x4f& matrix, Vector3f out[8])
{
    for (int i = 0; i < 8; ++i)
    {
        const Vector4f p = Multiply(matrix, Vector4f(kCubeCorners[i][0], kCubeCorners[i][1], kCubeCorners[i][2], 1.0f));
        out[i] = std::fabs(p.w) <= 1e-7f ? Vector3f::zero : Vector3f(p.x / p.w, p.y / p.w, p.z / p.w);
    }
}

void GetFrustumSlice(const Vector3f corners[8], float a, float b, Vector3f out[8])
{
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f d = corners[i + 4] - corners[i];
        out[i] = corners[i] + d * a;
        out[i + 4] = corners[i] + d * b;
    }
}

void CalculateClippedProjectedBounds(const Vector3f* points, const uint8_t* vertexCounts, int polygonCount, const Matrix4x4f& matrix, MinMaxAABB& out)
{
    MinMaxAABB box = EmptyMinMaxAABB();
    bool any = false;
    for (int p = 0; p < polygonCount; ++p)
    {
        const int n = vertexCounts[p];
        // Each clip emits at most two vertices per edge.
        Vector4f a[4 * 256], b[4 * 256];
        for (int i = 0; i < n; ++i)
            a[i] = Multiply(matrix, Vector4f(points[i].x, points[i].y, points[i].z, 1.0f));
        points += n;
        int m = ClipHomogeneous(a, n, b, [](const Vector4f& v) { return v.w; });
        m = ClipHomogeneous(b, m, a, [](const Vector4f& v) { return v.z + v.w; });
        for (int i = 0; i < m; ++i)
        {
            EncapsulatePoint(box, Vector3f(a[i].x / a[i].w, a[i].y / a[i].w, a[i].z / a[i].w));
            any = true;
        }
    }
    bool outside = !any;
    for (int i = 0; i < 3 && !outside; ++i)
        outside = box.min[i] > 1.0f || box.max[i] < -1.0f;
    if (outside)
        box = EmptyMinMaxAABB();
    for (int i = 0; i < 3; ++i)
    {
        box.min[i] = std::max(box.min[i], -1.0f);
        box.max[i] = std::min(box.max[i], 1.0f);
    }
    out = box;
}

bool ClipPolygonToPlane(int n, const Vector3f* in, const Plane& plane, int& outCount, Vector3f* out, int& capCount, Vector3f* caps)
{
    outCount = 0;
    if (n <= 2)
        return false;
    for (int i = 0; i < n; ++i)
    {
        const Vector3f& a = in[i];
        const Vector3f& b = in[(i + 1) % n];
        const bool aIn = plane.GetDistanceToPoint(a) >= 0.0f, bIn = plane.GetDistanceToPoint(b) >= 0.0f;
        if (aIn && bIn)
            out[outCount++] = b;
        else if (aIn != bIn)
        {
            Vector3f crossing;
            if (IntersectSegmentPlane(a, b, plane, crossing))
            {
                out[outCount++] = crossing;
                caps[capCount++] = crossing;
            }
            if (bIn)
                out[outCount++] = b;
        }
    }
    return outCount > 0;
}

namespace
{
// Parameter range of v + t * dir inside the box; false when the ray misses the slabs.
bool RaySlabs(const Vector3f& v, const Vector3f& dir, const MinMaxAABB& box, float& t0, float& t1)
{
    t0 = 0.0f;
    t1 = 1e30f;
    for (int i = 0; i < 3; ++i)
    {
        if (std::fabs(dir[i]) <= 1e-10f)
        {
            if (v[i] < box.min[i] || v[i] > box.max[i])
                return false;
            continue;
        }
        float a = (box.min[i] - v[i]) / dir[i], b = (box.max[i] - v[i]) / dir[i];
        if (a > b)
            std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1)
            return false;
    }
    return true;
}
}

void ClipFrustumAndExtrudeToBox(const Vector3f c[8], const Vector3f& direction, const MinMaxAABB& box, dynamic_array<Vector3f>& out)
{
    // Six faces, five caps; a clip emits at most two points per edge.
    constexpr int kMaxFaces = 11, kMaxPoints = 64;
    struct Face
    {
        int n;
        Vector3f v[kMaxPoints];
    };
    Face faces[kMaxFaces], clipped[kMaxFaces];
    const int order[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 3, 7, 4}, {1, 5, 6, 2}, {4, 5, 1, 0}, {6, 7, 3, 2}};
    int faceCount = 6;
    for (int f = 0; f < 6; ++f)
    {
        faces[f].n = 4;
        for (int k = 0; k < 4; ++k)
            faces[f].v[k] = c[order[f][k]];
    }
    const Plane planes[6] = {Plane(Vector3f(0, 1, 0), -box.min.y), Plane(Vector3f(0, -1, 0), box.max.y), Plane(Vector3f(1, 0, 0), -box.min.x),
                             Plane(Vector3f(-1, 0, 0), box.max.x), Plane(Vector3f(0, 0, 1), -box.min.z), Plane(Vector3f(0, 0, -1), box.max.z)};
    for (int p = 0; p < 6; ++p)
    {
        int kept = 0;
        Face cap;
        cap.n = 0;
        for (int f = 0; f < faceCount; ++f)
        {
            int n = 0, capCount = 0;
            Vector3f caps[kMaxPoints];
            if (2 * faces[f].n > kMaxPoints)
                continue;
            if (ClipPolygonToPlane(faces[f].n, faces[f].v, planes[p], n, clipped[kept].v, capCount, caps))
                clipped[kept++].n = n;
            for (int k = 0; k < capCount && cap.n < kMaxPoints; ++k)
                cap.v[cap.n++] = caps[k];
        }
        if (p < 5 && cap.n > 0 && kept < kMaxFaces)
            clipped[kept++] = cap;
        std::copy(clipped, clipped + kept, faces);
        faceCount = kept;
    }
    if (faceCount == 0)
        return;
    const Vector3f back = -direction;
    for (int f = 0; f < faceCount; ++f)
        for (int k = 0; k < faces[f].n; ++k)
        {
            const Vector3f& v = faces[f].v[k];
            out.push_back(v);
            float t0, t1;
            if (!RaySlabs(v, back, box, t0, t1))
                continue;
            if (t1 >= 0.0f)
                out.push_back(v - direction * t1);
            else if (t0 >= 0.0f)
                out.push_back(v - direction * t0);
        }
}

void CalculateFrustumSliceBoundingSphere(const Vector3f c[8], Vector3f& center, float& radius)
{
    const Vector3f p0 = c[0], p1 = c[3], p2 = c[5], p3 = c[7];
    Vector3f m = (p2 + p3) * 0.5f;
    float r2 = SqrMagnitude(p2 - m);
    if (SqrMagnitude(p0 - m) <= r2 && SqrMagnitude(p1 - m) <= r2)
    {
        center = m;
        radius = std::sqrt(r2);
        return;
    }
    m = (p0 + p1) * 0.5f;
    r2 = SqrMagnitude(p0 - m);
    if (SqrMagnitude(p2 - m) <= r2 && SqrMagnitude(p3 - m) <= r2)
    {
        center = m;
        radius = std::sqrt(r2);
        return;
    }
    const Vector3f four[4] = {p0, p1, p2, p3};
    CalculateCircumsphere(four, center, radius);
}

namespace
{
double Det3(double a, double b, double c, double d, double e, double f, double g, double h, double i)
{
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

double Det4(const double m[4][4])
{
    double r = 0.0;
    for (int col = 0; col < 4; ++col)
    {
        double minor[9];
        int k = 0;
        for (int row = 1; row < 4; ++row)
            for (int j = 0; j < 4; ++j)
                if (j != col)
                    minor[k++] = m[row][j];
        const double d = Det3(minor[0], minor[1], minor[2], minor[3], minor[4], minor[5], minor[6], minor[7], minor[8]);
        r += (col % 2 == 0 ? 1.0 : -1.0) * m[0][col] * d;
    }
    return r;
}
}

void CalculateCircumsphere(const Vector3f p[4], Vector3f& center, float& radius)
{
    double a[4][4], dx[4][4], dy[4][4], dz[4][4], dw[4][4];
    for (int i = 0; i < 4; ++i)
    {
        const double x = p[i].x, y = p[i].y, z = p[i].z, s = x * x + y * y + z * z;
        const double ra[4] = {x, y, z, 1}, rx[4] = {s, y, z, 1}, ry[4] = {x, s, z, 1}, rz[4] = {x, y, s, 1}, rw[4] = {s, x, y, z};
        for (int j = 0; j < 4; ++j)
        {
            a[i][j] = ra[j];
            dx[i][j] = rx[j];
            dy[i][j] = ry[j];
            dz[i][j] = rz[j];
            dw[i][j] = rw[j];
        }
    }
    const double da = Det4(a);
    const double cx = Det4(dx) * 0.5 / da, cy = Det4(dy) * 0.5 / da, cz = Det4(dz) * 0.5 / da;
    center = Vector3f(float(cx), float(cy), float(cz));
    radius = float(std::sqrt(cx * cx + cy * cy + cz * cz - Det4(dw) / da));
}

void GetSpotLightPyramidPoints(const Matrix4x4f& light, float range, float k, Vector3f out[5])
{
    const Vector3f p = light.GetPosition(), x = light.GetAxisX(), y = light.GetAxisY(), z = light.GetAxisZ();
    const float s = range / k;
    out[0] = p;
    out[1] = p - x * s - y * s + z * range;
    out[2] = p + x * s - y * s + z * range;
    out[3] = p + x * s + y * s + z * range;
    out[4] = p - x * s + y * s + z * range;
}

bool SphereEnclosesCapsuleEnds(const Vector3f& e0, const Vector3f& e1, float r, const Vector3f& center, float radius)
{
    const float R2 = radius * radius, r2 = r * r;
    return R2 > r2 + SqrMagnitude(center - e0) && R2 > r2 + SqrMagnitude(center - e1);
}
