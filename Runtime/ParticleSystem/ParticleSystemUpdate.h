#pragma once
// One system's update: what its job reads, and the entries of the job trees a frame builds
// (a sub-emitter runs after the system that spawns into it).
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

struct ParticleSystemUpdateData;

struct ParticleSubEmitterEntry
{
    ParticleSystem* system;
    ParticleSystemUpdateData* updateData; // set once the job tree is built
};

struct ParticleSystemUpdateData
{
    explicit ParticleSystemUpdateData(MemLabelId label) : subEmitters(label) {}

    ParticleSystem* system = nullptr;
    ParticleSystemReadOnlyState* state = nullptr;
    ParticleSystemRuntimeState* runtime = nullptr;
    float stepTime = 0.0f;
    dynamic_array<ParticleSubEmitterEntry> subEmitters;
};

struct ParticleSystemJobTreeEntry
{
    ParticleSystem* system;
    ParticleSystemUpdateData* updateData;
    const JobFence* dependency; // null for a root
    int32_t depth;
};
