// Sub-emitters: the live table of a system's sub-emitters, the birth driver, and raising one
// sub-emitter for one parent particle with the values its new particles inherit.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/ParticleSystem/ParticleCurveKernels.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"

namespace
{
constexpr uint32_t kEmitProbabilityOffset = 1520730008u;
constexpr uint32_t kStartDelayOffset = 884974490u;

ParticleSystem* LiveSystem(const PPtr<ParticleSystem>& reference)
{
    ParticleSystem* system = reference.Get();
    if (system == nullptr)
        return nullptr;
    GameObject* go = system->GetGameObjectPtr();
    return go != nullptr && go->IsActive() ? system : nullptr;
}
} // namespace

size_t SubModule::GetSubEmittersCount() const
{
    if (subEmitters.size() == 1 && subEmitters[0].emitter.Get() == nullptr)
        return 0;
    return subEmitters.size();
}

void SubModule::GetSubEmitters(dynamic_array<SubEmitterTableEntry>& out, uint32_t counts[kSubEmitterTypeCount]) const
{
    out.clear();
    std::fill(counts, counts + kSubEmitterTypeCount, 0u);
    if (!enabled)
        return;
    for (const SubEmitterData& entry : subEmitters)
        if (ParticleSystem* system = LiveSystem(entry.emitter))
            out.push_back(SubEmitterTableEntry{system, entry.type, uint32_t(entry.properties), entry.emitProbability});
    std::stable_sort(out.begin(), out.end(), [](const SubEmitterTableEntry& a, const SubEmitterTableEntry& b) {
        if (a.type != b.type)
            return a.type < b.type;
        return a.system->GetInstanceID() < b.system->GetInstanceID();
    });
    out.erase(std::unique(out.begin(), out.end(),
                          [](const SubEmitterTableEntry& a, const SubEmitterTableEntry& b) { return a.type == b.type && a.system == b.system; }),
              out.end());
    for (const SubEmitterTableEntry& entry : out)
        ++counts[std::clamp<int32_t>(entry.type, 0, kSubEmitterTypeCount - 1)];
}

void SubModule::Update(ParticleSystemUpdateData& data, ParticleBuffer& p, size_t first, size_t end, const float deltaTimes[4])
{
    const uint32_t births = data.subEmitterCount[kSubEmitterBirth];
    if (first >= end || births == 0)
        return;
    const uint32_t systemSeed = uint32_t(data.state->randomSeed);
    for (uint32_t i = 0; i < births; ++i)
    {
        const ParticleSubEmitterEntry& sub = data.subEmitters[data.subEmitterStart[kSubEmitterBirth] + i];
        if (sub.system == nullptr)
            continue;
        const ParticleSystem& s = *sub.system;
        const float limit = s.GetLoop() ? FLT_MAX : s.GetDuration();
        const ParticleSystemEmissionData& emission = s.GetModules().emission.data;
        for (size_t j = first; j < end; ++j)
        {
            const float age = p.agePercent[j], k = p.invStartLifetime[j], dt = deltaTimes[(j - first) & 3];
            const float delay = s.GetState().startDelay.Evaluate(0.0f, ParticleRandomValue(p.randomSeed[j], kStartDelayOffset));
            const float t = age * 0.01f - k * delay;
            const float elapsed = t / k;
            if (!(t >= 0.0f) || elapsed >= limit || t >= 1.0f)
                continue;
            const float tPrev = (age + k * dt * -100.0f) * 0.01f - k * delay;
            const float elapsedPrev = tPrev / k;
            EmissionState state = EventEmissionState(systemSeed + p.randomSeed[j]);
            if (i < 2 && int32_t(i) < p.emitAccumulatorCount)
                state.fraction = p.emitAccumulator[i][j];
            else
            {
                // Beyond two accumulators the carried fraction is rebuilt from the local time.
                const Vector3f v(p.velocity[0][j] + p.animatedVelocity[0][j], p.velocity[1][j] + p.animatedVelocity[1][j],
                                 p.velocity[2][j] + p.animatedVelocity[2][j]);
                const float total = elapsed * (emission.rateOverTime.scalar + Magnitude(v) * emission.rateOverDistance.scalar);
                state.fraction = total - std::floor(total);
            }
            TriggerSubEmitter(state, data, p, kSubEmitterBirth, i, j, elapsedPrev, elapsed, tPrev, t, limit);
            if (i < 2 && int32_t(i) < p.emitAccumulatorCount)
                p.emitAccumulator[i][j] = state.fraction;
        }
    }
}

EmissionState EventEmissionState(uint32_t seed)
{
    EmissionState state;
    state.spacing = 0.0f;
    state.fraction = 0.0f;
    state.random.SetSeed(seed);
    return state;
}

void ApplySubEmitterInheritance(EmitOverrides& out, uint32_t flags, const ParticleRecord& parent, const ParticleSystem& parentSystem, float normalizedTime)
{
    const ParticleSystemModuleSet& m = parentSystem.GetModules();
    if (flags & kSubEmitterInheritColor)
    {
        // The colour the parent shows now, not the one it was born with.
        uint32_t color = parent.color;
        if (m.color.enabled)
            m.color.EvaluateParticle(parent, color);
        if (m.colorBySpeed.enabled)
            m.colorBySpeed.Evaluate4(parent, color);
        out.colorTint = color;
    }
    if (flags & kSubEmitterInheritSize)
    {
        const bool size3D = (parent.flags & ParticleRecord::kSize3D) != 0;
        float size[3] = {parent.size[0], size3D ? parent.size[1] : parent.size[0], size3D ? parent.size[2] : parent.size[0]};
        if (m.size.enabled)
            m.size.EvaluateParticleSize(parent, size3D, size);
        if (m.sizeBySpeed.enabled)
            m.sizeBySpeed.EvaluateRecord(parent, size3D, size);
        if (!size3D)
            size[1] = size[2] = size[0];
        std::copy(size, size + 3, out.sizeScale);
    }
    if (flags & kSubEmitterInheritRotation)
    {
        const bool rotation3D = (parent.flags & ParticleRecord::kRotation3D) != 0;
        out.rotationOffset[0] = rotation3D ? parent.rotation[0] : 0.0f;
        out.rotationOffset[1] = rotation3D ? parent.rotation[1] : 0.0f;
        out.rotationOffset[2] = parent.rotation[2];
        std::copy(parent.rotationAxis, parent.rotationAxis + 3, out.axisOfRotation);
    }
    if (flags & kSubEmitterInheritLifetime)
        out.lifetimeScale = parent.remainingLifetime;
    if (flags & kSubEmitterInheritDuration)
        out.normalizedTime = normalizedTime;
}

void TriggerSubEmitter(EmissionState& state, ParticleSystemUpdateData& data, const ParticleBuffer& parent, int32_t type, size_t entry, size_t particle,
                       float a, float b, float c, float d, float e)
{
    (void)c;
    if (type < 0 || type >= kSubEmitterTypeCount || entry >= data.subEmitterCount[type])
        return;
    const ParticleSubEmitterEntry& sub = data.subEmitters[data.subEmitterStart[type] + entry];
    if (sub.system == nullptr || sub.updateData == nullptr || sub.probability == 0.0f)
        return;
    const uint32_t seed = parent.randomSeed[particle];
    if (ParticleRandomValue(seed, kEmitProbabilityOffset) > sub.probability)
        return;

    Vector3f position(parent.position[0][particle], parent.position[1][particle], parent.position[2][particle]);
    Vector3f velocity(parent.velocity[0][particle] + parent.animatedVelocity[0][particle], parent.velocity[1][particle] + parent.animatedVelocity[1][particle],
                      parent.velocity[2][particle] + parent.animatedVelocity[2][particle]);
    if (data.state->moveWithTransform != 1)
    {
        position = data.runtime->localToWorld.MultiplyPoint3(position);
        velocity = data.runtime->localToWorld.MultiplyVector3(velocity);
    }

    const ParticleSystemModuleSet& subModules = sub.system->GetModules();
    const ParticleSystemEmissionData& emission = subModules.emission.data;
    uint32_t distanceCount = 0, count = 0, rateCount = 0;
    EmissionState snapshot = state;
    if (type == kSubEmitterBirth)
    {
        distanceCount = EmissionModule::EmitOverDistance(state, emission, velocity, b, b - a, e);
        snapshot = state;
        count = EmissionModule::EmitOverTime(state, rateCount, emission, a, b, e);
    }
    else if (emission.divurCount >= 1)
        count = EmissionModule::EvaluateDivur(state, emission.divurs[0], d);
    if (distanceCount == 0 && count == 0)
        return;

    EmitOverrides overrides;
    overrides.parentRandomSeed = seed;
    if (sub.properties != 0)
    {
        ParticleRecord record;
        parent.CopyToArray(&record, 1, particle);
        ApplySubEmitterInheritance(overrides, sub.properties, record, *data.system, type == kSubEmitterDeath ? 1.0f : d);
    }
    dynamic_array<SubEmitterRequest>& pending = sub.updateData->pendingEmissions;
    const float age = data.runtime->timeAccumulator;
    if (distanceCount > 0)
        pending.push_back(SubEmitterRequest{snapshot, position, velocity, overrides, b - a, age, distanceCount, distanceCount});
    if (count > 0)
        pending.push_back(SubEmitterRequest{state, position, velocity, overrides, b - a, age, count, type == kSubEmitterBirth ? rateCount : 0u});
}

void TriggerDeathSubEmitters(ParticleSystemUpdateData& data, size_t particle)
{
    const ParticleBuffer& p = data.system->GetParticles();
    for (uint32_t e = 0; e < data.subEmitterCount[kSubEmitterDeath]; ++e)
    {
        EmissionState state = EventEmissionState(data.runtime->emission.random.x + p.randomSeed[particle]);
        TriggerSubEmitter(state, data, p, kSubEmitterDeath, e, particle, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f);
    }
}
