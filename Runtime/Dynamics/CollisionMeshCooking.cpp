#include "Runtime/Dynamics/CollisionMeshCooking.h"
#include "Runtime/Graphics/Mesh/Mesh.h"

void CollisionMeshCooking::CookIfNeeded(CollisionMeshData& data, Mesh& mesh)
{
    const int32_t flags = mesh.GetMeshUsageFlags();
    if ((flags & kMeshUsageTriangleCollision) != 0 && data.triangleMesh == nullptr)
        data.triangleMesh = m_Physics.CookMesh(mesh, false, kCollisionMeshCookingOptions, Matrix4x4f::identity, 0);
    if ((flags & kMeshUsageConvexCollision) != 0 && data.convexMesh == nullptr)
        data.convexMesh = m_Physics.CookMesh(mesh, true, kCollisionMeshCookingOptions, Matrix4x4f::identity, 0);
}

void CollisionMeshCooking::AdoptBakedMeshes(CollisionMeshData& data, const uint8_t* convex, size_t convexSize, const uint8_t* triangles, size_t triangleSize)
{
    if (convexSize != 0 && data.convexMesh == nullptr)
        data.convexMesh = m_Physics.CreateKitMeshFromCookedData(true, convex, convexSize);
    if (triangleSize != 0 && data.triangleMesh == nullptr)
        data.triangleMesh = m_Physics.CreateKitMeshFromCookedData(false, triangles, triangleSize);
}

void CollisionMeshCooking::Cleanup(CollisionMeshData& data)
{
    if (data.triangleMesh != nullptr)
    {
        m_Physics.ReleaseTriangleMesh(data.triangleMesh);
        data.triangleMesh = nullptr;
    }
    if (data.convexMesh != nullptr)
    {
        m_Physics.ReleaseConvexMesh(data.convexMesh);
        data.convexMesh = nullptr;
    }
}
