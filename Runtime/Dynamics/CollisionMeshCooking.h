#pragma once
// The physics module's side of a mesh's collision data: cooks the kit meshes the mesh's usage
// flags ask for, adopts baked ones and releases them, every kit call made through IPhysics.
#include "Runtime/Graphics/Mesh/MeshServices.h"
#include "Runtime/Interfaces/IPhysics.h"

// Usage-flag bits of a mesh and the cooking options of its collision meshes.
inline constexpr int32_t kMeshUsageConvexCollision = 8;
inline constexpr int32_t kMeshUsageTriangleCollision = 16;
inline constexpr uint32_t kCollisionMeshCookingOptions = 14;

class CollisionMeshCooking : public ICollisionMeshCooking
{
public:
    explicit CollisionMeshCooking(IPhysics& physics) : m_Physics(physics) {}
    // The triangle mesh first; a failed cooking leaves the field null for the next try.
    void CookIfNeeded(CollisionMeshData& data, Mesh& mesh) override;
    void AdoptBakedMeshes(CollisionMeshData& data, const uint8_t* convex, size_t convexSize, const uint8_t* triangles, size_t triangleSize) override;
    // The triangle mesh, then the convex mesh; the dirty flag stays.
    void Cleanup(CollisionMeshData& data) override;

private:
    IPhysics& m_Physics;
};
