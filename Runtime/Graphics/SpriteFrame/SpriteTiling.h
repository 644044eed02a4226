#pragma once
// The mesh of a sliced or tiled sprite renderer: the main thread lays out the nine-slice
// patches, counts and sizes the mesh and fills a job record; a job then writes every quad.
// Two channels (position, first UV), 16-bit indices, one sub-mesh.
#include <cstdint>
#include "Runtime/2D/NineSlice.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

class Sprite;
struct SharedMeshData;

struct SpriteTilingJobData
{
    SharedMeshData* mesh = nullptr; // one reference owned by the record
    SpriteTilingPatch patches[9];
    Vector4f uvRect{0.0f, 0.0f, 0.0f, 0.0f}; // uMin, vMin, uMax, vMax
    Vector2f spriteSize{0.0f, 0.0f};         // in units
    float adaptiveThreshold = 0.5f;
    int32_t drawMode = kSpriteDrawModeSliced;
    int32_t patchCount = 0;
    bool adaptive = false;
};

inline constexpr int32_t kMaxSpriteTilingVertices = 65534;
inline constexpr int32_t kMaxSpriteTilingIndices = 196604;

// Takes over one reference on `mesh`. True: the mesh is sized and the record holds the
// reference until the job runs. False: the fallback quad is written and the reference dropped.
bool PrepareSpriteTilingMesh(SharedMeshData* mesh, const Vector2f& size, int32_t drawMode, bool adaptive, const Sprite& sprite, SpriteTilingJobData& job,
                             float adaptiveThreshold);
// Hands the record's mesh reference to a job on a copy of the record (the record's mesh
// becomes null). Always true.
bool ScheduleSpriteTilingJob(JobFence& fence, int32_t drawMode, SpriteTilingJobData& job);
// The job: fills the mesh, drops the reference and frees the copy.
void SpriteTilingJob(void* userData);
// Writes the quads of the record into its mesh (whose capacity bounds the writes).
void GenerateSpriteTilingMesh(const SpriteTilingJobData& job);
