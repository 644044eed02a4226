#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include <new>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

namespace
{
ParticleSystemManager* gManager = nullptr;
}

ParticleSystemManager::ParticleSystemManager() : systems(kMemParticles)
{
    systems.reserve(32);
    // Seeded from the installed entropy sources: a fixed source replays the same seeds.
    FillRandomState128(&seedRandom);
}

void ParticleSystemManager::Add(ParticleSystem& system)
{
    if (system.GetManagerIndex() >= 0)
        return;
    system.SetManagerIndex(int32_t(systems.size()));
    systems.push_back(&system);
}

void ParticleSystemManager::Remove(ParticleSystem& system)
{
    const int32_t index = system.GetManagerIndex();
    if (index < 0)
        return;
    ParticleSystem* last = systems.back();
    systems[size_t(index)] = last;
    last->SetManagerIndex(index);
    systems.pop_back();
    system.SetManagerIndex(-1);
}

ParticleSystemManager* GetParticleSystemManager() { return gManager; }

void CreateParticleSystemManager()
{
    if (gManager != nullptr)
        return;
    gManager = new (VX_MALLOC_ALIGNED(kMemManager, sizeof(ParticleSystemManager), 64)) ParticleSystemManager();
}

void DestroyParticleSystemManager()
{
    if (gManager == nullptr)
        return;
    for (ParticleSystem* system : gManager->systems)
        system->SetManagerIndex(-1);
    ParticleSystem::SyncAll();
    gManager->~ParticleSystemManager();
    VX_FREE(kMemManager, gManager);
    gManager = nullptr;
}
