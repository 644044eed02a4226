#pragma once
// The list of particle systems the frame update advances, the renderer's fences the next
// write of particle data must wait for, and the generator automatic seeds are drawn from.
#include <cstdint>
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Threads/LockFreeStack.h"
#include "Runtime/Utilities/DynamicArray.h"

class ParticleSystem;

struct alignas(64) ParticleSystemManager
{
    ParticleSystemManager();

    dynamic_array<ParticleSystem*> systems;
    uint32_t geometryFence = 0;
    // Nodes hold one fence each; pushed from any thread, popped on the main thread.
    LockFreeStack deferredFences;
    Rand seedRandom;

    void Add(ParticleSystem& system);
    void Remove(ParticleSystem& system);
};

// Null outside the particle module's life.
ParticleSystemManager* GetParticleSystemManager();
void CreateParticleSystemManager();
void DestroyParticleSystemManager();
