#include "Runtime/ParticleSystem/ParticlesModule.h"
#include "Runtime/BaseClasses/RuntimeTypeInfo.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/ModuleRegistry.h"
#include "Runtime/ParticleSystem/ForceFieldParameters.h"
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

// No system runs update jobs yet: every wait is already over.
void ParticlesModule::SyncAllJobs() {}

ParticlesModule* ParticlesModule::Get() { return gModule; }

void ParticlesModule::Create()
{
    if (gModule != nullptr)
        return;
    gModule = VX_NEW(ParticlesModule, kMemParticles);
    CreateForceFieldList();
    SetIParticleSystem(gModule);
}

void ParticlesModule::Destroy()
{
    if (gModule == nullptr)
        return;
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
