// The scripting API's static single-precision maths library: trigonometry, rounding, clamping,
// interpolation and smoothing with the exact operand order game code relies on.
#pragma once
#include <cstdint>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Managed/Engine/InternalCallWrappers.h"

namespace VexalEngine
{
namespace FieldAttr = vexrt::FieldAttr;
namespace MethodAttr = vexrt::MethodAttr;
namespace TypeAttr = vexrt::TypeAttr;

#define VX_MEMBERS_Mathf(F, S, M, X) \
    M("Clamp01", &Mathf::Clamp01, MethodAttr::Public) \
    M("Max", &Mathf::Max, MethodAttr::Public) \
    M("GammaToLinearSpace", &Mathf::GammaToLinearSpace, MethodAttr::Public) \
    M("LinearToGammaSpace", &Mathf::LinearToGammaSpace, MethodAttr::Public)
struct Mathf
{
    VX_STRUCT(Mathf, "VexalEngine", "Mathf", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    static float Clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }
    static float Max(float a, float b) { return a > b ? a : b; }
    static float GammaToLinearSpace(float value) { return icalls::Mathf_GammaToLinearSpace(value); }
    static float LinearToGammaSpace(float value) { return icalls::Mathf_LinearToGammaSpace(value); }
};

} // namespace VexalEngine
