// One sub-step of 100k particles (gravity, ageing, killing, integration) against a plain loop
// doing the same arithmetic on its own arrays; and ten systems of 10k stepped by the frame
// update on N workers against the same updates run one after another on the calling thread.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <memory>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

namespace
{
constexpr size_t kParticles = 100000;
constexpr float kStep = 1.0f / 60.0f;

double gNow = 0.0;
double Clock() { return gNow; }

void StartObjects()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    StartObjectModelAsTheEngineDoes();
    ResetGravityWarningForTests();
}

// A world-space system with gravity, holding n particles that live far longer than a run.
ParticleSystem& MakeSystem(size_t n)
{
    StartObjects();
    const char* names[] = {"Transform", "ParticleSystem", nullptr};
    ParticleSystem& ps = *CreateGameObject("bench", names).QueryComponent<ParticleSystem>();
    ps.StopSystem(false);
    ps.GetState().moveWithTransform = 1;
    ParticleSystemModuleSet& m = ps.GetModules();
    m.emission.enabled = false;
    m.shape.enabled = false;
    m.initial.gravityModifier.Reset(kMinMaxCurveScalar, 1.0f);
    m.initial.maxNumParticles = int32_t(n * 2);
    ps.Emit(1); // playing, not emitting
    GetParticleSystemManager()->Remove(ps);
    ParticleBuffer& p = ps.GetParticles();
    p.Reserve(n + 32);
    p.Resize(n);
    for (size_t i = 0; i < n; ++i)
    {
        for (int a = 0; a < 3; ++a)
        {
            p.position[a][i] = float(i % 97) * 0.1f;
            p.velocity[a][i] = float(i % 13) - 6.0f;
            p.animatedVelocity[a][i] = 0.0f;
        }
        p.agePercent[i] = float(i % 50);
        p.invStartLifetime[i] = 1e-6f;
    }
    return ps;
}

void BM_ParticleUpdate_Vx(benchmark::State& state)
{
    static ParticleSystem& ps = MakeSystem(kParticles);
    ParticleSystemUpdateData data(kMemTempAlloc);
    data.system = &ps;
    data.state = &ps.GetState();
    data.runtime = &ps.GetRuntimeState();
    for (auto _ : state)
    {
        ParticleSystem::UpdateParticles(data, 0, kParticles, kStep);
        benchmark::ClobberMemory();
    }
    if (ps.GetParticleCount() != kParticles)
        state.SkipWithError("particles died");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}

// The same passes in plain loops: gravity into y, the per-step velocity cleared, age, the
// position from both velocities, and the removal test.
void BM_ParticleUpdate_Base(benchmark::State& state)
{
    std::vector<float> position[3], velocity[3], animated[3], age(kParticles), inverse(kParticles, 1e-6f);
    for (int a = 0; a < 3; ++a)
    {
        position[a].resize(kParticles);
        velocity[a].resize(kParticles);
        animated[a].assign(kParticles, 0.0f);
        for (size_t i = 0; i < kParticles; ++i)
        {
            position[a][i] = float(i % 97) * 0.1f;
            velocity[a][i] = float(i % 13) - 6.0f;
        }
    }
    for (size_t i = 0; i < kParticles; ++i)
        age[i] = float(i % 50);
    const float gravity = -9.81f * kStep, limit = 0x1.900002p+6f;
    size_t alive = kParticles;
    for (auto _ : state)
    {
        float* vy = velocity[1].data();
        for (size_t i = 0; i < kParticles; ++i)
            vy[i] += gravity;
        for (auto& column : animated)
            std::fill(column.begin(), column.end(), 0.0f);
        for (size_t i = 0; i < kParticles; ++i)
            age[i] = std::min(age[i] + kStep * 100.0f * inverse[i], limit);
        for (int a = 0; a < 3; ++a)
        {
            float* p = position[a].data();
            const float* v = velocity[a].data();
            const float* w = animated[a].data();
            for (size_t i = 0; i < kParticles; ++i)
                p[i] += (v[i] + w[i]) * kStep;
        }
        for (size_t i = 0; i < alive;)
            if (age[i] > 100.0f)
                age[i] = age[--alive];
            else
                ++i;
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(alive);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}

struct TenSystems
{
    std::vector<ParticleSystem*> systems;
    TimeManager* time = nullptr;

    TenSystems()
    {
        for (int i = 0; i < 10; ++i)
        {
            systems.push_back(&MakeSystem(10000));
            GetParticleSystemManager()->Add(*systems.back());
        }
    }
};

TenSystems& GetTenSystems()
{
    static TenSystems ten;
    return ten;
}

// The frame update on range(0) workers: one job per system.
void BM_TenSystems_Vx(benchmark::State& state)
{
    TenSystems& ten = GetTenSystems();
    InitializeJobSystem(int(state.range(0)));
    ScopedSlotInstall<TimeSinceStartupFunction> clock(gTimeSinceStartup, &Clock);
    TimeManager* time = CreateObjectFromCode<TimeManager>();
    SetGlobalManager(kTimeManagerSlot, time);
    time->Update();
    for (auto _ : state)
    {
        gNow += kStep;
        time->Update();
        ParticleSystem::BeginUpdateAll();
        for (ParticleSystem* system : ten.systems)
            system->SyncJobs(false);
    }
    SetGlobalManager(kTimeManagerSlot, nullptr);
    DeleteObjectInternal(time);
    CleanupJobSystem();
    state.SetItemsProcessed(int64_t(state.iterations()) * 100000);
}

// The same updates one after another on this thread.
void BM_TenSystems_Base(benchmark::State& state)
{
    TenSystems& ten = GetTenSystems();
    for (auto _ : state)
        for (ParticleSystem* system : ten.systems)
            system->UpdateImmediate(0, kStep);
    state.SetItemsProcessed(int64_t(state.iterations()) * 100000);
}
} // namespace

BENCHMARK(BM_ParticleUpdate_Vx);
BENCHMARK(BM_ParticleUpdate_Base);
BENCHMARK(BM_TenSystems_Vx)->Arg(1)->Arg(2)->Arg(4)->UseRealTime();
BENCHMARK(BM_TenSystems_Base)->UseRealTime();
