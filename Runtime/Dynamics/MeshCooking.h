#pragma once
// Cooking engine meshes into kit convex and triangle meshes: straight into kit objects, or into
// bytes through a MemoryStream; the collision data of a mesh that cooking starts from.
#include <cstdint>
#include "Host/Physics/PhysicsKit.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

class Mesh;

// Cooking options.
enum MeshCookingOptions : uint32_t
{
    kCookForFasterSimulation = 2,
    kCookEnableMeshCleaning = 4,
    kCookWeldColocatedVertices = 8, // keeps coincident vertices: the kit does the welding
};
// Transform flags: any bit multiplies the positions by the matrix; this one also flips normals.
inline constexpr uint32_t kCookTransformFlipNormals = 4;

// The parameters of the kit cooking object made at start-up.
host::physics::PxCookingParams MainCookingParams();

// Positions, triangle indices and the vertex remap of a mesh; false without vertices or when
// the mesh keeps no CPU-side copy of them (logged). Exactly equal positions are merged unless
// `keepCoincident` is set.
bool ExtractMeshCollisionData(Mesh& mesh, dynamic_array<Vector3f>& positions, dynamic_array<uint32_t>& indices, dynamic_array<int32_t>& remap,
                              bool keepCoincident);
// "Mesh asset path \"\"": the player has no asset paths. Empty for no mesh.
core::string MeshAssetPathText(const Mesh* mesh);

// A kit convex mesh (convex) or triangle mesh, or null; the cooking object's parameters are
// the same afterwards as before.
void* CookMesh(Mesh& mesh, bool convex, uint32_t options, const Matrix4x4f& matrix, uint32_t transformFlags);
// On failure the bytes are emptied and their storage freed.
bool CookMeshToBytes(Mesh& mesh, bool convex, dynamic_array<uint8_t>& bytes);
bool CookMeshToStream(Mesh& mesh, bool convex, const Matrix4x4f& matrix, uint32_t transformFlags, host::physics::PxOutputStream& stream);
void* CreateKitMeshFromMesh(Mesh& mesh, bool convex, const Matrix4x4f& matrix, uint32_t transformFlags, bool keepCoincident);

// Cooked bytes: written into a buffer that grows by 4096 bytes (or twice a larger write), read
// back up to what was written. Over a caller's buffer it reads that buffer in place.
class MemoryStream : public host::physics::PxOutputStream, public host::physics::PxInputStream
{
public:
    MemoryStream(void* buffer, uint32_t capacity, MemLabelId label);
    ~MemoryStream() override;
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    uint32_t write(const void* source, uint32_t count) override;
    uint32_t read(void* destination, uint32_t count) override;

    const uint8_t* GetData() const { return m_Buffer; }
    uint32_t GetLength() const { return m_Length; }
    uint32_t GetCapacity() const { return m_Capacity; }

private:
    bool m_OwnsBuffer;
    MemLabelId m_Label;
    uint32_t m_ReadPosition = 0;
    uint32_t m_Length = 0;
    uint32_t m_Capacity;
    uint8_t* m_Buffer;
};
