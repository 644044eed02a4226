#pragma once
// What the vertex writers of one system share in a geometry job: the render scratch, the
// drawing order by distance or age, and the camera-derived span axes and normal bend.
#include <cstdint>
#include "Runtime/ParticleSystem/Rendering/ParticleRenderData.h"

class ParticleSystem;
class ParticleBuffer;

// `system` fills the colours and sheet frames; without one they are left as they are.
void PrepareParticleRenderBasis(const ParticleSystem* system, ParticleRenderScratch& scratch, const ParticleBuffer& particles,
                                ParticleRenderData& data, const ParticleRendererSettings& settings);
// Fills and sorts the entries; later entries draw over earlier ones. Entries past the count up
// to the next multiple of 4 repeat the last one.
void SortParticles(const ParticleRenderData& data, const ParticleBuffer& particles, int sortMode, ParticleRenderScratch& scratch);
// Keys compared as their bit patterns read as unsigned integers; not stable.
void SortParticleEntriesDescending(ParticleSortEntry* first, ParticleSortEntry* last, int64_t budget);
void SortParticleEntriesAscending(ParticleSortEntry* first, ParticleSortEntry* last, int64_t budget);
