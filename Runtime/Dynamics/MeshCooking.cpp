#include "Runtime/Dynamics/MeshCooking.h"
#include <cstring>
#include <mutex>
#include "Runtime/Dynamics/FastCooker.h"
#include "Runtime/Dynamics/PhysicsGlue.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/ManagedApiServices.h"
#include "Runtime/Utilities/Word.h"

namespace px = host::physics;

namespace
{
constexpr uint32_t kMemoryStreamGrowth = 4096;
constexpr uint32_t kCookVertexLimit = 255;

// The shared cooking object's parameters change for the length of one call, and meshes cook
// on the loading thread as well as the main thread: every use holds this lock.
std::recursive_mutex& CookingLock()
{
    static std::recursive_mutex lock;
    return lock;
}

// Restores the cooking object's parameters when the call ends.
class ScopedCookingParams
{
public:
    ScopedCookingParams(px::PxCooking& cooking, const px::PxCookingParams& params) : m_Cooking(cooking), m_Kept(cooking.getParams())
    {
        m_Cooking.setParams(params);
    }
    ~ScopedCookingParams() { m_Cooking.setParams(m_Kept); }
    ScopedCookingParams(const ScopedCookingParams&) = delete;
    ScopedCookingParams& operator=(const ScopedCookingParams&) = delete;

private:
    px::PxCooking& m_Cooking;
    px::PxCookingParams m_Kept;
};

struct MeshCollisionData
{
    dynamic_array<Vector3f> positions{kMemTempAlloc};
    dynamic_array<uint32_t> indices{kMemTempAlloc};
    dynamic_array<int32_t> remap{kMemTempAlloc};
};

bool PrepareCollisionData(Mesh& mesh, const Matrix4x4f& matrix, uint32_t transformFlags, bool keepCoincident, MeshCollisionData& data)
{
    if (!ExtractMeshCollisionData(mesh, data.positions, data.indices, data.remap, keepCoincident))
        return false;
    if (transformFlags != 0)
        for (Vector3f& p : data.positions)
            p = matrix.MultiplyVector3(p);
    return true;
}

px::PxConvexMeshDesc ConvexDescription(const MeshCollisionData& data)
{
    px::PxConvexMeshDesc desc;
    desc.points = {data.positions.data(), sizeof(Vector3f), uint32_t(data.positions.size())};
    desc.flags = px::ConvexFlag_ComputeConvex;
    desc.vertexLimit = kCookVertexLimit;
    desc.quantizedCount = kCookVertexLimit;
    return desc;
}

px::PxTriangleMeshDesc TriangleDescription(const MeshCollisionData& data, uint32_t transformFlags)
{
    px::PxTriangleMeshDesc desc;
    desc.points = {data.positions.data(), sizeof(Vector3f), uint32_t(data.positions.size())};
    desc.triangles = {data.indices.data(), 3 * sizeof(uint32_t), uint32_t(data.indices.size() / 3)};
    desc.flags = (transformFlags & kCookTransformFlipNormals) != 0 ? px::TriangleMeshFlag_FlipNormals : 0;
    return desc;
}

const char* ConvexFailureFormat(px::ConvexMeshCookingResult result)
{
    switch (result)
    {
        case px::ConvexMeshCookingResult::ZeroAreaTestFailed:
            return "Failed to create Convex Mesh from source mesh \"%s\". Couldn't pick 4 vertices that don't form a single zero-area triangle.";
        case px::ConvexMeshCookingResult::PolygonsLimitReached:
            return "Failed to create Convex Mesh from source mesh \"%s\". Reached the maximum polygons limit (256). Consider simplifying your mesh.";
        case px::ConvexMeshCookingResult::Failure:
            return "Failed to create Convex Mesh from source mesh \"%s\". An internal unspecified error has occured that could mean the Quickhull "
                   "algorithm found the input mesh topologically challenging. ";
        default:
            return "Failed to create Convex Mesh from source mesh \"%s\". Unexpected error happened.";
    }
}
} // namespace

px::PxCookingParams MainCookingParams()
{
    // The defaults of the kit's parameters are the main set's values.
    return px::PxCookingParams(px::PxTolerancesScale());
}

bool ExtractMeshCollisionData(Mesh& mesh, dynamic_array<Vector3f>& positions, dynamic_array<uint32_t>& indices, dynamic_array<int32_t>& remap,
                              bool keepCoincident)
{
    const uint32_t count = mesh.GetVertexCount();
    if (count == 0)
        return false;
    if (mesh.GetVertexData().GetDataPtr() == nullptr)
    {
        const core::string details = JoinWithSeparator(JoinWithSeparator(GetSceneHierarchyPathText(nullptr), ", ", MeshAssetPathText(&mesh)), " ",
                                                       core::string("Mesh name \"") + mesh.GetName() + "\"");
        const core::string message = JoinWithSeparator(
            core::string("CollisionMeshData couldn't be created because the mesh has been marked as non-accessible."), " ", details);
        ErrorStringObject(message.c_str(), mesh.GetInstanceID());
        return false;
    }
    positions.resize_uninitialized(count);
    mesh.ExtractVertexPositions(positions.data());
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    mesh.GetAllTriangles(triangles);
    if (!triangles.empty())
        indices = triangles;
    if (!keepCoincident)
    {
        dynamic_array<float> flat(kMemTempAlloc);
        flat.resize_uninitialized(size_t(count) * 3);
        for (size_t i = 0; i < count; ++i)
        {
            flat[3 * i] = positions[i].x;
            flat[3 * i + 1] = positions[i].y;
            flat[3 * i + 2] = positions[i].z;
        }
        dynamic_array<float> noAttributes(kMemTempAlloc);
        if (WeldVertices(flat, noAttributes, indices, remap))
        {
            positions.resize_uninitialized(flat.size() / 3);
            for (size_t i = 0; i < positions.size(); ++i)
                positions[i] = Vector3f(flat[3 * i], flat[3 * i + 1], flat[3 * i + 2]);
        }
    }
    return true;
}

core::string MeshAssetPathText(const Mesh* mesh) { return mesh != nullptr ? core::string("Mesh asset path \"\"") : core::string(); }

void* CreateKitMeshFromMesh(Mesh& mesh, bool convex, const Matrix4x4f& matrix, uint32_t transformFlags, bool keepCoincident)
{
    std::lock_guard<std::recursive_mutex> hold(CookingLock());
    px::PxCooking* cooking = GetPhysicsCooking();
    px::PxPhysics* physics = GetPhysicsSDK();
    MeshCollisionData data;
    if (cooking == nullptr || physics == nullptr || !PrepareCollisionData(mesh, matrix, transformFlags, keepCoincident, data))
        return nullptr;
    if (convex)
        return cooking->createConvexMesh(ConvexDescription(data), physics->getPhysicsInsertionCallback());
    return cooking->createTriangleMesh(TriangleDescription(data, transformFlags), physics->getPhysicsInsertionCallback());
}

void* CookMesh(Mesh& mesh, bool convex, uint32_t options, const Matrix4x4f& matrix, uint32_t transformFlags)
{
    std::lock_guard<std::recursive_mutex> hold(CookingLock());
    px::PxCooking* cooking = GetPhysicsCooking();
    if (cooking == nullptr)
        return nullptr;
    px::PxCookingParams params = cooking->getParams();
    params.meshCookingHint = (options & kCookForFasterSimulation) ? px::MeshCookingHint::SimulationPerformance : px::MeshCookingHint::CookingPerformance;
    if (options & kCookEnableMeshCleaning)
        params.meshPreprocessParams &= ~uint32_t(px::MeshPreprocessingFlag_DisableCleanMesh);
    else
        params.meshPreprocessParams |= px::MeshPreprocessingFlag_DisableCleanMesh;
    ScopedCookingParams scoped(*cooking, params);
    return CreateKitMeshFromMesh(mesh, convex, matrix, transformFlags, (options & kCookWeldColocatedVertices) != 0);
}

bool CookMeshToStream(Mesh& mesh, bool convex, const Matrix4x4f& matrix, uint32_t transformFlags, px::PxOutputStream& stream)
{
    std::lock_guard<std::recursive_mutex> hold(CookingLock());
    px::PxCooking* cooking = GetPhysicsCooking();
    MeshCollisionData data;
    if (cooking == nullptr || !PrepareCollisionData(mesh, matrix, transformFlags, false, data))
        return false;
    if (!convex)
        return cooking->cookTriangleMesh(TriangleDescription(data, transformFlags), stream);
    px::ConvexMeshCookingResult result = px::ConvexMeshCookingResult::Success;
    const bool cooked = cooking->cookConvexMesh(ConvexDescription(data), stream, &result);
    if (!cooked)
    {
        char message[512];
        std::snprintf(message, sizeof(message), ConvexFailureFormat(result), mesh.GetName());
        ErrorStringObject(message, mesh.GetInstanceID());
    }
    return cooked;
}

bool CookMeshToBytes(Mesh& mesh, bool convex, dynamic_array<uint8_t>& bytes)
{
    std::lock_guard<std::recursive_mutex> hold(CookingLock());
    px::PxCooking* cooking = GetPhysicsCooking();
    bool cooked = false;
    if (cooking != nullptr)
    {
        px::PxCookingParams params = cooking->getParams();
        params.targetPlatform = 0;
        ScopedCookingParams scoped(*cooking, params);
        MemoryStream stream(nullptr, 0, kMemTempAlloc);
        Matrix4x4f identity;
        identity.MakeIdentity();
        cooked = CookMeshToStream(mesh, convex, identity, 0, stream);
        if (cooked)
        {
            bytes.resize_uninitialized(stream.GetLength());
            if (stream.GetLength() != 0)
                std::memcpy(bytes.data(), stream.GetData(), stream.GetLength());
        }
    }
    if (!cooked)
        bytes.clear_dealloc();
    return cooked;
}

// ---- MemoryStream ----

MemoryStream::MemoryStream(void* buffer, uint32_t capacity, MemLabelId label)
    : m_OwnsBuffer(buffer == nullptr), m_Label(label), m_Capacity(capacity), m_Buffer(static_cast<uint8_t*>(buffer))
{
    if (m_OwnsBuffer)
        m_Buffer = capacity != 0 ? static_cast<uint8_t*>(VX_MALLOC_ALIGNED(label, capacity, 16)) : nullptr;
    else
        m_Length = capacity; // a caller's buffer holds its data already
}

MemoryStream::~MemoryStream()
{
    if (m_OwnsBuffer && m_Buffer != nullptr)
        VX_FREE(m_Label, m_Buffer);
}

uint32_t MemoryStream::write(const void* source, uint32_t count)
{
    if (uint64_t(m_Length) + count >= m_Capacity)
    {
        const uint64_t growth = count <= kMemoryStreamGrowth ? kMemoryStreamGrowth : 2ull * count;
        if (uint64_t(m_Capacity) + growth > UINT32_MAX)
            return 0;
        const uint32_t capacity = uint32_t(m_Capacity + growth);
        uint8_t* grown = static_cast<uint8_t*>(VX_MALLOC_ALIGNED(m_Label, capacity, 16));
        if (m_Length != 0)
            std::memcpy(grown, m_Buffer, m_Length);
        if (m_OwnsBuffer && m_Buffer != nullptr)
            VX_FREE(m_Label, m_Buffer);
        m_Buffer = grown;
        m_OwnsBuffer = true;
        m_Capacity = capacity;
    }
    if (count != 0)
        std::memcpy(m_Buffer + m_Length, source, count);
    m_Length += count;
    return count;
}

uint32_t MemoryStream::read(void* destination, uint32_t count)
{
    // Only what was written is data: the rest of the buffer is not.
    const uint32_t available = m_Length - m_ReadPosition;
    const uint32_t n = count < available ? count : available;
    if (n != 0)
        std::memcpy(destination, m_Buffer + m_ReadPosition, n);
    m_ReadPosition += n;
    return n;
}

// ---- FastCooker ----

void FastCooker::Create(px::PxFoundation* foundation)
{
    if (foundation == nullptr)
    {
        WarningString("Could not initialize FastCooker because PxFoundation is null.");
        return;
    }
    px::PxCookingParams params(px::PxTolerancesScale{});
    params.meshCookingHint = px::MeshCookingHint::CookingPerformance;
    m_Cooking = px::PxCreateCooking(px::kPhysicsVersion, *foundation, params);
}

void FastCooker::Release()
{
    if (m_Cooking != nullptr)
        m_Cooking->release();
    m_Cooking = nullptr;
}
