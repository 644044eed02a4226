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
    switch (m_Mode)
    {
        case kTwoConstants:
            return Mathf::Lerp(m_ConstantMin, m_ConstantMax, lerpFactor);
        case kTwoCurves:
            return Mathf::Lerp(CurveAt(m_CurveMin, time), CurveAt(m_CurveMax, time), lerpFactor) * m_CurveMultiplier;
        case kConstant:
            return m_ConstantMax;
        default:
            return CurveAt(m_CurveMax, time) * m_CurveMultiplier;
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
    particle.m_Position = position;
    particle.m_Velocity = velocity;
    particle.m_StartColor = color;
    particle.m_Lifetime = lifetime;
    particle.m_StartLifetime = lifetime;
    particle.m_StartSize = Vector3{size, size, size};
    particle.set_rotation3D(Vector3{0, 0, 0});
    particle.set_angularVelocity3D(Vector3{0, 0, 0});
    particle.m_RandomSeed = 5;
    Emit(particle);
}
} // namespace VexalEngine
