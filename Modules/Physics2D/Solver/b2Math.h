#pragma once
// Value records of the 2D solver (vectors, rotations, transforms, sweeps, boxes,
// small matrices) and the helpers every solver file uses. All 32-bit floats.
#include <cmath>
#include <cstdint>

constexpr float b2_epsilon = 1.1920929e-7f;
constexpr float b2_pi = 3.1415927f;

struct b2Vec2
{
    float x, y;
    b2Vec2() = default;
    constexpr b2Vec2(float x_, float y_) : x(x_), y(y_) {}
    void SetZero()
    {
        x = 0.0f;
        y = 0.0f;
    }
    void Set(float x_, float y_)
    {
        x = x_;
        y = y_;
    }
    b2Vec2 operator-() const { return b2Vec2(-x, -y); }
    void operator+=(b2Vec2 v)
    {
        x += v.x;
        y += v.y;
    }
    void operator-=(b2Vec2 v)
    {
        x -= v.x;
        y -= v.y;
    }
    void operator*=(float a)
    {
        x *= a;
        y *= a;
    }
    float Length() const { return std::sqrt(x * x + y * y); }
    float LengthSquared() const { return x * x + y * y; }
    // Leaves vectors shorter than epsilon unchanged; returns the old length.
    float Normalize()
    {
        float length = Length();
        if (length < b2_epsilon)
            return 0.0f;
        float inv = 1.0f / length;
        x *= inv;
        y *= inv;
        return length;
    }
    bool IsValid() const { return std::isfinite(x) && std::isfinite(y); }
};

struct b2Vec3
{
    float x, y, z;
    b2Vec3() = default;
    constexpr b2Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
};

inline b2Vec2 operator+(b2Vec2 a, b2Vec2 b) { return b2Vec2(a.x + b.x, a.y + b.y); }
inline b2Vec2 operator-(b2Vec2 a, b2Vec2 b) { return b2Vec2(a.x - b.x, a.y - b.y); }
inline b2Vec2 operator*(float s, b2Vec2 a) { return b2Vec2(s * a.x, s * a.y); }
inline bool operator==(b2Vec2 a, b2Vec2 b) { return a.x == b.x && a.y == b.y; }
inline bool operator!=(b2Vec2 a, b2Vec2 b) { return !(a == b); }
inline float b2Dot(b2Vec2 a, b2Vec2 b) { return a.x * b.x + a.y * b.y; }
inline float b2Cross(b2Vec2 a, b2Vec2 b) { return a.x * b.y - a.y * b.x; }
inline b2Vec2 b2Cross(b2Vec2 a, float s) { return b2Vec2(s * a.y, -s * a.x); }
inline b2Vec2 b2Cross(float s, b2Vec2 a) { return b2Vec2(-s * a.y, s * a.x); }
inline float b2DistanceSquared(b2Vec2 a, b2Vec2 b)
{
    b2Vec2 c = a - b;
    return b2Dot(c, c);
}
inline float b2Distance(b2Vec2 a, b2Vec2 b) { return (a - b).Length(); }
inline b2Vec2 b2Min(b2Vec2 a, b2Vec2 b) { return b2Vec2(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y); }
inline b2Vec2 b2Max(b2Vec2 a, b2Vec2 b) { return b2Vec2(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y); }
inline b2Vec2 b2Abs(b2Vec2 a) { return b2Vec2(std::fabs(a.x), std::fabs(a.y)); }
inline float b2Min(float a, float b) { return a < b ? a : b; }
inline float b2Max(float a, float b) { return a > b ? a : b; }
inline float b2Clamp(float a, float lo, float hi) { return b2Max(lo, b2Min(a, hi)); }
inline int32_t b2Min(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t b2Max(int32_t a, int32_t b) { return a > b ? a : b; }

inline float b2Dot(const b2Vec3& a, const b2Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline b2Vec3 b2Cross(const b2Vec3& a, const b2Vec3& b)
{
    return b2Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

struct b2Mat22
{
    b2Vec2 ex, ey;
    void SetZero()
    {
        ex.SetZero();
        ey.SetZero();
    }
    b2Mat22 GetInverse() const
    {
        float a = ex.x, b = ey.x, c = ex.y, d = ey.y;
        float det = a * d - b * c;
        if (det != 0.0f)
            det = 1.0f / det;
        b2Mat22 B;
        B.ex.x = det * d;
        B.ey.x = -det * b;
        B.ex.y = -det * c;
        B.ey.y = det * a;
        return B;
    }
};
inline b2Vec2 b2Mul(const b2Mat22& A, b2Vec2 v) { return b2Vec2(A.ex.x * v.x + A.ey.x * v.y, A.ex.y * v.x + A.ey.y * v.y); }

struct b2Mat33
{
    b2Vec3 ex, ey, ez;
    b2Vec3 Solve33(const b2Vec3& b) const;
    b2Vec2 Solve22(b2Vec2 b) const;
};

struct b2Rot
{
    float s, c;
    b2Rot() = default;
    explicit b2Rot(float angle) { Set(angle); }
    void Set(float angle)
    {
        s = std::sin(angle);
        c = std::cos(angle);
    }
    void SetIdentity()
    {
        s = 0.0f;
        c = 1.0f;
    }
    float GetAngle() const { return std::atan2(s, c); }
};
inline b2Vec2 b2Mul(b2Rot q, b2Vec2 v) { return b2Vec2(q.c * v.x - q.s * v.y, q.s * v.x + q.c * v.y); }
inline b2Vec2 b2MulT(b2Rot q, b2Vec2 v) { return b2Vec2(q.c * v.x + q.s * v.y, -q.s * v.x + q.c * v.y); }
inline b2Rot b2Mul(b2Rot q, b2Rot r)
{
    b2Rot qr;
    qr.s = q.s * r.c + q.c * r.s;
    qr.c = q.c * r.c - q.s * r.s;
    return qr;
}
inline b2Rot b2MulT(b2Rot q, b2Rot r)
{
    b2Rot qr;
    qr.s = q.c * r.s - q.s * r.c;
    qr.c = q.c * r.c + q.s * r.s;
    return qr;
}

struct b2Transform
{
    b2Vec2 p;
    b2Rot q;
    b2Transform() = default;
    b2Transform(b2Vec2 position, b2Rot rotation) : p(position), q(rotation) {}
    void SetIdentity()
    {
        p.SetZero();
        q.SetIdentity();
    }
    void Set(b2Vec2 position, float angle)
    {
        p = position;
        q.Set(angle);
    }
};
inline b2Vec2 b2Mul(const b2Transform& T, b2Vec2 v)
{
    return b2Vec2((T.q.c * v.x - T.q.s * v.y) + T.p.x, (T.q.s * v.x + T.q.c * v.y) + T.p.y);
}
inline b2Vec2 b2MulT(const b2Transform& T, b2Vec2 v)
{
    float px = v.x - T.p.x, py = v.y - T.p.y;
    return b2Vec2(T.q.c * px + T.q.s * py, -T.q.s * px + T.q.c * py);
}
// Transform B expressed in the frame of A.
inline b2Transform b2MulT(const b2Transform& A, const b2Transform& B)
{
    b2Transform C;
    C.q = b2MulT(A.q, B.q);
    C.p = b2MulT(A.q, B.p - A.p);
    return C;
}

struct b2Sweep
{
    b2Vec2 localCenter;
    b2Vec2 c0, c;
    float a0, a;
    float alpha0;

    // Transform at fraction beta of the current sub-step.
    void GetTransform(b2Transform* xf, float beta) const
    {
        xf->p = (1.0f - beta) * c0 + beta * c;
        float angle = (1.0f - beta) * a0 + beta * a;
        xf->q.Set(angle);
        xf->p -= b2Mul(xf->q, localCenter);
    }
    void Advance(float alpha)
    {
        float beta = (alpha - alpha0) / (1.0f - alpha0);
        c0 += beta * (c - c0);
        a0 += beta * (a - a0);
        alpha0 = alpha;
    }
    // Keeps a0 in [0, 2pi) so long runs don't lose angle precision.
    void Normalize()
    {
        const float twoPi = 6.2831855f;
        float d = twoPi * std::floor(a0 * 0.15915494f);
        a0 -= d;
        a -= d;
    }
};

struct b2AABB
{
    b2Vec2 lowerBound, upperBound;
    b2Vec2 GetCenter() const { return 0.5f * (lowerBound + upperBound); }
    b2Vec2 GetExtents() const { return 0.5f * (upperBound - lowerBound); }
    float GetPerimeter() const
    {
        float wx = upperBound.x - lowerBound.x;
        float wy = upperBound.y - lowerBound.y;
        return 2.0f * (wx + wy);
    }
    void Combine(const b2AABB& a)
    {
        lowerBound = b2Min(lowerBound, a.lowerBound);
        upperBound = b2Max(upperBound, a.upperBound);
    }
    void Combine(const b2AABB& a, const b2AABB& b)
    {
        lowerBound = b2Min(a.lowerBound, b.lowerBound);
        upperBound = b2Max(a.upperBound, b.upperBound);
    }
    bool Contains(const b2AABB& a) const
    {
        return lowerBound.x <= a.lowerBound.x && lowerBound.y <= a.lowerBound.y && a.upperBound.x <= upperBound.x && a.upperBound.y <= upperBound.y;
    }
};

// Touching boxes overlap; they are apart only when one lies strictly beyond the other.
inline bool b2TestOverlap(const b2AABB& a, const b2AABB& b)
{
    if (b.lowerBound.x - a.upperBound.x > 0.0f || b.lowerBound.y - a.upperBound.y > 0.0f)
        return false;
    if (a.lowerBound.x - b.upperBound.x > 0.0f || a.lowerBound.y - b.upperBound.y > 0.0f)
        return false;
    return true;
}
