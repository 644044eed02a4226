// Two-, three- and four-component single-precision vectors: positions, directions, sizes and
// scales, laid out exactly as the engine's native vectors so they cross by address.
#pragma once
#include <cstdint>
#include <cstring>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Managed/Engine/Mathf.h"

namespace VexalEngine
{
namespace FieldAttr = vexrt::FieldAttr;
namespace MethodAttr = vexrt::MethodAttr;
namespace TypeAttr = vexrt::TypeAttr;

// The core library's float hash: both zeros hash alike, anything else by its bit pattern.
inline int32_t FloatHash(float v)
{
    if (v == 0.0f)
        return 0;
    int32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}
inline int32_t HashShiftLeft(int32_t h, int n) { return int32_t(uint32_t(h) << n); }

// Squared length of a difference below this counts as equal (the approximate vector equality).
inline constexpr float kVectorEqualityEpsilonSq = 9.99999944e-11f;

#define VX_MEMBERS_Vector3(F, S, M, X) \
    F(float, x, FieldAttr::Public) \
    F(float, y, FieldAttr::Public) \
    F(float, z, FieldAttr::Public) \
    M("op_Equality", &Vector3::op_Equality, MethodAttr::Public | MethodAttr::SpecialName) \
    M("ToString", &Vector3::ToString, MethodAttr::Public | MethodAttr::Virtual)
struct Vector3
{
    VX_STRUCT(Vector3, "VexalEngine", "Vector3", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Serializable)
    friend Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vector3 operator*(Vector3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
    static Vector3 Min(Vector3 a, Vector3 b) { return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z}; }
    static Vector3 Max(Vector3 a, Vector3 b) { return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z}; }
    static bool op_Equality(Vector3 a, Vector3 b)
    {
        float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        return dx * dx + dy * dy + dz * dz < kVectorEqualityEpsilonSq;
    }
    // Exact per component; a NaN equals a NaN, as the core library's float Equals says.
    bool Equals(Vector3 o) const { return Same(x, o.x) && Same(y, o.y) && Same(z, o.z); }
    static bool Same(float a, float b) { return a == b || (a != a && b != b); }
    int32_t GetHashCode() const { return FloatHash(x) ^ HashShiftLeft(FloatHash(y), 2) ^ (FloatHash(z) >> 2); }
    vexrt::String* ToString() const;
};

#define VX_MEMBERS_Vector4(F, S, M, X) \
    F(float, x, FieldAttr::Public) \
    F(float, y, FieldAttr::Public) \
    F(float, z, FieldAttr::Public) \
    F(float, w, FieldAttr::Public) \
    M("op_Equality", &Vector4::op_Equality, MethodAttr::Public | MethodAttr::SpecialName)
struct Vector4
{
    VX_STRUCT(Vector4, "VexalEngine", "Vector4", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Serializable)
    static bool op_Equality(Vector4 a, Vector4 b)
    {
        float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z, dw = a.w - b.w;
        return dx * dx + dy * dy + dz * dz + dw * dw < kVectorEqualityEpsilonSq;
    }
    int32_t GetHashCode() const { return FloatHash(x) ^ HashShiftLeft(FloatHash(y), 2) ^ (FloatHash(z) >> 2) ^ (FloatHash(w) >> 1); }
};

} // namespace VexalEngine
