// The frame update of every listed system: job trees scheduled parent first, the wait before
// anything touches particle data again, and the sub-steps of one system's update.
#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Quality/QualitySettings.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Interfaces/IPhysics2D.h"
#include "Runtime/Interfaces/IRaycast.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/ParticleSystem/ParticleLightsHook.h"
#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/ParticleSystem/ParticleSystemRendererHook.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

namespace
{
struct FrameTimes
{
    float delta = 0.0f, unscaledDelta = 0.0f;
    double now = 0.0;
};

FrameTimes ReadFrameTimes()
{
    FrameTimes times;
    if (TimeManager* time = GetTimeManagerPtr())
    {
        times.delta = time->GetDeltaTime();
        times.unscaledDelta = time->GetActiveTime().unscaledDeltaTime;
        times.now = time->GetCurTime();
    }
    return times;
}

bool ContainsSystem(const dynamic_array<ParticleSystem*>& list, const ParticleSystem* system)
{
    return std::find(list.begin(), list.end(), system) != list.end();
}

float StepTimeOf(const ParticleSystem& system, float d, float u)
{
    if (!system.IsPlaying())
        return 0.0f;
    return system.GetState().useUnscaledTime ? u : d;
}

void ParticleSystemUpdateJob(void* userData)
{
    ParticleSystemUpdateData* data = static_cast<ParticleSystemUpdateData*>(userData);
    ParticleSystem::UpdateSystem(*data, IsWorldPlaying() ? 0u : kParticleUpdateFixedStep, data->system->GetRaycastBudget());
    DestroyUpdateData(data);
}
} // namespace

ParticleSystemUpdateData* CreateUpdateData(ParticleSystem& system, float stepTime)
{
    ParticleSystemUpdateData* data = VX_NEW(ParticleSystemUpdateData, kMemTempJobAlloc, kMemTempJobAlloc);
    data->system = &system;
    data->state = &system.GetState();
    data->runtime = &system.GetRuntimeState();
    data->stepTime = stepTime;
    system.PrepareUpdateData(*data);
    return data;
}

void DestroyUpdateData(ParticleSystemUpdateData* data) { VX_DELETE(data, kMemTempJobAlloc); }

// The scheduling steps of a frame, with access to the systems' job state.
struct ParticleSystemScheduling
{
    dynamic_array<ParticleSystemJobTreeEntry> entries{kMemTempAlloc};
    dynamic_array<JobFence*> waitFor{kMemTempAlloc};
    float d = 0.0f, u = 0.0f;
    double now = 0.0;

    static void MarkSubEmitters(ParticleSystem& system, dynamic_array<ParticleSystem*>& path) { system.MarkSubEmitters(path); }

    ParticleSystemJobTreeEntry* FindEntry(const ParticleSystem* system)
    {
        for (ParticleSystemJobTreeEntry& entry : entries)
            if (entry.system == system)
                return &entry;
        return nullptr;
    }

    // A deeper position of the same system replaces its update data: every parent that spawns
    // into it spawns into the new one, which runs after all of them.
    void ReplaceUpdateData(ParticleSystemUpdateData* old, ParticleSystemUpdateData* data)
    {
        for (ParticleSystemJobTreeEntry& entry : entries)
            if (entry.updateData != nullptr)
                for (ParticleSubEmitterEntry& sub : entry.updateData->subEmitters)
                    if (sub.updateData == old)
                        sub.updateData = data;
        DestroyUpdateData(old);
    }

    void CollectSubEmitterTree(ParticleSystemUpdateData& owner, int32_t depth, dynamic_array<ParticleSystem*>& path)
    {
        path.push_back(owner.system);
        for (size_t i = 0; i < owner.subEmitters.size(); ++i)
        {
            ParticleSystem* sub = owner.subEmitters[i].system;
            if (sub == nullptr)
                continue;
            if (ContainsSystem(path, sub))
            {
                // Spawning into a system further up this tree would close the cycle: dropped.
                LogSubEmitterCycle(*sub);
                owner.subEmitters[i].system = nullptr;
                continue;
            }
            ParticleSystemUpdateData* replaced = nullptr;
            if (ParticleSystemJobTreeEntry* existing = FindEntry(sub))
            {
                if (existing->depth >= depth)
                {
                    // The same system under another type, or kept deeper: one update serves all.
                    owner.subEmitters[i].updateData = existing->updateData;
                    continue;
                }
                replaced = existing->updateData;
                existing->updateData = nullptr;
            }
            // Reached from another tree already: its job must end before its state is read
            // here; the scheduling below reports it.
            if (sub->IsJobScheduled() && sub->GetJobFence().HasGroup())
                SyncJobFence(sub->GetJobFence());
            ParticleSystemUpdateData* data = CreateUpdateData(*sub, StepTimeOf(*sub, d, u));
            if (replaced != nullptr)
                ReplaceUpdateData(replaced, data);
            entries.push_back(ParticleSystemJobTreeEntry{sub, data, &owner.system->GetJobFence(), depth});
            owner.subEmitters[i].updateData = data;
            CollectSubEmitterTree(*data, depth + 1, path);
        }
        path.pop_back();
    }

    void ScheduleJobTree(BatchedJobScheduler* scheduler)
    {
        dynamic_array<ParticleSystem*> path(kMemTempAlloc);
        CollectSubEmitterTree(*entries[0].updateData, 0, path);
        for (size_t e = 0; e < entries.size(); ++e)
        {
            ParticleSystemJobTreeEntry entry = entries[e];
            if (entry.updateData == nullptr)
                continue;
            ParticleSystem& system = *entry.system;
            if (entry.dependency != nullptr)
            {
                system.EnsurePlayingForEmit();
                system.GetRuntimeState().stopEmitting = true;
                system.GetRuntimeState().stopTime = now;
            }
            for (const ParticleSubEmitterEntry& sub : entry.updateData->subEmitters)
            {
                if (sub.system == nullptr || !sub.system->IsJobScheduled())
                    continue;
                ErrorStringObject("Sub-emitters must be children of the system that spawns them", system.GetInstanceID());
                sub.system->SetJobScheduled(false);
                SyncJobFence(sub.system->GetJobFence());
            }
            const ParticleSystemModuleSet& modules = system.GetModules();
            if (modules.trigger.enabled || (modules.collision.enabled && modules.collision.type == 1))
            {
                // The jobs query the worlds: both see this frame's transforms, where their settings ask.
                if (waitFor.empty())
                {
                    if (IPhysics2D* physics2D = GetIPhysics2D())
                        physics2D->AutoSyncTransforms();
                    if (IPhysics* physics = GetIPhysics())
                        physics->SyncTransformsIfNeeded();
                }
                waitFor.push_back(&system.GetJobFence());
            }
            system.SetJobScheduled(true);
            const JobFence dependency = entry.dependency != nullptr ? *entry.dependency : JobFence();
            if (scheduler != nullptr)
                scheduler->ScheduleJobDepends(system.GetJobFence(), &ParticleSystemUpdateJob, entry.updateData, dependency);
            else
            {
                // No workers: the job runs here, in the order the tree gives.
                ClearJobFence(system.GetJobFence());
                ParticleSystemUpdateJob(entry.updateData);
            }
        }
    }
};

void ParticleSystem::MarkSubEmitters(dynamic_array<ParticleSystem*>& path)
{
    if (!m_Modules->sub.enabled)
        return;
    if (ContainsSystem(path, this))
    {
        LogSubEmitterCycle(*this);
        return;
    }
    path.push_back(this);
    dynamic_array<ParticleSystem*> subEmitters(kMemTempAlloc);
    GetSubEmitters(subEmitters);
    for (ParticleSystem* sub : subEmitters)
    {
        if (ContainsSystem(path, sub))
        {
            LogSubEmitterCycle(*sub);
            continue;
        }
        sub->m_Runtime.stopEmitting = true;
        sub->m_Runtime.externalEmission = true;
        sub->m_Runtime.updatedByParent = true;
        if (sub->m_ManagerIndex < 0)
            sub->MarkSubEmitters(path);
    }
    path.pop_back();
}

void ParticleSystem::PrepareUpdateData(ParticleSystemUpdateData& data)
{
    UpdateRigidbodyState();
    IParticleSystemRenderer* renderer = gParticleSystemRenderer.Get();
    m_Runtime.hasRendererBounds = renderer != nullptr && renderer->GetBoundsSettings(*this, m_Runtime.rendererBounds);
    // Held until the update is done (SyncJobs, UpdateImmediate).
    if (m_Modules->shape.enabled)
        m_Modules->shape.PrepareShapeData(GetInstanceID(), m_Runtime.localToWorld);
    if (m_Modules->externalForces.enabled)
        m_Modules->externalForces.PrepareForceFields(data);
    if (m_Modules->collision.enabled)
        m_Modules->collision.PrepareUpdate(*m_State, m_Runtime, data.collisionPlanes);
    if (m_Modules->lights.enabled)
        if (IParticleLights* lights = gParticleLights.Get())
            lights->UpdateTemplate(m_Modules->lights);
    dynamic_array<SubEmitterTableEntry> table(kMemTempAlloc);
    m_Modules->sub.GetSubEmitters(table, data.subEmitterCount);
    uint32_t start = 0;
    for (int32_t type = 0; type < kSubEmitterTypeCount; ++type)
    {
        data.subEmitterStart[type] = start;
        start += data.subEmitterCount[type];
    }
    for (const SubEmitterTableEntry& entry : table)
        data.subEmitters.push_back(ParticleSubEmitterEntry{entry.system, nullptr, entry.type, entry.properties, entry.probability});
    if (data.subEmitterCount[kSubEmitterBirth] > 0)
        m_Particles->SetEmitAccumulatorCount(int32_t(std::min<uint32_t>(data.subEmitterCount[kSubEmitterBirth], 2)));
}

void ParticleSystem::BeginUpdateAll()
{
    ParticleSystemManager* manager = GetParticleSystemManager();
    if (manager == nullptr)
        return;
    for (ParticleSystem* system : manager->systems)
        system->SyncJobs(false);
    // Systems whose transform moved take it in the renderer's transform pass; the rest here.
    if (IParticleSystemRenderer* renderer = gParticleSystemRenderer.Get())
        renderer->UpdateTransforms();
    RefreshTransforms(manager->systems);

    const FrameTimes times = ReadFrameTimes();
    for (ParticleSystem* system : manager->systems)
    {
        system->SyncJobs(false);
        system->m_Runtime.updatedByParent = false;
    }
    dynamic_array<ParticleSystem*> path(kMemTempAlloc);
    for (size_t i = 0; i < manager->systems.size(); ++i)
        manager->systems[i]->MarkSubEmitters(path);
    dynamic_array<ParticleSystem*> roots(kMemTempAlloc);
    for (ParticleSystem* system : manager->systems)
        if (!system->m_Runtime.updatedByParent)
            roots.push_back(system);

    // Raycast budgets: quality 0 and 1 raycast every frame, quality 2 every fifth.
    dynamic_array<ParticleSystem*> sharing(kMemTempAlloc);
    for (ParticleSystem* system : manager->systems)
    {
        const CollisionModule& collision = system->m_Modules->collision;
        if (uint32_t(collision.quality) != system->m_CollisionQualitySeen)
        {
            system->m_CollisionQualitySeen = uint32_t(collision.quality);
            system->m_RaycastInterval = system->m_RaycastCountdown = collision.quality == 2 ? 4 : 0;
        }
        system->m_RaycastBudget = 0;
        if (collision.enabled && collision.type == 1 && system->m_RaycastCountdown == 0 && system->IsActiveGameObject())
        {
            if (collision.quality == 0)
                system->m_RaycastBudget = int32_t(std::min<size_t>(system->GetParticleCount(), INT32_MAX));
            else
                sharing.push_back(system);
        }
        system->m_RaycastCountdown = system->m_RaycastCountdown == 0 ? system->m_RaycastInterval : system->m_RaycastCountdown - 1;
    }
    if (!sharing.empty())
        ShareRaycastBudget(sharing, GetQualitySettingsPtr() != nullptr ? GetQualitySettingsPtr()->GetCurrent().particleRaycastBudget : 0);

    SyncAll();
    ParticleSystemScheduling scheduling;
    scheduling.d = times.delta;
    scheduling.u = times.unscaledDelta;
    scheduling.now = times.now;
    scheduling.entries.reserve(16);
    scheduling.waitFor.reserve(manager->systems.size());
    {
        BatchedJobScheduler batch(0, 100);
        BatchedJobScheduler* scheduler = GetJobQueue() != nullptr ? &batch : nullptr;
        for (ParticleSystem* root : roots)
        {
            const float step = StepTimeOf(*root, times.delta, times.unscaledDelta);
            scheduling.entries.clear();
            scheduling.entries.push_back(ParticleSystemJobTreeEntry{root, CreateUpdateData(*root, step), nullptr, 0});
            scheduling.ScheduleJobTree(scheduler);
        }
        if (scheduler != nullptr)
            scheduler->KickJobs();
        for (size_t i = scheduling.waitFor.size(); i-- > 0;)
            if (scheduling.waitFor[i]->HasGroup())
                SyncJobFence(*scheduling.waitFor[i]);
    }
    ApplyPendingParticleForces(manager->systems);
}

void ParticleSystem::ApplyPendingParticleForces(const dynamic_array<ParticleSystem*>& systems)
{
    IRaycast* raycast = GetIRaycast();
    IPhysics2D* physics2D = GetIPhysics2D();
    for (ParticleSystem* system : systems)
    {
        ParticleSystemRuntimeState& r = system->m_Runtime;
        if (!r.colliderForces.empty() && raycast != nullptr)
            raycast->ApplyCollisionForces(r.colliderForces);
        if (!r.colliderForces2D.empty() && physics2D != nullptr)
            physics2D->ApplyForcesAtPoints(r.colliderForces2D.data(), r.colliderForces2D.size());
        r.colliderForces.clear();
        r.colliderForces2D.clear();
    }
}

void ParticleSystem::ShareRaycastBudget(dynamic_array<ParticleSystem*>& sharing, int32_t budget)
{
    int64_t left = std::max(budget, 0);
    const int64_t share = left / int64_t(sharing.size());
    for (ParticleSystem* system : sharing)
    {
        const int64_t take = std::min<int64_t>(share, int64_t(system->GetParticleCount()));
        system->m_RaycastBudget = int32_t(take);
        left = std::max<int64_t>(left - take, 0);
    }
    for (ParticleSystem* system : sharing)
    {
        const int64_t more = std::min<int64_t>(left, int64_t(system->GetParticleCount()) - system->m_RaycastBudget);
        system->m_RaycastBudget += int32_t(more);
        left -= more;
    }
}

void ParticleSystem::SyncAll()
{
    ParticleSystemManager* manager = GetParticleSystemManager();
    if (manager == nullptr)
        return;
    if (manager->geometryFence != 0 && IsGfxDeviceCreated())
        GetGfxDevice().WaitOnCPUFence(manager->geometryFence);
    manager->geometryFence = 0;
    SyncRenderJobs();
}

void ParticleSystem::SyncRenderJobs()
{
    ParticleSystemManager* manager = GetParticleSystemManager();
    if (manager == nullptr)
        return;
    AtomicNode* node = manager->deferredFences.PopAll();
    while (node != nullptr)
    {
        AtomicNode* next = node->Next();
        JobFence* fence = reinterpret_cast<JobFence*>(&node->m_Data[0]);
        if (fence->HasGroup())
            SyncJobFence(*fence);
        VX_FREE(kMemParticles, node);
        node = next;
    }
}

void ParticleSystem::DeferFence(const JobFence& fence)
{
    ParticleSystemManager* manager = GetParticleSystemManager();
    if (manager == nullptr)
        return;
    static_assert(sizeof(JobFence) <= sizeof(void*) * 3, "a fence fits a node's payload");
    AtomicNode* node = static_cast<AtomicNode*>(VX_MALLOC_ALIGNED(kMemParticles, sizeof(AtomicNode), 16));
    node->m_Next = nullptr;
    new (&node->m_Data[0]) JobFence(fence);
    manager->deferredFences.Push(node);
}

void ParticleSystem::SetGeometryFence(uint32_t fence)
{
    if (ParticleSystemManager* manager = GetParticleSystemManager())
        manager->geometryFence = fence;
}

void ParticleSystem::SyncJobs(bool syncAll)
{
    if (m_JobScheduled)
    {
        m_JobScheduled = false;
        if (m_JobFence.HasGroup())
            SyncJobFence(m_JobFence);
        m_Modules->shape.ReleaseShapeData();
        const FrameTimes times = ReadFrameTimes();
        if ((m_State->useUnscaledTime ? times.unscaledDelta : times.delta) != 0.0f)
            FinishUpdate();
    }
    if (syncAll)
        SyncAll();
}

void ParticleSystem::FinishUpdate()
{
    GameObject* go = GetGameObjectPtr();
    if (go != nullptr && (go->GetActivationState() & (DeactivatingChildren | DeactivatingComponents)) == 0)
    {
        ExecutionRestrictionScope restriction(1);
        if (m_Modules->collision.enabled && m_Modules->collision.collisionMessages)
            m_Particles->SendCollisionMessages(*go);
        if (m_Modules->trigger.enabled)
            m_Particles->SendTriggerMessage(*go);
        m_Particles->ClearTriggerLists();
    }
    if (IParticleSystemRenderer* renderer = gParticleSystemRenderer.Get(); renderer != nullptr && renderer->HasRenderer(*this))
    {
        if ((!renderer->IsVisible(*this) || !renderer->IsInScene(*this)) && !m_Runtime.culled)
            CullIfInvisible();
        renderer->SetSceneActive(*this, true);
    }
    if (IsFinished(ParticleEngineTime()))
        SetTransformInterests(false);
    m_Runtime.previousPosition = m_Runtime.emitterPosition;
}

void ParticleSystem::UpdateImmediate(uint32_t flags, float time)
{
    ParticleSystemUpdateData data(kMemTempAlloc);
    data.system = this;
    data.state = m_State;
    data.runtime = &m_Runtime;
    data.stepTime = IsPlaying() ? time : 0.0f;
    UpdateTransformState();
    PrepareUpdateData(data);
    UpdateSystem(data, flags, 0);
    m_Modules->shape.ReleaseShapeData();
    FinishUpdate();
}

float ParticleSystem::GetStepTime(bool fixed, bool unscaled, float dt)
{
    TimeManager* time = GetTimeManagerPtr();
    if (fixed)
    {
        if (!IsWorldPlaying() || time == nullptr)
            return 0.02f;
        return unscaled ? time->GetFixedTime().unscaledDeltaTime : time->GetFixedDeltaTime();
    }
    const float limit = time != nullptr ? time->GetMaximumParticleDeltaTime() : 0.03f;
    if (dt <= limit || !(limit > 0.0f))
        return dt;
    return dt / std::ceil(dt / limit);
}

void ParticleSystem::UpdateSystem(ParticleSystemUpdateData& data, uint32_t flags, int32_t raycastBudget)
{
    ParticleSystem& system = *data.system;
    ParticleSystemRuntimeState& r = *data.runtime;
    const ParticleSystemReadOnlyState& state = *data.state;
    r.raycastCount = (int64_t(raycastBudget) + 3) / 4 * 4;
    const Vector3f position = r.emitterPosition;
    if (r.resetPreviousPosition)
    {
        r.previousPosition = position;
        r.resetPreviousPosition = false;
    }
    float dt = data.stepTime;
    if (dt > 0.0001f)
    {
        r.emitterVelocity = (position - r.previousPosition) / dt;
        if (r.rigidbodyValid)
            r.emitterVelocity = r.rigidbodyVelocity + ((position - r.previousPosition) - (r.rigidbodyPosition - r.rigidbodyPreviousPosition)) / dt;
    }
    system.m_Particles->ClearCollisionEvents();
    system.EnsureParticleStreams();
    SpawnSubEmissions(data);
    dt *= std::max(state.simulationSpeed, 0.0f);
    const bool fixed = (flags & kParticleUpdateFixedStep) != 0;
    const float step = GetStepTime(fixed, state.useUnscaledTime, dt);
    if (step >= 0.00001f)
    {
        r.timeAccumulator += dt;
        const ParticleSystemModuleSet& modules = *system.m_Modules;
        const float duration = state.lengthInSec;
        if (!r.stopEmitting && modules.emission.enabled && modules.emission.data.rateOverDistance.scalar > 0.0f)
        {
            float t = r.timeAccumulator + r.playbackTime;
            t = state.looping ? std::fmod(t, duration) : std::min(t, duration);
            const uint32_t count = EmissionModule::EmitOverDistance(r.emission, modules.emission.data, r.emitterVelocity, t, dt, duration);
            SpawnParticles(data, count, count, t, dt, 0.0f);
        }
        SimulateSteps(data, flags, step);
        system.UpdateBounds();
    }
}

void ParticleSystem::SimulateSteps(ParticleSystemUpdateData& data, uint32_t flags, float s)
{
    ParticleSystem& system = *data.system;
    ParticleSystemRuntimeState& r = *data.runtime;
    const ParticleSystemReadOnlyState& state = *data.state;
    const ParticleSystemModuleSet& modules = *system.m_Modules;
    const bool fixed = (flags & kParticleUpdateFixedStep) != 0;
    const bool procedural = (flags & kParticleUpdateProcedural) != 0;
    const float duration = state.lengthInSec;
    const float p0 = r.playbackTime;
    float a = r.timeAccumulator;
    float x = s;
    while (a >= (fixed ? x : 0.000001f))
    {
        if (a > 10.0f)
        {
            if (!(x > 1.0f))
                x = std::min(duration, 1.0f);
        }
        else if (a > 5.0f)
        {
            if (!(x > 0.2f))
                x = std::min(duration, 0.2f);
        }
        else
            x = std::min(a, s);
        if (!(x > 0.0f))
            break;
        const float t0 = r.playbackTime;
        const float emitStart = x >= duration ? t0 + 0.000001f : t0;
        if (r.startDelayRemaining < x)
        {
            r.playbackTime += x - r.startDelayRemaining;
            if (!state.looping)
                r.playbackTime = std::min(r.playbackTime, duration);
            else if (r.playbackTime > duration)
            {
                r.playbackTime -= duration;
                ++r.loopCount;
            }
        }
        if (!state.looping && r.playbackTime >= duration && !r.stopEmitting)
            system.StopSystem(true);
        if (!procedural)
            UpdateParticles(data, 0, system.m_Particles->GetParticleCount(), x);
        else
            for (ProceduralEmissionRecord& record : r.proceduralRecords)
                record.age += x;
        if (!r.stopEmitting)
        {
            float e = x;
            if (p0 == 0.0f)
            {
                const float left = r.startDelayRemaining - e;
                e = left < 0.0f ? -left : 0.0f;
                r.startDelayRemaining = std::max(left, 0.0f);
            }
            if (e > 0.0f && modules.emission.enabled)
            {
                uint32_t rateCount = 0;
                const uint32_t count = EmissionModule::EmitOverTime(r.emission, rateCount, modules.emission.data, emitStart, r.playbackTime, duration);
                if (!procedural)
                    SpawnParticles(data, rateCount, count, r.playbackTime, e, std::max(a / x - 1.0f, 0.0f));
                else
                    system.RecordProceduralEmission(rateCount, count, r.playbackTime, e);
            }
        }
        a -= x;
        r.timeAccumulator = a;
        if (!procedural && x <= a && modules.externalForces.enabled)
            system.UpdateBounds();
    }
    if (procedural)
        system.RebuildProceduralParticles();
    if (!system.NeedsSizesDuringUpdate())
        system.UpdateSizes(0, system.m_Particles->GetParticleCount());
}
