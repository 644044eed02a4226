// Two-, three- and four-component single-precision vectors: positions, directions, sizes and
// scales, laid out exactly as the engine's native vectors so they cross by address.
#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Mathf.h"
#include "Runtime/Math/Vector3.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(Vector3_Slerp_Injected, "VexalEngine.Vector3::Slerp_Injected(VexalEngine.Vector3&,VexalEngine.Vector3&,System.Single,VexalEngine.Vector3&)",
                 void (*)(const Vector3f*, const Vector3f*, float, Vector3f*));
}

namespace VexalEngine
{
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
// Normalising divides only by a length strictly above this; shorter vectors become zero.
inline constexpr float kVectorNormalizeEpsilon = 9.99999975e-06f;
inline constexpr float kRad2Deg = 57.2957802f;

[[noreturn]] void RaiseVectorIndex(const char* message);

// Enters a read-only static value in its type's metadata. The value is declared by hand, since a
// struct cannot hold an inline static member of its own type.
template <size_t N>
struct StaticFieldName
{
    char text[N];
    constexpr StaticFieldName(const char (&name)[N])
    {
        for (size_t i = 0; i < N; ++i)
            text[i] = name[i];
    }
};
template <auto Address, StaticFieldName Name>
struct ReadOnlyStatic
{
    template <class Self>
    static void Apply(vexrt::ClassBuilder& b)
    {
        b.StaticField<std::remove_pointer_t<decltype(Address)>>(Name.text, Address, FieldAttr::Private | FieldAttr::InitOnly);
    }
};

#define VX_VECTOR_SPECIAL (MethodAttr::Public | MethodAttr::SpecialName)
#define VX_MEMBERS_Vector3(F, S, M, X) \
    F(float, x, FieldAttr::Public) \
    F(float, y, FieldAttr::Public) \
    F(float, z, FieldAttr::Public) \
    X(ReadOnlyStatic<&Vector3::zeroVector, "zeroVector">) \
    X(ReadOnlyStatic<&Vector3::oneVector, "oneVector">) \
    X(ReadOnlyStatic<&Vector3::upVector, "upVector">) \
    X(ReadOnlyStatic<&Vector3::downVector, "downVector">) \
    X(ReadOnlyStatic<&Vector3::leftVector, "leftVector">) \
    X(ReadOnlyStatic<&Vector3::rightVector, "rightVector">) \
    X(ReadOnlyStatic<&Vector3::forwardVector, "forwardVector">) \
    X(ReadOnlyStatic<&Vector3::backVector, "backVector">) \
    X(ReadOnlyStatic<&Vector3::positiveInfinityVector, "positiveInfinityVector">) \
    X(ReadOnlyStatic<&Vector3::negativeInfinityVector, "negativeInfinityVector">) \
    M(".ctor", static_cast<void (Vector3::*)(float, float, float)>(&Vector3::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (Vector3::*)(float, float)>(&Vector3::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("Slerp", &Vector3::Slerp, MethodAttr::Public) \
    M("Lerp", &Vector3::Lerp, MethodAttr::Public) \
    M("MoveTowards", &Vector3::MoveTowards, MethodAttr::Public) \
    M("get_Item", &Vector3::get_Item, VX_VECTOR_SPECIAL) \
    M("set_Item", &Vector3::set_Item, VX_VECTOR_SPECIAL) \
    M("Scale", &Vector3::Scale, MethodAttr::Public) \
    M("Cross", &Vector3::Cross, MethodAttr::Public) \
    M("GetHashCode", &Vector3::GetHashCode, MethodAttr::Public | MethodAttr::Virtual) \
    M("Equals", static_cast<bool (Vector3::*)(vexrt::Object*) const>(&Vector3::Equals), MethodAttr::Public | MethodAttr::Virtual) \
    M("Equals", static_cast<bool (Vector3::*)(Vector3) const>(&Vector3::Equals), MethodAttr::Public | MethodAttr::Final | MethodAttr::Virtual) \
    M("Normalize", static_cast<Vector3 (*)(Vector3)>(&Vector3::Normalize), MethodAttr::Public) \
    M("Normalize", static_cast<void (Vector3::*)()>(&Vector3::Normalize), MethodAttr::Public) \
    M("get_normalized", &Vector3::get_normalized, VX_VECTOR_SPECIAL) \
    M("Dot", &Vector3::Dot, MethodAttr::Public) \
    M("Project", &Vector3::Project, MethodAttr::Public) \
    M("ProjectOnPlane", &Vector3::ProjectOnPlane, MethodAttr::Public) \
    M("Angle", &Vector3::Angle, MethodAttr::Public) \
    M("Distance", &Vector3::Distance, MethodAttr::Public) \
    M("ClampMagnitude", &Vector3::ClampMagnitude, MethodAttr::Public) \
    M("Magnitude", &Vector3::Magnitude, MethodAttr::Public) \
    M("get_magnitude", &Vector3::get_magnitude, VX_VECTOR_SPECIAL) \
    M("SqrMagnitude", &Vector3::SqrMagnitude, MethodAttr::Public) \
    M("get_sqrMagnitude", &Vector3::get_sqrMagnitude, VX_VECTOR_SPECIAL) \
    M("Min", &Vector3::Min, MethodAttr::Public) \
    M("Max", &Vector3::Max, MethodAttr::Public) \
    M("get_zero", &Vector3::get_zero, VX_VECTOR_SPECIAL) \
    M("get_one", &Vector3::get_one, VX_VECTOR_SPECIAL) \
    M("get_forward", &Vector3::get_forward, VX_VECTOR_SPECIAL) \
    M("get_back", &Vector3::get_back, VX_VECTOR_SPECIAL) \
    M("get_up", &Vector3::get_up, VX_VECTOR_SPECIAL) \
    M("get_down", &Vector3::get_down, VX_VECTOR_SPECIAL) \
    M("get_left", &Vector3::get_left, VX_VECTOR_SPECIAL) \
    M("get_right", &Vector3::get_right, VX_VECTOR_SPECIAL) \
    M("op_Addition", &Vector3::op_Addition, VX_VECTOR_SPECIAL) \
    M("op_Subtraction", &Vector3::op_Subtraction, VX_VECTOR_SPECIAL) \
    M("op_UnaryNegation", &Vector3::op_UnaryNegation, VX_VECTOR_SPECIAL) \
    M("op_Multiply", static_cast<Vector3 (*)(Vector3, float)>(&Vector3::op_Multiply), VX_VECTOR_SPECIAL) \
    M("op_Multiply", static_cast<Vector3 (*)(float, Vector3)>(&Vector3::op_Multiply), VX_VECTOR_SPECIAL) \
    M("op_Division", &Vector3::op_Division, VX_VECTOR_SPECIAL) \
    M("op_Equality", &Vector3::op_Equality, VX_VECTOR_SPECIAL) \
    M("op_Inequality", &Vector3::op_Inequality, VX_VECTOR_SPECIAL) \
    M("ToString", &Vector3::ToString, MethodAttr::Public | MethodAttr::Virtual)
struct Vector3
{
    VX_STRUCT(Vector3, "VexalEngine", "Vector3", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Serializable)
    void Ctor(float nx, float ny, float nz) { x = nx, y = ny, z = nz; }
    void Ctor(float nx, float ny) { x = nx, y = ny, z = 0.0f; }

    friend Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vector3 operator-(Vector3 a) { return {-a.x, -a.y, -a.z}; }
    friend Vector3 operator*(Vector3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
    friend Vector3 operator*(float k, Vector3 a) { return {a.x * k, a.y * k, a.z * k}; }
    friend Vector3 operator/(Vector3 a, float d) { return {a.x / d, a.y / d, a.z / d}; }
    static Vector3 op_Addition(Vector3 a, Vector3 b) { return a + b; }
    static Vector3 op_Subtraction(Vector3 a, Vector3 b) { return a - b; }
    static Vector3 op_UnaryNegation(Vector3 a) { return -a; }
    static Vector3 op_Multiply(Vector3 a, float d) { return a * d; }
    static Vector3 op_Multiply(float d, Vector3 a) { return a * d; }
    static Vector3 op_Division(Vector3 a, float d) { return a / d; }
    static Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    static Vector3 Min(Vector3 a, Vector3 b) { return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z)}; }
    static Vector3 Max(Vector3 a, Vector3 b) { return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z)}; }

    float get_Item(int32_t index) const;
    void set_Item(int32_t index, float value);

    static float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    static Vector3 Cross(Vector3 a, Vector3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
    static float SqrMagnitude(Vector3 v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
    float get_sqrMagnitude() const { return SqrMagnitude(*this); }
    static float Magnitude(Vector3 v) { return Mathf::Sqrt(SqrMagnitude(v)); }
    float get_magnitude() const { return Magnitude(*this); }
    static float Distance(Vector3 a, Vector3 b) { return Magnitude(a - b); }

    static Vector3 Lerp(Vector3 a, Vector3 b, float t);
    static Vector3 Slerp(Vector3 a, Vector3 b, float t);
    static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta);
    static Vector3 Normalize(Vector3 value);
    void Normalize() { *this = Normalize(*this); }
    Vector3 get_normalized() const { return Normalize(*this); }
    static Vector3 ClampMagnitude(Vector3 vector, float maxLength);
    static Vector3 Project(Vector3 vector, Vector3 onNormal);
    static Vector3 ProjectOnPlane(Vector3 vector, Vector3 planeNormal) { return vector - Project(vector, planeNormal); }
    static float Angle(Vector3 from, Vector3 to);

    static bool op_Equality(Vector3 a, Vector3 b) { return SqrMagnitude(a - b) < kVectorEqualityEpsilonSq; }
    static bool op_Inequality(Vector3 a, Vector3 b) { return !op_Equality(a, b); }
    // Exact per component; a NaN equals a NaN, as the core library's float Equals says.
    bool Equals(Vector3 o) const { return Same(x, o.x) && Same(y, o.y) && Same(z, o.z); }
    bool Equals(vexrt::Object* other) const;
    static bool Same(float a, float b) { return a == b || (a != a && b != b); }
    int32_t GetHashCode() const { return FloatHash(x) ^ HashShiftLeft(FloatHash(y), 2) ^ (FloatHash(z) >> 2); }
    vexrt::String* ToString() const;

    static Vector3 get_zero() { return zeroVector; }
    static Vector3 get_one() { return oneVector; }
    static Vector3 get_forward() { return forwardVector; }
    static Vector3 get_back() { return backVector; }
    static Vector3 get_up() { return upVector; }
    static Vector3 get_down() { return downVector; }
    static Vector3 get_left() { return leftVector; }
    static Vector3 get_right() { return rightVector; }

    // Read-only after static initialisation.
    static Vector3 zeroVector, oneVector, upVector, downVector, leftVector, rightVector, forwardVector, backVector;
    static Vector3 positiveInfinityVector, negativeInfinityVector;
};
inline Vector3 Vector3::zeroVector{0.0f, 0.0f, 0.0f};
inline Vector3 Vector3::oneVector{1.0f, 1.0f, 1.0f};
inline Vector3 Vector3::upVector{0.0f, 1.0f, 0.0f};
inline Vector3 Vector3::downVector{0.0f, -1.0f, 0.0f};
inline Vector3 Vector3::leftVector{-1.0f, 0.0f, 0.0f};
inline Vector3 Vector3::rightVector{1.0f, 0.0f, 0.0f};
inline Vector3 Vector3::forwardVector{0.0f, 0.0f, 1.0f};
inline Vector3 Vector3::backVector{0.0f, 0.0f, -1.0f};
inline Vector3 Vector3::positiveInfinityVector{INFINITY, INFINITY, INFINITY};
inline Vector3 Vector3::negativeInfinityVector{-INFINITY, -INFINITY, -INFINITY};
static_assert(sizeof(Vector3) == sizeof(Vector3f) && sizeof(Vector3) == 12, "crosses to the engine by address");

#define VX_MEMBERS_Vector2(F, S, M, X) \
    F(float, x, FieldAttr::Public) \
    F(float, y, FieldAttr::Public) \
    X(ReadOnlyStatic<&Vector2::zeroVector, "zeroVector">) \
    X(ReadOnlyStatic<&Vector2::oneVector, "oneVector">) \
    X(ReadOnlyStatic<&Vector2::upVector, "upVector">) \
    X(ReadOnlyStatic<&Vector2::downVector, "downVector">) \
    X(ReadOnlyStatic<&Vector2::leftVector, "leftVector">) \
    X(ReadOnlyStatic<&Vector2::rightVector, "rightVector">) \
    X(ReadOnlyStatic<&Vector2::positiveInfinityVector, "positiveInfinityVector">) \
    X(ReadOnlyStatic<&Vector2::negativeInfinityVector, "negativeInfinityVector">) \
    M(".ctor", &Vector2::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("get_Item", &Vector2::get_Item, VX_VECTOR_SPECIAL) \
    M("set_Item", &Vector2::set_Item, VX_VECTOR_SPECIAL) \
    M("Lerp", &Vector2::Lerp, MethodAttr::Public) \
    M("Scale", &Vector2::Scale, MethodAttr::Public) \
    M("ToString", &Vector2::ToString, MethodAttr::Public | MethodAttr::Virtual) \
    M("GetHashCode", &Vector2::GetHashCode, MethodAttr::Public | MethodAttr::Virtual) \
    M("Equals", static_cast<bool (Vector2::*)(vexrt::Object*) const>(&Vector2::Equals), MethodAttr::Public | MethodAttr::Virtual) \
    M("Equals", static_cast<bool (Vector2::*)(Vector2) const>(&Vector2::Equals), MethodAttr::Public | MethodAttr::Final | MethodAttr::Virtual) \
    M("Dot", &Vector2::Dot, MethodAttr::Public) \
    M("get_magnitude", &Vector2::get_magnitude, VX_VECTOR_SPECIAL) \
    M("get_sqrMagnitude", &Vector2::get_sqrMagnitude, VX_VECTOR_SPECIAL) \
    M("Angle", &Vector2::Angle, MethodAttr::Public) \
    M("SignedAngle", &Vector2::SignedAngle, MethodAttr::Public) \
    M("SqrMagnitude", &Vector2::SqrMagnitude, MethodAttr::Public) \
    M("op_Addition", &Vector2::op_Addition, VX_VECTOR_SPECIAL) \
    M("op_Subtraction", &Vector2::op_Subtraction, VX_VECTOR_SPECIAL) \
    M("op_Multiply", static_cast<Vector2 (*)(Vector2, Vector2)>(&Vector2::op_Multiply), VX_VECTOR_SPECIAL) \
    M("op_Division", static_cast<Vector2 (*)(Vector2, Vector2)>(&Vector2::op_Division), VX_VECTOR_SPECIAL) \
    M("op_UnaryNegation", &Vector2::op_UnaryNegation, VX_VECTOR_SPECIAL) \
    M("op_Multiply", static_cast<Vector2 (*)(Vector2, float)>(&Vector2::op_Multiply), VX_VECTOR_SPECIAL) \
    M("op_Division", static_cast<Vector2 (*)(Vector2, float)>(&Vector2::op_Division), VX_VECTOR_SPECIAL) \
    M("op_Equality", &Vector2::op_Equality, VX_VECTOR_SPECIAL) \
    M("op_Inequality", &Vector2::op_Inequality, VX_VECTOR_SPECIAL) \
    M("op_Implicit", static_cast<Vector2 (*)(Vector3)>(&Vector2::op_Implicit), VX_VECTOR_SPECIAL) \
    M("op_Implicit", static_cast<Vector3 (*)(Vector2)>(&Vector2::op_Implicit), VX_VECTOR_SPECIAL) \
    M("get_zero", &Vector2::get_zero, VX_VECTOR_SPECIAL) \
    M("get_one", &Vector2::get_one, VX_VECTOR_SPECIAL) \
    M("get_up", &Vector2::get_up, VX_VECTOR_SPECIAL) \
    M("get_down", &Vector2::get_down, VX_VECTOR_SPECIAL) \
    M("get_left", &Vector2::get_left, VX_VECTOR_SPECIAL) \
    M("get_right", &Vector2::get_right, VX_VECTOR_SPECIAL)
struct Vector2
{
    VX_STRUCT(Vector2, "VexalEngine", "Vector2", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Serializable)
    void Ctor(float nx, float ny) { x = nx, y = ny; }

    friend Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
    friend Vector2 operator-(Vector2 a) { return {-a.x, -a.y}; }
    friend Vector2 operator*(Vector2 a, float d) { return {a.x * d, a.y * d}; }
    friend Vector2 operator*(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
    friend Vector2 operator/(Vector2 a, float d) { return {a.x / d, a.y / d}; }
    friend Vector2 operator/(Vector2 a, Vector2 b) { return {a.x / b.x, a.y / b.y}; }
    static Vector2 op_Addition(Vector2 a, Vector2 b) { return a + b; }
    static Vector2 op_Subtraction(Vector2 a, Vector2 b) { return a - b; }
    static Vector2 op_UnaryNegation(Vector2 a) { return -a; }
    static Vector2 op_Multiply(Vector2 a, float d) { return a * d; }
    static Vector2 op_Multiply(Vector2 a, Vector2 b) { return a * b; }
    static Vector2 op_Division(Vector2 a, float d) { return a / d; }
    static Vector2 op_Division(Vector2 a, Vector2 b) { return a / b; }
    static Vector2 Scale(Vector2 a, Vector2 b) { return a * b; }
    static Vector2 op_Implicit(Vector3 v) { return {v.x, v.y}; }
    static Vector3 op_Implicit(Vector2 v) { return {v.x, v.y, 0.0f}; }

    float get_Item(int32_t index) const;
    void set_Item(int32_t index, float value);

    static float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
    static float SqrMagnitude(Vector2 v) { return v.x * v.x + v.y * v.y; }
    float get_sqrMagnitude() const { return SqrMagnitude(*this); }
    float get_magnitude() const { return Mathf::Sqrt(SqrMagnitude(*this)); }
    static Vector2 Lerp(Vector2 a, Vector2 b, float t);
    static float Angle(Vector2 from, Vector2 to);
    static float SignedAngle(Vector2 from, Vector2 to) { return Angle(from, to) * Mathf::Sign(from.x * to.y - from.y * to.x); }

    static bool op_Equality(Vector2 a, Vector2 b) { return SqrMagnitude(a - b) < kVectorEqualityEpsilonSq; }
    static bool op_Inequality(Vector2 a, Vector2 b) { return !op_Equality(a, b); }
    bool Equals(Vector2 o) const { return Vector3::Same(x, o.x) && Vector3::Same(y, o.y); }
    bool Equals(vexrt::Object* other) const;
    int32_t GetHashCode() const { return FloatHash(x) ^ HashShiftLeft(FloatHash(y), 2); }
    vexrt::String* ToString() const;

    static Vector2 get_zero() { return zeroVector; }
    static Vector2 get_one() { return oneVector; }
    static Vector2 get_up() { return upVector; }
    static Vector2 get_down() { return downVector; }
    static Vector2 get_left() { return leftVector; }
    static Vector2 get_right() { return rightVector; }

    // Read-only after static initialisation.
    static Vector2 zeroVector, oneVector, upVector, downVector, leftVector, rightVector;
    static Vector2 positiveInfinityVector, negativeInfinityVector;
};
inline Vector2 Vector2::zeroVector{0.0f, 0.0f};
inline Vector2 Vector2::oneVector{1.0f, 1.0f};
inline Vector2 Vector2::upVector{0.0f, 1.0f};
inline Vector2 Vector2::downVector{0.0f, -1.0f};
inline Vector2 Vector2::leftVector{-1.0f, 0.0f};
inline Vector2 Vector2::rightVector{1.0f, 0.0f};
inline Vector2 Vector2::positiveInfinityVector{INFINITY, INFINITY};
inline Vector2 Vector2::negativeInfinityVector{-INFINITY, -INFINITY};
static_assert(sizeof(Vector2) == 8, "crosses to the engine by address");

#define VX_MEMBERS_Vector4(F, S, M, X) \
    F(float, x, FieldAttr::Public) \
    F(float, y, FieldAttr::Public) \
    F(float, z, FieldAttr::Public) \
    F(float, w, FieldAttr::Public) \
    X(ReadOnlyStatic<&Vector4::zeroVector, "zeroVector">) \
    X(ReadOnlyStatic<&Vector4::oneVector, "oneVector">) \
    X(ReadOnlyStatic<&Vector4::positiveInfinityVector, "positiveInfinityVector">) \
    X(ReadOnlyStatic<&Vector4::negativeInfinityVector, "negativeInfinityVector">) \
    M(".ctor", &Vector4::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("get_Item", &Vector4::get_Item, VX_VECTOR_SPECIAL) \
    M("set_Item", &Vector4::set_Item, VX_VECTOR_SPECIAL) \
    M("Lerp", &Vector4::Lerp, MethodAttr::Public) \
    M("GetHashCode", &Vector4::GetHashCode, MethodAttr::Public | MethodAttr::Virtual) \
    M("Equals", static_cast<bool (Vector4::*)(vexrt::Object*) const>(&Vector4::Equals), MethodAttr::Public | MethodAttr::Virtual) \
    M("Equals", static_cast<bool (Vector4::*)(Vector4) const>(&Vector4::Equals), MethodAttr::Public | MethodAttr::Final | MethodAttr::Virtual) \
    M("Normalize", &Vector4::Normalize, MethodAttr::Public) \
    M("get_normalized", &Vector4::get_normalized, VX_VECTOR_SPECIAL) \
    M("Dot", &Vector4::Dot, MethodAttr::Public) \
    M("Magnitude", &Vector4::Magnitude, MethodAttr::Public) \
    M("get_magnitude", &Vector4::get_magnitude, VX_VECTOR_SPECIAL) \
    M("get_sqrMagnitude", &Vector4::get_sqrMagnitude, VX_VECTOR_SPECIAL) \
    M("SqrMagnitude", &Vector4::SqrMagnitude, MethodAttr::Public) \
    M("get_zero", &Vector4::get_zero, VX_VECTOR_SPECIAL) \
    M("get_one", &Vector4::get_one, VX_VECTOR_SPECIAL) \
    M("op_Addition", &Vector4::op_Addition, VX_VECTOR_SPECIAL) \
    M("op_Subtraction", &Vector4::op_Subtraction, VX_VECTOR_SPECIAL) \
    M("op_Multiply", &Vector4::op_Multiply, VX_VECTOR_SPECIAL) \
    M("op_Division", &Vector4::op_Division, VX_VECTOR_SPECIAL) \
    M("op_Equality", &Vector4::op_Equality, VX_VECTOR_SPECIAL) \
    M("op_Inequality", &Vector4::op_Inequality, VX_VECTOR_SPECIAL) \
    M("op_Implicit", static_cast<Vector4 (*)(Vector3)>(&Vector4::op_Implicit), VX_VECTOR_SPECIAL) \
    M("op_Implicit", static_cast<Vector3 (*)(Vector4)>(&Vector4::op_Implicit), VX_VECTOR_SPECIAL) \
    M("op_Implicit", static_cast<Vector4 (*)(Vector2)>(&Vector4::op_Implicit), VX_VECTOR_SPECIAL) \
    M("ToString", &Vector4::ToString, MethodAttr::Public | MethodAttr::Virtual)
struct Vector4
{
    VX_STRUCT(Vector4, "VexalEngine", "Vector4", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Serializable)
    void Ctor(float nx, float ny, float nz, float nw) { x = nx, y = ny, z = nz, w = nw; }

    friend Vector4 operator+(Vector4 a, Vector4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
    friend Vector4 operator-(Vector4 a, Vector4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
    friend Vector4 operator*(Vector4 a, float d) { return {a.x * d, a.y * d, a.z * d, a.w * d}; }
    friend Vector4 operator/(Vector4 a, float d) { return {a.x / d, a.y / d, a.z / d, a.w / d}; }
    static Vector4 op_Addition(Vector4 a, Vector4 b) { return a + b; }
    static Vector4 op_Subtraction(Vector4 a, Vector4 b) { return a - b; }
    static Vector4 op_Multiply(Vector4 a, float d) { return a * d; }
    static Vector4 op_Division(Vector4 a, float d) { return a / d; }
    static Vector4 op_Implicit(Vector3 v) { return {v.x, v.y, v.z, 0.0f}; }
    static Vector3 op_Implicit(Vector4 v) { return {v.x, v.y, v.z}; }
    static Vector4 op_Implicit(Vector2 v) { return {v.x, v.y, 0.0f, 0.0f}; }

    float get_Item(int32_t index) const;
    void set_Item(int32_t index, float value);

    static float Dot(Vector4 a, Vector4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    static float SqrMagnitude(Vector4 v) { return Dot(v, v); }
    float get_sqrMagnitude() const { return SqrMagnitude(*this); }
    static float Magnitude(Vector4 v) { return Mathf::Sqrt(SqrMagnitude(v)); }
    float get_magnitude() const { return Magnitude(*this); }
    static Vector4 Lerp(Vector4 a, Vector4 b, float t);
    static Vector4 Normalize(Vector4 value);
    Vector4 get_normalized() const { return Normalize(*this); }

    static bool op_Equality(Vector4 a, Vector4 b) { return SqrMagnitude(a - b) < kVectorEqualityEpsilonSq; }
    static bool op_Inequality(Vector4 a, Vector4 b) { return !op_Equality(a, b); }
    bool Equals(Vector4 o) const { return Vector3::Same(x, o.x) && Vector3::Same(y, o.y) && Vector3::Same(z, o.z) && Vector3::Same(w, o.w); }
    bool Equals(vexrt::Object* other) const;
    int32_t GetHashCode() const { return FloatHash(x) ^ HashShiftLeft(FloatHash(y), 2) ^ (FloatHash(z) >> 2) ^ (FloatHash(w) >> 1); }
    vexrt::String* ToString() const;

    static Vector4 get_zero() { return zeroVector; }
    static Vector4 get_one() { return oneVector; }

    // Read-only after static initialisation.
    static Vector4 zeroVector, oneVector, positiveInfinityVector, negativeInfinityVector;
};
inline Vector4 Vector4::zeroVector{0.0f, 0.0f, 0.0f, 0.0f};
inline Vector4 Vector4::oneVector{1.0f, 1.0f, 1.0f, 1.0f};
inline Vector4 Vector4::positiveInfinityVector{INFINITY, INFINITY, INFINITY, INFINITY};
inline Vector4 Vector4::negativeInfinityVector{-INFINITY, -INFINITY, -INFINITY, -INFINITY};
static_assert(sizeof(Vector4) == 16, "crosses to the engine by address");
#undef VX_VECTOR_SPECIAL

} // namespace VexalEngine
