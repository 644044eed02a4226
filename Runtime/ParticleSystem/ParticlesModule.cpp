#include "Runtime/ParticleSystem/ParticlesModule.h"
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/BaseClasses/RuntimeTypeInfo.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/ModuleRegistry.h"
#include "Runtime/ParticleSystem/ForceFieldParameters.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

namespace
{
ParticlesModule* gModule = nullptr;

// Pairs naming a class this build does not register are skipped by the registry.
const ComponentRequirement kRequirements[] = {
    {&TypeRecords::ParticleSystem, &TypeRecords::Transform},
    {&TypeRecords::ParticleSystemRenderer, &TypeRecords::Transform},
    {&TypeRecords::ParticleSystemRenderer, &TypeRecords::ParticleSystem},
};
const ModuleSpec kSpec{kRequirements, sizeof(kRequirements) / sizeof(kRequirements[0])};
} // namespace

void ParticlesModule::SyncAllJobs()
{
    if (ParticleSystemManager* manager = GetParticleSystemManager())
        for (ParticleSystem* system : manager->systems)
            system->SyncJobs(false);
}

ParticlesModule* ParticlesModule::Get() { return gModule; }

void ParticlesModule::Create()
{
    if (gModule != nullptr)
        return;
    gModule = VX_NEW(ParticlesModule, kMemParticles);
    CreateForceFieldList();
    SetIParticleSystem(gModule);
    PlayerLoopCallbackTable& loop = GetPlayerLoopCallbacks();
    loop.Slot(PlayerLoopSystem::PreLateUpdate_ParticleSystemBeginUpdateAll) = &ParticleSystem::BeginUpdateAll;
    loop.Slot(PlayerLoopSystem::PostLateUpdate_ParticleSystemEndUpdateAll) = &ParticleSystem::EndUpdateAll;
}

void ParticlesModule::Destroy()
{
    if (gModule == nullptr)
        return;
    PlayerLoopCallbackTable& loop = GetPlayerLoopCallbacks();
    for (PlayerLoopSystem system : {PlayerLoopSystem::PreLateUpdate_ParticleSystemBeginUpdateAll, PlayerLoopSystem::PostLateUpdate_ParticleSystemEndUpdateAll})
        loop.Slot(system) = nullptr;
    gModule->SyncAllJobs();
    SetIParticleSystem(nullptr);
    DestroyForceFieldList();
    VX_DELETE(gModule, kMemParticles);
    gModule = nullptr;
}

VX_REGISTER_MODULE(ParticleSystem)
{
    RegisterModule(
        registry, &kSpec, [] {}, &ParticlesModule::Create, &ParticlesModule::Destroy);
}
