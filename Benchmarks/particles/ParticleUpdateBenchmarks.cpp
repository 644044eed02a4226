// One sub-step of 100k particles (gravity, ageing, killing, integration) against a plain loop
// doing the same arithmetic on its own arrays; the same step followed by the camera-facing quad
// writer against that loop writing the same 36-byte vertices (with plain stores, and streamed
// around the caches as the writer's are), against a loop that also does the writer's arithmetic
// (matrix, size limits, turn, normals), and against the step and the stores alone; and ten
// systems of 10k stepped by the frame update on N workers against the same updates run one after
// another on the calling thread.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <memory>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"
#include "Runtime/ParticleSystem/Rendering/ParticleQuadWriters.h"
#include "Runtime/ParticleSystem/Rendering/ParticleSorting.h"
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

// The update's passes in plain loops: gravity into y, the per-step velocity cleared, age, the
// position from both velocities, and the removal test.
struct PlainParticles
{
    std::vector<float> position[3], velocity[3], animated[3], age = std::vector<float>(kParticles), inverse = std::vector<float>(kParticles, 1e-6f);
    size_t alive = kParticles;

    PlainParticles()
    {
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
    }
    void Step()
    {
        const float gravity = -9.81f * kStep, limit = 0x1.900002p+6f;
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
    }
};

// The same passes in plain loops.
void BM_ParticleUpdate_Base(benchmark::State& state)
{
    PlainParticles plain;
    for (auto _ : state)
    {
        plain.Step();
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(plain.alive);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}

// The view of the quad benchmarks: a camera at the origin, flat normals, no size limit.
ParticleRenderData QuadFrame()
{
    ParticleRenderData d{};
    SetParticleRenderMatrices(d, Matrix4x4f::identity, Quaternionf(0, 0, 0, 1), Matrix4x4f::identity, Quaternionf(0, 0, 0, 1));
    d.scale = Vector3f(1, 1, 1);
    d.maxSizeOffset = -1.0f;
    d.normalBend = Vector3f(0, 0, 1);
    d.frameCount = 1.0f;
    return d;
}

struct QuadVertex
{
    float position[3], normal[3];
    uint32_t color;
    float uv[2];
};
static_assert(sizeof(QuadVertex) == 36, "the default quad vertex");

void BM_ParticleUpdateAndQuads_Vx(benchmark::State& state)
{
    static ParticleSystem& ps = MakeSystem(kParticles);
    ParticleBuffer& p = ps.GetParticles();
    for (size_t i = 0; i < kParticles; ++i)
    {
        p.size[0][i] = 0.5f;
        p.rotation[2][i] = 0.0f;
        p.color[i] = 0xFF8040FFu;
    }
    ParticleSystemUpdateData data(kMemTempAlloc);
    data.system = &ps;
    data.state = &ps.GetState();
    data.runtime = &ps.GetRuntimeState();
    const ParticleRenderData frame = QuadFrame();
    ParticleRendererSettings settings{};
    settings.m_AllowRoll = true;
    ParticleRenderScratch scratch;
    ParticleRenderScratch::Allocate(scratch, uint32_t(kParticles), false, false);
    std::copy(p.color.begin(), p.color.end(), scratch.colors);
    std::vector<QuadVertex> out(kParticles * 4);
    for (auto _ : state)
    {
        ParticleSystem::UpdateParticles(data, 0, kParticles, kStep);
        uint8_t* cursor = reinterpret_cast<uint8_t*>(out.data());
        WriteParticleQuads<ParticleQuadFrame::View, false, false>(cursor, frame, settings, ParticleSheetSettings(), p, scratch);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    ParticleRenderScratch::Free(scratch);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}

// The plain loops of the update, then each particle's four corners about its centre on the
// camera's axes, bent normals, its colour and the unit-square corners. Streamed, each particle's
// vertices leave around the caches as the writer's do for a run this size (plain stores to a
// buffer smaller than the L3 can stay there from one iteration to the next, which a vertex buffer
// filled for the device does not get to do).
template <bool kStreamed>
void UpdateAndQuadsBase(benchmark::State& state)
{
    PlainParticles plain;
    std::vector<float> size(kParticles, 0.5f);
    std::vector<uint32_t> color(kParticles, 0xFF8040FFu);
    const std::vector<float>(&position)[3] = plain.position;
    const std::vector<float>& age = plain.age;
    const float corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    const float uvs[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    // The writer's bend and corner weight with the normal direction at 1.
    float cornerScale = 0.0f;
    benchmark::DoNotOptimize(cornerScale);
    std::vector<uint8_t> bytes(kParticles * 4 * sizeof(QuadVertex) + 16);
    uint8_t* const base = bytes.data() + (16 - reinterpret_cast<uintptr_t>(bytes.data()) % 16) % 16;
    QuadVertex* const out = reinterpret_cast<QuadVertex*>(base);
    for (auto _ : state)
    {
        plain.Step();
        for (size_t i = 0; i < plain.alive; ++i)
        {
            const float h = age[i] < 100.0f ? size[i] * 0.5f : 0.0f;
            alignas(16) QuadVertex staged[4];
            QuadVertex* const quad = kStreamed ? staged : out + i * 4;
            for (int k = 0; k < 4; ++k)
            {
                QuadVertex& vertex = quad[k];
                vertex.position[0] = position[0][i] + corners[k][0] * h;
                vertex.position[1] = position[1][i] + corners[k][1] * h;
                vertex.position[2] = position[2][i];
                vertex.normal[0] = corners[k][0] * 0.70710677f * cornerScale;
                vertex.normal[1] = corners[k][1] * 0.70710677f * cornerScale;
                vertex.normal[2] = 1.0f;
                vertex.color = color[i];
                vertex.uv[0] = uvs[k][0];
                vertex.uv[1] = uvs[k][1];
            }
            if (kStreamed)
                for (int w = 0; w < 9; ++w)
                    _mm_stream_ps(reinterpret_cast<float*>(base + i * 144) + 4 * w, _mm_load_ps(reinterpret_cast<const float*>(staged) + 4 * w));
        }
        if (kStreamed)
            _mm_sfence();
        benchmark::DoNotOptimize(base);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(plain.alive);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}

void BM_ParticleUpdateAndQuads_Base(benchmark::State& state) { UpdateAndQuadsBase<false>(state); }
void BM_ParticleUpdateAndQuads_BaseStreamed(benchmark::State& state) { UpdateAndQuadsBase<true>(state); }

// The fixed work of the pair with no quad arithmetic at all: the plain step, then the 14.4 MB
// of vertices streamed out as one constant 32-byte word after another.
__attribute__((target("avx"))) void BM_ParticleUpdateAndQuads_FloorStreamed(benchmark::State& state)
{
    PlainParticles plain;
    const size_t words = kParticles * 4 * sizeof(QuadVertex) / 32;
    std::vector<uint8_t> bytes(words * 32 + 32);
    float* const base = reinterpret_cast<float*>(bytes.data() + (32 - reinterpret_cast<uintptr_t>(bytes.data()) % 32) % 32);
    for (auto _ : state)
    {
        plain.Step();
        const __m256 word = _mm256_set1_ps(plain.age[0]);
        for (size_t w = 0; w < words; ++w)
            _mm256_stream_ps(base + 8 * w, word);
        _mm_sfence();
        benchmark::DoNotOptimize(base);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}

// The same step and vertices, with the arithmetic the writer must do and the plain loop above
// leaves out: each centre through the system matrix, the size limits from the depth, the
// quad turned by the particle's angle (sine and cosine from the library) and both corner
// normals normalised and bent.
void BM_ParticleUpdateAndQuads_BaseSameMath(benchmark::State& state)
{
    PlainParticles plain;
    std::vector<float> size(kParticles, 0.5f), rotation(kParticles, 0.0f);
    std::vector<uint32_t> color(kParticles, 0xFF8040FFu);
    const ParticleRenderData frame = QuadFrame();
    const float* m = frame.systemMatrix.m_Data;
    const Vector3f right = frame.cameraToWorld.GetAxisX(), up = frame.cameraToWorld.GetAxisY();
    const float uvs[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    std::vector<QuadVertex> out(kParticles * 4);
    for (auto _ : state)
    {
        plain.Step();
        for (size_t i = 0; i < plain.alive; ++i)
        {
            const float x = plain.position[0][i], y = plain.position[1][i], z = plain.position[2][i];
            const Vector3f c(m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13], m[2] * x + m[6] * y + m[10] * z + m[14]);
            const float depth = frame.depthEquation[0] * x + frame.depthEquation[1] * y + frame.depthEquation[2] * z + frame.depthEquation[3];
            const float minV = depth * frame.minSizeSlope + frame.minSizeOffset, maxV = depth * frame.maxSizeSlope + frame.maxSizeOffset;
            const float e = std::max(size[i], 1e-6f);
            float half = minV >= 0.0f ? std::max(e, minV) * 0.5f : 0.0f;
            if (maxV >= 0.0f)
                half = std::min(half, maxV * 0.5f);
            const float h = plain.age[i] < 100.0f ? size[i] * (half / e) : 0.0f;
            const float sn = std::sin(-rotation[i]), cs = std::cos(-rotation[i]);
            const Vector3f rr = right * cs + up * sn, uu = up * cs - right * sn;
            const Vector3f corners[4] = {c - rr * h + uu * h, c + rr * h + uu * h, c + rr * h - uu * h, c - rr * h - uu * h};
            Vector3f n[2];
            for (int k = 0; k < 2; ++k)
            {
                const Vector3f d = corners[k] - c;
                const float l2 = Dot(d, d);
                n[k] = l2 > 1e-30f ? d * (frame.cornerNormalScale / std::sqrt(l2)) : Vector3f(0, 0, 0);
            }
            const Vector3f normals[4] = {frame.normalBend + n[0], frame.normalBend + n[1], frame.normalBend - n[0], frame.normalBend - n[1]};
            for (int k = 0; k < 4; ++k)
                out[i * 4 + size_t(k)] = QuadVertex{{corners[k].x, corners[k].y, corners[k].z}, {normals[k].x, normals[k].y, normals[k].z}, color[i], {uvs[k][0], uvs[k][1]}};
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(plain.alive);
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

// The same updates one after another on this thread.
void SerialPass(TenSystems& ten)
{
    for (ParticleSystem* system : ten.systems)
        system->UpdateImmediate(0, kStep);
}

// The frame update with N = range(0) worker threads (0: no job system, every job runs inline on
// this thread); the calling thread runs jobs too while it waits, so N workers are N + 1 threads.
// The speed-up on N workers is BM_TenSystems_Base (the same updates one after another on this
// thread) over this time, both wall clock; the label says so in the output.
void BM_TenSystems_Vx(benchmark::State& state)
{
    TenSystems& ten = GetTenSystems();
    const int workers = int(state.range(0));
    if (workers > 0)
        InitializeJobSystem(workers);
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
    if (workers > 0)
        CleanupJobSystem();
    state.SetItemsProcessed(int64_t(state.iterations()) * 100000);
    state.counters["workers"] = double(workers);
    state.counters["threads"] = double(workers + 1);
    state.SetLabel("speed-up = TenSystems_Base / this");
}

void BM_TenSystems_Base(benchmark::State& state)
{
    TenSystems& ten = GetTenSystems();
    for (auto _ : state)
        SerialPass(ten);
    state.SetItemsProcessed(int64_t(state.iterations()) * 100000);
}
} // namespace

BENCHMARK(BM_ParticleUpdate_Vx);
BENCHMARK(BM_ParticleUpdate_Base);
BENCHMARK(BM_ParticleUpdateAndQuads_Vx);
BENCHMARK(BM_ParticleUpdateAndQuads_Base);
BENCHMARK(BM_ParticleUpdateAndQuads_BaseSameMath);
BENCHMARK(BM_ParticleUpdateAndQuads_BaseStreamed);
BENCHMARK(BM_ParticleUpdateAndQuads_FloorStreamed);
BENCHMARK(BM_TenSystems_Vx)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(7)->UseRealTime();
BENCHMARK(BM_TenSystems_Base)->UseRealTime();
