#include "Runtime/Math/Rotation.h"
#include <cmath>

void QuaternionMultiply3(const Quaternionf& q1, const Quaternionf& q2, const Quaternionf& q3, Quaternionf& out)
{
    out = q1 * (q2 * q3);
}

void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& out)
{
    const float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    float q[4]; // x, y, z, w
    if (trace > 0.0f)
    {
        const float r = std::sqrt(trace + 1.0f);
        q[3] = r * 0.5f;
        const float f = 0.5f / r;
        q[0] = (m.Get(2, 1) - m.Get(1, 2)) * f;
        q[1] = (m.Get(0, 2) - m.Get(2, 0)) * f;
        q[2] = (m.Get(1, 0) - m.Get(0, 1)) * f;
    }
    else
    {
        static const int kNext[3] = {1, 2, 0};
        int i = m.Get(1, 1) > m.Get(0, 0) ? 1 : 0;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        const int j = kNext[i];
        const int k = kNext[j];
        const float r = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        q[i] = r * 0.5f;
        const float f = 0.5f / r;
        q[3] = (m.Get(k, j) - m.Get(j, k)) * f;
        q[j] = (m.Get(j, i) + m.Get(i, j)) * f;
        q[k] = (m.Get(k, i) + m.Get(i, k)) * f;
    }
    out = Normalize(Quaternionf(q[0], q[1], q[2], q[3]));
}

void Matrix4x4ToQuaternion(const Matrix4x4f& m, Quaternionf& out)
{
    Matrix3x3f basis;
    basis.FromMatrix4x4(m);
    MatrixToQuaternion(basis, out);
}

Quaternionf QuaternionSlerp(const Quaternionf& a, const Quaternionf& inB, float t)
{
    Quaternionf b = inB;
    float cosine = Dot(a, b);
    if (cosine < 0.0f)
    {
        cosine = -cosine;
        b = -b;
    }
    if (cosine < 0.95f)
    {
        const float theta = std::acos(cosine);
        const float sinTheta = std::sin(theta);
        return (a * std::sin((1.0f - t) * theta) + b * std::sin(t * theta)) / sinTheta;
    }
    // Close rotations: normalised linear interpolation avoids dividing by a tiny sine.
    return Normalize(a + (b - a) * t);
}

void FromToRotationMatrix(Matrix3x3f& out, const Vector3f& from, const Vector3f& to)
{
    const float e = Dot(from, to);
    if (static_cast<double>(e) > 0.999999)
    {
        out.MakeIdentity();
        return;
    }
    if (static_cast<double>(e) < -0.999999)
    {
        // Opposite directions: half turn about an axis perpendicular to from.
        Vector3f u;
        if (from.y * from.y + from.z * from.z < 1e-6f)
            u = Vector3f(-from.z, 0.0f, from.x);
        else
            u = Vector3f(0.0f, from.z, -from.y);
        u = Normalize(u);
        const Vector3f w = Cross(u, from);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                out.Get(r, c) = 2.0f * w[r] * w[c] - (r == c ? 1.0f : 0.0f);
        return;
    }
    const Vector3f v = Cross(from, to);
    const float h = (1.0f - e) / Dot(v, v);
    const float hxy = h * v.x * v.y, hxz = h * v.x * v.z, hyz = h * v.y * v.z;
    out.Get(0, 0) = e + h * v.x * v.x;
    out.Get(1, 1) = e + h * v.y * v.y;
    out.Get(2, 2) = e + h * v.z * v.z;
    out.Get(0, 1) = hxy - v.z;
    out.Get(1, 0) = hxy + v.z;
    out.Get(0, 2) = hxz + v.y;
    out.Get(2, 0) = hxz - v.y;
    out.Get(1, 2) = hyz - v.x;
    out.Get(2, 1) = hyz + v.x;
}

Quaternionf FromToQuaternion(const Vector3f& from, const Vector3f& to)
{
    Matrix3x3f m;
    FromToRotationMatrix(m, from, to);
    Quaternionf q;
    MatrixToQuaternion(m, q);
    return q;
}

Quaternionf FromToQuaternionSafe(const Vector3f& from, const Vector3f& to)
{
    const float fromLength = Magnitude(from);
    const float toLength = Magnitude(to);
    if (fromLength < 1e-5f || toLength < 1e-5f)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    return FromToQuaternion(from / fromLength, to / toLength);
}

bool MatrixFromLookDirection(const Vector3f& forward, const Vector3f& up, Matrix3x3f& out)
{
    const float forwardLength = Magnitude(forward);
    if (forwardLength < 1e-5f)
    {
        out.MakeIdentity();
        return false;
    }
    const Vector3f f = forward / forwardLength;
    Vector3f r = Cross(up, f);
    const float rightLength = Magnitude(r);
    if (rightLength < 1e-5f)
    {
        out.MakeIdentity();
        return false;
    }
    r = r / rightLength;
    const Vector3f u = Cross(f, r);
    if (std::fabs(Dot(u, u) - 1.0f) > 1e-6f)
        return false;
    out.SetColumn(0, r);
    out.SetColumn(1, u);
    out.SetColumn(2, f);
    return true;
}

bool QuaternionFromLookDirection(const Vector3f& forward, const Vector3f& up, Quaternionf& out)
{
    Matrix3x3f m;
    if (!MatrixFromLookDirection(forward, up, m))
        return false;
    MatrixToQuaternion(m, out);
    return true;
}

Vector3f OrthoNormalVector(const Vector3f& n)
{
    if (std::fabs(n.z) > 0.70710677f)
    {
        const float k = 1.0f / std::sqrt(n.y * n.y + n.z * n.z);
        return Vector3f(0.0f, -n.z * k, n.y * k);
    }
    const float k = 1.0f / std::sqrt(n.x * n.x + n.y * n.y);
    return Vector3f(-n.y * k, n.x * k, 0.0f);
}

Vector3f SlerpVector3(const Vector3f& from, const Vector3f& to, float t)
{
    const float la = Magnitude(from);
    const float lb = Magnitude(to);
    if (la < 1e-5f || lb < 1e-5f)
        return from * (1.0f - t) + to * t;
    const float cosine = Dot(from, to) / (la * lb);
    if (cosine > 0.99999f)
        return from * (1.0f - t) + to * t;

    Vector3f axis;
    float angle;
    if (cosine < -0.99999f)
    {
        axis = OrthoNormalVector(from / la);
        angle = t * 3.1415927f;
    }
    else
    {
        axis = Normalize(Cross(from, to));
        angle = std::acos(cosine) * t;
    }
    Matrix3x3f rotation;
    rotation.SetAxisAngle(axis, angle);
    return rotation.MultiplyVector3(from / la) * ((1.0f - t) * la + t * lb);
}
