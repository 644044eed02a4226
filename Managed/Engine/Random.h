// The scripting API's random numbers, drawn by the engine's one process-wide generator.
#pragma once
#include <cstdint>
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/ValueTypes.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(Random_Range, "VexalEngine.Random::Range(System.Single,System.Single)", float (*)(float, float));
VX_MANAGED_ICALL(Random_RandomRangeInt, "VexalEngine.Random::RandomRangeInt(System.Int32,System.Int32)", int32_t (*)(int32_t, int32_t));
VX_MANAGED_ICALL(Random_get_value, "VexalEngine.Random::get_value()", float (*)());
VX_MANAGED_ICALL(Random_GetRandomUnitCircle, "VexalEngine.Random::GetRandomUnitCircle(VexalEngine.Vector2&)", void (*)(Vector2f*));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
#define VX_MEMBERS_Random(F, S, M, X) \
    M("Range", static_cast<float (*)(float, float)>(&Random::Range), MethodAttr::Public) \
    M("Range", static_cast<int32_t (*)(int32_t, int32_t)>(&Random::Range), MethodAttr::Public) \
    M("RandomRangeInt", &Random::RandomRangeInt, MethodAttr::Private) \
    M("get_value", &Random::get_value, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_insideUnitCircle", &Random::get_insideUnitCircle, MethodAttr::Public | MethodAttr::SpecialName)
class Random : public vexrt::Object
{
    VX_CLASS(Random, vexrt::Object, "VexalEngine", "Random", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Sealed)
    // Both bounds included, in either order.
    static float Range(float min, float max) { return icalls::Random_Range(min, max); }
    // Half-open towards max: [min, max) or (max, min]; min when they are equal.
    static int32_t Range(int32_t min, int32_t max) { return RandomRangeInt(min, max); }
    static int32_t RandomRangeInt(int32_t min, int32_t max) { return icalls::Random_RandomRangeInt(min, max); }
    static float get_value() { return icalls::Random_get_value(); }
    // Uniform over the unit disc.
    static Vector2 get_insideUnitCircle()
    {
        Vector2 ret{};
        icalls::Random_GetRandomUnitCircle(reinterpret_cast<Vector2f*>(&ret));
        return ret;
    }
};

} // namespace VexalEngine
