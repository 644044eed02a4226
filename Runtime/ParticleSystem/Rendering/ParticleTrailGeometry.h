#pragma once
// Trail vertices of one particle system: a strip through each particle's recorded points, or
// ribbons threaded through the live particles by age, joined into one triangle strip by
// repeated vertices. Built in camera space by the shared line builder, written in world space.
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryLabels.h"

class ParticleBuffer;
class MinMaxCurve;
class MinMaxGradient;
struct ParticleSystemModuleSet;
struct LineBuildData;

struct alignas(16) ParticleTrailJobData
{
    MemLabelId label;
    ParticleBuffer* particles; // one reference held by the job
    const ParticleSystemModuleSet* state;
    Matrix4x4f pointToLine;
    Matrix4x4f lineToWorld;
    Matrix4x4f systemToWorld;
    Vector3f transformScale;
    float ribbonWidthFactor;
    float shadowBias;
    bool meshRenderMode;
    bool headToWorld;
};

struct TrailParticleAttributes
{
    const MinMaxCurve* widthCurve;
    const MinMaxGradient* colorGradient;
    float widthRandom;
    float colorRandom;
    float widthScale;
    uint32_t color; // packed, red in the low byte
};

struct RibbonEntry
{
    uint32_t index;
    uint64_t key; // ribbon group above, the bits of 100 x the age in seconds below
};

// Vertices the trails of `particles` take: 2 P + 2 for every trail or ribbon run of P points.
uint32_t CountTrailVertices(const ParticleSystemModuleSet& state, const ParticleBuffer& particles);

// Writes every trail vertex of one system from `out` on, never past `reservedVertices`.
void GenerateTrailGeometry(const ParticleTrailJobData& job, uint8_t* out, int32_t reservedVertices);
void EvaluateTrailParticleAttributes(TrailParticleAttributes& out, const ParticleBuffer& particles, size_t i, const ParticleTrailJobData& job,
                                     float transformFactor);
// One point's two vertices (three at either end of a trail) in the 24- or 52-byte layout.
void EmitTrailPoint(int64_t i, uint8_t*& cursor, const Matrix4x4f& lineToWorld, const LineBuildData& line, float width, float u, uint32_t color);
void EmitTrailPointLit(int64_t i, uint8_t*& cursor, const Matrix4x4f& lineToWorld, const LineBuildData& line, float width, float u, uint32_t color);
// Largest key first; `budget` is the entry count at the first call.
void SortRibbonEntries(RibbonEntry* first, RibbonEntry* end, int64_t budget);
