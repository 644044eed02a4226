#pragma once
// The particle system component: its main state, its 22 modules and its particle store, and
// the stored record they form. Simulation and playback arrive with the update code.
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/ParticleSystem/ParticleBuffer.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystemReadOnlyState.h"

// The update's state of one system that is not stored.
struct ParticleSystemRuntimeState
{
    bool isProcedural = false;
    bool externalEmission = false;
    bool rendererRefreshPending = false;
    bool culled = false;
};

class ParticleSystem : public Vexal::Component
{
    VX_DECLARE_OBJECT(ParticleSystem, Vexal::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    ParticleSystem(MemLabelId label, CreationMode mode);
    ~ParticleSystem() override;

    static void InitializeClass();

    void ResetToDefaults() override;
    void CheckConsistency() override;

    // Waits for the system's pending update jobs; none run yet, so there is nothing to wait for.
    void SyncJobs(bool syncAll = false) {}
    bool CanBeProcedural() const;
    // Leaves the culled state at once.
    void RestoreFromCulling() { m_Runtime.culled = false; }

    ParticleSystemReadOnlyState& GetState() { return *m_State; }
    ParticleSystemModuleSet& GetModules() { return *m_Modules; }
    ParticleBuffer& GetParticles() { return *m_Particles; }
    ParticleSystemRuntimeState& GetRuntimeState() { return m_Runtime; }

private:
    ParticleSystemReadOnlyState* m_State;
    ParticleSystemModuleSet* m_Modules;
    ParticleBuffer* m_Particles;
    ParticleSystemRuntimeState m_Runtime;
};
