#pragma once
// Native halves of the managed ParticleSystem's internal calls and of its module records, with
// the curve parameter's conversion between the managed and native forms.
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"

struct EmitParams;
struct ParticleRecord;

// The managed curve parameter as it lies in memory.
struct ScriptingMinMaxCurve
{
    int32_t mode;
    float curveMultiplier;
    ScriptingObjectPtr curveMin; // managed AnimationCurve or null
    ScriptingObjectPtr curveMax;
    float constantMin;
    float constantMax;
};
static_assert(sizeof(ScriptingMinMaxCurve) == 32, "the managed record");

// Managed to native: the mode's values, curves copied from the managed curves' native ones (a
// missing one becomes a single key of value 1), then the optimised flag rebuilt.
void MinMaxCurveFromScripting(MinMaxCurve& curve, const ScriptingMinMaxCurve& managed);
// Native to managed: curves become new managed curves that own copies.
void MinMaxCurveToScripting(const MinMaxCurve& curve, ScriptingMinMaxCurve& managed);

namespace ParticleSystemMainModuleBindings
{
float GetDuration(ScriptingObjectPtr system);
VX_INTERNAL_CALL("VexalEngine.ParticleSystem/MainModule::GetDuration", GetDuration);
ScriptingBool GetLoop(ScriptingObjectPtr system);
VX_INTERNAL_CALL("VexalEngine.ParticleSystem/MainModule::GetLoop", GetLoop);
void GetStartDelay(ScriptingObjectPtr system, ScriptingMinMaxCurve* curve);
VX_INTERNAL_CALL("VexalEngine.ParticleSystem/MainModule::GetStartDelay", GetStartDelay);
void SetStartLifetimeMultiplier(ScriptingObjectPtr system, float value);
VX_INTERNAL_CALL("VexalEngine.ParticleSystem/MainModule::SetStartLifetimeMultiplier", SetStartLifetimeMultiplier);
} // namespace ParticleSystemMainModuleBindings

namespace ParticleSystemEmissionModuleBindings
{
void SetEnabled(ScriptingObjectPtr system, ScriptingBool enabled);
VX_INTERNAL_CALL("VexalEngine.ParticleSystem/EmissionModule::SetEnabled", SetEnabled);
} // namespace ParticleSystemEmissionModuleBindings

namespace ParticleSystemVelocityOverLifetimeModuleBindings
{
void SetY(ScriptingObjectPtr system, const ScriptingMinMaxCurve* curve);
VX_INTERNAL_CALL("VexalEngine.ParticleSystem/VelocityOverLifetimeModule::SetY", SetY);
} // namespace ParticleSystemVelocityOverLifetimeModuleBindings

namespace ParticleSystemBindings
{
float get_time(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.ParticleSystem::get_time", get_time);
uint32_t get_randomSeed(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.ParticleSystem::get_randomSeed", get_randomSeed);
void set_randomSeed(ScriptingObjectPtr self, uint32_t seed);
VX_INTERNAL_CALL("VexalEngine.ParticleSystem::set_randomSeed", set_randomSeed);
ScriptingBool get_useAutoRandomSeed(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.ParticleSystem::get_useAutoRandomSeed", get_useAutoRandomSeed);
void set_useAutoRandomSeed(ScriptingObjectPtr self, ScriptingBool on);
VX_INTERNAL_CALL("VexalEngine.ParticleSystem::set_useAutoRandomSeed", set_useAutoRandomSeed);
void Simulate(ScriptingObjectPtr self, float t, ScriptingBool withChildren, ScriptingBool restart, ScriptingBool fixedTimeStep);
VX_INTERNAL_CALL("VexalEngine.ParticleSystem::Simulate", Simulate);
void Play(ScriptingObjectPtr self, ScriptingBool withChildren);
VX_INTERNAL_CALL("VexalEngine.ParticleSystem::Play", Play);
void Stop(ScriptingObjectPtr self, ScriptingBool withChildren, int32_t stopBehavior);
VX_INTERNAL_CALL("VexalEngine.ParticleSystem::Stop", Stop);
void Emit_Internal(ScriptingObjectPtr self, int32_t count);
VX_INTERNAL_CALL("VexalEngine.ParticleSystem::Emit_Internal", Emit_Internal);
void Emit_Injected(ScriptingObjectPtr self, const EmitParams* params, int32_t count);
VX_INTERNAL_CALL("VexalEngine.ParticleSystem::Emit_Injected", Emit_Injected);
void Internal_EmitOld(ScriptingObjectPtr self, const ParticleRecord* particle);
VX_INTERNAL_CALL("VexalEngine.ParticleSystem::Internal_EmitOld", Internal_EmitOld);
} // namespace ParticleSystemBindings
