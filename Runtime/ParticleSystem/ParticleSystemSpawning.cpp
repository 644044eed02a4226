// Emission counts become particles: room made in the store, start values, start speed, the
// part of the step each has already lived, and the ring-buffer rules when the store is full.
#include <algorithm>
#include <cmath>
#include "Runtime/ParticleSystem/ParticleCurveKernels.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"
#include "Runtime/ParticleSystem/PolynomialCurves.h"

namespace
{
constexpr uint32_t kStartSpeedOffset = 2527743459u;
constexpr uint32_t kInheritVelocityOffset = 3401255u;
constexpr size_t kMaxEstimatedParticles = 50000;

size_t RoundUp(size_t n, size_t multiple) { return (n + multiple - 1) / multiple * multiple; }

float LargestOf(const MinMaxCurve& curve) { return std::max(GetValueRange(curve).maximum, 0.0f); }

// Script emission runs outside the frame's job tree, yet a particle its ring replaces dies all
// the same. Its update carries the death entries of the sub-emitter table, each sub-emitter
// with update data of its own, and what they queue is spawned once the emission is done.
class ScriptEmissionUpdate
{
public:
    explicit ScriptEmissionUpdate(ParticleSystem& system) : data(kMemTempAlloc), m_Made(kMemTempAlloc)
    {
        data.system = &system;
        data.state = &system.GetState();
        data.runtime = &system.GetRuntimeState();
        data.scripted = true;
        if (system.GetState().ringBufferMode != 1)
            return;
        dynamic_array<SubEmitterTableEntry> table(kMemTempAlloc);
        uint32_t counts[kSubEmitterTypeCount];
        system.GetModules().sub.GetSubEmitters(table, counts);
        for (const SubEmitterTableEntry& entry : table)
        {
            // The table holds each system once per type; one spawning into itself is a cycle.
            if (entry.type != kSubEmitterDeath || entry.system == &system)
                continue;
            entry.system->SyncJobs(false);
            ParticleSystemUpdateData* sub = CreateUpdateData(*entry.system, 0.0f);
            m_Made.push_back(sub);
            data.subEmitters.push_back(ParticleSubEmitterEntry{entry.system, sub, entry.type, entry.properties, entry.probability});
        }
        data.subEmitterCount[kSubEmitterDeath] = uint32_t(data.subEmitters.size());
    }
    ~ScriptEmissionUpdate()
    {
        for (ParticleSystemUpdateData* sub : m_Made)
        {
            sub->system->GetModules().shape.ReleaseShapeData();
            DestroyUpdateData(sub);
        }
    }
    ScriptEmissionUpdate(const ScriptEmissionUpdate&) = delete;
    ScriptEmissionUpdate& operator=(const ScriptEmissionUpdate&) = delete;

    void SpawnDeathEvents()
    {
        for (ParticleSystemUpdateData* sub : m_Made)
            if (!sub->pendingEmissions.empty())
            {
                sub->system->EnsurePlayingForEmit();
                ParticleSystem::SpawnSubEmissions(*sub);
            }
    }

    ParticleSystemUpdateData data;

private:
    dynamic_array<ParticleSystemUpdateData*> m_Made;
};
} // namespace

size_t ParticleSystem::ReserveNewParticles(size_t& count, size_t& oldCount)
{
    ParticleBuffer& p = *m_Particles;
    const size_t c = p.GetParticleCount();
    const size_t m = size_t(std::max(m_Modules->initial.maxNumParticles, 0));
    size_t limit;
    if (m_State->ringBufferMode == 0)
    {
        if (c >= m)
            count = 0;
        limit = std::min(c + count, m);
    }
    else
        limit = c + count;
    count = std::min(count, limit - std::min(limit, c));
    const size_t first = RoundUp(c, 4);
    // One spare slot past the streams for the ring buffer's swaps; the last group of four the
    // module kernels read from a new particle stays inside the storage.
    p.Reserve(RoundUp(first + count + 4, 32));
    p.Resize(RoundUp(first + count, 4));
    oldCount = c;
    return first;
}

void ParticleSystem::SpawnParticles(ParticleSystemUpdateData& data, size_t spreadCount, size_t count, float time, float dt, float extraTime)
{
    if (count == 0)
        return;
    ParticleSystem& system = *data.system;
    ParticleSystemRuntimeState& r = *data.runtime;
    const ParticleSystemReadOnlyState& state = *data.state;
    size_t oldCount = 0;
    const size_t first = system.ReserveNewParticles(count, oldCount);
    if (count > 0)
    {
        ParticleBuffer& p = *system.m_Particles;
        const float duration = state.lengthInSec;
        const float end = time / duration, start = (time - dt) / duration;
        const bool moving = state.moveWithTransform != 0;
        Vector3f emitterVelocity = moving ? r.emitterVelocity : Vector3f(0, 0, 0);
        Matrix4x4f matrix = moving ? r.emissionMatrix : Matrix4x4f::identity;
        // Particles in emitter-local space already move with it; a script's only in world space; a
        // parent particle's always hand on its velocity.
        const bool inherits = data.spawning != nullptr || (data.scripted ? state.moveWithTransform == 1 : moving);
        if (const SubEmitterRequest* request = data.spawning)
        {
            // A sub-emission starts at its parent particle, in this system's simulation space.
            const bool world = state.moveWithTransform == 1;
            const Vector3f at = world ? request->position : r.worldToLocal.MultiplyPoint3(request->position);
            emitterVelocity = world ? request->velocity : r.worldToLocal.MultiplyVector3(request->velocity);
            matrix.Get(0, 3) = at.x, matrix.Get(1, 3) = at.y, matrix.Get(2, 3) = at.z;
        }
        const float ends[4] = {end, end, end, end};
        // Start values for whole groups of four, up to the padded end of the streams.
        system.m_Modules->initial.InitParticles(p, matrix, first, ends);
        if (system.m_Modules->lights.enabled)
            system.m_Modules->lights.AssignLights(p, first, count);
        if (system.m_Modules->shape.enabled)
        {
            EmissionBatch batch;
            if (spreadCount > 0)
                batch = EmissionBatch{r.emission.spacing, r.emission.fraction};
            Vector3f scale = r.shapeScale;
            Matrix3x3f rotation(1, 0, 0, 0, 1, 0, 0, 0, 1);
            if (moving)
            {
                scale = Scale(scale, r.emitterScale);
                QuaternionToMatrix3x3(r.emitterRotation, rotation);
            }
            system.m_Modules->shape.Emit(p, scale, batch, rotation, first, true, count);
        }
        // One new particle advanced by `part` seconds, its start moved `behind` back along the
        // emitter's path.
        const auto advance = [&](size_t i, float part, float behind) {
            UpdateModules(data, i, i + 1, part, false);
            p.agePercent[i] = std::min(p.agePercent[i] + part * 100.0f * p.invStartLifetime[i], kParticleKilledAge);
            const float modifier = p.hasSpeedModifier ? p.speedModifier[i] : 1.0f;
            for (int a = 0; a < 3; ++a)
            {
                p.position[a][i] -= emitterVelocity[a] * behind;
                p.position[a][i] += (p.velocity[a][i] + p.animatedVelocity[a][i]) * part * modifier;
            }
            if (p.hasAngularVelocity)
                for (int a = p.hasRotation3D ? 0 : 2; a < 3; ++a)
                    p.rotation[a][i] += p.angularVelocity[a][i] * part;
        };
        // New particles that did not survive their own head start.
        const auto dropDead = [&] {
            for (size_t k = 0; k < count;)
            {
                if (p.agePercent[first + k] > 100.0f)
                {
                    p.MoveParticle(first + k, first + count - 1);
                    --count;
                }
                else
                    ++k;
            }
        };
        const float spacing = r.emission.spacing, fraction = r.emission.fraction;
        const float travel = state.simulationSpeed > 0.0f ? dt / state.simulationSpeed : 0.0f;
        for (size_t k = 0; k < count; ++k)
        {
            const size_t i = first + k;
            const float offset = k < spreadCount ? std::clamp(spacing * (fraction + float(k)), 0.000001f, 1.0f) : 0.000001f;
            const float emitTime = std::clamp(end + offset * (start - end), 0.0f, 1.0f);
            system.ApplyStartSpeed(i, i + 1, inherits, emitterVelocity, &emitTime);
            advance(i, dt * offset, travel * (extraTime + offset));
        }
        if (const SubEmitterRequest* request = data.spawning)
        {
            // A sub-emission catches up, in fixed steps, on the time its parent still had to
            // simulate after the event; long waits in the coarser steps of the sub-step rule.
            float age = request->age;
            float c = GetStepTime(true, state.useUnscaledTime, 0.0f);
            if (age > 10.0f && !(c > 1.0f))
                c = std::min(duration, 1.0f);
            else if (age > 5.0f && !(c > 0.2f))
                c = std::min(duration, 0.2f);
            while (c > 0.0f && age >= c && count > 0)
            {
                for (size_t k = 0; k < count; ++k)
                    advance(first + k, c, 0.0f);
                dropDead();
                age -= c;
            }
        }
        if (system.NeedsSizesDuringUpdate())
            system.UpdateSizes(first, first + count);
        dropDead();
    }
    system.CompactNewParticles(first, oldCount, count, &data);
}

void ParticleSystem::SpawnSubEmissions(ParticleSystemUpdateData& data)
{
    if (data.pendingEmissions.empty())
        return;
    ParticleSystem& system = *data.system;
    ParticleSystemRuntimeState& r = *data.runtime;
    InitialModule& initial = system.m_Modules->initial;
    const EmissionState kept = r.emission;
    // While the world plays, an event older than the particles' lifetime would leave nothing.
    const bool playing = IsWorldPlaying();
    for (const SubEmitterRequest& request : data.pendingEmissions)
    {
        if (playing && !(request.age < initial.startLifetime.scalar))
            continue;
        data.spawning = &request;
        r.emission.spacing = request.emission.spacing;
        r.emission.fraction = request.emission.fraction;
        initial.SetEmitOverrides(request.overrides);
        SpawnParticles(data, request.spreadCount, request.count, r.playbackTime, request.step, 0.0f);
    }
    initial.SetEmitOverrides(EmitOverrides());
    r.emission = kept;
    data.spawning = nullptr;
    data.pendingEmissions.clear();
}

void ParticleSystem::ApplyStartSpeed(size_t first, size_t last, bool inherits, const Vector3f& emitterVelocity, const float* normalizedTimes)
{
    ParticleBuffer& p = *m_Particles;
    const MinMaxCurve& speed = m_Modules->initial.startSpeed;
    for (size_t i = first; i < last; ++i)
    {
        const float v = speed.Evaluate(normalizedTimes[i - first], ParticleRandomValue(p.randomSeed[i], kStartSpeedOffset));
        for (int a = 0; a < 3; ++a)
            p.velocity[a][i] *= v;
    }
    // In current mode the update adds the emitter's velocity each step; birth adds nothing.
    const InheritVelocityModule& inherit = m_Modules->inheritVelocity;
    if (!inherits || !inherit.enabled || inherit.m_Mode != 0)
        return;
    const uint16_t mode = inherit.m_Curve.GetMode();
    for (size_t i = first; i < last; ++i)
    {
        if (mode == kMinMaxCurveScalar || mode == kMinMaxCurveTwoScalars)
        {
            const float multiplier = inherit.m_Curve.Evaluate(0.0f, ParticleRandomValue(p.randomSeed[i], kInheritVelocityOffset));
            for (int a = 0; a < 3; ++a)
                p.velocity[a][i] += emitterVelocity[a] * multiplier;
        }
        else if (p.hasEmitterVelocityAtBirth)
            for (int a = 0; a < 3; ++a)
                p.emitterVelocity[a][i] = emitterVelocity[a];
    }
}

void ParticleSystem::CompactNewParticles(size_t first, size_t oldCount, size_t count, ParticleSystemUpdateData* data)
{
    const auto dies = [data](size_t slot) {
        if (data != nullptr && data->subEmitterCount[kSubEmitterDeath] > 0)
            TriggerDeathSubEmitters(*data, slot);
    };
    ParticleBuffer& p = *m_Particles;
    const size_t gap = first - oldCount;
    const size_t moved = std::min(count, gap);
    for (size_t j = 0; j < moved; ++j)
        p.MoveParticle(oldCount + j, first + count - moved + j);
    size_t total = oldCount + count;
    const int32_t ringMode = m_State->ringBufferMode;
    const size_t m = size_t(std::max(m_Modules->initial.maxNumParticles, 0));
    int32_t& ring = m_Runtime.ringIndex;
    if (ringMode == 1 && total > m)
    {
        if (m == 0)
        {
            for (size_t i = 0; i < total; ++i)
                dies(i);
            total = 0;
            ring = 0;
        }
        else
        {
            for (size_t i = m; i < total; ++i)
            {
                dies(size_t(ring));
                p.MoveParticle(size_t(ring), i);
                ring = int32_t((size_t(ring) + 1) % m);
            }
            total = m;
        }
    }
    else if (ringMode == 2 && total > m)
    {
        if (m == 0)
            ring = 0;
        else
        {
            const size_t spare = total;
            p.Reserve(RoundUp(total + 1, 32));
            for (size_t i = oldCount; i < total; ++i)
            {
                p.MoveParticle(spare, size_t(ring));
                p.MoveParticle(size_t(ring), i);
                p.MoveParticle(i, spare);
                ring = int32_t((size_t(ring) + 1) % m);
            }
        }
    }
    p.Resize(total);
}

void ParticleSystem::Emit(int32_t count)
{
    if (count <= 0)
        return;
    EnsurePlayingForEmit();
    EnsureParticleStreams();
    ParticleSystemRuntimeState& r = m_Runtime;
    const Matrix4x4f localToWorld = r.localToWorld, worldToLocal = r.worldToLocal;
    const Matrix3x3f localRotation = r.localRotation;
    const Vector3f shapeScale = r.shapeScale, emitterScale = r.emitterScale;
    UpdateTransformState();
    ScriptEmissionUpdate update(*this);
    ShapeModule& shape = m_Modules->shape;
    if (shape.enabled)
        shape.PrepareShapeData(GetInstanceID(), r.localToWorld);
    SpawnParticles(update.data, 0, size_t(count), r.playbackTime, 0.0f, 0.0f);
    shape.ReleaseShapeData();
    if (!NeedsSizesDuringUpdate())
        UpdateSizes(0, m_Particles->GetParticleCount());
    r.localToWorld = localToWorld;
    r.worldToLocal = worldToLocal;
    r.localRotation = localRotation;
    r.shapeScale = shapeScale;
    r.emitterScale = emitterScale;
    update.SpawnDeathEvents();
}

void ParticleSystem::EmitParticle(const ParticleRecord& source)
{
    ParticleSystemRuntimeState& r = m_Runtime;
    r.externalEmission = true;
    ParticleRecord record = source;
    record.remainingLifetime = std::min(record.remainingLifetime, record.startLifetime);
    r.largestExternalSize = std::max({r.largestExternalSize, record.size[0], record.size[1], record.size[2]});
    if (record.remainingLifetime <= 0.0f)
        return;
    EnsurePlayingForEmit();
    EnsureParticleStreams();
    ParticleBuffer& p = *m_Particles;
    const float* angular = record.angularVelocity;
    if (angular[0] != 0.0f || angular[1] != 0.0f || angular[2] != 0.0f)
        p.EnableAngularVelocity();
    if ((record.flags & ParticleRecord::kRotation3D) != 0)
    {
        p.EnableRotation3D();
        r.scriptUses3DRotation = true;
    }
    if ((record.flags & ParticleRecord::kSize3D) != 0)
    {
        p.EnableSize3D();
        r.scriptUses3DSize = true;
    }
    const float* axis = record.rotationAxis;
    if (axis[0] != 0.0f || axis[1] != 0.0f || axis[2] != 0.0f)
        p.EnableRotationAxis();
    size_t count = 1, oldCount = 0;
    const size_t first = ReserveNewParticles(count, oldCount);
    if (count == 0)
        return;
    for (int a = 0; a < 3; ++a)
        record.emitterVelocity[a] = m_State->moveWithTransform == 1 ? r.emitterVelocity[a] : 0.0f;
    ParticleRecord group[4] = {record, record, record, record};
    p.CopyFromArray(group, p.GetParticleCount() - first, first);
    ScriptEmissionUpdate update(*this);
    CompactNewParticles(first, oldCount, 1, &update.data);
    UpdateSizes(oldCount, oldCount + 1);
    if (!IsPlaying())
        UpdateBounds();
    update.SpawnDeathEvents();
}

void ParticleSystem::EmitWithParams(const EmitParams& params, int32_t requested)
{
    if (requested <= 0)
        return;
    ParticleSystemRuntimeState& r = m_Runtime;
    ParticleBuffer& p = *m_Particles;
    const ParticleRecord& source = params.particle;
    r.externalEmission = true;
    EnsurePlayingForEmit();
    EnsureParticleStreams();
    const float* angular = source.angularVelocity;
    if (angular[0] != 0.0f || angular[1] != 0.0f || angular[2] != 0.0f)
        p.EnableAngularVelocity();
    if (source.rotation[0] != 0.0f || source.rotation[1] != 0.0f || angular[0] != 0.0f || angular[1] != 0.0f)
    {
        p.EnableRotation3D();
        r.scriptUses3DRotation = true;
    }
    if (source.size[0] != source.size[1] || source.size[1] != source.size[2])
    {
        p.EnableSize3D();
        r.scriptUses3DSize = true;
    }
    const float* axis = source.rotationAxis;
    if (axis[0] != 0.0f || axis[1] != 0.0f || axis[2] != 0.0f)
        p.EnableRotationAxis();

    const size_t wanted = size_t(requested);
    dynamic_array<ParticleRecord> records(kMemTempAlloc);
    records.resize_filled(RoundUp(wanted, 4), source);
    const bool world = m_State->moveWithTransform == 1;
    for (ParticleRecord& record : records)
        for (int a = 0; a < 3; ++a)
            record.emitterVelocity[a] = world ? r.emitterVelocity[a] : 0.0f;
    UpdateTransformState();
    const Matrix4x4f& matrix = m_State->moveWithTransform != 0 ? r.emissionMatrix : Matrix4x4f::identity;
    m_Modules->initial.InitEmitRecords(*m_State, r, p, matrix, params, records.data(), wanted);
    for (const ParticleRecord& record : records)
        r.largestExternalSize = std::max({r.largestExternalSize, record.size[0], record.size[1], record.size[2]});

    size_t count = wanted, oldCount = 0;
    const size_t first = ReserveNewParticles(count, oldCount);
    if (count > 0)
    {
        // Whole groups: the last copy repeats to the end of the group.
        const size_t padded = p.GetParticleCount() - first;
        for (size_t i = 0; i < padded; ++i)
            p.CopyFromArray(&records[std::min(i, count - 1)], 1, first + i);
        ShapeModule& shape = m_Modules->shape;
        if ((!params.positionSet || params.applyShapeToPosition) && shape.enabled)
        {
            // Placed from the system's seed, not from the shape's running state.
            const RandomStateX4 running = shape.random;
            InitRandomStateX4(shape.random.words, uint32_t(m_State->randomSeed));
            Matrix3x3f rotation(1, 0, 0, 0, 1, 0, 0, 0, 1);
            Vector3f scale = r.shapeScale;
            if (m_State->moveWithTransform != 0)
            {
                scale = Scale(scale, r.emitterScale);
                QuaternionToMatrix3x3(r.emitterRotation, rotation);
            }
            shape.PrepareShapeData(GetInstanceID(), r.localToWorld);
            shape.Emit(p, scale, EmissionBatch{}, rotation, first, !params.axisOfRotationSet, count);
            shape.ReleaseShapeData();
            shape.random = running;
            if (params.velocitySet)
                for (size_t i = first; i < first + padded; ++i)
                    for (int a = 0; a < 3; ++a)
                        p.velocity[a][i] = source.velocity[a];
        }
        if (p.hasTrailHistory)
            p.trails.ResetSlots(first, first + padded);
        for (size_t i = first; i < first + padded; ++i)
        {
            if (p.hasTriggerFlags)
                p.triggerFlags.Set(i, false);
            for (int s = 0; s < 2; ++s)
                if (s == 0 ? p.hasCustomData1 : p.hasCustomData2)
                    for (ParticleFloats& column : p.customData[s])
                        column[i] = 0.0f;
        }
        if (!params.velocitySet)
        {
            const float t = r.playbackTime / m_State->lengthInSec;
            dynamic_array<float> times(kMemTempAlloc);
            times.resize_filled(count, t);
            ApplyStartSpeed(first, first + count, world, r.emitterVelocity, times.data());
        }
        UpdateSizes(first, first + count);
    }
    ScriptEmissionUpdate update(*this);
    CompactNewParticles(first, oldCount, count, &update.data);
    if (!IsPlaying())
        UpdateBounds();
    update.SpawnDeathEvents();
}

size_t ParticleSystem::EstimateMaxParticles() const
{
    const ParticleSystemModuleSet& m = *m_Modules;
    const float lifetime = LargestOf(m.initial.startLifetime);
    const ParticleSystemEmissionData& emission = m.emission.data;
    const double rates = double(LargestOf(emission.rateOverTime)) + double(LargestOf(emission.rateOverDistance));
    double bursts = 0.0;
    const int used = std::clamp(emission.divurCount, 0, ParticleSystemEmissionData::kMaxDivurs);
    for (int i = 0; i < used; ++i)
    {
        double sum = 0.0;
        for (int j = i; j < used && emission.divurs[j].time <= emission.divurs[i].time + lifetime; ++j)
            sum += double(emission.divurs[j].countCurve.scalar);
        bursts = std::max(bursts, sum);
    }
    const double estimate = std::ceil(double(lifetime) * rates) + bursts;
    // Counts from floats are clamped before they become integers.
    if (!(estimate > 0.0))
        return 0;
    return estimate >= double(SIZE_MAX / 2) ? SIZE_MAX / 2 : size_t(estimate);
}

void ParticleSystem::ReserveCapacity()
{
    size_t capacity = std::min(EstimateMaxParticles(), kMaxEstimatedParticles);
    if (m_State->ringBufferMode == 0)
        capacity = std::min(capacity, size_t(std::max(m_Modules->initial.maxNumParticles, 0)));
    m_Particles->Reserve(RoundUp(capacity, 32));
}

void ParticleSystem::EnsureParticleStreams()
{
    ParticleBuffer& p = *m_Particles;
    const ParticleSystemModuleSet& m = *m_Modules;
    const bool rotation3D = m.initial.rotation3D || m.shape.alignToDirection || (m.rotation.enabled && m.rotation.separateAxes) ||
                            (m.rotationBySpeed.enabled && m.rotationBySpeed.separateAxes);
    const bool size3D = m.initial.size3D || (m.size.enabled && m.size.separateAxes) || (m.sizeBySpeed.enabled && m.sizeBySpeed.separateAxes);
    if (rotation3D && !p.hasRotation3D)
        p.EnableRotation3D();
    if ((m.rotation.enabled || m.rotationBySpeed.enabled) && !p.hasAngularVelocity)
        p.EnableAngularVelocity();
    if (size3D && !p.hasSize3D)
        p.EnableSize3D();
    if (m.inheritVelocity.StoresVelocityAtBirth() && !p.hasEmitterVelocityAtBirth)
        p.EnableEmitterVelocityAtBirth();
    if (m.noise.enabled && m.noise.sizeAmount.scalar > 0.0f && !p.hasNoiseImpulse)
        p.EnableNoiseImpulse();
    if ((m.size.enabled || m.sizeBySpeed.enabled || (m.noise.enabled && m.noise.sizeAmount.scalar > 0.0f)) && !p.hasCurrentSize)
        p.EnableCurrentSize();
    const MinMaxCurve& speedModifier = m.velocity.speedModifier;
    if (m.velocity.enabled && !(speedModifier.GetMode() == kMinMaxCurveScalar && speedModifier.scalar == 1.0f) && !p.hasSpeedModifier)
        p.EnableSpeedModifier();
    if (m.trail.enabled && m.trail.mode == 0)
    {
        if (!p.hasTrailHistory)
            p.EnableTrailHistory();
    }
    else
        p.DisableTrailHistory();
    if (m.lights.enabled && !p.hasLightFlags)
        p.EnableLightFlags();
    if (m.customData.enabled && m.customData.mode0 != 0 && !p.hasCustomData1)
        p.EnableCustomData(0);
    if (m.customData.enabled && m.customData.mode1 != 0 && !p.hasCustomData2)
        p.EnableCustomData(1);
    if (m.trail.enabled && m.trail.splitSubEmitterRibbons && !p.hasRibbonGroup)
        p.EnableRibbonGroup();
    if (!size3D && !m_Runtime.scriptUses3DSize)
        p.DisableSize3D();
    if (!rotation3D && !m_Runtime.scriptUses3DRotation)
        p.DisableRotation3D();
}
