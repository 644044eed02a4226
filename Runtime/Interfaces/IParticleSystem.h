#pragma once
// What other subsystems ask of the particle module, reached through GetIParticleSystem();
// null until the module is initialised, and callers skip the wait then.
class IParticleSystem
{
public:
    virtual ~IParticleSystem() = default;
    // Waits for every particle system's pending update jobs.
    virtual void SyncAllJobs() = 0;
};
