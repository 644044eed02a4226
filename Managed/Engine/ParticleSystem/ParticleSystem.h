// The particle system as scripts see it ("VexalEngine.ParticleSystemModule.dll"): play, stop,
// simulate and emit, the main, emission and velocity-over-lifetime module records, the curve
// parameter with its evaluation, the legacy particle record and the renderer's mesh count.
#pragma once
#include <cstdint>
#include "Managed/Engine/AnimationCurve.h"
#include "Managed/Engine/Component.h"
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Mathf.h"
#include "Managed/Engine/Renderer.h"
#include "Managed/Engine/ValueTypes.h"
#include "Managed/Engine/Vector.h"

struct ScriptingMinMaxCurve;
struct EmitParams;
struct ParticleRecord;

namespace VexalEngine::icalls
{
using ParticleSelf = ScriptingObjectPtr;
#define VX_PARTICLE_MODULE_ICALL(Module, Call, Params, FunctionType) \
    VX_MANAGED_ICALL(Module##_##Call, "VexalEngine.ParticleSystem/" #Module "::" #Call "(VexalEngine.ParticleSystem" Params ")", FunctionType)
VX_PARTICLE_MODULE_ICALL(MainModule, GetDuration, "", float (*)(ParticleSelf));
VX_PARTICLE_MODULE_ICALL(MainModule, GetLoop, "", ScriptingBool (*)(ParticleSelf));
VX_PARTICLE_MODULE_ICALL(MainModule, GetStartDelay, ",VexalEngine.ParticleSystem/MinMaxCurve&", void (*)(ParticleSelf, ::ScriptingMinMaxCurve*));
VX_PARTICLE_MODULE_ICALL(MainModule, SetStartLifetimeMultiplier, ",System.Single", void (*)(ParticleSelf, float));
VX_PARTICLE_MODULE_ICALL(EmissionModule, SetEnabled, ",System.Boolean", void (*)(ParticleSelf, ScriptingBool));
VX_PARTICLE_MODULE_ICALL(VelocityOverLifetimeModule, SetY, ",VexalEngine.ParticleSystem/MinMaxCurve&", void (*)(ParticleSelf, const ::ScriptingMinMaxCurve*));
#undef VX_PARTICLE_MODULE_ICALL

VX_MANAGED_ICALL(ParticleSystem_get_time, "VexalEngine.ParticleSystem::get_time()", float (*)(ParticleSelf));
VX_MANAGED_ICALL(ParticleSystem_get_randomSeed, "VexalEngine.ParticleSystem::get_randomSeed()", uint32_t (*)(ParticleSelf));
VX_MANAGED_ICALL(ParticleSystem_set_randomSeed, "VexalEngine.ParticleSystem::set_randomSeed(System.UInt32)", void (*)(ParticleSelf, uint32_t));
VX_MANAGED_ICALL(ParticleSystem_get_useAutoRandomSeed, "VexalEngine.ParticleSystem::get_useAutoRandomSeed()", ScriptingBool (*)(ParticleSelf));
VX_MANAGED_ICALL(ParticleSystem_set_useAutoRandomSeed, "VexalEngine.ParticleSystem::set_useAutoRandomSeed(System.Boolean)", void (*)(ParticleSelf, ScriptingBool));
VX_MANAGED_ICALL(ParticleSystem_Simulate, "VexalEngine.ParticleSystem::Simulate(System.Single,System.Boolean,System.Boolean,System.Boolean)",
                 void (*)(ParticleSelf, float, ScriptingBool, ScriptingBool, ScriptingBool));
VX_MANAGED_ICALL(ParticleSystem_Play, "VexalEngine.ParticleSystem::Play(System.Boolean)", void (*)(ParticleSelf, ScriptingBool));
VX_MANAGED_ICALL(ParticleSystem_Stop, "VexalEngine.ParticleSystem::Stop(System.Boolean,VexalEngine.ParticleSystemStopBehavior)",
                 void (*)(ParticleSelf, ScriptingBool, int32_t));
VX_MANAGED_ICALL(ParticleSystem_Emit_Internal, "VexalEngine.ParticleSystem::Emit_Internal(System.Int32)", void (*)(ParticleSelf, int32_t));
VX_MANAGED_ICALL(ParticleSystem_Emit_Injected, "VexalEngine.ParticleSystem::Emit_Injected(VexalEngine.ParticleSystem/EmitParams&,System.Int32)",
                 void (*)(ParticleSelf, const ::EmitParams*, int32_t));
VX_MANAGED_ICALL(ParticleSystem_Internal_EmitOld, "VexalEngine.ParticleSystem::Internal_EmitOld(VexalEngine.ParticleSystem/Particle&)",
                 void (*)(ParticleSelf, const ::ParticleRecord*));
VX_MANAGED_ICALL(ParticleSystemRenderer_Internal_GetMeshCount, "VexalEngine.ParticleSystemRenderer::Internal_GetMeshCount()", int32_t (*)(ParticleSelf));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
class ParticleSystem;

#define VX_VALUES_ParticleSystemStopBehavior(V) V(StopEmittingAndClear, 0) V(StopEmitting, 1)
VX_ENUM(ParticleSystemStopBehavior, int32_t, "VexalEngine", "ParticleSystemStopBehavior", "VexalEngine.ParticleSystemModule.dll")

// A module's number parameter: a constant, a curve, or a random pick between two of either.
#define VX_MEMBERS_ParticleSystemMinMaxCurve(F, S, M, X) \
    F(int32_t, mode, FieldAttr::Private) \
    F(float, curveMultiplier, FieldAttr::Private) \
    F(AnimationCurve*, curveMin, FieldAttr::Private) \
    F(AnimationCurve*, curveMax, FieldAttr::Private) \
    F(float, constantMin, FieldAttr::Private) \
    F(float, constantMax, FieldAttr::Private) \
    M(".ctor", &ParticleSystemMinMaxCurve::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("Evaluate", static_cast<float (ParticleSystemMinMaxCurve::*)(float)>(&ParticleSystemMinMaxCurve::Evaluate), MethodAttr::Public) \
    M("Evaluate", static_cast<float (ParticleSystemMinMaxCurve::*)(float, float)>(&ParticleSystemMinMaxCurve::Evaluate), MethodAttr::Public) \
    X(vexrt::NestedIn<ParticleSystem>)
struct ParticleSystemMinMaxCurve
{
    VX_STRUCT(ParticleSystemMinMaxCurve, "", "MinMaxCurve", "VexalEngine.ParticleSystemModule.dll", TypeAttr::NestedPublic)
    enum : int32_t
    {
        kConstant = 0,
        kCurve = 1,
        kTwoCurves = 2,
        kTwoConstants = 3,
    };
    // A constant: mode 0, multiplier 0, no curves.
    void Ctor(float constant) { *this = {kConstant, 0.0f, nullptr, nullptr, 0.0f, constant}; }
    static ParticleSystemMinMaxCurve Constant(float constant)
    {
        ParticleSystemMinMaxCurve curve{};
        curve.Ctor(constant);
        return curve;
    }
    float Evaluate(float time) { return Evaluate(time, 1.0f); }
    float Evaluate(float time, float lerpFactor);
    ::ScriptingMinMaxCurve* Native() { return reinterpret_cast<::ScriptingMinMaxCurve*>(this); }
};
static_assert(sizeof(ParticleSystemMinMaxCurve) == 32, "the record native code converts");

// The record the legacy single-particle emit passes; the setters of the two rotations take degrees.
#define VX_MEMBERS_ParticleSystemParticle(F, S, M, X) \
    F(Vector3, position, FieldAttr::Private) \
    F(Vector3, velocity, FieldAttr::Private) \
    F(Vector3, extraVelocity, FieldAttr::Private) \
    F(Vector3, emitterVelocity, FieldAttr::Private) \
    F(Vector3, axisOfRotation, FieldAttr::Private) \
    F(Vector3, rotation3D, FieldAttr::Private) \
    F(Vector3, angularVelocity3D, FieldAttr::Private) \
    F(Vector3, startSize3D, FieldAttr::Private) \
    F(Color32, startColor, FieldAttr::Private) \
    F(uint32_t, randomSeed, FieldAttr::Private) \
    F(float, remainingLifetime, FieldAttr::Private) \
    F(float, startLifetime, FieldAttr::Private) \
    F(float, reserved0, FieldAttr::Private) \
    F(float, reserved1, FieldAttr::Private) \
    F(uint32_t, flags, FieldAttr::Private) \
    M("set_rotation3D", &ParticleSystemParticle::set_rotation3D, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_angularVelocity3D", &ParticleSystemParticle::set_angularVelocity3D, MethodAttr::Public | MethodAttr::SpecialName) \
    X(vexrt::NestedIn<ParticleSystem>)
struct ParticleSystemParticle
{
    VX_STRUCT(ParticleSystemParticle, "", "Particle", "VexalEngine.ParticleSystemModule.dll", TypeAttr::NestedPublic)
    static constexpr uint32_t kRotation3DFlag = 2;
    static constexpr float kDegreesToRadians = 0.017453292f;
    void set_rotation3D(Vector3 degrees)
    {
        rotation3D = degrees * kDegreesToRadians;
        flags |= kRotation3DFlag;
    }
    void set_angularVelocity3D(Vector3 degreesPerSecond)
    {
        angularVelocity3D = degreesPerSecond * kDegreesToRadians;
        flags |= kRotation3DFlag;
    }
    friend class ParticleSystem;
};
static_assert(sizeof(ParticleSystemParticle) == 124, "the legacy particle record");

// Emission overrides; native code defines the record, scripts pass it through.
#define VX_MEMBERS_ParticleSystemEmitParams(F, S, M, X) \
    F(ParticleSystemParticle, m_Particle, FieldAttr::Private) \
    F(uint32_t, m_SetFlags0, FieldAttr::Private) \
    F(uint32_t, m_SetFlags1, FieldAttr::Private) \
    F(uint32_t, m_SetFlags2, FieldAttr::Private) \
    X(vexrt::NestedIn<ParticleSystem>)
struct ParticleSystemEmitParams
{
    VX_STRUCT(ParticleSystemEmitParams, "", "EmitParams", "VexalEngine.ParticleSystemModule.dll", TypeAttr::NestedPublic)
};

// The module records: each holds its system and passes it to every call.
#define VX_MEMBERS_ParticleSystemMainModule(F, S, M, X) \
    F(ParticleSystem*, m_ParticleSystem, FieldAttr::Private) \
    M("get_duration", &ParticleSystemMainModule::get_duration, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_loop", &ParticleSystemMainModule::get_loop, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_startDelay", &ParticleSystemMainModule::get_startDelay, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_startLifetimeMultiplier", &ParticleSystemMainModule::set_startLifetimeMultiplier, MethodAttr::Public | MethodAttr::SpecialName) \
    X(vexrt::NestedIn<ParticleSystem>)
struct ParticleSystemMainModule
{
    VX_STRUCT(ParticleSystemMainModule, "", "MainModule", "VexalEngine.ParticleSystemModule.dll", TypeAttr::NestedPublic)
    float get_duration();
    bool get_loop();
    ParticleSystemMinMaxCurve get_startDelay();
    void set_startLifetimeMultiplier(float value);
};

#define VX_MEMBERS_ParticleSystemEmissionModule(F, S, M, X) \
    F(ParticleSystem*, m_ParticleSystem, FieldAttr::Private) \
    M("set_enabled", &ParticleSystemEmissionModule::set_enabled, MethodAttr::Public | MethodAttr::SpecialName) \
    X(vexrt::NestedIn<ParticleSystem>)
struct ParticleSystemEmissionModule
{
    VX_STRUCT(ParticleSystemEmissionModule, "", "EmissionModule", "VexalEngine.ParticleSystemModule.dll", TypeAttr::NestedPublic)
    void set_enabled(bool value);
};

#define VX_MEMBERS_ParticleSystemVelocityOverLifetimeModule(F, S, M, X) \
    F(ParticleSystem*, m_ParticleSystem, FieldAttr::Private) \
    M("set_y", &ParticleSystemVelocityOverLifetimeModule::set_y, MethodAttr::Public | MethodAttr::SpecialName) \
    X(vexrt::NestedIn<ParticleSystem>)
struct ParticleSystemVelocityOverLifetimeModule
{
    VX_STRUCT(ParticleSystemVelocityOverLifetimeModule, "", "VelocityOverLifetimeModule", "VexalEngine.ParticleSystemModule.dll", TypeAttr::NestedPublic)
    void set_y(ParticleSystemMinMaxCurve value);
};

#define VX_MEMBERS_ParticleSystem(F, S, M, X) \
    M("get_time", &ParticleSystem::get_time, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_randomSeed", &ParticleSystem::get_randomSeed, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_randomSeed", &ParticleSystem::set_randomSeed, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_useAutoRandomSeed", &ParticleSystem::get_useAutoRandomSeed, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_useAutoRandomSeed", &ParticleSystem::set_useAutoRandomSeed, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Simulate", static_cast<void (ParticleSystem::*)(float, bool, bool, bool)>(&ParticleSystem::Simulate), MethodAttr::Public) \
    M("Simulate", static_cast<void (ParticleSystem::*)(float, bool, bool)>(&ParticleSystem::Simulate), MethodAttr::Public) \
    M("Play", static_cast<void (ParticleSystem::*)(bool)>(&ParticleSystem::Play), MethodAttr::Public) \
    M("Play", static_cast<void (ParticleSystem::*)()>(&ParticleSystem::Play), MethodAttr::Public) \
    M("Stop", &ParticleSystem::Stop, MethodAttr::Public) \
    M("Emit", static_cast<void (ParticleSystem::*)(int32_t)>(&ParticleSystem::Emit), MethodAttr::Public) \
    M("Emit", static_cast<void (ParticleSystem::*)(ParticleSystemEmitParams, int32_t)>(&ParticleSystem::Emit), MethodAttr::Public) \
    M("Emit", static_cast<void (ParticleSystem::*)(ParticleSystemParticle)>(&ParticleSystem::Emit), MethodAttr::Public) \
    M("Emit", static_cast<void (ParticleSystem::*)(Vector3, Vector3, float, float, Color32)>(&ParticleSystem::Emit), MethodAttr::Public) \
    M("set_startLifetime", &ParticleSystem::set_startLifetime, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_main", &ParticleSystem::get_main, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_emission", &ParticleSystem::get_emission, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_velocityOverLifetime", &ParticleSystem::get_velocityOverLifetime, MethodAttr::Public | MethodAttr::SpecialName)
class ParticleSystem : public Component
{
    VX_CLASS(ParticleSystem, Component, "VexalEngine", "ParticleSystem", "VexalEngine.ParticleSystemModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    using MinMaxCurve = ParticleSystemMinMaxCurve;
    using Particle = ParticleSystemParticle;
    using EmitParams = ParticleSystemEmitParams;
    using MainModule = ParticleSystemMainModule;
    using EmissionModule = ParticleSystemEmissionModule;
    using VelocityOverLifetimeModule = ParticleSystemVelocityOverLifetimeModule;

    float get_time() { return icalls::ParticleSystem_get_time(this); }
    uint32_t get_randomSeed() { return icalls::ParticleSystem_get_randomSeed(this); }
    void set_randomSeed(uint32_t value) { icalls::ParticleSystem_set_randomSeed(this, value); }
    bool get_useAutoRandomSeed() { return icalls::ParticleSystem_get_useAutoRandomSeed(this) != 0; }
    void set_useAutoRandomSeed(bool value) { icalls::ParticleSystem_set_useAutoRandomSeed(this, value ? 1 : 0); }
    void Simulate(float t, bool withChildren, bool restart, bool fixedTimeStep) { icalls::ParticleSystem_Simulate(this, t, withChildren, restart, fixedTimeStep); }
    void Simulate(float t, bool withChildren, bool restart) { Simulate(t, withChildren, restart, true); }
    void Play(bool withChildren) { icalls::ParticleSystem_Play(this, withChildren ? 1 : 0); }
    void Play() { Play(true); }
    void Stop(bool withChildren, ParticleSystemStopBehavior stopBehavior) { icalls::ParticleSystem_Stop(this, withChildren ? 1 : 0, int32_t(stopBehavior)); }
    void Emit(int32_t count) { icalls::ParticleSystem_Emit_Internal(this, count); }
    void Emit(EmitParams emitParams, int32_t count) { icalls::ParticleSystem_Emit_Injected(this, reinterpret_cast<const ::EmitParams*>(&emitParams), count); }
    void Emit(Particle particle) { icalls::ParticleSystem_Internal_EmitOld(this, reinterpret_cast<const ::ParticleRecord*>(&particle)); }
    // One particle: flags 2 (three-axis rotation, zero) and seed 5; a lifetime of 0 or less emits none.
    void Emit(Vector3 position, Vector3 velocity, float size, float lifetime, Color32 color);
    void set_startLifetime(float value) { icalls::MainModule_SetStartLifetimeMultiplier(this, value); }
    MainModule get_main() { return {this}; }
    EmissionModule get_emission() { return {this}; }
    VelocityOverLifetimeModule get_velocityOverLifetime() { return {this}; }
};

#define VX_MEMBERS_ParticleSystemRenderer(F, S, M, X) \
    M("Internal_GetMeshCount", &ParticleSystemRenderer::Internal_GetMeshCount, MethodAttr::Private)
class ParticleSystemRenderer : public Renderer
{
    VX_CLASS(ParticleSystemRenderer, Renderer, "VexalEngine", "ParticleSystemRenderer", "VexalEngine.ParticleSystemModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    int32_t Internal_GetMeshCount() { return icalls::ParticleSystemRenderer_Internal_GetMeshCount(this); }
};
} // namespace VexalEngine
