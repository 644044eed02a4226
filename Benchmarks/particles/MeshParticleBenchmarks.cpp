// 10k mesh particles of a 24-vertex mesh baked by the mesh writer, against a loop in this file
// that transforms the same vertices with Matrix4x4f::MultiplyPoint3, one matrix per particle,
// into the same 12-byte positions; and that loop also writing the indices the writer writes.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/ParticleSystem/ParticleBuffer.h"
#include "Runtime/ParticleSystem/Rendering/ParticleMeshWriters.h"
#include "Runtime/ParticleSystem/Rendering/ParticleSorting.h"

namespace
{
constexpr size_t kParticles = 10000;
constexpr uint32_t kVertices = 24;

struct MeshScene
{
    SharedMeshData mesh{kMemParticles};
    ParticleBuffer p{kMemParticles};
    ParticleMeshList list;
    ParticleRenderData frame{};
    ParticleRendererSettings settings{};
    std::vector<uint16_t> meshIndices;
    std::vector<uint8_t> vertices, indices;
    std::vector<Vector3f> positions;

    MeshScene()
    {
        mesh.vertexData.SetSingleChannel(kVertices, kShaderChannelVertex, ChannelFormat{kVertexFormatFloat, 3});
        mesh.vertexData.AllocateBlock(mesh.vertexData.GetDataSize());
        auto out = mesh.vertexData.MakeStrideIterator<Vector3f>(kShaderChannelVertex);
        for (uint32_t k = 0; k < kVertices; ++k)
        {
            positions.push_back(Vector3f(std::cos(float(k)), std::sin(float(k)), float(k % 3) - 1.0f));
            out[k] = positions.back();
            meshIndices.push_back(uint16_t(k));
        }
        list.meshCount = 1;
        list.meshes[0].meshData = &mesh;
        list.meshes[0].indices = meshIndices.data();
        list.meshes[0].indexCount = int32_t(kVertices);
        list.indexFormat = 1;
        p.Reserve(kParticles);
        p.Resize(kParticles);
        for (size_t i = 0; i < kParticles; ++i)
        {
            for (int a = 0; a < 3; ++a)
            {
                p.position[a][i] = float((i * (3 + a)) % 97) * 0.1f;
                p.velocity[a][i] = p.animatedVelocity[a][i] = 0.0f;
            }
            p.rotation[2][i] = float(i % 13) * 0.3f;
            p.size[0][i] = 0.5f + float(i % 5) * 0.1f;
            p.color[i] = 0xFFFFFFFFu;
            p.randomSeed[i] = uint32_t(i);
            p.agePercent[i] = 30.0f;
            p.invStartLifetime[i] = 1.0f;
        }
        SetParticleRenderMatrices(frame, Matrix4x4f::identity, Quaternionf(0, 0, 0, 1), Matrix4x4f::identity, Quaternionf(0, 0, 0, 1));
        frame.scale = Vector3f(1, 1, 1);
        settings.m_RenderAlignment = kParticleAlignWorld;
        settings.m_AllowRoll = true;
        settings.m_ActiveVertexStreams[0] = uint8_t(ParticleSystemVertexStream::Position);
        settings.m_ActiveVertexStreams[1] = kParticleStreamEnd;
        vertices.resize(kParticles * kVertices * 12);
        indices.resize(kParticles * kVertices * 4);
    }
};

void BM_MeshParticles10k_Vx(benchmark::State& state)
{
    MeshScene s;
    ParticleRenderScratch scratch;
    for (auto _ : state)
    {
        WriteMeshParticles(s.list, s.frame, s.p, scratch, s.settings, ParticleSheetSettings(), s.vertices.data(), s.indices.data());
        benchmark::DoNotOptimize(s.vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles * kVertices));
}
BENCHMARK(BM_MeshParticles10k_Vx);

// The baseline: each particle's matrix (translation, rotation about z, uniform size) built
// once, then every mesh vertex through MultiplyPoint3.
uint8_t* TransformByMultiplyPoint3(const MeshScene& s, size_t i, uint8_t* cursor)
{
    const ParticleBuffer& p = s.p;
    Matrix4x4f m;
    const float c = std::cos(p.rotation[2][i]) * p.size[0][i], n = std::sin(p.rotation[2][i]) * p.size[0][i];
    m.SetFromColumnAxes(Vector3f(c, n, 0), Vector3f(-n, c, 0), Vector3f(0, 0, p.size[0][i]));
    m.m_Data[12] = p.position[0][i];
    m.m_Data[13] = p.position[1][i];
    m.m_Data[14] = p.position[2][i];
    for (const Vector3f& v : s.positions)
    {
        const Vector3f w = m.MultiplyPoint3(v);
        std::memcpy(cursor, &w.x, 12);
        cursor += 12;
    }
    return cursor;
}

void BM_MeshParticles10k_MultiplyPoint3(benchmark::State& state)
{
    MeshScene s;
    for (auto _ : state)
    {
        uint8_t* cursor = s.vertices.data();
        for (size_t i = 0; i < kParticles; ++i)
            cursor = TransformByMultiplyPoint3(s, i, cursor);
        benchmark::DoNotOptimize(s.vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles * kVertices));
}
BENCHMARK(BM_MeshParticles10k_MultiplyPoint3);

// The baseline with the index list the writer also fills: each particle's mesh indices
// moved past the vertices before it, as 32-bit indices.
void BM_MeshParticles10k_MultiplyPoint3AndIndices(benchmark::State& state)
{
    MeshScene s;
    for (auto _ : state)
    {
        uint8_t* cursor = s.vertices.data();
        uint32_t* index = reinterpret_cast<uint32_t*>(s.indices.data());
        uint32_t base = 0;
        for (size_t i = 0; i < kParticles; ++i)
        {
            cursor = TransformByMultiplyPoint3(s, i, cursor);
            for (uint16_t k : s.meshIndices)
                *index++ = base + k;
            base += kVertices;
        }
        benchmark::DoNotOptimize(s.vertices.data());
        benchmark::DoNotOptimize(s.indices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles * kVertices));
}
BENCHMARK(BM_MeshParticles10k_MultiplyPoint3AndIndices);
} // namespace
