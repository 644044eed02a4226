#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Renderer/Tests/RendererTestSupport.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Math/Random.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/Rendering/ParticleMeshWriters.h"
#include "Runtime/ParticleSystem/Rendering/ParticleQuadWriters.h"
#include "Runtime/ParticleSystem/Rendering/ParticleSorting.h"
#include "Runtime/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/Tests/ParticleTestRandom.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

namespace
{
typedef ParticleSystemVertexStream S;

// Particles at rest, unrotated, of size 1 and colour 0x80402010, with seeds 3 + i.
struct MeshStore
{
    ParticleBuffer p{kMemParticles};
    explicit MeshStore(size_t n)
    {
        p.Reserve(n + 4);
        p.Resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            for (int a = 0; a < 3; ++a)
                p.position[a][i] = p.velocity[a][i] = p.animatedVelocity[a][i] = 0.0f;
            p.rotation[2][i] = 0.0f;
            p.size[0][i] = 1.0f;
            p.color[i] = 0x80402010u;
            p.randomSeed[i] = 3u + uint32_t(i);
            p.agePercent[i] = 10.0f;
            p.invStartLifetime[i] = 1.0f;
        }
    }
};

// World alignment, no flip or pivot, a layout of the given streams.
ParticleRendererSettings PlainSettings(std::initializer_list<S> streams)
{
    ParticleRendererSettings s{};
    s.m_RenderAlignment = kParticleAlignWorld;
    s.m_AllowRoll = true;
    size_t n = 0;
    for (S stream : streams)
        s.m_ActiveVertexStreams[n++] = uint8_t(stream);
    s.m_ActiveVertexStreams[n] = kParticleStreamEnd;
    return s;
}

ParticleRenderData PlainFrame()
{
    ParticleRenderData d{};
    SetParticleRenderMatrices(d, Matrix4x4f::identity, Quaternionf(0, 0, 0, 1), Matrix4x4f::identity, Quaternionf(0, 0, 0, 1));
    d.scale = Vector3f(1, 1, 1);
    return d;
}

class ParticleMeshWriterTest : public RendererTest
{
protected:
    Mesh& MakeMesh(const std::vector<Vector3f>& positions, const std::vector<uint32_t>& indices)
    {
        Mesh* mesh = CreateObjectFromCode<Mesh>(kInitAfterLoadInstantiate);
        objects.push_back(mesh->GetInstanceID());
        mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        EXPECT_TRUE(mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, 0));
        return *mesh;
    }
    // A list of the meshes as the gatherer would make it, without a renderer.
    static ParticleMeshList ListOf(std::initializer_list<Mesh*> meshes)
    {
        ParticleMeshList list;
        for (Mesh* mesh : meshes)
        {
            ParticleMeshEntry& e = list.meshes[list.meshCount++];
            e.meshData = mesh->AcquireSharedMeshData();
            e.indices = e.meshData->indexBuffer.data();
            e.indexFormat = e.meshData->indexFormat;
            e.indexCount = int32_t(e.meshData->indexBuffer.size() / e.meshData->GetIndexSize());
        }
        return list;
    }
    static std::vector<Vector3f> Positions(const std::vector<uint8_t>& bytes, size_t count, size_t stride)
    {
        std::vector<Vector3f> out(count);
        for (size_t k = 0; k < count; ++k)
            std::memcpy(&out[k].x, bytes.data() + k * stride, 12);
        return out;
    }
};

void ExpectNear(const Vector3f& a, const Vector3f& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}
} // namespace

TEST_F(ParticleMeshWriterTest, WithoutWideIndicesTheParticleWhoseMeshNoLongerFitsAndAllLaterOnesAreLeftOut)
{
    // 600 vertices a mesh: 109 particles take 65400, the 110th would reach 66000 >= 65535.
    std::vector<Vector3f> positions(600, Vector3f(0, 0, 0));
    std::vector<uint32_t> indices(600);
    for (uint32_t k = 0; k < 600; ++k)
        indices[k] = k;
    Mesh& mesh = MakeMesh(positions, indices);
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool had32 = caps.has32BitIndexBuffers;
    caps.has32BitIndexBuffers = false;

    GameObject& go = MakeGameObject("meshes");
    Add<ParticleSystem>(go);
    ParticleSystemRenderer& renderer = Add<ParticleSystemRenderer>(go);
    renderer.ResetToDefaults();
    renderer.m_Mesh[0] = PPtr<Mesh>(mesh.GetInstanceID());
    renderer.UpdateCachedMeshes();
    MeshStore s(200);
    ParticleMeshList list;
    {
        ScopedLogCapture log;
        EXPECT_TRUE(GatherParticleMeshData(renderer, list, s.p, 0));
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find("Mesh particle system has too many vertices - some particles will be ignored (120000 exceeds limit of 65535)"),
                  std::string::npos);
    }
    EXPECT_EQ(list.totalVertexCount, 109u * 600);
    EXPECT_EQ(list.totalIndexCount, 109u * 600);
    EXPECT_EQ(list.indexFormat, 0);

    const ParticleRendererSettings settings = PlainSettings({S::Position});
    std::vector<uint8_t> vertices(12 * 200 * 600, 0xAB), out(2 * 200 * 600, 0xCD);
    ParticleRenderScratch scratch;
    WriteMeshParticles(list, PlainFrame(), s.p, scratch, settings, ParticleSheetSettings(), vertices.data(), out.data());
    EXPECT_EQ(vertices[12 * 65400 - 1], 0x00) << "the last written vertex is the 109th particle's";
    EXPECT_EQ(vertices[12 * 65400], 0xAB) << "no part of the 110th";
    uint16_t last;
    std::memcpy(&last, out.data() + 2 * (65400 - 1), 2);
    EXPECT_EQ(last, 65399);
    EXPECT_EQ(out[2 * 65400], 0xCD);
    ReleaseParticleMeshList(list);

    // A mesh of 65535 vertices reaches the limit alone: not even the first particle fits, and
    // with nothing counted nothing is logged.
    Mesh& whole = MakeMesh(std::vector<Vector3f>(65535, Vector3f(0, 0, 0)), {0, 1, 2});
    renderer.m_Mesh[0] = PPtr<Mesh>(whole.GetInstanceID());
    renderer.UpdateCachedMeshes();
    {
        ScopedLogCapture log;
        EXPECT_TRUE(GatherParticleMeshData(renderer, list, s.p, 0));
        EXPECT_TRUE(log.lines.empty());
    }
    EXPECT_EQ(list.totalVertexCount, 0u);
    EXPECT_EQ(list.totalIndexCount, 0u);
    // The writer stops at the same particle: nothing is written.
    std::fill(vertices.begin(), vertices.end(), 0xAB);
    WriteMeshParticles(list, PlainFrame(), s.p, scratch, settings, ParticleSheetSettings(), vertices.data(), out.data());
    EXPECT_EQ(vertices[0], 0xAB);
    ReleaseParticleMeshList(list);
    caps.has32BitIndexBuffers = had32;
}

TEST_F(ParticleMeshWriterTest, ALaterMeshThatNeedsWideIndicesWidensTheDestination)
{
    // A 3-vertex first mesh keeps 16-bit indices for 100 particles (300 < 65536); the second,
    // of 1000 vertices, needs 100000 and so 32-bit ones on a device that has them.
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool had32 = caps.has32BitIndexBuffers;
    caps.has32BitIndexBuffers = true;
    Mesh& small = MakeMesh({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}, {0, 1, 2});
    std::vector<Vector3f> positions(1000, Vector3f(0, 0, 0));
    std::vector<uint32_t> indices(999);
    for (uint32_t k = 0; k < 999; ++k)
        indices[k] = k;
    Mesh& large = MakeMesh(positions, indices);
    GameObject& go = MakeGameObject("two meshes");
    Add<ParticleSystem>(go);
    ParticleSystemRenderer& renderer = Add<ParticleSystemRenderer>(go);
    renderer.ResetToDefaults();
    renderer.m_Mesh[0] = PPtr<Mesh>(small.GetInstanceID());
    renderer.m_Mesh[1] = PPtr<Mesh>(large.GetInstanceID());
    renderer.UpdateCachedMeshes();
    MeshStore s(100);
    ParticleMeshList list;
    EXPECT_TRUE(GatherParticleMeshData(renderer, list, s.p, 0));
    ASSERT_EQ(list.meshCount, 2);
    EXPECT_EQ(list.indexFormat, 1);
    ReleaseParticleMeshList(list);
    caps.has32BitIndexBuffers = had32;
}

TEST_F(ParticleMeshWriterTest, VelocityAlignmentAtRestIsTheIdentityAndStraightUpFallsBackToX)
{
    MeshStore s(1);
    s.p.position[0][0] = 1;
    s.p.position[1][0] = 2;
    s.p.position[2][0] = 3;
    MeshParticleTransform m;
    Vector3f normal[3];
    CalculateMeshParticleTransformVelocity(m, normal, Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0, Matrix4x4f::identity, Vector3f(1, 1, 1), s.p, false, 0.0f);
    ExpectNear(m.column[0], Vector3f(1, 0, 0));
    ExpectNear(m.column[1], Vector3f(0, 1, 0));
    ExpectNear(m.column[2], Vector3f(0, 0, 1));
    ExpectNear(m.translation, Vector3f(1, 2, 3));

    // f = +y, r = (0, 1, 0) x f = 0 falls back to +x, u = f x r = -z.
    s.p.velocity[1][0] = 5.0f;
    CalculateMeshParticleTransformVelocity(m, normal, Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0, Matrix4x4f::identity, Vector3f(1, 1, 1), s.p, false, 0.0f);
    ExpectNear(m.column[0], Vector3f(1, 0, 0));
    ExpectNear(m.column[1], Vector3f(0, 0, -1));
    ExpectNear(m.column[2], Vector3f(0, 1, 0));
}

TEST_F(ParticleMeshWriterTest, FlipMirrorsTheMeshButNotItsNormalsAndThePivotMovesItAlongItsDepth)
{
    MeshStore s(1);
    s.p.size[0][0] = 2.0f;
    const Vector3f identity[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    MeshParticleTransform m;
    Vector3f normal[3];
    CalculateMeshParticleTransform(m, normal, Vector3f(0, 0, 0), Vector3f(1, 0, 0), 0, Matrix4x4f::identity, Vector3f(1, 1, 1), s.p, false, 0.0f, identity);
    ExpectNear(m.column[0], Vector3f(-2, 0, 0));
    ExpectNear(normal[0], Vector3f(1, 0, 0));
    ExpectNear(m.column[1], Vector3f(0, 2, 0));

    // Even odds on every axis: axis k flips when 0.5 exceeds draw k of the generator seeded
    // with the particle's seed - 296801343.
    MeshStore odds(8);
    int flipped = 0;
    for (size_t i = 0; i < 8; ++i)
    {
        CalculateMeshParticleTransform(m, normal, Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f), i, Matrix4x4f::identity, Vector3f(1, 1, 1), odds.p, false, 0.0f,
                                       identity);
        for (int k = 0; k < 3; ++k)
        {
            const bool flip = 0.5f > SeededParticleRandomDraw(odds.p.randomSeed[i] - 296801343u, k + 1);
            Vector3f axis(0, 0, 0);
            axis[k] = flip ? -1.0f : 1.0f;
            ExpectNear(m.column[k], axis);
            flipped += flip ? 1 : 0;
        }
    }
    EXPECT_GT(flipped, 0);
    EXPECT_LT(flipped, 24);

    // Meshes 2 units deep and pivot (0, 0, 1): every vertex moves by -2 mesh units in z,
    // sized with the mesh (x 2).
    ParticleRendererSettings settings = PlainSettings({S::Position});
    settings.m_Pivot = Vector3f(0, 0, 1);
    settings.m_MeshBoundsMin = Vector3f(-1, -1, -1);
    settings.m_MeshBoundsMax = Vector3f(1, 1, 1);
    Mesh& mesh = MakeMesh({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}, {0, 1, 2});
    ParticleMeshList list = ListOf({&mesh});
    std::vector<uint8_t> vertices(3 * 12), indices(3 * 2);
    ParticleRenderScratch scratch;
    WriteMeshParticles(list, PlainFrame(), s.p, scratch, settings, ParticleSheetSettings(), vertices.data(), indices.data());
    const std::vector<Vector3f> at = Positions(vertices, 3, 12);
    ExpectNear(at[0], Vector3f(0, 0, -4));
    ExpectNear(at[1], Vector3f(2, 0, -4));

    // A dead particle still in the store collapses onto its position.
    s.p.agePercent[0] = 100.0f;
    s.p.position[0][0] = 7.0f;
    WriteMeshParticles(list, PlainFrame(), s.p, scratch, settings, ParticleSheetSettings(), vertices.data(), indices.data());
    for (const Vector3f& v : Positions(vertices, 3, 12))
        ExpectNear(v, Vector3f(7, 0, 0));
    ReleaseParticleMeshList(list);
}

TEST_F(ParticleMeshWriterTest, MeshesWithoutColoursTakeTheParticleColourAndUnlistedNormalsAreLeftOut)
{
    Mesh& mesh = MakeMesh({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}, {0, 1, 2});
    ParticleMeshList list = ListOf({&mesh});
    MeshStore s(2);
    s.p.position[0][1] = 10.0f;
    const ParticleRendererSettings settings = PlainSettings({S::Position, S::Normal, S::Color});
    std::vector<uint8_t> vertices(2 * 3 * 28), indices(2 * 3 * 2);
    ParticleRenderScratch scratch;
    const uint32_t colors[2] = {0x80402010u, 0xFF00FF00u};
    scratch.colors = const_cast<uint32_t*>(colors);
    WriteMeshParticles(list, PlainFrame(), s.p, scratch, settings, ParticleSheetSettings(), vertices.data(), indices.data());
    uint32_t c0, c1;
    float n[3];
    std::memcpy(&c0, vertices.data() + 24, 4);
    std::memcpy(&c1, vertices.data() + 3 * 28 + 24, 4);
    std::memcpy(n, vertices.data() + 12, 12);
    EXPECT_EQ(c0, 0x80402010u) << "(255 + 1) x c >> 8 is c";
    EXPECT_EQ(c1, 0xFF00FF00u);
    EXPECT_EQ(std::vector<float>(n, n + 3), (std::vector<float>{0, 0, 0})) << "a mesh without normals";
    float second[3];
    std::memcpy(second, vertices.data() + 3 * 28, 12);
    EXPECT_FLOAT_EQ(second[0], 10.0f);
    uint16_t idx[6];
    std::memcpy(idx, indices.data(), 12);
    EXPECT_EQ(std::vector<uint16_t>(idx, idx + 6), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
    ReleaseParticleMeshList(list);
}

TEST_F(ParticleMeshWriterTest, VerticesAreTheTransformsSumsToTheBitAndNothingIsWrittenPastTheLast)
{
    // Meshes of 3 and 13 vertices: the positions-alone copy takes eight vertices a step where
    // the processor has the wide lanes, then four, and the rest one by one.
    std::vector<Vector3f> positions = {Vector3f(0.3f, -1.7f, 2.1f), Vector3f(1.1f, 0.9f, -0.4f), Vector3f(-2.5f, 0.6f, 0.8f)};
    std::vector<Vector3f> normals = {Vector3f(0.6f, 0.8f, 0.0f), Vector3f(0.0f, -0.28f, 0.96f), Vector3f(-1.0f, 0.0f, 0.0f)};
    Mesh& small = MakeMesh(positions, {0, 1, 2});
    small.SetNormals(normals.data(), uint32_t(normals.size()));
    std::vector<Vector3f> positions13 = positions, normals13 = normals;
    for (int k = 0; k < 10; ++k)
    {
        positions13.push_back(Vector3f(0.7f * float(k) - 1.9f, 1.3f - 0.45f * float(k), 0.1f * float(k * k) - 0.55f));
        normals13.push_back(normals[size_t(k % 3)]);
    }
    Mesh& large = MakeMesh(positions13, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 1});
    large.SetNormals(normals13.data(), uint32_t(normals13.size()));
    MeshStore s(2);
    for (size_t i = 0; i < 2; ++i)
    {
        s.p.position[0][i] = 1.3f + float(i);
        s.p.position[1][i] = -0.7f;
        s.p.position[2][i] = 4.9f * float(i + 1);
        s.p.rotation[2][i] = 0.37f + 1.9f * float(i);
        s.p.size[0][i] = 0.83f + 0.5f * float(i);
    }
    const Vector3f identity[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    struct Case
    {
        const char* name;
        bool withNormals, large;
    };
    for (const Case c : {Case{"positions alone", false, false}, Case{"positions and normals", true, false}, Case{"positions alone, 13 vertices", false, true},
                         Case{"positions and normals, 13 vertices", true, true}})
    {
        const std::vector<Vector3f>& at = c.large ? positions13 : positions;
        const std::vector<Vector3f>& turnedNormals = c.large ? normals13 : normals;
        ParticleMeshList list = ListOf({c.large ? &large : &small});
        const ParticleRendererSettings settings = c.withNormals ? PlainSettings({S::Position, S::Normal}) : PlainSettings({S::Position});
        const size_t n = at.size(), stride = c.withNormals ? 24 : 12, bytes = 2 * n * stride;
        std::vector<uint8_t> expected(bytes + 16, 0xAB);
        for (size_t i = 0; i < 2; ++i)
        {
            MeshParticleTransform m;
            Vector3f normal[3];
            CalculateMeshParticleTransform(m, normal, Vector3f(0, 0, 0), Vector3f(0, 0, 0), i, Matrix4x4f::identity, Vector3f(1, 1, 1), s.p, false, 0.0f, identity);
            for (size_t j = 0; j < n; ++j)
            {
                const Vector3f& v = at[j];
                const float sum[3] = {m.translation.x + m.column[0].x * v.x + m.column[1].x * v.y + m.column[2].x * v.z,
                                      m.translation.y + m.column[0].y * v.x + m.column[1].y * v.y + m.column[2].y * v.z,
                                      m.translation.z + m.column[0].z * v.x + m.column[1].z * v.y + m.column[2].z * v.z};
                uint8_t* vertex = expected.data() + (i * n + j) * stride;
                std::memcpy(vertex, sum, 12);
                if (c.withNormals)
                {
                    const Vector3f& w = turnedNormals[j];
                    const Vector3f turned = normal[0] * w.x + normal[1] * w.y + normal[2] * w.z;
                    std::memcpy(vertex + 12, &turned.x, 12);
                }
            }
        }
        std::vector<uint8_t> vertices(bytes + 16, 0xAB), indices(2 * 15 * 4);
        ParticleRenderScratch scratch;
        WriteMeshParticles(list, PlainFrame(), s.p, scratch, settings, ParticleSheetSettings(), vertices.data(), indices.data());
        EXPECT_EQ(std::memcmp(vertices.data(), expected.data(), bytes), 0) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(vertices.begin() + ptrdiff_t(bytes), vertices.end()), std::vector<uint8_t>(16, 0xAB)) << c.name << ": past the last vertex";
        ReleaseParticleMeshList(list);
    }
}

TEST_F(ParticleMeshWriterTest, TransformsFourAtATimeAreTheOneByOneTransformsToTheBit)
{
    // Eleven particles, so two groups of four and three alone, through the writer; each vertex
    // against the sums of that particle's transform taken alone, with its turned normal.
    const std::vector<Vector3f> positions = {Vector3f(0.3f, -1.7f, 2.1f), Vector3f(1.1f, 0.9f, -0.4f), Vector3f(-2.5f, 0.6f, 0.8f)};
    const std::vector<Vector3f> normals = {Vector3f(0.6f, 0.8f, 0.0f), Vector3f(0.0f, -0.28f, 0.96f), Vector3f(-1.0f, 0.0f, 0.0f)};
    Mesh& mesh = MakeMesh(positions, {0, 1, 2});
    mesh.SetNormals(normals.data(), uint32_t(normals.size()));
    constexpr size_t kCount = 11;
    struct Case
    {
        const char* name;
        void (*adjust)(ParticleBuffer&, ParticleRendererSettings&, ParticleRenderData&);
        bool sorted;
    };
    const Case cases[] = {
        {"world", [](ParticleBuffer&, ParticleRendererSettings&, ParticleRenderData&) {}, false},
        {"rotation axes, one of them zero",
         [](ParticleBuffer& p, ParticleRendererSettings&, ParticleRenderData&) {
             p.EnableRotationAxis();
             for (size_t i = 0; i < kCount; ++i)
             {
                 p.rotationAxis[0][i] = 0.3f * float(i) - 1.0f;
                 p.rotationAxis[1][i] = 0.7f;
                 p.rotationAxis[2][i] = float(i % 3) - 1.0f;
             }
             p.rotationAxis[0][5] = p.rotationAxis[1][5] = p.rotationAxis[2][5] = 0.0f;
         },
         false},
        {"current 3D sizes, flips, dead particles and a pivot",
         [](ParticleBuffer& p, ParticleRendererSettings& s, ParticleRenderData&) {
             p.EnableSize3D();
             p.EnableCurrentSize();
             for (size_t i = 0; i < kCount; ++i)
                 for (int a = 0; a < 3; ++a)
                     p.currentSize[a][i] = 0.4f + 0.1f * float(a) + 0.05f * float(i);
             p.agePercent[2] = 100.0f;
             p.agePercent[9] = 250.0f;
             s.m_Flip = Vector3f(0.5f, 0.3f, 0.8f);
             s.m_Pivot = Vector3f(0.25f, -0.5f, 1.0f);
             s.m_MeshBoundsMin = Vector3f(-1, -2, -0.5f);
             s.m_MeshBoundsMax = Vector3f(1, 2, 0.5f);
         },
         false},
        {"view alignment without roll, a moved system, sorted",
         [](ParticleBuffer&, ParticleRendererSettings& s, ParticleRenderData& f) {
             Matrix4x4f view;
             view.MakeTranslationRotation(Vector3f(1, 2, 3), Quaternionf(0.1f, 0.3f, -0.2f, 0.927362f));
             SetParticleRenderMatrices(f, view, Quaternionf(0.1f, 0.3f, -0.2f, 0.927362f), Matrix4x4f::identity, Quaternionf(0, 0, 0, 1));
             f.systemMatrix.MakeTranslationRotationScale(Vector3f(-4, 0.5f, 2), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f(2, 0.5f, 1.5f));
             f.scale = Vector3f(2, 0.5f, 1.5f);
             s.m_RenderAlignment = kParticleAlignView;
             s.m_AllowRoll = false;
         },
         true},
        {"a turn of an odd 2^22 + 1 turns, beyond the adder",
         [](ParticleBuffer& p, ParticleRendererSettings&, ParticleRenderData&) { p.rotation[2][6] = 52707192.0f; }, false},
    };
    for (const Case& c : cases)
    {
        MeshStore s(kCount);
        for (size_t i = 0; i < kCount; ++i)
        {
            s.p.position[0][i] = 1.3f + 0.7f * float(i);
            s.p.position[1][i] = -0.7f * float(i % 4);
            s.p.position[2][i] = 4.9f - 0.3f * float(i);
            s.p.rotation[2][i] = 0.37f + 1.9f * float(i);
            s.p.size[0][i] = 0.83f + 0.1f * float(i);
        }
        ParticleRendererSettings settings = PlainSettings({S::Position, S::Normal});
        ParticleRenderData frame = PlainFrame();
        c.adjust(s.p, settings, frame);
        ParticleRenderScratch scratch;
        std::vector<ParticleSortEntry> order(kCount);
        for (uint32_t d = 0; d < kCount; ++d)
            order[d] = ParticleSortEntry{c.sorted ? (d * 4u) % uint32_t(kCount) : d, 0.0f};
        scratch.sortEntries = c.sorted ? order.data() : nullptr;

        // The basis, roll and pivot as the writer takes them from the settings.
        const bool view = settings.m_RenderAlignment == kParticleAlignView;
        const Vector3f basis[3] = {view ? frame.cameraToWorld.GetAxisX() : Vector3f(1, 0, 0), view ? frame.cameraToWorld.GetAxisY() : Vector3f(0, 1, 0),
                                   view ? -frame.cameraToWorld.GetAxisZ() : Vector3f(0, 0, 1)};
        const float roll = view ? ComputeCameraRoll(frame.cameraRotation) : 0.0f;
        const Vector3f &lo = settings.m_MeshBoundsMin, &hi = settings.m_MeshBoundsMax;
        const Vector3f pivot(settings.m_Pivot.x * (hi.x - lo.x), settings.m_Pivot.y * (hi.y - lo.y), -settings.m_Pivot.z * (hi.z - lo.z));
        std::vector<uint8_t> expected(kCount * 3 * 24);
        for (size_t d = 0; d < kCount; ++d)
        {
            MeshParticleTransform m;
            Vector3f normal[3];
            CalculateMeshParticleTransform(m, normal, pivot, settings.m_Flip, order[d].index, frame.systemMatrix, frame.scale, s.p, false, roll, basis);
            for (size_t j = 0; j < 3; ++j)
            {
                const Vector3f& v = positions[j];
                const Vector3f at = m.translation + m.column[0] * v.x + m.column[1] * v.y + m.column[2] * v.z;
                const Vector3f turned = normal[0] * normals[j].x + normal[1] * normals[j].y + normal[2] * normals[j].z;
                std::memcpy(expected.data() + (d * 3 + j) * 24, &at.x, 12);
                std::memcpy(expected.data() + (d * 3 + j) * 24 + 12, &turned.x, 12);
            }
        }
        ParticleMeshList list = ListOf({&mesh});
        std::vector<uint8_t> vertices(expected.size(), 0xAB), indices(kCount * 3 * 2);
        WriteMeshParticles(list, frame, s.p, scratch, settings, ParticleSheetSettings(), vertices.data(), indices.data());
        ReleaseParticleMeshList(list);
        for (size_t k = 0; k < vertices.size(); ++k)
            if (vertices[k] != expected[k])
            {
                ADD_FAILURE() << c.name << ": first different byte " << k << " (particle " << k / 72 << ", vertex " << k % 72 / 24 << ")";
                break;
            }
    }
}

TEST(ParticleMeshIndices, WholeTrianglesAreOffsetAndALeftoverRepeatsTheLastIndex)
{
    const uint16_t in16[7] = {0, 1, 2, 2, 1, 3, 9};
    uint16_t out16[8] = {};
    EXPECT_EQ(CopyMeshParticleIndices(out16, in16, 7, 10), out16 + 7);
    EXPECT_EQ(std::vector<uint16_t>(out16, out16 + 8), (std::vector<uint16_t>{10, 11, 12, 12, 11, 13, 13, 0}));
    // 32-bit sources into a 16-bit destination keep the low 16 bits.
    const uint32_t in32[3] = {0, 1, 2};
    uint16_t narrow[3];
    CopyMeshParticleIndices(narrow, in32, 3, 65535);
    EXPECT_EQ(std::vector<uint16_t>(narrow, narrow + 3), (std::vector<uint16_t>{65535, 0, 1}));
    uint32_t wide[2] = {7, 7};
    CopyMeshParticleIndices(wide, in16, 2, 5); // no whole triangle: both filled with the base
    EXPECT_EQ(std::vector<uint32_t>(wide, wide + 2), (std::vector<uint32_t>{5, 5}));
}

namespace
{
// Lists long enough for whole steps of every width, then single ones and a leftover pair: each
// written index the source's plus the base, kept to the destination's width, and one past the
// count untouched.
template <class In, class Out>
void ExpectLongListOffset(uint32_t base)
{
    constexpr int32_t kCount = 41;
    std::vector<In> in(kCount);
    for (int32_t j = 0; j < kCount; ++j)
        in[size_t(j)] = In(uint32_t(j) * 977u + 40000u * uint32_t(sizeof(In) == 4));
    std::vector<Out> out(kCount + 1, Out(0x5A5A5A5Au)), want(kCount + 1, Out(0x5A5A5A5Au));
    for (int32_t j = 0; j < 39; ++j)
        want[size_t(j)] = Out(uint32_t(in[size_t(j)]) + base);
    want[39] = want[40] = want[38];
    EXPECT_EQ(CopyMeshParticleIndices(out.data(), in.data(), kCount, base), out.data() + kCount);
    EXPECT_EQ(out, want) << sizeof(In) << " to " << sizeof(Out);
}
} // namespace

TEST(ParticleMeshIndices, LongListsAreOffsetAtEveryWidth)
{
    ExpectLongListOffset<uint16_t, uint32_t>(70000u);
    ExpectLongListOffset<uint32_t, uint32_t>(4000000000u);
    ExpectLongListOffset<uint16_t, uint16_t>(30000u);
    ExpectLongListOffset<uint32_t, uint16_t>(65000u);
}

TEST_F(ParticleMeshWriterTest, EachParticleKeepsTheMeshItsSeedPicks)
{
    Mesh& a = MakeMesh({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}, {0, 1, 2});
    Mesh& b = MakeMesh({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)}, {0, 1, 2, 2, 1, 3});
    ParticleMeshList list = ListOf({&a, &b});
    MeshStore s(16);
    for (size_t i = 0; i < 16; ++i)
    {
        Rand random(s.p.randomSeed[i] - 1135456673u);
        EXPECT_EQ(ChooseParticleMeshIndex(list, s.p, i), int32_t(random.GetUInt() % 2)) << i;
    }
    ReleaseParticleMeshList(list);
}

TEST_F(ParticleMeshWriterTest, SheetChannelsShowTheFrameAndTheNextOneWithTheBlend)
{
    // A 4 x 2 grid, channels 0 and 1 animated, frame value 7.5: channel 0 shows frame 7 (row 1,
    // column 3), channel 1 frame 8 (row 2, column 0, below the sheet), blend 0.5, frame 7.5.
    // The mesh has one texture channel, which channel 1 repeats.
    Mesh& mesh = MakeMesh({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}, {0, 1, 2});
    const float uvs[6] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    mesh.SetUVs(0, uvs, 2, 3);
    ParticleMeshList list = ListOf({&mesh});
    MeshStore s(1);
    ParticleRendererSettings settings = PlainSettings({S::Position, S::TexCoord0, S::TexCoord1});
    settings.m_TexCoordCount = 2;
    ParticleRenderData frame = PlainFrame();
    frame.frameCount = 8.0f;
    frame.flags = 4u | 2u << kParticleFlagTilesYShift | 3u << kParticleFlagUVChannelShift | kParticleFlagSheetAnimated;
    float sheetValue = 7.5f / 8.0f;
    ParticleRenderScratch scratch;
    scratch.sheetFrames = &sheetValue;
    std::vector<float> out(3 * 9, -1.0f);
    std::vector<uint16_t> indices(3);
    WriteMeshParticles(list, frame, s.p, scratch, settings, ParticleSheetSettings(), reinterpret_cast<uint8_t*>(out.data()),
                       reinterpret_cast<uint8_t*>(indices.data()));
    EXPECT_EQ(std::vector<float>(out.begin() + 3, out.begin() + 9), (std::vector<float>{0.875f, 0.25f, 0.125f, -0.25f, 0.5f, 7.5f}));
    ReleaseParticleMeshList(list);
}

TEST_F(ParticleMeshWriterTest, InstanceRecordsRunMeshByMeshInDrawOrderWithTransformColourAndFrame)
{
    Mesh& a = MakeMesh({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}, {0, 1, 2});
    Mesh& b = MakeMesh({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)}, {0, 1, 2, 2, 1, 3});
    ParticleMeshList list = ListOf({&a, &b});
    list.useInstancing = true;
    list.instanceStride = 56;
    MeshStore s(12);
    std::vector<int32_t> pick(12);
    for (size_t i = 0; i < 12; ++i)
    {
        s.p.position[0][i] = float(i);
        s.p.size[0][i] = 0.5f + float(i);
        pick[i] = ChooseParticleMeshIndex(list, s.p, i);
        ++list.meshes[pick[i]].instanceCount;
    }
    ASSERT_GT(list.meshes[0].instanceCount, 0);
    ASSERT_GT(list.meshes[1].instanceCount, 0) << "both meshes picked by these seeds";
    std::vector<uint32_t> colors(12);
    std::vector<float> frames(12);
    for (size_t i = 0; i < 12; ++i)
    {
        colors[i] = 0x01020300u + uint32_t(i);
        frames[i] = float(i) / 16.0f;
    }
    ParticleRenderScratch scratch;
    scratch.colors = colors.data();
    scratch.sheetFrames = frames.data();
    ParticleRenderData frame = PlainFrame();
    frame.frameCount = 8.0f;
    const ParticleRendererSettings settings = PlainSettings({S::Position, S::Color, S::FrameIndex});
    std::vector<uint8_t> records(12 * 56, 0xEE);
    WriteMeshParticles(list, frame, s.p, scratch, settings, ParticleSheetSettings(), records.data(), nullptr);

    // Mesh 0's particles fill the first slots in store order, mesh 1's follow them.
    int32_t next[2] = {0, list.meshes[0].instanceCount};
    for (size_t i = 0; i < 12; ++i)
    {
        const uint8_t* r = records.data() + size_t(next[pick[i]]++) * 56;
        float m[12];
        uint32_t color;
        float value;
        std::memcpy(m, r, 48);
        std::memcpy(&color, r + 48, 4);
        std::memcpy(&value, r + 52, 4);
        const float size = 0.5f + float(i);
        EXPECT_EQ(std::vector<float>(m, m + 12), (std::vector<float>{size, 0, 0, 0, size, 0, 0, 0, size, float(i), 0, 0})) << i;
        EXPECT_EQ(color, colors[i]);
        EXPECT_FLOAT_EQ(value, float(i) / 16.0f * 8.0f) << "the sheet value times the frame count";
    }
    ReleaseParticleMeshList(list);
}

TEST_F(ParticleMeshWriterTest, CustomInstanceRecordsCarryTheColourAndTheStreamsBehindTheTransform)
{
    Mesh& mesh = MakeMesh({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}, {0, 1, 2});
    ParticleMeshList list = ListOf({&mesh});
    list.useInstancing = true;
    MeshStore s(2);
    s.p.velocity[0][1] = 3.0f;
    s.p.animatedVelocity[1][1] = 4.0f;
    s.p.position[2][1] = 2.0f;
    list.meshes[0].instanceCount = 2;
    // Colour, then Velocity (12), Speed (4), Center (12), VertexIndex (4): extra 32, record 84.
    ParticleRendererSettings settings = PlainSettings({S::Position, S::Color, S::Velocity, S::Speed, S::Center, S::VertexIndex, S::TexCoord0});
    settings.m_UseCustomVertexStreams = true;
    settings.m_CustomBlockSize = 32;
    list.instanceStride = 84;
    const uint32_t colors[2] = {0x11223344u, 0x55667788u};
    ParticleRenderScratch scratch;
    scratch.colors = const_cast<uint32_t*>(colors);
    std::vector<uint8_t> records(2 * 84, 0xEE);
    WriteMeshParticles(list, PlainFrame(), s.p, scratch, settings, ParticleSheetSettings(), records.data(), nullptr);
    const uint8_t* r = records.data() + 84;
    uint32_t color;
    float tail[8];
    std::memcpy(&color, r + 48, 4);
    std::memcpy(tail, r + 52, 32);
    EXPECT_EQ(color, 0x55667788u);
    EXPECT_NEAR(tail[0], 3.0f, 1e-6f);
    EXPECT_NEAR(tail[1], 4.0f, 1e-6f);
    EXPECT_NEAR(tail[3], 5.0f, 1e-5f) << "the speed of (3, 4, 0)";
    EXPECT_EQ(std::vector<float>(tail + 4, tail + 8), (std::vector<float>{0, 0, 2, 0})) << "the centre, then a vertex index of 0";
    ReleaseParticleMeshList(list);
}
