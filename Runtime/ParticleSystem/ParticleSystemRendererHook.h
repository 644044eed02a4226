#pragma once
// What a particle system asks of its renderer, which lives in a library above this one and
// installs itself; while it is absent a system has no renderer and is never culled.
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/Slot.h"

class ParticleSystem;

// The renderer's settings the system's bounds read.
struct ParticleRendererBoundsSettings
{
    int32_t renderMode = 0;
    float velocityScale = 0.0f, lengthScale = 0.0f;
    Vector3f pivot{0, 0, 0};
    // The largest absolute extent of the meshes' bounds per axis; absent without meshes.
    bool hasMeshBounds = false;
    Vector3f meshExtent{0, 0, 0};
};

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
    // The renderer scene's transform pass of particle renderers: systems whose transform moved
    // take it there.
    virtual void UpdateTransforms() {}
    // False without a renderer.
    virtual bool GetBoundsSettings(ParticleSystem& system, ParticleRendererBoundsSettings& out) { return false; }
};
extern Slot<IParticleSystemRenderer> gParticleSystemRenderer;
