#pragma once
// Cooking: convex hulls by quickhull, triangle meshes with cleaning, welding and a bounds tree,
// height fields; straight into kit meshes or into a stream of our versioned cooked form.
#include <cstdint>
#include "Host/Physics/Meshes.h"
#include "Host/Physics/Objects.h"

namespace host::physics
{
struct PxOutputStream
{
    virtual ~PxOutputStream() = default;
    virtual uint32_t write(const void* source, uint32_t count) = 0;
};

struct PxInputStream
{
    virtual ~PxInputStream() = default;
    // Returns how many bytes it copied; fewer than asked means the data ended.
    virtual uint32_t read(void* destination, uint32_t count) = 0;
};

// A growable byte buffer in kit memory.
class ByteOutputStream : public PxOutputStream
{
public:
    uint32_t write(const void* source, uint32_t count) override;
    const uint8_t* data() const { return m_Bytes.data(); }
    uint32_t size() const { return uint32_t(m_Bytes.size()); }

private:
    KitVector<uint8_t> m_Bytes;
};

// Reads a caller's bytes in place.
class ByteInputStream : public PxInputStream
{
public:
    ByteInputStream(const void* bytes, uint32_t size) : m_Bytes(static_cast<const uint8_t*>(bytes)), m_Size(size) {}
    uint32_t read(void* destination, uint32_t count) override;

private:
    const uint8_t* m_Bytes;
    uint32_t m_Size;
    uint32_t m_Position = 0;
};

// `count` elements of `stride` bytes each.
struct PxBoundedData
{
    const void* data = nullptr;
    uint32_t stride = 0;
    uint32_t count = 0;
};

enum ConvexFlag : uint16_t
{
    ConvexFlag_ComputeConvex = 2,
};

struct PxConvexMeshDesc
{
    PxBoundedData points;   // Vec3 each
    PxBoundedData polygons; // given hulls are not taken: the hull is always computed
    PxBoundedData indices;
    uint16_t flags = 0;
    uint16_t vertexLimit = 255;
    uint16_t quantizedCount = 255;
};

enum TriangleMeshFlag : uint16_t
{
    TriangleMeshFlag_FlipNormals = 1,
};

struct PxTriangleMeshDesc
{
    PxBoundedData points;    // Vec3 each
    PxBoundedData triangles; // three uint32 indices each
    PxBoundedData materialIndices;
    uint16_t flags = 0;
};

struct PxHeightFieldDesc
{
    uint32_t nbRows = 0;
    uint32_t nbColumns = 0;
    PxBoundedData samples; // PxHeightFieldSample each, row after row
    float convexEdgeThreshold = 0;
    uint16_t flags = 0;
};

enum MeshPreprocessingFlag : uint32_t
{
    MeshPreprocessingFlag_WeldVertices = 1,
    MeshPreprocessingFlag_DisableCleanMesh = 2,
};

enum class MeshCookingHint : int32_t
{
    SimulationPerformance = 0,
    CookingPerformance = 1,
};

struct PxCookingParams
{
    int32_t targetPlatform = 1;
    float skinWidth;
    float areaTestEpsilon;
    float planeTolerance = 0.0007f;
    int32_t convexMeshCookingType = 1; // quickhull
    bool suppressTriangleMeshRemapTable = false;
    bool buildTriangleAdjacencies = false;
    bool buildGPUData = false;
    PxTolerancesScale scale;
    uint32_t meshPreprocessParams = 0;
    MeshCookingHint meshCookingHint = MeshCookingHint::SimulationPerformance;
    float meshSizePerformanceTradeOff = 0.55f;
    float meshWeldTolerance = 0;
    int32_t midphaseDesc = 2;
    uint32_t gaussMapLimit = 32;
    explicit PxCookingParams(const PxTolerancesScale& s) : skinWidth(0.025f * s.length), areaTestEpsilon(0.06f * s.length * s.length), scale(s) {}
};

enum class ConvexMeshCookingResult : int32_t
{
    Success = 0,
    ZeroAreaTestFailed = 1,   // no four points span a volume
    PolygonsLimitReached = 2, // more than 256 faces
    Failure = 3,
};

enum class TriangleMeshCookingResult : int32_t
{
    Success = 0,
    Failure = 2,
};

constexpr uint32_t kHullPolygonLimit = 256;

class PxCooking
{
public:
    const PxCookingParams& getParams() const { return m_Params; }
    void setParams(const PxCookingParams& params) { m_Params = params; }
    bool cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream, ConvexMeshCookingResult* result = nullptr) const;
    PxConvexMesh* createConvexMesh(const PxConvexMeshDesc& desc, PxPhysicsInsertionCallback& insertion, ConvexMeshCookingResult* result = nullptr) const;
    bool cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream, TriangleMeshCookingResult* result = nullptr) const;
    PxTriangleMesh* createTriangleMesh(const PxTriangleMeshDesc& desc, PxPhysicsInsertionCallback& insertion, TriangleMeshCookingResult* result = nullptr) const;
    PxHeightField* createHeightField(const PxHeightFieldDesc& desc, PxPhysicsInsertionCallback& insertion) const;
    void release();

    explicit PxCooking(const PxCookingParams& params) : m_Params(params) {}

private:
    PxConvexMesh* makeConvexMesh(const PxConvexMeshDesc& desc, ConvexMeshCookingResult* result) const;
    PxTriangleMesh* makeTriangleMesh(const PxTriangleMeshDesc& desc, TriangleMeshCookingResult* result) const;
    PxCookingParams m_Params;
};

// Version 0x03040200 only; null with a report otherwise.
PxCooking* PxCreateCooking(uint32_t version, PxFoundation& foundation, const PxCookingParams& params);

// The cooked form: readers and writers of one mesh, kept beside the cooking that makes it.
bool WriteCookedConvex(const PxConvexMesh& mesh, PxOutputStream& stream);
bool WriteCookedTriangles(const PxTriangleMesh& mesh, PxOutputStream& stream);
PxConvexMesh* ReadCookedConvex(PxInputStream& stream);
PxTriangleMesh* ReadCookedTriangles(PxInputStream& stream);
} // namespace host::physics
