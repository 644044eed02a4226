// Classes of the particle module that the engine's proxies look up by name and that nothing
// here reaches: declared without members, so that the lookups resolve.
#pragma once
#include "Managed/Engine/ParticleSystem/ParticleSystem.h"

namespace VexalEngine
{
#define VX_MEMBERS_ParticleCollisionEvent(F, S, M, X)
struct ParticleCollisionEvent
{
    VX_STRUCT(ParticleCollisionEvent, "VexalEngine", "ParticleCollisionEvent", "VexalEngine.ParticleSystemModule.dll", TypeAttr::Public)
};

#define VX_VALUES_ParticleSystemVertexStream(V) V(Position, 0)
VX_ENUM(ParticleSystemVertexStream, int32_t, "VexalEngine", "ParticleSystemVertexStream", "VexalEngine.ParticleSystemModule.dll")
} // namespace VexalEngine
