// The scripting API's static single-precision maths library: trigonometry, rounding, clamping,
// interpolation and smoothing with the exact operand order game code relies on.
#pragma once
#include <cmath>
#include <cstdint>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Managed/Engine/InternalCallWrappers.h"
#include "Runtime/Math/IntegerConversion.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(Mathf_PerlinNoise, "VexalEngine.Mathf::PerlinNoise(System.Single,System.Single)", float (*)(float, float));
}

namespace VexalEngine
{
// The engine's float limits; Mathf.Epsilon is chosen from them.
#define VX_MEMBERS_MathfInternal(F, S, M, X) \
    S(float, FloatMinNormal, FieldAttr::Public | FieldAttr::InitOnly) \
    S(float, FloatMinDenormal, FieldAttr::Public | FieldAttr::InitOnly) \
    S(bool, IsFlushToZeroEnabled, FieldAttr::Public | FieldAttr::InitOnly) \
    M(".cctor", &MathfInternal::StaticCtor, MethodAttr::Private | MethodAttr::Static | MethodAttr::RTSpecialName)
class MathfInternal : public vexrt::Object
{
    VX_CLASS(MathfInternal, vexrt::Object, "VexalEngine", "MathfInternal", "VexalEngine.CoreModule.dll",
             TypeAttr::NotPublic | TypeAttr::Abstract | TypeAttr::Sealed)
    static void StaticCtor();
    // Static classes have no first instance to run their static constructor; the first use does.
    static void EnsureInitialized();
};

#define VX_MEMBERS_Mathf(F, S, M, X) \
    S(float, Epsilon, FieldAttr::Public | FieldAttr::InitOnly) \
    M(".cctor", &Mathf::StaticCtor, MethodAttr::Private | MethodAttr::Static | MethodAttr::RTSpecialName) \
    M("Sin", &Mathf::Sin, MethodAttr::Public) \
    M("Cos", &Mathf::Cos, MethodAttr::Public) \
    M("Tan", &Mathf::Tan, MethodAttr::Public) \
    M("Acos", &Mathf::Acos, MethodAttr::Public) \
    M("Atan", &Mathf::Atan, MethodAttr::Public) \
    M("Atan2", &Mathf::Atan2, MethodAttr::Public) \
    M("Sqrt", &Mathf::Sqrt, MethodAttr::Public) \
    M("Abs", &Mathf::Abs, MethodAttr::Public) \
    M("Min", static_cast<float (*)(float, float)>(&Mathf::Min), MethodAttr::Public) \
    M("Min", static_cast<int32_t (*)(int32_t, int32_t)>(&Mathf::Min), MethodAttr::Public) \
    M("Max", static_cast<float (*)(float, float)>(&Mathf::Max), MethodAttr::Public) \
    M("Max", static_cast<int32_t (*)(int32_t, int32_t)>(&Mathf::Max), MethodAttr::Public) \
    M("Pow", &Mathf::Pow, MethodAttr::Public) \
    M("Exp", &Mathf::Exp, MethodAttr::Public) \
    M("Log", static_cast<float (*)(float, float)>(&Mathf::Log), MethodAttr::Public) \
    M("Log", static_cast<float (*)(float)>(&Mathf::Log), MethodAttr::Public) \
    M("Log10", &Mathf::Log10, MethodAttr::Public) \
    M("Floor", &Mathf::Floor, MethodAttr::Public) \
    M("Round", &Mathf::Round, MethodAttr::Public) \
    M("CeilToInt", &Mathf::CeilToInt, MethodAttr::Public) \
    M("FloorToInt", &Mathf::FloorToInt, MethodAttr::Public) \
    M("RoundToInt", &Mathf::RoundToInt, MethodAttr::Public) \
    M("Sign", &Mathf::Sign, MethodAttr::Public) \
    M("Clamp", static_cast<float (*)(float, float, float)>(&Mathf::Clamp), MethodAttr::Public) \
    M("Clamp", static_cast<int32_t (*)(int32_t, int32_t, int32_t)>(&Mathf::Clamp), MethodAttr::Public) \
    M("Clamp01", &Mathf::Clamp01, MethodAttr::Public) \
    M("Lerp", &Mathf::Lerp, MethodAttr::Public) \
    M("LerpUnclamped", &Mathf::LerpUnclamped, MethodAttr::Public) \
    M("LerpAngle", &Mathf::LerpAngle, MethodAttr::Public) \
    M("MoveTowards", &Mathf::MoveTowards, MethodAttr::Public) \
    M("Approximately", &Mathf::Approximately, MethodAttr::Public) \
    M("SmoothDamp", static_cast<float (*)(float, float, float&, float)>(&Mathf::SmoothDamp), MethodAttr::Public) \
    M("SmoothDamp", static_cast<float (*)(float, float, float&, float, float, float)>(&Mathf::SmoothDamp), MethodAttr::Public) \
    M("Repeat", &Mathf::Repeat, MethodAttr::Public) \
    M("InverseLerp", &Mathf::InverseLerp, MethodAttr::Public) \
    M("DeltaAngle", &Mathf::DeltaAngle, MethodAttr::Public) \
    M("PerlinNoise", &Mathf::PerlinNoise, MethodAttr::Public) \
    M("GammaToLinearSpace", &Mathf::GammaToLinearSpace, MethodAttr::Public) \
    M("LinearToGammaSpace", &Mathf::LinearToGammaSpace, MethodAttr::Public)
struct Mathf
{
    VX_STRUCT(Mathf, "VexalEngine", "Mathf", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    static void StaticCtor();
    // Epsilon after the class initialisation test; C++ callers read it through here.
    static float GetEpsilon()
    {
        static const bool initialised = (StaticCtor(), true);
        (void)initialised;
        return Epsilon;
    }

    static float Sin(float f) { return float(std::sin(double(f))); }
    static float Cos(float f) { return float(std::cos(double(f))); }
    static float Tan(float f) { return float(std::tan(double(f))); }
    static float Acos(float f) { return float(std::acos(double(f))); }
    static float Atan(float f) { return float(std::atan(double(f))); }
    static float Atan2(float y, float x) { return float(std::atan2(double(y), double(x))); }
    static float Sqrt(float f) { return std::sqrt(f); }
    static float Abs(float f) { return std::fabs(f); }
    static float Min(float a, float b) { return a < b ? a : b; }
    static int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
    static float Max(float a, float b) { return a > b ? a : b; }
    static int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }
    static float Pow(float f, float p) { return float(std::pow(double(f), double(p))); }
    static float Exp(float power) { return float(std::exp(double(power))); }
    static float Log(float f, float p);
    static float Log(float f) { return float(std::log(double(f))); }
    static float Log10(float f) { return float(std::log10(double(f))); }
    static float Floor(float f) { return std::floor(f); }
    static float Round(float f) { return float(RoundHalfToEven(double(f))); }
    static int32_t CeilToInt(float f) { return TruncateToInt32(std::ceil(double(f))); }
    static int32_t FloorToInt(float f) { return TruncateToInt32(std::floor(double(f))); }
    static int32_t RoundToInt(float f) { return TruncateToInt32(RoundHalfToEven(double(f))); }
    static float Sign(float f) { return f >= 0.0f ? 1.0f : -1.0f; }
    static float Clamp(float value, float min, float max) { return value < min ? min : (value > max ? max : value); }
    static int32_t Clamp(int32_t value, int32_t min, int32_t max) { return value < min ? min : (value > max ? max : value); }
    // A NaN passes through unchanged.
    static float Clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }
    static float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
    static float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
    static float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }
    static float MoveTowards(float current, float target, float maxDelta)
    {
        if (Abs(target - current) <= maxDelta)
            return target;
        return target - current >= 0.0f ? current + maxDelta : current - maxDelta;
    }
    static bool Approximately(float a, float b) { return Abs(b - a) < Max(1e-6f * Max(Abs(a), Abs(b)), GetEpsilon() * 8.0f); }
    static float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime);
    static float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed, float deltaTime);
    static float Repeat(float t, float length) { return Clamp(t - Floor(t / length) * length, 0.0f, length); }
    static float InverseLerp(float a, float b, float value) { return a != b ? Clamp01((value - a) / (b - a)) : 0.0f; }
    static float DeltaAngle(float current, float target)
    {
        float d = Repeat(target - current, 360.0f);
        if (d > 180.0f)
            d -= 360.0f;
        return d;
    }
    static float PerlinNoise(float x, float y) { return icalls::Mathf_PerlinNoise(x, y); }
    static float GammaToLinearSpace(float value) { return icalls::Mathf_GammaToLinearSpace(value); }
    static float LinearToGammaSpace(float value) { return icalls::Mathf_LinearToGammaSpace(value); }

    // Ties go to the even neighbour; the parity is read from the integer part as a 64-bit integer.
    static double RoundHalfToEven(double x);
};

} // namespace VexalEngine
