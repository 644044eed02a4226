// Trails of 1,000 particles with 20 recorded points each, written by the trail generator,
// against a plain extrusion loop in this file: the same points carried into camera space, two
// vertices set off sideways by half the width and carried back, into the same 24-byte layout.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>
#include "Runtime/ParticleSystem/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/Rendering/ParticleTrailGeometry.h"

namespace
{
constexpr size_t kParticles = 1000;
constexpr uint64_t kPoints = 20;

float Wave(size_t i, uint64_t k, int a) { return std::sin(float(i) * 0.37f + float(k) * (0.21f + 0.05f * float(a))) * 3.0f + float(a) * 2.0f; }

struct TrailScene
{
    std::unique_ptr<ParticleSystemModuleSet> modules = std::make_unique<ParticleSystemModuleSet>(kMemParticles);
    ParticleBuffer p{kMemParticles};
    ParticleTrailJobData job{};
    std::vector<uint8_t> out;
    uint32_t vertices = 0;

    TrailScene()
    {
        p.Reserve(kParticles);
        p.Resize(kParticles);
        p.EnableTrailHistory();
        p.trails.Reserve(p.trails.capacity, 32);
        for (size_t i = 0; i < kParticles; ++i)
        {
            for (int a = 0; a < 3; ++a)
                p.position[a][i] = Wave(i, kPoints, a);
            p.size[0][i] = 0.5f;
            p.color[i] = 0xFF8040FFu;
            p.randomSeed[i] = uint32_t(i);
            p.agePercent[i] = 40.0f;
            p.invStartLifetime[i] = 0.5f;
            p.trails.start[i] = 0;
            p.trails.count[i] = kPoints;
            p.trails.writeIndex[i] = kPoints - 1;
            for (uint64_t k = 0; k < kPoints; ++k)
                p.trails.Ring(i)[k] = TrailPoint{{Wave(i, k, 0), Wave(i, k, 1), Wave(i, k, 2) + 10.0f, 0.05f * float(k)}};
        }
        modules->trail.enabled = true;
        modules->trail.trailClock = 1.0f;
        job.particles = &p;
        job.state = modules.get();
        job.pointToLine.MakeTranslation(Vector3f(0, 0, 10));
        job.lineToWorld.MakeTranslation(Vector3f(0, 0, -10));
        job.systemToWorld = Matrix4x4f::identity;
        job.transformScale = Vector3f(1, 1, 1);
        job.ribbonWidthFactor = 1.0f;
        vertices = CountTrailVertices(*modules, p);
        out.resize(size_t(vertices) * 24);
    }
};

void BM_Trails1000x20_Vx(benchmark::State& state)
{
    TrailScene s;
    for (auto _ : state)
    {
        GenerateTrailGeometry(s.job, s.out.data(), int32_t(s.vertices));
        benchmark::DoNotOptimize(s.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(s.vertices));
}
BENCHMARK(BM_Trails1000x20_Vx);

// The baseline: per trail the head and the ring oldest-last, carried into camera space; each
// point's sideways direction from its neighbours in the view plane; two vertices per point
// and one repeated at either end, carried back; constant colour, u along the points.
void BM_Trails1000x20_PlainExtrusion(benchmark::State& state)
{
    TrailScene s;
    const ParticleBuffer& p = s.p;
    std::vector<Vector3f> line(kPoints + 1);
    for (auto _ : state)
    {
        uint8_t* cursor = s.out.data();
        auto vertex = [&](const Vector3f& at, float u, float v) {
            const Vector3f w = s.job.lineToWorld.MultiplyPoint3(at);
            const uint32_t color = 0xFF8040FFu;
            std::memcpy(cursor, &w.x, 12);
            std::memcpy(cursor + 12, &color, 4);
            std::memcpy(cursor + 16, &u, 4);
            std::memcpy(cursor + 20, &v, 4);
            cursor += 24;
        };
        for (size_t i = 0; i < kParticles; ++i)
        {
            const TrailPoint* ring = p.trails.points.data() + i * p.trails.ringLength;
            line[0] = s.job.pointToLine.MultiplyPoint3(Vector3f(p.position[0][i], p.position[1][i], p.position[2][i]));
            for (uint64_t k = 0; k < kPoints; ++k)
                line[kPoints - k] = s.job.pointToLine.MultiplyPoint3(Vector3f(ring[k].values[0], ring[k].values[1], ring[k].values[2]));
            const float h = 0.5f * p.size[0][i];
            for (uint64_t k = 0; k <= kPoints; ++k)
            {
                const Vector3f& a = line[k == 0 ? 0 : k - 1];
                const Vector3f& b = line[k == kPoints ? kPoints : k + 1];
                float nx = a.y - b.y, ny = b.x - a.x;
                const float l = std::sqrt(nx * nx + ny * ny);
                nx = l > 1e-6f ? nx / l : 0.0f;
                ny = l > 1e-6f ? ny / l : 1.0f;
                const Vector3f& c = line[k];
                const float u = float(k) / float(kPoints);
                const Vector3f left(c.x + h * nx, c.y + h * ny, c.z), right(c.x - h * nx, c.y - h * ny, c.z);
                vertex(left, u, 1.0f);
                if (k == 0)
                    vertex(left, u, 1.0f);
                vertex(right, u, 0.0f);
                if (k == kPoints)
                    vertex(right, u, 0.0f);
            }
        }
        benchmark::DoNotOptimize(s.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(s.vertices));
}
BENCHMARK(BM_Trails1000x20_PlainExtrusion);
} // namespace
