// The particle module's managed classes are kept in the link by the library's generated
// registration, which includes every header that declares one.
#include "Managed/Engine/ParticleSystem/ParticleSystem.h"

namespace VexalEngine
{
namespace
{
float CurveAt(AnimationCurve* curve, float time)
{
    if (curve == nullptr)
        vexrt::RaiseNullReference();
    return curve->Evaluate(time);
}
} // namespace

float ParticleSystemMinMaxCurve::Evaluate(float time, float lerpFactor)
{
    switch (mode)
    {
        case kTwoConstants:
            return Mathf::Lerp(constantMin, constantMax, lerpFactor);
        case kTwoCurves:
            return Mathf::Lerp(CurveAt(curveMin, time), CurveAt(curveMax, time), lerpFactor) * curveMultiplier;
        case kConstant:
            return constantMax;
        default:
            return CurveAt(curveMax, time) * curveMultiplier;
    }
}

float ParticleSystemMainModule::get_duration() { return icalls::MainModule_GetDuration(ToScripting(m_ParticleSystem)); }
bool ParticleSystemMainModule::get_loop() { return icalls::MainModule_GetLoop(ToScripting(m_ParticleSystem)) != 0; }
void ParticleSystemMainModule::set_startLifetimeMultiplier(float value) { icalls::MainModule_SetStartLifetimeMultiplier(ToScripting(m_ParticleSystem), value); }
void ParticleSystemEmissionModule::set_enabled(bool value) { icalls::EmissionModule_SetEnabled(ToScripting(m_ParticleSystem), value ? 1 : 0); }
void ParticleSystemVelocityOverLifetimeModule::set_y(ParticleSystemMinMaxCurve value)
{
    icalls::VelocityOverLifetimeModule_SetY(ToScripting(m_ParticleSystem), value.Native());
}

ParticleSystemMinMaxCurve ParticleSystemMainModule::get_startDelay()
{
    ParticleSystemMinMaxCurve delay{};
    icalls::MainModule_GetStartDelay(ToScripting(m_ParticleSystem), delay.Native());
    return delay;
}

void ParticleSystem::Emit(Vector3 position, Vector3 velocity, float size, float lifetime, Color32 color)
{
    Particle particle{};
    particle.position = position;
    particle.velocity = velocity;
    particle.startColor = color;
    particle.remainingLifetime = lifetime;
    particle.startLifetime = lifetime;
    particle.startSize3D = Vector3{size, size, size};
    particle.set_rotation3D(Vector3{0, 0, 0});
    particle.set_angularVelocity3D(Vector3{0, 0, 0});
    particle.randomSeed = 5;
    Emit(particle);
}
} // namespace VexalEngine
