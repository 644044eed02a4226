#include "Runtime/ParticleSystem/ParticleSystemBindings.h"
#include <algorithm>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Export/CoreModuleScriptingClasses.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Transform/Transform.h"

static_assert(sizeof(EmitParams) == 136, "the managed record mirrors it");

namespace
{
const char kNoOwnModules[] = "Do not create your own module instances, get them from a ParticleSystem instance";

AnimationCurve* NativeCurveOf(ScriptingObjectPtr managed) { return static_cast<AnimationCurve*>(GetCachedPtrFromScriptingWrapper(managed)); }

// The whole curve: keys, cache, infinity modes and rotation order.
void CopyCurve(AnimationCurve& to, const AnimationCurve& from)
{
    if (&to == &from)
        return;
    to.m_Curve.assign(from.m_Curve.begin(), from.m_Curve.end());
    to.m_Cache = from.m_Cache;
    to.m_ClampCache = from.m_ClampCache;
    to.m_PreInfinity = from.m_PreInfinity;
    to.m_PostInfinity = from.m_PostInfinity;
    to.m_RotationOrder = from.m_RotationOrder;
}

void CopyFromScripting(AnimationCurve& to, ScriptingObjectPtr managed)
{
    if (const AnimationCurve* from = NativeCurveOf(managed))
        return CopyCurve(to, *from);
    MinMaxCurve::SetSingleKey(to, Keyframe(0.0f, 1.0f));
}

// A managed curve made without its constructor, owning a copy of `from`.
ScriptingObjectPtr NewScriptingCurve(const AnimationCurve& from)
{
    ScriptingObjectPtr managed = ScriptingObjectNew(GetCoreModuleScriptingClassTable().animationCurve);
    if (managed == nullptr)
        return nullptr;
    AnimationCurve* copy = AnimationCurveBindings::Internal_Create(nullptr, 0);
    CopyCurve(*copy, from);
    *reinterpret_cast<AnimationCurve**>(static_cast<char*>(managed) + kScriptingCachedPtrOffset) = copy;
    return managed;
}

ParticleSystem& Self(ScriptingObjectPtr self) { return *RequireNativeObject<ParticleSystem>(self); }

ParticleSystem& ModuleSystem(ScriptingObjectPtr system)
{
    ParticleSystem* native = GetNativeObjectOrNull<ParticleSystem>(system);
    if (native == nullptr)
        Scripting::RaiseNullReferenceException("%s", kNoOwnModules);
    return *native;
}

// The flag script emission also sets, which a restart clears.
void MarkChangedByScript(ParticleSystem& system) { system.GetRuntimeState().externalEmission = true; }
} // namespace

void MinMaxCurveFromScripting(MinMaxCurve& curve, const ScriptingMinMaxCurve& managed)
{
    curve.SetMode(uint16_t(managed.mode));
    switch (managed.mode)
    {
        case kMinMaxCurveScalar:
            curve.scalar = managed.constantMax;
            break;
        case kMinMaxCurveCurve:
            CopyFromScripting(curve.EditMaxCurve().curve, managed.curveMax);
            curve.scalar = managed.curveMultiplier;
            break;
        case kMinMaxCurveTwoCurves:
            CopyFromScripting(curve.EditMinCurve().curve, managed.curveMin);
            CopyFromScripting(curve.EditMaxCurve().curve, managed.curveMax);
            curve.scalar = managed.curveMultiplier;
            break;
        default:
            curve.minScalar = managed.constantMin;
            curve.scalar = managed.constantMax;
            break;
    }
    curve.Rebuild();
}

void MinMaxCurveToScripting(const MinMaxCurve& curve, ScriptingMinMaxCurve& managed)
{
    managed.mode = curve.GetMode();
    switch (curve.GetMode())
    {
        case kMinMaxCurveScalar:
            managed.constantMin = 0.0f;
            managed.constantMax = curve.scalar;
            break;
        case kMinMaxCurveTwoScalars:
            managed.constantMin = curve.minScalar;
            managed.constantMax = curve.scalar;
            break;
        case kMinMaxCurveCurve:
            managed.curveMultiplier = curve.scalar;
            managed.curveMax = curve.GetMaxCurve() ? NewScriptingCurve(*curve.GetMaxCurve()) : nullptr;
            break;
        default:
            managed.curveMultiplier = curve.scalar;
            managed.curveMin = curve.GetMinCurve() ? NewScriptingCurve(*curve.GetMinCurve()) : nullptr;
            managed.curveMax = curve.GetMaxCurve() ? NewScriptingCurve(*curve.GetMaxCurve()) : nullptr;
            break;
    }
}

namespace ParticleSystemMainModuleBindings
{
float GetDuration(ScriptingObjectPtr system)
{
    ParticleSystem* native = GetNativeObjectOrNull<ParticleSystem>(system);
    return native ? native->GetDuration() : 0.0f;
}

ScriptingBool GetLoop(ScriptingObjectPtr system)
{
    ParticleSystem* native = GetNativeObjectOrNull<ParticleSystem>(system);
    return native && native->GetLoop() ? 1 : 0;
}

void GetStartDelay(ScriptingObjectPtr system, ScriptingMinMaxCurve* curve) { MinMaxCurveToScripting(ModuleSystem(system).GetState().startDelay, *curve); }

void SetStartLifetimeMultiplier(ScriptingObjectPtr system, float value)
{
    ParticleSystem& native = ModuleSystem(system);
    native.SetStartLifetimeMultiplier(value);
    native.SyncJobs();
    // A lifetime of 0 would kill particles as they are born; NaN stays NaN.
    MinMaxCurve& lifetime = native.GetModules().initial.startLifetime;
    lifetime.scalar = std::max(lifetime.scalar, 1e-4f);
    lifetime.Rebuild();
    lifetime.minScalar = std::max(lifetime.minScalar, 1e-4f);
    MarkChangedByScript(native);
}
} // namespace ParticleSystemMainModuleBindings

namespace ParticleSystemEmissionModuleBindings
{
void SetEnabled(ScriptingObjectPtr system, ScriptingBool enabled)
{
    ParticleSystem& native = ModuleSystem(system);
    native.SyncJobs();
    native.GetModules().emission.SetEnabled(enabled != 0);
    native.GetRuntimeState().isProcedural = native.CanBeProcedural();
}
} // namespace ParticleSystemEmissionModuleBindings

namespace ParticleSystemVelocityOverLifetimeModuleBindings
{
void SetY(ScriptingObjectPtr system, const ScriptingMinMaxCurve* curve)
{
    ParticleSystem& native = ModuleSystem(system);
    native.SyncJobs();
    MinMaxCurve& y = native.GetModules().velocity.y;
    MinMaxCurveFromScripting(y, *curve);
    native.SyncJobs();
    y.Rebuild();
    MarkChangedByScript(native);
}
} // namespace ParticleSystemVelocityOverLifetimeModuleBindings

namespace ParticleSystemBindings
{
namespace
{
Transform& TargetTransform(ScriptingObjectPtr self)
{
    ParticleSystem& system = Self(self);
    system.SyncJobs(true);
    return *system.GetGameObject().QueryComponent<Transform>();
}
} // namespace

float get_time(ScriptingObjectPtr self)
{
    ParticleSystem& system = Self(self);
    system.SyncJobs();
    return system.GetTime();
}
uint32_t get_randomSeed(ScriptingObjectPtr self) { return Self(self).GetRandomSeed(); }
void set_randomSeed(ScriptingObjectPtr self, uint32_t seed)
{
    ParticleSystem& system = Self(self);
    system.SyncJobs();
    system.SetRandomSeed(seed);
}
ScriptingBool get_useAutoRandomSeed(ScriptingObjectPtr self) { return Self(self).GetAutoRandomSeed() ? 1 : 0; }
void set_useAutoRandomSeed(ScriptingObjectPtr self, ScriptingBool on)
{
    ParticleSystem& system = Self(self);
    system.SyncJobs();
    system.SetAutoRandomSeed(on != 0);
}

void Simulate(ScriptingObjectPtr self, float t, ScriptingBool withChildren, ScriptingBool restart, ScriptingBool fixedTimeStep)
{
    const uint32_t options = (fixedTimeStep ? kParticleUpdateFixedStep : 0u) | (restart ? 2u : 0u);
    ParticleSystem::Simulate(TargetTransform(self), withChildren != 0, options, t);
}
void Play(ScriptingObjectPtr self, ScriptingBool withChildren) { ParticleSystem::Play(TargetTransform(self), withChildren != 0); }
void Stop(ScriptingObjectPtr self, ScriptingBool withChildren, int32_t stopBehavior)
{
    ParticleSystem::Stop(TargetTransform(self), withChildren != 0, ParticleSystemStopBehavior(stopBehavior));
}

void Emit_Internal(ScriptingObjectPtr self, int32_t count)
{
    ParticleSystem& system = Self(self);
    system.SyncJobs(true);
    system.Emit(count);
}
void Emit_Injected(ScriptingObjectPtr self, const EmitParams* params, int32_t count)
{
    ParticleSystem& system = Self(self);
    system.SyncJobs(true);
    system.EmitWithParams(*params, count);
}
void Internal_EmitOld(ScriptingObjectPtr self, const ParticleRecord* particle)
{
    ParticleSystem& system = Self(self);
    system.SyncJobs(true);
    system.EmitParticle(*particle);
}
} // namespace ParticleSystemBindings
