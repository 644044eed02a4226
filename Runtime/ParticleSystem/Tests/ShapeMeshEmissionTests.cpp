#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Renderer/Tests/RendererTestSupport.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Logging/LogHooks.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ShapeSkinnedMeshes.h"
#include "Runtime/Utilities/Slot.h"

namespace
{
struct Logged
{
    std::string message;
    int32_t instanceID;
    int32_t mode;
};
std::vector<Logged>* gLogged = nullptr;
void Listen(const LogEntry& entry, LogType, bool) { gLogged->push_back(Logged{entry.message, entry.instanceID, entry.mode}); }

// The shape's log with each record's context object.
struct ContextLog
{
    std::vector<Logged> records;
    ContextLog()
    {
        gLogged = &records;
        GetLogListeners().Register(&Listen);
    }
    ~ContextLog()
    {
        GetLogListeners().Unregister(&Listen);
        gLogged = nullptr;
    }
    std::vector<Logged> With(const std::string& fragment) const
    {
        std::vector<Logged> out;
        for (const Logged& r : records)
            if (r.message.find(fragment) != std::string::npos)
                out.push_back(r);
        return out;
    }
};

const char* const kInvalidMesh = "Mesh used in Particle System Shape Module is not valid";
const char* const kZeroArea = "Particle System is trying to spawn on a mesh with zero surface area";

class ShapeMeshTest : public RendererTest
{
protected:
    Mesh& MakeMeshOf(const std::vector<Vector3f>& positions)
    {
        Mesh* mesh = CreateObjectFromCode<Mesh>(kInitAfterLoadInstantiate);
        objects.push_back(mesh->GetInstanceID());
        mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        return *mesh;
    }
    void SetSubmesh(Mesh& mesh, uint32_t sub, const std::vector<uint32_t>& indices, int32_t topology)
    {
        if (mesh.GetSubMeshCount() <= sub)
            mesh.SetSubMeshCount(sub + 1);
        ASSERT_TRUE(mesh.SetIndices(indices.data(), uint32_t(indices.size()), sub, topology));
    }
    static ShapeModule& MeshShape(ShapeModule& shape, Mesh& mesh, int32_t placement)
    {
        shape.type = kShapeMesh;
        shape.m_Mesh.instanceID = mesh.GetInstanceID();
        shape.placementMode = placement;
        shape.ResolveShapeReferences();
        return shape;
    }
    struct Element
    {
        float weight;
        uint32_t i0, i1, i2, sub;
    };
    static void ExpectElements(const ShapeModule& shape, const std::vector<Element>& expected)
    {
        ASSERT_EQ(shape.meshElements.size(), expected.size());
        float total = 0.0f;
        for (size_t k = 0; k < expected.size(); ++k)
        {
            const MeshEmissionElement& e = shape.meshElements[k];
            EXPECT_NEAR(e.weight, expected[k].weight, 1e-6f) << k;
            EXPECT_EQ((std::vector<uint32_t>{e.i0, e.i1, e.i2, e.usedSubmesh}),
                      (std::vector<uint32_t>{expected[k].i0, expected[k].i1, expected[k].i2, expected[k].sub}))
                << k;
            total += expected[k].weight;
        }
        EXPECT_NEAR(shape.totalElementWeight, total, 1e-6f);
    }

    // Emits n particles at the origin into a fresh store, the shape's data held around it.
    void EmitInto(ShapeModule& shape, ParticleBuffer& p, size_t n, EmissionBatch batch = EmissionBatch{})
    {
        p.Reserve(n + 8);
        p.Resize(n);
        for (size_t i = 0; i < (n + 3) / 4 * 4; ++i)
        {
            for (int a = 0; a < 3; ++a)
                p.position[a][i] = p.velocity[a][i] = 0.0f;
            p.color[i] = 0xFFFFFFFFu;
            p.agePercent[i] = 0.0f;
        }
        shape.PrepareShapeData(0, Matrix4x4f::identity);
        shape.Emit(p, Vector3f(1, 1, 1), batch, Matrix3x3f(1, 0, 0, 0, 1, 0, 0, 0, 1), 0, false, n);
        shape.ReleaseShapeData();
    }
    static Vector3f PositionOf(const ParticleBuffer& p, size_t i) { return Vector3f(p.position[0][i], p.position[1][i], p.position[2][i]); }
};

const std::vector<Vector3f> kSquare = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
} // namespace

TEST_F(ShapeMeshTest, ElementTablesWeighTrianglesByAreaAndLinesByLength)
{
    // Two triangles of areas 2 and 0.5.
    {
        Mesh& mesh = MakeMeshOf({Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 2, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(0, 1, 1)});
        SetSubmesh(mesh, 0, {0, 1, 2, 3, 4, 5}, kPrimitiveTriangles);
        ShapeModule shape(kMemParticles);
        MeshShape(shape, mesh, kPlacementTriangle);
        ExpectElements(shape, {{2.0f, 0, 1, 2, 0}, {0.5f, 3, 4, 5, 0}});
        EXPECT_EQ(shape.verticesPerElement, 3);
        ASSERT_EQ(shape.elementBuckets.size(), 2u);
        EXPECT_EQ(shape.elementBuckets[1].elementIndex, 0u) << "1.25 lies in the first triangle";
    }
    // A strip whose repeated index makes two degenerate positions; odd positions swap.
    {
        std::vector<Vector3f> points = kSquare;
        points.push_back(Vector3f(1, 2, 0));
        Mesh& mesh = MakeMeshOf(points);
        SetSubmesh(mesh, 0, {0, 1, 2, 2, 3, 4}, kPrimitiveTriangleStrip);
        ShapeModule shape(kMemParticles);
        MeshShape(shape, mesh, kPlacementTriangle);
        ExpectElements(shape, {{0.5f, 0, 1, 2, 0}, {0.5f, 3, 2, 4, 0}});
    }
    // A line strip (a repeated index makes no element) and a submesh without indices after it.
    {
        Mesh& mesh = MakeMeshOf(kSquare);
        SetSubmesh(mesh, 0, {0, 1, 1, 2}, kPrimitiveLineStrip);
        ShapeModule shape(kMemParticles);
        MeshShape(shape, mesh, kPlacementEdge);
        ExpectElements(shape, {{1.0f, 0, 1, 1, 0}, {1.0f, 1, 2, 2, 0}});
        EXPECT_EQ(shape.verticesPerElement, 2);

        mesh.SetSubMeshCount(2);
        shape.BuildMeshElements();
        ExpectElements(shape, {{1.0f, 0, 1, 1, 0}, {1.0f, 1, 2, 2, 0}, {1.0f, 0, 1, 1, 1}, {1.0f, 1, 2, 2, 1}, {1.0f, 2, 3, 3, 1}});
    }
}

TEST_F(ShapeMeshTest, BucketsStartAtTheElementHoldingEachEvenStepAndTheLastSubmeshSetsTheElementSize)
{
    // Four unit segments: the steps 0, 1, 2 and 3 of the total 4 each fall on a segment's start,
    // which belongs to that segment.
    Mesh& mesh = MakeMeshOf({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0), Vector3f(3, 0, 0), Vector3f(4, 0, 0)});
    SetSubmesh(mesh, 0, {0, 1, 2, 3, 4}, kPrimitiveLineStrip);
    ShapeModule shape(kMemParticles);
    MeshShape(shape, mesh, kPlacementEdge);
    ASSERT_EQ(shape.elementBuckets.size(), 4u);
    for (uint32_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ(shape.elementBuckets[k].elementIndex, k);
        EXPECT_EQ(shape.elementBuckets[k].cumulativeWeight, float(k));
    }
    // Triangles, then a submesh without indices whose lines come last: elements of two vertices.
    SetSubmesh(mesh, 0, {0, 1, 3}, kPrimitiveTriangles);
    mesh.SetSubMeshCount(2);
    shape.BuildMeshElements();
    ASSERT_EQ(shape.meshElements.size(), 5u);
    EXPECT_EQ(shape.verticesPerElement, 2);
}

TEST_F(ShapeMeshTest, ChangingTheMaterialIndexRebuildsTheTablesAtTheNextPreparation)
{
    Mesh& mesh = MakeMeshOf(kSquare);
    SetSubmesh(mesh, 0, {0, 1, 2}, kPrimitiveTriangles);
    SetSubmesh(mesh, 1, {0, 1, 2, 0, 2, 3}, kPrimitiveTriangles);
    ShapeModule shape(kMemParticles);
    shape.type = kShapeMesh;
    shape.m_Mesh.instanceID = mesh.GetInstanceID();
    shape.placementMode = kPlacementTriangle;
    shape.m_UseMeshMaterialIndex = true;
    shape.PrepareShapeData(0, Matrix4x4f::identity);
    shape.ReleaseShapeData();
    ASSERT_EQ(shape.meshElements.size(), 1u);
    shape.m_MeshMaterialIndex = 1;
    shape.PrepareShapeData(0, Matrix4x4f::identity);
    shape.ReleaseShapeData();
    EXPECT_EQ(shape.meshElements.size(), 2u);
    shape.m_UseMeshMaterialIndex = false;
    shape.PrepareShapeData(0, Matrix4x4f::identity);
    shape.ReleaseShapeData();
    EXPECT_EQ(shape.meshElements.size(), 3u);
}

TEST_F(ShapeMeshTest, MaterialIndexSelectsOneSubmeshAndUnusableTopologiesAreRefused)
{
    Mesh& mesh = MakeMeshOf(kSquare);
    SetSubmesh(mesh, 0, {0, 1, 2, 3}, kPrimitivePoints);
    SetSubmesh(mesh, 1, {0, 1, 2}, kPrimitiveTriangles);
    ShapeModule shape(kMemParticles);
    {
        ContextLog log;
        MeshShape(shape, mesh, kPlacementTriangle);
        const std::vector<Logged> invalid = log.With(kInvalidMesh);
        ASSERT_EQ(invalid.size(), 1u);
        EXPECT_EQ(invalid[0].instanceID, mesh.GetInstanceID());
        EXPECT_EQ(invalid[0].mode & kLogModeWarning, kLogModeWarning);
        EXPECT_TRUE(shape.meshElements.empty());
        EXPECT_EQ(shape.resolvedMesh, nullptr);
    }
    shape.m_UseMeshMaterialIndex = true;
    shape.m_MeshMaterialIndex = 5;
    MeshShape(shape, mesh, kPlacementTriangle);
    EXPECT_EQ(shape.m_MeshMaterialIndex, 1) << "clamped to the submeshes";
    ExpectElements(shape, {{0.5f, 0, 1, 2, 0}});
    EXPECT_EQ(shape.submeshColors.size(), 1u);
}

TEST_F(ShapeMeshTest, ADamagedMeshNeverLeadsOutsideItsData)
{
    Mesh& mesh = MakeMeshOf(kSquare);
    SetSubmesh(mesh, 0, {0, 1, 2, 0, 2, 3}, kPrimitiveTriangles);
    SetSubmesh(mesh, 1, {0, 1, 2}, kPrimitiveTriangles);
    // Damage the data behind the mesh: an index past the vertex count, and a second submesh
    // whose range passes the index data.
    SharedMeshData* data = mesh.AcquireSharedMeshData();
    const uint16_t bad = 99;
    std::memcpy(data->indexBuffer.data() + 2 * 4, &bad, 2);
    data->subMeshes[1].firstByte = uint32_t(data->indexBuffer.size()) - 2;
    data->Release();
    ShapeModule shape(kMemParticles);
    MeshShape(shape, mesh, kPlacementTriangle);
    ExpectElements(shape, {{0.5f, 0, 1, 2, 0}});
    ParticleBuffer p(kMemParticles);
    EmitInto(shape, p, 16);
    for (size_t i = 0; i < 16; ++i)
    {
        const Vector3f v = PositionOf(p, i);
        EXPECT_TRUE(v.x >= 0 && v.x <= 1 && v.y >= 0 && v.y <= v.x + 1e-6f) << i << " lies on the one good triangle";
    }
}

TEST_F(ShapeMeshTest, SequentialVerticesWalkTheVertexData)
{
    Mesh& mesh = MakeMeshOf(kSquare);
    SetSubmesh(mesh, 0, {0, 1, 2}, kPrimitiveTriangles); // vertex 3 is in no triangle
    ShapeModule shape(kMemParticles);
    MeshShape(shape, mesh, kPlacementVertex);
    shape.m_MeshSpawn.mode = kMultiModeLoop;
    shape.meshSpawnCounter = 6;
    ParticleBuffer p(kMemParticles);
    EmitInto(shape, p, 4);
    const int expected[4] = {2, 3, 0, 1};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(PositionOf(p, i), kSquare[size_t(expected[i])]) << i;
    EXPECT_EQ(shape.meshSpawnCounter, 10u);

    Mesh& three = MakeMeshOf({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)});
    SetSubmesh(three, 0, {0, 1, 2}, kPrimitiveTriangles);
    MeshShape(shape, three, kPlacementVertex);
    shape.m_MeshSpawn.mode = kMultiModePingPong;
    shape.meshSpawnCounter = 0;
    ParticleBuffer q(kMemParticles);
    EmitInto(shape, q, 6);
    const int bounce[6] = {0, 1, 2, 2, 1, 0};
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(PositionOf(q, i), (Vector3f(float(bounce[i] == 1), float(bounce[i] == 2), 0))) << i;
        // No normals: every particle leaves along shape space's z.
        EXPECT_EQ(q.velocity[2][i], 1.0f) << i;
    }
}

TEST_F(ShapeMeshTest, EdgesAndTrianglesPlaceByWeightWithinTheElement)
{
    Mesh& mesh = MakeMeshOf({Vector3f(0, 0, 0), Vector3f(4, 0, 0), Vector3f(0, 2, 0)});
    SetSubmesh(mesh, 0, {0, 1, 2}, kPrimitiveTriangles);
    ShapeModule shape(kMemParticles);
    MeshShape(shape, mesh, kPlacementEdge);
    // A fixed phase of 0.5 in loop mode: a third of the perimeter parameter per edge, so 1.5
    // is halfway from the second vertex to the third.
    shape.m_MeshSpawn.mode = kMultiModeLoop;
    shape.m_MeshSpawn.phase = shape.m_MeshSpawn.previousPhase = 0.5f;
    ParticleBuffer p(kMemParticles);
    EmitInto(shape, p, 1);
    EXPECT_EQ(PositionOf(p, 0), Vector3f(2, 1, 0));

    // Past the second edge the third runs back to the first vertex: 2.4 is 0.4 of the way, and a
    // normal offset of 0.5 lifts the point along the normal (z without normals).
    Mesh& moved = MakeMeshOf({Vector3f(1, 1, 0), Vector3f(5, 1, 0), Vector3f(1, 3, 0)});
    SetSubmesh(moved, 0, {0, 1, 2}, kPrimitiveTriangles);
    MeshShape(shape, moved, kPlacementEdge);
    shape.m_MeshSpawn.phase = shape.m_MeshSpawn.previousPhase = 0.8f;
    shape.m_MeshNormalOffset = 0.5f;
    ParticleBuffer back(kMemParticles);
    EmitInto(shape, back, 1);
    const Vector3f at = PositionOf(back, 0);
    EXPECT_NEAR(at.x, 1.0f, 1e-5f);
    EXPECT_NEAR(at.y, 0.4f * 1.0f + 0.6f * 3.0f, 1e-5f);
    EXPECT_NEAR(at.z, 0.5f, 1e-6f);
    shape.m_MeshNormalOffset = 0.0f;

    // One large and one tiny triangle: nearly every point in the large one, all inside.
    Mesh& two = MakeMeshOf({Vector3f(0, 0, 0), Vector3f(10, 0, 0), Vector3f(0, 10, 0), Vector3f(20, 0, 0), Vector3f(20.1f, 0, 0), Vector3f(20, 0.1f, 0)});
    SetSubmesh(two, 0, {0, 1, 2, 3, 4, 5}, kPrimitiveTriangles);
    MeshShape(shape, two, kPlacementTriangle);
    ParticleBuffer q(kMemParticles);
    EmitInto(shape, q, 400);
    int large = 0;
    for (size_t i = 0; i < 400; ++i)
    {
        const Vector3f v = PositionOf(q, i);
        if (v.x <= 10.0f)
        {
            ++large;
            EXPECT_LE(v.x + v.y, 10.0f + 1e-4f) << i;
        }
        else
            EXPECT_LE(v.x - 20.0f + v.y, 0.1f + 1e-4f) << i;
    }
    EXPECT_GE(large, 396);
}

TEST_F(ShapeMeshTest, ColoursComeFromVerticesAndAClearStartColourDiesAtBirth)
{
    Mesh& mesh = MakeMeshOf(kSquare);
    const ColorRGBA32 colors[4] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255), ColorRGBA32(0, 0, 255, 255), ColorRGBA32(10, 20, 30, 0)};
    mesh.SetColors32(colors, 4);
    SetSubmesh(mesh, 0, {0, 1, 2, 3}, kPrimitiveLines);
    ShapeModule shape(kMemParticles);
    MeshShape(shape, mesh, kPlacementVertex);
    shape.m_MeshSpawn.mode = kMultiModeLoop;
    ParticleBuffer p(kMemParticles);
    EmitInto(shape, p, 4);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(p.color[i], colors[i].GetUInt32()) << i;
        EXPECT_EQ(p.agePercent[i], 0.0f) << i;
    }
    EXPECT_EQ(p.agePercent[3], kParticleKilledAge) << "the vertex colour's alpha is 0";

    // Without mesh colours the particles stay white, and a start colour without alpha dies too.
    shape.m_UseMeshColors = false;
    shape.BuildMeshElements();
    ParticleBuffer q(kMemParticles);
    EmitInto(shape, q, 4);
    EXPECT_EQ(q.color[3], 0xFFFFFFFFu);
    EXPECT_EQ(q.agePercent[3], 0.0f);
    q.Resize(1);
    q.color[0] = 0x00FFFFFFu;
    shape.PrepareShapeData(0, Matrix4x4f::identity);
    shape.Emit(q, Vector3f(1, 1, 1), EmissionBatch{}, Matrix3x3f(1, 0, 0, 0, 1, 0, 0, 0, 1), 0, false, 1);
    shape.ReleaseShapeData();
    EXPECT_EQ(q.agePercent[0], kParticleKilledAge);
}

TEST_F(ShapeMeshTest, WarningsNameTheirObjects)
{
    ContextLog log;
    // An unreadable mesh: the reference goes, the emission keeps the core's particles.
    Mesh& hidden = MakeMeshOf(kSquare);
    SetSubmesh(hidden, 0, {0, 1, 2}, kPrimitiveTriangles);
    hidden.SetIsReadable(false);
    ShapeModule shape(kMemParticles);
    MeshShape(shape, hidden, kPlacementTriangle);
    EXPECT_EQ(log.With("requires Read/Write Enabled").size(), 1u);
    EXPECT_EQ(shape.m_Mesh.instanceID, 0);
    EXPECT_TRUE(shape.meshElements.empty());

    // A flat mesh in triangle placement warns at every preparation, naming the system; vertex
    // placement does not.
    Mesh& flat = MakeMeshOf({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0)});
    SetSubmesh(flat, 0, {0, 1, 2}, kPrimitiveTriangles);
    MeshShape(shape, flat, kPlacementTriangle);
    for (int update = 0; update < 2; ++update)
    {
        shape.PrepareShapeData(4242, Matrix4x4f::identity);
        shape.ReleaseShapeData();
    }
    const std::vector<Logged> zero = log.With(kZeroArea);
    ASSERT_EQ(zero.size(), 2u);
    EXPECT_EQ(zero[0].instanceID, 4242);
    shape.placementMode = kPlacementVertex;
    shape.PrepareShapeData(4242, Matrix4x4f::identity);
    shape.ReleaseShapeData();
    EXPECT_EQ(log.With(kZeroArea).size(), 2u);

    // An unreadable texture: an error naming it; its pixels are still asked for.
    Texture2D* texture = CreateObjectFromCode<Texture2D>();
    objects.push_back(texture->GetInstanceID());
    texture->SetIsReadable(false);
    shape.m_Texture.instanceID = texture->GetInstanceID();
    shape.PrepareShapeData(4242, Matrix4x4f::identity);
    shape.ReleaseShapeData();
    const std::vector<Logged> unreadable = log.With("Ensure Read/Write is enabled on the Particle System's Texture.");
    ASSERT_EQ(unreadable.size(), 1u);
    EXPECT_EQ(unreadable[0].instanceID, texture->GetInstanceID());
    EXPECT_EQ(unreadable[0].mode & kLogModeError, kLogModeError);
}

namespace
{
// A skinned renderer whose one bone moves everything by (10, 0, 0).
struct FakeSkinnedMeshes : IParticleSkinnedMeshes
{
    Mesh* mesh = nullptr;
    Matrix4x4f bone;
    int32_t boneIndex = 0;
    ParticleSkinningSnapshot snapshot;
    int created = 0, destroyed = 0;
    std::vector<int32_t> records;

    int32_t rendererID = 77;
    Mesh* GetRendererMesh(int32_t id) override { return id == rendererID ? mesh : nullptr; }
    AABB GetLocalBounds(int32_t) override { return AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1)); }
    ParticleSkinningSnapshot* CreateSkinningSnapshot(int32_t, const Matrix4x4f&) override
    {
        ++created;
        records.assign(mesh->GetVertexCount(), boneIndex);
        snapshot.boneCount = 1;
        snapshot.bonesPerVertex = 1;
        snapshot.skinVertexCount = uint32_t(records.size());
        snapshot.skin = records.data();
        snapshot.bones = &bone;
        return &snapshot;
    }
    void DestroySkinningSnapshot(ParticleSkinningSnapshot*) override { ++destroyed; }
    void ApplyBlendShapesX4(const ParticleSkinningSnapshot&, const uint32_t*, Vector3f*, Vector3f*) override {}
};
} // namespace

TEST_F(ShapeMeshTest, SkinnedRenderersArePosedThroughTheirSlot)
{
    Mesh& mesh = MakeMeshOf(kSquare);
    SetSubmesh(mesh, 0, {0, 1, 2, 0, 2, 3}, kPrimitiveTriangles);
    ShapeModule shape(kMemParticles);
    shape.type = kShapeSkinnedMeshRenderer;
    shape.m_SkinnedMeshRenderer.instanceID = 77;
    shape.placementMode = kPlacementVertex;
    shape.m_MeshSpawn.mode = kMultiModeLoop;
    {
        // Nothing installed: nothing resolves.
        ParticleBuffer p(kMemParticles);
        EmitInto(shape, p, 4);
        EXPECT_EQ(PositionOf(p, 1), Vector3f(0, 0, 0));
    }
    FakeSkinnedMeshes fake;
    fake.mesh = &mesh;
    fake.bone.MakeTranslation(Vector3f(10, 0, 0));
    ScopedSlotInstall<IParticleSkinnedMeshes> install(gParticleSkinnedMeshes, &fake);
    ParticleBuffer p(kMemParticles);
    EmitInto(shape, p, 4);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(PositionOf(p, i), kSquare[i] + Vector3f(10, 0, 0)) << i;
    EXPECT_EQ(shape.meshBoundsCenter, Vector3f(1, 2, 3));
    EXPECT_EQ(fake.created, 1);
    EXPECT_EQ(fake.destroyed, 1);
    // A bone index past the bones adds nothing rather than reading past them.
    fake.boneIndex = 5;
    ParticleBuffer q(kMemParticles);
    EmitInto(shape, q, 4);
    EXPECT_EQ(PositionOf(q, 1), Vector3f(0, 0, 0));
}

TEST_F(ShapeMeshTest, ASystemHearsItsMeshChangeAndGoAway)
{
    Mesh* mesh = CreateObjectFromCode<Mesh>(kInitAfterLoadInstantiate);
    mesh->SetVertices(kSquare.data(), 4);
    SetSubmesh(*mesh, 0, {0, 1, 2}, kPrimitiveTriangles);
    GameObject& go = MakeGameObject("emitter");
    ParticleSystem& system = Add<ParticleSystem>(go);
    ShapeModule& shape = MeshShape(system.GetModules().shape, *mesh, kPlacementTriangle);
    ExpectElements(shape, {{0.5f, 0, 1, 2, 0}});
    // New indices: the message rebuilds the table.
    SetSubmesh(*mesh, 0, {0, 1, 2, 0, 2, 3}, kPrimitiveTriangles);
    ExpectElements(shape, {{0.5f, 0, 1, 2, 0}, {0.5f, 0, 2, 3, 0}});
    // Deleted: the next preparation resolves again and finds nothing.
    DeleteObjectInternal(mesh);
    EXPECT_EQ(shape.resolvedMesh, nullptr);
    shape.PrepareShapeData(system.GetInstanceID(), Matrix4x4f::identity);
    EXPECT_EQ(shape.sharedMeshData, nullptr);
    EXPECT_TRUE(shape.meshElements.empty());
    shape.ReleaseShapeData();
}

TEST_F(ShapeMeshTest, TheSystemsConsistencyCheckKeepsTheMaterialIndexOnTheResolvedMesh)
{
    Mesh& mesh = MakeMeshOf(kSquare);
    SetSubmesh(mesh, 0, {0, 1, 2}, kPrimitiveTriangles);
    SetSubmesh(mesh, 1, {0, 2, 3}, kPrimitiveTriangles);
    GameObject& go = MakeGameObject("emitter");
    ParticleSystem& system = Add<ParticleSystem>(go);
    ShapeModule& shape = MeshShape(system.GetModules().shape, mesh, kPlacementTriangle);
    ASSERT_EQ(shape.resolvedMesh, &mesh);
    shape.m_MeshMaterialIndex = 5;
    system.CheckConsistency();
    EXPECT_EQ(shape.m_MeshMaterialIndex, 1);
    shape.m_MeshMaterialIndex = -2;
    system.CheckConsistency();
    EXPECT_EQ(shape.m_MeshMaterialIndex, 0);
    // Without a resolved mesh there is nothing to hold the index to.
    shape.OnMeshDeleted();
    shape.m_MeshMaterialIndex = 5;
    system.CheckConsistency();
    EXPECT_EQ(shape.m_MeshMaterialIndex, 5);
}

TEST_F(ShapeMeshTest, ADestroyedSystemLeavesItsMeshsUsersWhileARenderJobStillHoldsItsModules)
{
    Mesh& mesh = MakeMeshOf(kSquare);
    SetSubmesh(mesh, 0, {0, 1, 2}, kPrimitiveTriangles);
    ParticleSystem* system = CreateObjectFromCode<ParticleSystem>(kInitAfterLoadInstantiate, kMemParticles);
    ShapeModule& shape = MeshShape(system->GetModules().shape, mesh, kPlacementTriangle);
    ASSERT_TRUE(shape.meshUserNode.IsLinked());
    ParticleBuffer* particles = &system->GetParticles();
    particles->AddRef(); // as a geometry job does before it is scheduled
    DeleteObjectInternal(system);
    // Still linked, the mesh's next message would reach the destroyed system.
    ASSERT_FALSE(shape.meshUserNode.IsLinked());
    SetSubmesh(mesh, 0, {0, 1, 2, 0, 2, 3}, kPrimitiveTriangles);
    ParticleSystem::ReleaseParticleData(particles);
}

TEST_F(ShapeMeshTest, RendererMaterialsColourTheirSubmeshes)
{
    Mesh& mesh = MakeMeshOf(kSquare);
    SetSubmesh(mesh, 0, {0, 1, 2}, kPrimitiveTriangles);
    SetSubmesh(mesh, 1, {0, 2, 3}, kPrimitiveTriangles);
    MeshRenderer& renderer = MakeMeshRenderer("shape", &mesh);
    Material* colored = CreateObjectFromCode<Material>();
    Material* tinted = CreateObjectFromCode<Material>();
    objects.push_back(colored->GetInstanceID());
    objects.push_back(tinted->GetInstanceID());
    colored->SetColor(ResolveFastPropertyName("_Color"), ColorRGBAf(1, 0, 0, 1));
    tinted->SetColor(ResolveFastPropertyName("_TintColor"), ColorRGBAf(0, 1, 0, 0.5f));
    renderer.SetMaterialCount(2);
    renderer.SetMaterialInstanceID(colored->GetInstanceID(), 0);
    renderer.SetMaterialInstanceID(tinted->GetInstanceID(), 1);
    ASSERT_EQ(renderer.GetCachedMesh(), &mesh);

    ShapeModule shape(kMemParticles);
    shape.type = kShapeMeshRenderer;
    shape.m_MeshRenderer.instanceID = renderer.GetInstanceID();
    shape.placementMode = kPlacementTriangle;
    ParticleBuffer p(kMemParticles);
    EmitInto(shape, p, 64);
    ASSERT_EQ(shape.submeshColors.size(), 2u);
    const uint32_t red = 0xFF0000FFu, green = 0x8000FF00u; // alpha 0.5 x 255 + 0.5 truncates to 128
    EXPECT_EQ(shape.submeshColors[0], red);
    EXPECT_EQ(shape.submeshColors[1], green);

    // A skinned renderer's materials colour its mesh's submeshes the same way.
    {
        SkinnedMeshRenderer& skinned = Add<SkinnedMeshRenderer>(MakeGameObject("skinned"));
        skinned.SetMaterialCount(1);
        skinned.SetMaterialInstanceID(tinted->GetInstanceID(), 0);
        FakeSkinnedMeshes fake;
        fake.mesh = &mesh;
        fake.rendererID = skinned.GetInstanceID();
        ScopedSlotInstall<IParticleSkinnedMeshes> install(gParticleSkinnedMeshes, &fake);
        ShapeModule skinnedShape(kMemParticles);
        skinnedShape.type = kShapeSkinnedMeshRenderer;
        skinnedShape.m_SkinnedMeshRenderer.instanceID = skinned.GetInstanceID();
        skinnedShape.placementMode = kPlacementTriangle;
        ParticleBuffer q(kMemParticles);
        EmitInto(skinnedShape, q, 4);
        ASSERT_EQ(skinnedShape.submeshColors.size(), 2u);
        EXPECT_EQ(skinnedShape.submeshColors[0], green);
        EXPECT_EQ(skinnedShape.submeshColors[1], 0xFFFFFFFFu) << "past the renderer's materials: white";
    }
    // Without vertex colours each particle takes its triangle's material colour: the first
    // triangle lies below the diagonal, the second above it.
    for (size_t i = 0; i < 64; ++i)
    {
        const Vector3f v = PositionOf(p, i);
        EXPECT_EQ(p.color[i], v.x >= v.y ? red : green) << i;
    }
}
