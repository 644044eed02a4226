#pragma once
// The parts of a camera's cull step that belong to lights, shadow casters and reflection
// probes, filled by their owners when they start. An empty entry culls nothing of its kind:
// the camera still culls its renderers.
#include "Runtime/Utilities/PartTable.h"

struct CullResults;

typedef void CullStepFunction(CullResults& results);

struct CullSteps
{
    // Gathers the lights the cull sees, schedules their visibility, the directional casters'
    // culling and the light-culling job (which starts the local shadow-caster culling) and
    // stores the fences in the results.
    CullStepFunction* sceneLights = nullptr;
    // Schedules the culling of the directional lights' shadow casters; the light step calls it.
    CullStepFunction* directionalShadowCasters = nullptr;
    // Collects the reflection-probe candidates of the cull and schedules their culling.
    CullStepFunction* sceneReflectionProbes = nullptr;
};
CullSteps& GetCullSteps();
