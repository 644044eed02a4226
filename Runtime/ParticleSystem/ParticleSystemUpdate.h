#pragma once
// One system's update: what its job reads, and the entries of the job trees a frame builds
// (a sub-emitter runs after the system that spawns into it).
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/ParticleSystem/ForceFieldParameters.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

// The engine clock the play states are stamped with (0 without a time manager).
double ParticleEngineTime();

struct ParticleSystemUpdateData;

struct ParticleSubEmitterEntry
{
    ParticleSystem* system;
    ParticleSystemUpdateData* updateData; // set once the job tree is built
    int32_t type;
    uint32_t properties;
    float probability;
};

// Particles a parent's event asks of a sub-emitter, spawned when the sub-emitter's update runs.
struct SubEmitterRequest
{
    EmissionState emission;
    Vector3f position; // world space
    Vector3f velocity;
    EmitOverrides overrides;
    float step;
    // The time the parent still had to simulate when the event happened: the new particles
    // catch up on it.
    float age;
    uint32_t count;
    uint32_t spreadCount;
};

// One force source snapshotted for an update: a force field (holding a reference on its block)
// or a wind zone (shape kWind).
struct ForceFieldRecord
{
    static constexpr uint16_t kWind = 0xFFFF;
    Matrix4x4f worldMatrix;
    uint16_t shape;
    uint16_t windMode;  // 0 directional, 1 spherical
    float windStrength; // with the pulse
    float windRadius;
    ForceFieldParameters* parameters;
};

struct ParticleSystemUpdateData
{
    explicit ParticleSystemUpdateData(MemLabelId label) : subEmitters(label), forceFields(kMemTempJobAlloc), collisionPlanes(kMemTempJobAlloc), pendingEmissions(kMemTempJobAlloc) {}
    ~ParticleSystemUpdateData() { ExternalForcesModule::ReleaseForceFields(*this); }
    ParticleSystemUpdateData(const ParticleSystemUpdateData&) = delete;
    ParticleSystemUpdateData& operator=(const ParticleSystemUpdateData&) = delete;

    ParticleSystem* system = nullptr;
    ParticleSystemReadOnlyState* state = nullptr;
    ParticleSystemRuntimeState* runtime = nullptr;
    float stepTime = 0.0f;
    dynamic_array<ParticleSubEmitterEntry> subEmitters;
    dynamic_array<ForceFieldRecord> forceFields;
    float windTime = 0.0f;
    dynamic_array<CollisionPlane> collisionPlanes;
    // The sub-emitter table lies in subEmitters, grouped by type.
    uint32_t subEmitterStart[kSubEmitterTypeCount] = {};
    uint32_t subEmitterCount[kSubEmitterTypeCount] = {};
    // What parents asked of this system this frame, and the one being spawned.
    dynamic_array<SubEmitterRequest> pendingEmissions;
    const SubEmitterRequest* spawning = nullptr;
    bool scripted = false; // an emission a script asked for, outside the update
};

struct ParticleSystemJobTreeEntry
{
    ParticleSystem* system;
    ParticleSystemUpdateData* updateData;
    const JobFence* dependency; // null for a root
    int32_t depth;
};

// An update of the step for the system, prepared as the frame prepares it, and its release.
ParticleSystemUpdateData* CreateUpdateData(ParticleSystem& system, float stepTime);
void DestroyUpdateData(ParticleSystemUpdateData* data);

// Raises sub-emitter `entry` of `type` for a particle of the parent: its probability, its
// counts from the sub-emitter's emission between times a and b (c and d normalised, e the
// duration limit), and the start values the new particles inherit, queued on the sub-emitter.
void TriggerSubEmitter(EmissionState& state, ParticleSystemUpdateData& data, const ParticleBuffer& parent, int32_t type, size_t entry, size_t particle,
                       float a, float b, float c, float d, float e);
// Every death sub-emitter for a particle being removed.
void TriggerDeathSubEmitters(ParticleSystemUpdateData& data, size_t particle);
// The state a one-off event's emission starts from: seeded from seed, nothing carried.
EmissionState EventEmissionState(uint32_t seed);
void ApplySubEmitterInheritance(EmitOverrides& out, uint32_t flags, const ParticleRecord& parent, const ParticleSystem& parentSystem, float normalizedTime);
