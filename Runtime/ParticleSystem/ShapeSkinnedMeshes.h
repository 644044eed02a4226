#pragma once
// What the shape module asks of skinned mesh renderers, which live in a library above this one
// and install themselves; while the slot is empty a skinned mesh shape resolves nothing.
#include <cstdint>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/Slot.h"

class Mesh;

// A skinned renderer's pose for one update, as mesh emission reads it.
struct ParticleSkinningSnapshot
{
    int32_t boneCount = 0;
    int32_t bonesPerVertex = 0; // 1, 2 or 4
    uint32_t skinVertexCount = 0;
    // Per vertex: one bone index (1); two weights then two indices (2); four and four (4).
    const void* skin = nullptr;
    // Relative to the particle system's matrix.
    const Matrix4x4f* bones = nullptr;
    int32_t blendShapeWeightCount = 0;
};

class IParticleSkinnedMeshes
{
public:
    virtual ~IParticleSkinnedMeshes() = default;
    // The mesh the renderer of that instance ID draws; null for none or no such renderer.
    virtual Mesh* GetRendererMesh(int32_t rendererID) = 0;
    virtual AABB GetLocalBounds(int32_t rendererID) = 0;
    // Null when the renderer has no mesh.
    virtual ParticleSkinningSnapshot* CreateSkinningSnapshot(int32_t rendererID, const Matrix4x4f& reference) = 0;
    virtual void DestroySkinningSnapshot(ParticleSkinningSnapshot* snapshot) = 0;
    // Adds the active blend shapes' offsets to four positions and normals.
    virtual void ApplyBlendShapesX4(const ParticleSkinningSnapshot& snapshot, const uint32_t vertices[4], Vector3f positions[4], Vector3f normals[4]) = 0;
};
extern Slot<IParticleSkinnedMeshes> gParticleSkinnedMeshes;
