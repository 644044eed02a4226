#include "Runtime/ParticleSystem/ParticleSystem.h"
#include <algorithm>
#include <cmath>
#include <new>
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/ParticleSystem/ParticleSystemPropertyBinding.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"
#include "Runtime/ParticleSystem/ParticleLightsHook.h"
#include "Runtime/ParticleSystem/ParticleSystemRendererHook.h"
#include "Runtime/ParticleSystem/PolynomialCurves.h"
#include "Runtime/Transform/Transform.h"

VX_IMPLEMENT_OBJECT(ParticleSystem, ParticleSystem, kTypeFlagsNone, info.initCallback = &ParticleSystem::InitializeClass;
                    info.cleanupCallback = &ParticleSystem::CleanupClass);

Slot<IParticleSystemRenderer> gParticleSystemRenderer("ParticleSystemRenderer");

double ParticleEngineTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

namespace
{

bool Contains(const dynamic_array<ParticleSystem*>& list, const ParticleSystem* system)
{
    return std::find(list.begin(), list.end(), system) != list.end();
}

// Systems already told that they sit on a sub-emitter cycle.
dynamic_array<int32_t>& CycleLogged()
{
    static dynamic_array<int32_t> logged(kMemParticles);
    return logged;
}
} // namespace

namespace
{
// The shape's mesh changed or goes away: the tables are the jobs' to read until they are done.
void OnShapeMeshModified(void* receiver, int32_t, MessageData&)
{
    ParticleSystem& system = *static_cast<ParticleSystem*>(receiver);
    system.SyncJobs(false);
    system.GetModules().shape.OnMeshModified();
}
void OnShapeMeshDeleted(void* receiver, int32_t, MessageData&)
{
    ParticleSystem& system = *static_cast<ParticleSystem*>(receiver);
    system.SyncJobs(false);
    system.GetModules().shape.OnMeshDeleted();
}
} // namespace

void LogSubEmitterCycle(ParticleSystem& system)
{
    dynamic_array<int32_t>& logged = CycleLogged();
    const int32_t id = system.GetInstanceID();
    if (std::find(logged.begin(), logged.end(), id) != logged.end())
        return;
    logged.push_back(id);
    ErrorStringObject("Sub-emitters form a cycle: a system is its own sub-emitter, directly or through others", id);
}

void ParticleSystem::InitializeClass()
{
    RegisterAllowNameConversion("ParticleSystem", "speed", "simulationSpeed");
    GetMessageHandlerTable().RegisterHandler(GetTypeStatic(), kDidModifyMesh, &OnShapeMeshModified, nullptr);
    GetMessageHandlerTable().RegisterHandler(GetTypeStatic(), kDidModifyMeshDelete, &OnShapeMeshDeleted, &TypeRecords::Mesh);
    CreateParticleSystemManager();
    CreateParticlePropertyBinding();
    RegisterTransformInterests();
}

void ParticleSystem::CleanupClass()
{
    ReleaseTransformInterests();
    DestroyParticlePropertyBinding();
    DestroyParticleSystemManager();
}

ParticleSystem::ParticleSystem(MemLabelId label, CreationMode mode) : Vexal::Component(label, mode), m_Runtime(label)
{
    m_State = VX_NEW(ParticleSystemReadOnlyState, label, label);
    m_Modules = new (VX_MALLOC_ALIGNED(label, sizeof(ParticleSystemModuleSet), 16)) ParticleSystemModuleSet(label);
    m_Particles = VX_NEW(ParticleBuffer, label, label);
    m_Modules->shape.meshUserNode.object = this;
}

ParticleSystem::~ParticleSystem()
{
    SyncJobs(false);
    if (ParticleSystemManager* manager = GetParticleSystemManager())
        manager->Remove(*this);
    const MemLabelId label = GetMemoryLabel();
    // Render jobs still holding the particles read the modules too: the last of them frees both.
    m_Particles->orphanedModules = m_Modules;
    ReleaseParticleData(m_Particles);
    VX_DELETE(m_State, label);
}

void ParticleSystem::ReleaseParticleData(ParticleBuffer* particles)
{
    if (particles == nullptr || !particles->Release())
        return;
    const MemLabelId label = particles->label;
    if (ParticleSystemModuleSet* modules = particles->orphanedModules)
    {
        modules->~ParticleSystemModuleSet();
        VX_FREE(label, modules);
    }
    VX_DELETE(particles, label);
}

void ParticleSystem::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_State->ResetToDefaults();
    if (ParticleSystemManager* manager = GetParticleSystemManager())
        m_State->randomSeed = int32_t(manager->seedRandom.GetUInt());
    m_Modules->ResetToDefaults();
}

void ParticleSystem::CheckConsistency()
{
    Super::CheckConsistency();
    m_State->CheckConsistency();
    m_Modules->emission.CheckConsistency(m_State->lengthInSec);
    m_Modules->shape.CheckConsistency();
    m_Modules->uv.CheckConsistency();
}

void ParticleSystem::CleanupBeforeDestroy()
{
    SyncJobs(true);
    m_Modules->shape.UnlinkMeshUser();
    if (IParticleLights* lights = gParticleLights.Get())
        lights->Release(m_Modules->lights);
    if (ParticleSystemManager* manager = GetParticleSystemManager())
        manager->Remove(*this);
}

bool ParticleSystem::IsActiveGameObject() const { return GetGameObjectPtr() != nullptr && GetGameObjectPtr()->IsActiveInHierarchy(); }

void ParticleSystem::GetSubEmitters(dynamic_array<ParticleSystem*>& out) const
{
    out.clear();
    dynamic_array<SubEmitterTableEntry> table(kMemTempAlloc);
    uint32_t counts[kSubEmitterTypeCount];
    m_Modules->sub.GetSubEmitters(table, counts);
    for (const SubEmitterTableEntry& entry : table)
        if (!Contains(out, entry.system))
            out.push_back(entry.system);
}

// ---- walks ----

void ParticleSystem::Play(Transform& transform, bool withChildren)
{
    dynamic_array<ParticleSystem*> visited(kMemTempAlloc);
    visited.reserve(32);
    WalkTree(transform, withChildren, WalkArgs{Walk::kPlay, kStopEmittingAndClear, 0, 0.0f}, visited);
}

void ParticleSystem::Stop(Transform& transform, bool withChildren, ParticleSystemStopBehavior behavior)
{
    dynamic_array<ParticleSystem*> visited(kMemTempAlloc);
    visited.reserve(32);
    WalkTree(transform, withChildren, WalkArgs{Walk::kStop, behavior, 0, 0.0f}, visited);
}

void ParticleSystem::Simulate(Transform& transform, bool withChildren, uint32_t flags, float time)
{
    dynamic_array<ParticleSystem*> visited(kMemTempAlloc);
    visited.reserve(32);
    WalkTree(transform, withChildren, WalkArgs{Walk::kSimulate, kStopEmittingAndClear, flags, time}, visited);
}

void ParticleSystem::WalkTree(Transform& transform, bool withChildren, const WalkArgs& args, dynamic_array<ParticleSystem*>& visited)
{
    GameObject* go = transform.GetGameObjectPtr();
    ParticleSystem* system = go != nullptr ? go->QueryComponent<ParticleSystem>() : nullptr;
    if (system != nullptr && args.walk == Walk::kPlay && !go->IsActiveInHierarchy())
        system = nullptr;
    if (system != nullptr)
    {
        system->SyncJobs(true);
        dynamic_array<ParticleSystem*> subEmitters(kMemTempAlloc);
        system->GetSubEmitters(subEmitters);
        for (ParticleSystem* sub : subEmitters)
        {
            visited.push_back(sub);
            if (args.walk == Walk::kStop && args.behavior == kStopEmittingAndClear)
                sub->StopSystem(false);
            else if (args.walk == Walk::kSimulate)
                sub->SimulateSystem(args.flags, args.time);
        }
        if (Contains(visited, system))
        {
            if (args.walk == Walk::kPlay)
            {
                system->UpdateTransformState();
                system->SetTransformInterests(true);
            }
        }
        else if (args.walk == Walk::kPlay)
            system->PlaySystem(true);
        else if (args.walk == Walk::kStop)
            system->StopSystem(args.behavior == kStopEmitting);
        else
            system->SimulateSystem(args.flags, args.time);
    }
    if (!withChildren)
        return;
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        if (Transform* child = transform.GetChild(int(i)))
            WalkTree(*child, true, args, visited);
}

// ---- playback ----

void ParticleSystem::PlaySystem(bool allowPrewarm)
{
    if (!IsActiveGameObject())
        return;
    ReserveCapacity();
    ParticleSystemRuntimeState& r = m_Runtime;
    ParticleSystemManager* manager = GetParticleSystemManager();
    if (r.updatedByParent)
    {
        if (r.playState == kPlayStatePlaying)
            return;
        r.playState = kPlayStatePlaying;
        r.needsRestart = true;
        r.rendererRefreshPending = true;
        if (manager != nullptr)
            manager->Add(*this);
        return;
    }
    if (r.needsRestart)
    {
        r.playState = kPlayStatePlaying;
        r.playbackTime = 0.0f;
        r.loopCount = 0;
        r.externalEmission = r.scriptUses3DRotation = r.scriptUses3DSize = false;
        r.isProcedural = CanBeProcedural();
        r.timeAccumulator = 0.0f;
        ResetRandomSeeds();
        if (m_State->prewarm && allowPrewarm && m_State->looping)
            PrewarmOnPlay();
        else
            PickStartDelay();
    }
    if (!IsActiveGameObject())
        return;
    r.playState = kPlayStatePlaying;
    r.stopEmitting = false;
    r.resetPreviousPosition = true;
    UpdateTransformState();
    SetTransformInterests(true);
    if (r.needsRestart && r.isProcedural && !r.externalEmission)
        UpdateBounds();
    if (r.culled)
    {
        if (IParticleSystemRenderer* renderer = gParticleSystemRenderer.Get())
            renderer->SetSceneActive(*this, true);
        Cull();
    }
    else if (manager != nullptr)
        manager->Add(*this);
}

void ParticleSystem::StopSystem(bool stopEmittingOnly)
{
    m_Runtime.needsRestart = true;
    m_Runtime.stopEmitting = true;
    m_Runtime.stopTime = ParticleEngineTime();
    // Records of a procedural fast-forward are particles still to be rebuilt.
    if (!stopEmittingOnly || (m_Particles->GetParticleCount() == 0 && m_Runtime.proceduralRecords.empty()))
        ClearParticles();
    if (IParticleLights* lights = gParticleLights.Get())
        lights->ReclaimLights(m_Modules->lights);
}

void ParticleSystem::ClearParticles()
{
    ParticleSystemRuntimeState& r = m_Runtime;
    m_Particles->Resize(0);
    m_Particles->ClearCollisionEvents();
    m_Particles->ClearTriggerLists();
    r.cullTime = r.stopTime = 0.0;
    r.ringIndex = 0;
    r.proceduralRecords.clear();
    if (r.stopEmitting)
        r.playState = kPlayStateStopped;
    r.isProcedural = CanBeProcedural();
    UpdateBounds();
}

void ParticleSystem::SimulateSystem(uint32_t flags, float time)
{
    if (!IsActiveGameObject())
        return;
    ParticleSystemRuntimeState& r = m_Runtime;
    bool stopped = false;
    if ((flags & 2u) == 0)
    {
        r.playState = kPlayStatePlaying;
        UpdateImmediate(flags & kParticleUpdateFixedStep, time);
    }
    else
    {
        ResetRandomSeeds();
        r.needsRestart = true;
        r.stopEmitting = true;
        r.stopTime = ParticleEngineTime();
        ClearParticles();
        PlaySystem(false);
        const bool loops = m_State->looping && time != 0.0f;
        float target = loops ? 0.0f : time;
        if (!loops && r.playbackTime == 0.0f)
            ConsumeStartDelay(r.startDelayRemaining, target);
        float window = 0.0f;
        if (!ComputePrewarm(window, target, GetStepTime(true, m_State->useUnscaledTime, 0.0f)))
        {
            r.needsRestart = true;
            r.stopEmitting = true;
            r.stopTime = ParticleEngineTime();
            ClearParticles();
            stopped = true;
        }
        else
        {
            const uint32_t procedural = r.isProcedural && !r.externalEmission ? uint32_t(kParticleUpdateProcedural) : 0u;
            UpdateImmediate((flags & kParticleUpdateFixedStep) | procedural, window);
            if (loops)
                UpdateImmediate(flags & kParticleUpdateFixedStep, time);
        }
    }
    if (!stopped)
    {
        r.playState = kPlayStatePaused;
        r.needsRestart = false;
        if (ParticleSystemManager* manager = GetParticleSystemManager())
            manager->Remove(*this);
    }
    if (m_Modules->sub.enabled)
    {
        dynamic_array<ParticleSystem*> subs(kMemTempAlloc);
        GetSubEmitters(subs);
        IParticleSystemRenderer* renderer = gParticleSystemRenderer.Get();
        for (ParticleSystem* sub : subs)
            if (sub != this)
            {
                sub->UpdateBounds();
                if (renderer != nullptr && renderer->HasRenderer(*sub))
                    renderer->SetSceneActive(*sub, true);
            }
    }
}

void ParticleSystem::EnsurePlayingForEmit()
{
    if (!IsActiveGameObject())
        return;
    ParticleSystemRuntimeState& r = m_Runtime;
    if (r.playState != kPlayStatePlaying)
    {
        r.playState = kPlayStatePlaying;
        r.stopEmitting = true;
        r.resetPreviousPosition = true;
        if (!r.updatedByParent && r.needsRestart)
            ResetRandomSeeds();
        SetTransformInterests(true);
    }
    if (ParticleSystemManager* manager = GetParticleSystemManager())
        manager->Add(*this);
}

void ParticleSystem::ResetRandomSeeds()
{
    dynamic_array<ParticleSystem*> path(kMemTempAlloc);
    ResetRandomSeedsGuarded(path);
}

void ParticleSystem::ResetRandomSeedsGuarded(dynamic_array<ParticleSystem*>& path)
{
    if (Contains(path, this))
    {
        LogSubEmitterCycle(*this);
        return;
    }
    if (m_State->autoRandomSeed)
        if (ParticleSystemManager* manager = GetParticleSystemManager())
            m_State->randomSeed = int32_t(manager->seedRandom.GetUInt());
    const uint32_t seed = uint32_t(m_State->randomSeed);
    m_Runtime.emission.random.SetSeed(seed);
    m_Runtime.emission.spacing = 0.0f;
    m_Runtime.emission.fraction = 0.0f;
    m_Modules->initial.ResetRandomState(seed);
    m_Modules->shape.ResetSeed(*m_State);
    m_Modules->force.ResetRandom(seed);
    m_Modules->collision.ResetRandomState(seed);
    m_Modules->noise.ResetScrollOffset();
    m_Modules->lights.SeedRandom(seed);
    path.push_back(this);
    dynamic_array<ParticleSystem*> subEmitters(kMemTempAlloc);
    GetSubEmitters(subEmitters);
    for (ParticleSystem* sub : subEmitters)
        sub->ResetRandomSeedsGuarded(path);
    path.pop_back();
}

void ParticleSystem::PickStartDelay()
{
    const uint32_t seed = uint32_t(m_State->randomSeed);
    const float r = ParticleRandomValue(seed, 0);
    m_Runtime.startDelayRemaining = m_State->startDelay.Evaluate(0.0f, r);
}

void ParticleSystem::SetRandomSeed(uint32_t seed)
{
    m_State->randomSeed = int32_t(seed);
    m_State->autoRandomSeed = false;
}

void ParticleSystem::SetStartDelayConstant(float delay)
{
    m_State->startDelay.scalar = delay;
    m_State->startDelay.Rebuild();
    PickStartDelay();
}

void ParticleSystem::SetSimulationSpeed(float speed) { m_State->simulationSpeed = std::clamp(speed, 0.0f, 100.0f); }

void ParticleSystem::SetVelocityConstantY(float velocity)
{
    SyncJobs();
    m_Modules->velocity.y.Reset(kMinMaxCurveScalar, velocity);
}

void ParticleSystem::SetStartLifetimeMultiplier(float multiplier)
{
    SyncJobs();
    MinMaxCurve& lifetime = m_Modules->initial.startLifetime;
    lifetime.scalar = multiplier;
    lifetime.Rebuild();
    m_Runtime.isProcedural = CanBeProcedural();
}

void ParticleSystem::GetWorldBounds(AABB& out) const
{
    const Vector3f lo = m_Runtime.boundsMin, hi = m_Runtime.boundsMax;
    const AABB local((lo + hi) * 0.5f, (hi - lo) * 0.5f);
    if (m_State->moveWithTransform == 1)
        out = local;
    else
        TransformAABB(local, m_Runtime.localToWorld, out);
}

// ---- culling ----

void ParticleSystem::CullIfInvisible()
{
    IParticleSystemRenderer* renderer = gParticleSystemRenderer.Get();
    if (renderer == nullptr || !renderer->HasRenderer(*this) || !renderer->IsInScene(*this) || m_Runtime.culled || m_State->cullingMode == 3)
        return;
    const int32_t mode = m_State->cullingMode;
    if (mode == 1 || mode == 2 || (mode == 0 && m_State->looping && m_Runtime.isProcedural && !m_Runtime.externalEmission))
        Cull();
}

void ParticleSystem::Cull()
{
    if (!IsWorldPlaying())
        return;
    m_Runtime.culled = true;
    m_Runtime.cullTime = ParticleEngineTime();
    if (ParticleSystemManager* manager = GetParticleSystemManager())
        manager->Remove(*this);
}

bool ParticleSystem::WouldStillBeAlive(double now) const
{
    const float lifetime = m_Modules->initial.startLifetime.scalar;
    if (!m_State->looping && now - m_Runtime.cullTime + m_Runtime.playbackTime > double(m_State->lengthInSec + lifetime))
        return false;
    if (m_Runtime.stopEmitting && now - m_Runtime.stopTime > double(lifetime))
        return false;
    return true;
}

bool ParticleSystem::IsFinished(double now) const
{
    if (m_Runtime.culled)
        return !WouldStillBeAlive(now) || m_Runtime.playState == kPlayStateStopped;
    return m_Runtime.playState == kPlayStateStopped;
}

void ParticleSystem::RestoreFromCulling()
{
    ParticleSystemRuntimeState& r = m_Runtime;
    if (!r.culled)
        return;
    r.culled = false;
    if (!IsPlaying())
        return;
    const double now = ParticleEngineTime();
    if (!WouldStillBeAlive(now))
    {
        r.needsRestart = true;
        r.stopEmitting = true;
        r.stopTime = now;
        ClearParticles();
        return;
    }
    const bool savedRestart = r.needsRestart, savedStopEmitting = r.stopEmitting;
    const double savedStopTime = r.stopTime;
    const float duration = m_State->lengthInSec;
    auto span = [&](double t) { return float(m_State->looping ? std::fmod(t, double(duration)) : t); };
    if (m_State->cullingMode == 1)
    {
        const double away = now - r.cullTime;
        if (r.stopTime > r.cullTime)
        {
            r.stopEmitting = false;
            const float emitting = span(r.stopTime - r.cullTime);
            SimulateSystem(kParticleUpdateFixedStep, emitting);
            r.stopEmitting = true;
            SimulateSystem(kParticleUpdateFixedStep, span(away - double(emitting)));
        }
        else if (away > 0.0)
            SimulateSystem(kParticleUpdateFixedStep, span(away));
    }
    r.needsRestart = false;
    PlaySystem(true);
    r.needsRestart = savedRestart;
    r.stopEmitting = savedStopEmitting;
    r.stopTime = savedStopTime;
}

// ---- life cycle ----

void ParticleSystem::InitAfterLoad(int32_t mode)
{
    Super::InitAfterLoad(mode);
    if (mode == 0 || mode == 16)
        return;
    if (!IsActiveGameObject())
        return;
    const uint32_t seed = uint32_t(m_State->randomSeed);
    m_Modules->initial.ResetRandomState(seed);
    m_Modules->shape.ResetSeed(*m_State);
    m_Modules->force.AwakeRandom(seed);
    m_Modules->collision.ResetRandomState(seed);
    m_Modules->lights.SeedRandom(seed);
    m_Modules->noise.ResetScrollOffset();
    m_Modules->shape.ResolveShapeReferences();
    m_Runtime.largestExternalSize = 0.0f;
    m_Runtime.externalEmission = m_Runtime.scriptUses3DRotation = m_Runtime.scriptUses3DSize = false;
    if (IsWorldPlaying() && m_State->playOnAwake)
        PlaySystem(true);
    if (m_Particles->GetParticleCount() > 0 || IsPlaying())
        if (ParticleSystemManager* manager = GetParticleSystemManager())
            manager->Add(*this);
}

void ParticleSystem::Deactivate(DeactivateMode mode)
{
    SyncJobs(true);
    m_Runtime.needsRestart = true;
    m_Runtime.stopEmitting = true;
    m_Runtime.stopTime = ParticleEngineTime();
    ClearParticles();
    if (ParticleSystemManager* manager = GetParticleSystemManager())
        manager->Remove(*this);
    SetTransformInterests(false);
}

void ParticleSystem::EndUpdateAll()
{
    ParticleSystemManager* manager = GetParticleSystemManager();
    if (manager == nullptr)
        return;
    for (size_t i = 0; i < manager->systems.size();)
    {
        ParticleSystem& system = *manager->systems[i];
        system.SyncJobs(false);
        // Culled while it finished: the entry now at this index is examined next.
        if (i >= manager->systems.size() || manager->systems[i] != &system)
            continue;
        ParticleSystemRuntimeState& r = system.m_Runtime;
        if (system.m_Particles->GetParticleCount() != 0 || !r.stopEmitting)
        {
            ++i;
            continue;
        }
        r.playState = kPlayStateStopped;
        manager->Remove(system);
        if (IParticleSystemRenderer* renderer = gParticleSystemRenderer.Get())
            renderer->SetSceneActive(system, false);
        const int32_t action = system.m_State->stopAction;
        if (action == 0 || r.updatedByParent || !IsWorldPlaying())
            continue;
        GameObject* go = system.GetGameObjectPtr();
        if (go == nullptr)
            continue;
        switch (action)
        {
            case 3:
            {
                MessageData data;
                go->SendMessageAny(kParticleSystemStopped, data);
                break;
            }
            case 2:
                DestroyObjectDelayed(go, -100.0f);
                break;
            case 1:
                go->SetActive(false);
                break;
            default:
                ErrorString("Unexpected ParticleSystemStopAction");
                break;
        }
    }
}

bool ParticleSystem::CanBeProcedural() const
{
    const ParticleSystemReadOnlyState& state = *m_State;
    const ParticleSystemModuleSet& m = *m_Modules;
    if (state.moveWithTransform != 0 || state.stopAction != 0)
        return false;
    if (m.emission.data.rateOverDistance.GetMode() != kMinMaxCurveScalar || m.emission.data.rateOverDistance.scalar != 0.0f)
        return false;
    for (const ParticleSystemModule* module : {static_cast<const ParticleSystemModule*>(&m.externalForces), static_cast<const ParticleSystemModule*>(&m.clampVelocity),
                                               static_cast<const ParticleSystemModule*>(&m.rotationBySpeed), static_cast<const ParticleSystemModule*>(&m.collision),
                                               static_cast<const ParticleSystemModule*>(&m.trigger), static_cast<const ParticleSystemModule*>(&m.sub),
                                               static_cast<const ParticleSystemModule*>(&m.noise)})
        if (module->enabled)
            return false;
    if (m.trail.enabled && m.trail.mode == 0)
        return false;
    const uint16_t gravityMode = m.initial.gravityModifier.GetMode();
    if ((gravityMode != kMinMaxCurveScalar && gravityMode != kMinMaxCurveTwoScalars) || !std::isfinite(m.initial.startLifetime.scalar))
        return false;
    if (m.shape.enabled)
    {
        // Walking the arc (or the edge's radius) follows the clock.
        const int32_t type = m.shape.type;
        const bool arcShape = type == kShapeCone || type == kShapeConeVolume || type == kShapeCircle || type == kShapeDonut;
        if (arcShape && m.shape.arc.mode != kMultiModeRandom)
            return false;
        if (type == kShapeEdge && m.shape.radius.mode != kMultiModeRandom)
            return false;
    }
    if (m.rotation.enabled &&
        (!::CanBeProcedural(m.rotation.curve) || (m.rotation.separateAxes && (!::CanBeProcedural(m.rotation.x) || !::CanBeProcedural(m.rotation.y)))))
        return false;
    if (m.velocity.enabled)
    {
        for (const MinMaxCurve* c : {&m.velocity.x, &m.velocity.y, &m.velocity.z})
            if (!::CanBeProcedural(*c))
                return false;
        for (const MinMaxCurve* c : {&m.velocity.orbitalX, &m.velocity.orbitalY, &m.velocity.orbitalZ, &m.velocity.radial})
            if (c->scalar != 0.0f)
                return false;
    }
    if (m.force.enabled)
    {
        for (const MinMaxCurve* c : {&m.force.x, &m.force.y, &m.force.z})
            if (!::CanBeProcedural(*c))
                return false;
        if (m.force.randomizePerFrame)
            return false;
    }
    return true;
}

template <class TransferFunction>
void ParticleSystem::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    const int32_t scalingBefore = m_State->scalingMode, spaceBefore = m_State->moveWithTransform, cullingBefore = m_State->cullingMode;
    m_State->Transfer(transfer);
    m_Modules->ForEachInSerializedOrder([&](auto& module, const char* name) { transfer.Transfer(module, name); });
    if constexpr (TransferFunction::IsReading())
    {
        m_Runtime.isProcedural = CanBeProcedural();
        m_Runtime.externalEmission = true;
        if (m_State->scalingMode != scalingBefore || m_State->moveWithTransform != spaceBefore)
            m_Runtime.rendererRefreshPending = true;
        if constexpr (std::is_same_v<TransferFunction, ConvertingBinaryRead>)
        {
            if (transfer.IsVersionSmallerOrEqual(1) && m_Modules->initial.legacyInheritVelocity > 0.0f)
            {
                m_Modules->inheritVelocity.enabled = true;
                m_Modules->inheritVelocity.m_Curve.Reset(kMinMaxCurveScalar, m_Modules->initial.legacyInheritVelocity);
            }
            if (transfer.IsVersionSmallerOrEqual(5))
                m_State->cullingMode = m_Runtime.isProcedural ? 1 : 3;
        }
        if (cullingBefore != 3 && m_State->cullingMode == 3)
            RestoreFromCulling();
    }
}
IMPLEMENT_OBJECT_SERIALIZE(ParticleSystem)
