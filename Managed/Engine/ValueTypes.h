// The core module's small value types, computed in managed code with single-precision
// arithmetic: vectors, the axis-aligned box, float and byte colours, curve keys, float helpers.
#pragma once
#include <cstdint>
#include <cstring>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Mathf.h"
#include "Managed/Engine/Vector.h"

namespace VexalEngine
{
#define VX_MEMBERS_Color(F, S, M, X) \
    F(float, r, FieldAttr::Public) \
    F(float, g, FieldAttr::Public) \
    F(float, b, FieldAttr::Public) \
    F(float, a, FieldAttr::Public) \
    M(".ctor", static_cast<void (Color::*)(float, float, float, float)>(&Color::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (Color::*)(float, float, float)>(&Color::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("op_Addition", &Color::op_Addition, MethodAttr::Public | MethodAttr::SpecialName) \
    M("op_Subtraction", &Color::op_Subtraction, MethodAttr::Public | MethodAttr::SpecialName) \
    M("op_Multiply", static_cast<Color (*)(Color, Color)>(&Color::op_Multiply), MethodAttr::Public | MethodAttr::SpecialName) \
    M("op_Multiply", static_cast<Color (*)(Color, float)>(&Color::op_Multiply), MethodAttr::Public | MethodAttr::SpecialName) \
    M("op_Implicit", static_cast<Vector4 (*)(Color)>(&Color::op_Implicit), MethodAttr::Public | MethodAttr::SpecialName) \
    M("op_Implicit", static_cast<Color (*)(Vector4)>(&Color::op_Implicit), MethodAttr::Public | MethodAttr::SpecialName) \
    M("Equals", static_cast<bool (Color::*)(vexrt::Object*) const>(&Color::Equals), MethodAttr::Public | MethodAttr::Virtual) \
    M("Equals", static_cast<bool (Color::*)(Color) const>(&Color::Equals), MethodAttr::Public | MethodAttr::Final | MethodAttr::Virtual) \
    M("get_red", &Color::get_red, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_green", &Color::get_green, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_blue", &Color::get_blue, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_white", &Color::get_white, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_black", &Color::get_black, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_yellow", &Color::get_yellow, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_cyan", &Color::get_cyan, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_grey", &Color::get_grey, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_clear", &Color::get_clear, MethodAttr::Public | MethodAttr::SpecialName) \
    M("op_Equality", &Color::op_Equality, MethodAttr::Public | MethodAttr::SpecialName) \
    M("op_Inequality", &Color::op_Inequality, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Lerp", &Color::Lerp, MethodAttr::Public) \
    M("get_linear", &Color::get_linear, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_gamma", &Color::get_gamma, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_maxColorComponent", &Color::get_maxColorComponent, MethodAttr::Public | MethodAttr::SpecialName) \
    M("GetHashCode", &Color::GetHashCode, MethodAttr::Public | MethodAttr::Virtual) \
    M("ToString", &Color::ToString, MethodAttr::Public | MethodAttr::Virtual)
struct Color
{
    VX_STRUCT(Color, "VexalEngine", "Color", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Serializable)
    static Color Make(float r, float g, float b, float a = 1.0f) { return {r, g, b, a}; }
    friend Color operator+(Color x, Color y) { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }
    friend Color operator-(Color x, Color y) { return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a}; }
    friend Color operator*(Color x, Color y) { return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; }
    friend Color operator*(Color x, float k) { return {x.r * k, x.g * k, x.b * k, x.a * k}; }
    static Vector4 ToVector4(Color c) { return {c.r, c.g, c.b, c.a}; }
    static Color FromVector4(Vector4 v) { return {v.x, v.y, v.z, v.w}; }
    void Ctor(float nr, float ng, float nb, float na) { *this = Make(nr, ng, nb, na); }
    void Ctor(float nr, float ng, float nb) { *this = Make(nr, ng, nb); }
    static Color op_Addition(Color x, Color y) { return x + y; }
    static Color op_Subtraction(Color x, Color y) { return x - y; }
    static Color op_Multiply(Color x, Color y) { return x * y; }
    static Color op_Multiply(Color x, float k) { return x * k; }
    static Vector4 op_Implicit(Color c) { return ToVector4(c); }
    static Color op_Implicit(Vector4 v) { return FromVector4(v); }
    static bool op_Equality(Color x, Color y) { return Vector4::op_Equality(ToVector4(x), ToVector4(y)); }
    static bool op_Inequality(Color x, Color y) { return !op_Equality(x, y); }
    bool Equals(Color o) const { return Vector3::Same(r, o.r) && Vector3::Same(g, o.g) && Vector3::Same(b, o.b) && Vector3::Same(a, o.a); }
    bool Equals(vexrt::Object* other) const;
    static Color Lerp(Color x, Color y, float t)
    {
        t = t < 0.0f ? 0.0f : (t < 1.0f ? t : 1.0f);
        return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
    }
    Color get_linear() const { return {Mathf::GammaToLinearSpace(r), Mathf::GammaToLinearSpace(g), Mathf::GammaToLinearSpace(b), a}; }
    Color get_gamma() const { return {Mathf::LinearToGammaSpace(r), Mathf::LinearToGammaSpace(g), Mathf::LinearToGammaSpace(b), a}; }
    float get_maxColorComponent() const { return Mathf::Max(Mathf::Max(r, g), b); }
    int32_t GetHashCode() const { return ToVector4(*this).GetHashCode(); }
    vexrt::String* ToString() const;

    static Color get_red() { return {1, 0, 0, 1}; }
    static Color get_green() { return {0, 1, 0, 1}; }
    static Color get_blue() { return {0, 0, 1, 1}; }
    static Color get_white() { return {1, 1, 1, 1}; }
    static Color get_black() { return {0, 0, 0, 1}; }
    static Color get_yellow() { return {1, 0.921568632f, 0.0156862754f, 1}; }
    static Color get_cyan() { return {0, 1, 1, 1}; }
    static Color get_grey() { return {0.5f, 0.5f, 0.5f, 1}; }
    static Color get_clear() { return {0, 0, 0, 0}; }
};

#define VX_MEMBERS_Color32(F, S, M, X) \
    F(uint8_t, r, FieldAttr::Public) \
    F(uint8_t, g, FieldAttr::Public) \
    F(uint8_t, b, FieldAttr::Public) \
    F(uint8_t, a, FieldAttr::Public) \
    M(".ctor", &Color32::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("op_Implicit", static_cast<Color32 (*)(Color)>(&Color32::op_Implicit), MethodAttr::Public | MethodAttr::SpecialName) \
    M("op_Implicit", static_cast<Color (*)(Color32)>(&Color32::op_Implicit), MethodAttr::Public | MethodAttr::SpecialName) \
    M("ToString", &Color32::ToString, MethodAttr::Public | MethodAttr::Virtual)
struct Color32
{
    VX_STRUCT(Color32, "VexalEngine", "Color32", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Serializable)
    // Truncates, never rounds (0.999 gives 254); a NaN channel gives 0.
    static uint8_t ChannelFrom(float c)
    {
        float v = Mathf::Clamp01(c) * 255.0f;
        return v == v ? uint8_t(int32_t(v)) : 0;
    }
    static Color32 FromColor(Color c) { return {ChannelFrom(c.r), ChannelFrom(c.g), ChannelFrom(c.b), ChannelFrom(c.a)}; }
    static Color ToColor(Color32 c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}; }
    void Ctor(uint8_t nr, uint8_t ng, uint8_t nb, uint8_t na) { r = nr, g = ng, b = nb, a = na; }
    static Color32 op_Implicit(Color c) { return FromColor(c); }
    static Color op_Implicit(Color32 c) { return ToColor(c); }
    vexrt::String* ToString() const;
};

#define VX_MEMBERS_Bounds(F, S, M, X) \
    F(Vector3, m_Center, FieldAttr::Private) \
    F(Vector3, m_Extents, FieldAttr::Private) \
    M(".ctor", &Bounds::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("get_center", &Bounds::get_center, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_center", &Bounds::set_center, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_extents", &Bounds::get_extents, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_size", &Bounds::get_size, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_size", &Bounds::set_size, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_min", &Bounds::get_min, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_max", &Bounds::get_max, MethodAttr::Public | MethodAttr::SpecialName) \
    M("SetMinMax", &Bounds::SetMinMax, MethodAttr::Public) \
    M("GrowToInclude", static_cast<void (Bounds::*)(Vector3)>(&Bounds::GrowToInclude), MethodAttr::Public) \
    M("GrowToInclude", static_cast<void (Bounds::*)(Bounds)>(&Bounds::GrowToInclude), MethodAttr::Public) \
    M("Equals", static_cast<bool (Bounds::*)(vexrt::Object*) const>(&Bounds::Equals), MethodAttr::Public | MethodAttr::Virtual) \
    M("Equals", static_cast<bool (Bounds::*)(Bounds) const>(&Bounds::Equals), MethodAttr::Public | MethodAttr::Final | MethodAttr::Virtual) \
    M("op_Equality", &Bounds::op_Equality, MethodAttr::Public | MethodAttr::SpecialName) \
    M("op_Inequality", &Bounds::op_Inequality, MethodAttr::Public | MethodAttr::SpecialName) \
    M("GetHashCode", &Bounds::GetHashCode, MethodAttr::Public | MethodAttr::Virtual) \
    M("ToString", &Bounds::ToString, MethodAttr::Public | MethodAttr::Virtual)
struct Bounds
{
    VX_STRUCT(Bounds, "VexalEngine", "Bounds", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    static Bounds Make(Vector3 center, Vector3 size) { return {center, size * 0.5f}; }
    void Ctor(Vector3 center, Vector3 size) { *this = Make(center, size); }
    Vector3 get_center() const { return m_Center; }
    void set_center(Vector3 value) { m_Center = value; }
    Vector3 get_extents() const { return m_Extents; }
    Vector3 get_size() const { return m_Extents * 2.0f; }
    void set_size(Vector3 value) { m_Extents = value * 0.5f; }
    Vector3 get_min() const { return m_Center - m_Extents; }
    Vector3 get_max() const { return m_Center + m_Extents; }
    void SetMinMax(Vector3 min, Vector3 max)
    {
        m_Extents = (max - min) * 0.5f;
        m_Center = min + m_Extents;
    }
    void GrowToInclude(Vector3 point) { SetMinMax(Vector3::Min(get_min(), point), Vector3::Max(get_max(), point)); }
    void GrowToInclude(Bounds other)
    {
        GrowToInclude(other.m_Center - other.m_Extents);
        GrowToInclude(other.m_Center + other.m_Extents);
    }
    bool Equals(Bounds o) const { return m_Center.Equals(o.m_Center) && m_Extents.Equals(o.m_Extents); }
    bool Equals(vexrt::Object* other) const;
    static bool op_Equality(Bounds x, Bounds y) { return Vector3::op_Equality(x.m_Center, y.m_Center) && Vector3::op_Equality(x.m_Extents, y.m_Extents); }
    static bool op_Inequality(Bounds x, Bounds y) { return !op_Equality(x, y); }
    int32_t GetHashCode() const { return m_Center.GetHashCode() ^ HashShiftLeft(m_Extents.GetHashCode(), 2); }
    vexrt::String* ToString() const;
};
static_assert(sizeof(Bounds) == 24 && sizeof(Color) == 16 && sizeof(Color32) == 4, "managed value layouts");

#define VX_MEMBERS_Keyframe(F, S, M, X) \
    F(float, m_Time, FieldAttr::Private) \
    F(float, m_Value, FieldAttr::Private) \
    F(float, m_InTangent, FieldAttr::Private) \
    F(float, m_OutTangent, FieldAttr::Private) \
    F(int32_t, m_WeightedMode, FieldAttr::Private) \
    F(float, m_InWeight, FieldAttr::Private) \
    F(float, m_OutWeight, FieldAttr::Private) \
    M(".ctor", static_cast<void (Keyframe::*)(float, float)>(&Keyframe::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (Keyframe::*)(float, float, float, float)>(&Keyframe::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("get_time", &Keyframe::get_time, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_time", &Keyframe::set_time, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_value", &Keyframe::get_value, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_value", &Keyframe::set_value, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_inTangent", &Keyframe::get_inTangent, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_inTangent", &Keyframe::set_inTangent, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_outTangent", &Keyframe::get_outTangent, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_outTangent", &Keyframe::set_outTangent, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_weightedMode", &Keyframe::get_weightedMode, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_weightedMode", &Keyframe::set_weightedMode, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_tangentMode", &Keyframe::get_tangentMode, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_tangentMode", &Keyframe::set_tangentMode, MethodAttr::Public | MethodAttr::SpecialName)
struct Keyframe
{
    VX_STRUCT(Keyframe, "VexalEngine", "Keyframe", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    // Weights start at 0 here, unlike the engine's own key initialisation.
    static Keyframe Make(float time, float value) { return {time, value, 0, 0, 0, 0, 0}; }
    static Keyframe Make(float time, float value, float inSlope, float outSlope) { return {time, value, inSlope, outSlope, 0, 0, 0}; }
    void Ctor(float time, float value) { *this = Make(time, value); }
    void Ctor(float time, float value, float inSlope, float outSlope) { *this = Make(time, value, inSlope, outSlope); }
    float get_time() const { return m_Time; }
    void set_time(float value) { m_Time = value; }
    float get_value() const { return m_Value; }
    void set_value(float value) { m_Value = value; }
    float get_inTangent() const { return m_InTangent; }
    void set_inTangent(float value) { m_InTangent = value; }
    float get_outTangent() const { return m_OutTangent; }
    void set_outTangent(float value) { m_OutTangent = value; }
    int32_t get_weightedMode() const { return m_WeightedMode; }
    void set_weightedMode(int32_t value) { m_WeightedMode = value; }
    // Kept for older scripts: keys no longer carry a tangent mode.
    int32_t get_tangentMode() const { return 0; }
    void set_tangentMode(int32_t) {}
};
static_assert(sizeof(Keyframe) == 28, "mirrors the native key");

} // namespace VexalEngine
