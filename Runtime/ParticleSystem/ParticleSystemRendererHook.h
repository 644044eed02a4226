#pragma once
// What a particle system asks of its renderer, which lives in a library above this one and
// installs itself; while it is absent a system has no renderer and is never culled.
#include "Runtime/Utilities/Slot.h"

class ParticleSystem;

class IParticleSystemRenderer
{
public:
    virtual ~IParticleSystemRenderer() = default;
    // The game object of the system carries a particle renderer.
    virtual bool HasRenderer(ParticleSystem& system) = 0;
    // The renderer is in the renderer scene, and some camera saw it last frame.
    virtual bool IsInScene(ParticleSystem& system) = 0;
    virtual bool IsVisible(ParticleSystem& system) = 0;
    virtual void SetSceneActive(ParticleSystem& system, bool active) = 0;
};
extern Slot<IParticleSystemRenderer> gParticleSystemRenderer;
