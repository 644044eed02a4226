#pragma once
// The particle engine module: while initialised it publishes the ParticlesModule through
// which other subsystems wait for every particle job.
#include "Runtime/Interfaces/IParticleSystem.h"

class ParticlesModule : public IParticleSystem
{
public:
    void SyncAllJobs() override;

    static void Create();
    static void Destroy();
    // Null outside the module's life.
    static ParticlesModule* Get();
};
