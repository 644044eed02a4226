// Fast-forward: the window a restart must simulate to know what is alive at a target time,
// prewarm on play, and procedural systems' emission kept as records and rebuilt in closed form.
#include <algorithm>
#include <cmath>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ParticleSystem/ParticleCurveKernels.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"
#include "Runtime/ParticleSystem/PolynomialCurves.h"

namespace
{
constexpr uint32_t kStartSpeedOffset = 2527743459u;
constexpr uint32_t kGravityModifierOffset = 3803694019u;

float LongestLifetime(const ParticleSystem& system) { return std::max(GetValueRange(system.GetModules().initial.startLifetime).maximum, 0.0f); }

float LifeSpanBelow(const ParticleSystem& system, float time, dynamic_array<const ParticleSystem*>& path)
{
    path.push_back(&system);
    dynamic_array<ParticleSystem*> subs(kMemTempAlloc);
    if (system.GetModules().sub.enabled)
        system.GetSubEmitters(subs);
    float span = 0.0f;
    for (const ParticleSystem* sub : subs)
    {
        // A system met again on its own path adds nothing: sub-emitters may form a cycle.
        if (std::find(path.begin(), path.end(), sub) != path.end())
            continue;
        const float own = LongestLifetime(*sub) + time;
        span = std::max({span, own, LifeSpanBelow(*sub, own, path)});
    }
    path.pop_back();
    return span;
}
} // namespace

void ParticleSystem::ConsumeStartDelay(float& remaining, float& time)
{
    if (remaining <= 0.0f)
        return;
    remaining -= time;
    time = remaining < 0.0f ? -remaining : 0.0f;
    remaining = std::max(remaining, 0.0f);
}

float ParticleSystem::GetSubEmitterLifeSpan(float time) const
{
    dynamic_array<const ParticleSystem*> path(kMemTempAlloc);
    return LifeSpanBelow(*this, time, path);
}

bool ParticleSystem::ComputePrewarm(float& timeToSimulate, float target, float fixedStep)
{
    const ParticleSystemReadOnlyState& state = *m_State;
    ParticleSystemRuntimeState& r = m_Runtime;
    const float F = fixedStep, L = LongestLifetime(*this), D = state.lengthInSec;
    if (!state.looping && L + D < target)
        return false;
    float span = L;
    if (m_Modules->sub.enabled)
        span = std::max(span, GetSubEmitterLifeSpan(L));
    const float m = std::fmod(target, F);
    float start = target - span - m;
    float S = m + span;
    if (!state.prewarm)
    {
        start = std::max(start, 0.0f);
        S = std::min(S, target);
    }
    timeToSimulate = S / std::max(state.simulationSpeed, 0.001f);
    const float sign = start < 0.0f ? -1.0f : 1.0f;
    const float before = start;
    if (start < 0.0f)
        start += D * std::ceil(-start / D);
    const float end = std::fabs(before) + start;
    r.playbackTime = std::fmod(start, D);
    if (end + F <= end || start + F <= start)
    {
        ErrorStringObject("Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely a too large value.", GetInstanceID());
        return false;
    }
    EmissionState walk;
    walk.fraction = 0.0f;
    walk.random = Rand(uint32_t(state.randomSeed));
    if (m_Modules->emission.enabled)
    {
        const ParticleSystemEmissionData& data = m_Modules->emission.data;
        for (float a = start; a + F + 0.0001f < end; a += F)
        {
            uint32_t rateCount = 0;
            EmissionModule::EmitOverDistance(walk, data, Vector3f(0, 0, 0), std::fmod(a + F, D), F, D);
            EmissionModule::EmitOverTime(walk, rateCount, data, std::fmod(a, D), std::fmod(a + F, D), D);
        }
    }
    r.emission.fraction = (sign < 0.0f ? 1.0f - walk.fraction : walk.fraction) + 0.0001f;
    return true;
}

void ParticleSystem::PrewarmOnPlay()
{
    if (m_State->prewarm && m_State->looping)
        SimulateSystem(kParticleUpdateFixedStep | 2u, 0.0f);
}

void ParticleSystem::RecordProceduralEmission(size_t spreadCount, size_t count, float time, float step)
{
    if (count == 0)
        return;
    ParticleSystemRuntimeState& r = m_Runtime;
    size_t existing = 0;
    for (const ProceduralEmissionRecord& record : r.proceduralRecords)
        existing += size_t(record.count);
    size_t total = existing + count;
    if (m_State->ringBufferMode == 0)
        total = std::min(total, size_t(std::max(m_Modules->initial.maxNumParticles, 0)));
    if (total <= existing)
        return;
    r.proceduralRecords.push_back(ProceduralEmissionRecord{time, 0.0f, r.emission.fraction, r.emission.spacing * step, int32_t(total - existing), spreadCount});
}

void ParticleSystem::RebuildProceduralParticles()
{
    ParticleSystemRuntimeState& r = m_Runtime;
    dynamic_array<ProceduralEmissionRecord>& records = r.proceduralRecords;
    if (records.empty())
        return;
    const ParticleSystemReadOnlyState& state = *m_State;
    ParticleSystemModuleSet& m = *m_Modules;
    ParticleBuffer& p = *m_Particles;
    Vector3f g = m.initial.GetGravity(state);
    if (state.moveWithTransform != 1)
        g = r.worldToLocal.MultiplyVector3(g);
    size_t total = 0;
    for (const ProceduralEmissionRecord& record : records)
        total += size_t(record.count);
    p.Reserve((total + 4 + 31) / 32 * 32);
    const float duration = state.lengthInSec;
    size_t first = 0;
    for (const ProceduralEmissionRecord& record : records)
    {
        const size_t end = first + size_t(record.count);
        p.Resize((end + 3) / 4 * 4);
        const float t = record.time / duration;
        const float times[4] = {t, t, t, t};
        m.initial.InitParticles(p, Matrix4x4f::identity, first, times);
        first = end;
    }
    p.Resize(total);
    if (m.shape.enabled)
    {
        const RandomStateX4 running = m.shape.random;
        InitRandomStateX4(m.shape.random.words, uint32_t(state.randomSeed));
        m.shape.PrepareShapeData(GetInstanceID(), r.localToWorld);
        m.shape.Emit(p, r.shapeScale, EmissionBatch{}, Matrix3x3f(1, 0, 0, 0, 1, 0, 0, 0, 1), 0, true, total);
        m.shape.ReleaseShapeData();
        m.shape.random = running;
    }
    first = 0;
    for (const ProceduralEmissionRecord& record : records)
    {
        const float t = record.time / duration;
        for (int32_t k = 0; k < record.count; ++k)
        {
            const size_t i = first + size_t(k);
            const float lateness = record.fraction + float(k);
            const float age = lateness < float(record.spreadCount) ? record.age + lateness * record.spacingStep : record.age;
            const float speed = m.initial.startSpeed.Evaluate(t, ParticleRandomValue(p.randomSeed[i], kStartSpeedOffset));
            const float modifier = m.initial.gravityModifier.Evaluate(t, ParticleRandomValue(p.randomSeed[i], kGravityModifierOffset));
            for (int a = 0; a < 3; ++a)
            {
                const float direction = p.velocity[a][i];
                const float pull = g[a] * modifier;
                p.position[a][i] += direction * speed * age + 0.5f * pull * age * age;
                p.velocity[a][i] = direction * speed + pull * age;
            }
            p.agePercent[i] = std::min(age * p.invStartLifetime[i] * 100.0f, kParticleKilledAge);
        }
        first += size_t(record.count);
    }
    size_t count = total;
    for (size_t i = 0; i < count;)
    {
        if (p.agePercent[i] > 100.0f)
            p.KillParticle(nullptr, i, count);
        else
            ++i;
    }
    p.Resize(count);
    records.clear();
    if (m.rotation.enabled)
        m.rotation.IntegrateRotation(p, m.initial.randomizeRotationDirection);
    if (m.velocity.enabled)
        m.velocity.ApplyOnEmit(state, r, p, 0);
    if (m.force.enabled)
        m.force.EvaluateProcedural(state, r, p);
    UpdateSizes(0, p.GetParticleCount());
}
