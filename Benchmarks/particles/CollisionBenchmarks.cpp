// Collision of 100k particles bouncing inside a box of six planes, against a plain loop in this
// file with the same plane tests and reflection on its own arrays. Both move the particles by
// one step first, so they stay in the box and a steady share of them meets a wall each step.
#include <benchmark/benchmark.h>
#include <vector>
#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"

namespace
{
constexpr size_t kCount = 100000;
constexpr float kStep = 1.0f / 60;
constexpr float kHalf = 5.0f;   // the box's half size
constexpr float kRadius = 0.1f; // size 0.2, radius scale 1

float Start(size_t i, int a) { return float((i * (7 + size_t(a) * 5)) % 1000) * 0.0099f - 4.95f; }
float Speed(size_t i, int a) { return float((i * (13 + size_t(a) * 3)) % 200) * 0.05f - 5.0f; }

struct Plane
{
    float n[3];
    float d;
};
// Inward normals of the six walls at +-kHalf.
const Plane kWalls[6] = {{{1, 0, 0}, kHalf}, {{-1, 0, 0}, kHalf}, {{0, 1, 0}, kHalf}, {{0, -1, 0}, kHalf}, {{0, 0, 1}, kHalf}, {{0, 0, -1}, kHalf}};

struct Box
{
    ParticleSystemReadOnlyState state{kMemParticles};
    ParticleSystemRuntimeState runtime{kMemParticles};
    ParticleSystemUpdateData data{kMemTempAlloc};
    CollisionModule module{kMemParticles};
    ParticleBuffer p{kMemParticles};
    Box()
    {
        state.moveWithTransform = 1;
        data.state = &state;
        data.runtime = &runtime;
        module.enabled = true;
        for (const Plane& w : kWalls)
            data.collisionPlanes.push_back(CollisionPlane{Vector3f(w.n[0], w.n[1], w.n[2]), w.d, 1});
        p.Reserve(kCount + 32);
        p.Resize(kCount);
        for (size_t i = 0; i < kCount; ++i)
        {
            for (int a = 0; a < 3; ++a)
            {
                p.position[a][i] = Start(i, a);
                p.velocity[a][i] = Speed(i, a);
                p.animatedVelocity[a][i] = 0.0f;
            }
            p.size[0][i] = 2.0f * kRadius;
            p.randomSeed[i] = uint32_t(i);
            p.agePercent[i] = 10.0f;
            p.invStartLifetime[i] = 0.001f;
        }
    }
};

void BM_SixPlaneCollision_Vx(benchmark::State& state)
{
    Box box;
    const float dt[4] = {kStep, kStep, kStep, kStep};
    for (auto _ : state)
    {
        for (int a = 0; a < 3; ++a)
            for (size_t i = 0; i < kCount; ++i)
                box.p.position[a][i] += box.p.velocity[a][i] * kStep;
        box.module.Update(box.data, box.p, 0, kCount, dt);
        benchmark::DoNotOptimize(box.p.position[0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}
BENCHMARK(BM_SixPlaneCollision_Vx)->Unit(benchmark::kMillisecond);

void BM_SixPlaneCollision_Base(benchmark::State& state)
{
    std::vector<float> x[3], v[3];
    for (int a = 0; a < 3; ++a)
    {
        x[a].resize(kCount);
        v[a].resize(kCount);
        for (size_t i = 0; i < kCount; ++i)
            x[a][i] = Start(i, a), v[a][i] = Speed(i, a);
    }
    for (auto _ : state)
    {
        for (int a = 0; a < 3; ++a)
            for (size_t i = 0; i < kCount; ++i)
                x[a][i] += v[a][i] * kStep;
        for (size_t i = 0; i < kCount; ++i)
        {
            const float p[3] = {x[0][i], x[1][i], x[2][i]}, u[3] = {v[0][i], v[1][i], v[2][i]};
            for (const Plane& w : kWalls)
            {
                const float distance = w.n[0] * p[0] + w.n[1] * p[1] + w.n[2] * p[2] + w.d;
                if (distance > kRadius)
                    continue;
                const float towards = w.n[0] * u[0] + w.n[1] * u[1] + w.n[2] * u[2];
                if (towards == 0.0f)
                    continue;
                const float t = -(distance - kRadius) / towards;
                // Mirror the position about the wall through the contact centre, reflect the velocity.
                float offset = 0.0f;
                for (int a = 0; a < 3; ++a)
                    offset += (p[a] - (p[a] + u[a] * t)) * w.n[a];
                for (int a = 0; a < 3; ++a)
                {
                    x[a][i] = p[a] - 2.0f * offset * w.n[a];
                    v[a][i] = u[a] - 2.0f * towards * w.n[a];
                }
                break;
            }
        }
        benchmark::DoNotOptimize(x[0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}
BENCHMARK(BM_SixPlaneCollision_Base)->Unit(benchmark::kMillisecond);
} // namespace
