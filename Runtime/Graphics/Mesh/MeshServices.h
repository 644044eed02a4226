#pragma once
// What meshes ask of their graphics side and of the subsystems above them: the device upload
// (the mesh's device buffers, a plain call) and the physics kit's collision cooking (a slot).
#include <cstddef>
#include <cstdint>
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Utilities/Slot.h"
#include "Runtime/Utilities/TestHook.h"

class Mesh;

// The kit collision meshes of one mesh, owned by the record from their making to Cleanup. It
// reaches physics only through gCollisionMeshCooking: with no physics module it cooks nothing.
struct CollisionMeshData
{
    void* convexMesh = nullptr;
    void* triangleMesh = nullptr;
    bool dirty = false;

    CollisionMeshData() = default;
    CollisionMeshData(const CollisionMeshData&) = delete;
    CollisionMeshData& operator=(const CollisionMeshData&) = delete;
    ~CollisionMeshData() { Cleanup(); }

    // Set when the geometry changes while a kit mesh exists; kit meshes are not cooked again
    // (docs/LIMITS.md, 2D physics).
    void MarkDirty()
    {
        if (convexMesh != nullptr || triangleMesh != nullptr)
            dirty = true;
    }
    // The kit meshes the mesh's usage flags ask for that are not made yet.
    inline void CookIfNeeded(Mesh& mesh);
    inline void Cleanup();
    void InitAfterLoad() {}
};

class IMeshDeviceUpload
{
public:
    virtual ~IMeshDeviceUpload() = default;
    // The vertex formats the device draws.
    virtual VertexFormatCaps GetVertexFormatCaps() = 0;
    // Sends the changed geometry to the device and clears the mesh's change flags.
    virtual void UploadMesh(Mesh& mesh) = 0;
    // Drops the mesh's index buffer, vertex buffers and vertex format.
    virtual void ReleaseMeshResources(Mesh& mesh) = 0;
};
// The device's, while the mesh graphics services are started; null otherwise.
IMeshDeviceUpload* GetMeshDeviceUpload();
// Tests' stand-in for it.
extern TestHook<IMeshDeviceUpload> gMeshDeviceUploadHook;

class ICollisionMeshCooking
{
public:
    virtual ~ICollisionMeshCooking() = default;
    // Cooks a triangle mesh when the usage flags have bit 4 and a convex mesh when bit 3,
    // each only when not made yet.
    virtual void CookIfNeeded(CollisionMeshData& data, Mesh& mesh) = 0;
    // Makes the cooked meshes from stored bytes (either may be empty).
    virtual void AdoptBakedMeshes(CollisionMeshData& data, const uint8_t* convex, size_t convexSize, const uint8_t* triangles, size_t triangleSize) = 0;
    virtual void Cleanup(CollisionMeshData& data) = 0;
};
extern Slot<ICollisionMeshCooking> gCollisionMeshCooking;

void CollisionMeshData::CookIfNeeded(Mesh& mesh)
{
    if (ICollisionMeshCooking* cooking = gCollisionMeshCooking.Get())
        cooking->CookIfNeeded(*this, mesh);
}

void CollisionMeshData::Cleanup()
{
    if (convexMesh == nullptr && triangleMesh == nullptr)
        return;
    if (ICollisionMeshCooking* cooking = gCollisionMeshCooking.Get())
        cooking->Cleanup(*this);
}
