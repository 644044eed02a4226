// The noise module (three dimensions, two octaves) over 100k particles, on the calling thread
// and on 1, 2, 4 and 7 workers, against a scalar loop computing the same derivatives, curl and
// velocity on its own arrays. The same module on as many plain threads, each sampling its own
// share in job-sized pieces with no job system, is what this machine gives the kernel: the
// job runs against it measure the hand-off alone.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystemReadOnlyState.h"

namespace
{
constexpr size_t kCount = 100000;
constexpr float kFrequency = 0.5f;
const float kStep[4] = {1.0f / 60, 1.0f / 60, 1.0f / 60, 1.0f / 60};

float Coordinate(size_t i, int a) { return float((i * (7 + size_t(a) * 5)) % 1000) * 0.0137f - 6.0f; }

struct NoiseParticles
{
    ParticleBuffer p{kMemParticles};
    NoiseParticles()
    {
        p.Reserve(kCount + 32);
        p.Resize(kCount);
        for (size_t i = 0; i < kCount; ++i)
        {
            for (int a = 0; a < 3; ++a)
            {
                p.position[a][i] = Coordinate(i, a);
                p.velocity[a][i] = p.animatedVelocity[a][i] = 0.0f;
            }
            p.randomSeed[i] = uint32_t(i) * 2654435761u;
            p.agePercent[i] = float(i % 100);
            p.invStartLifetime[i] = 0.5f;
        }
    }
};

NoiseParticles& Shared()
{
    static NoiseParticles particles;
    return particles;
}

// The system and the module every run samples: three dimensions, two octaves.
struct NoiseSetup
{
    ParticleSystemReadOnlyState system{kMemParticles};
    NoiseModule noise{kMemParticles};
    NoiseSetup()
    {
        system.randomSeed = 7;
        noise.enabled = true;
        noise.octaves = 2;
        noise.frequency = kFrequency;
    }
};

// range(0) workers; 0 runs every job on this thread.
void BM_Noise3DTwoOctaves_Vx(benchmark::State& state)
{
    NoiseParticles& particles = Shared();
    if (state.range(0) > 0)
        InitializeJobSystem(int(state.range(0)));
    NoiseSetup setup;
    ParticleSystemReadOnlyState& system = setup.system;
    NoiseModule& noise = setup.noise;
    for (auto _ : state)
    {
        noise.Update(system, particles.p, 0, kCount, kStep, true, 0.0f);
        benchmark::DoNotOptimize(particles.p.animatedVelocity[0].data());
    }
    if (state.range(0) > 0)
        CleanupJobSystem();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}

// range(0) + 1 plain threads, the caller one of them, as many as the job runs use.
void BM_Noise3DTwoOctaves_PlainThreads(benchmark::State& state)
{
    NoiseParticles& particles = Shared();
    NoiseSetup setup;
    ParticleSystemReadOnlyState& system = setup.system;
    NoiseModule& noise = setup.noise;
    const size_t threads = size_t(state.range(0)) + 1;
    const size_t piece = SplitNoiseJobs(kCount).step;
    auto share = [&](size_t t) {
        const size_t begin = kCount * t / threads, end = kCount * (t + 1) / threads;
        for (size_t b = begin; b < end; b += piece)
            noise.Update(system, particles.p, b, std::min(b + piece, end), kStep, false, 0.0f);
    };
    for (auto _ : state)
    {
        std::vector<std::thread> others;
        for (size_t t = 1; t < threads; ++t)
            others.emplace_back(share, t);
        share(0);
        for (std::thread& other : others)
            other.join();
        benchmark::DoNotOptimize(particles.p.animatedVelocity[0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}

// ---- the baseline: one particle at a time, library floor, the same lattice and tables ----

const float kG3[16][3] = {{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1}, {-1, 0, 1}, {1, 0, -1}, {-1, 0, -1}, {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}, {1, 1, 0}, {-1, 1, 0}, {0, -1, 1}, {0, -1, -1}};

// d/dx and d/dy of the trilinear blend of the corner dots, times the frequency.
void Derivatives(float x, float y, float z, float frequency, float& dx, float& dy)
{
    const float c[3] = {x * frequency, y * frequency, z * frequency};
    int cell[3];
    float f[3], u[3], du[3];
    for (int k = 0; k < 3; ++k)
    {
        const float fl = std::floor(c[k]);
        cell[k] = int(fl) & 255;
        f[k] = c[k] - fl;
        u[k] = f[k] * f[k] * f[k] * (f[k] * (f[k] * 6 - 15) + 10);
        du[k] = 30 * f[k] * f[k] * (f[k] * (f[k] - 2) + 1);
    }
    float sx = 0, sy = 0;
    for (int n = 0; n < 8; ++n)
    {
        const int i = n & 1, j = (n >> 1) & 1, l = (n >> 2) & 1;
        const int* p = kPerlinPermutation;
        const float* g = kG3[p[p[p[cell[0] + i] + cell[1] + j] + cell[2] + l] & 15];
        const float h = g[0] * (f[0] - i) + g[1] * (f[1] - j) + g[2] * (f[2] - l);
        const float wx = i ? u[0] : 1 - u[0], wy = j ? u[1] : 1 - u[1], wz = l ? u[2] : 1 - u[2];
        sx += g[0] * wx * wy * wz + h * (i ? du[0] : -du[0]) * wy * wz;
        sy += g[1] * wx * wy * wz + h * wx * (j ? du[1] : -du[1]) * wz;
    }
    dx = frequency * sx;
    dy = frequency * sy;
}

void TwoOctaves(float x, float y, float z, float& dx, float& dy)
{
    float ax, ay, bx, by;
    Derivatives(x, y, z, kFrequency, ax, ay);
    Derivatives(x, y, z, kFrequency * 2, bx, by);
    dx = (ax + 0.5f * bx) / 1.5f;
    dy = (ay + 0.5f * by) / 1.5f;
}

struct Plain
{
    std::vector<float> x, y, z, vx, vy, vz;
    Plain() : x(kCount), y(kCount), z(kCount), vx(kCount), vy(kCount), vz(kCount)
    {
        for (size_t i = 0; i < kCount; ++i)
        {
            x[i] = Coordinate(i, 0) + 40.0f;
            y[i] = Coordinate(i, 1) + 40.0f;
            z[i] = Coordinate(i, 2) + 40.0f;
        }
    }
};

void BM_Noise3DTwoOctaves_Base(benchmark::State& state)
{
    static Plain plain;
    const float scale = 1.0f / kFrequency;
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
        {
            const float x = plain.x[i], y = plain.y[i], z = plain.z[i];
            float pxa, pxb, pya, pyb, pza, pzb;
            TwoOctaves(z, y, x, pxa, pxb);
            TwoOctaves(x + 100, z, y, pya, pyb);
            TwoOctaves(y, x + 100, z, pza, pzb);
            plain.vx[i] += scale * (pza - pyb);
            plain.vy[i] += scale * (pxa - pzb);
            plain.vz[i] += scale * (pya - pxb);
        }
        benchmark::DoNotOptimize(plain.vx.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}
} // namespace

BENCHMARK(BM_Noise3DTwoOctaves_Vx)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(7)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Noise3DTwoOctaves_Base)->UseRealTime()->Unit(benchmark::kMillisecond);
// The job runs against plain threads of the same count: the hand-off's cost is this ratio less 1.
BENCHMARK(BM_Noise3DTwoOctaves_Vx)->Name("BM_NoiseJobsVsPlainThreads_Vx")->Arg(1)->Arg(2)->Arg(4)->Arg(7)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Noise3DTwoOctaves_PlainThreads)->Name("BM_NoiseJobsVsPlainThreads_Base")->Arg(1)->Arg(2)->Arg(4)->Arg(7)->UseRealTime()->Unit(benchmark::kMillisecond);
