#pragma once
// Lights that follow particles: copies of a template light's data, pooled per lights module,
// placed at the flagged particles and handed to the cameras' light culling.
#include "Runtime/ParticleSystem/ParticleLightsHook.h"

class SharedLightData;
struct ExtraLightOutput;

void InstallParticleLights();
void UninstallParticleLights();

// The records a module offers the cull of `out` for one light type: of at most maxLights
// examined, those with range and intensity of at least 1e-6 that the cull's camera sees.
void AddVisibleLights(const LightsModule& module, int32_t lightType, ExtraLightOutput& out);
// The module's records in use, in the order they were taken (tests and culling).
size_t GetActiveLightCount(const LightsModule& module);
const SharedLightData* GetActiveLight(const LightsModule& module, size_t index);
