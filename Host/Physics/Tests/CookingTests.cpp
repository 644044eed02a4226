#include <random>
#include "Host/Physics/Tests/KitTestSupport.h"
#include "Tests/Fixtures/HandLaidBytes.h"

namespace host::physics::testing
{
namespace
{
class CookingTest : public KitTest
{
protected:
    PxConvexMesh* cookHull(const std::vector<Vec3>& points, ConvexMeshCookingResult* result)
    {
        PxConvexMeshDesc desc;
        desc.points = {points.data(), sizeof(Vec3), uint32_t(points.size())};
        desc.flags = ConvexFlag_ComputeConvex;
        return cooking->createConvexMesh(desc, physics->getPhysicsInsertionCallback(), result);
    }
    PxTriangleMesh* cookTriangles(const std::vector<Vec3>& points, const std::vector<uint32_t>& indices, uint16_t flags = 0)
    {
        PxTriangleMeshDesc desc;
        desc.points = {points.data(), sizeof(Vec3), uint32_t(points.size())};
        desc.triangles = {indices.data(), 12, uint32_t(indices.size() / 3)};
        desc.flags = flags;
        return cooking->createTriangleMesh(desc, physics->getPhysicsInsertionCallback());
    }
    void setPreprocessing(uint32_t flags, float weld = 0)
    {
        PxCookingParams p = cooking->getParams();
        p.meshPreprocessParams = flags;
        p.meshWeldTolerance = weld;
        cooking->setParams(p);
    }
};

std::vector<Vec3> CubeCorners(float h)
{
    std::vector<Vec3> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back({i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h});
    return corners;
}

TEST_F(CookingTest, TheParameterSetOfTheMainCooker)
{
    const PxCookingParams& p = cooking->getParams();
    EXPECT_EQ(p.targetPlatform, 1);
    EXPECT_FLOAT_EQ(p.skinWidth, 0.025f);
    EXPECT_FLOAT_EQ(p.areaTestEpsilon, 0.06f);
    EXPECT_FLOAT_EQ(p.planeTolerance, 0.0007f);
    EXPECT_EQ(p.convexMeshCookingType, 1);
    EXPECT_EQ(p.scale.mass, 1000.0f);
    EXPECT_EQ(p.scale.speed, 10.0f);
    EXPECT_EQ(p.meshCookingHint, MeshCookingHint::SimulationPerformance);
    EXPECT_FLOAT_EQ(p.meshSizePerformanceTradeOff, 0.55f);
    EXPECT_EQ(p.midphaseDesc, 2);
    EXPECT_EQ(p.gaussMapLimit, 32u);
}

TEST_F(CookingTest, ACubesCornersGiveEightVerticesAndSixFaces)
{
    std::vector<Vec3> points = CubeCorners(1);
    points.push_back({0, 0, 0}); // inside points are dropped
    points.push_back({0.5f, 0.2f, -0.3f});
    ConvexMeshCookingResult result;
    PxConvexMesh* hull = cookHull(points, &result);
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(result, ConvexMeshCookingResult::Success);
    EXPECT_EQ(hull->getNbVertices(), 8u);
    ASSERT_EQ(hull->getNbPolygons(), 6u);
    for (uint32_t i = 0; i < 6; ++i)
    {
        PxHullPolygon poly{};
        ASSERT_TRUE(hull->getPolygonData(i, poly));
        EXPECT_EQ(poly.vertexCount, 4);
        Vec3 n(poly.plane[0], poly.plane[1], poly.plane[2]);
        EXPECT_NEAR(n.abs().maxElement(), 1, 1e-5f);
        EXPECT_NEAR(poly.plane[3], -1, 1e-5f);
        // Corners wind counter-clockwise seen from outside.
        const uint8_t* idx = hull->getIndexBuffer() + poly.indexBase;
        const Vec3* v = hull->getVertices();
        EXPECT_GT((v[idx[1]] - v[idx[0]]).cross(v[idx[2]] - v[idx[1]]).dot(n), 0);
    }
    float mass;
    Mat33 inertia;
    Vec3 centre;
    hull->getMassInformation(mass, inertia, centre);
    EXPECT_NEAR(mass, 8, 1e-4f);
    ExpectNear(centre, {});
    EXPECT_NEAR(inertia.at(0, 0), 16.0f / 3, 1e-3f);
    EXPECT_NEAR(inertia.at(0, 1), 0, 1e-4f);
    EXPECT_EQ(physics->getNbMeshes(GeometryType::ConvexMesh), 1u);
    hull->release();
}

TEST_F(CookingTest, FailedHullsGiveTheirResultCodes)
{
    std::vector<Vec3> flat;
    for (int i = 0; i < 20; ++i)
        flat.push_back({float(i % 5), float(i / 5), 0.5f * float(i % 5)}); // all on one plane
    ConvexMeshCookingResult result = ConvexMeshCookingResult::Success;
    EXPECT_EQ(cookHull(flat, &result), nullptr);
    EXPECT_EQ(result, ConvexMeshCookingResult::ZeroAreaTestFailed);

    std::mt19937 random(7);
    std::normal_distribution<float> gauss;
    std::vector<Vec3> sphere;
    for (int i = 0; i < 2000; ++i)
        sphere.push_back(Vec3(gauss(random), gauss(random), gauss(random)).getNormalized());
    EXPECT_EQ(cookHull(sphere, &result), nullptr);
    EXPECT_EQ(result, ConvexMeshCookingResult::PolygonsLimitReached);

    // Fewer points on the sphere stay under the limits.
    sphere.resize(60);
    PxConvexMesh* hull = cookHull(sphere, &result);
    ASSERT_NE(hull, nullptr);
    EXPECT_LE(hull->getNbVertices(), 60u);
    EXPECT_LE(hull->getNbPolygons(), kHullPolygonLimit);
    hull->release();
}

// A quad as two triangles over six corners A B C C B D, plus a degenerate and a repeated one.
struct QuadFixture
{
    std::vector<Vec3> points{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}};
    std::vector<uint32_t> indices{0, 1, 2, 3, 4, 5, 0, 0, 1, 3, 4, 5};
};

TEST_F(CookingTest, CleaningWeldsDropsAndKeepsTheRemapTable)
{
    QuadFixture quad;
    PxTriangleMesh* mesh = cookTriangles(quad.points, quad.indices);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getNbVertices(), 4u);
    ASSERT_EQ(mesh->getNbTriangles(), 2u);
    const uint32_t* remap = mesh->getTrianglesRemap();
    ASSERT_NE(remap, nullptr);
    std::vector<uint32_t> from{remap[0], remap[1]};
    std::sort(from.begin(), from.end());
    EXPECT_EQ(from, (std::vector<uint32_t>{0, 1}));
    mesh->release();

    setPreprocessing(MeshPreprocessingFlag_DisableCleanMesh);
    mesh = cookTriangles(quad.points, quad.indices);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getNbVertices(), 6u);
    EXPECT_EQ(mesh->getNbTriangles(), 4u);
    mesh->release();

    // Welding within a tolerance merges near corners that cleaning keeps apart.
    quad.points[3] = {0.001f, 0, 1};
    setPreprocessing(0);
    mesh = cookTriangles(quad.points, quad.indices);
    EXPECT_EQ(mesh->getNbVertices(), 5u);
    mesh->release();
    setPreprocessing(MeshPreprocessingFlag_WeldVertices, 0.01f);
    mesh = cookTriangles(quad.points, quad.indices);
    EXPECT_EQ(mesh->getNbVertices(), 4u);
    mesh->release();

    PxCookingParams p = cooking->getParams();
    p.suppressTriangleMeshRemapTable = true;
    cooking->setParams(p);
    mesh = cookTriangles(quad.points, quad.indices);
    EXPECT_EQ(mesh->getTrianglesRemap(), nullptr);
    mesh->release();
}

TEST_F(CookingTest, FlippedNormalsAndBadIndices)
{
    std::vector<Vec3> points{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}; // faces +Y
    std::vector<uint32_t> one{0, 1, 2};
    PxTriangleMesh* flipped = cookTriangles(points, one, TriangleMeshFlag_FlipNormals);
    ASSERT_NE(flipped, nullptr);
    Vec3 a, b, c;
    flipped->triangle(0, a, b, c);
    EXPECT_LT((b - a).cross(c - a).y, 0);
    flipped->release();
    errors.clear();
    EXPECT_EQ(cookTriangles(points, {0, 1, 3}), nullptr);
    EXPECT_TRUE(reportedOnce(ErrorCode::InvalidParameter, "PxCooking::createTriangleMesh"));
}

TEST_F(CookingTest, CookedStreamsMakeTheSameMeshes)
{
    std::vector<Vec3> grid;
    std::vector<uint32_t> indices;
    for (int z = 0; z <= 8; ++z)
        for (int x = 0; x <= 8; ++x)
            grid.push_back({float(x), 0.1f * float((x * z) % 3), float(z)});
    for (uint32_t z = 0; z < 8; ++z)
        for (uint32_t x = 0; x < 8; ++x)
        {
            uint32_t i = z * 9 + x;
            indices.insert(indices.end(), {i, i + 9, i + 1, i + 1, i + 9, i + 10});
        }
    PxTriangleMeshDesc desc;
    desc.points = {grid.data(), sizeof(Vec3), uint32_t(grid.size())};
    desc.triangles = {indices.data(), 12, uint32_t(indices.size() / 3)};
    ByteOutputStream out;
    ASSERT_TRUE(cooking->cookTriangleMesh(desc, out));
    ByteInputStream in(out.data(), out.size());
    PxTriangleMesh* mesh = physics->createTriangleMesh(in);
    ASSERT_NE(mesh, nullptr);
    PxTriangleMesh* direct = cooking->createTriangleMesh(desc, physics->getPhysicsInsertionCallback());
    ASSERT_EQ(mesh->getNbTriangles(), direct->getNbTriangles());
    for (uint32_t i = 0; i < mesh->getNbTriangles(); ++i)
        EXPECT_EQ(mesh->getTrianglesRemap()[i], direct->getTrianglesRemap()[i]);
    EXPECT_EQ(mesh->m_Tree.nodes().size(), direct->m_Tree.nodes().size());
    mesh->release();
    direct->release();

    ByteOutputStream hullBytes;
    PxConvexMeshDesc hullDesc;
    std::vector<Vec3> cube = CubeCorners(0.5f);
    hullDesc.points = {cube.data(), sizeof(Vec3), 8};
    hullDesc.flags = ConvexFlag_ComputeConvex;
    ASSERT_TRUE(cooking->cookConvexMesh(hullDesc, hullBytes));
    ByteInputStream hullIn(hullBytes.data(), hullBytes.size());
    PxConvexMesh* hull = physics->createConvexMesh(hullIn);
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(hull->getNbPolygons(), 6u);
    hull->release();
}

// A tetrahedron in the cooked form laid byte by byte from the format's table.
HandLaidBytes CookedTetrahedron()
{
    HandLaidBytes body;
    body.U32(4).U32(4).U32(12); // vertices, polygons, indices
    body.F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0).F32(1);
    const float s = 0.57735026f;
    auto polygon = [&](float nx, float ny, float nz, float d, uint16_t base) { body.F32(nx).F32(ny).F32(nz).F32(d).U8(3).U8(0).U8(uint8_t(base)).U8(0); };
    polygon(0, 0, -1, 0, 0);
    polygon(0, -1, 0, 0, 3);
    polygon(-1, 0, 0, 0, 6);
    polygon(s, s, s, -s, 9);
    for (uint8_t i : {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3})
        body.U8(i);
    HandLaidBytes file;
    file.U8('V').U8('X').U8('P').U8('K').U32(1).U32(1).U32(uint32_t(body.data.size()));
    file.data.insert(file.data.end(), body.data.begin(), body.data.end());
    return file;
}

TEST_F(CookingTest, AHandLaidCookedHullReads)
{
    HandLaidBytes bytes = CookedTetrahedron();
    ByteInputStream in(bytes.data.data(), uint32_t(bytes.data.size()));
    PxConvexMesh* hull = physics->createConvexMesh(in);
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(hull->getNbVertices(), 4u);
    float mass;
    Mat33 inertia;
    Vec3 centre;
    hull->getMassInformation(mass, inertia, centre);
    EXPECT_NEAR(mass, 1.0f / 6, 1e-6f); // the unit corner tetrahedron
    ExpectNear(centre, {0.25f, 0.25f, 0.25f});
    PxRaycastHit hit;
    ASSERT_EQ(PxGeometryQuery::raycast({2, 0.1f, 0.1f}, {-1, 0, 0}, PxConvexMeshGeometry(hull), Pose(), 10, HitFlag_Default, 1, &hit), 1u);
    EXPECT_NEAR(hit.distance, 1.2f, 1e-5f); // the slanted face x + y + z = 1
    hull->release();
}

TEST_F(CookingTest, DamagedCookedDataGivesNullWithAReport)
{
    const HandLaidBytes good = CookedTetrahedron();
    struct Damage
    {
        const char* what;
        size_t at;
        uint8_t value;
        size_t keep; // bytes kept (SIZE_MAX: all)
    };
    const Damage damages[] = {
        {"magic", 0, 'W', SIZE_MAX},
        {"version", 4, 2, SIZE_MAX},
        {"kind", 8, 2, SIZE_MAX},
        {"body size beyond the bytes", 12, 0xFF, SIZE_MAX},
        {"cut inside the header", 0, 'V', 10},
        {"cut inside the body", 0, 'V', 40},
        {"vertex count over 255", 16, 0xFF, SIZE_MAX},
        {"polygon corner count past the index table", 16 + 12 + 48 + 16, 13, SIZE_MAX},
        {"first index past the table", 16 + 12 + 48 + 18, 11, SIZE_MAX},
        {"index naming no vertex", 16 + 12 + 48 + 80 + 5, 9, SIZE_MAX},
        {"a vertex that is not a number", 16 + 12 + 3, 0x7F, SIZE_MAX},
    };
    for (const Damage& d : damages)
    {
        std::vector<uint8_t> bytes = good.data;
        bytes[d.at] = d.value;
        if (d.what == std::string("a vertex that is not a number"))
            bytes[d.at - 1] = 0xC0; // 0x7FC00000
        if (d.keep != SIZE_MAX)
            bytes.resize(d.keep);
        ByteInputStream in(bytes.data(), uint32_t(bytes.size()));
        errors.clear();
        EXPECT_EQ(physics->createConvexMesh(in), nullptr) << d.what;
        EXPECT_TRUE(reportedOnce(ErrorCode::InvalidParameter, "PxPhysics::createConvexMesh")) << d.what;
    }
    // A convex form is no triangle mesh.
    ByteInputStream in(good.data.data(), uint32_t(good.data.size()));
    errors.clear();
    EXPECT_EQ(physics->createTriangleMesh(in), nullptr);
    EXPECT_TRUE(reportedOnce(ErrorCode::InvalidParameter, "PxPhysics::createTriangleMesh"));
}

TEST_F(CookingTest, HeightFieldsFromADescription)
{
    std::vector<PxHeightFieldSample> samples(3 * 4);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i].height = int16_t(i * 10 - 30);
    PxHeightFieldDesc desc;
    desc.nbRows = 3;
    desc.nbColumns = 4;
    desc.samples = {samples.data(), sizeof(PxHeightFieldSample), uint32_t(samples.size())};
    PxHeightField* field = cooking->createHeightField(desc, physics->getPhysicsInsertionCallback());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->getNbRows(), 3u);
    EXPECT_EQ(field->getNbColumns(), 4u);
    EXPECT_EQ(field->getHeight(1, 2), 30.0f); // sample 6
    EXPECT_EQ(field->getMinHeight(), -30);
    EXPECT_EQ(field->getMaxHeight(), 80);
    field->release();
    desc.nbRows = 1;
    errors.clear();
    EXPECT_EQ(cooking->createHeightField(desc, physics->getPhysicsInsertionCallback()), nullptr);
    EXPECT_TRUE(reportedOnce(ErrorCode::InvalidParameter, "PxCooking::createHeightField"));
}
} // namespace
} // namespace host::physics::testing
