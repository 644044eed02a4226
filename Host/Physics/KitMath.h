#pragma once
// The physics kit's vector, rotation, pose and box types: plain values, single precision.
#include <cmath>
#include <cstdint>

namespace host::physics
{
struct Vec3
{
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator-() const { return {-x, -y, -z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vec3& operator+=(const Vec3& o) { return *this = *this + o; }
    Vec3& operator-=(const Vec3& o) { return *this = *this - o; }
    Vec3& operator*=(float s) { return *this = *this * s; }
    bool operator==(const Vec3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Vec3& o) const { return !(*this == o); }
    float dot(const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    Vec3 cross(const Vec3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    float magnitudeSquared() const { return dot(*this); }
    float magnitude() const { return std::sqrt(magnitudeSquared()); }
    Vec3 getNormalized() const
    {
        float m = magnitude();
        return m > 0 ? *this / m : Vec3();
    }
    Vec3 multiply(const Vec3& o) const { return {x * o.x, y * o.y, z * o.z}; }
    Vec3 abs() const { return {std::fabs(x), std::fabs(y), std::fabs(z)}; }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
    bool isZero() const { return x == 0 && y == 0 && z == 0; }
    float maxElement() const { return std::fmax(x, std::fmax(y, z)); }
};
inline Vec3 operator*(float s, const Vec3& v) { return v * s; }
inline Vec3 MinVec(const Vec3& a, const Vec3& b) { return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)}; }
inline Vec3 MaxVec(const Vec3& a, const Vec3& b) { return {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)}; }

struct Quat
{
    float x = 0, y = 0, z = 0, w = 1;
    constexpr Quat() = default;
    constexpr Quat(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
    // A turn of `angle` radians about a unit axis.
    static Quat fromAxisAngle(const Vec3& axis, float angle)
    {
        float s = std::sin(angle * 0.5f);
        return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)};
    }
    float magnitudeSquared() const { return x * x + y * y + z * z + w * w; }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w); }
    bool isUnit() const { return isFinite() && std::fabs(magnitudeSquared() - 1.0f) < 1e-3f; }
    Quat getConjugate() const { return {-x, -y, -z, w}; }
    Quat getNormalized() const
    {
        float m = std::sqrt(magnitudeSquared());
        return m > 0 ? Quat{x / m, y / m, z / m, w / m} : Quat{};
    }
    Quat operator*(const Quat& q) const
    {
        return {w * q.x + q.w * x + y * q.z - q.y * z, w * q.y + q.w * y + z * q.x - q.z * x, w * q.z + q.w * z + x * q.y - q.x * y, w * q.w - x * q.x - y * q.y - z * q.z};
    }
    Vec3 rotate(const Vec3& v) const
    {
        Vec3 u{x, y, z};
        Vec3 t = u.cross(v) * 2.0f;
        return v + t * w + u.cross(t);
    }
    Vec3 rotateInv(const Vec3& v) const { return getConjugate().rotate(v); }
};

// A rigid placement: rotate, then translate.
struct Pose
{
    Quat q;
    Vec3 p;
    constexpr Pose() = default;
    constexpr explicit Pose(const Vec3& position) : p(position) {}
    constexpr Pose(const Vec3& position, const Quat& rotation) : q(rotation), p(position) {}
    Vec3 transform(const Vec3& v) const { return q.rotate(v) + p; }
    Vec3 transformInv(const Vec3& v) const { return q.rotateInv(v - p); }
    Pose operator*(const Pose& local) const { return {transform(local.p), q * local.q}; }
    Pose getInverse() const
    {
        Quat c = q.getConjugate();
        return {c.rotate(-p), c};
    }
    bool isValid() const { return p.isFinite() && q.isUnit(); }
};

// A 3 × 3 matrix by columns.
struct Mat33
{
    Vec3 c0{1, 0, 0}, c1{0, 1, 0}, c2{0, 0, 1};
    Mat33() = default;
    Mat33(const Vec3& a, const Vec3& b, const Vec3& c) : c0(a), c1(b), c2(c) {}
    static Mat33 diagonal(const Vec3& d) { return {{d.x, 0, 0}, {0, d.y, 0}, {0, 0, d.z}}; }
    static Mat33 fromQuat(const Quat& q) { return {q.rotate({1, 0, 0}), q.rotate({0, 1, 0}), q.rotate({0, 0, 1})}; }
    Vec3& col(int i) { return (&c0)[i]; }
    const Vec3& col(int i) const { return (&c0)[i]; }
    float at(int row, int column) const { return col(column)[row]; }
    Vec3 operator*(const Vec3& v) const { return c0 * v.x + c1 * v.y + c2 * v.z; }
    Mat33 operator*(const Mat33& m) const { return {*this * m.c0, *this * m.c1, *this * m.c2}; }
    Mat33 operator+(const Mat33& m) const { return {c0 + m.c0, c1 + m.c1, c2 + m.c2}; }
    Mat33 operator*(float s) const { return {c0 * s, c1 * s, c2 * s}; }
    Mat33 getTranspose() const { return {{c0.x, c1.x, c2.x}, {c0.y, c1.y, c2.y}, {c0.z, c1.z, c2.z}}; }
};

// An axis-aligned box by its corners; empty when minimum exceeds maximum.
struct Bounds3
{
    Vec3 minimum{INFINITY, INFINITY, INFINITY};
    Vec3 maximum{-INFINITY, -INFINITY, -INFINITY};
    Bounds3() = default;
    Bounds3(const Vec3& lo, const Vec3& hi) : minimum(lo), maximum(hi) {}
    static Bounds3 centerExtents(const Vec3& c, const Vec3& e) { return {c - e, c + e}; }
    bool isEmpty() const { return minimum.x > maximum.x; }
    Vec3 getCenter() const { return (minimum + maximum) * 0.5f; }
    Vec3 getExtents() const { return (maximum - minimum) * 0.5f; }
    void include(const Vec3& v)
    {
        minimum = MinVec(minimum, v);
        maximum = MaxVec(maximum, v);
    }
    void include(const Bounds3& b)
    {
        minimum = MinVec(minimum, b.minimum);
        maximum = MaxVec(maximum, b.maximum);
    }
    bool intersects(const Bounds3& b) const
    {
        return minimum.x <= b.maximum.x && b.minimum.x <= maximum.x && minimum.y <= b.maximum.y && b.minimum.y <= maximum.y && minimum.z <= b.maximum.z && b.minimum.z <= maximum.z;
    }
    // The box of this box turned and moved by `pose`.
    Bounds3 transformed(const Pose& pose) const
    {
        Mat33 m = Mat33::fromQuat(pose.q);
        Vec3 c = pose.transform(getCenter()), e = getExtents();
        Vec3 r{std::fabs(m.c0.x) * e.x + std::fabs(m.c1.x) * e.y + std::fabs(m.c2.x) * e.z, std::fabs(m.c0.y) * e.x + std::fabs(m.c1.y) * e.y + std::fabs(m.c2.y) * e.z,
               std::fabs(m.c0.z) * e.x + std::fabs(m.c1.z) * e.y + std::fabs(m.c2.z) * e.z};
        return centerExtents(c, r);
    }
};
} // namespace host::physics
