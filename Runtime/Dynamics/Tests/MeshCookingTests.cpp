#include <cstring>
#include "Runtime/Dynamics/MeshCooking.h"
#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"

namespace
{
namespace px = host::physics;

TEST(MemoryStreamTest, WritesGrowTheBufferAndReadsStopAtWhatWasWritten)
{
    MemoryStream empty(nullptr, 0, kMemTempAlloc);
    std::vector<uint8_t> bytes(5000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7);
    EXPECT_EQ(empty.write(bytes.data(), 5000), 5000u);
    EXPECT_EQ(empty.GetCapacity(), 10000u) << "a write above 4096 grows by twice its size";
    EXPECT_EQ(empty.GetLength(), 5000u);

    MemoryStream small(nullptr, 0, kMemTempAlloc);
    small.write(bytes.data(), 100);
    EXPECT_EQ(small.GetCapacity(), 4096u);
    small.write(bytes.data(), 3995);
    EXPECT_EQ(small.GetCapacity(), 4096u);
    small.write(bytes.data(), 1); // exactly reaches the capacity: grows
    EXPECT_EQ(small.GetCapacity(), 8192u);

    // Reading gives back the bytes written, and no more, however large the buffer.
    std::vector<uint8_t> back(12000, 0xEE);
    EXPECT_EQ(empty.read(back.data(), 3000), 3000u);
    EXPECT_EQ(empty.read(back.data() + 3000, 9000), 2000u);
    EXPECT_EQ(empty.read(back.data(), 10), 0u);
    EXPECT_EQ(std::memcmp(back.data(), bytes.data(), 5000), 0);
    EXPECT_EQ(back[5000], 0xEE);

    // Over a caller's buffer the whole buffer is the data.
    uint8_t caller[6] = {1, 2, 3, 4, 5, 6};
    MemoryStream over(caller, sizeof(caller), kMemTempAlloc);
    uint8_t out[8] = {};
    EXPECT_EQ(over.read(out, 8), 6u);
    EXPECT_EQ(out[5], 6);
    EXPECT_EQ(over.write(bytes.data(), 10), 10u) << "writing moves it into a buffer of its own";
    EXPECT_EQ(over.GetLength(), 16u);
    EXPECT_EQ(over.GetData()[0], 1);
}

class MeshCookingTest : public PhysicsManagerTest
{
protected:
    Mesh& MakeMesh(const char* name, std::initializer_list<Vector3f> positions, std::initializer_list<uint32_t> indices)
    {
        Mesh* mesh = CreateObjectFromCode<Mesh>(kInitAfterLoadInstantiate);
        mesh->SetName(name);
        std::vector<Vector3f> p(positions);
        std::vector<uint32_t> i(indices);
        mesh->SetVertices(p.data(), uint32_t(p.size()));
        mesh->SetIndices(i.data(), uint32_t(i.size()), 0, kPrimitiveTriangles);
        meshes.push_back(mesh);
        return *mesh;
    }
    Mesh& Tetrahedron()
    {
        return MakeMesh("Tetra", {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)}, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3});
    }
    void TearDown() override
    {
        for (Mesh* mesh : meshes)
            DeleteObjectInternal(mesh);
        PhysicsManagerTest::TearDown();
    }
    static Matrix4x4f Identity()
    {
        Matrix4x4f m;
        m.MakeIdentity();
        return m;
    }
    std::vector<Mesh*> meshes;
};

TEST_F(MeshCookingTest, ExtractionWeldsEqualPositionsUnlessAskedToKeepThem)
{
    const Vector3f A(0, 0, 0), B(1, 0, 0), C(0, 1, 0), D(1, 1, 0);
    Mesh& quad = MakeMesh("Quad", {A, B, C, C, B, D}, {0, 1, 2, 3, 4, 5});
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    dynamic_array<int32_t> remap(kMemTempAlloc);
    ASSERT_TRUE(ExtractMeshCollisionData(quad, positions, indices, remap, false));
    ASSERT_EQ(positions.size(), 4u);
    EXPECT_EQ(positions[3], D);
    EXPECT_EQ(std::vector<int32_t>(remap.begin(), remap.end()), (std::vector<int32_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(std::vector<uint32_t>(indices.begin(), indices.end()), (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));

    ASSERT_TRUE(ExtractMeshCollisionData(quad, positions, indices, remap, true));
    EXPECT_EQ(positions.size(), 6u);
    EXPECT_EQ(std::vector<uint32_t>(indices.begin(), indices.end()), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
}

TEST_F(MeshCookingTest, AMeshWithoutItsVertexDataIsReportedWithItsName)
{
    Mesh& cube = Tetrahedron();
    cube.SetName("Cube");
    cube.UploadMeshData(true);
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    dynamic_array<int32_t> remap(kMemTempAlloc);
    LogRecorder log;
    if (cube.GetVertexCount() == 0)
        GTEST_SKIP() << "the upload dropped the vertex count with the data";
    EXPECT_FALSE(ExtractMeshCollisionData(cube, positions, indices, remap, false));
    EXPECT_EQ(log.Count(LogType_Error, "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible. Mesh asset path \"\" "
                                       "Mesh name \"Cube\""),
              1);
    EXPECT_EQ(CookMesh(cube, true, 14, Identity(), 0), nullptr);
}

TEST_F(MeshCookingTest, CookingMakesKitMeshesAndRestoresTheCookingParameters)
{
    Mesh& tetra = Tetrahedron();
    px::PxCooking& cooking = *GetPhysicsCooking();
    const px::PxCookingParams before = cooking.getParams();
    const uint32_t convexBefore = GetPhysicsSDK()->getNbMeshes(px::GeometryType::ConvexMesh);

    auto* convex = static_cast<px::PxConvexMesh*>(CookMesh(tetra, true, 0, Identity(), 0));
    ASSERT_NE(convex, nullptr);
    EXPECT_EQ(GetPhysicsSDK()->getNbMeshes(px::GeometryType::ConvexMesh), convexBefore + 1);
    EXPECT_EQ(convex->getNbVertices(), 4u);
    convex->release();
    auto* triangles = static_cast<px::PxTriangleMesh*>(CookMesh(tetra, false, 14, Identity(), 0));
    ASSERT_NE(triangles, nullptr);
    EXPECT_EQ(triangles->getNbTriangles(), 4u);
    triangles->release();

    const px::PxCookingParams after = cooking.getParams();
    EXPECT_EQ(after.meshCookingHint, before.meshCookingHint);
    EXPECT_EQ(after.meshPreprocessParams, before.meshPreprocessParams);
    EXPECT_EQ(after.targetPlatform, before.targetPlatform);

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(CookMeshToBytes(tetra, true, bytes));
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(cooking.getParams().targetPlatform, before.targetPlatform);
    MemoryStream stream(bytes.data(), uint32_t(bytes.size()), kMemTempAlloc);
    px::PxConvexMesh* loaded = GetPhysicsSDK()->createConvexMesh(stream);
    ASSERT_NE(loaded, nullptr) << "the cooked bytes make a kit mesh";
    loaded->release();
}

TEST_F(MeshCookingTest, AConvexCookingFailureIsLoggedWithTheMeshNameAndLeavesNoBytes)
{
    Mesh& flat = MakeMesh("Flat", {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)}, {0, 1, 2, 2, 1, 3});
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.push_back(1);
    LogRecorder log;
    EXPECT_FALSE(CookMeshToBytes(flat, true, bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(bytes.capacity(), 0u);
    EXPECT_EQ(log.Count(LogType_Error, "Failed to create Convex Mesh from source mesh \"Flat\". Couldn't pick 4 vertices that don't form a "
                                       "single zero-area triangle."),
              1);
    EXPECT_EQ(CookMesh(flat, true, 14, Identity(), 0), nullptr) << "straight into the kit: no message";
    EXPECT_EQ(log.Count(LogType_Error, "Failed to create Convex Mesh"), 1);
}

TEST_F(MeshCookingTest, TheManagerOwnsAFastCooker)
{
    ASSERT_NE(manager->GetFastCooker().Get(), nullptr);
    EXPECT_EQ(manager->GetFastCooker().Get()->getParams().meshCookingHint, px::MeshCookingHint::CookingPerformance);
    EXPECT_EQ(GetPhysicsCooking()->getParams().meshCookingHint, px::MeshCookingHint::SimulationPerformance);
}
} // namespace
