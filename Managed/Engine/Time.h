// The engine clock as scripts read it: game time, frame steps, the time scale and real time,
// all answered by the native time manager.
#pragma once
#include <cstdint>
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Object.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(Time_get_time, "VexalEngine.Time::get_time()", float (*)());
VX_MANAGED_ICALL(Time_get_deltaTime, "VexalEngine.Time::get_deltaTime()", float (*)());
VX_MANAGED_ICALL(Time_get_unscaledTime, "VexalEngine.Time::get_unscaledTime()", float (*)());
VX_MANAGED_ICALL(Time_get_unscaledDeltaTime, "VexalEngine.Time::get_unscaledDeltaTime()", float (*)());
VX_MANAGED_ICALL(Time_get_fixedDeltaTime, "VexalEngine.Time::get_fixedDeltaTime()", float (*)());
VX_MANAGED_ICALL(Time_get_maximumDeltaTime, "VexalEngine.Time::get_maximumDeltaTime()", float (*)());
VX_MANAGED_ICALL(Time_get_smoothDeltaTime, "VexalEngine.Time::get_smoothDeltaTime()", float (*)());
VX_MANAGED_ICALL(Time_get_maximumParticleDeltaTime, "VexalEngine.Time::get_maximumParticleDeltaTime()", float (*)());
VX_MANAGED_ICALL(Time_get_timeScale, "VexalEngine.Time::get_timeScale()", float (*)());
VX_MANAGED_ICALL(Time_set_timeScale, "VexalEngine.Time::set_timeScale(System.Single)", void (*)(float));
VX_MANAGED_ICALL(Time_get_frameCount, "VexalEngine.Time::get_frameCount()", int32_t (*)());
VX_MANAGED_ICALL(Time_get_realtimeSinceStartup, "VexalEngine.Time::get_realtimeSinceStartup()", float (*)());
} // namespace VexalEngine::icalls

namespace VexalEngine
{
#define VX_MEMBERS_Time(F, S, M, X) \
    M("get_time", &Time::get_time, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_deltaTime", &Time::get_deltaTime, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_unscaledTime", &Time::get_unscaledTime, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_unscaledDeltaTime", &Time::get_unscaledDeltaTime, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_fixedDeltaTime", &Time::get_fixedDeltaTime, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_maximumDeltaTime", &Time::get_maximumDeltaTime, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_smoothDeltaTime", &Time::get_smoothDeltaTime, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_maximumParticleDeltaTime", &Time::get_maximumParticleDeltaTime, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_timeScale", &Time::get_timeScale, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_timeScale", &Time::set_timeScale, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_frameCount", &Time::get_frameCount, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_realtimeSinceStartup", &Time::get_realtimeSinceStartup, MethodAttr::Public | MethodAttr::SpecialName)
class Time : public vexrt::Object
{
    VX_CLASS(Time, vexrt::Object, "VexalEngine", "Time", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Sealed)
    static float get_time();
    static float get_deltaTime();
    static float get_unscaledTime();
    static float get_unscaledDeltaTime();
    static float get_fixedDeltaTime();
    static float get_maximumDeltaTime();
    static float get_smoothDeltaTime();
    static float get_maximumParticleDeltaTime();
    static float get_timeScale();
    static void set_timeScale(float value);
    static int32_t get_frameCount();
    static float get_realtimeSinceStartup();
};

} // namespace VexalEngine
