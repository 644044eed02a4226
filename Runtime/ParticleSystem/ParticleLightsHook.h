#pragma once
// What a lights module asks of the light side, which lives in a library above this one and
// installs itself: light records made from the template light, moved with the particles and
// offered to the cameras' light culling. While it is absent particles carry no lights.
#include <cstddef>
#include "Runtime/Utilities/Slot.h"

class LightsModule;
class ParticleBuffer;
struct ParticleSystemUpdateData;

class IParticleLights
{
public:
    virtual ~IParticleLights() = default;
    // Main thread, once per frame before the update: takes the template light's data again and
    // drops every record when the template changed.
    virtual void UpdateTemplate(LightsModule& module) = 0;
    // Inside the update: one record per flagged particle of [first, end), placed and coloured.
    virtual void UpdateLights(LightsModule& module, const ParticleSystemUpdateData& data, const ParticleBuffer& particles, size_t first, size_t end) = 0;
    // Returns records the render side no longer holds to the free list.
    virtual void ReclaimLights(LightsModule& module) = 0;
    // Drops the template and every record the module holds.
    virtual void Release(LightsModule& module) = 0;
    // How far the template light reaches: its range, an area light's own size; 1 without one.
    virtual float GetTemplateExtent(const LightsModule& module) { return 1.0f; }
};
extern Slot<IParticleLights> gParticleLights;
