#pragma once
// The particle system component: its main state, its 22 modules and its particle store, the
// playback state that is not stored, and the play, stop and simulate walks over a hierarchy.
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Interfaces/IPhysics2D.h"
#include "Runtime/Interfaces/IRaycast.h"
#include "Runtime/Interfaces/ParticleCollisionQueries.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/ParticleSystem/ParticleBuffer.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystemReadOnlyState.h"
#include "Runtime/ParticleSystem/ParticleSystemRendererHook.h"
#include "Runtime/Utilities/DynamicArray.h"

class Transform;
struct TransformAccess;
struct ParticleSystemUpdateData;

enum ParticleSystemPlayState : int32_t
{
    kPlayStateStopped = 0,
    kPlayStatePlaying = 1,
    kPlayStatePaused = 2,
};

enum ParticleSystemStopBehavior : int32_t
{
    kStopEmittingAndClear = 0,
    kStopEmitting = 1,
};

// Simulate and immediate-update flags.
enum ParticleSystemUpdateFlags : uint32_t
{
    kParticleUpdateFixedStep = 1,
    kParticleUpdateProcedural = 2,
};


// A batch of particles a procedural fast-forward emitted, rebuilt in closed form at its end.
struct ProceduralEmissionRecord
{
    float time;        // playback time of the emission step
    float age;         // of the batch, grown by every sub-step
    float fraction;    // the emission fraction at the step
    float spacingStep; // seconds between two spread particles
    int32_t count;
    uint64_t spreadCount; // the rest are born at the step's end
};

// The update's state of one system that is not stored.
struct ParticleSystemRuntimeState
{
    explicit ParticleSystemRuntimeState(MemLabelId label) : colliderForces(label), colliderForces2D(label), proceduralRecords(label) {}

    float timeAccumulator = 0.0f;
    float startDelayRemaining = 0.0f;
    int32_t playState = kPlayStateStopped;
    bool needsRestart = true;
    bool stopEmitting = false;
    int64_t raycastCount = 0;
    bool updatedByParent = false;
    bool isProcedural = true;
    bool externalEmission = false;
    bool rendererRefreshPending = false;
    bool scriptUses3DRotation = false;
    bool scriptUses3DSize = false;
    bool culled = false;
    bool resetPreviousPosition = true;
    // The transform moved while the update job ran; the next frame takes it.
    bool transformRefreshPending = false;
    double cullTime = 0.0;
    double stopTime = 0.0;
    uint32_t loopCount = 0;
    Matrix4x4f localToWorld = Matrix4x4f::identity;
    Quaternionf emitterRotation = Quaternionf(0, 0, 0, 1);
    Matrix4x4f emissionMatrix = Matrix4x4f::identity;
    Matrix4x4f worldToLocal = Matrix4x4f::identity;
    Matrix3x3f localRotation = Matrix3x3f(1, 0, 0, 0, 1, 0, 0, 0, 1);
    Vector3f emitterPosition = Vector3f(0, 0, 0); // of the source transform, in world space
    Vector3f previousPosition = Vector3f(0, 0, 0);
    Vector3f emitterVelocity = Vector3f(0, 0, 0);
    Vector3f shapeScale = Vector3f(1, 1, 1);
    Vector3f emitterScale = Vector3f(1, 1, 1);
    bool rigidbodyValid = false;
    Vector3f rigidbodyPreviousPosition = Vector3f(0, 0, 0), rigidbodyPosition = Vector3f(0, 0, 0), rigidbodyVelocity = Vector3f(0, 0, 0);
    // Empty: the minimum above the maximum.
    Vector3f boundsMin = Vector3f(1, 1, 1), boundsMax = Vector3f(-1, -1, -1);
    float largestExternalSize = 0.0f;
    // The renderer's settings the bounds read, taken on the main thread before the update.
    ParticleRendererBoundsSettings rendererBounds;
    bool hasRendererBounds = false;
    float playbackTime = 0.0f;
    int32_t ringIndex = 0;
    EmissionState emission;
    dynamic_array<ParticleCollisionForce> colliderForces;
    dynamic_array<ForceAtPoint2D> colliderForces2D;
    // World collision at reduced quality: the budget left for this update and where its window starts.
    size_t queryWindowStart = 0;
    dynamic_array<ProceduralEmissionRecord> proceduralRecords;
};

class ParticleSystem : public Vexal::Component
{
    VX_DECLARE_OBJECT(ParticleSystem, Vexal::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    ParticleSystem(MemLabelId label, CreationMode mode);
    ~ParticleSystem() override;

    static void InitializeClass();
    static void CleanupClass();

    void ResetToDefaults() override;
    void CheckConsistency() override;
    void InitAfterLoad(int32_t mode) override;
    void CleanupBeforeDestroy() override;
    void Deactivate(DeactivateMode mode) override;

    // ---- the walks over a hierarchy (a visited list guards against playing a system twice) ----
    static void Play(Transform& transform, bool withChildren);
    static void Stop(Transform& transform, bool withChildren, ParticleSystemStopBehavior behavior);
    static void Simulate(Transform& transform, bool withChildren, uint32_t flags, float time);

    // ---- playback of this system ----
    void PlaySystem(bool allowPrewarm);
    void StopSystem(bool stopEmittingOnly);
    void SimulateSystem(uint32_t flags, float time);
    // The window a restart to target must simulate (out) and the phase it starts at; false
    // when nothing would be alive or the window loses precision at this fixed step.
    bool ComputePrewarm(float& timeToSimulate, float target, float fixedStep);
    void PrewarmOnPlay();
    static void ConsumeStartDelay(float& remainingDelay, float& time);
    // The longest life below this system through its sub-emitters, each adding its lifetime.
    float GetSubEmitterLifeSpan(float time) const;
    void RecordProceduralEmission(size_t spreadCount, size_t count, float time, float step);
    void RebuildProceduralParticles();
    void ClearParticles();
    void EnsurePlayingForEmit();
    void ResetRandomSeeds();
    void PickStartDelay();
    bool IsPlaying() const { return m_Runtime.playState == kPlayStatePlaying; }
    bool IsFinished(double now) const;
    bool WouldStillBeAlive(double now) const;
    void CullIfInvisible();
    void Cull();
    void RestoreFromCulling();
    // The renderer's visibility changed; a culled system catches up once seen again.
    void RendererBecameVisible() { RestoreFromCulling(); }
    void RendererBecameInvisible() {}

    // ---- accessors of the scripting layer ----
    float GetTime() const { return m_Runtime.playbackTime; }
    uint32_t GetRandomSeed() const { return uint32_t(m_State->randomSeed); }
    void SetRandomSeed(uint32_t seed);
    bool GetAutoRandomSeed() const { return m_State->autoRandomSeed; }
    void SetAutoRandomSeed(bool on) { m_State->autoRandomSeed = on; }
    float GetDuration() const { return m_State->lengthInSec; }
    bool GetLoop() const { return m_State->looping; }
    void SetLoop(bool on) { m_State->looping = on; }
    float GetStartDelayConstant() const { return m_State->startDelay.scalar; }
    void SetStartDelayConstant(float delay);
    float GetSimulationSpeed() const { return m_State->simulationSpeed; }
    void SetSimulationSpeed(float speed);
    // Module settings scripts change between frames; each waits for the system's jobs first.
    void SetVelocityConstantY(float velocity);
    float GetStartLifetimeMultiplier() const { return m_Modules->initial.startLifetime.scalar; }
    void SetStartLifetimeMultiplier(float multiplier);
    size_t GetParticleCount() const { return m_Particles->GetParticleCount(); }
    void GetWorldBounds(AABB& out) const;

    // ---- the frame update (ParticleSystemUpdate.cpp) ----
    static void BeginUpdateAll();
    static void EndUpdateAll();
    static void SyncAll();
    // Waits for this system's pending update job; with syncAll for the renderer's fences too.
    void SyncJobs(bool syncAll = false);
    void FinishUpdate();
    static void UpdateSystem(ParticleSystemUpdateData& data, uint32_t flags, int32_t raycastBudget);
    void UpdateImmediate(uint32_t flags, float time);
    static float GetStepTime(bool fixed, bool unscaled, float dt);
    static void SimulateSteps(ParticleSystemUpdateData& data, uint32_t flags, float step);
    // Shares a quality level's raycast budget among systems in list order, then the rest.
    static void ShareRaycastBudget(dynamic_array<ParticleSystem*>& sharing, int32_t budget);
    // Hands the pushes particles gave rigid bodies this frame to their physics worlds.
    static void ApplyPendingParticleForces(const dynamic_array<ParticleSystem*>& systems);
    static void DeferFence(const JobFence& fence);
    // Drops one reference on a system's particles; the last one frees them, with the module
    // block of a system that has gone.
    static void ReleaseParticleData(ParticleBuffer* particles);
    static void SetGeometryFence(uint32_t fence);
    // Waits for the geometry jobs of every system; callable where the real device runs.
    static void SyncRenderJobs();
    void PrepareUpdateData(ParticleSystemUpdateData& data);
    JobFence& GetJobFence() { return m_JobFence; }
    bool IsJobScheduled() const { return m_JobScheduled; }
    void SetJobScheduled(bool on) { m_JobScheduled = on; }
    int32_t GetManagerIndex() const { return m_ManagerIndex; }
    void SetManagerIndex(int32_t index) { m_ManagerIndex = index; }
    int32_t GetRaycastBudget() const { return m_RaycastBudget; }

    // ---- passes, transform and bounds (ParticleSystemPasses.cpp) ----
    static void UpdateParticles(ParticleSystemUpdateData& data, size_t first, size_t last, float step);
    static void UpdateModules(ParticleSystemUpdateData& data, size_t first, size_t last, float step, bool firstPass);
    // With `gravity`, also what the initial module does each step (that velocity change, the
    // animated velocities cleared), in the same pass; only where no other module runs before.
    static void AgeKillAndIntegrate(ParticleSystemUpdateData& data, size_t first, float step, const Vector3f* gravity = nullptr);
    static void UpdateModulesPost(ParticleSystemUpdateData& data, size_t first, size_t last, float step);
    void UpdateSizes(size_t first, size_t last);
    bool NeedsSizesDuringUpdate() const;
    void UpdateTransformState();
    // The same from a transform the caller names (the renderer's transform pass, on workers).
    void UpdateTransformState(const TransformAccess& access);
    // A system with the interests on follows its transform through the renderer's transform
    // pass (without them the frame re-reads the transform), and hands its play-on-awake to the
    // systems below it when its children change.
    static void RegisterTransformInterests();
    static void ReleaseTransformInterests();
    static uint64_t GetTRSInterestMask();
    void SetTransformInterests(bool on);
    bool HasTransformInterest() const;
    static void OnHierarchyChanged(const TransformAccess* pairs, uint32_t count);
    static void SetPlayOnAwakeRecursive(ParticleSystem& system, bool playOnAwake);
    // 0: the system's own transform places it; 1: a shape renderer's transform; 2: a custom
    // simulation space. Only 0 is followed through the interest.
    int32_t GetTransformSource() const;
    // The frame's refresh of systems the interest does not cover.
    static void RefreshTransforms(const dynamic_array<ParticleSystem*>& systems);
    void UpdateRigidbodyState();
    void UpdateBounds();

    // ---- emission and spawning (ParticleSystemSpawning.cpp) ----
    static void SpawnParticles(ParticleSystemUpdateData& data, size_t spreadCount, size_t count, float time, float dt, float extraTime);
    // The particles parents asked of this sub-emitter, each request at its parent particle.
    static void SpawnSubEmissions(ParticleSystemUpdateData& data);
    size_t ReserveNewParticles(size_t& count, size_t& oldCount);
    // A particle the ring buffer replaces dies: with the update's data its death sub-emitters fire.
    void CompactNewParticles(size_t first, size_t oldCount, size_t count, ParticleSystemUpdateData* data = nullptr);
    void ApplyStartSpeed(size_t first, size_t last, bool inherits, const Vector3f& emitterVelocity, const float* normalizedTimes);
    void Emit(int32_t count);
    void EmitParticle(const ParticleRecord& record);
    void EmitWithParams(const EmitParams& params, int32_t count);
    void EnsureParticleStreams();
    void ReserveCapacity();
    size_t EstimateMaxParticles() const;

    // Resolved sub-emitter systems, each once.
    void GetSubEmitters(dynamic_array<ParticleSystem*>& out) const;

    ParticleSystemReadOnlyState& GetState() { return *m_State; }
    const ParticleSystemReadOnlyState& GetState() const { return *m_State; }
    ParticleSystemModuleSet& GetModules() { return *m_Modules; }
    const ParticleSystemModuleSet& GetModules() const { return *m_Modules; }
    ParticleBuffer& GetParticles() { return *m_Particles; }
    const ParticleBuffer& GetParticles() const { return *m_Particles; }
    // Mesh particles turn about an axis of their own, (0, 1, 0) until something sets it.
    void EnsureRotationAxes() { m_Particles->EnableRotationAxis(); }
    ParticleSystemRuntimeState& GetRuntimeState() { return m_Runtime; }
    const ParticleSystemRuntimeState& GetRuntimeState() const { return m_Runtime; }
    bool CanBeProcedural() const;
    // The colours particles are drawn with (linear when asked) and their normalised sheet
    // frames, in store order, for the renderer's geometry jobs.
    void PrepareRenderArrays(const ParticleBuffer& particles, uint32_t* colors, float* sheetFrames, bool linear) const;

private:
    enum class Walk
    {
        kPlay,
        kStop,
        kSimulate
    };
    struct WalkArgs
    {
        Walk walk;
        ParticleSystemStopBehavior behavior;
        uint32_t flags;
        float time;
    };
    static void WalkTree(Transform& transform, bool withChildren, const WalkArgs& args, dynamic_array<ParticleSystem*>& visited);
    bool IsActiveGameObject() const;
    void MarkSubEmitters(dynamic_array<ParticleSystem*>& path);
    void ResetRandomSeedsGuarded(dynamic_array<ParticleSystem*>& path);
    friend struct ParticleSystemScheduling;

    ParticleSystemReadOnlyState* m_State;
    ParticleSystemModuleSet* m_Modules;
    ParticleBuffer* m_Particles;
    ParticleSystemRuntimeState m_Runtime;
    uint32_t m_CollisionQualitySeen = 0;
    int32_t m_RaycastInterval = 0;
    int32_t m_RaycastCountdown = 0;
    int32_t m_RaycastBudget = 0;
    int32_t m_ManagerIndex = -1;
    bool m_JobScheduled = false;
    JobFence m_JobFence;
};

// Logged once per system that names itself among its own sub-emitters, directly or further down.
void LogSubEmitterCycle(ParticleSystem& system);
