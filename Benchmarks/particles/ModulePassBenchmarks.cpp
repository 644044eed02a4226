// The colour, size, velocity and limit-velocity passes over 100k particles against plain loops
// doing the same arithmetic on their own arrays; and a restart of a procedural system to 10 s
// against stepping the same system there at 1/60.
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/ParticleSystem/ParticleColorKernels.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

namespace
{
constexpr size_t kCount = 100000;
constexpr float kStep = 1.0f / 60.0f;

float Age(size_t i) { return float(i % 100); }
float Velocity(size_t i, int a) { return float((i + size_t(a) * 7) % 13) - 6.0f; }

struct Particles
{
    ParticleBuffer p{kMemParticles};
    std::vector<uint32_t> colors;
    Particles()
    {
        p.Reserve(kCount + 32);
        p.Resize(kCount);
        p.EnableCurrentSize();
        for (size_t i = 0; i < kCount; ++i)
        {
            for (int a = 0; a < 3; ++a)
            {
                p.velocity[a][i] = Velocity(i, a);
                p.animatedVelocity[a][i] = 0.0f;
            }
            p.size[0][i] = 1.0f;
            p.randomSeed[i] = uint32_t(i) * 2654435761u;
            p.agePercent[i] = Age(i);
            p.invStartLifetime[i] = 0.5f;
        }
        colors.assign(kCount, 0xFFFFFFFFu);
    }
};

Particles& Shared()
{
    static Particles particles;
    return particles;
}

// The plain loops' own arrays.
struct Plain
{
    std::vector<float> age, start, current, vx, vy, vz, ax, ay, az;
    std::vector<uint32_t> colors;
    Plain() : age(kCount), start(kCount, 1.0f), current(kCount), vx(kCount), vy(kCount), vz(kCount), ax(kCount), ay(kCount), az(kCount), colors(kCount)
    {
        for (size_t i = 0; i < kCount; ++i)
        {
            age[i] = Age(i);
            vx[i] = Velocity(i, 0);
            vy[i] = Velocity(i, 1);
            vz[i] = Velocity(i, 2);
        }
    }
};

Plain& SharedPlain()
{
    static Plain plain;
    return plain;
}

// A two-key gradient from orange to transparent red, blended.
void MakeGradient(MinMaxGradient& g)
{
    g.Reset(kMinMaxGradientGradient);
    const GradientColorKey keys[2] = {{ColorRGBAf(1, 0.6f, 0.1f, 1), 0.0f}, {ColorRGBAf(1, 0.2f, 0, 1), 1.0f}};
    g.EditMaxGradient().SetColorKeys(keys, 2);
}

void BM_ColorPass_Vx(benchmark::State& state)
{
    Particles& s = Shared();
    ColorModule module(kMemParticles);
    MakeGradient(module.gradient);
    for (auto _ : state)
    {
        module.Update(s.p, s.colors.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}

void BM_ColorPass_Base(benchmark::State& state)
{
    Plain& s = SharedPlain();
    MinMaxGradient g(kMemParticles);
    MakeGradient(g);
    GradientStopTable table, unused;
    g.BuildSampleTables(table, unused);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
        {
            const float t = s.age[i] * 0.01f;
            int k = 1;
            while (k < table.count - 1 && table.times[k] <= t)
                ++k;
            const int32_t w = int32_t(std::min(std::max(t - table.times[k - 1], 0.0f), 1.0f) * table.inverseIntervals[k] * 255.0f);
            const uint32_t a = table.colors[k - 1].GetUInt32(), b = table.colors[k].GetUInt32();
            uint32_t sample = 0, out = 0;
            for (int shift = 0; shift < 32; shift += 8)
            {
                const int32_t x = int32_t((a >> shift) & 0xFF), y = int32_t((b >> shift) & 0xFF);
                sample |= (uint32_t(x + (((y - x) * w + 128) >> 8)) & 0xFFu) << shift;
            }
            for (int shift = 0; shift < 32; shift += 8)
            {
                const uint32_t p = ((s.colors[i] >> shift) & 0xFF) * ((sample >> shift) & 0xFF) + 128;
                out |= ((p + (p >> 8)) >> 8) << shift;
            }
            s.colors[i] = out;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}

void BM_SizePass_Vx(benchmark::State& state)
{
    Particles& s = Shared();
    SizeModule module(kMemParticles); // the 0 -> 1 ramp, in its polynomial form
    for (auto _ : state)
    {
        module.UpdateSize(s.p, 0, kCount);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}

void BM_SizePass_Base(benchmark::State& state)
{
    Plain& s = SharedPlain();
    MinMaxCurve ramp(kMemParticles);
    ramp.Reset(kMinMaxCurveCurve, 1.0f);
    ramp.Rebuild();
    const TwoPieceCubicCurve& c = ramp.GetMaxBlock()->polynomial;
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
        {
            const float t = s.age[i] * 0.01f;
            const int seg = t > c.split ? 1 : 0;
            const float x = seg ? t - c.split : t;
            const float* k = c.segments[seg];
            s.current[i] = s.start[i] * std::max(((k[0] * x + k[1]) * x + k[2]) * x + k[3], 0.0f);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}

// A module whose pass takes the system's state and four time steps, over the shared store.
template <class Module>
void RunStatePass(benchmark::State& state, const Module& module)
{
    Particles& s = Shared();
    ParticleSystemReadOnlyState system(kMemParticles);
    ParticleSystemRuntimeState runtime(kMemParticles);
    const float dt[4] = {kStep, kStep, kStep, kStep};
    for (auto _ : state)
    {
        module.Update(system, runtime, s.p, 0, kCount, dt);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}

void BM_VelocityPass_Vx(benchmark::State& state)
{
    VelocityModule module(kMemParticles);
    module.x.Reset(kMinMaxCurveScalar, 1.0f);
    module.y.Reset(kMinMaxCurveScalar, 2.0f);
    module.z.Reset(kMinMaxCurveScalar, 0.5f);
    RunStatePass(state, module);
}

void BM_VelocityPass_Base(benchmark::State& state)
{
    Plain& s = SharedPlain();
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
        {
            s.ax[i] += 1.0f;
            s.ay[i] += 2.0f;
            s.az[i] += 0.5f;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}

void BM_LimitVelocityPass_Vx(benchmark::State& state)
{
    ClampVelocityModule module(kMemParticles);
    module.magnitude.Reset(kMinMaxCurveScalar, 8.0f);
    module.dampen = 0.5f;
    RunStatePass(state, module);
}

void BM_LimitVelocityPass_Base(benchmark::State& state)
{
    Plain& s = SharedPlain();
    const float q = 1.0f - powf(0.5f, 30.0f * kStep);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
        {
            const float x = s.vx[i] + s.ax[i], y = s.vy[i] + s.ay[i], z = s.vz[i] + s.az[i];
            const float speed = std::sqrt(x * x + y * y + z * z);
            const float limited = speed > 8.0f ? speed + q * (8.0f - speed) : speed;
            const float f = speed > 1e-15f ? limited / speed : 0.0f;
            s.vx[i] = x * f - s.ax[i];
            s.vy[i] = y * f - s.ay[i];
            s.vz[i] = z * f - s.az[i];
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}

// A procedural system: 1000 particles a second over a 10 s cycle, living 5 s, falling.
struct ProceduralSystem
{
    GameObject* go;
    ParticleSystem* ps;
    ProceduralSystem()
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
        const char* names[] = {"Transform", "ParticleSystem", nullptr};
        go = &CreateGameObject("procedural", names);
        ps = go->QueryComponent<ParticleSystem>();
        ps->StopSystem(false);
        ps->SetRandomSeed(5);
        ParticleSystemModuleSet& m = ps->GetModules();
        m.shape.enabled = false;
        m.initial.startLifetime.Reset(kMinMaxCurveScalar, 5.0f);
        m.initial.maxNumParticles = 100000;
        m.initial.gravityModifier.Reset(kMinMaxCurveScalar, 1.0f);
        m.emission.data.rateOverTime.Reset(kMinMaxCurveScalar, 1000.0f);
        ps->GetState().lengthInSec = 10.0f;
        ps->GetState().looping = false;
    }
    ~ProceduralSystem() { DestroyObjectHighLevel(go); }
};

void BM_SimulateRestart_Vx(benchmark::State& state)
{
    ProceduralSystem s;
    for (auto _ : state)
    {
        s.ps->SimulateSystem(2u, 10.0f);
        benchmark::DoNotOptimize(s.ps->GetParticleCount());
    }
    state.counters["particles"] = double(s.ps->GetParticleCount());
}

void BM_SimulateRestart_Base(benchmark::State& state)
{
    ProceduralSystem s;
    for (auto _ : state)
    {
        s.ps->SimulateSystem(2u, 0.0f);
        for (int frame = 0; frame < 600; ++frame)
            s.ps->SimulateSystem(0, kStep);
        benchmark::DoNotOptimize(s.ps->GetParticleCount());
    }
    state.counters["particles"] = double(s.ps->GetParticleCount());
}
} // namespace

BENCHMARK(BM_ColorPass_Vx);
BENCHMARK(BM_ColorPass_Base);
BENCHMARK(BM_SizePass_Vx);
BENCHMARK(BM_SizePass_Base);
BENCHMARK(BM_VelocityPass_Vx);
BENCHMARK(BM_VelocityPass_Base);
BENCHMARK(BM_LimitVelocityPass_Vx);
BENCHMARK(BM_LimitVelocityPass_Base);
BENCHMARK(BM_SimulateRestart_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimulateRestart_Base)->Unit(benchmark::kMillisecond);
