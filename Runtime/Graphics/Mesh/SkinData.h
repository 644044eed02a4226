#pragma once
// What CPU deformation takes from a skinned mesh: the active blend-shape weights and their
// evaluation on vertices, and the counted record carrying one deformation's skin matrices,
// weights and blend-shape weights.
#include <atomic>
#include <cstdint>
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Jobs/JobTypes.h"

// The blend-shape weight range the skinning system clamps to.
struct SkinningSettings
{
    float blendShapeWeightMinimum = 0.0f;
    float blendShapeWeightMaximum = 1.0f;
};

struct SkinMeshInfo
{
    const void* skinWeights = nullptr;
    int32_t bonesPerVertex = 0;
    int32_t boneCount = 0;
    int32_t vertexCount = 0;
    float* skinMatrices = nullptr; // boneCount 4x4 column-major, 64-byte aligned, after the header
    float* blendShapeWeights = nullptr;
    int32_t blendShapeCount = 0;
    const BlendShapeData* blendShapeData = nullptr;
    float blendShapeWeightLimits[2] = {0.0f, 1.0f};
    JobFence fence;
    SharedMeshData* sharedMeshData = nullptr; // one reference, or null
    std::atomic<int32_t> references{1};

    // One block under "TempJobAlloc" (64-aligned) for `boneCount` matrices (room for one when 0)
    // and `blendShapeCount` weights; `shared` gains a reference.
    static SkinMeshInfo* Allocate(int32_t boneCount, int32_t blendShapeCount, SharedMeshData* shared);
    // The last reference waits for the record's job, drops the mesh data and frees the block.
    void Release();
};

// Weights past the channel count or the trailing ones at most 0.0001 are not active (unless a
// frame's full weight is negative, when all min(weights, channels) count).
int32_t GetActiveBlendShapeCount(const float* weights, uint32_t weightCount, const BlendShapeData& data);

// Adds the active shapes' deltas to four vertices given component-major (x0..x3, y0..y3, z0..z3);
// `normals` may be null.
void ApplyBlendShapes(const SkinMeshInfo& info, const int32_t vertices[4], float positions[12], float normals[12]);
