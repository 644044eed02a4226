#include "Managed/Engine/Vector.h"
#include <type_traits>
#include "Host/ManagedRuntime/CoreLib/Format.h"
#include "Managed/Engine/BoxedValues.h"
#include "Runtime/Utilities/GeneratedRegistration.h"

namespace VexalEngine
{
void RaiseVectorIndex(const char* message) { vexrt::Raise<vexrt::IndexOutOfRangeException>(message); }

VX_REGISTER_AT_START(VectorBoxing)
{
    RegisterBoxedValue<Vector2>();
    RegisterBoxedValue<Vector3>();
    RegisterBoxedValue<Vector4>();
}

namespace
{
// The component at index of a vector of count floats; any other index raises.
template <class V>
auto* Component(V* v, int32_t count, int32_t index, const char* message)
{
    if (index < 0 || index >= count)
        RaiseVectorIndex(message);
    using Float = std::conditional_t<std::is_const_v<V>, const float, float>;
    return reinterpret_cast<Float*>(v) + index;
}

// Angle between two vectors in degrees, from their dot product and squared lengths.
float AngleFrom(float dot, float fromSqr, float toSqr)
{
    float q = Mathf::Sqrt(fromSqr * toSqr);
    if (q < 1e-15f)
        return 0.0f;
    return Mathf::Acos(Mathf::Clamp(dot / q, -1.0f, 1.0f)) * kRad2Deg;
}
} // namespace

// ---- Vector3 ----
float Vector3::get_Item(int32_t index) const { return *Component(this, 3, index, "Invalid Vector3 index!"); }

void Vector3::set_Item(int32_t index, float value) { *Component(this, 3, index, "Invalid Vector3 index!") = value; }

Vector3 Vector3::Lerp(Vector3 a, Vector3 b, float t)
{
    t = Mathf::Clamp01(t);
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

Vector3 Vector3::Slerp(Vector3 a, Vector3 b, float t)
{
    Vector3 result{};
    icalls::Vector3_Slerp_Injected(reinterpret_cast<const Vector3f*>(&a), reinterpret_cast<const Vector3f*>(&b), t, reinterpret_cast<Vector3f*>(&result));
    return result;
}

Vector3 Vector3::MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta)
{
    Vector3 delta = target - current;
    float d = delta.get_magnitude();
    if (d <= maxDistanceDelta || d < 1.40129846e-45f)
        return target;
    return {current.x + delta.x / d * maxDistanceDelta, current.y + delta.y / d * maxDistanceDelta, current.z + delta.z / d * maxDistanceDelta};
}

Vector3 Vector3::Normalize(Vector3 value)
{
    float m = Magnitude(value);
    if (m > kVectorNormalizeEpsilon)
        return value / m;
    return get_zero();
}

Vector3 Vector3::ClampMagnitude(Vector3 vector, float maxLength)
{
    if (vector.get_sqrMagnitude() > maxLength * maxLength)
        return vector.get_normalized() * maxLength;
    return vector;
}

Vector3 Vector3::Project(Vector3 vector, Vector3 onNormal)
{
    float s = Dot(onNormal, onNormal);
    if (s < Mathf::GetEpsilon())
        return get_zero();
    float k = Dot(vector, onNormal);
    return {onNormal.x * k / s, onNormal.y * k / s, onNormal.z * k / s};
}

float Vector3::Angle(Vector3 from, Vector3 to) { return AngleFrom(Dot(from, to), from.get_sqrMagnitude(), to.get_sqrMagnitude()); }

bool Vector3::Equals(vexrt::Object* other) const { return EqualsBoxed(*this, other); }

vexrt::String* Vector3::ToString() const
{
    return vexrt::String::Format(vexrt::NewStringUTF8("({0:F1}, {1:F1}, {2:F1})"), x, y, z);
}

// ---- Vector2 ----
float Vector2::get_Item(int32_t index) const { return *Component(this, 2, index, "Invalid Vector2 index!"); }

void Vector2::set_Item(int32_t index, float value) { *Component(this, 2, index, "Invalid Vector2 index!") = value; }

Vector2 Vector2::Lerp(Vector2 a, Vector2 b, float t)
{
    t = Mathf::Clamp01(t);
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

float Vector2::Angle(Vector2 from, Vector2 to) { return AngleFrom(Dot(from, to), from.get_sqrMagnitude(), to.get_sqrMagnitude()); }

bool Vector2::Equals(vexrt::Object* other) const { return EqualsBoxed(*this, other); }

vexrt::String* Vector2::ToString() const { return vexrt::String::Format(vexrt::NewStringUTF8("({0:F1}, {1:F1})"), x, y); }

// ---- Vector4 ----
float Vector4::get_Item(int32_t index) const { return *Component(this, 4, index, "Invalid Vector4 index!"); }

void Vector4::set_Item(int32_t index, float value) { *Component(this, 4, index, "Invalid Vector4 index!") = value; }

Vector4 Vector4::Lerp(Vector4 a, Vector4 b, float t)
{
    t = Mathf::Clamp01(t);
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}

Vector4 Vector4::Normalize(Vector4 value)
{
    float m = Magnitude(value);
    if (m > kVectorNormalizeEpsilon)
        return value / m;
    return get_zero();
}

bool Vector4::Equals(vexrt::Object* other) const { return EqualsBoxed(*this, other); }

vexrt::String* Vector4::ToString() const
{
    return vexrt::String::Format(vexrt::NewStringUTF8("({0:F1}, {1:F1}, {2:F1}, {3:F1})"), x, y, z, w);
}
} // namespace VexalEngine
