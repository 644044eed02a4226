// Trails of 1,000 particles with 20 recorded points each, written by the trail generator,
// against a plain extrusion loop in this file: the same points carried into camera space, two
// vertices set off sideways by half the width and carried back, into the same 24-byte layout;
// and against a plain loop that also does what the generator must and the extrusion leaves out:
// the far end eased, camera-facing normals blended over short segments, and join vectors at the
// interior points.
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

// One 24-byte vertex of the baselines: carried back, constant colour.
void PutVertex(uint8_t*& cursor, const Matrix4x4f& lineToWorld, const Vector3f& at, float u, float v)
{
    const Vector3f w = lineToWorld.MultiplyPoint3(at);
    const uint32_t color = 0xFF8040FFu;
    std::memcpy(cursor, &w.x, 12);
    std::memcpy(cursor + 12, &color, 4);
    std::memcpy(cursor + 16, &u, 4);
    std::memcpy(cursor + 20, &v, 4);
    cursor += 24;
}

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
        auto vertex = [&](const Vector3f& at, float u, float v) { PutVertex(cursor, s.job.lineToWorld, at, u, v); };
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

float Clamp01(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }
float PushedOut(float c) { return std::fabs(c) < 0.01f ? (c < 0.0f ? -0.01f : 0.01f) : c; }
void Normalise(float& x, float& y, float fx, float fy)
{
    const float l2 = x * x + y * y;
    if (l2 > 1e-30f)
    {
        const float inverse = 1.0f / std::sqrt(l2);
        x *= inverse, y *= inverse;
    }
    else
        x = fx, y = fy;
}

// The baseline with the same per-point work as the generator: per trail the far end eased by
// the point lifetime; per point the distance, a camera-facing normal from the point and the
// segment, the two normals of a segment shorter than the width pulled together, a join vector
// at each interior point where the neighbouring edges meet (blended towards the normal at
// slight bends, limited in length), and the interior vertices set off along it.
void BM_Trails1000x20_ExtrusionWithJoins(benchmark::State& state)
{
    TrailScene s;
    const ParticleBuffer& p = s.p;
    constexpr size_t P = kPoints + 1;
    std::vector<Vector3f> raw(P), line(P);
    std::vector<float> length(P), ratio(P), nx(P), ny(P), jx(P), jy(P);
    for (auto _ : state)
    {
        uint8_t* cursor = s.out.data();
        auto vertex = [&](float x, float y, float z, float u, float v) { PutVertex(cursor, s.job.lineToWorld, Vector3f(x, y, z), u, v); };
        for (size_t i = 0; i < kParticles; ++i)
        {
            const TrailPoint* ring = p.trails.points.data() + i * p.trails.ringLength;
            raw[0] = Vector3f(p.position[0][i], p.position[1][i], p.position[2][i]);
            for (uint64_t k = 0; k < kPoints; ++k)
                raw[kPoints - k] = Vector3f(ring[k].values[0], ring[k].values[1], ring[k].values[2]);
            const float life = s.modules->trail.lifetime.scalar / p.invStartLifetime[i];
            const float f = std::clamp(((s.modules->trail.trailClock - life) - ring[0].values[3]) / (ring[1].values[3] - ring[0].values[3]), 0.0f, 1.0f);
            raw[kPoints] += (raw[kPoints - 1] - raw[kPoints]) * f;
            const float width = p.size[0][i], h = 0.5f * width;
            float total = 0.0f;
            for (size_t k = 0; k < P; ++k)
                line[k] = s.job.pointToLine.MultiplyPoint3(raw[k]);
            for (size_t k = 0; k < P; ++k)
            {
                const size_t a = std::max<size_t>(k, 1);
                float dx = line[a - 1].x - line[a].x, dy = line[a - 1].y - line[a].y, dz = line[a - 1].z - line[a].z;
                length[k] = k >= 1 ? std::sqrt(dx * dx + dy * dy + dz * dz) : 0.0f;
                total += length[k];
                ratio[k] = std::sqrt(dx * dx + dy * dy) / (2.0f * width);
                if (dx * dx + dy * dy + dz * dz < 1e-6f && a + 1 < P)
                    dx = line[a].x - line[a + 1].x, dy = line[a].y - line[a + 1].y, dz = line[a].z - line[a + 1].z;
                const float sx = PushedOut(line[k].x), sy = PushedOut(line[k].y), sz = PushedOut(line[k].z);
                nx[k] = dz * sy - dy * sz, ny[k] = dx * sz - dz * sx;
                Normalise(nx[k], ny[k], k > 0 ? nx[k - 1] : 0.0f, k > 0 ? ny[k - 1] : 1.0f);
                if (k >= 1 && length[k] < 2.0f * width)
                {
                    const float mx = 0.5f * (nx[k - 1] + nx[k]), my = 0.5f * (ny[k - 1] + ny[k]);
                    const float g = 2.0f * std::max(ratio[k] - 0.5f, 0.0f);
                    for (size_t q : {k - 1, k})
                    {
                        float x = mx + (nx[q] - mx) * g, y = my + (ny[q] - my) * g;
                        Normalise(x, y, nx[q], ny[q]);
                        nx[q] = x, ny[q] = y;
                    }
                }
            }
            for (size_t k = 1; k + 1 < P; ++k)
            {
                const float ax = nx[k], ay = ny[k], bx = nx[k + 1], by = ny[k + 1];
                const float sa = std::clamp(-ax / ay, -1e5f, 1e5f), sb = std::clamp(-bx / by, -1e5f, 1e5f);
                float gx = -ax, gy = -ay;
                if (std::fabs(sa - sb) >= 1e-5f)
                {
                    const float ba = -ay + sa * ax, bb = -by + sb * bx;
                    const float x = (bb - ba) / (sa - sb), y = ba + sa * x;
                    const float blend = std::min(Clamp01(50.0f * ((bx - ax) * (bx - ax) + (by - ay) * (by - ay))), Clamp01(50.0f * ((ax + bx) * (ax + bx) + (ay + by) * (ay + by))));
                    gx = (ax + x) * blend - ax, gy = (ay + y) * blend - ay;
                }
                const float limit = std::max(1.0f, 3.0f * Clamp01(ratio[k - 1]));
                const float l2 = gx * gx + gy * gy;
                if (l2 > limit * limit)
                    gx *= limit / std::sqrt(l2), gy *= limit / std::sqrt(l2);
                jx[k] = gx, jy[k] = gy;
            }
            float distance = 0.0f;
            for (size_t k = 0; k < P; ++k)
            {
                distance += length[k];
                const float u = distance / total;
                const Vector3f& c = line[k];
                if (k > 0 && k + 1 < P)
                {
                    vertex(c.x - h * jx[k], c.y - h * jy[k], c.z, u, 1.0f);
                    vertex(c.x + h * jx[k], c.y + h * jy[k], c.z, u, 0.0f);
                    continue;
                }
                const size_t e = std::min(k + 1, P - 1);
                vertex(c.x + h * nx[e], c.y + h * ny[e], c.z, u, 1.0f);
                if (k == 0)
                    vertex(c.x + h * nx[e], c.y + h * ny[e], c.z, u, 1.0f);
                vertex(c.x - h * nx[e], c.y - h * ny[e], c.z, u, 0.0f);
                if (k + 1 == P)
                    vertex(c.x - h * nx[e], c.y - h * ny[e], c.z, u, 0.0f);
            }
        }
        benchmark::DoNotOptimize(s.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(s.vertices));
}
BENCHMARK(BM_Trails1000x20_ExtrusionWithJoins);
} // namespace
